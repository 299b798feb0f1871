#pragma once

#include "MyChannel.h"

#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QOpenGLDebugMessage>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <deque>
#include <functional>
#include <vector>

class DataPluginLoader;
class DataSource;
class MyAxis;
class MyCustomPlot;
class MyDockWidget;
class QAction;
class QByteArray;
class QMenuBar;
class QSettings;
class QStandardItem;
class QStandardItemModel;
class QUndoCommand;
class QUndoStack;
class QWidget;
class ToolWindowManager;
class ToolWindowManagerArea;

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

    // Writes bytes unchanged into the private temporary folder (Locations::temp()) under the
    // plain file name of name (plainFileName: folders taken off), replacing a file of that name
    // whole. Returns the path written; empty on failure, with the reason in error. For bytes
    // whose source reads only files of its own (native traces, zipped exports).
    static QString writeTemporaryFile(
        const QString& name, const QByteArray& bytes, QString* error = nullptr);
    // Writes bytes as the whole new content of path through a temporary file in the same folder
    // (QSaveFile): the old file stays untouched unless everything was written. False with the
    // reason in error on failure.
    static bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

    // Opens a file (isPlugin false) or a plug-in source (isPlugin true: a plug-in name, an
    // address such as "grpc://...", or a file a plug-in reads) on a worker thread behind the busy
    // dialog "Opening " with "Abort", run through the dialog seam. createPlot asks for a first
    // view. data, when not empty, is read whole instead of the file path names (native traces
    // and zipped exports go through a temporary file, see writeTemporaryFile). Returns the open
    // source, or null when it was aborted, refused or failed (reported through errorMessage).
    // Processes events while it waits; the worker keeps its own path and source.
    DataSource* showSourceProgress(
        QString path, bool isPlugin, bool createPlot, QByteArray data = QByteArray());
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

    // The full channel-selection text of a view: its axis lines as keys "YAxis1", "YAxis2", ...
    // of a section "[YAXIS]", then the time channel, its range and the view's kind under
    // "[XAXIS]".
    QString generateChs(MyCustomPlot* plot);
    // Builds what channel-selection text (one full text, or several each after "[PLOT]")
    // describes: the first block into plot (null: the selected view, else the plot area's
    // first view, else a new view of the first open source), every further block into a new
    // view of the first open source. Each channel is its own undo step. Formulas are checked
    // by the formula engine before anything runs; names are only looked up.
    void interpretChs(MyCustomPlot* plot, const QString& text);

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
    int stackDepth() const { return mStackDepth; }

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
    // Writes one view into the current group of settings: "XAxis" with the time channel and the
    // time axis, then one group per value axis (oldest first) with its channels and range.
    static void writeView(QSettings& settings, MyCustomPlot* plot);
    // The settings group name of a view: count, "_" and the title with "/" and "\" escaped.
    static QString viewGroupName(int count, const QString& title);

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
    void openChs(QString path, MyCustomPlot* plot);
    // Applies the channel editor's axis lines to plot as one undo step (nothing when unchanged).
    void setChs(MyCustomPlot* plot, const QString& text);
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

    // A push, undo or redo that came while another one ran.
    struct DeferredCall
    {
        enum Kind
        {
            Push,
            Undo,
            Redo
        } kind;
        QUndoCommand* command;
        bool update;
    };

    // Counts a running stack operation while it lives.
    class StackCall
    {
    public:
        explicit StackCall(Controller* controller);
        ~StackCall();
        StackCall(const StackCall&) = delete;
        StackCall& operator=(const StackCall&) = delete;

    private:
        Controller* mController;
    };

    // After a push, undo or redo: the selected view's channel-selection text to the channel
    // editor and its source's views to the settings; without a selected view an empty editor.
    void refreshChs();
    // Runs the calls that waited for the stack, in order, once no stack operation runs.
    void runDeferred();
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
    static QString chsEntry(const MyChannel& channel, const MyAxis& axis);
    // Whether the IO tree has a branch of that name.
    bool hasTopLevelItem(const QString& text) const;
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
    // Reads one block of channel-selection text into plot.
    void interpretBlock(MyCustomPlot* plot, const QString& block);
    // Adds the IO of the connection's source named name to plot, one undo step.
    void addOnlineIO(MyCustomPlot* plot, const QString& name);

    ToolWindowManager* mManager;
    QStandardItemModel* mTreeModel;
    QStandardItemModel* mTableModel;
    QStandardItemModel* mCursorModel;
    std::vector<OpenSource> mSources;
    std::vector<QPointer<MyDockWidget>> mDocks;
    // Guarded: a view may go while it is selected.
    QPointer<MyDockWidget> mSelectedDock;
    std::vector<QPointer<MyCustomPlot>> mPlots;
    DataPluginLoader* mLoader = nullptr;
    QWeakPointer<MyChannel> mSelectedChannel;
    QIcon mFolderIcon;
    QIcon mBoolIcon;
    QIcon mDigitalIcon;
    QIcon mAnalogIcon;
    QIcon mSnapshotIcon;
    QUndoStack* mUndoStack = nullptr;
    QPointer<DataSource> mSelectedSource;

    int mStackDepth = 0;
    std::deque<DeferredCall> mDeferred;
    bool mRunningDeferred = false;
    // The path or address of the latest opening.
    QString mCurrentPath;
    SourceFactory mSourceFactory;
    // Numbers the channel-selection files copied to the clipboard.
    unsigned mCopyCounter = 0;
    // Set while reload() reloads the sources: their views rescale to the default limits, which
    // then hold the visible ranges.
    bool mReloadingAll = false;
    // The coalesced request to store a source's views in "chs".
    QPointer<DataSource> mChsSource;
    bool mChsPending = false;
};
