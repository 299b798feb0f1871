/*
 * Splits the plot library's one-pass axis drawing into separate steps on a QCPAxisPainterPrivate
 * subclass, so subclasses can draw their own extras between those steps. A painter takes the
 * library painter's place through install, which copies the old painter's settings before deleting
 * it. Before each draw, takeTicks and takeAxisState fill in the state that changes from frame to
 * frame. Drawing starts at axisOrigin and runs through drawLineAndTicks and drawTickLabels, which
 * pass along a margin that grows by the outward extent of each step. setSelectionBoxes then builds
 * the hit-test rectangles from the same geometry, and ticksAndTickLabelsSize measures that extent
 * without painting.
 */
#include "AxisPainterBase.h"

#include <QDebug>
#include <QLineF>
#include <QTransform>

AxisPainterBase::AxisPainterBase(QCustomPlot* parentPlot)
    : QCPAxisPainterPrivate(parentPlot)
{
}

AxisPainterBase::~AxisPainterBase() = default;

// Copies field by field, including the cached geometry (axisRect, viewportRect, offset) and the
// current tick vectors, so the replacement can draw before takeTicks or takeAxisState has run. A
// base-painter field that is not listed here is not carried over; the label cache is not copied.
void AxisPainterBase::copySettings(const QCPAxisPainterPrivate& other)
{
    type = other.type;
    basePen = other.basePen;
    lowerEnding = other.lowerEnding;
    upperEnding = other.upperEnding;
    labelPadding = other.labelPadding;
    labelFont = other.labelFont;
    labelColor = other.labelColor;
    label = other.label;
    tickLabelPadding = other.tickLabelPadding;
    tickLabelRotation = other.tickLabelRotation;
    tickLabelSide = other.tickLabelSide;
    substituteExponent = other.substituteExponent;
    numberMultiplyCross = other.numberMultiplyCross;
    tickLengthIn = other.tickLengthIn;
    tickLengthOut = other.tickLengthOut;
    subTickLengthIn = other.subTickLengthIn;
    subTickLengthOut = other.subTickLengthOut;
    tickPen = other.tickPen;
    subTickPen = other.subTickPen;
    tickLabelFont = other.tickLabelFont;
    tickLabelColor = other.tickLabelColor;
    axisRect = other.axisRect;
    viewportRect = other.viewportRect;
    offset = other.offset;
    abbreviateDecimalPowers = other.abbreviateDecimalPowers;
    reversedEndings = other.reversedEndings;
    subTickPositions = other.subTickPositions;
    tickPositions = other.tickPositions;
    tickLabels = other.tickLabels;
}

void AxisPainterBase::install(QCPAxisPainterPrivate*& slot, AxisPainterBase* painter)
{
    // The settings are copied before the delete because they are read from the object being
    // deleted. slot refers to the axis's own pointer, so the axis holds painter afterwards.
    painter->copySettings(*slot);
    delete slot;
    slot = painter;
}

void AxisPainterBase::takeTicks(const QCPAxis& axis, const QVector<double>* subTicks)
{
    // All three vectors are cleared first, so an axis whose ticks are hidden draws none instead of
    // the previous frame's.
    tickPositions.clear();
    tickLabels.clear();
    subTickPositions.clear();
    if (!axis.ticks())
        return;
    // Tick coordinates are converted to pixels here, once, so every later step works in pixels
    // along the axis.
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> texts = axis.tickVectorLabels();
    tickPositions.reserve(ticks.size());
    for (int i = 0; i < ticks.size(); ++i) {
        tickPositions.append(axis.coordToPixel(ticks.at(i)));
        // The i < texts.size() guard stops at the last text when the axis gives fewer texts than
        // ticks. tickLabels can therefore be shorter than tickPositions, and drawTickLabels pairs
        // only their common length.
        if (axis.tickLabels() && i < texts.size())
            tickLabels.append(texts.at(i));
    }
    // Sub-ticks come from the caller in axis coordinates, not from the axis, and are converted
    // only when they are given and the axis shows sub-ticks.
    if (subTicks && axis.subTicks()) {
        subTickPositions.reserve(subTicks->size());
        for (const double tick : *subTicks)
            subTickPositions.append(axis.coordToPixel(tick));
    }
}

void AxisPainterBase::takeAxisState(const QCPAxis& axis, const QPen& base, const QPen& tick,
    const QPen& subTick, const QFont& tickFont, const QColor& tickColor, bool beautifulPowers)
{
    // The pens, font and colour arrive as arguments so the caller can pass the selected or
    // unselected set. Everything else is read from the axis here.
    type = axis.axisType();
    basePen = base;
    tickPen = tick;
    subTickPen = subTick;
    tickLabelFont = tickFont;
    tickLabelColor = tickColor;
    substituteExponent = beautifulPowers;
    // The axis must belong to an axis rect and a plot; both pointers are dereferenced without
    // checks.
    axisRect = axis.axisRect()->rect();
    viewportRect = axis.parentPlot()->viewport();
    // Decimal powers are abbreviated only on a logarithmic scale; a linear axis keeps its plain
    // numbers.
    abbreviateDecimalPowers = axis.scaleType() == QCPAxis::stLogarithmic;
    // A reversed range makes drawLineAndTicks swap the base line's end points, which swaps the
    // ends where lowerEnding and upperEnding are drawn.
    reversedEndings = axis.rangeReversed();
}

