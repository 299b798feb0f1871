// The channel labels of a value axis and the painter that draws them.

#include "MyAxis.h"

#include "MyCustomPlot.h"

#include <QFontMetrics>
#include <QTransform>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Characters of a label measured beyond one per pixel of the space it has: every character of
// the label fonts is wider than a pixel, so a longer text never fits and its beginning is never
// shown, and a label of a megabyte (a formula) costs no more to lay out and to draw than a short
// one.
constexpr int kMeasuredMargin = 64;

// Sizes of label texts no label shows any more that an axis keeps before it forgets all sizes:
// renamed channels and removed labels leave theirs behind.
constexpr int kStaleLabelBounds = 64;

} // namespace

MyAxisLabel::MyAxisLabel(QWeakPointer<MyChannel> channel, QRect rectangle)
    : channel(std::move(channel))
    , rect(rectangle)
{
}

// The label reads as name, then " [unit]" when the unit is not empty, then " *ERROR*" when the
// channel is invalid; for example "U [V] *ERROR*". A label whose channel no longer exists gives an
// empty text.
QString MyAxisLabel::text() const
{
    const QSharedPointer<MyChannel> strong = channel.toStrongRef();
    if (!strong)
        return QString();
    QString result = shownName(*strong);
    if (!strong->getUnit().isEmpty())
        result += QLatin1String(" [") + strong->getUnit() + QLatin1Char(']');
    if (!strong->isValid())
        result += QLatin1String(" *ERROR*");
    return result;
}

// Orders by the length of the channel's name alone, not by the shown text with unit and error
// mark. A label whose channel is gone counts as -1, so it sorts before every live one.
bool compareLabels(const MyAxisLabel& a, const MyAxisLabel& b)
{
    const auto length = [](const MyAxisLabel& label) {
        const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
        return channel ? channel->getName().length() : -1;
    };
    return length(a) < length(b);
}

// Only a left axis lays out labels. Each column, starting padding pixels from the axis and moving
// outward, has two slots of half the axis height; a long label fills a whole column. Example with
// height 400, padding 5 and two short labels 80 and 90 wide: both get w = 100; the first is placed
// at y = 100 + 0 - 50 - 10 = 40 and the second at y = 100 + 200 - 50 - 10 = 240, both at x = -4.
void MyAxis::recalculateLabels()
{
    if (mAxisType != atLeft)
        return;
    // The places go by name length, but the list keeps the order the channels were given in: it
    // is the order a channel selection writes them back in. Stable, so that labels of equal
    // length keep their places from one replot to the next.
    std::vector<int> order(static_cast<std::size_t>(mLabels.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [this](int a, int b) { return compareLabels(mLabels.at(a), mLabels.at(b)); });

    const int height = mAxisRect->height();
    // Recording the height laid out for lets labelsFitAxisRect tell when the axis rect has since
    // changed height.
    mLabelsHeight = height;
    ++mLabelLayouts;
    const int padding = labelPadding();
    const QFont font = labelFont();
    // Sizes are cached by measured text and depend on the font, so a new font drops them all. With
    // an unchanged font, the cache is dropped once it holds more than 2 × labels + 64 entries;
    // with 3 labels, that is beyond 70.
    if (font != mMeasuredFont) {
        mLabelBounds.clear();
        mMeasuredFont = font;
    } else if (mLabelBounds.size() > 2 * mLabels.size() + kStaleLabelBounds) {
        mLabelBounds.clear();
    }
    const QFontMetrics metrics(font);
    // A label is never wider than the axis is high, nor longer than that much of its text.
    const auto labelBounds = [this, &metrics, height](const MyAxisLabel& label) {
        // On a left axis the labels are rotated, so the axis height is the length available to the
        // text.
        const QString text = MyAxisPainterPrivate::measuredText(label.text(), height);
        const auto known = mLabelBounds.constFind(text);
        if (known != mLabelBounds.constEnd())
            return known.value();
        ++mLabelMeasurements;
        const QRect r = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, text);
        mLabelBounds.insert(text, r);
        return r;
    };
    // Example: with height 400, a text wider than 180 pixels counts as long.
    const auto isLong = [height](const QRect& r) { return r.width() + 20 > height / 2; };

    int slot = 0;
    int column = padding;
    for (std::size_t i = 0; i < order.size(); ++i) {
        MyAxisLabel& label = mLabels[order[i]];
        // A label whose channel is gone keeps its old rectangle and takes no slot.
        if (!label.channel.toStrongRef())
            continue;
        const QRect r = labelBounds(label);
        const bool longLabel = isLong(r);
        // A long label cannot share the column a short one has already half filled, so it starts a
        // new column.
        if (slot == 1 && longLabel) {
            column += r.height() + padding;
            slot = 0;
        }
        // A short label in slot 0 is centred over the whole height when it is the last label, or
        // when the next label is long and will need a column of its own.
        int span = height / 2;
        if (longLabel) {
            span = height;
        } else if (slot == 0) {
            if (i + 1 < order.size()) {
                const MyAxisLabel& next = mLabels.at(order[i + 1]);
                if (next.channel.toStrongRef() && isLong(labelBounds(next)))
                    span = height;
            } else {
                span = height;
            }
        }
        // The text length is at least 100 pixels and at most the span; it is widened by 10 below.
        const int w = qMin(qMax(r.width(), 100), span);
        // Negative x places the columns left of the axis, further out as column grows. Adding slot
        // × height/2 moves the label into the lower half-axis slot when slot is 1. The rectangle's
        // width is the text height plus padding minus 2, and its height is the text length.
        label.rect = QRect(1 - column, span / 2 + (slot * height) / 2 - w / 2 - 10,
            r.height() + padding - 2, w + 10);
        ++slot;
        if (longLabel || slot == 2) {
            column += r.height() + padding;
            slot = 0;
        }
    }
}

