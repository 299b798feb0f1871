#pragma once

#include "QuickLoadListing.h"

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ChannelEditorPanel;
class ConsentPanel;
class Controller;
class CursorPanel;
class DataSource;
class IOTreePanel;
class PropertyPanel;
class MyChannelEditorAction;
class QPlainTextEdit;
class MyAxis;
class MyCustomPlot;
class QMenu;
class QWidgetAction;
struct StoredChannel;
struct StoredView;
class PrintDialog;
class MyDockWidget;
class QAction;
class QCommandLineParser;
class QDateTime;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QImage;
class QPrinter;
class QStandardItem;
class QIODevice;
class QLineEdit;
class QOpenGLDebugMessage;
class QSettings;
class QStandardItem;
class QStandardItemModel;
class QModelIndex;
class ToolWindowManager;
class ToolWindowManagerArea;

namespace Ui {
class MainWindow;
}

enum SettingsTabs : int;

// The program's one top-level window: the designer form, the tool windows (IO tree, cursors,
// consent, properties, channel editor), the plot area that the controller fills with views, and
// the commands through which the command line reaches the program. Made once by main through
// getInstance; GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The outcome of a batch export, also the program's exit status for it.
    enum ExportStatus
    {
        Exported = 0,
        NoView = 3,
        NotWritten = 4,
    };

    // With no window yet and a parser, makes the window; returns the window, null before it is
    // made and after it is destroyed.
    static MainWindow* getInstance(QCommandLineParser* parser);

    MainWindow(QCommandLineParser* parser, QWidget* parent);
    ~MainWindow() override;

    // The keyboard modifiers and mouse buttons as the window's event handling sees them. Read
    // once per handled event; by default the platform's state (queryKeyboardModifiers and
    // mouseButtons of the GUI application), a test may give a source of its own.
    struct InputState
    {
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
    };
    InputState inputState() const;
    // An empty function returns to the platform's state.
    void setInputStateSource(std::function<InputState()> source);
    static InputState platformInputState();

    // Installed on the application by main, so it sees every event of the program. Over a plot
    // it sets the mouse cursor's shape from the keys and buttons held; while the Quick Load menu
    // is open, keys go into its filter field; cursor keys, "1", "2" and Delete typed in a plot,
    // a view or a tab bar of the docking areas go to keyPressEvent.
    bool eventFilter(QObject* object, QEvent* event) override;

    // The five tool windows, in the order they were made: I/O, Cursors, consent, Properties,
    // Channel Editor.
    QList<QWidget*> toolWindows() const;
    // The Show actions in menu order: I/O, consent, Properties, Cursors, Channel Editor.
    QList<QAction*> showActions() const;

    // Opening what the command line names. Each returns the source it opened, null when none
    // opened (a path that names no regular file included). The controller reports failures. A
    // zipped export keeps its own channel selection over one named beside it, which is said in a
    // line; a named selection is otherwise checked and applied as for every other kind of file.
    DataSource* openFile(const QString& path, const QString& chsFile);
    DataSource* openFile(const QString& path, const QStringList& ios);
    DataSource* openPlugin(const QString& connection, const QStringList& ios);
    // Whether the source the last openFile returned holds only part of its file (a native trace
    // cut inside its samples): it opened, and the controller reported the file's read error.
    bool openedPartly() const { return mOpenedPartly; }
    // Rebuilds for source the views last stored in the group "chs" (whichever source they were
    // stored for): what an open without a channel selection or IO list shows.
    void loadLastChannelSelection(DataSource* source);

    // The batch exports of the selected view: every sample as trace text (comma, point, quotes),
    // then the window closes; a composed picture of the view's size (PNG, quality 89). A target
    // is replaced only once it is written whole; an existing target that is no regular file (a
    // device, a FIFO) is written directly. Each failure is logged once.
    ExportStatus saveCSV(const QString& path);
    ExportStatus savePNG(const QString& path);

    // Where the window goes on the screens: the union of the screens' rectangles (each moved to
    // its position divided by scale) and a frame moved inside it, keeping at least 640 x 480 of
    // it on the screens.
    static QRect screenUnion(const QList<QRect>& screens, double scale);
    static QRect fitFrame(QRect frame, const QRect& screens);

    // The controller's reports. Errors are logged at critical level (the message handler shows
    // them), warnings at warning level.
    Q_INVOKABLE void on_ErrorMessage(const QString& title, const QString& text);
    Q_INVOKABLE void on_WarningMessage(const QString& title, const QString& text);
    Q_INVOKABLE void on_QuestionMessage(
        const QString& title, const QString& text, QMessageBox::StandardButton* answer);
    // The plug-in menu: opens the plug-in the entry names. Connected by hand, not a slot: the
    // form's automatic connections would look for a child "menu" and warn at every start.
    void on_menu_triggered(QAction* action);

    // Writes the window layout and, for every open source but the clipboard's, its views into
    // the memory of the group "Sources": a memory that still describes them only gets a new
    // timestamp, else a new memory is written (at most 19 are kept; all taken, the oldest goes).
    // The number written becomes the source's settingsId. Ends with a sync of the store.
    void saveSettings();
    // Rebuilds the views the settings' current group holds for source (its child groups, read
    // whole first, in the store's order), each channel an undo step; the source is stopped
    // meanwhile and runs again however it ends. Warnings go to the log.
    void loadSource(DataSource* source);
    // Rebuilds the channels of the value-axis group the settings stand at onto axis.
    void loadChannels(DataSource* source, MyCustomPlot* plot, MyAxis* axis);

    // The Recent menu: filled once from "Sources" (newest first; groups whose name is no number
    // are removed), popped up at its tool-bar button; an entry reopens the remembered source and
    // its views.
    void loadRecent();
    void showRecent();
    void on_actionRecent_triggered(unsigned number);
    // The Quick Load menu: the button reads the folders ("path", then the folders of the open
    // sources) and keeps the listing; a filter change filters the kept listing again. Both pop
    // the menu up through the dialog seam.
    void showQuickLoad();
    void filterQuickLoad(const QString& text);
    void on_QuickLoad_triggered(QAction* action);
    // The IO tree's context menu for the item under a right click (the proxy's index): the IO
    // menu or the source menu, each entry carrying the item's path name to
    // Controller::contextTriggered. A left click on an IO shows its attributes in the property
    // table instead.
    void on_treeViewIOs_released(const QModelIndex& index, const Qt::MouseButtons& buttons);
    // The IO tree's filter field: every word of the text must occur in an item's path; an empty
    // text shows the sources with their first level open, any other text every match expanded.
    void on_treeViewFilter_textChanged(const QString& text);
    // The path name of an IO-tree item: source name, "_" and IO name for an IO; else the texts of
    // the item and its ancestors joined by "_" from the root.
    static QString treePathName(QStandardItem* item);
    // A double-click in the IO tree (the proxy's index): an IO, group or source is added to the
    // selected view; a configuration snapshot of a zipped export is written to the snapshot
    // folder under the last part of its name and handed to the configuration tool (the setting
    // "configTool", a plain file name two folders above the program's folder), else, when its
    // name ends in ".zyvcfg", to the desktop.
    void on_treeViewIOs_doubleClicked(const QModelIndex& index);
    // The controller's reports about the IO tree: the model changed (filter again, keep a current
    // source), an item to expand and select.
    void treeModelChanged();
    void treeItemExpand(QStandardItem* item);
    // The IO tree's current item (the proxy's index): its source becomes the selected one and
    // names the Close and New View commands; without an item the source commands are disabled,
    // and Automatically reload is unchecked where the tree is still without one once the event
    // loop runs on (a reload takes a source's branch out and puts it back in between).
    void treeItemChanged(const QModelIndex& current, const QModelIndex& previous);
    // The folder the configuration tool is looked for in is two above this one: the program's
    // folder, or the folder set here (tests; empty: the program's folder again).
    static QString programFolder();
    static void setProgramFolder(const QString& folder);
    // The file name a snapshot is written under: the last part of its name, "/" and "\" both
    // separating; empty when that part is empty, "." or "..".
    static QString snapshotFileName(const QString& name);
    // Makes the Quick Load menu, its button and filter box (in a widget action for the tool bar)
    // and the Recent button; the tool bar places them.
    void createLoadTools();
    // Fills the form's tool bar once: file, undo and view commands, Play/Pause, Save Snapshot,
    // the Quick Load and Open Recent tools and Show Shortcuts.
    void loadToolbar();

