// The main window as its constructor builds it: the form's actions and menus against the table
// they were made from, the first-start layout of the tool windows, the consent window, remembered
// tool-window states, the screen fit, the enabled states without a view, the plug-in menu, the
// OpenGL log levels and the destructor's clean-up.

#include "AppTestSupport.h"
#include "MessageCapture.h"
#include "SourceTestSupport.h"

#include "Controller.h"
#include "Dialogs.h"
#include "DataPluginLoader.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "Settings.h"
#include "StartUp.h"
#include "WindowTestSupport.h"
#include "XDisplayListener.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QOpenGLDebugMessage>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace {

using namespace ToolWindowIndex;

// The store the window reads.
QSettings& programSettings()
{
    static QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.sync();
    return settings;
}

struct ActionRow
{
    const char* name;
    const char* text;
    const char* shortcut;
    bool icon;
    bool enabled;
    bool checkable;
};

// The form's actions in declaration order, as the window's menus and keys are meant to be.
const ActionRow actionTable[] = {
    { "actionNew_File_from_Selection", "&New File from Selection", "", true, true, false },
    { "actionOpen", "&Open...", "Ctrl+O", true, true, false },
    { "actionReload", "Re&load", "Ctrl+R", true, false, false },
    { "actionAutomatically_reload", "Automatically reload", "", false, false, true },
    { "actionSave_as", "&Save file as...", "Ctrl+S", true, false, false },
    { "actionPrint", "&Print...", "Ctrl+P", true, true, false },
    { "actionPrint_to_file", "Print to &File...", "", true, true, false },
    { "actionExit", "&Exit", "", true, true, false },
    { "actionShow_Modules_Directory", "Show Modules Directory", "", false, true, false },
    { "actionAbout", "&About", "", true, true, false },
    { "actionAlign_Scales", "Align &Scales", "Ctrl+G", true, true, false },
    { "actionAlign_Zero", "Align &Zero Point", "", true, true, false },
    { "actionScale_Y", "Scale &Y-Axis", "Ctrl+3", true, true, false },
    { "actionScale_Graphs", "Scale &Graphs", "Ctrl+1", true, true, false },
    { "actionCopy", "&Copy", "Ctrl+C", true, true, false },
    { "actionPaste", "&Paste", "Ctrl+V", true, true, false },
    { "actionPrint_to_Clipboard", "Print to C&lipboard...", "", true, true, false },
    { "actionDelete_first_Cursor", "Delete F&irst Cursor", "Alt+Shift+1", false, true, false },
    { "actionDelete_second_Cursor", "Delete S&econd Cursor", "Alt+Shift+2", false, true, false },
    { "actionSelect_first_Cursor", "Set/Select Fi&rst Cursor", "Alt+1", false, true, false },
    { "actionSelect_second_Cursor", "Set/Select Se&cond Cursor", "Alt+2", false, true, false },
    { "actionPaste_channel_selection", "P&aste Channel Selection", "Ctrl+Alt+V", true, false,
        false },
    { "actionCopy_channel_selection", "Copy Channel &Selection", "Ctrl+Alt+C", true, true, false },
    { "actionCopy_channel_selection_as_File", "Copy Channel Selection as &File", "Ctrl+Shift+C",
        true, true, false },
    { "actionClose", "&Close", "Ctrl+W", true, false, false },
    { "actionSave_channel_selection_as", "Save &Channel Selection as...", "", true, true, false },
    { "actionScale_to_default_ranges", "Scale to &Default Ranges", "Ctrl+2", true, true, false },
    { "actionSettings", "S&ettings...", "", true, true, false },
    { "actionView", "New &View", "Ctrl+T", false, false, false },
    { "actionChannel", "New &Channel", "Ctrl+N", false, true, false },
    { "actionShortcuts", "&Shortcuts", "Ctrl+H", false, true, false },
    { "actionZoom_In", "Zoom &In", "Alt+I", true, true, false },
    { "actionZoom_Out", "Zoom &Out", "Alt+O", true, true, false },
    { "actionZoom_Window", "Zoom Window", "Alt+W", true, true, false },
    { "actionScopelix_de", "", "", false, true, false },
    { "actionSave_view_as", "Save &view as...", "Ctrl+Alt+S", true, true, false },
    { "actionScopelix_Manual_EN", "Scopelix Manual (&EN)", "", false, true, false },
    { "actionCopy_Multi_Channel_Selection", "Copy Multi Channel Selection", "", true, true, false },
    { "actionCopy_Multi_Channel_Selection_as_File", "Copy Multi Channel Selection as File", "",
        true, true, false },
    { "actionSave_Multi_Channel_Selection_as", "Save Multi Channel Selection as...", "", true, true,
        false },
};

QStringList entries(const QWidget* menu)
{
    QStringList names;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            names << QStringLiteral("-");
        else if (action->menu())
            names << action->menu()->objectName();
        else if (!action->objectName().isEmpty())
            names << action->objectName();
        else
            names << action->text();
    }
    return names;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::getInstance()->setHardwareRendering(false);
        programSettings().remove(QStringLiteral("V2"));
    }

    void TearDown() override
    {
        window.reset();
        programSettings().remove(QStringLiteral("V2"));
    }

    static void store(const QString& key, const QVariant& value)
    {
        programSettings().setValue(QStringLiteral("V2/") + key, value);
    }

    MainWindow& make()
    {
        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
        return *window;
    }

    ToolWindowManager* manager() const { return toolAreaOf(*window); }
    QWidget* tool(int index) const { return window->toolWindows().at(index); }
    ToolWindowManagerArea* areaOf(int index) const { return manager()->areaOf(tool(index)); }

    enum Show
    {
        ShowIO,
        ShowConsent,
        ShowProperties,
        ShowCursors,
        ShowChannelEditor
    };

    QCommandLineParser parser;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowTest, FormActionsAsTabled)
{
    MessageCapture messages;
    MainWindow& w = make();
    // Every member named on_<child>_<signal> is matched against the form's children at the
    // start: one that names no child is a warning in every user's log.
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("No matching signal")), 0)
        << messages.all().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(w.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(w.tabShape(), QTabWidget::Triangular);
    QList<QAction*> formActions;
    for (QAction* action : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->objectName().startsWith(QLatin1String("action")))
            formActions << action;
    }
    ASSERT_EQ(formActions.size(), 40);
    for (int i = 0; i < 40; ++i) {
        const ActionRow& row = actionTable[i];
        QAction* action = formActions[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(action->objectName(), QLatin1String(row.name));
        if (*row.text) {
            EXPECT_EQ(action->text(), QLatin1String(row.text));
        }
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(row.shortcut)));
        EXPECT_EQ(!action->icon().isNull(), row.icon);
        EXPECT_EQ(action->isCheckable(), row.checkable);
        EXPECT_FALSE(action->isChecked());
        EXPECT_TRUE(action->statusTip().isEmpty());
    }
    EXPECT_TRUE(formAction(w, "actionScopelix_de")->text().endsWith(QLatin1String("(&DE)")));
    // The states the form sets, before the window changes any (showMenus disables view actions).
    for (QAction* action :
        { formAction(w, "actionReload"), formAction(w, "actionAutomatically_reload"),
            formAction(w, "actionSave_as"), formAction(w, "actionPaste_channel_selection"),
            formAction(w, "actionClose"), formAction(w, "actionView") })
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Pictures of the icon set: one per name; the same name, the same picture.
    EXPECT_EQ(formAction(w, "actionCopy")->icon().pixmap(24).toImage(),
        formAction(w, "actionCopy_channel_selection")->icon().pixmap(24).toImage());
    EXPECT_NE(formAction(w, "actionCopy")->icon().pixmap(24).toImage(),
        formAction(w, "actionPaste")->icon().pixmap(24).toImage());
}

