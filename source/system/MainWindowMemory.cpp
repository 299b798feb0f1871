// What the settings store remembers of a session: the window layout, and for every open source
// the views that showed it (the group "Sources"), and rebuilding remembered views for a source.

#include "MainWindow.h"

#include "ChannelEditorPanel.h"
#include "ConsentPanel.h"
#include "Controller.h"
#include "CursorPanel.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "IOTreePanel.h"
#include "MyAxis.h"
#include "MyChannel.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "PropertyPanel.h"
#include "ShownText.h"
#include "StructuralCommands.h"
#include "ui_mainwindow.h"
#include "ViewBuild.h"
#include "ViewMemory.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace {

const int sMaxMemories = 19;

// A view of the plot area and where it stands on the screen.
struct PlacedView
{
    MyDockWidget* dock;
    MyCustomPlot* plot;
    QPoint position;
    int order;
};

// The views of source in the plot area, in the manager's order.
std::vector<PlacedView> viewsOf(ToolWindowManager* area, DataSource* source)
{
    std::vector<PlacedView> views;
    int order = 0;
    for (QWidget* window : area->toolWindows()) {
        auto* dock = qobject_cast<MyDockWidget*>(window);
        MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
        if (plot && plot->getDataSource() == source)
            views.push_back({ dock, plot, dock->mapToGlobal(dock->pos()), order });
        ++order;
    }
    return views;
}

// Whether the remembered view candidate holds what would be written for plot now.
bool matches(const StoredView& candidate, MyCustomPlot* plot)
{
    const QList<MyAxis*> axes = ViewMemory::axesOldestFirst(plot);
    if (candidate.childGroups != axes.size() + 1)
        return false;
    if (const QSharedPointer<MyChannel> t = plot->getT()) {
        if (!candidate.time.sameAs(ViewMemory::keysOf(t.data())))
            return false;
    }
    const QVector<QWeakPointer<MyChannel>> channels = plot->getIOs();
    for (int k = 0; k < axes.size(); ++k) {
        MyAxis* axis = axes[k];
        const StoredAxis* stored = candidate.axis(QString::number(k) + QLatin1String("_YAxis"));
        if (!stored || stored->channels.size() != axis->labels().size())
            return false;
        std::vector<bool> taken(stored->channels.size(), false);
        for (const QWeakPointer<MyChannel>& weak : channels) {
            const QSharedPointer<MyChannel> channel = weak.toStrongRef();
            if (!channel || !axis->hasLabel(channel->getId()))
                continue;
            const StoredChannel keys = ViewMemory::keysOf(channel.data());
            bool found = false;
            for (int i = 0; i < stored->channels.size() && !found; ++i) {
                if (!taken[i] && stored->channels[i].sameAs(keys)) {
                    taken[i] = true;
                    found = true;
                }
            }
            if (!found)
                return false;
        }
    }
    return true;
}

// Whether the memory (settings at its group) still describes the views of source.
bool isCurrent(QSettings& settings, DataSource* source, const std::vector<PlacedView>& views)
{
    if (settings.value(QStringLiteral("Type")).toString()
            != QString::fromLatin1(source->metaObject()->className())
        || settings.value(QStringLiteral("FileName")).toString() != source->getFileName())
        return false;
    QList<StoredView> candidates = ViewMemory::readViews(settings);
    QStringList titles;
    static const QRegularExpression number(QStringLiteral("^\\d*_"));
    for (const StoredView& view : candidates)
        titles << QString(view.group).remove(number);
    for (const PlacedView& placed : views) {
        const QString title = ViewMemory::escapeTitle(placed.dock->windowTitle());
        if (!titles.removeOne(title))
            return false;
        bool matched = false;
        for (auto it = candidates.begin(); it != candidates.end() && !matched;) {
            const QRegularExpressionMatch named =
                QRegularExpression(QStringLiteral("^\\d+_(.*)$")).match(it->group);
            if (!named.hasMatch() || named.captured(1) != title) {
                ++it;
                continue;
            }
            // A candidate whose channels differ is out for the other views too; one whose
            // groups or time channel differ only for this view.
            if (it->childGroups != ViewMemory::axesOldestFirst(placed.plot).size() + 1
                || (placed.plot->getT()
                    && !it->time.sameAs(ViewMemory::keysOf(placed.plot->getT().data())))) {
                ++it;
                continue;
            }
            if (matches(*it, placed.plot))
                matched = true;
            else
                it = candidates.erase(it);
        }
        if (!matched)
            return false;
    }
    return true;
}

