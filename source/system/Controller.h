#pragma once

#include "MyChannel.h"

#include <qcustomplot.h>

#include <QColor>
#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QOpenGLDebugMessage>
#include <QPixmap>
#include <QSize>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <functional>
#include <memory>
#include <vector>

struct ChsBlock;
struct ChsBuiltAxis;
struct ChsReading;
class DataPluginLoader;
class DataSource;
class MyAxis;
class MyCustomPlot;
class MyDockWidget;
class MyChannelAction;
class MyIOAction;
class QAction;
class QIODevice;
class SetChannelAttributeCommand;
class QByteArray;
class QMenuBar;
class QSettings;
class QStandardItem;
class QStandardItemModel;
class QUndoCommand;
class QWidget;
class ToolWindowManager;
class ToolWindowManagerArea;
class UndoQueue;
class ViewSync;
class ViewBuild;
class CursorPoint;
class CursorSync;
class QMenu;
class QMouseEvent;
class QTimer;

// One opening of a source: made when the controller takes an open source in, let go when it
// forgets it. Whatever reaches a source without going through a living plot (the attribute
// commands) holds it weakly and leaves the source alone once it has expired: a file source is
// deleted by its close, and a plug-in opened again is the same object with a new opening.
struct SourceOpening
{
    DataSource* source = nullptr;
};

// The hub of the program between the data sources, the plot views and the main window. It keeps
// the open sources in the order they were opened, the views as dock windows of the plot area
// (the dock and plot lists run in parallel: entry i of one belongs to entry i of the other), the
// IO-tree, property and cursor models the main window hands it, and the undo stack through which
// every change of a view goes.
//
// It reports to the main window by signals only; every question, box, dialog and menu goes
// through the dialog seam (Dialogs). GUI thread only, except where a member says otherwise.
class Controller : public QObject
{
    Q_OBJECT

public:
    // manager: the plot area (never null); menuBar goes to the plug-in loader as the plug-ins'
    // widget; cursorModel may be null.
    Controller(QObject* parent, ToolWindowManager* manager, QMenuBar* menuBar,
        QStandardItemModel* treeModel, QStandardItemModel* tableModel,
        QStandardItemModel* cursorModel);
    // Says nothing (its signals are blocked first: the main window may be half destroyed),
    // writes a pending channel selection, then deletes every command, view and dock; the sources
    // stay as they are (windowClosing has closed them).
    ~Controller() override;

    // Makes the file source an opening uses for a file's suffix (compared without regard to
    // case): "pad" and "dat" a DataPad, "zyvscopelix" a DataZyvScopelix, anything else (also no
    // suffix) a DataCsv; without parent.
    using SourceFactory = std::function<DataSource*(const QString& suffix)>;
    static DataSource* makeFileSource(const QString& suffix);
    // Replaces the factory of the file sources (tests); an empty one puts makeFileSource back.
    // Returns the factory it replaced.
    SourceFactory setSourceFactory(SourceFactory factory);

    // Whether a data plug-in with this file-dialog filter reads the file: "*." and the file's
    // last suffix is one of the filter's patterns, compared without regard to case. A file
    // without suffix goes to none.
    static bool filterTakesFile(const QString& filter, const QString& fileName);
    // The loaded data plug-ins that read the file, in the loader's order.
    std::vector<DataSource*> pluginsForFile(const QString& fileName) const;
    // Why path cannot be opened as a file: "Open <path> failed: no such file" where nothing is
    // (missing, when given, is set then), "Open <path> failed: is no regular file" for a folder,
    // a FIFO, a device or a socket; empty for a regular file (or a link to one). The path is
    // escaped (ShownText). Every way of opening a file asks this before anything opens it:
    // opening a FIFO to read waits for a writer for ever.
    static QString fileRefusal(const QString& path, bool* missing = nullptr);
    // Whether a zipped trace export holds a channel selection of its own.
    static bool holdsChs(const QString& zippedExport);