TEST_F(MainWindowTest, MenusInOrder)
{
    MainWindow& w = make();
    const auto menu = [&w](const char* name) { return child<QMenu>(w, name); };
    QToolBar* toolBar = child<QToolBar>(w, "toolBar");
    QStringList top;
    for (QAction* action : child<QMenuBar>(w, "menuBar")->actions())
        top << action->menu()->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(top,
        QStringList({ QStringLiteral("menuFile=&File"), QStringLiteral("menuEdit=&Edit"),
            QStringLiteral("menuView=&View"), QStringLiteral("menuHelp=&Help") }));

    EXPECT_EQ(entries(menu("menuFile")),
        QStringList({ QStringLiteral("actionNew_File_from_Selection"), QStringLiteral("actionOpen"),
            QStringLiteral("menuOpen_Recent"), QStringLiteral("menuOpen_Plugins"),
            QStringLiteral("actionReload"), QStringLiteral("actionAutomatically_reload"),
            QStringLiteral("actionSave_as"), QStringLiteral("actionSave_view_as"),
            QStringLiteral("actionSave_channel_selection_as"),
            QStringLiteral("actionSave_Multi_Channel_Selection_as"), QStringLiteral("actionClose"),
            QStringLiteral("actionPrint"), QStringLiteral("actionPrint_to_file"),
            QStringLiteral("actionPrint_to_Clipboard"), QStringLiteral("actionExit") }));
    // Undo and Redo come first, inserted by the window.
    QStringList edit = entries(menu("menuEdit"));
    ASSERT_GE(edit.size(), 2);
    EXPECT_EQ(menu("menuEdit")->actions().at(0)->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(menu("menuEdit")->actions().at(1)->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_FALSE(menu("menuEdit")->actions().at(0)->icon().isNull());
    edit = edit.mid(2);
    EXPECT_EQ(edit,
        QStringList({ QStringLiteral("actionCopy"), QStringLiteral("actionPaste"),
            QStringLiteral("actionCopy_channel_selection"),
            QStringLiteral("actionCopy_channel_selection_as_File"),
            QStringLiteral("actionCopy_Multi_Channel_Selection"),
            QStringLiteral("actionCopy_Multi_Channel_Selection_as_File"),
            QStringLiteral("actionPaste_channel_selection"), QStringLiteral("actionSettings") }));
    EXPECT_EQ(entries(menu("menuView")),
        QStringList({ QStringLiteral("menuShow"), QStringLiteral("menuScript"),
            QStringLiteral("actionView"), QStringLiteral("actionChannel"),
            QStringLiteral("actionAlign_Scales"), QStringLiteral("actionAlign_Zero"),
            QStringLiteral("actionScale_Graphs"), QStringLiteral("actionScale_to_default_ranges"),
            QStringLiteral("actionScale_Y"), QStringLiteral("actionZoom_In"),
            QStringLiteral("actionZoom_Out"), QStringLiteral("actionZoom_Window"),
            QStringLiteral("menuCursors") }));
    EXPECT_EQ(entries(menu("menuScript")),
        QStringList({ QStringLiteral("actionShow_Modules_Directory") }));
    EXPECT_EQ(entries(menu("menuCursors")),
        QStringList({ QStringLiteral("actionSelect_first_Cursor"),
            QStringLiteral("actionSelect_second_Cursor"),
            QStringLiteral("actionDelete_first_Cursor"),
            QStringLiteral("actionDelete_second_Cursor") }));
    EXPECT_EQ(entries(menu("menuHelp")),
        QStringList({ QStringLiteral("menuDocumentation"), QStringLiteral("actionShortcuts"),
            QStringLiteral("actionAbout") }));
    EXPECT_EQ(entries(menu("menuDocumentation")),
        QStringList(
            { QStringLiteral("actionScopelix_de"), QStringLiteral("actionScopelix_Manual_EN") }));
    EXPECT_TRUE(menu("menuOpen_Recent")->actions().isEmpty());
    // The tool bar's toggle, a separator, the five tool windows, a separator.
    EXPECT_EQ(entries(menu("menuShow")),
        QStringList({ QStringLiteral("toolBar"), QStringLiteral("-"), QStringLiteral("I/O"),
            QStringLiteral("Crash Reporting / Usage Statistics"), QStringLiteral("Properties"),
            QStringLiteral("Cursors"), QStringLiteral("Channel Editor"), QStringLiteral("-") }));
    // The tool bar: file, undo and view commands, Play/Pause and Save Snapshot, the Quick Load
    // button and filter field, Open Recent, Show Shortcuts; icons at three quarters of the size
    // the bar had.
    EXPECT_EQ(entries(toolBar),
        QStringList({ QStringLiteral("actionOpen"), QStringLiteral("actionReload"),
            QStringLiteral("actionPrint"), QStringLiteral("-"), QStringLiteral("Undo"),
            QStringLiteral("Redo"), QStringLiteral("-"), QStringLiteral("actionAlign_Scales"),
            QStringLiteral("actionAlign_Zero"), QStringLiteral("actionScale_Y"),
            QStringLiteral("actionScale_Graphs"), QStringLiteral("actionScale_to_default_ranges"),
            QStringLiteral("actionZoom_In"), QStringLiteral("actionZoom_Out"),
            QStringLiteral("actionZoom_Window"), QStringLiteral("-"), QStringLiteral("Pause"),
            QStringLiteral("Save Snapshot"), QStringLiteral("-"), QStringLiteral("Quick Load"),
            QString(), QStringLiteral("-"), QStringLiteral("Open &Recent"), QStringLiteral("-"),
            QStringLiteral("Show Shortcuts") }));
    QToolBar plainBar;
    const QSize plain = plainBar.iconSize();
    EXPECT_EQ(
        toolBar->iconSize(), QSize(qRound(plain.width() * 0.75), qRound(plain.height() * 0.75)));
    // The Quick Load filter field stands on the bar, in the window's one widget action.
    EXPECT_EQ(
        toolBar->widgetForAction(child<QWidgetAction>(w)), child<QLineEdit>(w, "quickLoadFilter"));
    EXPECT_EQ(menu("menuOpen_Recent")->title(), QStringLiteral("Open &Recent"));
    EXPECT_EQ(menu("menuOpen_Plugins")->title(), QStringLiteral("Open &Plugins"));
    EXPECT_EQ(menu("menuShow")->title(), QStringLiteral("Show/&Hide"));
    EXPECT_EQ(menu("menuScript")->title(), QStringLiteral("Sc&ript"));
    EXPECT_EQ(menu("menuCursors")->title(), QStringLiteral("&Cursors"));
    EXPECT_EQ(menu("menuDocumentation")->title(), QStringLiteral("&Manuals"));
}

TEST_F(MainWindowTest, FirstStartLayout)
{
    MainWindow& w = make();
    ASSERT_NE(areaOf(IO), nullptr);
    EXPECT_EQ(areaOf(Cursors), areaOf(IO));
    EXPECT_EQ(areaOf(IO)->toolWindows(), QWidgetList({ tool(IO), tool(Cursors) }));
    EXPECT_TRUE(tool(IO)->isVisible()); // "I/O" in front
    EXPECT_FALSE(tool(Cursors)->isVisible());
    ASSERT_NE(areaOf(Consent), nullptr);
    ASSERT_NE(areaOf(Properties), nullptr);
    EXPECT_EQ(areaOf(ChannelEditor), areaOf(Properties));
    EXPECT_TRUE(tool(Properties)->isVisible()); // Properties in front of Channel Editor
    EXPECT_FALSE(tool(ChannelEditor)->isVisible());
    // Top to bottom in one column: IO area, consent, Properties.
    const auto top = [](QWidget* area) { return area->mapTo(area->window(), QPoint()).y(); };
    const auto left = [](QWidget* area) { return area->mapTo(area->window(), QPoint()).x(); };
    EXPECT_LT(top(areaOf(IO)), top(areaOf(Consent)));
    EXPECT_LT(top(areaOf(Consent)), top(areaOf(Properties)));
    EXPECT_EQ(left(areaOf(IO)), left(areaOf(Consent)));
    EXPECT_EQ(left(areaOf(IO)), left(areaOf(Properties)));
    // The plot area on the right, most of the width: 0.9 of it where the tool column can be read
    // in a tenth, else all but the tool column's minimum (the form's width gives it about 300).
    ToolWindowManagerArea* plots = manager()->areaOf(plotAreaOf(w));
    ASSERT_NE(plots, nullptr);
    EXPECT_GT(left(plots), left(areaOf(IO)));
    EXPECT_GT(plots->width(), 2 * areaOf(IO)->width());
    EXPECT_EQ(manager()->toolWindowProperties(plotAreaOf(w)),
        ToolWindowManager::NoUserMove | ToolWindowManager::NoFloating
            | ToolWindowManager::NoCloseButton | ToolWindowManager::NoTabDrag);
    for (QWidget* window : w.toolWindows())
        EXPECT_EQ(manager()->toolWindowProperties(window), ToolWindowManager::AlwaysShowTabBar);
    for (QAction* action : w.showActions())
        EXPECT_TRUE(action->isChecked()) << action->text().toStdString();

    // At the form's size the three areas of the column share a few hundred pixels: the consent
    // buttons are still wholly in view, inside their area and the window.
    w.resize(1119, 508);
    QApplication::processEvents();
    const auto inWindow = [&w](QWidget* widget) {
        return QRect(widget->mapTo(&w, QPoint()), widget->size());
    };
    const QList<QPushButton*> buttons = tool(Consent)->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(inWindow(areaOf(Consent)).contains(inWindow(button)));
        EXPECT_TRUE(w.rect().contains(inWindow(button)));
    }

    ASSERT_TRUE(QDir().mkpath(testOutputDir()));
    w.grab().save(testOutputDir() + QLatin1String("/main-window-first-start.png"));
}

TEST_F(MainWindowTest, ConsentWindowFollowsTheStoredAnswers)
{
    const struct
    {
        const char* name;
        const char* crash;
        const char* stat;
        bool shown;
    } rows[] = {
        { "both undecided", nullptr, nullptr, true },
        { "both enabled", "enabled", "enabled", false },
        { "both disabled", "disabled", "disabled", false },
        { "mixed answers", "enabled", "disabled", false },
        { "one undecided", "enabled", "undefined", true },
        { "one absent", nullptr, "disabled", true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        programSettings().remove(QStringLiteral("V2"));
        if (row.crash)
            store(QStringLiteral("crashEnabled"), QString::fromLatin1(row.crash));
        if (row.stat)
            store(QStringLiteral("statEnabled"), QString::fromLatin1(row.stat));
        MainWindow& w = make();
        EXPECT_EQ(w.showActions().at(ShowConsent)->isChecked(), row.shown);
        EXPECT_EQ(areaOf(Consent) != nullptr, row.shown);
        EXPECT_TRUE(w.toolWindows().contains(tool(Consent)));
        EXPECT_TRUE(manager()->toolWindows().contains(tool(Consent)));
        if (!row.shown) {
            // Properties directly below the IO window's area.
            ASSERT_NE(areaOf(Properties), nullptr);
            EXPECT_NE(areaOf(Properties), areaOf(IO));
            EXPECT_LT(areaOf(IO)->mapTo(&w, QPoint()).y(), areaOf(Properties)->mapTo(&w, QPoint()).y());
        }
        window.reset();
    }
}

TEST_F(MainWindowTest, RememberedToolWindowStates)
{
    // "widCursor" empty hides the Cursors window; a state for the consent window, which has no
    // area once consent is decided, is skipped.
    store(QStringLiteral("crashEnabled"), QStringLiteral("disabled"));
    store(QStringLiteral("statEnabled"), QStringLiteral("disabled"));
    store(QStringLiteral("widCursor"), QVariantMap());
    QVariantMap bogus;
    bogus.insert(QStringLiteral("type"), QStringLiteral("area"));
    store(QStringLiteral("widSentry"), bogus);
    MainWindow& w = make();
    EXPECT_EQ(areaOf(Cursors), nullptr);
    EXPECT_FALSE(w.showActions().at(ShowCursors)->isChecked());
    EXPECT_EQ(areaOf(Consent), nullptr);
    EXPECT_TRUE(w.showActions().at(ShowIO)->isChecked());
    EXPECT_TRUE(w.showActions().at(ShowProperties)->isChecked());
    EXPECT_TRUE(w.showActions().at(ShowChannelEditor)->isChecked());
    window.reset();

    // A state saved from one window's layout is restored into the wrapper holding it.
    programSettings().remove(QStringLiteral("V2"));
    make();
    const QVariantMap saved = manager()->wrapperOf(tool(IO))->saveState();
    manager()->moveToolWindow(tool(Cursors),
        ToolWindowManager::AreaReference(ToolWindowManager::NoArea, nullptr, 0.5));
    const QVariantMap withoutCursors = manager()->saveState();
    window.reset();
    store(QStringLiteral("widIO"), withoutCursors);
    make();
    EXPECT_EQ(areaOf(Cursors), nullptr);
    EXPECT_NE(areaOf(IO), nullptr);
    EXPECT_FALSE(saved.isEmpty());
}

TEST(ScreenFit, UnionOfScreens)
{
    const struct
    {
        const char* name;
        QList<QRect> screens;
        double scale;
        QRect expected;
    } rows[] = {
        { "one screen", { QRect(0, 0, 1920, 1080) }, 1.0, QRect(0, 0, 1920, 1080) },
        { "two side by side", { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) }, 1.0,
            QRect(0, 0, 3200, 1080) },
        { "scale 2: the second screen counts from 960",
            { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) }, 2.0,
            QRect(0, 0, 960 + 1920, 1080) },
        { "a screen left of the origin", { QRect(-1280, 100, 1280, 800), QRect(0, 0, 1920, 1080) },
            1.0, QRect(QPoint(-1280, 0), QPoint(1919, 1079)) },
        { "the union starts at the origin", { QRect(100, 50, 800, 600) }, 1.0,
            QRect(QPoint(0, 0), QPoint(899, 649)) },
    };
    for (const auto& row : rows)
        EXPECT_EQ(MainWindow::screenUnion(row.screens, row.scale), row.expected) << row.name;
}