public slots:
    // The message handler's boxes, called queued by name.
    void showErrorMessage(const QString& title, const QString& text);
    void showOpenGlErrorMessage(const QString& title, const QString& text);

    // A second instance's command line (an argument list, program first), handed over by the
    // single-instance service: the online IOs it names are added through the controller. Only
    // "ZyvConfigConnection" and "showOnlineIO" are used; help, version or a command line that
    // does not parse is logged and not acted on. A message that arrives while another is
    // handled (opening a connection runs a busy dialog) is handled after it.
    void receivedMessage(quint32 instanceId, QByteArray message);

    void handleLoggedMessage(const QOpenGLDebugMessage& message);
    void showMenus();
    void areaSelected(ToolWindowManager* manager, ToolWindowManagerArea* area);
    // The Show/Hide toggles: true shows the tool window, placed by the other toggles' states;
    // false hides it.
    void hideIOChecked(bool checked);
    void hideSentryChecked(bool checked);
    void hidePropChecked(bool checked);
    void hideCursorsChecked(bool checked);
    void hideChsChecked(bool checked);
    // A tool window whose tab was closed: its toggle is unchecked.
    void closeTab(QWidget* widget);

public:
    // The commands' helpers, as plain functions.
    // The Open dialog's filter text: the file kinds the program reads, then the patterns and
    // filters of the plug-ins (empty filters skipped).
    static QString openFilter(const QStringList& pluginFilters);
    // The proposal of a save dialog: fileName with all that follows the first "." of its name
    // replaced by suffix ("." and suffix appended when there is none); the folder stays.
    static QString swapSuffix(const QString& fileName, const QString& suffix);
    // A snapshot's file in folder for the time: "yyyyMMdd_HHmmss.csv", or with "_2", "_3", ...
    // before ".csv" when that name is taken.
    static QString snapshotPath(const QString& folder, const QDateTime& time);
    // Where a picture of pictureSize goes on a paint area of paintSize (origin at its top-left):
    // as large as fits with its aspect ratio, centred; the offsets of the picture's centre are
    // whole pixels of the picture, rounded toward zero. Empty for an empty picture.
    static QRectF printRect(QSizeF paintSize, QSize pictureSize);
    // The window title for the names of the open sources.
    static QString windowTitleFor(const QString& names);

    // The controller's reports about views and the IO tree.
    void titleChanged(const QString& text);
    void on_dockSelectionChanged(bool selected);
    void on_dockAdded(MyDockWidget* dock);
    void on_collapse(const QString& path);
    void on_expand(const QString& path);
    void collapseRecursive(QStandardItem* item, bool collapse);
    void plotZoomed();
    // The settings dialog on a tab and what its changes do to the open views.
    void showSettings(SettingsTabs tab);
    // The consent buttons of the crash-reporting window.
    void on_Sentry_Enable();
    void on_Sentry_Disable();

