// The views: a plot in a dock window of the plot area per view, their selection, closing and
// destruction, the left margins of synchronised views, and the plot commands forwarded to one
// view or to all.

#include "Controller.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyAxisRect.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "Settings.h"
#include "StructuralCommands.h"
#include "ViewBuild.h"
#include "ViewSync.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

// Each view is a MyDockWidget holding one MyCustomPlot inside a scroll area. addPlot builds both,
// pushes them at the same index of mDocks and mPlots, records an AddPlotCommand for undo and then
// wires the signals through connectPlot. destroyView erases that shared index from both lists, and
// its callers clear mSelectedDock when it pointed at the removed dock. Commands such as
// alignScales go through commandPlots. Zoom steps instead pick their plot from the tool windows
// the manager currently holds, preferring the one under the mouse.
std::vector<MyCustomPlot*> Controller::shownPlots() const
{
    std::vector<MyCustomPlot*> plots;
    for (QWidget* window : mManager->toolWindows()) {
        if (auto* dock = qobject_cast<MyDockWidget*>(window)) {
            if (MyCustomPlot* plot = dock->getPlot())
                plots.push_back(plot);
        }
    }
    return plots;
}

// The selected dock alone takes a command, even when its plot is gone, in which case the list is
// empty. Otherwise every plot of mPlots still alive takes it, in creation order.
std::vector<MyCustomPlot*> Controller::commandPlots() const
{
    std::vector<MyCustomPlot*> plots;
    if (mSelectedDock) {
        if (MyCustomPlot* plot = mSelectedDock->getPlot())
            plots.push_back(plot);
        return plots;
    }
    for (const QPointer<MyCustomPlot>& plot : mPlots) {
        if (plot)
            plots.push_back(plot);
    }
    return plots;
}

bool Controller::isSynchronized(const MyCustomPlot* plot)
{
    return ViewSync::isSynchronized(plot);
}

