// The two measuring cursors of a plot.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyCurve.h"
#include "MyAxisRect.h"
#include "NumberFormat.h"
#include "XAxis.h"

#include <QDebug>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString cursorNumber(double value)
{
    return NumberFormat(value, 'f', 6, true);
}

// " value , \u0394 difference" when there is something to compare with, else " value".
QString cursorText(double value, bool compare, double reference)
{
    QString text = QLatin1Char(' ') + cursorNumber(value);
    if (compare)
        text += QLatin1String(" , ") + QChar(0x0394) + QLatin1Char(' ')
            + cursorNumber(value - reference);
    return text;
}

void setOffset(QCPItemPosition* position, double x, double y)
{
    position->setCoords(x, y);
}

} // namespace

QColor MyCustomPlot::lightened(const QColor& color, qreal alpha)
{
    QColor light;
    light.setRgbF(color.redF() + (1 - color.redF()) / 2, color.greenF() + (1 - color.greenF()) / 2,
        color.blueF() + (1 - color.blueF()) / 2, alpha);
    return light;
}

double MyCustomPlot::curveKey(const QCPCurve* curve, int i)
{
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    if (i < 0 || i >= points.size())
        return 0;
    return points.key(i);
}

double MyCustomPlot::curveValue(const QCPCurve* curve, int i)
{
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    if (i < 0 || i >= points.size())
        return 0;
    return points.value(i);
}

void MyCustomPlot::addCursor(QWeakPointer<MyChannel> weak, QCPCurve* curve, MyAxis* axis)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    const QColor color = axis ? axis->getLabelColor(channel->getId()) : channel->getColor();
    const QColor light = lightened(color, 1.0);

    for (CursorPoint& cursor : cursorPoints) {
        const bool shown = cursor.line && cursor.line->visible();
        auto* mark = new Cursor;
        mark->channelId = channel->getId();
        mark->axis = axis;
        mark->color = color;
        int i = cursor.index;
        const int count = curve ? curve->dataCount() : 0;
        if (i >= count)
            i = count - 1;
        if (i >= 0)
            mark->value = curveValue(curve, i);

        auto* arrow = new QCPItemLine(this);
        arrow->setVisible(shown);
        arrow->setLayer(QStringLiteral("cursors"));
        arrow->setClipToAxisRect(false);
        arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
        arrow->end->setAxes(xAxis, axis);
        arrow->end->setType(QCPItemPosition::ptPlotCoords);
        arrow->end->setCoords(0, 0);
        arrow->start->setParentAnchor(arrow->end);
        arrow->start->setType(QCPItemPosition::ptAbsolute);
        setOffset(arrow->start, 15, 0);
        arrow->setPen(QPen(light));
        arrow->setSelectable(false);
        mark->arrow = arrow;

        auto* text = new QCPItemText(this);
        text->setVisible(shown);
        text->setLayer(QStringLiteral("cursors"));
        text->setClipToAxisRect(false);
        text->setBrush(
            cursor.num == 0 ? QBrush(QColor(backgroundColor.get())) : QBrush(QColor(0, 0, 0, 192)));
        text->setPen(QPen(light));
        text->setColor(color);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->position->setParentAnchor(arrow->start);
        text->position->setType(QCPItemPosition::ptAbsolute);
        setOffset(text->position, 0, 0);
        text->setSelectable(false);
        mark->text = text;

        cursor.marks.append(mark);
    }
}

void MyCustomPlot::deleteCursor(QWeakPointer<MyChannel> weak)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    deleteCursorMarks(channel->getId());
}

void MyCustomPlot::deleteCursorMarks(int channelId)
{
    for (CursorPoint& cursor : cursorPoints) {
        for (int j = 0; j < cursor.marks.size(); ++j) {
            Cursor* mark = cursor.marks.at(j);
            if (mark->channelId != channelId)
                continue;
            if (mark->arrow)
                removeItem(mark->arrow);
            if (mark->text)
                removeItem(mark->text);
            cursor.marks.remove(j);
            delete mark;
            break;
        }
    }
}

void MyCustomPlot::setCursorShown(CursorPoint& cursor, bool shown)
{
    cursor.line->setVisible(shown);
    cursor.arrow->setVisible(shown);
    cursor.label->setVisible(shown);
    for (Cursor* mark : qAsConst(cursor.marks)) {
        if (mark->arrow)
            mark->arrow->setVisible(shown);
        if (mark->text)
            mark->text->setVisible(shown);
    }
}

void MyCustomPlot::setPlotCursor(int n, const QPoint& pos)
{
    n = qBound(0, n, 1);
    CursorPoint& cursor = cursorPoints[n];
    setCursorShown(cursor, true);
    cursor.line->setSelected(true);
    cursorPoints[1 - n].line->setSelected(false);

    const QList<QCPCurve*> all = curves();
    int index = 0;
    for (QCPCurve* curve : all)
        index = qMax(index, findCurveIndex(curve, pos));
    cursor.index = index;
    for (QCPCurve* curve : all) {
        cursor.pos = pos;
        cursor.key = curveKey(curve, index);
        if (Cursor* mark = cursor.markOf(curve->name().toInt()))
            mark->value = curveValue(curve, index);
    }

    drawCursors();
    emit cursorSetSignal(this, n, pos);
}

