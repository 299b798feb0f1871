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
    const int r = roundHalfUp(lineSpacing / 2.0);
    layout.titleBaseline = headerMiddle - r;
    layout.dateBaseline = headerMiddle + r;
    const int c = roundHalfUp(lineSpacing * (commentLines / 2.0 - 0.5));
    for (int j = 0; j < commentLines; ++j)
        layout.commentBaselines.append(headerMiddle + lineSpacing * j - c);
    return layout;
}

int centredLeft(int pictureWidth, int lineWidth)
{
    return pictureWidth / 2 - lineWidth / 2;
}

std::vector<int> screenOrder(const std::vector<QPoint>& positions)
{
    // Reversed first: the stable sort then keeps views at one position in reverse order.
    std::vector<int> order;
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
    if (views.isEmpty() || views.first().isNull())
        return QPixmap();
    const int width = views.first().width();
    const int height = views.first().height();
    QPixmap picture(width, height * views.size() + headerHeight);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    for (int i = 0; i < views.size(); ++i)
        painter.drawPixmap(0, headerHeight + height * i, views[i]);

    QFont headerFont = font;
    if (headerFont.pointSizeF() > 0)
        headerFont.setPointSizeF(headerFont.pointSizeF() * 1.5);
    else
        headerFont.setPixelSize(roundHalfUp(headerFont.pixelSize() * 1.5));
    painter.setFont(headerFont);
    const QFontMetrics metrics(headerFont, &picture);

    const QImage logo = QImage(QStringLiteral(":VIRDAK_Logo.png"))
                            .scaledToHeight(logoHeight, Qt::SmoothTransformation);
    painter.drawImage(width - logo.width(), logoTop, logo);

    const QStringList lines = comment.split(QLatin1Char('\n'));
    const HeaderLayout layout = headerLayout(metrics.lineSpacing(), lines.size());
    painter.drawText(QPoint(0, layout.titleBaseline), title);
    painter.drawText(QPoint(0, layout.dateBaseline), date);
    for (int j = 0; j < lines.size(); ++j) {
        const int left = centredLeft(width, metrics.horizontalAdvance(lines[j]));
        painter.drawText(QPoint(left, layout.commentBaselines[j]), lines[j]);
    }
    return picture;
}

} // namespace ComposedPicture
