#include "StructuralCommands.h"

#include "Attribute.h"
#include "Controller.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyAxisRect.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ShownText.h"
#include "ViewMemory.h"

#include <ToolWindowManager.h>

#include <QDebug>

#include <algorithm>
#include <utility>

namespace {

// The channel's name as the history and the log say it: by its start, a name may be kilobytes long.
QString namedIn(const QSharedPointer<MyChannel>& channel)
{
    return channel ? ShownText::shown(channel->getName()) : QString();
}

// The source a command registers channel with: the plot's, when the channel belongs to it.
// A channel of another source is shown all the same, but its own registry is left alone: the
// command cannot know whether that source still exists.
DataSource* registryOf(MyCustomPlot* plot, const QSharedPointer<MyChannel>& channel)
{
    DataSource* source = plot ? plot->getDataSource() : nullptr;
    if (!source || !channel)
        return nullptr;
    if (channel->getSource() != static_cast<QObject*>(source)) {
        qWarning() << "Channel" << namedIn(channel) << "belongs to another source";
        return nullptr;
    }
    return source;
}

// The channel a command took out or put in, as the plot shows it now: the one held, or, where a
// step in between built it anew (the channel editor builds a changed line's channels anew), the
// one of its name at its place on the axis it stands on (its label there), else elsewhere on
// that axis, else anywhere in the plot.
QSharedPointer<MyChannel> shownAs(
    MyCustomPlot* plot, const QSharedPointer<MyChannel>& held, int axisId, int label)
{
    if (!plot || !held || plot->hasIO(held))
        return held;
    const QString name = held->getName();
    if (MyAxis* axis = plot->findAxis(axisId)) {
        const QVector<MyAxisLabel> labels = axis->labels();
        if (label >= 0 && label < labels.size()) {
            const QSharedPointer<MyChannel> there = labels.at(label).channel.toStrongRef();
            if (there && there->getName() == name)
                return there;
        }
        for (const MyAxisLabel& label : labels) {
            const QSharedPointer<MyChannel> shown = label.channel.toStrongRef();
            if (shown && shown->getName() == name)
                return shown;
        }
    }
    for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
        const QSharedPointer<MyChannel> shown = weak.toStrongRef();
        if (shown && shown->getName() == name)
            return shown;
    }
    return held;
}

// The value axes of a plot's first axis rectangle as the plot keeps them (newest first).
QList<MyAxis*> valueAxesOf(MyCustomPlot* plot)
{
    QList<MyAxis*> axes;
    for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
        if (auto* value = qobject_cast<MyAxis*>(axis))
            axes.append(value);
    }
    return axes;
}

