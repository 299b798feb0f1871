// Channels, value axes and curves of a plot.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyAxisRect.h"

#include <QDebug>

MyAxis* MyCustomPlot::addAxis()
{
    MyAxisRect* rect = getAxisRect();
    auto* axis = new MyAxis(rect, QCPAxis::atLeft);
    connect(axis, &MyAxis::selectedLabelChanged, this, &MyCustomPlot::axisSelectedLabelChanged);

    const QColor color(axisColor.get());
    const QPen pen(color, lineWidth);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(color);
    axis->setSelectedTickLabelFont(font());
    axis->setTickLabelPadding(5);
    axis->setSelectedBasePen(pen);
    axis->setSelectedTickPen(pen);
    axis->setSelectedSubTickPen(pen);
    axis->setSelectedLabelColor(pen.color());
    axis->setSelectedTickLabelColor(pen.color());

    QFont labelFont = font();
    if (labelFont.pointSizeF() > 0)
        labelFont.setPointSizeF(labelFont.pointSizeF() * 1.2);
    else
        labelFont.setPixelSize(qRound(labelFont.pixelSize() * 1.2));
    qInfo() << "AxisFont:" << labelFont.family();
    axis->setLabelFont(labelFont);
    axis->setSelectedLabelFont(labelFont);
    axis->setLabelPadding(4);
    axis->setPadding(10);

    rect->addAxis(QCPAxis::atLeft, axis);
    axis->setNumberPrecision(15);

    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
        [this, axis](const QCPRange& range) { emit rangeChanged(this, axis, range); });
    return axis;
}