    // Opens a file (isPlugin false) or a plug-in source (isPlugin true: a plug-in name, an
    // address such as "grpc://...", or a file a plug-in reads) on a worker thread behind the busy
    // dialog "Opening " with "Abort", run through the dialog seam. createPlot asks for a first
    // view. data, when not empty, is read whole instead of the file path names (native traces
    // and zipped exports go through SafeFile::writeTemporary). Returns the open
    // source, or null when it was aborted, refused or failed (reported through errorMessage).
    // Processes events while it waits; the worker keeps its own path and source.
    DataSource* showSourceProgress(
        QString path, bool isPlugin, bool createPlot, QByteArray data = QByteArray());
    // Whether the source the last showSourceProgress returned holds only part of its file (its
    // init threw PartialRead, reported through errorMessage like a read that failed).
    bool lastOpenWasPartial() const { return mLastOpenPartial; }
    // Registers a source whose open has been done, with a first view when asked for and the
    // source has a time IO, its branch in the IO tree and the new title.
    void showSource(DataSource* source, bool createPlot);
    // Opens a zipped trace export and applies its channel selection ("Scopelix.chs", else
    // "Fpga_Scopelix.chs", at most 16 MiB) to the view opened for it.
    void openZyvScopelix(QString path);
    // The first open source of that name becomes the selected source; none: null.
    void setSelectedSource(QString name);
    // The names of the open sources in opening order, joined by ", ".
    QString titleText() const;
    // The open source an IO-tree path name belongs to: the one whose name is the whole path
    // name or is followed in it by "_", the longest such; null when there is none.
    DataSource* sourceOfPath(const QString& path) const;

    // The full channel-selection text of a view: its axis lines as keys "YAxis1", "YAxis2", ...
    // of a section "[YAXIS]", then the time channel, its range and the view's kind under
    // "[XAXIS]".
    QString generateChs(MyCustomPlot* plot);
    // Builds what channel-selection text (one full text, or several each after "[PLOT]")
    // describes: the first block into plot (null: the selected view, else the plot area's
    // first view, else a new view of the first open source), every further block into a new
    // view of the first open source. Each channel is its own undo step. Formulas are checked
    // by the formula engine before anything runs; names are only looked up. Every line break
    // the channel editor knows ends a line (chsLineBreaks). A selection beyond
    // the bounds of ChsLimits is refused whole with a "File Error" before any view changes, and
    // so is memory running out while it is read or built (a formula's evaluation among it): the
    // views the build made go then, what it added to a view that was there stays.
    void interpretChs(MyCustomPlot* plot, const QString& text);
    // The same for text from a file: a refusal is said after origin (the file's name) and ":\n",
    // and each channel of the selection that could not be made is a failure line that names it,
    // the file and the reason. False when the text was refused.
    bool interpretChs(MyCustomPlot* plot, const QString& text, const QString& origin);

    // While set, no source's views are stored in the settings group "chs".
    bool chsSaveBlocked = false;
    // Armed by the main window's zoom-window command, read by its event filter, cleared when a
    // plot reports its zoom.
    bool zoomWindowMode = false;

    // The open sources in the order they were opened.
    std::vector<DataSource*> getSources() const;
    std::vector<QPointer<MyCustomPlot>> getPlots() const { return mPlots; }
    std::vector<QPointer<MyDockWidget>> getDocks() const { return mDocks; }
    MyDockWidget* getSelectedDock() const;
    // The data plug-ins the loader holds.
    std::vector<DataSource*> getPlugins() const;

    // Takes an open source in (nothing when it is in already): it gets a new opening and goes
    // last in the opening order. The opening paths call it.
    void registerSource(DataSource* source);
    // Forgets a source; its opening expires. Closing calls it.
    void unregisterSource(DataSource* source);
    // The current opening of source; null while it is not open.
    QSharedPointer<SourceOpening> openingOf(const DataSource* source) const;
    // Takes every view of source out of the plot area and deletes it, as closing the source
    // does: no "Delete Plot" is pushed; a selected view among them clears the tables and the
    // channel editor first.
    void removeViewsOf(DataSource* source);

    void pythonOut(const QString& text);
    void pythonErr(const QString& text);

    // The IO tree: a branch per source, built whole and then added in one step.
    void addToModel(const QString& name, DataSource* source);
    void removeFromModel(DataSource* source);
    DataSource* getSelectedSource() const;

    bool hasUndo() const;
    bool hasRedo() const;
    // Stack operations (push, undo, redo) running now: 1 inside a command's undo or redo. A
    // push, undo or redo asked for meanwhile waits until the running one has returned.
    int stackDepth() const;