// The number a new memory gets: the largest + 1 while at most 19, else the smallest free one;
// only with all 19 taken the oldest memory goes and leaves its number. Settings at "Sources".
unsigned newMemoryNumber(QSettings& settings)
{
    const QStringList groups = settings.childGroups();
    std::set<unsigned> used;
    unsigned largest = 0;
    for (const QString& group : groups) {
        const unsigned n = group.toUInt();
        used.insert(n);
        largest = std::max(largest, n);
    }
    if (largest + 1 <= sMaxMemories)
        return largest + 1;
    for (unsigned n = 1; n <= sMaxMemories; ++n) {
        if (!used.count(n))
            return n;
    }
    QString oldest;
    qint64 oldestTime = 0;
    for (const QString& group : groups) {
        const qint64 time = settings.value(group + QLatin1String("/timestamp")).toLongLong();
        if (oldest.isEmpty() || time < oldestTime) {
            oldest = group;
            oldestTime = time;
        }
    }
    settings.remove(oldest);
    return oldest.toUInt();
}

} // namespace

void MainWindow::saveSettings()
{
    qInfo() << "saveSettings";
    QSettings& settings = *mSettings;
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    ToolWindowManager* manager = ui->windowManager;
    settings.setValue(QStringLiteral("windows"), manager->saveState());
    const std::pair<const char*, QWidget*> tools[] = { { "widIO", mIOWindow },
        { "widProp", mPropWindow }, { "widSentry", mSentryWindow }, { "widCursor", mCursorWindow },
        { "widChs", mChsWindow } };
    for (const auto& tool : tools) {
        ToolWindowManagerWrapper* wrapper = manager->wrapperOf(tool.second);
        settings.setValue(
            QLatin1String(tool.first), wrapper ? QVariant(wrapper->saveState()) : QVariant(0));
    }

    settings.beginGroup(QStringLiteral("Sources"));
    for (DataSource* source : mController->getSources())
        rememberSource(source);
    settings.endGroup();
    settings.sync();
}

void MainWindow::rememberSource(DataSource* source)
{
    QSettings& settings = *mSettings;
    if (source->getFileName() == QLatin1String("Clipboard"))
        return;
    std::vector<PlacedView> views = viewsOf(mPlotArea, source);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    const QString current = QString::number(source->settingsId);
    if (source->settingsId != -1 && settings.childGroups().contains(current)) {
        settings.beginGroup(current);
        const bool same = isCurrent(settings, source, views);
        if (same)
            settings.setValue(QStringLiteral("timestamp"), now);
        settings.endGroup();
        if (same)
            return;
    }

    const unsigned number = newMemoryNumber(settings);
    settings.beginGroup(QString::number(number));
    settings.setValue(
        QStringLiteral("Type"), QString::fromLatin1(source->metaObject()->className()));
    settings.setValue(QStringLiteral("FileName"), source->getFileName());
    settings.setValue(QStringLiteral("timestamp"), now);
    // By their place on the screen: top to bottom, left to right; the tabs of one area (at the
    // same place) last added first.
    std::sort(views.begin(), views.end(), [](const PlacedView& a, const PlacedView& b) {
        if (a.position.y() != b.position.y())
            return a.position.y() < b.position.y();
        if (a.position.x() != b.position.x())
            return a.position.x() < b.position.x();
        return a.order > b.order;
    });
    int count = 0;
    for (const PlacedView& view : views) {
        settings.beginGroup(ViewMemory::viewGroupName(count++, view.dock->windowTitle()));
        ViewMemory::writeView(settings, view.plot);
        settings.endGroup();
    }
    settings.endGroup();
    // A second save in this run confirms this memory instead of writing another.
    source->settingsId = int(number);
}