bool MyAxis::isActiveSelection() const
{
    const MyCustomPlot* owner = plot();
    return owner && !owner->selectedPlottables().isEmpty() && owner->showsSelection();
}

bool MyAxis::isAxisSelected() const
{
    const MyCustomPlot* owner = plot();
    return mSelectedParts != spNone && owner && owner->showsSelection();
}

// draw pairs these entries by counter with the labels whose channel still exists, in list order,
// so the two must cover the same labels in that order. During an active selection, every label but
// the selected one is drawn at alpha 127.
QVector<QColor> MyAxis::getLabelColors() const
{
    const bool active = isActiveSelection();
    const int selected = selectedLabel();
    QVector<QColor> colors;
    forEachLiveLabel([&](const MyChannel& channel) {
        QColor color = channel.getColor();
        if (active && channel.getId() != selected)
            color.setAlpha(127);
        colors.append(color);
    });
    return colors;
}

// When no selection is active, every label gets mSelectedLabelFont; during one, only the selected
// channel keeps it.
QVector<QFont> MyAxis::getLabelFonts() const
{
    const bool active = isActiveSelection();
    const int selected = selectedLabel();
    QVector<QFont> fonts;
    forEachLiveLabel([&](const MyChannel& channel) {
        fonts.append(active && channel.getId() != selected ? mLabelFont : mSelectedLabelFont);
    });
    return fonts;
}

// False only for a visible left axis whose last layout was made for a different height than the
// axis rect has now.
bool MyAxis::labelsFitAxisRect() const
{
    // Only a visible left axis lays labels out (calculateMargin).
    return !mVisible || mAxisType != atLeft || mLabelsHeight == mAxisRect->height();
}

// The cached margin is returned until something clears mCachedMarginValid. The painter gets only
// the state that size() depends on.
int MyAxis::calculateMargin()
{
    if (!mVisible)
        return 0;
    if (mCachedMarginValid)
        return mCachedMargin;

    recalculateLabels();

    MyAxisPainterPrivate* painter = getPainter();
    const MyCustomPlot* owner = plot();
    // Measuring needs no sub-ticks, so none are handed over.
    painter->takeTicks(*this, nullptr);
    painter->type = mAxisType;
    painter->labelFont = getLabelFont();
    painter->labels = mLabels;
    painter->exponent = mExponent;
    painter->axisSelected = isAxisSelected();
    painter->background = owner ? owner->backgroundBrush() : QBrush();
    painter->tickLabelFont = mTickLabelFont;
    painter->axisRect = mAxisRect->rect();
    painter->viewportRect = mParentPlot->viewport();

    mCachedMargin = painter->size() + mPadding;
    mCachedMarginValid = true;
    return mCachedMargin;
}