void AxisPainterBase::drawHighlight(QCPPainter* painter, const QRect& rect)
{
    // Only the brush is restored; the pen set below stays on the painter.
    const QBrush oldBrush = painter->brush();
    QColor frame = highlightColor();
    // The frame and the fill use the same colour and differ only in alpha, with the frame the more
    // opaque of the two.
    frame.setAlphaF(0.3);
    QColor fill = highlightColor();
    fill.setAlphaF(0.2);
    painter->setPen(QPen(frame, 1, Qt::SolidLine));
    painter->setBrush(fill);
    // With AbsoluteSize the corner radius of 3 is in pixels, not a percentage of rect.
    painter->drawRoundedRect(rect, 3, 3, Qt::AbsoluteSize);
    painter->setBrush(oldBrush);
}

QString AxisPainterBase::prepareExponent(QCPPainter* painter, int exponent, QSize& size) const
{
    // For exponent -3 the text is "[10^-3]".
    const QString text = QLatin1String("[10^") + QString::number(exponent) + QLatin1Char(']');
    painter->setFont(tickLabelFont);
    painter->setPen(basePen);
    // A zero rectangle with TextDontClip gives the text's natural extent. The painter keeps this
    // font and pen, so the caller can draw the text immediately.
    size = painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip, text).size();
    return text;
}

void AxisPainterBase::refreshLabelCache()
{
    const QByteArray hash = generateLabelParameterHash();
    // Comparing against the stored hash clears the cached labels only when a label parameter has
    // changed, not on every frame.
    if (hash != mLabelParameterHash) {
        mLabelCache.clear();
        mLabelParameterHash = hash;
    }
}

QPoint AxisPainterBase::axisOrigin() const
{
    switch (type) {
    case QCPAxis::atLeft:
        return axisRect.bottomLeft() + QPoint(-offset, 0);
    case QCPAxis::atRight:
        return axisRect.bottomRight() + QPoint(+offset, 0);
    case QCPAxis::atTop:
        return axisRect.topLeft() + QPoint(0, -offset);
    case QCPAxis::atBottom:
        // The bottom case falls through to the return below, which also covers any value outside
        // the four sides. For example, a left axis whose axisRect.bottomLeft() is (50, 400), with
        // offset 5, starts at (45, 400).
        break;
    }
    return axisRect.bottomLeft() + QPoint(0, +offset);
}