// Puts a channel a command took out of plot back where it stood (place), on its axis (axisId):
// an axis that went with the channel comes back as attributes describe it, where it was, and the
// axis's range and the view's time range, which the channel's coming back fitted to the
// channels, are as they were. axisId becomes the axis the channel went to.
void putBack(QPointer<MyCustomPlot> plot, const QSharedPointer<MyChannel>& channel, int& axisId,
    const MyCustomPlot::IOPlace& place, const AxisAttributes& attributes, const TimeRange& time)
{
    QPointer<MyAxis> target = plot->findAxis(axisId);
    if (!target && place.axisId != -1) {
        target = plot->addAxis(axisId);
        attributes.restore(target);
    }
    MyAxis* went = plot->addIO(channel, false, target);
    if (!plot)
        return;
    if (went && went->getId() == axisId)
        attributes.restore(went);
    if (went)
        axisId = went->getId();
    plot->restorePlace(channel->getId(), place);
    time.restore(plot);
    plot->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace

int ProgramRemoval::sDepth = 0;

ProgramRemoval::ProgramRemoval()
{
    ++sDepth;
}

ProgramRemoval::~ProgramRemoval()
{
    --sDepth;
}

bool ProgramRemoval::active()
{
    return sDepth > 0;
}

void placeDock(ToolWindowManager* manager, MyDockWidget* dock)
{
    if (!manager || !dock || manager->toolWindows().contains(dock))
        return;
    const QWidgetList windows = manager->toolWindows();
    if (windows.isEmpty()) {
        manager->addToolWindow(dock,
            ToolWindowManager::AreaReference(ToolWindowManager::EmptySpace, nullptr, 0.5),
            ToolWindowManager::AlwaysShowTabBar);
        return;
    }
    const double share = 1.0 / double(windows.size() + 1);
    manager->addToolWindow(dock,
        ToolWindowManager::AreaReference(
            ToolWindowManager::ContentBottom, manager->areaOf(windows.last()), share),
        ToolWindowManager::AlwaysShowTabBar);
}

AxisAttributes::~AxisAttributes()
{
    clear();
}

AxisAttributes::AxisAttributes(AxisAttributes&& other) noexcept
    : mAttributes(std::move(other.mAttributes))
{
    other.mAttributes.clear();
}

AxisAttributes& AxisAttributes::operator=(AxisAttributes&& other) noexcept
{
    if (this != &other) {
        clear();
        mAttributes = std::move(other.mAttributes);
        other.mAttributes.clear();
    }
    return *this;
}

void AxisAttributes::remember(MyAxis* axis)
{
    clear();
    if (!axis)
        return;
    for (BaseAttribute* attribute : axis->getAttributes()) {
        mAttributes.push_back(attribute->copy());
        delete attribute;
    }
}

void AxisAttributes::restore(MyAxis* axis) const
{
    if (!axis)
        return;
    QString lower;
    QString upper;
    for (const BaseAttribute* attribute : mAttributes) {
        const QString value = MyAxis::attributeText(*attribute);
        axis->setAttribute(attribute->getName(), value);
        if (attribute->getName() == QLatin1String("Lower"))
            lower = value;
        else if (attribute->getName() == QLatin1String("Upper"))
            upper = value;
    }
    // One end set after the other can be moved by the first (a range above the new one turned
    // round), and an exponent set later derives a range of its own from the channels.
    if (!lower.isEmpty() && !upper.isEmpty())
        axis->setRange(MyAxis::attributeNumber(lower), MyAxis::attributeNumber(upper));
}

void AxisAttributes::clear()
{
    for (BaseAttribute* attribute : mAttributes)
        delete attribute;
    mAttributes.clear();
}

void TimeRange::remember(MyCustomPlot* plot)
{
    mKnown = plot != nullptr;
    if (plot)
        mRange = plot->xAxis->range();
}

void TimeRange::restore(MyCustomPlot* plot) const
{
    if (plot && mKnown)
        plot->setXRange(mRange);
}

AddChannelCommand::AddChannelCommand(
    MyCustomPlot* plot, MyAxis* axis, QSharedPointer<MyChannel> channel, bool refresh)
    : plot(plot)
    , axisId(axis ? axis->getId() : -1)
    , channel(std::move(channel))
    , refresh(refresh)
{
    setText(QLatin1String("Add Channel ") + namedIn(this->channel));
}

AddChannelCommand::~AddChannelCommand() = default;

void AddChannelCommand::redo()
{
    if (!channel || !plot)
        return;
    time.remember(plot);
    // Registering evaluates formulas, which processes events: the plot may go meanwhile.
    const QPointer<DataSource> source = registryOf(plot, channel);
    QPointer<MyAxis> target = plot->findAxis(axisId);
    if (!target && axisId != -1) {
        // The axis went since (emptied by an undo, deleted): it comes back as it was.
        target = plot->addAxis(axisId);
        attributes.restore(target);
    }
    attributes.remember(target);
    if (source)
        source->addChannel(channel, refresh);
    if (!plot)
        return;
    try {
        // One replot when control returns, however many channels a macro brings back.
        if (MyAxis* went = plot->addIO(channel, false, target))
            axisId = went->getId();
        placed = plot->placeOf(channel->getId());
        if (refresh)
            plot->replot(QCustomPlot::rpQueuedRefresh);
    } catch (...) {
        // A channel the plot could not take stays out of the registry too.
        if (source)
            source->removeChannel(channel);
        throw;
    }
    refresh = true;
}

void AddChannelCommand::undo()
{
    if (!channel || !plot)
        return;
    channel = shownAs(plot, channel, axisId, placed.label);
    MyAxis* axis = plot->findAxis(axisId);
    if (!axis) {
        // The axis went some other way: what it was like before the channel came stays
        // remembered, so that a redo builds it again.
        if (DataSource* source = registryOf(plot, channel))
            source->removeChannel(channel);
        plot->removeIO(channel, false, true);
        time.restore(plot);
        plot->replot(QCustomPlot::rpQueuedRefresh);
        return;
    }
    // What the axis looked like before the channel came.
    AxisAttributes before = std::move(attributes);
    attributes.remember(axis);
    if (DataSource* source = registryOf(plot, channel))
        source->removeChannel(channel);
    plot->removeIO(channel, false, true);
    if (MyAxis* kept = plot->findAxis(axisId))
        before.restore(kept);
    time.restore(plot);
    plot->replot(QCustomPlot::rpQueuedRefresh);
}

MoveChannelCommand::MoveChannelCommand(MyCustomPlot* plot, MyCustomPlot* oplot, MyAxis* yaxis,
    MyAxis* oyaxis, QSharedPointer<MyChannel> channel)
    : plot(plot)
    , oplot(oplot)
    , yaxis(yaxis ? yaxis->getId() : -1)
    , oyaxis(oyaxis ? oyaxis->getId() : -1)
    , channel(std::move(channel))
{
    setText(QLatin1String("Move Channel ") + namedIn(this->channel));
}

MoveChannelCommand::~MoveChannelCommand() = default;

void MoveChannelCommand::redo()
{
    if (!channel)
        return;
    originTime.remember(oplot);
    targetTime.remember(plot);
    if (oplot) {
        channel = shownAs(oplot, channel, oyaxis, origin.label);
        origin = oplot->placeOf(channel->getId());
        if (origin.axisId != -1)
            oyaxis = origin.axisId;
        // An empty target axis (the one a drop beside the axes makes) goes again with the
        // undo: the origin axis's place is counted without it.
        if (oplot == plot) {
            const QList<MyAxis*> axes = valueAxesOf(oplot);
            const int made = axes.indexOf(oplot->findAxis(yaxis));
            if (made >= 0 && made < origin.axis && axes.at(made)->labels().isEmpty())
                --origin.axis;
        }
        originAttributes.remember(oplot->findAxis(oyaxis));
        oplot->removeIO(channel, true, true);
    }
    if (!plot)
        return;
    QPointer<MyAxis> target = plot->findAxis(yaxis);
    if (target) {
        targetAttributes.remember(target);
    } else {
        // The new axis the move asks for; done again, the one it built before, under its id.
        targetAttributes.clear();
        target = plot->addAxis(yaxis);
    }
    MyAxis* went = plot->addIO(channel, true, target);
    if (!went || !plot)
        return;
    yaxis = went->getId();
    targetPlace = plot->placeOf(channel->getId());
    int exponent = 0;
    const QRectF bounds = plot->calculateMinMax(exponent, went, true, false, false);
    went->setRange(bounds.bottom(), bounds.top());
    went->setExponent(exponent);
}

void MoveChannelCommand::undo()
{
    if (!channel)
        return;
    if (plot) {
        channel = shownAs(plot, channel, yaxis, targetPlace.label);
        plot->removeIO(channel, true, true);
        // An axis that keeps other channels shows them as before the channel came.
        MyAxis* target = plot->findAxis(yaxis);
        if (target && !targetAttributes.isEmpty())
            targetAttributes.restore(target);
        targetTime.restore(plot);
    }
    if (oplot)
        putBack(oplot, channel, oyaxis, origin, originAttributes, originTime);
}

DeleteChannelCommand::DeleteChannelCommand(
    MyCustomPlot* plot, MyAxis* axis, QSharedPointer<MyChannel> channel, bool removeEmptyAxis)
    : plot(plot)
    , axisId(axis ? axis->getId() : -1)
    , channel(std::move(channel))
    , removeEmptyAxis(removeEmptyAxis)
{
    setText(QLatin1String("Delete Channel ") + namedIn(this->channel));
}

DeleteChannelCommand::~DeleteChannelCommand() = default;

void DeleteChannelCommand::redo()
{
    if (!channel || !plot)
        return;
    time.remember(plot);
    channel = shownAs(plot, channel, axisId, place.label);
    place = plot->placeOf(channel->getId());
    if (place.axisId != -1)
        axisId = place.axisId;
    attributes.remember(plot->findAxis(axisId));
    if (DataSource* source = registryOf(plot, channel))
        source->removeChannel(channel);
    plot->removeIO(channel, true, removeEmptyAxis);
}

void DeleteChannelCommand::undo()
{
    if (!channel || !plot)
        return;
    if (const QPointer<DataSource> source = registryOf(plot, channel))
        source->addChannel(channel, true);
    if (plot)
        putBack(plot, channel, axisId, place, attributes, time);
}

SetTCommand::SetTCommand(MyCustomPlot* plot, QSharedPointer<MyChannel> channel)
    : plot(plot)
    , channel(std::move(channel))
{
    setText(QLatin1String("Set T ") + namedIn(this->channel));
}

SetTCommand::~SetTCommand() = default;

void SetTCommand::redo()
{
    if (!channel || !plot)
        return;
    time.remember(plot);
    previous = plot->getT();
    plot->setT(channel);
    if (plot)
        plot->refreshIOs();
}

void SetTCommand::undo()
{
    if (!previous || !plot)
        return;
    plot->setT(previous);
    if (!plot)
        return;
    plot->refreshIOs();
    time.restore(plot);
}

AddPlotCommand::AddPlotCommand(
    QObject* controller, ToolWindowManager* manager, MyDockWidget* dock, MyCustomPlot* plot)
    : manager(manager)
    , dock(dock)
    , plot(plot)
    , controller(qobject_cast<Controller*>(controller))
{
    setText(QLatin1String("Add Plot ") + (dock ? dock->windowTitle() : QString()));
}

AddPlotCommand::~AddPlotCommand()
{
    if (dock && controller)
        controller->dockClosed(dock);
    delete dock.data();
    delete plot.data();
}

void AddPlotCommand::redo()
{
    if (!plot || !dock)
        return;
    placeDock(manager, dock);
}

void AddPlotCommand::undo()
{
    if (!plot || !dock || !manager)
        return;
    ProgramRemoval removal;
    manager->removeToolWindow(dock);
}

DeletePlotCommand::DeletePlotCommand(
    ToolWindowManager* manager, MyDockWidget* dock, MyCustomPlot* plot)
    : manager(manager)
    , dock(dock)
    , plot(plot)
{
    setText(QLatin1String("Delete Plot ") + (dock ? dock->windowTitle() : QString()));
}

DeletePlotCommand::~DeletePlotCommand() = default;

void DeletePlotCommand::redo()
{
    if (!plot || !dock)
        return;
    channels.clear();
    for (MyAxis* axis : valueAxesOf(plot)) {
        for (const MyAxisLabel& label : axis->labels()) {
            const QSharedPointer<MyChannel> shown = label.channel.toStrongRef();
            if (!shown)
                continue;
            channels.append(shown);
            if (DataSource* source = registryOf(plot, shown))
                source->removeChannel(shown);
        }
    }
    if (manager && manager->toolWindows().contains(dock)) {
        ProgramRemoval removal;
        manager->removeToolWindow(dock);
    }
}

void DeletePlotCommand::undo()
{
    if (!plot || !dock)
        return;
    // Registering evaluates formulas, which processes events: the view may go meanwhile.
    const QVector<QSharedPointer<MyChannel>> back = std::exchange(channels, {});
    for (const QSharedPointer<MyChannel>& shown : back) {
        if (const QPointer<DataSource> source = registryOf(plot, shown))
            source->addChannel(shown, true);
        if (!plot || !dock)
            return;
    }
    placeDock(manager, dock);
}

DeleteAxisCommand::DeleteAxisCommand(MyCustomPlot* plot, MyAxis* axis)
    : plot(plot)
    , axisId(axis ? axis->getId() : -1)
{
    setText(QLatin1String("Delete Axis ") + (axis ? QString::number(axis->getId()) : QString()));
}

DeleteAxisCommand::~DeleteAxisCommand() = default;

void DeleteAxisCommand::redo()
{
    removed = false;
    if (!plot)
        return;
    QPointer<MyAxis> axis = plot->findAxis(axisId);
    if (!axis)
        return;
    time.remember(plot);
    attributes.remember(axis);
    place = valueAxesOf(plot).indexOf(axis);
    channels.clear();
    places.clear();
    const QVector<MyAxisLabel> labels = axis->labels();
    for (const MyAxisLabel& label : labels) {
        const QSharedPointer<MyChannel> shown = label.channel.toStrongRef();
        channels.append(shown);
        places.append(shown ? plot->placeOf(shown->getId()) : MyCustomPlot::IOPlace());
    }
    for (const QSharedPointer<MyChannel>& shown : qAsConst(channels)) {
        if (!shown)
            continue;
        if (DataSource* source = registryOf(plot, shown))
            source->removeChannel(shown);
        plot->removeIO(shown, true, true);
    }
    // The last channel's removal takes an axis with it; an axis without channels goes here.
    if (axis)
        plot->axisRect()->removeAxis(axis);
    removed = true;
    plot->replot(QCustomPlot::rpRefreshHint);
}

void DeleteAxisCommand::undo()
{
    if (!plot || !removed)
        return;
    removed = false;
    if (MyAxis* stale = plot->findAxis(axisId))
        plot->axisRect()->removeAxis(stale);
    const QPointer<MyAxis> axis = plot->addAxis(axisId);
    attributes.restore(axis);
    if (auto* rect = qobject_cast<MyAxisRect*>(plot->axisRect()))
        rect->moveAxis(axis, place);
    for (const QSharedPointer<MyChannel>& shown : qAsConst(channels)) {
        if (!shown)
            continue;
        plot->addIO(shown, false, axis);
        if (const QPointer<DataSource> source = registryOf(plot, shown))
            source->addChannel(shown, true);
        if (!plot)
            return;
    }
    // Each channel back where it stood among the plot's channels, curves and cursor marks, the
    // one that stood first first: every one goes back between the ones that stood around it.
    QVector<int> order;
    for (int i = 0; i < channels.size() && i < places.size(); ++i) {
        if (channels.at(i))
            order.append(i);
    }
    std::sort(order.begin(), order.end(),
        [this](int a, int b) { return places.at(a).channel < places.at(b).channel; });
    for (const int i : qAsConst(order))
        plot->restorePlace(channels.at(i)->getId(), places.at(i));
    // The range as it was, which the channels' coming back fitted to them.
    attributes.restore(axis);
    time.restore(plot);
    plot->replot(QCustomPlot::rpRefreshHint);
}

AddCommentCommand::AddCommentCommand(MyCustomPlot* plot, int index, const QString& text)
    : plot(plot)
    , index(index)
    , comment(text)
{
    setText(QStringLiteral("Add Comment"));
}

AddCommentCommand::~AddCommentCommand() = default;

void AddCommentCommand::redo()
{
    if (plot)
        plot->insertComment(index, comment);
}

void AddCommentCommand::undo()
{
    if (plot)
        plot->deleteComment(index);
}

SetChsCommand::SetChsCommand(
    MyCustomPlot* plot, const QStringList& before, const QStringList& after)
    : plot(plot)
    , before(before)
    , after(after)
{
    setText(QStringLiteral("Apply Channel Editor Changes"));
}

SetChsCommand::~SetChsCommand() = default;

void SetChsCommand::redo()
{
    if (!plot)
        return;
    lookBefore.remember(plot);
    time.remember(plot);
    plot->setChs(after);
    if (plot)
        lookAfter.restore(plot);
}

void SetChsCommand::undo()
{
    if (!plot)
        return;
    lookAfter.remember(plot);
    plot->setChs(before);
    if (!plot)
        return;
    lookBefore.restore(plot);
    time.restore(plot);
}

void ViewLook::remember(MyCustomPlot* plot)
{
    mAxes.clear();
    for (MyAxis* axis : ViewMemory::axesOldestFirst(plot)) {
        Axis kept;
        kept.id = axis->getId();
        for (const MyAxisLabel& label : axis->labels()) {
            const QSharedPointer<MyChannel> shown = label.channel.toStrongRef();
            kept.labels.append(shown ? Label { shown->getName(), plot->colorSlotOf(shown->getId()) }
                                     : Label {});
        }
        mAxes.append(kept);
    }
}

void ViewLook::restore(MyCustomPlot* plot) const
{
    const QList<MyAxis*> axes = ViewMemory::axesOldestFirst(plot);
    if (axes.size() != mAxes.size())
        return;
    for (int i = 0; i < axes.size(); ++i) {
        MyAxis* axis = axes.at(i);
        const Axis& kept = mAxes.at(i);
        if (axis->getId() != kept.id)
            axis->setAttribute(QStringLiteral("AxisID"), QString::number(kept.id));
        const QVector<MyAxisLabel> labels = axis->labels();
        for (int k = 0; k < labels.size() && k < kept.labels.size(); ++k) {
            const QSharedPointer<MyChannel> shown = labels.at(k).channel.toStrongRef();
            if (shown && shown->getName() == kept.labels.at(k).name)
                plot->restoreColorSlot(shown->getId(), kept.labels.at(k).colorSlot);
        }
    }
    plot->replot(QCustomPlot::rpQueuedRefresh);
}