public slots:
    // The channel editor pane. chsChanged shows a view's channel-selection text (an edit still
    // pending is applied to the view it was made for first); chsEdited applies the editor's text
    // to the shown view; on_Chs_Text_changed enables "Apply" while the text has changes. A view
    // whose title ends with "Histogram" gets no line numbers, so Return applies.
    void chsChanged(MyCustomPlot* plot, const QString& text, bool enabled);
    void chsEdited();
    // The formula menu of the channel editor and of the property table's formula editor, run
    // through the dialog seam at the pointer; its entries rewrite the range captured when it
    // opened (the selection, else the cursor's line). Nothing happens when the editor has gone
    // or its text no longer reaches the range's end.
    void showContextChannelEditor(QPlainTextEdit* editor, const QPoint& pos);
    void contextChannelEditorTriggered(QPlainTextEdit* editor, MyChannelEditorAction* action);

    // The property table, whose rows the controller fills. After each refill tableModelChanged
    // turns them into editors: check boxes, colour swatches with a button that opens the colour
    // dialog, a formula editor over "Function"; "PlotID", "AxisID" and "ID" hidden, a hidden
    // fourth column keeps each value as it was shown. Only the user's edits go back to the
    // controller, each as one call naming plot, axis and channel; "Data" never does.
    // tableModelClear commits a formula still being edited, to the channel it was edited for.
    void tableModelClear();
    void tableModelChanged();
    void tableModelUpdated();
    void tableDataChanged(const QString& name, const QString& value);
    void tableItemChanged(QStandardItem* item);
    // A right press on any row opens the channel menu of the table's "ID" row.
    void tablePressed(const QModelIndex& index);
    void tableFunctionChanged();
    void colorClicked(const QString& name, const QString& kind, const QString& value, int plotId,
        int axisId, int channelId);
    // The cursor table after its refill: headers, the IO column elided at its left.
    void cursorModelChanged();

