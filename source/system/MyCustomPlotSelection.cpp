// Selection inside a plot and the preparation of every replot.

#include "MyCustomPlot.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyCurve.h"
#include "XAxis.h"

#include <QMouseEvent>

#include <algorithm>

void MyCustomPlot::on_beforeReplot()
{
    ++frameCount;
    // The replot draws every layer, the cursors' too.
    plotCursors->layout();
    emit cursorChanged(this, plotCursors->points().data());
    drawMeasurements();
    if (getXAxis()->isSynchronized())
        emit replotting(this);
    // Channel labels are laid out, and the margins they need computed, before the layout.
    layOutChannelLabels();
    getXAxis()->beforeReplot();
    // A channel recoloured by the user gives its palette colour back for the next channel.
    releaseRecolouredSlots();
    MyCurve::prepareBlocks(curves());

    // Only the selected view dims what is not selected, and a picture of it nothing.
    const bool dockSelected = showsSelection();
    const QList<QCPAbstractPlottable*> selectedCurves = selectedPlottables();
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(channels)) {
        const QString name = QString::number(channel->getId());
        for (QCPCurve* curve : curves()) {
            if (curve->name() != name)
                continue;
            QColor color = channel->getColor();
            if (!selectedCurves.isEmpty() && dockSelected && !selectedCurves.contains(curve))
                color.setAlpha(127);
            QPen pen = curve->pen();
            pen.setColor(color);
            curve->setPen(pen);
            if (QCPSelectionDecorator* decorator = curve->selectionDecorator())
                decorator->setPen(pen);
        }
    }

    QList<QCPItemText*> selectedTexts;
    for (QCPAbstractItem* item : selectedItems()) {
        if (auto* text = qobject_cast<QCPItemText*>(item))
            selectedTexts.append(text);
    }
    for (const QPointer<QCPItemText>& box : qAsConst(measurementTexts)) {
        if (!box)
            continue;
        QColor color(Qt::yellow);
        if (!selectedTexts.isEmpty() && dockSelected && !selectedTexts.contains(box.data()))
            color.setAlpha(127);
        box->setColor(color);
        QPen pen = box->pen();
        pen.setColor(color);
        box->setPen(pen);
    }
}

void MyCustomPlot::layOutChannelLabels()
{
    for (MyAxis* axis : valueAxes())
        axisMargin = axis->beforeReplot();
}

void MyCustomPlot::updateLayout()
{
    QCustomPlot::updateLayout();
    // The labels were laid out before this layout, for the height of the one before. Where the
    // height has changed, they are laid out for the new one, and the layout takes the margins
    // they need now (the height stays: it does not depend on the left margins).
    const QList<MyAxis*> axes = valueAxes();
    if (std::all_of(
            axes.begin(), axes.end(), [](const MyAxis* axis) { return axis->labelsFitAxisRect(); }))
        return;
    layOutChannelLabels();
    QCustomPlot::updateLayout();
}

void MyCustomPlot::axisSelectedLabelChanged(MyAxis* axis, int channelId)
{
    if (channelId < 0)
        return;
    const QString name = QString::number(channelId);
    const auto chosen = [&](const QCPCurve* curve) {
        return curve->name() == name && curve->valueAxis() == axis;
    };
    // The others first: a curve still selected would otherwise select its own label again
    // while the chosen curve reports its selection.
    const QList<QCPCurve*> all = curves();
    for (QCPCurve* curve : all) {
        if (!chosen(curve))
            curve->setSelection(QCPDataSelection());
    }
    for (QCPCurve* curve : all) {
        if (chosen(curve) && !curve->selected())
            curve->setSelection(QCPDataSelection(QCPDataRange(0, curve->dataCount())));
    }
}

