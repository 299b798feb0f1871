/*
 * Builds and tears down the program's top-level window. The constructor restores the saved
 * geometry and layout, fits the frame onto the screens, and docks the five tool windows and the
 * nested plot area. It then makes the three models and the Controller, and wires the controller's
 * reports, the undo and redo actions and the IO tree into the window. gInstance is set before
 * anything can log and cleared by the destructor. closeEvent and the destructor each save the
 * settings and emit closing. Undo and Redo depend on mViewSelected and on whether an empty plot
 * area still leaves views in the controller.
 */
#include "MainWindow.h"

#include "ChannelEditorPanel.h"
#include "ConsentPanel.h"
#include "Controller.h"
#include "CursorPanel.h"
#include "Dialogs.h"
#include "FunctionEdit.h"
#include "IOTreePanel.h"
#include "MessageHandler.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIOAction.h"
#include "PropertyPanel.h"
#include "Settings.h"
#include "ShownText.h"
#include "StartUp.h"
#include "Datasource.h"
#include "ui_mainwindow.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QKeySequence>
#include <QOpenGLDebugMessage>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <vector>

// The program's resources live in static libraries; the form's icons need them first.
// Outside any namespace: the macro declares the registration function where it stands.
static void registerWindowResources()
{
    // The static local runs the lambda once per process, so a second window does not register the
    // resources again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(appresources);
        Q_INIT_RESOURCE(plotresources);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

// The one window: set by the constructor and cleared by the destructor only while it still points
// at that window.
MainWindow* gInstance = nullptr;

// Indexed together with the window list in restoreToolWindows (I/O, Properties, Cursors, consent,
// Channel Editor), not with toolWindows(); reordering one without the other restores a state into
// the wrong window.
const char* const toolWindowKeys[] = { "widIO", "widProp", "widCursor", "widSentry", "widChs" };

// Only the Normal/Off file is added; the Disabled and Active pixmaps taken below are derived by
// QIcon from it.
QIcon svgIcon(const QString& path)
{
    QIcon icon;
    icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

} // namespace

MainWindow* MainWindow::getInstance(QCommandLineParser* parser)
{
    // A null parser never creates a window: it returns the existing one, or null.
    if (!gInstance && parser)
        gInstance = new MainWindow(parser, nullptr);
    return gInstance;
}

MainWindow::MainWindow(QCommandLineParser* parser, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , mParser(parser)
{
    // The message handler's boxes find the window from the start; anything made here may log.
    gInstance = this;
    setMessageWindow(this);

    registerWindowResources();
    ui->setupUi(this);
    setMinimumSize(620, 440);

    // Every key read in the constructor (geometry, windowState, crashEnabled, statEnabled) sits in
    // the group opened here.
    mSettings = new QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    mSettings->beginGroup(QStringLiteral("V2"));

    // On a first start both values are empty and the restores leave the form's own size and
    // layout.
    restoreGeometry(mSettings->value(QStringLiteral("geometry")).toByteArray());
    restoreState(mSettings->value(QStringLiteral("windowState")).toByteArray(), 0);

    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    // Only the screens' positions are divided by the scale, not their sizes; fitFrame then pulls
    // the restored frame inside the union.
    const QRect screenRect = screenUnion(screens, Settings::getInstance()->getScale());
    qInfo() << "ScreenGeometry: " << screenRect;
    const QRect windowRect = fitFrame(frameGeometry(), screenRect);
    setGeometry(windowRect);
    qInfo() << "WindowGeometry: " << windowRect;
    // Pending events, including those of the geometry change, are handled before the tool windows
    // are made.
    QCoreApplication::processEvents();

    // The hot spot is pixel (9, 9) of the cursor picture.
    mZoomCursor = QCursor(QPixmap(QStringLiteral(":magnify.cur")), 9, 9);

    QPalette darkPalette = palette();
    darkPalette.setBrush(QPalette::Window, QColor(90, 90, 90));
    darkPalette.setBrush(QPalette::Dark, QColor(0, 137, 187));
    // Taken before the dark palette is set, so the tool bar and the panels given plainPalette keep
    // the default colours.
    const QPalette plainPalette = palette();
    setPalette(darkPalette);
    ui->windowManager->setPalette(darkPalette);
    ui->toolBar->setPalette(plainPalette);
    // Without an auto-filled background the tool bar would show the dark window colour behind it.
    ui->toolBar->setAutoFillBackground(true);

    // The splitter handles get the dark palette's window colour, 0x5A being 90 for each channel.
    qApp->setStyleSheet(
        QStringLiteral("QSplitter::handle:vertical{border: 1px solid #5A5A5A;background: "
                       "#5A5A5A;}QSplitter::handle:horizontal{border: 1px solid "
                       "#5A5A5A;background: #5A5A5A;}"));
    setAcceptDrops(true);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);

    const QIcon listIcon = svgIcon(QStringLiteral(":/icons/list.svg"));
    const QIcon layoutIcon = svgIcon(QStringLiteral(":/icons/module-layout.svg"));
    const QIcon settingsIcon = svgIcon(QStringLiteral(":/icons/settings-document.svg"));
    const QIcon editIcon = svgIcon(QStringLiteral(":/icons/edit-document.svg"));

    // The tool bar's own toggle comes first, apart from the five tool-window toggles.
    ui->menuShow->addAction(ui->toolBar->toggleViewAction());
    ui->menuShow->addSeparator();
    // Each toggle starts checked; uncheckToggles later unchecks those whose window ended up in no
    // area.
    const auto showAction = [this](const QIcon& icon, const QString& text) {
        auto* action = new QAction(icon, text, this);
        action->setCheckable(true);
        action->setChecked(true);
        return action;
    };
    mShowIO = showAction(listIcon, QStringLiteral("I/O"));
    mShowSentry = showAction(QIcon(), QStringLiteral("Crash Reporting / Usage Statistics"));
    const QString undecided = QStringLiteral("undefined");
    // Absent keys read as "undefined" too. For example, crashEnabled "true" with no statEnabled
    // still opens the consent window.
    const bool consentOpen =
        mSettings->value(QStringLiteral("crashEnabled"), undecided).toString() == undecided
        || mSettings->value(QStringLiteral("statEnabled"), undecided).toString() == undecided;
    mShowSentry->setChecked(consentOpen);
    mShowProp = showAction(settingsIcon, QStringLiteral("Properties"));
    mShowCursors = showAction(layoutIcon, QStringLiteral("Cursors"));
    mShowChs = showAction(editIcon, QStringLiteral("Channel Editor"));
    // 16x16 pixmaps for the two toggles that swap icons with their window's state.
    mIOIconInactive = listIcon.pixmap(16, 16, QIcon::Disabled);
    mIOIconActive = listIcon.pixmap(16, 16, QIcon::Active, QIcon::Off);
    mPropIconInactive = settingsIcon.pixmap(16, 16, QIcon::Disabled);
    mPropIconActive = settingsIcon.pixmap(16, 16, QIcon::Active, QIcon::Off);
    // Menu order follows showActions, which differs from the creation order of the windows.
    for (QAction* action : showActions())
        ui->menuShow->addAction(action);
    ui->menuShow->addSeparator();

    ui->windowManager->setContentsMargins(0, 3, 0, 3);

    const ToolWindowManager::ToolWindowProperties fullTabs(ToolWindowManager::AlwaysShowTabBar);
    using Ref = ToolWindowManager::AreaReference;
    ToolWindowManager* manager = ui->windowManager;

    mIOWindow = new IOTreePanel(this);
    dressToolWindow(mIOWindow, QStringLiteral("I/O"), listIcon);
    // I/O goes in first, with no reference area; Cursors, consent and Properties are placed
    // relative to its area, so it must exist before them.
    manager->addToolWindow(mIOWindow, Ref(ToolWindowManager::LastUsedArea, nullptr, 0.5), fullTabs);

    mCursorWindow = new CursorPanel(plainPalette, this);
    dressToolWindow(mCursorWindow, QStringLiteral("Cursors"), layoutIcon);
    manager->addToolWindow(
        mCursorWindow, Ref(ToolWindowManager::TabOf, manager->areaOf(mIOWindow), 0.5), fullTabs);

    mSentryWindow = new ConsentPanel(darkPalette, plainPalette, this);
    // The consent window gets no dressToolWindow call; its palettes come from its constructor.
    // When the toggle is unchecked it is still registered with the manager, but in no area.
    if (mShowSentry->isChecked())
        manager->addToolWindow(
            mSentryWindow, Ref(ToolWindowManager::Below, manager->areaOf(mIOWindow), 0.5), fullTabs);
    else
        manager->addToolWindow(mSentryWindow, Ref(ToolWindowManager::NoArea, nullptr, 0.5), fullTabs);

    mPropWindow = new PropertyPanel(plainPalette, this);
    dressToolWindow(mPropWindow, QStringLiteral("Properties"), settingsIcon);
    // Properties goes below the consent window when that is shown, else below I/O; the cast gives
    // both branches of the conditional one type.
    ToolWindowManagerArea* propAbove =
        manager->areaOf(mShowSentry->isChecked() ? mSentryWindow : static_cast<QWidget*>(mIOWindow));
    manager->addToolWindow(mPropWindow, Ref(ToolWindowManager::Below, propAbove, 0.5), fullTabs);

    mChsWindow = new ChannelEditorPanel(this);
    dressToolWindow(mChsWindow, QStringLiteral("Channel Editor"), editIcon);
    manager->addToolWindow(
        mChsWindow, Ref(ToolWindowManager::TabOf, manager->areaOf(mPropWindow), 0.5), fullTabs);
    // The column's share of a tenth leaves about a hundred pixels at the window's first size, and
    // not much more maximised: the tool windows keep the width at which they can be read, which
    // the splitter then keeps as the column's minimum.
    const int toolWidth = toolWindowMinimumWidth();
    for (QWidget* tool : toolWindows())
        tool->setMinimumWidth(toolWidth);

    // The plot area is a second manager docked as a tool window. Its 0.9 share puts it right of
    // the tool column, and its flags keep the user from moving, floating, closing or dragging it.
    mPlotArea = new ToolWindowManager(this);
    mPlotArea->setPalette(darkPalette);
    mPlotArea->setWindowTitle(QStringLiteral("Plots"));
    mPlotArea->setObjectName(QStringLiteral("Plots"));
    mPlotArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    manager->addToolWindow(mPlotArea, Ref(ToolWindowManager::ContentRight, nullptr, 0.9),
        ToolWindowManager::NoUserMove | ToolWindowManager::NoFloating
            | ToolWindowManager::NoCloseButton | ToolWindowManager::NoTabDrag);

    // value(0) yields null on an empty list, and the area is selected only when one is found.
    if (ToolWindowManagerArea* first = manager->areaOf(manager->toolWindows().value(0)))
        first->select();

    // Both managers report to areaSelected, which deselects the other one so that only one area
    // shows selected.
    connect(manager, &ToolWindowManager::areaSelected, this, &MainWindow::areaSelected);
    connect(mPlotArea, &ToolWindowManager::areaSelected, this, &MainWindow::areaSelected);

    // The toggles are connected before the layout is restored so that its hides reach them.
    // Afterwards, toggles of windows left without an area are unchecked.
    connectToolWindowToggles();
    restoreToolWindows();
    if (manager->areaOf(mIOWindow))
        manager->raiseToolWindow(mIOWindow);
    uncheckToggles();

    mTreeModel = new QStandardItemModel(this);
    mTreeModel->setObjectName(QStringLiteral("treeModel"));
    mTableModel = new QStandardItemModel(this);
    mTableModel->setObjectName(QStringLiteral("propertyModel"));
    // Zero rows and five columns; the cursor table's refill adds the rows.
    mCursorModel = new QStandardItemModel(0, 5, this);
    mCursorModel->setObjectName(QStringLiteral("cursorModel"));

    // The models must exist before this, for the controller is handed all three.
    mController = new Controller(
        this, mPlotArea, ui->menuBar, mTreeModel, mTableModel, mCursorModel);
    connect(mController, &Controller::messageLogged, this, &MainWindow::handleLoggedMessage);

    // Both actions belong to the controller; here they only get shortcuts and icons and are placed
    // before Copy in the Edit menu.
    mUndoAction = mController->getUndoAction();
    mUndoAction->setShortcut(QKeySequence::Undo);
    mUndoAction->setIcon(svgIcon(QStringLiteral(":/icons/undo.svg")));
    ui->menuEdit->insertAction(ui->actionCopy, mUndoAction);
    mRedoAction = mController->getRedoAction();
    mRedoAction->setShortcut(QKeySequence::Redo);
    mRedoAction->setIcon(svgIcon(QStringLiteral(":/icons/redo.svg")));
    ui->menuEdit->insertAction(ui->actionCopy, mRedoAction);

    // Any change to the history's state or to what the plot area holds re-evaluates Undo and Redo.
    connect(mUndoAction, &QAction::changed, this, &MainWindow::enableUndoRedo);
    connect(mRedoAction, &QAction::changed, this, &MainWindow::enableUndoRedo);
    // A step, or a tab closed, may leave the plot area without a view while the history and the
    // selection stay as they were.
    connect(mController, &Controller::chsChanged, this, &MainWindow::enableUndoRedo);
    connect(mPlotArea, &ToolWindowManager::closeTab, this, &MainWindow::enableUndoRedo);

    mIOWindow->setModel(mTreeModel);
    connect(mController, &Controller::sourceReloadedSignal, mIOWindow, &IOTreePanel::refilter);
    mCursorWindow->setModel(mCursorModel);

    connect(mController, &Controller::errorMessage, this, &MainWindow::on_ErrorMessage);
    connect(mController, &Controller::warningMessage, this, &MainWindow::on_WarningMessage);
    connect(mController, &Controller::questionMessage, this, &MainWindow::on_QuestionMessage);
    connectCommands();
    connectChannelEditor();
    connectPropertyTables();
    // loadToolbar dereferences mPlayPause, so that action must exist by this point.
    loadToolbar();

    // mViewSelected is still false here, so every view command starts disabled.
    showMenus();

    // One entry per plug-in, labelled with its name; on_menu_triggered opens the plug-in by that
    // text.
    for (DataSource* plugin : mController->getPlugins())
        ui->menuOpen_Plugins->addAction(plugin->getName());
    connect(ui->menuOpen_Plugins, &QMenu::triggered, this, &MainWindow::on_menu_triggered);

    connect(mIOWindow, &IOTreePanel::released, this, &MainWindow::on_treeViewIOs_released);
    connect(mIOWindow, &IOTreePanel::doubleClicked, this, &MainWindow::on_treeViewIOs_doubleClicked);
    connect(mIOWindow, &IOTreePanel::currentChanged, this, &MainWindow::treeItemChanged);
    // The entry's work is done once the menu is done with the click.
    connect(mIOWindow, &IOTreePanel::entryChosen, mController,
        [controller = mController](const QString& path, const QString& text, IOAction code) {
            Controller::afterMenu(controller, [controller, path, text, code] {
                MyIOAction standIn(path, QIcon(), text, code, nullptr);
                controller->contextTriggered(&standIn);
            });
        });
    connect(mController, &Controller::treeModelChanged, this, &MainWindow::treeModelChanged);
    connect(mController, &Controller::treeItemExpand, this, &MainWindow::treeItemExpand);

    loadRecent();

    qInfo() << "WindowFont: " << font().family();
}

MainWindow::~MainWindow()
{
    // saveSettings also runs in closeEvent, so a window destroyed without closing still stores its
    // layout.
    saveSettings();
    mController->chsSaveBlocked = true;
    emit closing();
    setMessageWindow(nullptr);
    // Later log output goes to Qt's default handler instead of to this window's boxes.
    qInstallMessageHandler(nullptr);
    // Tool windows closed by their tab's button have left the window: they are ours to delete.
    const QList<QPointer<QWidget>> windows { mIOWindow, mCursorWindow, mSentryWindow, mPropWindow,
        mChsWindow };
    // The QPointers are taken before the controller is deleted, so any tool window destroyed along
    // with it reads null here.
    delete mSettings;
    mSettings = nullptr;
    delete mController;
    mController = nullptr;
    for (const QPointer<QWidget>& window : windows) {
        // Windows that still have a parent are deleted with it; only parentless ones are deleted
        // by hand.
        if (window && !window->parent())
            delete window.data();
    }
    delete ui;
    if (gInstance == this)
        gInstance = nullptr;
}

QList<QWidget*> MainWindow::toolWindows() const
{
    return { mIOWindow, mCursorWindow, mSentryWindow, mPropWindow, mChsWindow };
}

QList<QAction*> MainWindow::showActions() const
{
    return { mShowIO, mShowSentry, mShowProp, mShowCursors, mShowChs };
}

void MainWindow::dressToolWindow(QWidget* window, const QString& title, const QIcon& icon)
{
    window->setWindowTitle(title);
    window->setObjectName(title);
    window->setWindowIcon(icon);
    window->setAutoFillBackground(true);
    window->setPalette(palette());
    window->setContentsMargins(10, 10, 10, 10);
    window->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The width is raised later to toolWindowMinimumWidth.
    window->setMinimumSize(150, 150);
}

int MainWindow::toolWindowMinimumWidth() const
{
    const int properties = mPropWindow->readableWidth();
    // The consent window: its two buttons side by side, its text then wraps into a few lines.
    const QFontMetrics table(mPropWindow->table()->font());
    const int consent = mSentryWindow->buttonsWidth() + 4 * table.averageCharWidth();
    const QMargins margins = mPropWindow->contentsMargins();
    // For example: readable properties width 180, buttons 160 and an average character of 7 give a
    // consent width of 188; with the 10-pixel margins from dressToolWindow, the result is 208.
    return qMax(properties, consent) + margins.left() + margins.right();
}

void MainWindow::restoreToolWindows()
{
    ToolWindowManager* manager = ui->windowManager;
    const QList<QWidget*> windows { mIOWindow, mPropWindow, mCursorWindow, mSentryWindow,
        mChsWindow };
    for (int i = 0; i < windows.size(); ++i) {
        const QString key = QLatin1String(toolWindowKeys[i]);
        QWidget* window = windows[i];
        // No key means a first start. When the last window is reached, Properties is raised so
        // that it, not the Channel Editor, is the visible tab of their shared area.
        if (!mSettings->contains(key)) {
            if (window == mChsWindow && manager->areaOf(mPropWindow))
                manager->raiseToolWindow(mPropWindow);
            continue;
        }
        const QVariantMap state = mSettings->value(key).toMap();
        // An empty saved map stands for a window that was hidden.
        if (state.isEmpty()) {
            manager->hideToolWindow(window);
            continue;
        }
        // A window in no area has no wrapper to restore into.
        if (ToolWindowManagerWrapper* wrapper = manager->wrapperOf(window))
            wrapper->restoreState(state);
    }
}

void MainWindow::enableUndoRedo()
{
    // Undo and Redo act on the selected view. A plot area that holds no view has none to select:
    // where the history still holds views (an Undo took the last one out, the last tab was
    // closed), every step of it would otherwise be out of reach. Views that a closed source took
    // with it are gone, and so is every step of theirs.
    if (!mController)
        return;
    // The controller may still list views that are gone; only live QPointers count as held.
    const std::vector<QPointer<MyCustomPlot>> views = mController->getPlots();
    const bool held = std::any_of(views.begin(), views.end(),
        [](const QPointer<MyCustomPlot>& view) { return !view.isNull(); });
    // Two cases make the steps reachable: a selected view, or an empty plot area while live views
    // remain. With views in the plot area but none selected, both actions stay disabled.
    const bool reachable = mViewSelected || (mPlotArea->toolWindows().isEmpty() && held);
    mUndoAction->setEnabled(mController->hasUndo() && reachable);
    mRedoAction->setEnabled(mController->hasRedo() && reachable);
}

QRect MainWindow::screenUnion(const QList<QRect>& screens, double scale)
{
    // Starts as (0,0)-(-1,-1), so the union always reaches the origin, and an empty list returns
    // this invalid rectangle. For example, at scale 2 one screen at (3840, 0), 3840x2160, moves to
    // (1920, 0) and yields left 0, right 5759.
    QRect all(QPoint(0, 0), QPoint(-1, -1));
    for (QRect screen : screens) {
        screen.moveTo(qRound(screen.x() / scale), qRound(screen.y() / scale));
        all.setLeft(qMin(all.left(), screen.left()));
        all.setRight(qMax(all.right(), screen.right()));
        all.setTop(qMin(all.top(), screen.top()));
        all.setBottom(qMax(all.bottom(), screen.bottom()));
    }
    return all;
}

QRect MainWindow::fitFrame(QRect frame, const QRect& screens)
{
    // For example, with screens from x 0 to 1919, a frame from -100 to 400 gets right 640 and left
    // 0. It keeps at least 640 pixels, and vertically 480, on the screens.
    if (frame.left() < screens.left()) {
        if (frame.right() < screens.left() + 640)
            frame.setRight(screens.left() + 640);
        frame.setLeft(screens.left());
    }
    // A frame wider than the screens ends up clipped to them on both sides.
    if (frame.right() > screens.right()) {
        if (screens.right() - 640 < frame.left())
            frame.setLeft(screens.right() - 640);
        frame.setRight(screens.right());
    }
    if (frame.top() < screens.top()) {
        if (frame.bottom() < screens.top() + 480)
            frame.setBottom(screens.top() + 480);
        frame.setTop(screens.top());
    }
    if (frame.bottom() > screens.bottom()) {
        if (screens.bottom() - 480 < frame.top())
            frame.setTop(screens.bottom() - 480);
        frame.setBottom(screens.bottom());
    }
    return frame;
}

void MainWindow::on_ErrorMessage(const QString& title, const QString& text)
{
    // A batch run says one line for a file that did not open: a zipped export that did not read
    // has said why, and the controller's "Failed to open" of it that follows is only logged.
    const bool saidWhy = mErrorsSaid != mErrorsBeforeOpen;
    ++mErrorsSaid;
    // Title, a blank and the text as they are: the box shows the text's line breaks, and a
    // batch run's line turns them into blanks.
    const QString message = title + QLatin1Char(' ') + text;
    // Only in a batch run, while a zipped export is opening, does the controller's exact "Failed
    // to open" line for it drop to a warning. Every other error stays critical.
    if (saidWhy && !mOpeningZipped.isEmpty()
        && text == QLatin1String("Failed to open ") + ShownText::escaped(mOpeningZipped)
        && !qEnvironmentVariableIsEmpty(StartUp::batchRunVariable)) {
        qWarning().noquote() << message;
        return;
    }
    qCritical().noquote() << message;
}

void MainWindow::on_WarningMessage(const QString& title, const QString& text)
{
    qWarning().noquote() << title + QLatin1Char(' ') + text;
}

void MainWindow::on_QuestionMessage(
    const QString& title, const QString& text, QMessageBox::StandardButton* answer)
{
    const QMessageBox::StandardButton pressed = Dialogs::get().question(
        this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // The answer is written only through a non-null pointer. The caller sees it only when the
    // signal is delivered directly.
    if (answer)
        *answer = pressed;
}

void MainWindow::showErrorMessage(const QString& title, const QString& text)
{
    Dialogs::Message box;
    box.icon = QMessageBox::Critical;
    box.title = title;
    // The box's main text is the program name and version; the report itself goes into the
    // informative text.
    box.text = QLatin1String("Scopelix\n") + QCoreApplication::applicationVersion();
    box.informativeText = text;
    box.buttons = QMessageBox::Ok;
    Dialogs::get().message(this, box);
}

void MainWindow::showOpenGlErrorMessage(const QString& title, const QString& text)
{
    Dialogs::Message box;
    box.icon = QMessageBox::Critical;
    box.title = title;
    box.text = QLatin1String("Hardware rendering failed with error: ") + text;
    box.informativeText = QStringLiteral("Do you want to disable hardware rendering?");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    // Any answer but Yes leaves the setting and the plots unchanged.
    if (Dialogs::get().message(this, box) != QMessageBox::Yes)
        return;
    Settings* settings = Settings::getInstance();
    settings->setHardwareRendering(false);
    // Every live view switches off OpenGL at once, keeping the current antialiasing setting.
    for (const QPointer<MyCustomPlot>& plot : mController->getPlots()) {
        if (plot)
            plot->setOpenGl(false, settings->getAntialiasing());
    }
}

void MainWindow::on_menu_triggered(QAction* action)
{
    if (action)
        openPlugin(action->text(), QStringList());
}

void MainWindow::handleLoggedMessage(const QOpenGLDebugMessage& message)
{
    // Performance messages are dropped.
    if (message.type() == QOpenGLDebugMessage::PerformanceType)
        return;
    QString text;
    // QDebug writes the message's description into text.
    QDebug(&text) << message;
    const QOpenGLDebugMessage::Severity severity = message.severity();
    // High, medium and invalid severities are logged as warnings; the rest go out as info.
    if (severity == QOpenGLDebugMessage::HighSeverity
        || severity == QOpenGLDebugMessage::MediumSeverity
        || severity == QOpenGLDebugMessage::InvalidSeverity)
        qWarning().noquote() << QLatin1String("OpenGL: ") + text;
    else
        qInfo().noquote() << QLatin1String("OpenGL: ") + text;
}

void MainWindow::showMenus()
{
    const bool selected = mViewSelected;
    // This runs first, so Undo and Redo follow the same selection state as the commands below.
    enableUndoRedo();
    for (QAction* action : { ui->actionNew_File_from_Selection, ui->actionSave_view_as,
             ui->actionSave_channel_selection_as, ui->actionSave_Multi_Channel_Selection_as,
             ui->actionPrint, ui->actionPrint_to_file, ui->actionPrint_to_Clipboard,
             ui->actionCopy, ui->actionAlign_Scales, ui->actionAlign_Zero, ui->actionScale_Y,
             ui->actionScale_Graphs, ui->actionScale_to_default_ranges, ui->actionZoom_In,
             ui->actionZoom_Out, ui->actionZoom_Window, ui->actionChannel,
             ui->actionCopy_channel_selection, ui->actionCopy_channel_selection_as_File,
             ui->actionCopy_Multi_Channel_Selection,
             ui->actionCopy_Multi_Channel_Selection_as_File })
        action->setEnabled(selected);
    ui->menuCursors->setEnabled(selected);
    // Skipped while still null, before loadToolbar has made them.
    for (QAction* action : { mPlayPause, mSnapshotAction }) {
        if (action)
            action->setEnabled(selected);
    }
    mCursorWindow->table()->setEnabled(selected);
    mChsWindow->editor()->setEnabled(selected);
    // Paste and the Script menu stay enabled with or without a view.
    ui->actionPaste->setEnabled(true);
    ui->menuScript->setEnabled(true);
}

void MainWindow::loadToolbar()
{
    mPlayIcon = svgIcon(QStringLiteral(":/icons/button-play-1.svg"));
    mPauseIcon = svgIcon(QStringLiteral(":/icons/button-pause-1.svg"));
    // The icon follows the action's current text, so a source already playing shows Pause.
    mPlayPause->setIcon(mPlayPause->text() == QLatin1String("Pause") ? mPauseIcon : mPlayIcon);
    mSnapshotAction = new QAction(
        svgIcon(QStringLiteral(":/icons/floppy-disk.svg")), QStringLiteral("Save Snapshot"), this);
    connect(mSnapshotAction, &QAction::triggered, this, &MainWindow::on_actionSnapshot_triggered);
    mShortcutsAction = new QAction(
        svgIcon(QStringLiteral(":/icons/keyboard-alt.svg")), QStringLiteral("Show Shortcuts"), this);
    connect(mShortcutsAction, &QAction::triggered, this, &MainWindow::on_actionShortcuts_triggered);
    // Must precede the adds below, which place the Quick Load and Recent actions it makes.
    createLoadTools();

    QToolBar* bar = ui->toolBar;
    bar->addActions({ ui->actionOpen, ui->actionReload, ui->actionPrint });
    bar->addSeparator();
    bar->addActions({ mUndoAction, mRedoAction });
    bar->addSeparator();
    bar->addActions({ ui->actionAlign_Scales, ui->actionAlign_Zero, ui->actionScale_Y,
        ui->actionScale_Graphs, ui->actionScale_to_default_ranges, ui->actionZoom_In,
        ui->actionZoom_Out, ui->actionZoom_Window });
    bar->addSeparator();
    bar->addActions({ mPlayPause, mSnapshotAction });
    bar->addSeparator();
    bar->addAction(mQuickLoadButton);
    bar->addAction(mQuickLoadFilterAction);
    bar->addSeparator();
    bar->addAction(mRecentButton);
    bar->addSeparator();
    bar->addAction(mShortcutsAction);
    const QSize icons = bar->iconSize();
    // Shrinks the icons to three quarters of their size; 24 pixels become 18.
    bar->setIconSize(QSize(qRound(icons.width() * 0.75), qRound(icons.height() * 0.75)));
}

void MainWindow::areaSelected(ToolWindowManager* manager, ToolWindowManagerArea*)
{
    // Selecting in one manager clears the other, whichever reported.
    if (manager == ui->windowManager)
        mPlotArea->deselect();
    else if (manager == mPlotArea)
        ui->windowManager->deselect();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    qInfo() << "closeEvent";
    // Sources stopped by an out-of-memory export are closed before anything else needs memory.
    closeSourcesAfterOutOfMemory();
    // No further events are routed through eventFilter during teardown.
    qApp->removeEventFilter(this);
    saveSettings();
    // Blocked before windowClosing and closing, so the teardown they start stores no channel
    // selection.
    mController->chsSaveBlocked = true;
    mController->windowClosing();
    emit closing();
    qInstallMessageHandler(nullptr);
    // Ends the event loop with status 0; the base class then handles the event.
    QCoreApplication::exit(0);
    QMainWindow::closeEvent(event);
}