TEST(ScreenFit, FrameKeptOnTheScreens)
{
    const QRect screens(0, 0, 1920, 1080);
    const struct
    {
        const char* name;
        QRect frame;
        QRect expected;
    } rows[] = {
        { "inside stays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600) },
        { "partly left: left edge to the union's, at least 640 wide",
            QRect(QPoint(-500, 100), QPoint(300, 700)), QRect(QPoint(0, 100), QPoint(640, 700)) },
        { "partly left, wide enough", QRect(QPoint(-100, 100), QPoint(900, 700)),
            QRect(QPoint(0, 100), QPoint(900, 700)) },
        { "partly right", QRect(QPoint(1700, 100), QPoint(2200, 700)),
            QRect(QPoint(1919 - 640, 100), QPoint(1919, 700)) },
        { "above", QRect(QPoint(100, -300), QPoint(900, 100)), QRect(QPoint(100, 0), QPoint(900, 480)) },
        { "below", QRect(QPoint(100, 1000), QPoint(900, 1300)),
            QRect(QPoint(100, 1079 - 480), QPoint(900, 1079)) },
        { "wider than all screens", QRect(QPoint(-10, 10), QPoint(2000, 500)),
            QRect(QPoint(0, 10), QPoint(1919, 500)) },
    };
    for (const auto& row : rows)
        EXPECT_EQ(MainWindow::fitFrame(row.frame, screens), row.expected) << row.name;
}

TEST_F(MainWindowTest, ViewActionsDisabledWithoutAView)
{
    MainWindow& w = make();
    for (QAction* action : { formAction(w, "actionNew_File_from_Selection"),
             formAction(w, "actionSave_view_as"), formAction(w, "actionSave_channel_selection_as"),
             formAction(w, "actionSave_Multi_Channel_Selection_as"), formAction(w, "actionPrint"),
             formAction(w, "actionPrint_to_file"), formAction(w, "actionPrint_to_Clipboard"),
             formAction(w, "actionCopy"), formAction(w, "actionAlign_Scales"),
             formAction(w, "actionAlign_Zero"), formAction(w, "actionScale_Y"),
             formAction(w, "actionScale_Graphs"), formAction(w, "actionScale_to_default_ranges"),
             formAction(w, "actionZoom_In"), formAction(w, "actionZoom_Out"),
             formAction(w, "actionZoom_Window"), formAction(w, "actionChannel"),
             formAction(w, "actionCopy_channel_selection"),
             formAction(w, "actionCopy_channel_selection_as_File"),
             formAction(w, "actionCopy_Multi_Channel_Selection"),
             formAction(w, "actionCopy_Multi_Channel_Selection_as_File") })
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(child<QMenu>(w, "menuCursors")->isEnabled());
    // The tool bar's Play/Pause and Save Snapshot need a view as well.
    for (QAction* action : child<QToolBar>(w, "toolBar")->actions()) {
        if (action->text() == QLatin1String("Pause") || action->text() == QLatin1String("Save Snapshot")) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    EXPECT_TRUE(formAction(w, "actionPaste")->isEnabled());
    EXPECT_TRUE(child<QMenu>(w, "menuScript")->isEnabled());
    EXPECT_TRUE(formAction(w, "actionOpen")->isEnabled());
    // Undo stays disabled without a selected view, also with a step to undo.
    QAction* undo = child<QMenu>(w, "menuEdit")->actions().at(0);
    Controller* controller = controllerOf(w);
    ScriptedSource source(QStringLiteral("src"));
    source.setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 5));
    source.openNow();
    controller->registerSource(&source);
    controller->addPlot(QStringLiteral("view"), &source);
    ASSERT_TRUE(controller->hasUndo());
    EXPECT_TRUE(undo->isEnabled()); // the new view is selected
    emit controller->dockSelectionChanged(false);
    emit undo->changed();
    EXPECT_FALSE(undo->isEnabled());
    window.reset();
}