// Returns null for a null source, or when the undo command left the plot deleted.
MyCustomPlot* Controller::addPlot(const QString& fileName, DataSource* source)
{
    qInfo() << "addPlot " << fileName;
    if (!source) {
        qWarning() << "Error creating plot";
        return nullptr;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer elapsed;
    elapsed.start();
    // Clears the logo style sheet that destroyView sets once no plot is left.
    mManager->setStyleSheet(QString());

    auto* dock = new MyDockWidget(fileName, mManager, Qt::WindowFlags());
    auto* plot = new MyCustomPlot(dock);
    // A view made while views are built draws once, when the build ends.
    if (ViewBuild* build = ViewBuild::current())
        build->hold(plot);

    Settings* settings = Settings::getInstance();
    plot->setOpenGl(settings->getHardwareRendering(), settings->getAntialiasing());
    // Worked example: with high-DPI scaling on and a scale of 2, the ratio is 1/2 = 0.5. With it
    // off, a screen ratio of 2 and a scale of 2, the ratio is 2/2 = 1.0.
    if (settings->getHighDpiScaling())
        plot->setBufferDevicePixelRatio(1.0 / settings->getScale());
    else
        plot->setBufferDevicePixelRatio(mManager->devicePixelRatioF() / settings->getScale());

    dock->setObjectName(fileName);
    dock->setAutoFillBackground(true);
    dock->setContentsMargins(10, 10, 10, 10);
    dock->setPlot(plot);

    // Dock and plot are pushed together, so index i of mDocks and mPlots is one view; destroyView
    // and removeViewsOf rely on this pairing.
    mDocks.push_back(dock);
    mPlots.push_back(plot);
    emit dockAdded(dock);

    plot->setUpView(source, settings->getLineWidth());

    // OpenGL reports only within a context; without one the logger would only warn.
    auto* logger = new QOpenGLDebugLogger(plot);
    connect(logger, &QOpenGLDebugLogger::messageLogged, this, &Controller::messageLogged);
    if (QOpenGLContext::currentContext() && logger->initialize())
        logger->startLogging(QOpenGLDebugLogger::AsynchronousLogging);

    QFont labelFont = plot->xAxis->labelFont();
    qInfo() << "PlotFont: " << labelFont.family();
    // The label font grows by a fifth. A size in points goes from 10pt to 12pt. A font sized in
    // pixels reports a point size of -1 and scales its pixels instead, so 15px becomes 18px.
    if (labelFont.pointSizeF() > 0)
        labelFont.setPointSizeF(labelFont.pointSizeF() * 1.2);
    else
        labelFont.setPixelSize(qRound(labelFont.pixelSize() * 1.2));
    plot->xAxis->setLabelFont(labelFont);
    plot->xAxis->setSelectedLabelFont(labelFont);
    plot->xAxis->setSelectedTickLabelFont(plot->xAxis->tickLabelFont());

    plot->xAxis->grid()->setAntialiasedSubGrid(true);
    plot->xAxis->grid()->setAntialiasedZeroLine(true);
    plot->xAxis->grid()->setAntialiased(true);
    plot->xAxis->grid()->setVisible(settings->getGridLines());

    auto* scrollArea = new QScrollArea(dock);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(dock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);
    scrollArea->setWidget(plot);
    dock->setUpdatesEnabled(true);

    // addUndoCommand may end with the plot deleted. guarded then turns null, so the plot is
    // connected and returned only while it still exists.
    const QPointer<MyCustomPlot> guarded(plot);
    addUndoCommand(new AddPlotCommand(this, mManager, dock, plot), true);
    if (guarded)
        connectPlot(plot, dock, source);

    qInfo() << "Add Plot " << elapsed.elapsed() << "ms";
    // Pops every override cursor on the stack, not only the wait cursor pushed above.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return guarded.data();
}

// dataChanged is delivered directly, in the emitting thread. The plot gets true when the signal
// names a source and false for null.
void Controller::connectPlot(MyCustomPlot* plot, MyDockWidget* dock, DataSource* source)
{
    connect(
        source, &DataSource::dataChanged, plot,
        [plot](DataSource* changed) { plot->dataChanged(changed != nullptr); },
        Qt::DirectConnection);
    connect(dock, &MyDockWidget::dockSelected, this, &Controller::dockSelected);
    connect(dock, &MyDockWidget::dockClosed, this, &Controller::dockClosed);
    connect(dock, qOverload<MyCustomPlot*, const QString&>(&MyDockWidget::dockDropped), this,
        qOverload<MyCustomPlot*, const QString&>(&Controller::dockDropped));
    connect(dock,
        qOverload<MyCustomPlot*, const QByteArray&, const QString&>(&MyDockWidget::dockDropped),
        this, qOverload<MyCustomPlot*, const QByteArray&, const QString&>(&Controller::dockDropped));
    // With the plot as context object, these connections end when the plot is destroyed. Each move
    // or add it reports becomes an undoable command.
    connect(plot, &MyCustomPlot::moveCommand, plot,
        [this](MyCustomPlot* target, MyCustomPlot* origin, MyAxis* axis, MyAxis* originAxis,
            QSharedPointer<MyChannel> channel) {
            addUndoCommand(new MoveChannelCommand(target, origin, axis, originAxis, channel), true);
        });
    connect(plot, &MyCustomPlot::addCommand, plot,
        [this](MyCustomPlot* target, MyAxis* axis, QSharedPointer<MyChannel> channel) {
            addUndoCommand(new AddChannelCommand(target, axis, channel, true), true);
        });
    connect(plot, &MyCustomPlot::replotting, this, &Controller::replot);
    connect(plot, &MyCustomPlot::zoomed, this, &Controller::plotZoomed);
    connectPlotSlots(plot, dock);
}

// The view leaves both lists before anything is deleted, so handlers run by the removal no longer
// find it. dockLater defers deleting the dock to the event loop.
void Controller::destroyView(std::size_t index, bool dockLater)
{
    if (index >= mDocks.size())
        return;
    const QPointer<MyDockWidget> dock = mDocks[index];
    // mPlots may be shorter than mDocks; the dock then goes without a plot.
    const QPointer<MyCustomPlot> plot = index < mPlots.size() ? mPlots[index] : nullptr;
    mDocks.erase(mDocks.begin() + std::ptrdiff_t(index));
    if (index < mPlots.size())
        mPlots.erase(mPlots.begin() + std::ptrdiff_t(index));
    if (dock == mSelectedDock)
        mSelectedDock = nullptr;

    if (dock && mManager->toolWindows().contains(dock)) {
        // For its lifetime, ProgramRemoval marks the removal as the program's own, so closeTab
        // adds no DeletePlotCommand for it.
        ProgramRemoval removal;
        mManager->removeToolWindow(dock);
    }
    if (plot) {
        // The source's dataChanged connection is cut before the plot is freed, so the source no
        // longer calls into it.
        if (DataSource* source = plot->getDataSource())
            disconnect(source, &DataSource::dataChanged, plot, nullptr);
        plot->close();
        delete plot.data();
    }
    if (dock) {
        if (dockLater)
            dock->deleteLater();
        else
            delete dock.data();
    }
    // With no plot left, the plot area shows the logo style sheet again.
    if (mPlots.empty())
        mManager->setStyleSheet(logoStyleSheet());
}

// A plot found in mPlots goes with its whole view. One outside the list is only closed and
// deleted.
void Controller::removePlot(MyCustomPlot* plot)
{
    qInfo() << "removePlot " << plot;
    if (!plot)
        return;
    for (std::size_t i = 0; i < mPlots.size(); ++i) {
        if (mPlots[i] == plot) {
            destroyView(i, false);
            return;
        }
    }
    plot->close();
    delete plot;
    if (mPlots.empty())
        mManager->setStyleSheet(logoStyleSheet());
}

// First the replotting signal of every matching plot is cut, so Controller::replot is not called
// during the teardown. The search then restarts from index 0 after each removal, because
// destroyView shifts both lists. Example: for plots [A(s), B(t), C(s)], A goes at index 0, C is
// then found at index 1, and the next pass finds no match and returns.
void Controller::removeViewsOf(DataSource* source)
{
    qInfo() << "removeViewsOf " << source;
    for (const QPointer<MyCustomPlot>& plot : mPlots) {
        if (plot && plot->getDataSource() == source)
            disconnect(plot, &MyCustomPlot::replotting, this, &Controller::replot);
    }
    for (;;) {
        std::size_t index = 0;
        while (
            index < mPlots.size() && !(mPlots[index] && mPlots[index]->getDataSource() == source))
            ++index;
        if (index == mPlots.size())
            return;
        // Removing the selected view first empties the table and cursor models and tells listeners
        // nothing is selected.
        if (mDocks[index] && mDocks[index] == mSelectedDock)
            forgetSelectedDock();
        destroyView(index, false);
    }
}

void Controller::forgetSelectedDock()
{
    emit tableModelClear();
    if (mTableModel)
        mTableModel->clear();
    emit tableModelChanged();
    mSelectedDock = nullptr;
    emit chsChanged(nullptr, QString(), false);
    if (mCursorModel) {
        mCursorModel->clear();
        emit cursorModelChanged();
    }
    emit dockSelectionChanged(false);
}

void Controller::replot(MyCustomPlot* plot)
{
    mViewSync->replotting(plot);
}

// mSelectedDock is set before the loop, so it already names the new dock when refreshProperties
// runs. Every other dock is deselected.
void Controller::dockSelected(MyDockWidget* sender)
{
    if (!sender || sender == mSelectedDock)
        return;
    qInfo() << "dockSelected " << sender->windowTitle();
    mSelectedDock = sender;
    for (const QPointer<MyDockWidget>& dock : getDocks()) {
        if (!dock)
            continue;
        if (dock != sender) {
            dock->deselect();
            continue;
        }
        dock->select();
        if (ToolWindowManagerArea* area = mManager->areaOf(dock))
            area->select();
        refreshProperties(dock);
    }
    emit dockSelectionChanged(true);
}

// chsChanged goes out before dockSelected, and only for a dock that is not already selected, since
// dockSelected returns at once for that dock. The loop at the end deselects the other docks in
// either case.
void Controller::areaSelected(ToolWindowManager*, ToolWindowManagerArea* area)
{
    if (!area) {
        qCritical() << "area is null";
        return;
    }
    auto* dock = qobject_cast<MyDockWidget*>(area->currentWidget());
    if (!dock) {
        emit chsChanged(nullptr, QString(), false);
        return;
    }
    if (dock != mSelectedDock) {
        if (MyCustomPlot* plot = dock->getPlot())
            emit chsChanged(plot, getChs(plot), true);
    }
    dockSelected(dock);
    for (const QPointer<MyDockWidget>& other : getDocks()) {
        if (other && other != dock)
            other->deselect();
    }
}

void Controller::closeTab(QWidget* toolwindow)
{
    auto* dock = qobject_cast<MyDockWidget*>(toolwindow);
    if (!dock)
        return;
    qInfo() << "closeTab " << dock->windowTitle();
    // Removals the program makes itself (undo, redo, closing a source, destroying a view) are
    // no tab the user closed: only the selection is cleaned up.
    if (!ProgramRemoval::active())
        addUndoCommand(new DeletePlotCommand(mManager, dock, dock->getPlot()), true);
    // Whether or not an undo command was added, a closed selected tab clears the selection state.
    if (dock == mSelectedDock)
        forgetSelectedDock();
}

void Controller::dockClosed(MyDockWidget* sender)
{
    qInfo() << "dockClosed " << sender;
    if (!sender)
        return;
    if (MyCustomPlot* plot = sender->getPlot()) {
        if (DataSource* source = plot->getDataSource())
            disconnect(source, &DataSource::dataChanged, plot, nullptr);
    }
    // Only the selection flag and the table are cleared here. The channel list and the cursor
    // model stay as they are, unlike forgetSelectedDock.
    if (sender == mSelectedDock) {
        mSelectedDock = nullptr;
        emit dockSelectionChanged(false);
        emit tableModelClear();
        if (mTableModel)
            mTableModel->clear();
        emit tableModelChanged();
    }
    for (std::size_t i = 0; i < mDocks.size(); ++i) {
        if (mDocks[i] == sender) {
            // The dock may be delivering its own close event.
            destroyView(i, true);
            return;
        }
    }
}

MyCustomPlot* Controller::testMouseOverPlot() const
{
    // Asked on every mouse move and key of the program: no list is built and no guarded pointer
    // copied for it. The plot of a view whose tab was closed (kept for undo) or lies behind
    // another is hidden, and so never under the mouse. Only one plot can be under the mouse, so
    // asking the last one found first finds the same.
    MyCustomPlot* last = mPlotUnderMouse.data();
    if (last && last->underMouse() && last->isVisible())
        return last;
    for (const QPointer<MyCustomPlot>& guarded : mPlots) {
        MyCustomPlot* plot = guarded.data();
        if (plot && plot->underMouse() && plot->isVisible()) {
            // Cached in mPlotUnderMouse, so the next call usually returns at the first check
            // without scanning the list.
            mPlotUnderMouse = plot;
            return plot;
        }
    }
    return nullptr;
}

void Controller::alignScales()
{
    qInfo() << "alignScales";
    for (MyCustomPlot* plot : commandPlots())
        plot->alignScales();
}

void Controller::alignZero()
{
    qInfo() << "alignZero";
    for (MyCustomPlot* plot : commandPlots())
        plot->alignZero();
}

void Controller::scaleY()
{
    qInfo() << "scaleY";
    for (MyCustomPlot* plot : commandPlots())
        plot->scaleY();
}

void Controller::autoscale(bool defaultRange)
{
    qInfo() << "autoscale " << defaultRange;
    for (MyCustomPlot* plot : commandPlots())
        plot->scaleGraphs(defaultRange);
}

namespace {

// The plot a zoom step goes to and the point it zooms about: the view under the mouse about the
// mouse, else the selected view, else the plot area's first view, about their centres.
MyCustomPlot* zoomTarget(const std::vector<MyCustomPlot*>& shown, MyCustomPlot* selected,
    const QPointF& globalPos, QPointF& point)
{
    for (MyCustomPlot* plot : shown) {
        if (plot->underMouse()) {
            point = QPointF(plot->mapFromGlobal(globalPos.toPoint()));
            return plot;
        }
    }
    // A NaN point marks that no mouse position applies.
    point = QPointF(qQNaN(), qQNaN());
    if (selected)
        return selected;
    return shown.empty() ? nullptr : shown.front();
}

} // namespace

void Controller::zoomIn(QPointF pos)
{
    qInfo() << "zoomIn " << pos;
    QPointF point;
    // A selected dock whose plot is gone gives null here, and zoomTarget then falls back to the
    // first shown plot.
    MyCustomPlot* selected = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (MyCustomPlot* plot = zoomTarget(shownPlots(), selected, pos, point))
        plot->zoomIn(point);
}

void Controller::zoomOut(QPointF pos)
{
    qInfo() << "zoomOut " << pos;
    QPointF point;
    MyCustomPlot* selected = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (MyCustomPlot* plot = zoomTarget(shownPlots(), selected, pos, point))
        plot->zoomOut(point);
}

// Any zoom a plot reports ends the zoom-window mode.
void Controller::plotZoomed()
{
    zoomWindowMode = false;
    emit zoomed();
}