    // The plot area's style sheet while it holds no view: the logo in the middle.
    static QString logoStyleSheet();

    // The plot of the first view of the plot area that is under the mouse, or null.
    MyCustomPlot* testMouseOverPlot() const;

    // The axis lines of a view's channel selection: one line per value axis, oldest first, and
    // the comment lines at their numbers.
    QString getChs(MyCustomPlot* plot);
    // Asks to store the views of source in the settings group "chs" (nothing while
    // chsSaveBlocked is set). Requests are coalesced: the views of the last requested source are
    // written once when control returns to the event loop.
    void saveChs(DataSource* source);
    // Writes a pending request now. Everything that reads the group "chs" calls it first.
    void flushChs();

    // Pictures of views. getPixmap composes the selected view (with allSynchronized, every view
    // of its source whose time axis is synchronised, in screen order) under a header band with
    // the logo, the view's title, the date and comment; without a selected view the first view;
    // a null picture without a view or when the view cannot be rendered. saveSvg writes the
    // selected (else the first) view; false when nothing was written.
    QPixmap getPixmap(QSize size, bool transparent, double lineWidth, double scale,
        bool allSynchronized, const QString& comment);
    bool saveSvg(const QString& path, QSize size, bool transparent, double lineWidth,
        double scale, bool allSynchronized, const QString& comment);
    // Whether the plot's time axis follows the other synchronised views of its source.
    static bool isSynchronized(const MyCustomPlot* plot);
    // Every view at 1920 x 1080, transparent, line width 1 and scale 1, in the plot list's order.
    QList<QPixmap> getPixmaps();

    // The property table. The channel last shown in it (weak: it may be gone).
    QWeakPointer<MyChannel> getSelectedChannel() const { return mSelectedChannel; }
    // An attribute's value as the property table shows it: a double with 15 significant digits
    // (NumberFormat 'g'), anything else as its text.
    static QString attributeText(const QVariant& value);
    // The first open source, in opening order, that knows an IO of this name (with or without
    // the source's name and "_" before it); null when none does.
    DataSource* isIO(const QString& name);

    // Cursor keys: the step factor grows by 2.5 % with every key step and falls back to 1 once
    // the key timer (200 ms after the last step) has run out.
    double cursorStepFactor() const { return mCursorStepFactor; }
    bool isKeyTimerActive() const;

signals:
    void messageLogged(const QOpenGLDebugMessage& debugMessage);
    void treeModelChanged();
    void treeItemExpand(QStandardItem* item);
    void tableModelClear();
    void tableModelChanged();
    // Declared for the main window's connection; never emitted.
    void tableModelUpdated();
    void tableDataChanged(const QString& name, const QString& value);
    void cursorModelChanged();
    void titleChanged(const QString& name);
    void dockSelectionChanged(bool selected);
    void dockAdded(MyDockWidget* dock);
    void errorMessage(const QString& title, const QString& message);
    void warningMessage(const QString& title, const QString& message);
    // Declared for the main window's connection; never emitted.
    void questionMessage(
        const QString& title, const QString& message, QMessageBox::StandardButton* ret);
    void collapse(const QString& name);
    void expand(const QString& name);
    void closing();
    void sourceReloadedSignal();
    void chsChanged(MyCustomPlot* plot, const QString& chs, bool enabled);
    void zoomed();

public slots:
    // Writes a pending channel selection, closes every open source and says closing().
    void windowClosing();

    // The undo stack.
    void undo();
    void redo();
    void addUndoCommand(QUndoCommand* command, bool update = true);
    void deleteSelected();
    // New actions that follow the stack's texts and states; triggering one undoes or redoes
    // through undo() and redo() (never nested, and followed by the same refresh).
    QAction* getUndoAction();
    QAction* getRedoAction();

    // Views.
    void replot(MyCustomPlot* plot);
    void areaSelected(ToolWindowManager* mManager, ToolWindowManagerArea* area);
    void closeTab(QWidget* toolwindow);
    MyCustomPlot* addPlot(const QString& fileName, DataSource* source);
    void removePlot(MyCustomPlot* plot);
    void alignScales();
    void alignZero();
    void scaleY();
    void autoscale(bool defaultRange = false);
    void zoomIn(QPointF pos);
    void zoomOut(QPointF pos);
    void plotZoomed();
    void dockSelected(MyDockWidget* sender);
    void dockClosed(MyDockWidget* sender);

