#include "MyAxis.h"

#include "MyCurve.h"
#include "MyCustomPlot.h"
#include "PlotRanges.h"
#include "ShownText.h"

#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QWheelEvent>
#include <QtMath>

#include <limits>

int MyAxis::maxId = 0;

namespace {

constexpr int labelPart = QCPAxis::spAxisLabel;
constexpr int partMask = 7;

} // namespace

MyAxis::MyAxis(QCPAxisRect* rect, QCPAxis::AxisType type)
    : QCPAxis(rect, type)
{
    qRegisterMetaType<MyAxisLabel>();
    qRegisterMetaType<MyAxis*>();
    mAttributes.id.set(maxId++);

    AxisPainterBase::install(mAxisPainter, new MyAxisPainterPrivate(rect->parentPlot()));
}

MyAxis::~MyAxis() = default;

MyAxisPainterPrivate* MyAxis::getPainter() const
{
    return static_cast<MyAxisPainterPrivate*>(mAxisPainter);
}

MyCustomPlot* MyAxis::plot() const
{
    return qobject_cast<MyCustomPlot*>(mParentPlot);
}

void MyAxis::setLabels(const QVector<MyAxisLabel>& labels)
{
    mLabels = labels;
    mCachedMarginValid = false;
    calculateMargin();
}

void MyAxis::addLabel(const MyAxisLabel& label)
{
    mLabels.append(label);
    mCachedMarginValid = false;
}

bool MyAxis::hasLabel(int id) const
{
    for (const MyAxisLabel& label : mLabels) {
        const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
        if (channel && channel->getId() == id)
            return true;
    }
    return false;
}

QWeakPointer<MyChannel>* MyAxis::getLabel(int id)
{
    for (MyAxisLabel& label : mLabels) {
        const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
        if (channel && channel->getId() == id)
            return &label.channel;
    }
    return nullptr;
}

QColor MyAxis::getLabelColor(int id) const
{
    for (const MyAxisLabel& label : mLabels) {
        const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
        if (channel && channel->getId() == id)
            return channel->getColor();
    }
    return QColor(Qt::black);
}

void MyAxis::updateLabel(int, const QString&) { }

void MyAxis::updateLabelColor(int, const QColor&) { }

bool MyAxis::hasDefaults() const
{
    return !(qIsNaN(getDefMax()) && qIsNaN(getDefMin()));
}

void MyAxis::setExponent(int exponent)
{
    const int old = mExponent;
    mExponent = exponent;

    double lowest = std::numeric_limits<double>::max();
    double highest = -std::numeric_limits<double>::max();
    QHash<int, QSharedPointer<MyChannel>> shown;
    for (const MyAxisLabel& label : qAsConst(mLabels)) {
        if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef()) {
            lowest = qMin(lowest, channel->getMin());
            highest = qMax(highest, channel->getMax());
            shown.insert(channel->getId(), channel);
        }
    }
    // Without a channel there is no range to derive and no curve to rescale.
    if (shown.isEmpty())
        return;

    const QCPRange range = marginRange(lowest, highest);
    setRange(range.lower / qPow(10.0, exponent), range.upper / qPow(10.0, exponent));

    // An unchanged exponent leaves the curves' values as they are.
    if (exponent == old)
        return;
    // A curve holds its channel's samples times 10^-exponent, as the plot made it. Its values are
    // made so again rather than multiplied by 10^old / 10^new: a product of the product loses
    // digits, and all of them where the factor leaves the doubles, so that going back to the old
    // exponent would not give the old values back.
    const double scale = qPow(10.0, -exponent);
    for (int i = 0; i < mParentPlot->plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(mParentPlot->plottable(i));
        if (!curve)
            continue;
        bool ok = false;
        const int id = curve->name().toInt(&ok, 10);
        const QSharedPointer<MyChannel> channel =
            ok ? shown.value(id) : QSharedPointer<MyChannel>();
        if (!channel)
            continue;
        // A curve over sample buffers scales as it reads them.
        auto* mine = qobject_cast<MyCurve*>(curve);
        if (mine && mine->setSampleScale(scale))
            continue;
        // Written in place: the curve lets go of the points it keeps for drawing first. Point k
        // shows sample k; a point beyond the samples (a channel whose samples changed, its curve
        // not drawn anew yet) has none to show until then.
        MyCurve::releasePoints(curve);
        const SampleBuffer::Shared samples = channel->samples();
        const std::size_t count = samples ? samples->size() : 0;
        std::size_t k = 0;
        const QSharedPointer<QCPCurveDataContainer> data = curve->data();
        for (auto it = data->begin(); it != data->end(); ++it, ++k)
            it->value = k < count ? (*samples)[k] * scale : qQNaN();
    }
}