TEST_F(MainWindowTest, PluginMenuNamesEachPlugin)
{
    // A second plug-in beside the configuration tool's stand-in, for this window only. Loaded as
    // every window's controller loads them: this case may be the first to make a window.
    std::vector<DataSource*>& plugins = DataPluginLoader::getInstance()->loadPlugins();
    ASSERT_EQ(plugins.size(), 1u) << "the test binary's DataPlugins folder holds one stand-in";
    ScriptedSource second(QStringLiteral("Second Plugin"));
    second.deleteOnClose = false;
    plugins.push_back(&second);
    struct Restore
    {
        std::vector<DataSource*>& plugins;
        ~Restore() { plugins.pop_back(); }
    } restore { plugins };

    MainWindow& w = make();
    QStringList shown;
    for (QAction* action : child<QMenu>(w, "menuOpen_Plugins")->actions())
        shown << action->text();
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("DataPluginZYVConfig"), QStringLiteral("Second Plugin") }));

    // An entry opens the plug-in it names, with a first view.
    second.setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 5));
    expectBusyDialog();
    child<QMenu>(w, "menuOpen_Plugins")->actions().at(1)->trigger();
    EXPECT_EQ(second.openCalls.load(), 1);
    const std::vector<DataSource*> sources = controllerOf(w)->getSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], &second);
    EXPECT_EQ(controllerOf(w)->getPlots().size(), 1u);
    window.reset();
}

TEST_F(MainWindowTest, OpenGlMessagesByLevel)
{
    MainWindow& w = make();
    const struct
    {
        const char* name;
        QOpenGLDebugMessage::Severity severity;
        QOpenGLDebugMessage::Type type;
        int warnings;
        int infos;
    } rows[] = {
        { "high", QOpenGLDebugMessage::HighSeverity, QOpenGLDebugMessage::ErrorType, 1, 0 },
        { "medium", QOpenGLDebugMessage::MediumSeverity, QOpenGLDebugMessage::ErrorType, 1, 0 },
        { "no severity", QOpenGLDebugMessage::InvalidSeverity, QOpenGLDebugMessage::OtherType, 1,
            0 },
        { "low", QOpenGLDebugMessage::LowSeverity, QOpenGLDebugMessage::OtherType, 0, 1 },
        { "notification", QOpenGLDebugMessage::NotificationSeverity,
            QOpenGLDebugMessage::OtherType, 0, 1 },
        { "performance is dropped", QOpenGLDebugMessage::HighSeverity,
            QOpenGLDebugMessage::PerformanceType, 0, 0 },
    };
    for (const auto& row : rows) {
        MessageCapture messages;
        w.handleLoggedMessage(QOpenGLDebugMessage::createApplicationMessage(
            QStringLiteral("gl says %1").arg(QLatin1String(row.name)), 7, row.severity, row.type));
        EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("^OpenGL: .*gl says")), row.warnings)
            << row.name;
        EXPECT_EQ(messages.count(QtInfoMsg, QStringLiteral("^OpenGL: .*gl says")), row.infos)
            << row.name;
    }
}

TEST_F(MainWindowTest, ReportSlots)
{
    MainWindow& w = make();
    MessageCapture messages;
    // Title, a blank and the text as they are, its line break a line break.
    w.on_ErrorMessage(QStringLiteral("File Error"), QStringLiteral("x.chs:\nbroken"));
    w.on_WarningMessage(QStringLiteral("Warning"), QStringLiteral("odd"));
    EXPECT_EQ(messages.count(QtCriticalMsg, QStringLiteral("^File Error x\\.chs:\nbroken$")), 1)
        << messages.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("^Warning odd$")), 1);

    scriptedDialogs().answerMessage(QStringLiteral("^Scopelix Error$"),
        ScriptedDialogs::exactly(QLatin1String("Scopelix\n") + QCoreApplication::applicationVersion()),
        QMessageBox::Ok);
    w.showErrorMessage(QStringLiteral("Scopelix Error"), QStringLiteral("ERROR: broken"));
    scriptedDialogs().answerMessage(QStringLiteral("^Q$"), QStringLiteral("^text$"), QMessageBox::Yes);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    w.on_QuestionMessage(QStringLiteral("Q"), QStringLiteral("text"), &answer);
    EXPECT_EQ(answer, QMessageBox::Yes);
    scriptedDialogs().answerMessage(QStringLiteral("^OpenGl Error$"),
        QStringLiteral("^Hardware rendering failed with error: OpenGL broke$"), QMessageBox::Yes);
    Settings::getInstance()->setHardwareRendering(true);
    w.showOpenGlErrorMessage(QStringLiteral("OpenGl Error"), QStringLiteral("OpenGL broke"));
    EXPECT_FALSE(Settings::getInstance()->getHardwareRendering());
    scriptedDialogs().verifyAndReset();
}

TEST_F(MainWindowTest, ManagersKeepOneActiveArea)
{
    MainWindow& w = make();
    ASSERT_NE(areaOf(IO), nullptr);
    areaOf(IO)->select();
    EXPECT_TRUE(areaOf(IO)->isSelected());
    ScriptedSource source(QStringLiteral("src"));
    source.setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 5));
    source.openNow();
    controllerOf(w)->registerSource(&source);
    controllerOf(w)->addPlot(QStringLiteral("view"), &source);
    QApplication::processEvents();
    ToolWindowManagerArea* plotArea = plotAreaOf(w)->areas().value(0);
    ASSERT_NE(plotArea, nullptr);
    plotArea->select();
    EXPECT_TRUE(plotArea->isSelected());
    EXPECT_FALSE(areaOf(IO)->isSelected());
    areaOf(Properties)->select();
    EXPECT_FALSE(plotArea->isSelected());
    window.reset();
}

TEST_F(MainWindowTest, ClosedToolWindowGoesWithTheWindow)
{
    make();
    QPointer<QWidget> cursors = tool(Cursors);
    manager()->removeToolWindow(cursors);
    ASSERT_TRUE(cursors);
    EXPECT_EQ(cursors->parent(), nullptr);
    window.reset();
    EXPECT_FALSE(cursors); // deleted by the window, not leaked
    EXPECT_EQ(MainWindow::getInstance(nullptr), nullptr);
}

TEST_F(MainWindowTest, SingleInstance)
{
    EXPECT_EQ(MainWindow::getInstance(nullptr), nullptr);
    MainWindow* made = MainWindow::getInstance(&parser);
    window.reset(made);
    EXPECT_EQ(MainWindow::getInstance(nullptr), made);
    EXPECT_EQ(MainWindow::getInstance(&parser), made);
    window.reset();
    EXPECT_EQ(MainWindow::getInstance(nullptr), nullptr);
}

namespace {

// The configuration tool's stand-in plug-in, with the IOs given and an init that succeeds.
DataSource* standInWith(const QStringList& ios)
{
    for (DataSource* plugin : DataPluginLoader::getInstance()->getPlugins()) {
        if (QLatin1String(plugin->metaObject()->className()) == QLatin1String("DataPluginZYVConfig")) {
            QMetaObject::invokeMethod(plugin, "setIOs", Q_ARG(QStringList, ios), Q_ARG(int, 11));
            QMetaObject::invokeMethod(
                plugin, "setInitFailure", Q_ARG(QString, QString()), Q_ARG(QString, QString()));
            return plugin;
        }
    }
    return nullptr;
}

// A second instance's message as it sends it: its argument list, program first, in a
// QDataStream.
QByteArray messageOf(const QStringList& arguments)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << (QStringList { QStringLiteral("/opt/Scopelix/scopelix") } + arguments);
    return bytes;
}

// The names of the IOs a view shows as their source gave them, in its order.
QStringList channelsOf(MyCustomPlot* plot)
{
    QStringList names;
    for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
        if (const QSharedPointer<MyChannel> channel = weak.toStrongRef()) {
            for (const QSharedPointer<MyIO>& io : channel->getInputs())
                names << io->getOriginalName();
        }
    }
    return names;
}

} // namespace