    // Saving. save writes the selected view: ".pad"/".dat" a native trace (with selection only
    // the samples up to and between the placed cursors; at most 65535 samples), ".chs" its
    // channel selection, anything else trace text in the flavour filter names (with selection
    // and both cursors placed only the rows between them). saveFile writes the selected source:
    // its IOs and its custom-named channels, natively or as trace text. Problems are logged at
    // critical level.
    void save(const QString& path, bool selection = false, const QString& filter = QString());
    void saveFile(const QString& path, const QString& filter = QString());

    // The clipboard. copy puts the selected view's trace text (TAB-separated, the system's
    // decimal character, the rows between both placed cursors) on the clipboard.
    void copy();

    // Adding. addToPlot(ioname) adds the IO or group of IOs an IO-tree identifier names to the
    // selected view of its source, or to the first plain view holding it, or to a new view;
    // more than 10 IOs are asked for, the whole addition is one undo step. addToPlot(channel)
    // adds one channel to the selected view when it shows the channel's source, else to a new
    // view of that source; refresh false leaves the channel-selection update to the caller.
    void addToPlot(const QString& ioname);
    void addToPlot(QSharedPointer<MyChannel> mChannel, bool refresh = true);

    // Files dropped on a view. A channel selection is applied to plot, a zipped export opened,
    // anything else opened as a new source whose first view is laid out like plot. Dropped
    // bytes (a virtual file) are read whole; their name counts only as a plain file name.
    void dockDropped(MyCustomPlot* plot, const QString& file);
    void dockDropped(MyCustomPlot* plot, const QByteArray& data, const QString& fileName);

    // Opens the clipboard's local files (sources, or channel selections onto a new view), or
    // reads its text as the source "Clipboard" with a view of its own, replacing an open one
    // after the user agreed. Text that cannot be read throws std::exception and keeps the open
    // "Clipboard" source.
    void paste();

    // The property table: rebuilt from the selection inside a view. Every rebuild says
    // tableModelClear first (the main window may commit a formula still being edited, which
    // may change anything) and tableModelChanged once the rows are in.
    void refreshProperties(MyDockWidget* dock);
    void plotSelectionChanged(
        MyCustomPlot* plot, QSharedPointer<MyChannel> channel, QCPAxis* axis, QColor color);
    void axisSelectionChanged(QCPAxis* axis);
    void selectedMeasurement(MyCustomPlot* plot, QSharedPointer<MyChannel> channel);

    // The attribute hub: an edited property row, an edited formula, and single values of the
    // table kept current.
    void attributeChanged(int plotid, int axisid, int id, const QString& type, const QString& name,
        const QString& value);
    void channelChanged(const QString& sourceName, int id, const QString& function);
    void dataChanged(DataSource* source);
    // Also mirrors a synchronised time range to the views of the same source whose time
    // channels have the same name, once each and never back.
    void axisRangeChanged(MyCustomPlot* plot, QCPAxis* axis, const QCPRange& range);

    // Cursors: the cursor table of the selected view, key steps, the main window's cursor
    // commands and the mirroring between synchronised views of one source.
    void cursorChanged(MyCustomPlot* plot, const CursorPoint* cursor);
    void moveCursor(int n, bool both);
    void keyResetEvent();
    void selectCursor(int num);
    void setCursor(int num);
    void deleteCursor(int num);
    void cursorSetSignal(MyCustomPlot* plot, int num, const QPoint& pos);
    void cursorMoveSignal(MyCustomPlot* plot, int num, int index1, int index2, bool both);
    void cursorDeleteSignal(MyCustomPlot* plot, int num);
    void cursorSelectSignal(MyCustomPlot* plot, int num);

