/*
 * Connects the tool-window manager, the data sources, the undo queue and the views. The
 * constructor registers resources, loads the data plugins and creates the undo queue and the
 * cursor and view sync helpers. It then wires the queue's signals so that each undo or redo can
 * reselect a view and always refreshes the channel selection. Sources are registered with a shared
 * opening record that points back to them. deleteSelected turns whatever is selected in the
 * selected view into an undo command or a direct deletion, checking selections in a fixed
 * priority. The destructor and windowClosing flush the channel selection before anything is torn
 * down.
 */
#include "Controller.h"

#include "CursorSync.h"
#include "DataPluginLoader.h"
#include "Datasource.h"
#include "FormulaEngine.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "StructuralCommands.h"
#include "UndoQueue.h"
#include "ViewSync.h"

#include <ToolWindowManager.h>

#include <QAction>
#include <QDebug>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

// The program's resources live in a static library; register them once before the first use.
// Outside any namespace: the macro declares the registration function where it stands.
static void registerAppResources()
{
    // A function-local static is initialised once, even with concurrent callers, so the
    // registration runs a single time.
    static const bool registered = [] {
        Q_INIT_RESOURCE(appresources);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

// A picture drawn for 24 x 24 pixels, rendered at that size.
QIcon iconFrom(const QString& resource)
{
    // The pixmap is fixed at 24 x 24, so the SVG is scaled to that size whatever size it declares.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QString Controller::logoStyleSheet()
{
    return QStringLiteral("background-image:url(\":VIRDAK_Logo.png\"); background-repeat: "
                          "no-repeat; background-position: center;");
}

Controller::Controller(QObject* parent, ToolWindowManager* manager, QMenuBar* menuBar,
    QStandardItemModel* treeModel, QStandardItemModel* tableModel, QStandardItemModel* cursorModel)
    : QObject(parent)
    , mManager(manager)
    , mTreeModel(treeModel)
    , mTableModel(tableModel)
    , mCursorModel(cursorModel)
{
    registerAppResources();
    mManager->setStyleSheet(logoStyleSheet());
    connect(mManager, &ToolWindowManager::areaSelected, this, &Controller::areaSelected);
    connect(mManager, &ToolWindowManager::closeTab, this, &Controller::closeTab);

    mLoader = DataPluginLoader::getInstance();
    mLoader->setWidget(menuBar);

    mFolderIcon = iconFrom(QStringLiteral(":/icons/folder.svg"));
    mBoolIcon = iconFrom(QStringLiteral(":/icons/boolean.svg"));
    mDigitalIcon = iconFrom(QStringLiteral(":/icons/digital.svg"));
    mAnalogIcon = iconFrom(QStringLiteral(":/icons/analog.svg"));
    mSnapshotIcon = iconFrom(QStringLiteral(":/icons/snapshot.svg"));

    mLoader->loadPlugins();
    mUndo = new UndoQueue(this);
    // The helpers get lambdas rather than a list, so each call sees the controller's current
    // plots.
    mCursorSync = std::make_unique<CursorSync>([this] { return getPlots(); });
    mViewSync = new ViewSync([this] { return getPlots(); },
        [this] { return mManager->toolWindows(); }, this);
    connect(mUndo, &UndoQueue::stepStarting, this, [this] {
        mManager->setFocus();
        // Recorded before the step runs: reselection afterwards is wanted only if a view was
        // selected or the plot area showed none.
        mSelectAfterStep = !mSelectedDock.isNull() || shownPlots().empty();
    });
    connect(mUndo, &UndoQueue::stepped, this, &Controller::afterUndoRedo);
    connect(mUndo, &UndoQueue::settled, this, [this](bool step) {
        if (step) {
            // An undo or redo that took the selected view out of the plot area (an undone New
            // View, a redone close) selects the last view left there, and one that brought views
            // back into an empty plot area selects the last of them: Undo and Redo act on a
            // selected view, and a chain of steps goes on undoing to where it began and redoing
            // to where it ended.
            const std::vector<MyCustomPlot*> shown = shownPlots();
            // The selection is restored only when the step left no selected dock and some view is
            // still shown.
            if (mSelectAfterStep && !mSelectedDock && !shown.empty())
                dockSelected(shown.back()->getDock());
            mSelectAfterStep = false;
            refreshProperties(mSelectedDock);
        }
        // This runs after every settled queue, step or not.
        refreshChs();
    });
    FormulaEngine::start();
}

Controller::~Controller()
{
    // The main window may be half destroyed: nothing may reach it any more.
    blockSignals(true);
    flushChs();
    // From here on, areaSelected and closeTab from the manager no longer reach this controller.
    disconnect(mManager, nullptr, this, nullptr);

    // Deleting the commands destroys the views their "Add Plot" made.
    mUndo->clear();

    // Views whose replotting would call replot during their own destruction are cut off first.
    for (const QPointer<MyCustomPlot>& plot : mPlots) {
        if (plot)
            disconnect(plot, &MyCustomPlot::replotting, this, &Controller::replot);
    }
    // Always index 0: each destroyView call has to remove that dock from mDocks, or this loop
    // never ends.
    while (!mDocks.empty())
        destroyView(0, false);
}

std::vector<DataSource*> Controller::getSources() const
{
    std::vector<DataSource*> sources;
    sources.reserve(mSources.size());
    for (const OpenSource& open : mSources)
        sources.push_back(open.source);
    return sources;
}

MyDockWidget* Controller::getSelectedDock() const
{
    return mSelectedDock.data();
}

DataSource* Controller::getSelectedSource() const
{
    return mSelectedSource.data();
}

std::vector<DataSource*> Controller::getPlugins() const
{
    return mLoader->getPlugins();
}

void Controller::registerSource(DataSource* source)
{
    // A null source and one already registered are ignored, so each source has exactly one entry.
    if (!source || openingOf(source))
        return;
    // The opening record points back to its source, so a holder of the record alone can still
    // reach it.
    mSources.push_back(OpenSource { source, QSharedPointer<SourceOpening>::create() });
    mSources.back().opening->source = source;
}

void Controller::unregisterSource(DataSource* source)
{
    // Every entry for that source is removed; a source that is not registered changes nothing.
    mSources.erase(std::remove_if(mSources.begin(), mSources.end(),
                       [source](const OpenSource& open) { return open.source == source; }),
        mSources.end());
}

QSharedPointer<SourceOpening> Controller::openingOf(const DataSource* source) const
{
    // A linear search; a source that is not registered gives a null pointer.
    for (const OpenSource& open : mSources) {
        if (open.source == source)
            return open.opening;
    }
    return {};
}

void Controller::pythonOut(const QString& text)
{
    qInfo() << "Python Out " << text;
}

void Controller::pythonErr(const QString& text)
{
    qCritical() << "Python Err " << text;
}

void Controller::windowClosing()
{
    qInfo() << "windowClosing";
    flushChs();
    // std::exchange keeps the previous flag, so a nested call restores rather than clears it.
    const bool wasClosing = std::exchange(mWindowClosing, true);
    // Names are taken first because closing a source by name may change the list being walked.
    QStringList names;
    for (DataSource* source : getSources())
        names << source->getName();
    for (const QString& name : names)
        closeSource(name);
    mWindowClosing = wasClosing;
    emit closing();
}

bool Controller::isClosing(const MyCustomPlot* plot) const
{
    // While the window closes, every plot counts as closing, including one without a source.
    if (mWindowClosing)
        return true;
    const DataSource* source = plot ? plot->getDataSource() : nullptr;
    return source
        && std::find(mClosingSources.begin(), mClosingSources.end(), source) != mClosingSources.end();
}

bool Controller::hasUndo() const
{
    return mUndo->canUndo();
}

bool Controller::hasRedo() const
{
    return mUndo->canRedo();
}

int Controller::stackDepth() const
{
    return mUndo->depth();
}

void Controller::addUndoCommand(QUndoCommand* command, bool update)
{
    mUndo->push(command, update);
}

void Controller::undo()
{
    mUndo->undo();
}

void Controller::redo()
{
    mUndo->redo();
}

QAction* Controller::getUndoAction()
{
    return mUndo->createUndoAction();
}

QAction* Controller::getRedoAction()
{
    return mUndo->createRedoAction();
}

void Controller::refreshChs()
{
    MyCustomPlot* plot = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    // No selected dock, or a dock whose plot is gone, clears the shown selection and saves
    // nothing.
    if (!plot) {
        emit chsChanged(nullptr, QString(), false);
        return;
    }
    emit chsChanged(plot, getChs(plot), true);
    saveChs(plot->getDataSource());
}

void Controller::deleteSelected()
{
    qInfo() << "deleteSelected";
    // A QPointer copy: it turns null if the plot is destroyed while commands run, which the later
    // check relies on.
    const QPointer<MyCustomPlot> plot = mSelectedDock ? mSelectedDock->getPlot() : nullptr;
    if (!plot)
        return;
    const auto pushDelete = [this, &plot](const QSharedPointer<MyChannel>& channel) {
        addUndoCommand(new DeleteChannelCommand(plot, nullptr, channel, true), true);
        // Deleting the selected channel also drops the channel selection and tells the view that
        // nothing is selected.
        if (mSelectedChannel && mSelectedChannel == channel) {
            mSelectedChannel.clear();
            if (plot)
                plotSelectionChanged(plot, nullptr, nullptr, QColor(Qt::black));
        }
    };

    // A measurement box first: a selected curve selects its channel label too, and a box
    // selected beside a curve is what the user means.
    for (QCPAbstractItem* item : plot->selectedItems()) {
        // Only text items can be measurement boxes; other item types are passed over.
        auto* text = qobject_cast<QCPItemText*>(item);
        if (!text)
            continue;
        if (const QSharedPointer<MyChannel> channel = plot->getMeasurementChannel(text)) {
            plot->deleteMeasurement(channel->getId());
            return;
        }
    }

    // Value axes: a selected channel label, else a selected axis.
    for (QCPAxis* axis : plot->axisRect()->axes()) {
        auto* valueAxis = qobject_cast<MyAxis*>(axis);
        if (!valueAxis)
            continue;
        if (valueAxis->selectedParts().testFlag(QCPAxis::spAxisLabel)) {
            // An axis label part can be selected with no channel label chosen (-1); that axis is
            // then passed over.
            const int id = valueAxis->selectedLabel();
            if (id == -1)
                continue;
            // A label whose channel no longer exists falls through, and the whole axis is deleted
            // instead.
            if (QWeakPointer<MyChannel>* label = valueAxis->getLabel(id)) {
                const QSharedPointer<MyChannel> channel = label->toStrongRef();
                if (channel) {
                    pushDelete(channel);
                    return;
                }
            }
            addUndoCommand(new DeleteAxisCommand(plot, valueAxis), true);
            return;
        }
        // Any other selected part of the axis deletes the axis.
        if (valueAxis->selectedParts() != QCPAxis::spNone) {
            addUndoCommand(new DeleteAxisCommand(plot, valueAxis), true);
            return;
        }
    }

    // A cursor.
    const int cursor = plot->selectedPlotCursor();
    if (cursor != -1) {
        plot->deletePlotCursor(cursor);
        return;
    }

    // A curve.
    for (QCPAbstractPlottable* curve : plot->selectedPlottables()) {
        bool ok = false;
        // A curve's name holds its channel id in decimal; a curve whose name is not a number is
        // skipped.
        const int id = curve->name().toInt(&ok, 10);
        if (!ok)
            continue;
        // findIO gives a weak reference; a channel already gone is skipped and the next curve is
        // tried.
        if (const QSharedPointer<MyChannel> channel = plot->findIO(id).toStrongRef()) {
            pushDelete(channel);
            return;
        }
    }
}