void MyAxis::draw(QCPPainter* painter)
{
    // selectedIndex is an index into mLabels, dead entries included, which matches the selection
    // boxes draw builds; it stays -1 when no label shows the selected channel.
    int selectedIndex = -1;
    const int selected = selectedLabel();
    if (selected >= 0) {
        for (int i = 0; i < mLabels.size(); ++i) {
            const QSharedPointer<MyChannel> channel = mLabels.at(i).channel.toStrongRef();
            if (channel && channel->getId() == selected) {
                selectedIndex = i;
                break;
            }
        }
    }

    MyAxisPainterPrivate* axisPainter = getPainter();
    const MyCustomPlot* owner = plot();
    axisPainter->takeTicks(*this, &mSubTickVector);
    axisPainter->takeAxisState(*this, getBasePen(), getTickPen(), getSubTickPen(),
        getTickLabelFont(), getTickLabelColor(), mNumberBeautifulPowers);
    axisPainter->labelFonts = getLabelFonts();
    axisPainter->labelColors = getLabelColors();
    axisPainter->labels = mLabels;
    axisPainter->exponent = mExponent;
    axisPainter->selectedIndex = selectedIndex;
    axisPainter->background = owner ? owner->backgroundBrush() : QBrush();
    axisPainter->padding = mPadding;
    axisPainter->draw(painter);
}

MyAxisPainterPrivate::MyAxisPainterPrivate(QCustomPlot* parentPlot)
    : AxisPainterBase(parentPlot)
{
}

MyAxisPainterPrivate::~MyAxisPainterPrivate() = default;

QString MyAxisPainterPrivate::measuredText(const QString& text, int width)
{
    // Example: width 300 and a text of 1000 characters keeps the last 364. If that tail starts
    // with a low surrogate, it keeps 363. A negative width counts as 0.
    const int keep = qMax(width, 0) + kMeasuredMargin;
    if (text.size() <= keep)
        return text;
    QString end = text.right(keep);
    // Never half a character.
    if (end.at(0).isLowSurrogate())
        end.remove(0, 1);
    return end;
}

QString MyAxisPainterPrivate::shortenText(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    return shortenText(
        text,
        [&metrics](const QString& t) {
            return metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, t).width();
        },
        width);
}

// The search assumes widths only shrink as more characters are dropped. Example: "abc" that does
// not fit gives lo = hi = 4, so the result is "..." alone. For a text longer than its measured
// tail, the search starts where the tail begins.
QString MyAxisPainterPrivate::shortenText(
    const QString& text, const std::function<int(const QString&)>& measure, int width)
{
    const QString dots = QStringLiteral("...");
    if (text == dots)
        return text;
    const QString measured = measuredText(text, width);
    // A text whose tail was cut is never taken whole, even if measure would accept it.
    if (measured.size() == text.size() && measure(text) <= width)
        return text;
    // The candidates are dots followed by the text from character k on, for k from 4 to the
    // length (dots alone, which is taken whether it fits or not); they get narrower as k grows,
    // and the first that fits is shown. Characters before the measured end never fit.
    const int n = text.size();
    int lo = qMax(4, n - measured.size());
    int hi = qMax(lo, n);
    while (lo < hi) {
        const int k = lo + (hi - lo) / 2;
        if (measure(dots + text.mid(k)) <= width)
            hi = k;
        else
            lo = k + 1;
    }
    return dots + text.mid(lo);
}