QString MyAxis::exponentRefusal(int exponent) const
{
    double lowest = std::numeric_limits<double>::max();
    double highest = -std::numeric_limits<double>::max();
    // The extremes of the finite samples: an infinite one (which is the extreme then) stays
    // infinite under every exponent, and would hide a finite one that the scale makes infinite.
    MyIO::FiniteBounds finite;
    bool shown = false;
    forEachLiveLabel([&](const MyChannel& channel) {
        lowest = qMin(lowest, channel.getMin());
        highest = qMax(highest, channel.getMax());
        const MyIO::FiniteBounds bounds = channel.getFiniteBounds();
        if (bounds.found) {
            finite.lo = finite.found ? qMin(finite.lo, bounds.lo) : bounds.lo;
            finite.hi = finite.found ? qMax(finite.hi, bounds.hi) : bounds.hi;
            finite.found = true;
        }
        shown = true;
    });
    // Without a channel the exponent changes neither the range nor a curve.
    if (!shown)
        return QString();

    // As setExponent scales them: the curves by 10^-exponent, the range by 1 / 10^exponent.
    const double scale = qPow(10.0, -exponent);
    const double power = qPow(10.0, exponent);
    const QCPRange range = marginRange(lowest, highest);
    const QCPRange scaled(range.lower / power, range.upper / power);
    const auto lost = [scale](double value) {
        return qIsFinite(value) && !qIsFinite(value * scale);
    };
    // A sample that the scale makes infinite, or 0 times an infinite scale, is no curve value;
    // a range outside what the plot library accepts (about 1e-280 to 1e250 across) it ignores,
    // leaving the old range under the new exponent.
    const bool rangeKept = !qIsFinite(range.lower) || !qIsFinite(range.upper)
        || QCPRange::validRange(scaled);
    if (!lost(finite.lo) && !lost(finite.hi) && rangeKept)
        return QString();
    return QStringLiteral("Exponent %1 is out of range for this axis: its values divided by 10^%1 "
                          "are beyond what the plot can show")
        .arg(exponent);
}

void MyAxis::setLogarithmic(bool logarithmic)
{
    mLogarithmic = logarithmic;
    const QCPRange range = this->range();
    if (logarithmic) {
        setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        setScaleType(QCPAxis::stLogarithmic);
    } else {
        setTicker(QSharedPointer<QCPAxisTicker>::create());
        setScaleType(QCPAxis::stLinear);
    }
    setRange(range);
}

int MyAxis::getPartAt(const QPointF& pos) const
{
    if (!mVisible)
        return 0;
    const QPoint point = pos.toPoint();
    const MyAxisPainterPrivate* painter = getPainter();
    const QVector<QRect> boxes = painter->labelSelectionBoxes();
    const int count = qMin(boxes.size(), painter->labels.size());
    for (int i = 0; i < count; ++i) {
        if (!boxes.at(i).contains(point))
            continue;
        if (const QSharedPointer<MyChannel> channel = painter->labels.at(i).channel.toStrongRef())
            return (channel->getId() + 1) * 8 + labelPart;
    }
    if (painter->axisSelectionBox().contains(point))
        return QCPAxis::spAxis;
    if (painter->tickLabelsSelectionBox().contains(point))
        return QCPAxis::spTickLabels;
    return 0;
}

double MyAxis::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    if (!mParentPlot)
        return -1;
    const int code = getPartAt(pos);
    const int part = code & partMask;
    if (part == 0
        || (onlySelectable && !mSelectableParts.testFlag(static_cast<SelectablePart>(part))))
        return -1;
    if (details)
        details->setValue(code);
    return mParentPlot->selectionTolerance() * 0.99;
}

void MyAxis::selectEvent(
    QMouseEvent* event, bool additive, const QVariant& details, bool* selectionStateChanged)
{
    Q_UNUSED(event)
    const int code = details.toInt();
    const int part = code & partMask;
    if (part == 0 || !mSelectableParts.testFlag(static_cast<SelectablePart>(part)))
        return;
    const int id = part == labelPart ? (code >> 3) - 1 : -1;

    const SelectableParts before = mSelectedParts;
    const int labelBefore = mSelectedLabel;
    SelectableParts parts;
    if (additive)
        parts = mSelectedParts ^ static_cast<SelectablePart>(part);
    else if (part == labelPart)
        parts = spAxis | spTickLabels | spAxisLabel;
    else
        parts = spAxis | spTickLabels;
    setSelectedParts(parts);
    mSelectedLabel = id;
    if (selectionStateChanged)
        *selectionStateChanged = mSelectedParts != before || mSelectedLabel != labelBefore;
    emit selectedLabelChanged(this, selectedLabel());
}

void MyAxis::deselectEvent(bool* selectionStateChanged)
{
    mSelectedLabel = -1;
    const SelectableParts before = mSelectedParts;
    setSelectedParts(mSelectedParts & ~mSelectableParts);
    if (selectionStateChanged)
        *selectionStateChanged = mSelectedParts != before;
}

int MyAxis::selectLabel(int id)
{
    for (const MyAxisLabel& label : qAsConst(mLabels)) {
        const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
        if (!channel || channel->getId() != id)
            continue;
        setSelectedParts(spAxis | spTickLabels | spAxisLabel);
        const int before = mSelectedLabel;
        mSelectedLabel = id;
        if (before != id)
            emit selectedLabelChanged(this, id);
        return 0;
    }
    const SelectableParts before = mSelectedParts;
    setSelectedParts(spNone);
    if (mSelectedParts != before)
        emit selectedLabelChanged(this, id);
    deselectEvent(nullptr);
    return -1;
}