TEST_F(MainWindowTest, ReceivedMessageAddsTheOnlineIOs)
{
    StartUp::addCommandLineOptions(parser);
    MainWindow& w = make();
    ASSERT_NE(standInWith({ QStringLiteral("a"), QStringLiteral("b c") }), nullptr);
    Controller* controller = controllerOf(w);

    struct Row
    {
        const char* name;
        QStringList arguments;
        QStringList shown;
    };
    const std::vector<Row> rows {
        { "list with an empty name and a blank",
            { QStringLiteral("--showOnlineIO"), QStringLiteral("a,,b c"),
                QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://x") },
            { QStringLiteral("a"), QStringLiteral("b c") } },
        { "positionals and a batch option ignored",
            { QStringLiteral("--saveCSV"), QDir::temp().filePath(QStringLiteral("never.csv")),
                QStringLiteral("source.pad"), QStringLiteral("selection.chs"),
                QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://x"),
                QStringLiteral("--showOnlineIO"), QStringLiteral("b c") },
            { QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("b c") } },
    };
    for (const Row& row : rows) {
        MessageCapture log;
        expectBusyDialog();
        w.receivedMessage(1, messageOf(row.arguments));
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^receivedMessage ")), 1) << row.name;
        ASSERT_EQ(controller->getPlots().size(), 1u) << row.name;
        EXPECT_EQ(channelsOf(controller->getPlots().front()), row.shown) << row.name;
        EXPECT_EQ(controller->getPlots().front()->getDataSource()->getName(),
            QStringLiteral("grpc://x"));
        EXPECT_TRUE(w.isVisible()) << row.name;
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("never.csv"))));
    controller->closeSource(QStringLiteral("grpc://x"));
}

TEST_F(MainWindowTest, ReceivedMessageThatWouldEndTheProgramIsNotActedOn)
{
    StartUp::addCommandLineOptions(parser);
    MainWindow& w = make();
    ASSERT_NE(standInWith({ QStringLiteral("a") }), nullptr);
    const QStringList connection { QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://x"),
        QStringLiteral("--showOnlineIO"), QStringLiteral("a") };
    struct Row
    {
        const char* name;
        QByteArray message;
    };
    const std::vector<Row> rows {
        { "--help", messageOf(connection + QStringList { QStringLiteral("--help") }) },
        { "-h", messageOf(QStringList { QStringLiteral("-h") } + connection) },
        { "--help-all", messageOf(connection + QStringList { QStringLiteral("--help-all") }) },
        { "--version", messageOf(connection + QStringList { QStringLiteral("--version") }) },
        { "-v", messageOf(connection + QStringList { QStringLiteral("-v") }) },
        { "an unknown option", messageOf(connection + QStringList { QStringLiteral("--bogus") }) },
        { "a missing value", messageOf({ QStringLiteral("--ZyvConfigConnection") }) },
        { "no argument list", QByteArrayLiteral("scopelix.exe  --ZyvConfigConnection grpc://x") },
        { "an empty list", [] {
              QByteArray bytes;
              QDataStream stream(&bytes, QIODevice::WriteOnly);
              stream << QStringList();
              return bytes;
          }() },
        { "a count of 2^32 - 1", QByteArray::fromHex("ffffffff00000002") },
    };
    for (const Row& row : rows) {
        MessageCapture log;
        w.receivedMessage(1, row.message);
        EXPECT_GE(log.count(QtWarningMsg, QStringLiteral("receivedMessage")), 1) << row.name;
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^addOnlineIOs")), 0) << row.name;
        EXPECT_TRUE(controllerOf(w)->getPlots().empty()) << row.name;
        EXPECT_TRUE(w.isVisible()) << row.name;
    }
}