void MyCustomPlot::setPlotCursor(int n)
{
    const MyAxisRect* rect = getAxisRect();
    setPlotCursor(n, QPoint(rect->width() / 2, rect->height() / 2));
}

int MyCustomPlot::getPlotCursorIdx(int n)
{
    return cursorPoints[qBound(0, n, 1)].index;
}

void MyCustomPlot::deletePlotCursor(int n)
{
    n = qBound(0, n, 1);
    CursorPoint& cursor = cursorPoints[n];
    CursorPoint& other = cursorPoints[1 - n];
    cursor.index = -1;
    cursor.line->setSelected(false);
    if (other.index != -1)
        other.line->setSelected(true);
    setCursorShown(cursor, false);
    drawCursors();
    emit cursorDeleteSignal(this, n);
}

void MyCustomPlot::updateCursors(bool recompute)
{
    acceptDataChanges = false;
    for (CursorPoint& cursor : cursorPoints) {
        if (!cursorsByPosition || cursor.index == -1)
            continue;
        for (QCPCurve* curve : curves()) {
            const QSharedPointer<MyChannel> channel = channelOf(curve);
            if (!channel || !channel->isValid())
                continue;
            int index = cursor.index;
            if (recompute) {
                index = findCurveIndex(curve, cursor.pos);
                cursor.key = curveKey(curve, index);
            }
            cursor.index = index;
            if (Cursor* mark = cursor.markOf(channel->getId()))
                mark->value = curveValue(curve, index);
        }
    }
    acceptDataChanges = true;
    drawCursors();
    cursorsByPosition = true;
    emit cursorChanged(this, cursorPoints);
}

void MyCustomPlot::drawCursors()
{
    layoutCursors();
    layer(QStringLiteral("cursors"))->replot();
    emit cursorChanged(this, cursorPoints);
}