    // Context menus made for one showing: newMenu's menu is released once it is hidden;
    // popupMenu shows it through the dialog seam without waiting (a menu the seam did not show
    // is released at once).
    static QMenu* newMenu(const QString& title, QWidget* parent);
    static void popupMenu(QMenu* menu);
    // Runs work from the event loop once the menu whose entry asked for it has finished handling
    // the click; nothing when context has gone by then. An entry's work may let events through
    // (an evaluation behind its progress dialog, an opening behind its busy dialog): run inside
    // the menu's own mouse or key handling, it would let the menu, released as it closed, be
    // deleted under its own code. The work holds no pointer into the menu: its entries go with
    // it.
    static void afterMenu(QObject* context, std::function<void()> work);

    // Axis clicks and the plot, axis, cursor and measurement menus. A menu is popped up through
    // the dialog seam and released once hidden; its entries hold plot and axis guarded and do
    // nothing once these are gone.
    void axisClicked(QCPAxis* axis, int part, QMouseEvent* event);
    void showContextPlot(MyCustomPlot* plot, QPoint position);
    void contextPlotTriggered(QAction* action, MyCustomPlot* plot, QPoint position);
    void showContextAxis(MyCustomPlot* plot, MyAxis* axis);
    void contextAxisTriggered(QAction* action, MyCustomPlot* plot, MyAxis* axis);
    void showContextCursor(MyCustomPlot* plot, int cursor, int id);
    void contextCursorTriggered(QAction* action, MyCustomPlot* plot, int cursor, int id);
    void showContextMeasurement(MyCustomPlot* plot, QSharedPointer<MyChannel> channel);
    void contextMeasurementTriggered(QAction* action, MyCustomPlot* plot, int id);

    // The IO tree's context actions: the entry's code carried out on the source its path name
    // belongs to. Failures are logged ("Source not found", "IO not found", "Action not found: ")
    // or reported ("Channel Error" for a derived formula that fails, which is still shown;
    // "Action" for an exception).
    void contextTriggered(MyIOAction* action);

    // A plotted channel's context menu: for the channel of that id on the first left axis of the
    // plot list that holds its label (nothing when none does), or for a channel on an axis. The
    // time axis offers no "Delete". An entry whose channel or axis has gone does nothing.
    void showContextChannel(int id);
    void showContextChannel(QCPAxis* axis, QSharedPointer<MyChannel> channel);
    void contextChannelTriggered(MyChannelAction* action);

    // Opening and closing sources. The synchronous opens throw std::runtime_error for a name
    // that is open already and pass the source's own exceptions on.
    DataSource* openPad(const QString& mFilePath, bool createPlot = true);
    DataSource* openPlugin(const QString& pluginname, bool createPlot = true);
    // Closes the open source of that name with its views and tree branch. Stores no channel
    // selection while it works (a pending one is written first) and leaves chsSaveBlocked as
    // the caller had it.
    void closeSource(const QString& name);
    void sourceReloaded(DataSource* source);
    void run();
    void stop();
    // Reloads every source; the views keep what they show and their axes their default limits.
    void reload();
    // Adds IOs of a connection of the configuration tool to a view of its source, opening the
    // source or a view of it when needed.
    void addOnlineIOs(const QString& connection, const QStringList& ios);

    // Channel-selection files and the clipboard. Files are UTF-8 with "\n" line ends, written
    // whole or not at all; failures are reported as "File Error".
    // Reads the file into plot; with plot null into a new view of newViewOf, else of the
    // selected view's source, else of the selected source. The view is made only once the file
    // was read and found within the bounds of ChsLimits, and goes again when memory runs out
    // while it is built; false, the reason said, otherwise.
    bool openChs(QString path, MyCustomPlot* plot, DataSource* newViewOf = nullptr);
    // Applies the channel editor's axis lines to plot as one undo step (nothing when unchanged,
    // nor for a view that is closing). Line breaks are read as chsLineBreaks reads them; lines
    // beyond the bounds of ChsLimits are refused with a "File Error", and false is returned.
    bool setChs(MyCustomPlot* plot, const QString& text);
    // Whether plot is about to go: its source, or the window, is closing.
    bool isClosing(const MyCustomPlot* plot) const;
    void saveChs(const QString& path);
    void saveMultiChs(const QString& path);
    void copyChs();
    // The text goes to Locations::temp() + "selection" + n + ".chs" (n counts up per run), its
    // URL to the clipboard; a failed write leaves the clipboard as it was.
    void copyChsFile();
    void copyMultiChs();
    void copyMultiChsFile();
    void pasteChs();

private:
    struct OpenSource
    {
        DataSource* source;
        QSharedPointer<SourceOpening> opening;
    };