TEST_F(MainWindowTest, ReceivedMessageWaitsForTheOneBeingHandled)
{
    StartUp::addCommandLineOptions(parser);
    MainWindow& w = make();
    ASSERT_NE(standInWith({ QStringLiteral("a"), QStringLiteral("b") }), nullptr);
    MessageCapture log;
    int handledDuringTheFirst = -1;
    // The second message comes while the first one's busy dialog runs its event loop.
    scriptedDialogs().driveExec(QString(), QStringLiteral("^QProgressDialog$"), [&](QDialog&) {
        w.receivedMessage(2,
            messageOf({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://x"),
                QStringLiteral("--showOnlineIO"), QStringLiteral("b") }));
        handledDuringTheFirst = log.count(QtInfoMsg, QStringLiteral("^receivedMessage "));
        return int(QDialog::Rejected);
    });
    w.receivedMessage(1,
        messageOf({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://x"),
            QStringLiteral("--showOnlineIO"), QStringLiteral("a") }));
    EXPECT_EQ(handledDuringTheFirst, 1) << "the second waited";
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^addOnlineIOs")), 2);
    ASSERT_EQ(controllerOf(w)->getPlots().size(), 1u);
    EXPECT_EQ(channelsOf(controllerOf(w)->getPlots().front()),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    controllerOf(w)->closeSource(QStringLiteral("grpc://x"));
}

namespace {

// What a batch run's end leaves in the process, taken back when the guard goes: the closing
// window removes the message handler, and its request to quit (QCoreApplication::exit with no
// event loop running) stays with the application, so that every later event loop (a modal box, a
// dialog's exec) would return at once. A turn of the application's own loop clears that request.
class BatchEndGuard
{
public:
    BatchEndGuard()
        : mHandler(qInstallMessageHandler(nullptr))
    {
        qInstallMessageHandler(mHandler);
    }
    ~BatchEndGuard()
    {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        qInstallMessageHandler(mHandler);
    }
    BatchEndGuard(const BatchEndGuard&) = delete;
    BatchEndGuard& operator=(const BatchEndGuard&) = delete;

private:
    QtMessageHandler mHandler;
};

// A file of the folder with these bytes; its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

} // namespace

TEST_F(MainWindowTest, ARunThatStaysOpenGetsTheProgramsOwnDialogsBack)
{
    const BatchEndGuard batchEnd;
    // The batch dialogs answer for nobody: a run whose window stays open for a user after its
    // picture must show that user real boxes, file dialogs and menus again.
    QTemporaryDir dir;
    const QString csv = writeFile(dir, QStringLiteral("d.csv"), "t,a\n0,1\n0.5,3\n1,2\n");
    const QString chs = writeFile(dir, QStringLiteral("d.chs"),
        "[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t{0,1}\nFourier=0\nHistogram=0\nSynchronized=0\n");
    const int loopResult = 7;

    struct Case
    {
        const char* name;
        QString png;
        QString csv;
        bool loopRuns;
        int status;
        bool display = true;
    };
    const Case cases[] = {
        { "picture alone", dir.filePath(QStringLiteral("a.png")), QString(), true, loopResult },
        { "picture and samples", dir.filePath(QStringLiteral("b.png")),
            dir.filePath(QStringLiteral("b.csv")), false, 0 },
        { "picture not written", dir.path(), QString(), false, MainWindow::NotWritten },
        // Nobody could close a window without a display: the run ends with its picture.
        { "picture alone without a display", dir.filePath(QStringLiteral("c.png")), QString(),
            false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        StartUp::CommandLine line;
        line.positionals = QStringList { csv, chs };
        line.pngFile = c.png;
        line.csvFile = c.csv;
        line.batch = true;
        line.display = c.display;
        // As main does before it makes the window.
        BatchDialogs batch;
        Dialogs* const before = Dialogs::install(&batch);
        int loops = 0;
        bool batchInLoop = true;
        bool productionInLoop = false;
        const int status = StartUp::runCommandLine(
            *window, line, [] {},
            [&] {
                ++loops;
                batchInLoop = dynamic_cast<BatchDialogs*>(&Dialogs::get()) != nullptr;
                productionInLoop = dynamic_cast<ProductionDialogs*>(&Dialogs::get()) != nullptr;
                return loopResult;
            });
        const bool batchAfter = &Dialogs::get() == &batch;
        Dialogs::install(before);

        EXPECT_EQ(status, c.status);
        EXPECT_EQ(loops, c.loopRuns ? 1 : 0);
        EXPECT_EQ(QFileInfo(c.png).isFile(), c.status != MainWindow::NotWritten);
        if (c.loopRuns) {
            EXPECT_FALSE(batchInLoop);
            EXPECT_TRUE(productionInLoop);
        } else {
            // The run ends: nothing was put to a user on the way out.
            EXPECT_TRUE(batchAfter);
        }
        // The window goes as a closed one does: its sources first.
        const std::vector<DataSource*> open = controllerOf(*window)->getSources();
        for (DataSource* source : open)
            controllerOf(*window)->closeSource(source->getName());
        window.reset();
    }
}

// A window run whose channel selection is refused (missing, no regular file, a name the
// system's encoding does not hold) opens its window without a view, and the log says why, as it
// says why a data file is refused: the user who finds no view has the reason.
TEST_F(MainWindowTest, ASelectionRefusedOnAWindowRunIsLogged)
{
    QTemporaryDir dir;
    const QString csv = writeFile(dir, QStringLiteral("d.csv"), "t,a\n0,1\n0.5,3\n1,2\n");
    const QString fifo = dir.filePath(QStringLiteral("fifo.chs"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = dir.filePath(QStringLiteral("missing.chs"));
    struct Case
    {
        const char* name;
        QString chs;
        QString lostChs; // as StartUp::lostName shows it; empty: the name is whole
        QString line;
    };
    const Case cases[] = {
        { "missing", missing, QString(),
            QStringLiteral("No Plot selected: the channel selection file %1 does not exist")
                .arg(missing) },
        { "a FIFO", fifo, QString(),
            QStringLiteral("No Plot selected: the channel selection file %1 is no regular file")
                .arg(fifo) },
        { "a name not in the encoding", dir.filePath(QStringLiteral("d\uFFFDl.chs")),
            dir.filePath(QStringLiteral("d\\xd6l.chs")),
            QStringLiteral("No Plot selected: the channel selection file %1: the name is not "
                           "valid in the system's encoding")
                .arg(dir.filePath(QStringLiteral("d\\xd6l.chs"))) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        StartUp::CommandLine line;
        line.positionals = QStringList { csv, c.chs };
        line.lostPositionals = QStringList { QString(), c.lostChs };
        // The data file opens behind its busy dialog, which its read ends; a name the encoding
        // does not hold opens nothing.
        if (c.lostChs.isEmpty()) {
            scriptedDialogs().driveExec(QString(), QStringLiteral("^QProgressDialog$"),
                [](QDialog& dialog) { return ScriptedDialogs::run(dialog); });
        }
        const MessageCapture log;
        int loops = 0;
        const int status = StartUp::runCommandLine(
            *window, line, [] {}, [&loops] {
                ++loops;
                return 0;
            });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(loops, 1) << "the window stays open";
        EXPECT_EQ(log.count(QtWarningMsg,
                      QLatin1Char('^') + QRegularExpression::escape(c.line) + QLatin1Char('$')),
            1)
            << log.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(controllerOf(*window)->getSelectedDock(), nullptr) << "no view";
        scriptedDialogs().verifyAndReset();
        const std::vector<DataSource*> open = controllerOf(*window)->getSources();
        for (DataSource* source : open)
            controllerOf(*window)->closeSource(source->getName());
        window.reset();
    }
}

// The platforms a run asks Qt for: those Qt would try by itself, then the offscreen platform for
// where no display opens. Qt takes "-platform" with one dash or two over the environment, tries
// the environment's list in its order, and where that is empty "wayland" before "xcb" in a
// Wayland session. Where the user names a platform or already lets the run go without a display,
// nothing changes.
TEST(StartUpPlatform, QtsOwnChoiceThenTheOffscreenPlatform)
{
    struct Row
    {
        const char* name;
        QStringList arguments;
        const char* environment;
        const char* session;
        const char* platforms;
        // Whether an X display is what Qt tries first.
        bool xcbFirst;
    };
    const QString program = QStringLiteral("scopelix");
    const QString platform = QStringLiteral("-platform");
    const QString xcb = QStringLiteral("xcb");
    const Row rows[] = {
        { "nothing set", { program }, "", "", "xcb;offscreen", true },
        { "an X11 session", { program }, "", "x11", "xcb;offscreen", true },
        { "a Wayland session", { program }, "", "wayland", "wayland;xcb;offscreen", false },
        { "the environment's platform", { program }, "xcb", "wayland", "xcb;offscreen", true },
        { "the environment's list", { program }, "wayland;xcb", "", "wayland;xcb;offscreen",
            false },
        { "offscreen asked for", { program }, "offscreen", "", "", false },
        { "minimal in the list", { program }, "xcb;minimal", "", "", true },
        { "an argument with one dash", { program, platform, xcb }, "", "", "", true },
        { "an argument with two dashes", { program, QStringLiteral("--platform"), xcb }, "", "", "",
            true },
        { "an argument over the environment", { program, platform, QStringLiteral("offscreen") },
            "xcb", "", "", false },
        { "the platform with its options", { program }, "xcb:nograb", "", "xcb:nograb;offscreen",
            true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartUp::platformWithFallback(row.arguments, QByteArray(row.environment),
                      QByteArray(row.session)),
            QByteArray(row.platforms));
        EXPECT_EQ(
            StartUp::xcbFirst(row.arguments, QByteArray(row.environment), QByteArray(row.session)),
            row.xcbFirst);
    }
    // The argument, with two dashes too, says whether the display's threads are waited for.
    for (const QString& option : { platform, QStringLiteral("--platform") }) {
        SCOPED_TRACE(option.toStdString());
        EXPECT_TRUE(StartUp::onDesktopPlatform({ program, option, xcb }));
        EXPECT_FALSE(StartUp::onDesktopPlatform({ program, option, QStringLiteral("offscreen") }));
    }
}

// The X display a run connects to is the last "-display" (one dash or two) of its command
// line, else DISPLAY.
TEST(StartUpDisplay, TheDisplayNamedLastIsTheOne)
{
    const QByteArray program = "scopelix";
    const struct
    {
        const char* name;
        QList<QByteArray> arguments;
        const char* environment;
        const char* display;
    } rows[] = {
        { "the environment's", { program, "a.pad" }, ":3", ":3" },
        { "the command line's", { program, "-display", "h:1", "a.pad" }, ":3", "h:1" },
        { "two dashes, the last one", { program, "--display", "h:1", "-display", ":7" }, "", ":7" },
        { "an option without its value", { program, "a.pad", "-display" }, ":3", ":3" },
        { "none", { program }, "", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartUp::xDisplayName(row.arguments, QByteArray(row.environment)),
            QByteArray(row.display));
    }
}

namespace {

// What probeXDisplay answers, or nothing where it has not answered within boundMs: a probe that
// lost its own time-out fails its row instead of holding the test binary. The probe's thread is
// left to end once the listeners it waits on are gone.
std::optional<StartUp::DisplayAnswer> probedWithin(
    const QByteArray& display, int waitMs, int boundMs)
{
    auto answer = std::make_shared<std::promise<StartUp::DisplayAnswer>>();
    std::future<StartUp::DisplayAnswer> answered = answer->get_future();
    std::thread([answer, display, waitMs] {
        answer->set_value(StartUp::probeXDisplay(display, waitMs));
    }).detach();
    if (answered.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready)
        return std::nullopt;
    return answered.get();
}

} // namespace

// A display is given a bounded time to answer the start of a connection whole, as Qt's library
// reads it: 8 bytes, then the data whose length in 4-byte units they announce. One that answers
// whole (even to refuse the program) answers; one that takes the connection and never answers,
// or answers in part, is silent; one whose answer begins with no byte of the X protocol's (0
// refused, 1 accepted, 2 authenticate) is no X display, at once, without waiting for the rest;
// one that nobody listens for, that closes before its answer is whole, or whose name is no
// display tried here, is absent, at once. The local socket is the abstract one, as Qt's xcb
// library tries it first.
TEST(StartUpDisplay, ADisplayIsGivenABoundedTimeToAnswer)
{
    using Answer = StartUp::DisplayAnswer;
    using Listener = XDisplayListener;
    const Listener tcpSilent(Listener::Tcp);
    const Listener localSilent(Listener::Local);
    const Listener tcpAnswering(Listener::Tcp, true);
    const Listener localAnswering(Listener::Local, true);
    // "Failed" with a reason of 5 bytes padded to 8: two 4-byte units of data.
    const QByteArray reasoned =
        QByteArray("\0\x05\x0b\0\0\0\x02\0", 8) + QByteArray("Nope!\0\0\0", 8);
    const Listener tcpReasoned(Listener::Tcp, { reasoned }, Listener::Close);
    const Listener tcpOneByte(Listener::Tcp, { QByteArray("\x01") }, Listener::KeepOpen);
    const Listener localOneByte(Listener::Local, { QByteArray("\x01") }, Listener::KeepOpen);
    const Listener tcpDataMissing(Listener::Tcp, { reasoned.left(8) + "Nop" }, Listener::KeepOpen);
    const Listener tcpNoX(
        Listener::Tcp, { QByteArray("SSH-2.0-OpenSSH_9.2\r\n") }, Listener::KeepOpen);
    const Listener tcpClosedEarly(Listener::Tcp, { QByteArray("\x01\0\x0b") }, Listener::Close);
    // One byte that begins no answer of the X protocol, and then nothing: that byte decides.
    const Listener tcpBell(Listener::Tcp, { QByteArray("\x07") }, Listener::KeepOpen);
    const Listener localThree(Listener::Local, { QByteArray("\x03") }, Listener::KeepOpen);
    for (const Listener* listener :
        { &tcpSilent, &localSilent, &tcpAnswering, &localAnswering, &tcpReasoned, &tcpOneByte,
            &localOneByte, &tcpDataMissing, &tcpNoX, &tcpClosedEarly, &tcpBell, &localThree })
        ASSERT_GE(listener->number(), 0) << "no display number free";
    // A port bound and not listening: its connections are refused.
    const int refused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(refused, 0);
    const auto closeRefused = qScopeGuard([refused] { ::close(refused); });
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(refused, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(refused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int refusedPort = ntohs(address.sin_port);

    const auto number = [](const Listener& listener) {
        return QByteArray::number(listener.number());
    };
    const auto tcp = [&number](
                         const Listener& listener) { return "127.0.0.1:" + number(listener); };
    // A silent display is waited for this long; the others answer (or are absent) long before
    // the wait given to them ends, which is no bound a slow machine could reach. Each probe's
    // answer is waited for within a bound of its own, well short of the long wait: a probe that
    // waits for more than it was given fails its row.
    constexpr int shortWait = 200;
    constexpr int longWait = 600000;
    constexpr int probeBound = 60000;
    const struct
    {
        const char* name;
        QByteArray display;
        int waitMs;
        Answer answer;
    } rows[] = {
        { "TCP, silent", tcp(tcpSilent), shortWait, Answer::Silent },
        { "TCP with a screen, silent", tcp(tcpSilent) + ".0", shortWait, Answer::Silent },
        { "TCP named by its protocol, silent", "tcp/" + tcp(tcpSilent), shortWait, Answer::Silent },
        { "local, silent", ":" + number(localSilent), shortWait, Answer::Silent },
        { "local named unix, silent", "unix:" + number(localSilent) + ".0", shortWait,
            Answer::Silent },
        { "TCP, one byte of an answer", tcp(tcpOneByte), shortWait, Answer::Silent },
        { "local, one byte of an answer", ":" + number(localOneByte), shortWait, Answer::Silent },
        { "TCP, an answer without the whole of its data", tcp(tcpDataMissing), shortWait,
            Answer::Silent },
        { "TCP, answering", tcp(tcpAnswering), longWait, Answer::Answers },
        { "local, answering", ":" + number(localAnswering), longWait, Answer::Answers },
        { "TCP, a refusal with its reason", tcp(tcpReasoned), longWait, Answer::Answers },
        { "TCP, no X display", tcp(tcpNoX), longWait, Answer::NoXDisplay },
        { "TCP, a first byte of no X display's, then nothing", tcp(tcpBell), longWait,
            Answer::NoXDisplay },
        { "local, a first byte of no X display's, then nothing", ":" + number(localThree), longWait,
            Answer::NoXDisplay },
        { "TCP, closed before the answer is whole", tcp(tcpClosedEarly), longWait, Answer::Absent },
        { "TCP, refused", "127.0.0.1:" + QByteArray::number(refusedPort - 6000), longWait,
            Answer::Absent },
        { "no number", "127.0.0.1:x", longWait, Answer::Absent },
        { "no colon", "display", longWait, Answer::Absent },
        { "DECnet", "host::0", longWait, Answer::Absent },
        { "empty", "", longWait, Answer::Absent },
    };
    ASSERT_GT(refusedPort, 6000) << "the port given is below the X displays' ports";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Answer> answer = probedWithin(row.display, row.waitMs, probeBound);
        ASSERT_TRUE(answer.has_value())
            << "the probe did not answer within " << probeBound << " ms";
        EXPECT_EQ(*answer, row.answer);
    }
}

// The start of the platform is watched for a stall: where what tells the watched thread's
// progress stays as it is for the whole bound, the watch says so, once; where it changes, the
// watch never does, however long it watches; where it is not known, the time alone counts. A
// watch that ends before its bound says nothing. The watch is counted in its own samples of the
// progress, not in time: each sample comes at least one step after the one before.
TEST(StartUpDisplay, AStartThatMakesNoProgressIsToldOnce)
{
    constexpr int waitMs = 100;
    // A step is a fiftieth of the bound: this many samples span the bound three times over.
    constexpr int samplesOverTheBound = 150;
    constexpr int hangBoundMs = 60000;
    const struct
    {
        const char* name;
        // What the n-th sample of the progress reads.
        std::function<QByteArray(int)> progress;
        bool stalls;
    } rows[] = {
        { "no progress", [](int) { return QByteArrayLiteral("4 0 1"); }, true },
        { "progress at every sample", [](int n) { return QByteArray::number(n); }, false },
        { "progress not known", [](int) { return QByteArray(); }, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::mutex mutex;
        std::condition_variable changed;
        int samples = 0;
        int stalls = 0;
        {
            const StartUp::PlatformStartWatch watch(
                waitMs,
                [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    changed.notify_all();
                    return row.progress(samples++);
                },
                [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++stalls;
                    changed.notify_all();
                });
            ASSERT_TRUE(watch.watching());
            std::unique_lock<std::mutex> lock(mutex);
            const bool reached = changed.wait_for(lock, std::chrono::milliseconds(hangBoundMs),
                [&] { return stalls > 0 || samples > samplesOverTheBound; });
            ASSERT_TRUE(reached) << "the watch neither sampled nor said anything";
        }
        // The watch has ended: what it said stands.
        EXPECT_EQ(stalls, row.stalls ? 1 : 0);
    }
    int early = 0;
    {
        const StartUp::PlatformStartWatch watch(600000, [&early] { ++early; });
        EXPECT_TRUE(watch.watching());
    }
    EXPECT_EQ(early, 0) << "a watch that ended before its bound";
}

// The thread that makes the watch is watched as the system runs it: one that waits for an
// answer that does not come (as Qt's library waits for a display that holds its connection) is
// told, and the answer the watch then gives ends its wait.
TEST(StartUpDisplay, AThreadThatWaitsForAnAnswerIsToldAsHeld)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const auto closePair = qScopeGuard([&pair] {
        ::close(pair[0]);
        ::close(pair[1]);
    });
    auto told = std::make_shared<std::promise<bool>>();
    std::future<bool> result = told->get_future();
    std::thread waiting([told, &pair] {
        std::atomic<int> stalls { 0 };
        {
            const StartUp::PlatformStartWatch watch(200, [&stalls, &pair] {
                ++stalls;
                (void)!::write(pair[1], "x", 1);
            });
            char answer = 0;
            (void)!::read(pair[0], &answer, 1);
        }
        told->set_value(stalls == 1);
    });
    const bool ended = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) {
        // Release the thread so that the binary ends with the failure.
        (void)!::write(pair[1], "x", 1);
    }
    waiting.join();
    ASSERT_TRUE(ended) << "the held thread was not told within 60 s";
    EXPECT_TRUE(result.get());
}

// A run started again in place of one whose platform's connection stalled finds the display in
// its environment, as the process it replaced left it there; a value left for another process
// (one this program started) names none.
TEST(StartUpDisplay, TheStalledDisplayIsHandedToTheSameProcessOnly)
{
    const struct
    {
        const char* name;
        QByteArray value;
        qint64 process;
        QByteArray display;
    } rows[] = {
        { "this process's", StartUp::unansweredDisplayValue(4242, "127.0.0.1:7.0"), 4242,
            "127.0.0.1:7.0" },
        { "the local socket's", "17::3", 17, ":3" },
        { "another process's", StartUp::unansweredDisplayValue(4242, ":7"), 4243, "" },
        { "a longer number", "42421::7", 4242, "" },
        { "no process", ":7", 4242, "" },
        { "none", "", 4242, "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartUp::unansweredDisplay(row.value, row.process), row.display);
    }
}

// What is written to stderr while the platform starts is caught: more than a pipe holds never
// holds the writer, the first bytes are kept and the others counted. Given back, stderr is the
// descriptor it was, for the program's own words, and what was caught before is still taken.
TEST(StartUpStderr, WhatTheStartWritesToStderrIsCaughtWithoutHoldingTheWriter)
{
    // stderr is a pipe of the test's own meanwhile, so that what reaches it is seen.
    int own[2] = { -1, -1 };
    ASSERT_EQ(::pipe2(own, O_CLOEXEC | O_NONBLOCK), 0);
    const int before = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(before, 0);
    ASSERT_GE(::dup2(own[1], STDERR_FILENO), 0);
    const auto restore = qScopeGuard([&] {
        ::dup2(before, STDERR_FILENO);
        ::close(before);
        ::close(own[0]);
        ::close(own[1]);
    });
    constexpr std::size_t kept = 1000;
    // Four times what a pipe holds by default (64 KiB), in printable bytes.
    constexpr std::size_t written = 4 * 65536;
    QByteArray words(int(written), ' ');
    for (std::size_t i = 0; i < written; ++i)
        words[int(i)] = char('a' + i % 26);
    std::size_t passedOver = 0;
    QByteArray caught;
    {
        StartUp::StderrCapture capture(kept);
        ASSERT_TRUE(capture.capturing());
        // The writer runs on a thread of its own and is waited for within a bound: a capture
        // whose full pipe holds it fails here, where the thread is left behind.
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> finished = done->get_future();
        std::thread([done, words] {
            std::size_t at = 0;
            while (at < std::size_t(words.size())) {
                const ssize_t n =
                    ::write(STDERR_FILENO, words.constData() + at, std::size_t(words.size()) - at);
                if (n < 0 && errno != EINTR)
                    break;
                at += n > 0 ? std::size_t(n) : 0;
            }
            done->set_value(at == std::size_t(words.size()));
        }).detach();
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the writer was held";
        EXPECT_TRUE(finished.get());
        capture.giveBack();
        EXPECT_FALSE(capture.capturing());
        ASSERT_EQ(::write(STDERR_FILENO, "own\n", 4), 4);
        caught = capture.take(&passedOver);
    }
    EXPECT_EQ(caught, words.left(int(kept)));
    EXPECT_EQ(passedOver, written - kept);
    ASSERT_EQ(::write(STDERR_FILENO, "after\n", 6), 6);
    char reached[64];
    const ssize_t n = ::read(own[0], reached, sizeof reached);
    EXPECT_EQ(QByteArray(reached, int(std::max<ssize_t>(n, 0))), QByteArray("own\nafter\n"));
}

// What the program's parser reads of a command line before the application is made: Qt takes
// its own options out, with one dash or two, with their values, and those of every platform, for
// it is not yet known which one runs. A run that only answers is made on the offscreen platform
// with the rest of its command line as it was, bytes and all.
TEST(StartUpArguments, QtsOwnOptionsAreLeftOutAndAnAnswerIsMadeOffscreen)
{
    struct Row
    {
        const char* name;
        QList<QByteArray> arguments;
        QList<QByteArray> own;
    };
    const QByteArray program = "scopelix";
    const Row rows[] = {
        { "none", { program, "a.pad", "--saveCSV", "o.csv" },
            { program, "a.pad", "--saveCSV", "o.csv" } },
        { "the platform with its value", { program, "-platform", "xcb", "--help" },
            { program, "--help" } },
        { "two dashes", { program, "--platform", "offscreen", "a.pad" }, { program, "a.pad" } },
        { "a style with '=' and switches",
            { program, "-style=fusion", "-reverse", "--nograb", "-v" }, { program, "-v" } },
        { "the xcb platform's own and the window's",
            { program, "-display", ":1", "-geometry", "10x10", "-name", "n", "--bogus" },
            { program, "--bogus" } },
        { "a value at the end", { program, "a.pad", "-platform" }, { program, "a.pad" } },
        { "a value that looks like an option", { program, "-title", "--help", "a.pad" },
            { program, "a.pad" } },
        { "a name not in the encoding", { program, "-session", "s", "d\xd6l.pad" },
            { program, "d\xd6l.pad" } },
        { "three dashes are no option of Qt's", { program, "---platform", "x" },
            { program, "---platform", "x" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartUp::withoutQtOptions(row.arguments), row.own);
        const QList<QByteArray> answering =
            QList<QByteArray> { program, "-platform", "offscreen" } + row.own.mid(1);
        EXPECT_EQ(StartUp::answeringArguments(row.arguments), answering);
    }
}

// A name whose bytes the system's encoding (UTF-8 here) does not decode comes out of the
// command line as another name. The program's parser finds it as it finds every name, whether it
// stands alone or after "=", and shows it as its bytes; a name the encoding holds, a literal
// U+FFFD among them, is no lost name.
TEST(StartUpArguments, ANameTheEncodingDoesNotGiveBackIsFound)
{
    ASSERT_EQ(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
    const QByteArray program = "scopelix";
    struct Row
    {
        const char* name;
        QList<QByteArray> arguments;
        QStringList positionals;
        QString chs;
        QString png;
        QString csv;
    };
    const Row rows[] = {
        { "names the encoding holds",
            { program, "d\xc3\xa4l.pad", "\xef\xbf\xbd.chs", "--saveCSV", "o.csv" },
            { QString(), QString() }, QString(), QString(), QString() },
        { "a Latin-1 byte in each kind",
            { program, "d\xd6l.pad", "--channel-selection-file", "s\xd6l.chs",
                "--savePNG=p\xd6.png", "--saveCSV", "\xd6" },
            { QStringLiteral("d\\xd6l.pad") }, QStringLiteral("s\\xd6l.chs"),
            QStringLiteral("p\\xd6.png"), QStringLiteral("\\xd6") },
        { "the second positional, after a name the encoding holds",
            { program, "d\xc3\xa4l.pad", "s\xd6\xc3\xa4.chs", "--saveCSV=o.csv" },
            { QString(), QStringLiteral("s\\xd6\u00e4.chs") }, QString(), QString(), QString() },
        // Qt's decoder drops a byte order mark at the start, and reads an encoded surrogate as
        // U+FFFD.
        { "a byte order mark at the start, an encoded surrogate",
            { program, "\xef\xbb\xbf\x61.pad", "--saveCSV", "\xed\xa0\x80x.csv" },
            { QStringLiteral("\\xef\\xbb\\xbfa.pad") }, QString(), QString(),
            QStringLiteral("\\xed\\xa0\\x80x.csv") },
        { "a control character too", { program, "\x1b\xd6" }, { QStringLiteral("\\x1b\\xd6") },
            QString(), QString(), QString() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList decoded;
        for (const QByteArray& argument : row.arguments)
            decoded << QString::fromLocal8Bit(argument);
        StartUp::CommandLine line;
        StartUp::findLostNames(decoded, row.arguments, &line);
        EXPECT_EQ(line.lostPositionals, row.positionals);
        EXPECT_EQ(line.lostChsFile, row.chs);
        EXPECT_EQ(line.lostPngFile, row.png);
        EXPECT_EQ(line.lostCsvFile, row.csv);
    }
}

namespace {

// A view's item that runs out of memory the first time a picture of the view is drawn (a painter
// without the screen's caches, as exports use), as memory that a picture just misses does; on
// the screen it draws nothing.
class ShortOfMemoryInAPicture : public QCPAbstractItem
{
public:
    // thrown counts the shortages; it outlives the view.
    ShortOfMemoryInAPicture(QCustomPlot* plot, int& thrown)
        : QCPAbstractItem(plot)
        , mThrown(thrown)
    {
    }
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override
    {
        if (mThrown == 0 && painter->modes().testFlag(QCPPainter::pmNoCaching)) {
            ++mThrown;
            throw std::bad_alloc();
        }
    }

private:
    int& mThrown;
};

} // namespace

// Memory that runs out while the picture is drawn fails the picture alone: the samples, which
// need no drawing, are still written, and the status is the picture's. The sources close before
// the window does, for closing needs memory too.
TEST_F(MainWindowTest, APictureThatRunsOutOfMemoryLeavesTheSamplesToExport)
{
    const BatchEndGuard batchEnd;
    QTemporaryDir dir;
    make();
    int thrown = 0;
    int views = 0;
    QObject::connect(
        controllerOf(*window), &Controller::dockAdded, window.get(), [&](MyDockWidget* dock) {
            if (dock->getPlot() && views++ == 0)
                new ShortOfMemoryInAPicture(dock->getPlot(), thrown);
        });
    StartUp::CommandLine line;
    line.positionals =
        QStringList { writeFile(dir, QStringLiteral("d.csv"), "t,a\n0,1\n0.5,3\n1,2\n"),
            writeFile(dir, QStringLiteral("d.chs"), "[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t\n") };
    line.pngFile = dir.filePath(QStringLiteral("p.png"));
    line.csvFile = dir.filePath(QStringLiteral("s.csv"));
    line.batch = true;
    line.display = false;
    BatchDialogs batch;
    Dialogs* const before = Dialogs::install(&batch);
    const MessageCapture log;
    const int status = StartUp::runCommandLine(
        *window, line, [] {}, [] { return 7; });
    Dialogs::install(before);

    EXPECT_EQ(views, 1);
    EXPECT_EQ(thrown, 1) << "the picture was drawn";
    EXPECT_EQ(status, MainWindow::NotWritten);
    EXPECT_EQ(log.count(QtWarningMsg,
                  QStringLiteral("^Failed to save %1: not enough memory$")
                      .arg(QRegularExpression::escape(line.pngFile))),
        1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("No Plot selected")), 0);
    EXPECT_FALSE(QFileInfo::exists(line.pngFile));
    // Every sample as trace text: quoted, "." decimals.
    QFile samples(line.csvFile);
    ASSERT_TRUE(samples.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        samples.readAll(), QByteArray("\"t\",\"a\"\n\"0\",\"1\"\n\"0.5\",\"3\"\n\"1\",\"2\"\n"));
    EXPECT_TRUE(controllerOf(*window)->getSources().empty());
    window.reset();
}
