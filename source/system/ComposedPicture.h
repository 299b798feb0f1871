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

// The screen order of views at these global positions (given in the plot area's order):
// ascending y, then ascending x, and views at the same position in the reverse of the given
// order. Returns indices into positions.
std::vector<int> screenOrder(const std::vector<QPoint>& positions);

// The picture: W = the first view picture's width, H its height; W x (H * k + 100), transparent,
// view i at (0, 100 + H * i), the header drawn with font enlarged 1.5 times. The date is given
// (the caller formats the current time). No views: a null picture.
QPixmap compose(const QList<QPixmap>& views, const QString& title, const QString& date,
    const QString& comment, const QFont& font);

} // namespace ComposedPicture
