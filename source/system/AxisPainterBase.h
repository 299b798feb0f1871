#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

// The drawing steps that the value-axis and the time-axis painters share with the plot library's
// axis painter. The library draws an axis in one go; our painters insert highlights, exponent
// boxes and channel labels between its steps, so the steps are kept here one by one, with the
// library's geometry.
class AxisPainterBase : public QCPAxisPainterPrivate
{
public:
    explicit AxisPainterBase(QCustomPlot* parentPlot);
    ~AxisPainterBase() override;

    // Takes over the settings of the painter an axis was built with (paddings, pens, fonts,
    // tick lengths, line endings), so that replacing a painter changes nothing that is set.
    void copySettings(const QCPAxisPainterPrivate& other);
    // Puts painter, with the settings of the painter in slot, in the place of that one, which is
    // deleted. The axis owns and deletes the new painter as it did the old.
    static void install(QCPAxisPainterPrivate*& slot, AxisPainterBase* painter);

    // The axis's ticks in pixels and their texts as the library's axis hands them to its
    // painter: ticks only when shown, texts only when tick labels are shown; sub-ticks (given
    // in axis coordinates) only when shown, and none without subTicks.
    void takeTicks(const QCPAxis& axis, const QVector<double>* subTicks);
    // The rest of what drawing takes from the axis: side, rectangles, scale, and the pens,
    // tick-label font and colour as the axis's selection state chooses them.
    void takeAxisState(const QCPAxis& axis, const QPen& base, const QPen& tick, const QPen& subTick,
        const QFont& tickFont, const QColor& tickColor, bool beautifulPowers);

    // The colour of every selection highlight of the axes.
    static QColor highlightColor() { return QColor(51, 153, 255); }
    // Fills rect with the highlight colour (alpha 0.2) in a rounded frame (alpha 0.3); the
    // painter's brush stays as it was.
    static void drawHighlight(QCPPainter* painter, const QRect& rect);

protected:
    // Sets the painter up for the exponent text "[10^" exponent "]" (tick-label font, base pen)
    // and returns the text; size receives its bounding size.
    QString prepareExponent(QCPPainter* painter, int exponent, QSize& size) const;
    // Clears the tick-label cache when the label parameters changed since the last use.
    void refreshLabelCache();
    // The corner of the axis rectangle the axis starts from, moved out by the axis offset.
    QPoint axisOrigin() const;
    // Base line, ticks, sub-ticks and line endings; adds the outer tick length to margin.
    void drawLineAndTicks(QCPPainter* painter, const QPoint& origin, int& margin);
    // Tick labels, clipped to the axis rectangle when they are inside; adds their padding and
    // extent to margin for outside labels. distance receives their distance from the base line.
    QSize drawTickLabels(QCPPainter* painter, int& margin, int& distance);
    // The width (or height) that ticks and outside tick labels take.
    int ticksAndTickLabelsSize();
    // The three selection boxes by the library's rules. axisInnerSize is how far the axis box
    // reaches into the axis rectangle.
    void setSelectionBoxes(
        const QPoint& origin, const QSize& tickLabelsSize, int titleHeight, int axisInnerSize);
    int selectionTolerance() const;
};