    // After a push, undo or redo: the selected view's channel-selection text to the channel
    // editor and its source's views to the settings; without a selected view an empty editor.
    void refreshChs();
    // The plots of the plot area's tool windows, in the area's order.
    std::vector<MyCustomPlot*> shownPlots() const;
    // The plots the forwarded commands act on: the selected view's, else all.
    std::vector<MyCustomPlot*> commandPlots() const;
    void forgetSelectedDock();
    // Takes view i out of both lists and the plot area and deletes its plot; the dock is deleted
    // at once, or later when it is delivering its own close event.
    void destroyView(std::size_t index, bool dockLater);
    void connectPlot(MyCustomPlot* plot, MyDockWidget* dock, DataSource* source);
    // The source's branch below root, by the source's view type.
    void buildBranch(QStandardItem* root, DataSource* source);
    QIcon typeIcon(int type) const;
    void writeChs(DataSource* source);
    // A first view of source laid out like from: time axis exponent and synchronisation, time
    // channel, value axes with exponents, logarithmic flags, ranges and their channels (over IOs
    // of the same original name or the same formulas, custom names, units and colours kept).
    // registerTime false keeps the new time channel out of the source's registry. Stops when
    // from, the new view or source goes while events are let through.
    void copyView(MyCustomPlot* from, DataSource* source, bool registerTime);
    static QString chsEntry(const MyChannel& channel, const MyAxis& axis);
    // Whether the IO tree has a branch of that name.
    bool hasTopLevelItem(const QString& text) const;
    // The phases of showSourceProgress: the checks and the new source (all that reads the
    // controller's state; false when the opening ends there), the read on a worker behind the
    // busy dialog (false when aborted), and the open and registration of what was read. self
    // tells prepareOpen whether the controller outlived a question it asked.
    struct PendingOpen;
    bool prepareOpen(PendingOpen& pending, const QPointer<Controller>& self);
    bool readSource(PendingOpen& pending);
    DataSource* finishOpen(PendingOpen& pending, bool read, bool createPlot);
    // What the reading of a text source changed of its text (values read as 0, rows skipped),
    // told through Dialogs::note with the file named; nothing for other sources.
    static void reportReadNote(DataSource* source, const QString& path);
    // The connections the controller keeps to an open source.
    void connectSource(DataSource* source);
    void disconnectSource(DataSource* source);
    // The multi-view text of the selected view's source: "[PLOT]\n" + full text + "\n" per
    // view of the plot area, in creation order.
    QString generateMultiChs();
    // Writes text as a channel-selection file; reports a failure.
    bool writeChsFile(const QString& path, const QString& text);
    // Puts a channel-selection file (its URL) on the clipboard after writing text into it.
    void copyChsAsFile(const QString& text);
    // Builds the blocks of a channel selection that was taken apart and found within bounds:
    // views and time axes, then the value axes and channels of each, then one evaluation of the
    // formulas and the axes' ranges.
    // A memory failure while building is a "File Error" (after the reading's origin, the file's
    // name, when given), and false: the views the build made go, what it added to a view that
    // was there stays.
    bool buildChs(MyCustomPlot* plot, const std::vector<ChsBlock>& blocks, ChsReading& reading);
    void buildViews(MyCustomPlot* plot, const std::vector<ChsBlock>& blocks, ChsReading& reading);
    // Takes channel-selection text apart into blocks, its line breaks read as chsLineBreaks
    // reads them. Beyond the bounds of ChsLimits, or out of memory, it says why as a "File
    // Error" (after the reading's origin, the file's name, when given), leaves blocks empty and
    // returns false.
    bool readChs(const QString& text, ChsReading& reading, std::vector<ChsBlock>& blocks);
    // The "[XAXIS]" part of a block: the view's kind, time channel, time range and
    // synchronisation.
    void interpretTime(MyCustomPlot* plot, const ChsBlock& block, ChsReading& reading);
    // The value axes of a block and their channels, each channel an undo step; the axes that got
    // channels are appended to built. True when a command was pushed.
    // Stops after the channel being added once build is aborted.
    bool interpretAxes(MyCustomPlot* plot, const ChsBlock& block,
        std::vector<ChsBuiltAxis>& built, ViewBuild& build, ChsReading& reading);
    // Adds the IO of the connection's source named name to plot, one undo step.
    void addOnlineIO(MyCustomPlot* plot, const QString& name);