public:
    // Connected by hand, not a slot: the form's automatic connections would look for a child
    // "Chs" and warn at every start.
    void on_Chs_Text_changed();

private slots:
    // The form's commands, connected by object name.
    void on_actionOpen_triggered();
    void on_actionSave_as_triggered();
    void on_actionSave_view_as_triggered();
    void on_actionNew_File_from_Selection_triggered();
    void on_actionSave_channel_selection_as_triggered();
    void on_actionSave_Multi_Channel_Selection_as_triggered();
    void on_actionCopy_channel_selection_triggered();
    void on_actionCopy_channel_selection_as_File_triggered();
    void on_actionCopy_Multi_Channel_Selection_triggered();
    void on_actionCopy_Multi_Channel_Selection_as_File_triggered();
    void on_actionPaste_channel_selection_triggered();
    void on_actionClose_triggered();
    // "New View" of the selected IO-tree item's source (the first source when none is
    // selected); "New Channel" of the selected view's source. Both go to the IO tree's actions.
    void on_actionView_triggered();
    void on_actionChannel_triggered();
    void on_actionReload_triggered();
    void on_actionAutomatically_reload_toggled(bool on);
    void on_actionExit_triggered();
    void on_actionShow_Modules_Directory_triggered();
    void on_actionScopelix_de_triggered();
    void on_actionScopelix_Manual_EN_triggered();

    void on_actionAbout_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();
    void on_actionAlign_Scales_triggered();
    void on_actionAlign_Zero_triggered();
    void on_actionScale_Y_triggered();
    void on_actionScale_Graphs_triggered();
    void on_actionScale_to_default_ranges_triggered();
    void on_actionDelete_first_Cursor_triggered();
    void on_actionDelete_second_Cursor_triggered();
    void on_actionSelect_first_Cursor_triggered();
    void on_actionSelect_second_Cursor_triggered();
    void on_actionZoom_In_triggered();
    void on_actionZoom_Out_triggered();
    void on_actionZoom_Window_triggered();
    void on_actionSettings_triggered();
    void on_actionShortcuts_triggered();

    void on_actionPrint_triggered();
    void on_actionPrint_to_file_triggered();
    void on_actionPrint_to_Clipboard_triggered();