void MyCustomPlot::graphSelectionChanged(bool selected)
{
    for (QCPCurve* curve : curves()) {
        auto* axis = qobject_cast<MyAxis*>(curve->valueAxis());
        if (!axis)
            continue;
        bool ok = false;
        const int channelId = curve->name().toInt(&ok, 10);
        QColor color = axis->getLabelColor(channelId);
        QPen pen = curve->pen();
        if (!selected) {
            color.setAlpha(255);
            pen.setColor(color);
            curve->setPen(pen);
            continue;
        }
        if (curve->selected()) {
            axis->selectLabel(channelId);
            curve->setLayer(QStringLiteral("selected"));
            QWeakPointer<MyChannel> shown;
            for (const QWeakPointer<MyChannel>& entry : qAsConst(channels)) {
                const QSharedPointer<MyChannel> channel = entry.toStrongRef();
                if (ok && channel && channel->getId() == channelId) {
                    shown = channel;
                    break;
                }
            }
            emit selectionChanged(this, shown, axis, curve->pen().color());
        } else {
            color.setAlpha(127);
            pen.setColor(color);
            curve->setPen(pen);
            curve->setLayer(QStringLiteral("main"));
        }
    }
}

int MyCustomPlot::firstSelectedChannelId()
{
    for (const QCPAbstractPlottable* curve : selectedPlottables()) {
        bool ok = false;
        const int channelId = curve->name().toInt(&ok, 10);
        if (ok)
            return channelId;
    }
    return -1;
}

void MyCustomPlot::itemClicked(QCPAbstractItem* item, QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    for (int n = 0; n < 2; ++n) {
        const CursorPoint& cursor = plotCursors->point(n);
        if (item != cursor.label && item != cursor.line && item != cursor.arrow)
            continue;
        plotCursors->point(1 - n).line->setSelected(false);
        if (button == Qt::RightButton)
            emit contextCursor(this, n, firstSelectedChannelId());
        emit selectionChanged(this, QWeakPointer<MyChannel>(), nullptr, QColor(Qt::black));
        return;
    }

    for (int i = 0; i < measurementTexts.size() && i < measurements.size(); ++i) {
        if (item != measurementTexts.at(i))
            continue;
        if (button == Qt::RightButton) {
            emit contextMeasurement(this, measurements.at(i));
        } else if (button == Qt::LeftButton) {
            emit selectMeasurement(this, measurements.at(i));
            return;
        }
    }

    if (button == Qt::RightButton) {
        for (int n = 0; n < 2; ++n) {
            for (const Cursor* mark : qAsConst(plotCursors->point(n).marks)) {
                if (item != mark->text && item != mark->arrow)
                    continue;
                const int channelId = mark->channelId;
                QCPCurve* curve = findCurve(channelId);
                auto* axis = curve ? qobject_cast<MyAxis*>(curve->valueAxis()) : nullptr;
                if (axis) {
                    axis->selectLabel(channelId);
                    for (MyAxis* other : valueAxes()) {
                        if (other != axis)
                            other->deselectEvent(nullptr);
                    }
                    axisSelectedLabelChanged(axis, channelId);
                    graphSelectionChanged(true);
                    replot(rpRefreshHint);
                }
                emit contextCursor(this, n, channelId);
                return;
            }
        }
    }

    emit selectionChanged(this, QWeakPointer<MyChannel>(), nullptr, QColor(Qt::black));
}

void MyCustomPlot::updateColor(int channelId, const QColor& color)
{
    const QString name = QString::number(channelId);
    for (QCPCurve* curve : curves()) {
        if (curve->name() != name)
            continue;
        // The curve gives back the palette slot it took; a chosen colour takes none.
        releaseColorSlot(curve);
        QPen pen = curve->pen();
        pen.setColor(color);
        curve->setPen(pen);
        auto* decorator = new QCPSelectionDecorator;
        decorator->setPen(QPen(lightened(color, 1.0), lineWidth));
        curve->setSelectionDecorator(decorator);
    }
    plotCursors->setMarkColor(channelId, color);
}