void AxisPainterBase::drawLineAndTicks(QCPPainter* painter, const QPoint& origin, int& margin)
{
    // Pixel-exact base lines and ticks on the top and right sides.
    double xCor = 0;
    double yCor = 0;
    // A top axis is drawn one pixel above the origin and a right axis one pixel to its right; left
    // and bottom axes stay at the origin.
    if (type == QCPAxis::atTop)
        yCor = -1;
    else if (type == QCPAxis::atRight)
        xCor = 1;
    const bool horizontal = QCPAxis::orientation(type) == Qt::Horizontal;

    QLineF baseLine;
    painter->setPen(basePen);
    // A horizontal line runs width pixels to the right of origin. A vertical line runs height
    // pixels upward (negative y), because the origin of a left or right axis is a bottom corner.
    if (horizontal)
        baseLine.setPoints(
            origin + QPointF(xCor, yCor), origin + QPointF(axisRect.width() + xCor, yCor));
    else
        baseLine.setPoints(
            origin + QPointF(xCor, yCor), origin + QPointF(xCor, -axisRect.height() + yCor));
    // Swapping the points changes only which end is p1, so on a reversed axis lowerEnding is drawn
    // at the opposite end.
    if (reversedEndings)
        baseLine = QLineF(baseLine.p2(), baseLine.p1());
    painter->drawLine(baseLine);

    // Inward is to the right of a left axis and up from a bottom axis.
    const int tickDir = (type == QCPAxis::atBottom || type == QCPAxis::atRight) ? -1 : 1;
    // Each tick runs from out pixels outside the axis rect to in pixels inside it. Example: a
    // bottom axis with origin.y 400, in 5 and out 0 has tickDir -1, so the tick goes from y 400 to
    // y 395, up into the rect.
    const auto drawTicks = [&](const QVector<double>& positions, const QPen& pen, int in, int out) {
        // An empty vector returns before the pen is set.
        if (positions.isEmpty())
            return;
        painter->setPen(pen);
        for (const double pos : positions) {
            if (horizontal)
                painter->drawLine(QLineF(pos + xCor, origin.y() - out * tickDir + yCor, pos + xCor,
                    origin.y() + in * tickDir + yCor));
            else
                painter->drawLine(QLineF(origin.x() - out * tickDir + xCor, pos + yCor,
                    origin.x() + in * tickDir + xCor, pos + yCor));
        }
    };
    drawTicks(tickPositions, tickPen, tickLengthIn, tickLengthOut);
    drawTicks(subTickPositions, subTickPen, subTickLengthIn, subTickLengthOut);
    // Only the outward length adds to margin. The outer qMax with 0 makes negative out lengths add
    // nothing.
    margin += qMax(0, qMax(tickLengthOut, subTickLengthOut));

    // Endings are antialiased even where base line and ticks are not.
    const bool antialiasing = painter->antialiasing();
    painter->setAntialiasing(true);
    // The brush fills closed ending shapes in the base line's colour and is not restored
    // afterwards.
    painter->setBrush(QBrush(basePen.color()));
    // direction is the unnormalized line vector. Each ending is placed its real length beyond its
    // end of the line, or that far inward when it is inverted, and points away from the line.
    const QCPVector2D direction(baseLine.dx(), baseLine.dy());
    if (lowerEnding.style() != QCPLineEnding::esNone)
        lowerEnding.draw(painter,
            QCPVector2D(baseLine.p1())
                - direction.normalized() * lowerEnding.realLength()
                    * (lowerEnding.inverted() ? -1 : 1),
            -direction);
    if (upperEnding.style() != QCPLineEnding::esNone)
        upperEnding.draw(painter,
            QCPVector2D(baseLine.p2())
                + direction.normalized() * upperEnding.realLength()
                    * (upperEnding.inverted() ? -1 : 1),
            direction);
    painter->setAntialiasing(antialiasing);
}

QSize AxisPainterBase::drawTickLabels(QCPPainter* painter, int& margin, int& distance)
{
    QRect oldClipRect;
    // Inside labels are clipped to axisRect. The previous clip is kept as the bounding rectangle
    // of its region and put back at the end.
    if (tickLabelSide == QCPAxis::lsInside) {
        oldClipRect = painter->clipRegion().boundingRect();
        painter->setClipRect(axisRect);
    }
    QSize tickLabelsSize(0, 0);
    // distance starts out equal to margin, so the caller gets a value even when there are no
    // labels.
    distance = margin;
    if (!tickLabels.isEmpty()) {
        if (tickLabelSide == QCPAxis::lsOutside)
            margin += tickLabelPadding;
        painter->setFont(tickLabelFont);
        painter->setPen(QPen(tickLabelColor));
        // Only as many labels as there are both positions and texts are placed.
        const int count = qMin(tickPositions.size(), tickLabels.size());
        distance = margin;
        // Inside labels get a negative distance: the longer inner tick length plus the padding,
        // measured into the rect. Example: tickLengthIn 5, subTickLengthIn 2 and padding 3 give
        // -8.
        if (tickLabelSide == QCPAxis::lsInside)
            distance = -(qMax(tickLengthIn, subTickLengthIn) + tickLabelPadding);
        // placeTickLabel receives tickLabelsSize by pointer and accumulates the labels' extent in
        // it.
        for (int i = 0; i < count; ++i)
            placeTickLabel(
                painter, tickPositions.at(i), distance, tickLabels.at(i), &tickLabelsSize);
        // Only outside labels push margin outward. The extent that counts is the one across the
        // axis: height on a horizontal axis, width on a vertical one.
        if (tickLabelSide == QCPAxis::lsOutside)
            margin += QCPAxis::orientation(type) == Qt::Horizontal ? tickLabelsSize.height()
                                                                   : tickLabelsSize.width();
    }
    if (tickLabelSide == QCPAxis::lsInside)
        painter->setClipRect(oldClipRect);
    return tickLabelsSize;
}

// Computes the same outward extent that drawLineAndTicks and drawTickLabels add to margin, but
// without painting, so space can be reserved before drawing. Here the tick length counts only when
// there are tick positions.
int AxisPainterBase::ticksAndTickLabelsSize()
{
    int result = 0;
    if (!tickPositions.isEmpty())
        result += qMax(0, qMax(tickLengthOut, subTickLengthOut));
    if (tickLabelSide == QCPAxis::lsOutside && !tickLabels.isEmpty()) {
        QSize tickLabelsSize(0, 0);
        // getMaxTickLabelSize grows tickLabelsSize to cover each label in turn.
        for (const QString& text : qAsConst(tickLabels))
            getMaxTickLabelSize(tickLabelFont, text, &tickLabelsSize);
        result += QCPAxis::orientation(type) == Qt::Horizontal ? tickLabelsSize.height()
                                                               : tickLabelsSize.width();
        result += tickLabelPadding;
    }
    return result;
}