void MyAxisPainterPrivate::draw(QCPPainter* painter)
{
    refreshLabelCache();
    const QPoint origin = axisOrigin();
    const int axisHeight = axisRect.height();

    // The whole axis is highlighted only when the axis is selected and no label shows the selected
    // channel.
    if (axisSelected && selectedIndex < 0)
        drawHighlight(painter,
            QRect(origin.x() - size() - padding + 2, origin.y() - axisHeight, size() + padding - 2,
                axisHeight));

    int margin = 0;
    // drawLineAndTicks sets margin and drawTickLabels sets distance; the exponent box and the
    // label positions below depend on both.
    drawLineAndTicks(painter, origin, margin);
    int distance = 0;
    const QSize tickLabelsSize = drawTickLabels(painter, margin, distance);

    mExponentBox = QRect();
    if (exponent != 0) {
        QSize bounds;
        const QString text = prepareExponent(painter, exponent, bounds);
        const int w = bounds.width();
        const int h = bounds.height();
        // The exponent box sits at the top of the viewport, ending distance pixels left of the
        // axis line.
        const int left = origin.x() - distance - w;
        const int top = viewportRect.top();
        // Covers the tick labels that would show through the box.
        painter->fillRect(
            QRect(QPoint(left, top), QPoint(origin.x() - distance + 1, top + h + 1)), background);
        mExponentBox = QRect(left, top, w, h);
        painter->drawText(mExponentBox, Qt::TextDontClip | Qt::AlignCenter, text);
    }

    mLabelSelectionBoxes.clear();
    // Boxes are made for every label, dead channels included, so that box i belongs to mLabels
    // entry i, as selectedIndex expects.
    for (const MyAxisLabel& label : qAsConst(labels)) {
        QTransform transform;
        // After the -90° rotation, the text rectangle's length runs upward from the translated
        // point and its thickness runs to the right. Subtracting rect.width makes the column end
        // at rect.left, shifted left by margin.
        transform.translate(origin.x() + label.rect.left() - margin - label.rect.width(),
            origin.y() - label.rect.top());
        transform.rotate(-90);
        mLabelSelectionBoxes.append(
            transform.mapRect(QRect(0, 0, label.rect.height(), label.rect.width())));
    }

    if (axisSelected && selectedIndex >= 0 && selectedIndex < mLabelSelectionBoxes.size())
        drawHighlight(painter, mLabelSelectionBoxes.at(selectedIndex));

    const bool antialiasing = painter->antialiasing();
    painter->setAntialiasing(false);
    int titleHeight = 0;
    int k = 0;
    for (const MyAxisLabel& label : qAsConst(labels)) {
        if (!label.channel.toStrongRef())
            continue;
        // k counts only labels whose channel exists, matching the colour and font lists built from
        // live labels.
        if (k < labelColors.size())
            painter->setPen(QPen(labelColors.at(k)));
        if (k < labelFonts.size())
            painter->setFont(labelFonts.at(k));
        ++k;
        const QString text = shortenText(label.text(), painter->font(), axisHeight);
        const QRect bounds =
            painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip, text);
        // Only the last drawn label's height reaches setSelectionBoxes.
        titleHeight = bounds.height();
        const int titleMargin = margin + labelPadding;
        switch (type) {
        case QCPAxis::atLeft: {
            const QTransform oldTransform = painter->transform();
            painter->translate(origin.x() + label.rect.left() - margin - label.rect.width(),
                origin.y() - label.rect.top());
            painter->rotate(-90);
            painter->drawText(QRect(0, 0, label.rect.height(), label.rect.width()),
                Qt::TextDontClip | Qt::AlignCenter, text);
            painter->setTransform(oldTransform);
            break;
        }
        case QCPAxis::atRight: {
            const QTransform oldTransform = painter->transform();
            painter->translate(origin.x() + titleMargin + bounds.height(), origin.y() - axisHeight);
            painter->rotate(90);
            painter->drawText(
                QRect(0, 0, axisHeight, bounds.height()), Qt::TextDontClip | Qt::AlignCenter, text);
            painter->setTransform(oldTransform);
            break;
        }
        case QCPAxis::atTop:
            painter->drawText(QRect(origin.x(), origin.y() - titleMargin - bounds.height(),
                                  axisRect.width(), bounds.height()),
                Qt::TextDontClip | Qt::AlignCenter, text);
            break;
        case QCPAxis::atBottom:
            painter->drawText(
                QRect(origin.x(), origin.y() + titleMargin, axisRect.width(), bounds.height()),
                Qt::TextDontClip | Qt::AlignCenter, text);
            break;
        }
    }
    painter->setAntialiasing(antialiasing);

    const int inner = qMax(qMax(tickLengthIn, subTickLengthIn), selectionTolerance());
    setSelectionBoxes(origin, tickLabelsSize, titleHeight, inner);
    if (type == QCPAxis::atLeft)
        mAxisSelectionBox = QRect(origin.x() - size() - padding + 2, origin.y() - axisHeight,
            size() + padding + inner - 2, axisHeight)
                                .normalized();

    QColor frame = highlightColor();
    frame.setAlphaF(0.2);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(frame, 1));
    // Every unselected label gets a faint frame at 20 % of the highlight colour; the selected one
    // was highlighted above instead.
    for (int i = 0; i < mLabelSelectionBoxes.size(); ++i) {
        if (i != selectedIndex)
            painter->drawRoundedRect(mLabelSelectionBoxes.at(i), 3, 3, Qt::AbsoluteSize);
    }
}

int MyAxisPainterPrivate::size()
{
    refreshLabelCache();
    int result = ticksAndTickLabelsSize() + labelPadding;
    // The label extent runs from the right edge of the first label in the list to the left edge of
    // the last one; those edges are negative x, left of the axis.
    if (!labels.isEmpty())
        result += labels.first().rect.right() - labels.last().rect.left();
    return result;
}