public:
    // Not a form action: the tool bar holds it.
    void on_actionPlayPause_triggered();
    // The crash-reporting window's "More information" link.
    void on_actionPreferences_triggered();
    // The tool bar's Save Snapshot button.
    void on_actionSnapshot_triggered();

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Left and Right move the selected cursor (Shift: ten steps, Control: both cursors), "1" and
    // "2" select a cursor, Delete deletes what is selected in the selected view.
    void keyPressEvent(QKeyEvent* event) override;

private:
    DataSource* openSource(const QString& path, bool* zipped);
    // "No Plot selected" for an export, with the channel-selection file named when it was not
    // opened (missing, or no regular file); the first time since the last open command that did
    // not say why, as a failure (with a selection not opened, whatever the data file's open said).
    void reportNoView();
    // An export that memory running out stopped (drawing the views or the picture, writing the
    // file): said as its failure. The sources stay for the export that may follow (the samples
    // need no drawing).
    void reportOutOfMemory(const QString& path);
    // After such an export the sources close, and their samples go, first when the window
    // closes, for closing needs memory as well (the settings, the log), and Qt ends the process
    // where that runs out. What was stored of the views before stays.
    void closeSourcesAfterOutOfMemory();
    // The connections of the commands' reports, made once by the constructor.
    void connectCommands();
    // The channel editor's connections, made once by the constructor.
    void connectChannelEditor();
    // The property and cursor tables' connections, made once by the constructor.
    void connectPropertyTables();
    // A left click on an IO-tree item: an IO's attributes, then its source's, go into the
    // property table, read-only. False (the table unchanged) for any other item.
    bool showIOAttributes(const QModelIndex& index);
    // The start folder of a file dialog: "path", else the first documents folder.
    QString startLocation() const;
    // "path", or the suffix swap of the selected view's source file when a view is selected.
    QString proposedLocation(const QString& suffix) const;
    // Opens a file chosen or dropped the way its suffix asks, with a first view.
    void openByKind(const QString& file);
    // The window's check before it opens a file that was chosen, dropped or remembered: a path
    // that names no regular file is said in an error box ("File not found" where nothing is) and
    // refused.
    bool refusesFile(const QString& path);
    // Opens a PDF manual of the program folder's "Documentation".
    void openManual(const QString& fileName);
    // The print dialog of the selected view, run; null when there is none or it was not
    // accepted. printer may be null.
    std::unique_ptr<PrintDialog> runPrintDialog(QPrinter* printer);
    // The picture the print dialog asks for; a null picture is reported as "Print Error".
    QPixmap printedPixmap(const PrintDialog& dialog);
    // Writes a PNG (quality 89) whole or not at all; false with the reason.
    static bool writePngFile(const QString& path, const QImage& image, QString* reason);

    // A tool window's title, object name, icon, colours, margins and least size.
    void dressToolWindow(QWidget* window, const QString& title, const QIcon& icon);
    // The width below which the tool windows cannot be read: the property values and the
    // consent window's buttons need it.
    int toolWindowMinimumWidth() const;
    void restoreToolWindows();
    void enableUndoRedo();
    void rememberSource(DataSource* source);
    void rebuildView(DataSource* source, MyCustomPlot* plot, const StoredView& view);
    // Adds the IOs of source named in the list (without the source's name) to the views, in
    // order, as one build of views.
    void addIOs(DataSource* source, const QStringList& ios);
    void buildChannels(DataSource* source, MyCustomPlot* plot, MyAxis* axis,
        const QList<StoredChannel>& channels);
    QStringList quickLoadFolders() const;
    void buildQuickLoadMenu();
    // Where a menu opened from a tool-bar button pops up.
    QPoint toolButtonPosition(QAction* button) const;
    void handleReceivedMessage(const QByteArray& message);
    // The mouse cursor over a plot: one override cursor of the window's own on top at most,
    // changed in place; a wait cursor on top and what lies below it stay.
    void applyCursorRules();
    void showOwnCursor(const QCursor& cursor);
    void dropOverrideCursors();
    bool routeKeyPress(QObject* object, QKeyEvent* event);
    // The toggles' connections, made before the layout is restored; afterwards the toggles of
    // windows left without an area are unchecked.
    void connectToolWindowToggles();
    void uncheckToggles();
    // Shows a tool window at its place by the other toggles, or hides it; swaps the toggle's
    // icon where it has two.
    void showToolWindow(QWidget* window, bool shown);
    // Writes the snapshot member of the open zipped export sourceName and hands the file on.
    void openSnapshot(const QString& sourceName, const QString& member);
    // The configuration tool's path, empty when it is not there.
    QString configTool();

    bool mViewSelected = false;
    // Whether the IO tree's current item (treeItemChanged) is one, and whether a look at it is
    // waiting for the event loop: the automatic reload switches off only where the tree stays
    // without one.
    bool mTreeHasItem = false;
    bool mTreeItemLookPending = false;
    Ui::MainWindow* ui;
    QCommandLineParser* mParser;
    IOTreePanel* mIOWindow = nullptr;
    ConsentPanel* mSentryWindow = nullptr;
    PropertyPanel* mPropWindow = nullptr;
    CursorPanel* mCursorWindow = nullptr;
    ChannelEditorPanel* mChsWindow = nullptr;
    ToolWindowManager* mPlotArea = nullptr;
    Controller* mController = nullptr;
    // For a batch export that finds no view, from the last open command: whether that is said
    // already (the open failed and reported why, or an export said it), and the channel-selection
    // file it named that was not opened, being no regular file, with whether it does not exist.
    bool mNoViewSaid = false;
    bool mOpenedPartly = false;
    QString mRefusedChs;
    bool mRefusedChsMissing = false;
    // Errors the controller reported, in all, when the last open command began and when it had
    // read its data file: an open that reported one after that (a selection refused) has said
    // why it left no view, one that reported only its data file's reading (a file read in part)
    // has not.
    int mErrorsSaid = 0;
    int mErrorsBeforeOpen = 0;
    int mErrorsBeforeSelection = 0;
    // The zipped export that the open command opens, while it does.
    QString mOpeningZipped;
    // An export ran out of memory: the sources close first when the window does.
    bool mExportRanOutOfMemory = false;
    QCursor mZoomCursor;
    bool mDialogOpen = false;
    bool mHandlingMessage = false;
    QList<QByteArray> mWaitingMessages;
    QPixmap mIOIconInactive;
    QPixmap mIOIconActive;
    QPixmap mPropIconInactive;
    QPixmap mPropIconActive;
    QAction* mShowIO = nullptr;
    QAction* mShowSentry = nullptr;
    QAction* mShowProp = nullptr;
    QAction* mShowCursors = nullptr;
    QAction* mShowChs = nullptr;
    QAction* mUndoAction = nullptr;
    QAction* mRedoAction = nullptr;
    QSettings* mSettings = nullptr;
    QStandardItemModel* mTreeModel = nullptr;
    QStandardItemModel* mTableModel = nullptr;
    QStandardItemModel* mCursorModel = nullptr;
    QMenu* mQuickLoadMenu = nullptr;
    QAction* mQuickLoadButton = nullptr;
    QLineEdit* mQuickLoadFilter = nullptr;
    QWidgetAction* mQuickLoadFilterAction = nullptr;
    QAction* mRecentButton = nullptr;
    QuickLoadListing mQuickLoadListing;
    QAction* mPlayPause = nullptr;
    QAction* mSnapshotAction = nullptr;
    QAction* mShortcutsAction = nullptr;
    QIcon mPlayIcon;
    QIcon mPauseIcon;
    std::function<InputState()> mInputState;
    bool mForwardingKey = false;
    bool mRoutedKey = false;
};