    // Pushes an attribute command; a failure drops it when drop is set (reporting a value an
    // axis refused under errorTitle, when one is given), else reports it (with the command's
    // error text) under errorTitle, dropping it when it changed nothing.
    void pushAttribute(QUndoCommand* command, bool drop, const QString& errorTitle = QString());
    // Tells the user, after a channel attribute was set to something else than the text given
    // (a name made valid), which value was given and which one is used.
    void reportAdapted(const SetChannelAttributeCommand& command);
    // The refresh undo and redo make for the command they undid or redid.
    void afterUndoRedo(const QUndoCommand* command, bool all);
    // The connections of a new view to the slots of the property table, the attribute hub, the
    // cursors and the menus.
    void connectPlotSlots(MyCustomPlot* plot, MyDockWidget* dock);
    // Marks the dock of plot as selected and every other dock as not (null: all not).
    void markDock(MyCustomPlot* plot);
    // The live plot of the plot list that holds axis in its first axis rectangle (or as its time
    // axis), or null.
    MyCustomPlot* ownerOf(QCPAxis* axis) const;
    QTimer* keyTimer();
    // The text a channel's formula entries work on: its formula, or for a channel of one IO the
    // IO's valid name without the source's prefix.
    static QString channelFormulaText(const MyChannel& channel);
    // The newest view of the dock list becomes the selected dock; nothing else changes.
    void selectNewestDock();
    // A channel an IO action made: a failed evaluation is reported, the channel shown anyway.
    void finishNewChannel(const QSharedPointer<MyChannel>& channel);

    ToolWindowManager* mManager;
    QStandardItemModel* mTreeModel;
    QStandardItemModel* mTableModel;
    QStandardItemModel* mCursorModel;
    std::vector<OpenSource> mSources;
    std::vector<QPointer<MyDockWidget>> mDocks;
    // Guarded: a view may go while it is selected.
    QPointer<MyDockWidget> mSelectedDock;
    // Whether the undo or redo under way began with a view selected or with none in the plot
    // area: it then leaves a view selected where one is left.
    bool mSelectAfterStep = false;
    std::vector<QPointer<MyCustomPlot>> mPlots;
    // The plot testMouseOverPlot found last: the mouse mostly moves within one plot.
    mutable QPointer<MyCustomPlot> mPlotUnderMouse;
    DataPluginLoader* mLoader = nullptr;
    QWeakPointer<MyChannel> mSelectedChannel;
    QIcon mFolderIcon;
    QIcon mBoolIcon;
    QIcon mDigitalIcon;
    QIcon mAnalogIcon;
    QIcon mSnapshotIcon;
    UndoQueue* mUndo = nullptr;
    QPointer<DataSource> mSelectedSource;

    // The path or address of the latest opening.
    QString mCurrentPath;
    SourceFactory mSourceFactory;
    // Numbers the channel-selection files copied to the clipboard.
    unsigned mCopyCounter = 0;
    // Set while addToPlot(const QString&) adds a group inside its undo macro.
    bool mAddingGroup = false;
    // Set while reload() reloads the sources: their views rescale to the default limits, which
    // then hold the visible ranges.
    bool mReloadingAll = false;
    bool mLastOpenPartial = false;
    // The sources whose views closeSource is removing, and whether the window is closing: no
    // channel-editor text is applied to views that are about to go.
    std::vector<const DataSource*> mClosingSources;
    bool mWindowClosing = false;
    // The coalesced request to store a source's views in "chs".
    QPointer<DataSource> mChsSource;
    bool mChsPending = false;

    // Cursor keys.
    QTimer* mKeyTimer = nullptr;
    double mCursorStepFactor = 1.0;
    // Cursors and time ranges of the synchronised views of a source.
    std::unique_ptr<CursorSync> mCursorSync;
    ViewSync* mViewSync = nullptr;
};