int MyAxis::selectedLabel() const
{
    if (!mSelectableParts.testFlag(spAxisLabel))
        return -1;
    return mSelectedLabel;
}

void MyAxis::stopDragging()
{
    mDragging = false;
}

void MyAxis::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

int MyAxis::beforeReplot()
{
    mCachedMarginValid = false;
    return calculateMargin();
}

double MyAxis::attributeNumber(const QString& value, bool* ok)
{
    const QLocale locale = QLocale::system();
    QString text = value;
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    bool read = false;
    const double number = locale.toDouble(text, &read);
    if (ok)
        *ok = read;
    return read ? number : 0.0;
}

int MyAxis::attributeInteger(const QString& value, bool* ok)
{
    bool read = false;
    const int number = value.toInt(&read, 10);
    if (ok)
        *ok = read;
    return read ? number : 0;
}

QString MyAxis::noNumberText(const QString& name, const QString& value, bool whole)
{
    return name + QLatin1String(" \"") + ShownText::shown(value)
        + (whole ? QLatin1String("\" is no whole number") : QLatin1String("\" is no number"));
}

bool MyAxis::readAttributeNumber(const QString& name, const QString& value, bool emptyIsNone,
    double* number, QString* refusal)
{
    if (emptyIsNone && value.isEmpty()) {
        *number = qQNaN();
        return true;
    }
    bool ok = false;
    *number = attributeNumber(value, &ok);
    if (!ok) {
        *refusal = noNumberText(name, value);
        return false;
    }
    // "nan" and "inf" read as numbers, but no axis can show them: the range would be lost and
    // with it every curve.
    if (!qIsFinite(*number)) {
        *refusal = name + QLatin1String(" \"") + ShownText::shown(value)
            + QLatin1String("\" is no finite number");
        return false;
    }
    return true;
}

QString MyAxis::attributeText(const BaseAttribute& attribute)
{
    const QVariant value = attribute.getValue();
    if (value.userType() == QMetaType::Double && qIsNaN(value.toDouble()))
        return QString();
    return value.toString();
}

bool MyAxis::attributeBool(const QString& value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::vector<BaseAttribute*> MyAxis::getAttributes()
{
    mAttributes.upper.set(range().upper);
    mAttributes.lower.set(range().lower);
    mAttributes.exponent.set(mExponent);
    mAttributes.logarithmic.set(mLogarithmic);
    return { mAttributes.id.copy(), mAttributes.axisType.copy(), mAttributes.upper.copy(),
        mAttributes.lower.copy(), mAttributes.defaultUpper.copy(), mAttributes.defaultLower.copy(),
        mAttributes.exponent.copy(), mAttributes.logarithmic.copy() };
}

bool MyAxis::setAttribute(const QString& name, const QString& value)
{
    mRefusal.clear();
    bool ok = true;
    double number = 0.0;
    // A number attribute's value, or the refusal of a text that is none; an empty text is no
    // default limit.
    const auto read = [&](bool emptyIsNone) {
        ok = readAttributeNumber(name, value, emptyIsNone, &number, &mRefusal);
        return ok;
    };
    if (name == QLatin1String("AxisID")) {
        mAttributes.id.set(attributeInteger(value));
    } else if (name == QLatin1String("Upper")) {
        if (read(false)) {
            setRangeUpper(number);
            mAttributes.upper.set(range().upper);
        }
    } else if (name == QLatin1String("Lower")) {
        if (read(false)) {
            setRangeLower(number);
            mAttributes.lower.set(range().lower);
        }
    } else if (name == QLatin1String("Default upper")) {
        if (read(true))
            setDefMax(number);
    } else if (name == QLatin1String("Default lower")) {
        if (read(true))
            setDefMin(number);
    } else if (name == QLatin1String("Exponent")) {
        const int exponent = attributeInteger(value, &ok);
        if (!ok) {
            mRefusal = noNumberText(name, value, true);
        } else if (exponent < kMinExponent || exponent > kMaxExponent) {
            // Beyond them 10^exponent is 0 or infinite: the range and the curves, divided by it,
            // would be lost.
            mRefusal = QStringLiteral("Exponent %1 is out of range: an axis takes exponents from "
                                      "%2 to %3")
                           .arg(exponent)
                           .arg(kMinExponent)
                           .arg(kMaxExponent);
            ok = false;
        } else {
            mRefusal = exponentRefusal(exponent);
            ok = mRefusal.isEmpty();
            if (ok)
                setExponent(exponent);
        }
    } else if (name == QLatin1String("Logarithmic")) {
        setLogarithmic(attributeBool(value));
    } else if (name != QLatin1String("Axis Type")) {
        qDebug() << "invalid Attribute:" << name;
        return false;
    }
    return ok;
}
