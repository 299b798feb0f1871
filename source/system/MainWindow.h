#pragma once

#include <QCursor>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

class Controller;
class CustomTreeView;
class DataSource;
class FunctionEdit;
class MyCustomPlot;
class QAction;
class QCommandLineParser;
class QIODevice;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QOpenGLDebugMessage;
class QPushButton;
class QSettings;
class QStandardItemModel;
class QTableView;
class ToolWindowManager;
class ToolWindowManagerArea;
class TreeItemModel;

namespace Ui {
class MainWindow;
}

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

    Controller* getController() const { return mController; }
    ToolWindowManager* getPlotArea() const { return mPlotArea; }
    Ui::MainWindow* form() const { return ui; }
    // The five tool windows, in the order they were made: I/O, Cursors, consent, Properties,
    // Channel Editor.
    QList<QWidget*> toolWindows() const;
    // The Show actions in menu order: I/O, consent, Properties, Cursors, Channel Editor.
    QList<QAction*> showActions() const;

    // Opening what the command line names. Each returns the source it opened, null when none
    // opened (a path that names no file included). The controller reports failures.
    DataSource* openFile(const QString& path, const QString& chsFile);
    DataSource* openFile(const QString& path, const QStringList& ios);
    DataSource* openPlugin(const QString& connection, const QStringList& ios);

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
    // The plug-in menu: opens the plug-in the entry names.
    Q_INVOKABLE void on_menu_triggered(QAction* action);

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

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DataSource* openSource(const QString& path, bool* zipped);
    QWidget* makeToolWindow(const QString& title, const QIcon& icon);
    void restoreToolWindows();
    void enableUndoRedo();
    void handleReceivedMessage(const QByteArray& message);

    bool mViewSelected = false;
    Ui::MainWindow* ui;
    QCommandLineParser* mParser;
    QWidget* mIOWindow = nullptr;
    QWidget* mSentryWindow = nullptr;
    QWidget* mPropWindow = nullptr;
    QWidget* mCursorWindow = nullptr;
    QWidget* mChsWindow = nullptr;
    ToolWindowManager* mPlotArea = nullptr;
    QLineEdit* mIOFilter = nullptr;
    CustomTreeView* mTreeView = nullptr;
    QTableView* mCursorTable = nullptr;
    FunctionEdit* mChsEditor = nullptr;
    MyCustomPlot* mChsPlot = nullptr;
    QPushButton* mApplyButton = nullptr;
    QItemSelectionModel* mTreeSelection = nullptr;
    QLabel* mSentryLabel = nullptr;
    QPushButton* mEnableButton = nullptr;
    QPushButton* mDisableButton = nullptr;
    QTableView* mPropTable = nullptr;
    Controller* mController = nullptr;
    QCursor mZoomCursor;
    bool mDialogOpen = false;
    bool mHandlingMessage = false;
    QList<QByteArray> mWaitingMessages;
    FunctionEdit* mPropEditor = nullptr;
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
    TreeItemModel* mTreeProxy = nullptr;
    QStandardItemModel* mTableModel = nullptr;
    QStandardItemModel* mCursorModel = nullptr;
};