void MainWindow::loadSource(DataSource* source)
{
    qInfo() << "loadSource " << (source ? source->getName() : QString());
    if (!source)
        return;
    const QPointer<DataSource> guarded(source);
    const QList<StoredView> views = ViewMemory::readViews(*mSettings);
    source->stop();
    // The source runs again however the rebuilding ends.
    struct RunAgain
    {
        const QPointer<DataSource>& source;
        ~RunAgain()
        {
            if (source)
                source->run();
        }
    } runAgain { guarded };

    // The views draw once each, when all are built; Abort keeps what was added so far.
    int entries = 0;
    for (const StoredView& view : views) {
        for (const StoredAxis& axis : view.axes)
            entries += axis.channels.size();
    }
    const ViewBuild build(entries, ViewBuild::samplesOf(source));

    static const QRegularExpression number(QStringLiteral("^\\d*_"));
    for (const StoredView& view : views) {
        if (!guarded || build.aborted())
            return;
        const QString name = source->getName();
        QString title = ViewMemory::unescapeTitle(view.group).remove(number);
        if (!title.startsWith(name)) {
            const QStringList parts = title.split(QStringLiteral(" - "));
            title = parts.size() >= 2 ? name + QLatin1String(" - ") + parts[1] : name;
        }
        const QPointer<MyCustomPlot> plot = mController->addPlot(title, source);
        QCoreApplication::processEvents();
        if (!guarded)
            return;
        if (!plot)
            continue;
        rebuildView(source, plot, view);
    }
}

void MainWindow::rebuildView(DataSource* source, MyCustomPlot* target, const StoredView& view)
{
    const QPointer<DataSource> guarded(source);
    const QPointer<MyCustomPlot> plot(target);
    if (auto* time = qobject_cast<XAxis*>(plot->xAxis)) {
        time->setExponent(view.exponent);
        time->setSynchronized(view.synchronized);
    }

    const StoredChannel& t = view.time;
    try {
        QSharedPointer<MyChannel> channel;
        // The source's own time IO under its own name, as a new view shows it.
        bool sourceTime = false;
        if (t.function.isEmpty()) {
            QSharedPointer<MyIO> io = source->getIO(t.channel);
            const bool renamed = !io && !t.io.isEmpty();
            if (renamed)
                io = source->getIO(t.io);
            if (io) {
                channel = QSharedPointer<MyChannel>::create(io);
                if (renamed)
                    channel->setName(t.channel, true);
                sourceTime = !renamed && io == source->getT();
            } else {
                on_WarningMessage(QStringLiteral("Error loading time channel"),
                    t.channel + QLatin1String(" not found"));
            }
        } else {
            channel = QSharedPointer<MyChannel>::create(source, t.function);
            if (!t.channel.isEmpty() && guarded)
                channel->setName(t.channel, true);
        }
        if (channel && guarded && plot) {
            if (!t.unit.isEmpty())
                channel->setUnit(t.unit);
            source->addChannel(channel, false);
            plot->setT(channel);
            // Without a unit of its own the axis reads as setUpView labels a new view: the time
            // IO of a CSV file has an empty unit, which setT would show as "t []".
            if (plot && sourceTime && t.unit.isEmpty())
                plot->xAxis->setLabel(QStringLiteral("t [s]"));
        }
    } catch (const std::exception&) {
        on_WarningMessage(
            QStringLiteral("Error loading time channel"), t.function + QLatin1String(" not found"));
    }
    if (!guarded || !plot)
        return;
    plot->setAutoScale(view.autoscale);
    if (view.autoscale)
        plot->scaleGraphs(false);

    QPointer<MyAxis> last;
    for (const StoredAxis& stored : view.axes) {
        if (!guarded || !plot)
            return;
        // Aborted, the view keeps the axes built so far and still gets its range.
        if (ViewBuild::currentAborted())
            break;
        const QPointer<MyAxis> axis = plot->addAxis();
        axis->setExponent(stored.exponent);
        axis->setLogarithmic(stored.logarithmic);
        buildChannels(source, plot, axis, stored.channels);
        if (!guarded || !plot || !axis)
            return;
        axis->setRange(stored.lower, stored.upper);
        last = axis;
    }

    plot->refreshIOs();
    if (!guarded || !plot)
        return;
    // A stored channel that the file cannot make (an IO it lacks) is drawn as an error and
    // exported as 0: said as a channel of a selection file is, in the log and in a batch run's
    // stderr.
    for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
        const QSharedPointer<MyChannel> channel = weak.toStrongRef();
        if (channel && !channel->isValid())
            Dialogs::get().failure(QStringLiteral("Channel %1 of the stored views not made: %2")
                                       .arg(ShownText::shown(channel->getName()),
                                           channel->getError().trimmed()));
    }
    int exponent = 0;
    const QRectF span = plot->calculateMinMax(exponent, last, true, false, false);
    const double left = span.left();
    const double right = span.right();
    double lower = view.lower;
    double upper = view.upper;
    if (upper > right || left > lower) {
        const double size = upper - lower;
        if (std::fabs(right - left) >= size) {
            lower = left - 0.05 * size;
            upper = left + 1.05 * size;
        } else {
            lower = left;
            upper = right;
        }
    }
    plot->xAxis->setRange(lower, upper);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void MainWindow::loadChannels(DataSource* source, MyCustomPlot* plot, MyAxis* axis)
{
    buildChannels(source, plot, axis, ViewMemory::readChannels(*mSettings));
}

