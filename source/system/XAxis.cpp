/*
 * Implements the time axis and its painter. The constructor puts an XAxisPainterPrivate in the
 * library's painter slot, and getPainter casts that slot back to it. Selection and attribute
 * access work on the axis's own fields. On each draw, XAxis::draw copies the axis's current ticks,
 * pens, fonts, label, exponent and selection state into the painter. The painter then draws, in
 * order, the highlight, the line and ticks, the exponent, the tick labels and the title, and last
 * records the selection boxes.
 */
#include "XAxis.h"

#include "MyAxis.h"
#include "MyCustomPlot.h"

#include <QDebug>
#include <QFontMetrics>
#include <QWheelEvent>

XAxis::XAxis(QCPAxisRect* rect, QCPAxis::AxisType type)
    : QCPAxis(rect, type)
{
    // getPainter's static_cast relies on this painter being the one held in mAxisPainter.
    AxisPainterBase::install(mAxisPainter, new XAxisPainterPrivate(rect->parentPlot()));
}

XAxis::~XAxis() = default;

XAxisPainterPrivate* XAxis::getPainter() const
{
    return static_cast<XAxisPainterPrivate*>(mAxisPainter);
}

MyCustomPlot* XAxis::plot() const
{
    return qobject_cast<MyCustomPlot*>(mParentPlot);
}

bool XAxis::hasDefaults() const
{
    // Both defaults start as NaN, so this is true as soon as either limit is set. For example, a
    // default upper of 10 with no default lower gives true.
    return !(qIsNaN(getDefMax()) && qIsNaN(getDefMin()));
}

QString XAxis::title() const
{
    const MyCustomPlot* owner = plot();
    const QSharedPointer<MyChannel> t = owner ? owner->getT() : QSharedPointer<MyChannel>();
    // A plot that is missing also gets the marker, because t stays null.
    if (!t || !t->isValid())
        return mLabel + QLatin1String(" *ERROR*");
    return mLabel;
}

void XAxis::deselect()
{
    setSelectedParts(spNone);
    QCPAxis::deselectEvent(nullptr);
}

void XAxis::selectEvent(
    QMouseEvent* event, bool additive, const QVariant& details, bool* selectionStateChanged)
{
    Q_UNUSED(event)
    const SelectablePart part = details.value<SelectablePart>();
    // When the clicked part is none or not selectable, nothing changes and selectionStateChanged
    // is not written.
    if (part == spNone || !mSelectableParts.testFlag(part))
        return;
    const SelectableParts before = mSelectedParts;
    // An additive click toggles only the hit part: spAxis plus a click on spTickLabels gives
    // spAxis|spTickLabels. A plain click selects the axis, its tick labels and its label together,
    // whichever part was hit.
    setSelectedParts(additive ? mSelectedParts ^ part : spAxis | spTickLabels | spAxisLabel);
    if (selectionStateChanged)
        *selectionStateChanged = mSelectedParts != before;
}

void XAxis::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

int XAxis::beforeReplot()
{
    // Clearing the cache flag makes calculateMargin measure again rather than return the margin it
    // stored last.
    mCachedMarginValid = false;
    return calculateMargin();
}

std::vector<BaseAttribute*> XAxis::getAttributes()
{
    // The id and logarithmic values are fixed, and the range, exponent and flag are refreshed from
    // the axis before the copies are made.
    mAttributes.id.set(-1);
    mAttributes.upper.set(range().upper);
    mAttributes.lower.set(range().lower);
    mAttributes.exponent.set(mExponent);
    mAttributes.logarithmic.set(false);
    mAttributes.synchronized.set(mSynchronized);
    return { mAttributes.id.copy(), mAttributes.axisType.copy(), mAttributes.upper.copy(),
        mAttributes.lower.copy(), mAttributes.defaultUpper.copy(), mAttributes.defaultLower.copy(),
        mAttributes.synchronized.copy() };
}

bool XAxis::setAttribute(const QString& name, const QString& value)
{
    mRefusal.clear();
    bool ok = true;
    double number = 0.0;
    // Leaves its result in ok and number, and on failure a reason in mRefusal. Only the default
    // limits pass true, so an empty text there can mean no limit.
    const auto read = [&](bool emptyIsNone) {
        ok = MyAxis::readAttributeNumber(name, value, emptyIsNone, &number, &mRefusal);
        return ok;
    };
    if (name == QLatin1String("Upper")) {
        if (read(false))
            setRangeUpper(number);
    } else if (name == QLatin1String("Lower")) {
        if (read(false))
            setRangeLower(number);
    } else if (name == QLatin1String("Default upper")) {
        if (read(true))
            setDefMax(number);
    } else if (name == QLatin1String("Default lower")) {
        if (read(true))
            setDefMin(number);
    } else if (name == QLatin1String("Exponent")) {
        const int exponent = MyAxis::attributeInteger(value, &ok);
        if (ok)
            mExponent = exponent;
        else
            mRefusal = MyAxis::noNumberText(name, value, true);
    } else if (name == QLatin1String("Synchronized")) {
        mSynchronized = MyAxis::attributeBool(value);
    } else if (name != QLatin1String("Logarithmic")) {
        qDebug() << "invalid Attribute:" << name;
        return false;
    }
    return ok;
}