void MyCustomPlot::layoutCursors()
{
    QCPLayer* const previousLayer = currentLayer();
    setCurrentLayer(QStringLiteral("cursors"));

    const QCPRange visible = xAxis->range();
    const auto clamped = [&](double key) { return qBound(visible.lower, key, visible.upper); };
    const QList<MyAxis*> axes = valueAxes();
    // A mark whose axis has gone (removed by another path) cannot be placed any more.
    const auto axisOf = [&](const Cursor* mark) {
        return axes.contains(mark->axis) ? mark->axis : nullptr;
    };

    for (CursorPoint& cursor : cursorPoints) {
        const double k = clamped(cursor.key);
        cursor.tracer->position->setCoords(k, 1.0);
        cursor.line->start->setCoords(k, 0);
        cursor.line->end->setCoords(k, 1.0);
        for (Cursor* mark : qAsConst(cursor.marks)) {
            if (mark->arrow)
                mark->arrow->end->setCoords(k, mark->value);
        }
    }

    int selectedChannel = -1;
    for (const MyAxis* axis : axes) {
        if (axis->selectedLabel() != -1) {
            selectedChannel = axis->selectedLabel();
            break;
        }
    }

    const int widgetLeft = rect().left();
    const int widgetRight = rect().right();
    for (int c = 0; c < 2; ++c) {
        CursorPoint& cursor = cursorPoints[c];
        CursorPoint& other = cursorPoints[1 - c];
        if (!cursor.line->visible())
            continue;
        const bool inView = visible.contains(cursor.key);
        const bool compare = c == 1 && other.line->visible() && other.index != -1;

        QPen pen { QColor(cursorColor.get()) };
        cursor.label->setPen(pen);
        cursor.label->setColor(pen.color());
        cursor.arrow->setPen(pen);
        pen.setWidthF(lineWidth);
        cursor.line->setSelectedPen(pen);
        QColor dimmed = pen.color();
        dimmed.setAlpha(127);
        pen.setColor(dimmed);
        cursor.line->setPen(pen);
        if (!inView) {
            cursor.line->setPen(QPen(Qt::transparent));
            cursor.line->setSelectedPen(QPen(Qt::transparent));
            cursor.arrow->setPen(QPen(Qt::transparent));
        }

        cursor.label->setText(cursorText(cursor.key, compare, other.key));

        QList<Cursor*> shownMarks;
        for (int j = 0; j < cursor.marks.size(); ++j) {
            Cursor* mark = cursor.marks.at(j);
            if (!mark->arrow || !mark->text)
                continue;
            const QSharedPointer<MyChannel> channel = findIO(mark->channelId).toStrongRef();
            MyAxis* axis = axisOf(mark);
            const bool show = channel && channel->isValid() && cursor.index != -1
                && cursor.index < channel->size() && axis;
            mark->arrow->setVisible(show);
            mark->text->setVisible(show);
            if (!show)
                continue;
            shownMarks.append(mark);
            const int exponent = axis->getExponent();
            const QString power = exponent != 0
                ? QLatin1String(" [10^") + QString::number(exponent) + QLatin1Char(']')
                : QString();
            setOffset(mark->arrow->start, 15, 0);
            mark->text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            const double reference = j < other.marks.size() ? other.marks.at(j)->value : 0.0;
            mark->text->setText(cursorText(mark->value, compare, reference) + power);
        }

        if (inView) {
            setOffset(cursor.arrow->start, 15, 0);
        } else {
            setOffset(cursor.arrow->start, 0, 0);
            for (Cursor* mark : qAsConst(cursor.marks)) {
                if (mark->arrow)
                    setOffset(mark->arrow->start, 0, 0);
            }
        }
        cursor.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        // Left of the line when the boxes would run into the other cursor or off the widget.
        bool flip = false;
        if (other.key > cursor.key && other.line->visible()) {
            const double otherLine = other.line->start->pixelPosition().x();
            QList<const QCPItemText*> otherBoxes;
            for (const Cursor* mark : qAsConst(other.marks)) {
                if (mark->text && mark->text->visible())
                    otherBoxes.append(mark->text);
            }
            for (const Cursor* mark : qAsConst(shownMarks)) {
                if (flip)
                    break;
                const double right = mark->text->right->pixelPosition().x();
                if (right > otherLine) {
                    flip = true;
                } else {
                    for (const QCPItemText* box : qAsConst(otherBoxes)) {
                        if (right > box->left->pixelPosition().x())
                            flip = true;
                    }
                }
            }
            const double labelRight = cursor.label->right->pixelPosition().x();
            if (labelRight > otherLine || labelRight > other.label->left->pixelPosition().x())
                flip = true;
        }
        for (const Cursor* mark : qAsConst(shownMarks)) {
            if (mark->text->right->pixelPosition().x() > widgetRight)
                flip = true;
        }
        if (cursor.label->right->pixelPosition().x() > widgetRight)
            flip = true;

        if (flip) {
            if (inView)
                setOffset(cursor.arrow->start, -15, 0);
            cursor.label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
            for (Cursor* mark : qAsConst(shownMarks)) {
                mark->text->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (inView)
                    setOffset(mark->arrow->start, -15, 0);
            }
            bool outside = cursor.label->left->pixelPosition().x() < widgetLeft;
            for (const Cursor* mark : qAsConst(shownMarks)) {
                if (mark->text->left->pixelPosition().x() < widgetLeft)
                    outside = true;
            }
            if (outside) {
                if (inView)
                    setOffset(cursor.arrow->start, 15, 0);
                cursor.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                for (Cursor* mark : qAsConst(shownMarks)) {
                    mark->text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                    if (inView)
                        setOffset(mark->arrow->start, 15, 0);
                }
            }
        }

        // The boxes from top to bottom by their values, stacked so that none covers another,
        // inside the widget and above the bottom of the axis rectangle.
        std::stable_sort(shownMarks.begin(), shownMarks.end(), [&](Cursor* a, Cursor* b) {
            return axisOf(a)->coordToPixel(a->value) < axisOf(b)->coordToPixel(b->value);
        });
        const double k = clamped(cursor.key);
        const int bottom = getAxisRect()->bottom();
        double height = 0;
        double last = std::numeric_limits<double>::lowest();
        for (int b = 0; b < shownMarks.size(); ++b) {
            Cursor* mark = shownMarks.at(b);
            QColor color = mark->color;
            if (const QSharedPointer<MyChannel> channel = findIO(mark->channelId).toStrongRef())
                color = channel->getColor();
            if (selectedChannel != -1 && mark->channelId != selectedChannel)
                color.setAlpha(127);
            mark->arrow->setPen(QPen(color));
            mark->arrow->end->setCoords(k, mark->value);
            QCPItemText* box = mark->text;
            box->setPen(QPen(lightened(color, color.alphaF())));
            box->setColor(color);
            box->position->setParentAnchor(mark->arrow->start);

            height = QFontMetrics(box->font()).boundingRect(box->text()).height() + 1;
            const double half = std::ceil(height / 2);
            setOffset(box->position, 0, 0);
            if (b > 0) {
                const double y = box->position->pixelPosition().y();
                if (y < last + height)
                    setOffset(box->position, 0, last + height - y);
            }
            last = box->position->pixelPosition().y();
            if (last - half < 0)
                setOffset(box->position, 0, half - last);
            const int remaining = shownMarks.size() - b;
            if (last + half + remaining * height > bottom)
                setOffset(box->position, 0, bottom - last - remaining * height - half);
            last = box->position->pixelPosition().y();
        }
    }

    setCurrentLayer(previousLayer);
}

bool MyCustomPlot::testSelectableAt(const QPoint& globalPos)
{
    // The list holds only the visible layerables whose selectTest lies within the tolerance.
    return !layerableListAt(mapFromGlobal(globalPos), true).isEmpty();
}