void MainWindow::buildChannels(
    DataSource* source, MyCustomPlot* target, MyAxis* onAxis, const QList<StoredChannel>& channels)
{
    const QPointer<DataSource> guarded(source);
    const QPointer<MyCustomPlot> plot(target);
    const QPointer<MyAxis> axis(onAxis);
    ViewBuild build(channels.size(), ViewBuild::samplesOf(source));
    build.hold(target);
    for (const StoredChannel& stored : channels) {
        if (!guarded || !plot || !axis || build.aborted())
            return;
        // A plain channel whose IO is gone is tried as a formula of its name; one under a name
        // of its own is found by its IO.
        QSharedPointer<MyIO> io;
        bool renamed = false;
        if (stored.function.isEmpty()) {
            io = source->getIO(stored.channel);
            renamed = !io && !stored.io.isEmpty();
            if (renamed)
                io = source->getIO(stored.io);
        }
        const QString formula = stored.function.isEmpty() ? stored.channel : stored.function;
        try {
            QSharedPointer<MyChannel> channel;
            if (io) {
                channel = QSharedPointer<MyChannel>::create(io);
                if (renamed)
                    channel->setName(stored.channel, false);
            } else {
                channel = QSharedPointer<MyChannel>::create(source, formula);
                if (!guarded)
                    return;
                if (!stored.channel.isEmpty())
                    channel->setName(stored.channel, false);
            }
            if (!stored.unit.isEmpty())
                channel->setUnit(stored.unit);
            if (stored.color != QLatin1String("-1")) {
                const QColor color(stored.color);
                if (color.isValid())
                    channel->setColor(color, true);
                else
                    qWarning() << "Unknown color " << stored.color;
            }
            if (!guarded || !plot || !axis)
                return;
            source->addChannel(channel, false);
            mController->addUndoCommand(new AddChannelCommand(plot, axis, channel, false), true);
        } catch (const std::exception&) {
            on_WarningMessage(
                QStringLiteral("Error loading channel"), formula + QLatin1String(" not found"));
            continue;
        }
        build.next();
    }
}