void XAxis::draw(QCPPainter* painter)
{
    const MyCustomPlot* owner = plot();
    XAxisPainterPrivate* axisPainter = getPainter();
    axisPainter->takeTicks(*this, &mSubTickVector);
    axisPainter->takeAxisState(*this, getBasePen(), getTickPen(), getSubTickPen(),
        getTickLabelFont(), getTickLabelColor(), mNumberBeautifulPowers);
    axisPainter->labelFont = getLabelFont();
    axisPainter->labelColor = getLabelColor();
    axisPainter->label = title();
    axisPainter->exponent = mExponent;
    // The highlight also needs the owning plot to show selection, so an axis without a plot never
    // draws it.
    axisPainter->selected = mSelectedParts != spNone && owner && owner->showsSelection();
    axisPainter->draw(painter);
}

XAxisPainterPrivate::XAxisPainterPrivate(QCustomPlot* parentPlot)
    : AxisPainterBase(parentPlot)
{
}

XAxisPainterPrivate::~XAxisPainterPrivate() = default;

void XAxisPainterPrivate::draw(QCPPainter* painter)
{
    refreshLabelCache();
    const QPoint origin = axisOrigin();

    // The highlight runs from the axis origin down to one pixel above the viewport's bottom.
    if (selected)
        drawHighlight(painter,
            QRect(
                origin.x(), origin.y(), axisRect.width(), viewportRect.height() - origin.y() - 1));

    int margin = 0;
    drawLineAndTicks(painter, origin, margin);

    mExponentBox = QRectF();
    if (exponent != 0) {
        QSize bounds;
        const QString text = prepareExponent(painter, exponent, bounds);
        const double w = bounds.width();
        const double h = bounds.height();
        const QTransform oldTransform = painter->transform();
        // Puts the exponent near the lower right corner: a 400×300 viewport with margin 10 and a
        // 20×10 text box starts it at (366, 285). mExponentBox keeps the same rectangle in
        // viewport coordinates.
        painter->translate(
            viewportRect.width() - margin - 1.2 * w, viewportRect.height() - 1.5 * h);
        painter->drawText(QRectF(0, 0, w, h), Qt::TextDontClip | Qt::AlignCenter, text);
        mExponentBox =
            QRectF(viewportRect.width() - margin - 1.2 * w, viewportRect.height() - 1.5 * h, w, h);
        painter->setTransform(oldTransform);
    }

    int distance = 0;
    const QSize tickLabelsSize = drawTickLabels(painter, margin, distance);

    // The title follows the tick labels directly, without the label padding in front of it.
    QRect titleBounds;
    if (!label.isEmpty()) {
        const bool antialiasing = painter->antialiasing();
        painter->setAntialiasing(false);
        painter->setFont(labelFont);
        painter->setPen(QPen(labelColor));
        // The title's bounding height gives its thickness for placement here and for the selection
        // boxes.
        titleBounds = painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip, label);
        const int h = titleBounds.height();
        switch (type) {
        case QCPAxis::atLeft: {
            const QTransform oldTransform = painter->transform();
            painter->translate(origin.x() - margin - h, origin.y());
            // Rotating by -90 after the translation makes the text run upward along the axis
            // rectangle's height.
            painter->rotate(-90);
            painter->drawText(
                QRect(0, 0, axisRect.height(), h), Qt::TextDontClip | Qt::AlignCenter, label);
            painter->setTransform(oldTransform);
            break;
        }
        case QCPAxis::atRight: {
            const QTransform oldTransform = painter->transform();
            painter->translate(origin.x() + margin + h, origin.y() - axisRect.height());
            painter->rotate(90);
            painter->drawText(
                QRect(0, 0, axisRect.height(), h), Qt::TextDontClip | Qt::AlignCenter, label);
            painter->setTransform(oldTransform);
            break;
        }
        case QCPAxis::atTop:
            painter->drawText(QRect(origin.x(), origin.y() - margin - h, axisRect.width(), h),
                Qt::TextDontClip | Qt::AlignCenter, label);
            break;
        case QCPAxis::atBottom:
            painter->drawText(QRect(origin.x(), origin.y() + margin, axisRect.width(), h),
                Qt::TextDontClip | Qt::AlignCenter, label);
            break;
        }
        painter->setAntialiasing(antialiasing);
    }

    // Without a label, titleBounds stays empty and the title adds a height of 0 to the boxes.
    setSelectionBoxes(origin, tickLabelsSize, titleBounds.height(), selectionTolerance());
}
