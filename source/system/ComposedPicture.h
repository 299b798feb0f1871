#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVector>

#include <vector>

class QFont;

// The composed picture of printing and the picture export: view pictures stacked under a header
// band with the logo, a title, the date and a comment. The pieces are pure functions so that
// the layout can be checked without a view.
namespace ComposedPicture {

constexpr int headerHeight = 100;
constexpr int logoHeight = 70;
constexpr int logoTop = 15;
constexpr int headerMiddle = 50;

// x rounded to the nearest integer, halves upward (2.5 -> 3, -2.5 -> -2).
int roundHalfUp(double x);

// The baselines of the header's texts for a font of line spacing h and a comment of m lines:
// title at 50 - r, date at 50 + r (r = h / 2 rounded, halves upward), comment line j at
// 50 + h * j - c (c = h * (m / 2 - 0.5) rounded), so that the comment is centred on y 50.
struct HeaderLayout
{
    int titleBaseline = 0;
    int dateBaseline = 0;
    QVector<int> commentBaselines;
};
HeaderLayout headerLayout(int lineSpacing, int commentLines);

// The left edge of a centred text line: W / 2 - w / 2, each half an integer division.
int centredLeft(int pictureWidth, int lineWidth);

// The columns [left, right) of the header that a comment line may take: right of the title and
// the date (which end at textsRight; 0 when both are empty) and left of the logo, a gap away
// from each.
struct Room
{
    int left = 0;
    int right = 0;
    int width() const { return right > left ? right - left : 0; }
};
Room commentRoom(int textsRight, int logoLeft, int gap);

// The left edge of a comment line of width lineWidth: centred on the picture, and moved into the
// room where centring would take it out. The line is no wider than the room.
int commentLeft(int pictureWidth, int lineWidth, const Room& room);

// The screen order of views at these global positions (given in the plot area's order):
// ascending y, then ascending x, and views at the same position in the reverse of the given
// order. Returns indices into positions.
std::vector<int> screenOrder(const std::vector<QPoint>& positions);

// The picture: W = the first view picture's width, H its height; W x (H * k + 100), transparent,
// view i at (0, 100 + H * i), the header drawn with font enlarged 1.5 times. The date is given
// (the caller formats the current time). Title and date are cut short before the logo, comment
// lines (an output path, say) to the room between them and the logo. No views: a null picture.
QPixmap compose(const QList<QPixmap>& views, const QString& title, const QString& date,
    const QString& comment, const QFont& font);

} // namespace ComposedPicture
