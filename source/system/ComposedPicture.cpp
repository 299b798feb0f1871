/*
 * Builds the picture that printing and the picture export show: compose stacks the view pictures
 * under a header band and paints the logo at the right, the title and date at the left and the
 * comment lines between them. The pure helpers carry the arithmetic, so the layout can be checked
 * without painting. The steps run in a fixed order: the logo is drawn first because its left edge
 * bounds the title and date, and the drawn width of those two bounds the room the comment lines
 * may take.
 */
#include "ComposedPicture.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ComposedPicture {

int roundHalfUp(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

HeaderLayout headerLayout(int lineSpacing, int commentLines)
{
    HeaderLayout layout;
    // Line spacing 17: r = round(8.5) = 9, so the title's baseline is 41 and the date's 59.
    const int r = roundHalfUp(lineSpacing / 2.0);
    layout.titleBaseline = headerMiddle - r;
    layout.dateBaseline = headerMiddle + r;
    // Three lines at spacing 17: c = 17, giving baselines 33, 50 and 67, with the middle line on
    // 50. Two lines: c = round(8.5) = 9, giving 41 and 58. With no lines the loop adds nothing.
    const int c = roundHalfUp(lineSpacing * (commentLines / 2.0 - 0.5));
    for (int j = 0; j < commentLines; ++j)
        layout.commentBaselines.append(headerMiddle + lineSpacing * j - c);
    return layout;
}

int centredLeft(int pictureWidth, int lineWidth)
{
    return pictureWidth / 2 - lineWidth / 2;
}

Room commentRoom(int textsRight, int logoLeft, int gap)
{
    Room room;
    // With no title or date the comment may start at the picture's left edge, with no gap.
    room.left = textsRight > 0 ? textsRight + gap : 0;
    // A wide logo can put right at or below left; Room::width then gives 0 and no comment line is
    // drawn.
    room.right = logoLeft - gap;
    return room;
}

int commentLeft(int pictureWidth, int lineWidth, const Room& room)
{
    const int centred = centredLeft(pictureWidth, lineWidth);
    // A centred line that would run past the room's right end is pushed left to end there, but
    // never further left than room.left.
    if (centred + lineWidth > room.right)
        return std::max(room.left, room.right - lineWidth);
    return std::max(room.left, centred);
}

std::vector<int> screenOrder(const std::vector<QPoint>& positions)
{
    // Reversed first: the stable sort then keeps views at one position in reverse order.
    std::vector<int> order;
    // The indices are pushed from last to first, so the stable sort leaves ties in reverse given
    // order.
    for (int i = static_cast<int>(positions.size()) - 1; i >= 0; --i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&positions](int a, int b) {
        const QPoint& pa = positions[static_cast<std::size_t>(a)];
        const QPoint& pb = positions[static_cast<std::size_t>(b)];
        if (pa.y() != pb.y()) {
            qDebug() << "Sort y: " << pa << pb;
            return pa.y() < pb.y();
        }
        qDebug() << "Sort x: " << pa << pb;
        return pa.x() < pb.x();
    });
    return order;
}

QPixmap compose(const QList<QPixmap>& views, const QString& title, const QString& date,
    const QString& comment, const QFont& font)
{
    // Every view picture is placed with the first one's size; if that one is null there is nothing
    // to measure.
    if (views.isEmpty() || views.first().isNull())
        return QPixmap();
    const int width = views.first().width();
    const int height = views.first().height();
    QPixmap picture(width, height * views.size() + headerHeight);
    // Areas that no view covers stay transparent rather than taking an undefined pixmap content.
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    for (int i = 0; i < views.size(); ++i)
        painter.drawPixmap(0, headerHeight + height * i, views[i]);

    QFont headerFont = font;
    // A font set in pixels has no point size (Qt reports -1), so its pixel size is scaled instead.
    if (headerFont.pointSizeF() > 0)
        headerFont.setPointSizeF(headerFont.pointSizeF() * 1.5);
    else
        headerFont.setPixelSize(roundHalfUp(headerFont.pixelSize() * 1.5));
    painter.setFont(headerFont);
    // The metrics are taken for the picture as paint device, so widths match what the painter
    // draws.
    const QFontMetrics metrics(headerFont, &picture);

    const QImage logo = QImage(QStringLiteral(":VIRDAK_Logo.png"))
                            .scaledToHeight(logoHeight, Qt::SmoothTransformation);
    const int logoLeft = width - logo.width();
    painter.drawImage(logoLeft, logoTop, logo);

    // A narrow picture (a small view exported from the command line) has little room beside the
    // logo: nothing is drawn under it or over another text, long texts are cut short instead.
    const int gap = metrics.averageCharWidth();
    // A room of zero or less gives an empty string, which the comment loop skips and drawText
    // draws as nothing.
    const auto fitted = [&metrics](const QString& text, Qt::TextElideMode mode, int room) {
        return room > 0 ? metrics.elidedText(text, mode, room) : QString();
    };
    const QString shownTitle = fitted(title, Qt::ElideRight, logoLeft - gap);
    const QString shownDate = fitted(date, Qt::ElideRight, logoLeft - gap);
    // An empty comment splits into one empty line; it still gets a baseline but is skipped below.
    const QStringList lines = comment.split(QLatin1Char('\n'));
    const HeaderLayout layout = headerLayout(metrics.lineSpacing(), lines.size());
    painter.drawText(QPoint(0, layout.titleBaseline), shownTitle);
    painter.drawText(QPoint(0, layout.dateBaseline), shownDate);
    // The room starts after the wider of the two texts as drawn (elided), not as given.
    const Room room = commentRoom(
        std::max(metrics.horizontalAdvance(shownTitle), metrics.horizontalAdvance(shownDate)),
        logoLeft, gap);
    for (int j = 0; j < lines.size(); ++j) {
        // The middle goes: of a path, its start and its file name stay.
        const QString line = fitted(lines[j], Qt::ElideMiddle, room.width());
        if (line.isEmpty())
            continue;
        const int left = commentLeft(width, metrics.horizontalAdvance(line), room);
        painter.drawText(QPoint(left, layout.commentBaselines[j]), line);
    }
    return picture;
}

} // namespace ComposedPicture