int AxisPainterBase::selectionTolerance() const
{
    // Without a parent plot the tolerance is 0, so the axis selection box then depends on the tick
    // length alone.
    if (mParentPlot)
        return mParentPlot->selectionTolerance();
    qDebug() << Q_FUNC_INFO << "mParentPlot is null";
    return 0;
}

void AxisPainterBase::setSelectionBoxes(
    const QPoint& origin, const QSize& tickLabelsSize, int titleHeight, int axisInnerSize)
{
    // outer may be negative. axisOutSize is at least the plot's selection tolerance, so an axis
    // with short ticks still has a band that can be clicked.
    const int outer = qMax(tickLengthOut, subTickLengthOut);
    const int axisOutSize = qMax(outer, selectionTolerance());
    const bool horizontal = QCPAxis::orientation(type) == Qt::Horizontal;
    const int labelsExtent = horizontal ? tickLabelsSize.height() : tickLabelsSize.width();
    int tickLabelSize;
    int tickLabelOffset;
    // For inside labels the size and the offset become negative, so the same arithmetic below
    // places the box inside the axis rect.
    if (tickLabelSide == QCPAxis::lsOutside) {
        tickLabelSize = labelsExtent;
        tickLabelOffset = outer + tickLabelPadding;
    } else {
        tickLabelSize = -labelsExtent;
        tickLabelOffset = -(qMax(tickLengthIn, subTickLengthIn) + tickLabelPadding);
    }
    // The title sits beyond the ticks, then any outside labels with their padding, then
    // labelPadding. Example: outer 5, tickLabelPadding 3, labels 12 high and labelPadding 4 give
    // 24.
    const int titleOffset = outer
        + (!tickLabels.isEmpty() && tickLabelSide == QCPAxis::lsOutside
                ? tickLabelPadding + tickLabelSize
                : 0)
        + labelPadding;
    // Left and top axes subtract the offsets from origin and right and bottom axes add them; each
    // box spans axisRect along the axis.
    switch (type) {
    case QCPAxis::atLeft:
        mAxisSelectionBox.setCoords(origin.x() - axisOutSize, axisRect.top(),
            origin.x() + axisInnerSize, axisRect.bottom());
        mTickLabelsSelectionBox.setCoords(origin.x() - tickLabelOffset - tickLabelSize,
            axisRect.top(), origin.x() - tickLabelOffset, axisRect.bottom());
        mLabelSelectionBox.setCoords(origin.x() - titleOffset - titleHeight, axisRect.top(),
            origin.x() - titleOffset, axisRect.bottom());
        break;
    case QCPAxis::atRight:
        mAxisSelectionBox.setCoords(origin.x() - axisInnerSize, axisRect.top(),
            origin.x() + axisOutSize, axisRect.bottom());
        mTickLabelsSelectionBox.setCoords(origin.x() + tickLabelOffset + tickLabelSize,
            axisRect.top(), origin.x() + tickLabelOffset, axisRect.bottom());
        mLabelSelectionBox.setCoords(origin.x() + titleOffset + titleHeight, axisRect.top(),
            origin.x() + titleOffset, axisRect.bottom());
        break;
    case QCPAxis::atTop:
        mAxisSelectionBox.setCoords(axisRect.left(), origin.y() - axisOutSize, axisRect.right(),
            origin.y() + axisInnerSize);
        mTickLabelsSelectionBox.setCoords(axisRect.left(),
            origin.y() - tickLabelOffset - tickLabelSize, axisRect.right(),
            origin.y() - tickLabelOffset);
        mLabelSelectionBox.setCoords(axisRect.left(), origin.y() - titleOffset - titleHeight,
            axisRect.right(), origin.y() - titleOffset);
        break;
    case QCPAxis::atBottom:
        mAxisSelectionBox.setCoords(axisRect.left(), origin.y() - axisInnerSize, axisRect.right(),
            origin.y() + axisOutSize);
        mTickLabelsSelectionBox.setCoords(axisRect.left(),
            origin.y() + tickLabelOffset + tickLabelSize, axisRect.right(),
            origin.y() + tickLabelOffset);
        mLabelSelectionBox.setCoords(axisRect.left(), origin.y() + titleOffset + titleHeight,
            axisRect.right(), origin.y() + titleOffset);
        break;
    }
    // The corners are given in either order: the right and bottom boxes list the far edge first,
    // and inside labels flip the signs. normalized() makes width and height positive.
    mAxisSelectionBox = mAxisSelectionBox.normalized();
    mTickLabelsSelectionBox = mTickLabelsSelectionBox.normalized();
    mLabelSelectionBox = mLabelSelectionBox.normalized();
}
