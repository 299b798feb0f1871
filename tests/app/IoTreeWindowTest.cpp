// The IO tree in the main window: the context menus of each kind of item (texts, codes, icons,
// separators, check marks) read from the dialog seam, menus released after use, double-clicks
// (adding to the view, writing a configuration snapshot and handing it to the configuration
// tool or the desktop), the current item naming the File commands' source, the tree following
// the selected view, the New View and New Channel commands, and the filter field above the tree.

#include "WindowTestSupport.h"

#include "MessageCapture.h"
#include "SourceTestSupport.h"

#include "CustomTreeView.h"
#include "DataZyvScopelix.h"
#include "IOTreePanel.h"
#include "Locations.h"
#include "MyIOAction.h"
#include "TreeItemModel.h"
#include "sentry.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QSvgRenderer>
#include <QThread>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The pictures the menus may show, to name an action's icon by its resource.
QString iconName(const QIcon& icon)
{
    // Names an icon by rendering each listed resource at 16 by 16 and comparing it with the icon's
    // pixmap. Resources are re-rendered on each call, and the first match wins, so two entries
    // sharing ":/LowPass.svg" both print that name.
    if (icon.isNull())
        return QStringLiteral("none");
    static const char* const resources[] = { ":/Differential1.svg", ":/Differential2.svg",
        ":/Integral2.svg", ":/LowPass.svg", ":/HighPass.svg", ":/BandPass.svg", ":/BandStop.svg",
        ":/Delete.svg", ":/icons/collapse.svg", ":/icons/expand.svg" };
    const auto render = [](const QString& path) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(path);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    };
    const QImage shown =
        icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const char* resource : resources) {
        if (render(QLatin1String(resource)) == shown)
            return QLatin1String(resource);
    }
    return QStringLiteral("unknown");
}

// One line per entry: "-" for a separator, else "code text icon" and " [x]" / " [ ]" for a
// checkable entry, checked or not.
QStringList entries(QMenu& menu, const QString& name)
{
    // Reads a popped-up menu as lines. An action that is no MyIOAction is printed instead of
    // skipped, so it shows in the comparison. Each entry must name the menu's title and have the
    // menu as its QObject parent, which makes Qt delete the actions together with the menu.
    QStringList lines;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        auto* entry = qobject_cast<MyIOAction*>(action);
        if (!entry) {
            lines << QStringLiteral("not an IO action: ") + action->text();
            continue;
        }
        EXPECT_EQ(entry->name, name) << action->text().toStdString();
        EXPECT_EQ(action->parent(), &menu) << action->text().toStdString();
        // The code is printed as its integer value, matching the numbers in the expected tables.
        QString line = QString::number(int(entry->code)) + QLatin1Char(' ') + action->text()
            + QLatin1Char(' ') + iconName(action->icon());
        if (action->isCheckable())
            line += action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        lines << line;
    }
    return lines;
}

QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// The IO menu as the table of entries gives it.
const QStringList sIOMenu = lines({ "0 Add to Actual View none", "1 Add to New View none", "-",
    "23 Set as T none", "-", "4 Add First Differentation :/Differential1.svg",
    "5 Add Second Differentation :/Differential2.svg", "6 Add First Integration :/Integral2.svg",
    "-", "7 Add filtered: LowPass filtered :/LowPass.svg",
    "8 Add filtered: LowPass applied twice :/LowPass.svg", "9 Add filtered: HighPass :/HighPass.svg",
    "10 Add filtered: BandPass :/BandPass.svg", "11 Add filtered: BandRejection :/BandStop.svg",
    "-", "12 View Fast Fourier Transformation  none",
    "13 View Fourier Transformation (slower but more accurate) none", "14 View Histogram none" });
// Appended to the IO menu only for an IO that has IOs below it.
const QStringList sFolds = lines({ "-", "17 Collapse :/icons/collapse.svg",
    "18 Expand :/icons/expand.svg" });

// The source menu; checked is the view type whose entry is checked (0: none).
QStringList sourceMenu(int checked)
{
    // The view entries get codes 19 to 22, that is 18 + type for type 1 to 4. For example,
    // sourceMenu(2) ends in "20 View Flat none [x]", with the other three entries "[ ]"; 0 leaves
    // all four unchecked.
    QStringList menu = lines({ "16 Close :/Delete.svg", "17 Collapse :/icons/collapse.svg",
        "18 Expand :/icons/expand.svg", "-", "2 New View none", "3 New Channel none", "-" });
    const char* const views[] = { "View Tree", "View Flat", "View Flat without Raw", "View Type" };
    for (int type = 1; type <= 4; ++type)
        menu << QStringLiteral("%1 %2 none %3")
                    .arg(18 + type)
                    .arg(QLatin1String(views[type - 1]),
                        type == checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
    return menu;
}

class IoTreeWindow : public WindowTest
{
protected:
    // HOME is restored before its temporary folder is deleted, and the program folder is cleared
    // so later tests see the default again.
    void TearDown() override
    {
        homeVariable.reset();
        home.reset();
        MainWindow::setProgramFolder(QString());
        WindowTest::TearDown();
    }

    // Sets HOME to a folder of its own until the test ends, and returns it. The report client
    // keeps the report folder of the home it was first used in for the rest of the process, so it
    // is made before, in the binary's home, where later tests look for their reports.
    QString ownHome()
    {
        Sentry::getInstance();
        home = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(home->isValid());
        // The ScopedEnv keeps HOME changed until it is reset in TearDown.
        homeVariable = std::make_unique<ScopedEnv>("HOME", QFile::encodeName(home->path()));
        return home->path();
    }

    // A file-less source of ramps with these names, shown in the tree as view.
    ScriptedSource* source(const QString& name, const QStringList& ios, ViewType view)
    {
        // The view is set before showSource, so the branch is first built in that view. The events
        // are processed so the tree has its rows before at() searches it, and made keeps the
        // source for the fixture's lifetime.
        auto* made = new ScriptedSource(name);
        made->setIOs(ScriptedSource::ramps(ios, 11));
        made->setView(view);
        made->openNow();
        this->made.emplace_back(made);
        controller()->showSource(made, false);
        QApplication::processEvents();
        return made;
    }

    // The tree view's own model, so indices found through it are the ones the window's slots
    // receive.
    QAbstractItemModel* proxy() const { return panel<IOTreePanel>(*window)->view()->model(); }

    // The proxy's index of the item reached by display texts from a top-level item down.
    QModelIndex at(const QStringList& texts) const
    {
        // Walks down one level per text and takes the first row whose display text matches. A miss
        // records a test failure and returns an invalid index, and an empty list returns the
        // invalid root index.
        QModelIndex index;
        for (const QString& text : texts) {
            QModelIndex found;
            for (int row = 0; row < proxy()->rowCount(index); ++row) {
                const QModelIndex child = proxy()->index(row, 0, index);
                if (child.data().toString() == text) {
                    found = child;
                    break;
                }
            }
            if (!found.isValid()) {
                ADD_FAILURE() << "no item " << texts.join(QLatin1Char('/')).toStdString();
                return {};
            }
            index = found;
        }
        return index;
    }

    // The entries of the menu a right click on index pops up, with its title.
    QStringList menuOf(const QModelIndex& index, QString* title)
    {
        // The answer is registered before the click because the window shows its menu through the
        // dialog seam. The callback reads the menu while it still exists, and verifyAndReset fails
        // the test if no popup was requested.
        QStringList read;
        scriptedDialogs().answerPopup(QString(), QString(), [&](QMenu& menu) {
            *title = menu.title();
            read = entries(menu, menu.title());
        });
        window->on_treeViewIOs_released(index, Qt::RightButton);
        scriptedDialogs().verifyAndReset();
        return read;
    }

    // A zipped export of the snapshots given, opened through the controller.
    DataSource* openArchive(const std::vector<std::pair<QString, QByteArray>>& snapshots)
    {
        // The data file always comes first and holds the IOs t and x; the snapshot members follow
        // in the order given. A busy dialog is expected because showSourceProgress opens the file
        // through one.
        std::vector<std::pair<QString, QByteArray>> members { { QStringLiteral("Scopelix.txt"),
            "t,x\n0,1\n1,2\n" } };
        members.insert(members.end(), snapshots.begin(), snapshots.end());
        const QString file = path(QStringLiteral("trace.zyvscopelix"));
        EXPECT_TRUE(writeZip(file, members));
        expectBusyDialog();
        DataSource* opened = controller()->showSourceProgress(file, false, false);
        scriptedDialogs().verifyAndReset();
        EXPECT_TRUE(qobject_cast<DataZyvScopelix*>(opened));
        return opened;
    }

    // Names of the channels of the selected view, sorted.
    QStringList selectedChannels() const
    {
        // Empty when no view is selected. Channels already gone are skipped, and the names are
        // sorted so the order of adding does not matter.
        QStringList names;
        MyDockWidget* dock = controller()->getSelectedDock();
        MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
        if (!plot)
            return names;
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            if (const QSharedPointer<MyChannel> channel = weak.toStrongRef())
                names << channel->getName();
        }
        names.sort();
        return names;
    }

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<ScopedEnv> homeVariable;
};

// Waits (with events) until file exists; false after a generous bound.
bool waitForFile(const QString& file)
{
    // Polls every 10 ms while processing events for up to 30 seconds. The final existence check
    // makes a timeout return false.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(file) && timer.elapsed() < 30000) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return QFileInfo::exists(file);
}

} // namespace

// The menu depends on the item's kind. An IO with IOs below it ("A" over "A_B") gets the collapse
// and expand entries. A group ("G", from G_x and G_y) gets the source menu, checked for the
// source's Tree view. The title is the item's path joined with underscores, such as "s_A_B".
TEST_F(IoTreeWindow, MenusPerKindOfItem)
{
    source(QStringLiteral("s"), { QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("A_B"),
                                    QStringLiteral("G_x"), QStringLiteral("G_y") },
        ViewType::Tree);
    struct Case
    {
        const char* what;
        QStringList path;
        QString title;
        QStringList menu;
    };
    const std::vector<Case> cases = {
        { "IO without children", lines({ "s", "a" }), QStringLiteral("s_a"), sIOMenu },
        { "IO with children", lines({ "s", "A" }), QStringLiteral("s_A"), sIOMenu + sFolds },
        { "IO below an IO", lines({ "s", "A", "B" }), QStringLiteral("s_A_B"), sIOMenu },
        { "group", lines({ "s", "G" }), QStringLiteral("s_G"), sourceMenu(1) },
        { "source", lines({ "s" }), QStringLiteral("s"), sourceMenu(1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString title;
        EXPECT_EQ(menuOf(at(c.path), &title), c.menu);
        EXPECT_EQ(title, c.title);
    }
}

TEST_F(IoTreeWindow, ViewEntriesAreCheckedByTheSourcesViewType)
{
    ScriptedSource* s = source(QStringLiteral("s"), { QStringLiteral("a") }, ViewType::Flat);
    // The menu is built anew on each right click, so changing the view type between clicks must
    // move the check mark; type 0 checks no entry.
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        s->setView(ViewType(type));
        QString title;
        EXPECT_EQ(menuOf(at({ QStringLiteral("s") }), &title), sourceMenu(type));
    }
}

TEST_F(IoTreeWindow, SnapshotGetsTheSourceMenuWithItsPath)
{
    // The snapshot item gets the source menu, and its title joins the source name with the item's
    // accessible text, not its display text.
    DataSource* archive = openArchive({ { QStringLiteral("a.zyvcfg"), "a" } });
    ASSERT_TRUE(archive);
    archive->setView(ViewType::Type);
    QString title;
    EXPECT_EQ(menuOf(at({ QStringLiteral("trace.zyvscopelix"), QStringLiteral("a.zyvcfg") }), &title),
        sourceMenu(4));
    EXPECT_EQ(title, QStringLiteral("trace.zyvscopelix_filetype:snapshot"));
}

// After a warm-up round, 200 right clicks may leave no objects and no menu named "s_A" behind.
// click % 4 < 2 alternates pairs of group and IO clicks, while click % 2 picks the even clicks
// that run Expand. Each item is thus clicked both with and without a chosen entry.
TEST_F(IoTreeWindow, MenusAreReleasedAfterUse)
{
    source(QStringLiteral("s"), { QStringLiteral("A"), QStringLiteral("A_B"), QStringLiteral("G_x") },
        ViewType::Tree);
    const QModelIndex io = at({ QStringLiteral("s"), QStringLiteral("A") });
    const QModelIndex group = at({ QStringLiteral("s"), QStringLiteral("G") });
    // One round first: whatever a first use makes once (style objects, caches) is made.
    scriptedDialogs().answerPopup(QString(), QString());
    window->on_treeViewIOs_released(io, Qt::RightButton);
    // Menus and their actions go through deleteLater, so the deferred deletions are delivered
    // before the baseline count is taken.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    scriptedDialogs().verifyAndReset();
    const int before = window->findChildren<QObject*>().size();

    for (int click = 0; click < 200; ++click) {
        // Every other menu runs its "Expand" entry before it goes.
        const bool choose = click % 2 == 0;
        scriptedDialogs().answerPopup(QString(), QString(), [choose](QMenu& menu) {
            QAction* expand = ScriptedDialogs::action(menu, QStringLiteral("Expand"));
            ASSERT_TRUE(expand);
            if (choose)
                expand->trigger();
        });
        window->on_treeViewIOs_released(click % 4 < 2 ? group : io, Qt::RightButton);
        // The chosen entry runs once the menu is done with the click.
        QCoreApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Every registered answer was used, so each click popped up exactly one menu.
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    scriptedDialogs().verifyAndReset();
    EXPECT_EQ(window->findChildren<QObject*>().size(), before);
    EXPECT_TRUE(window->findChildren<QMenu*>(QStringLiteral("s_A")).isEmpty());
}

// A double click on an IO, a group or the source logs one "addToPlot" info line with that item's
// path name.
TEST_F(IoTreeWindow, DoubleClickAddsTheNamedIOs)
{
    source(QStringLiteral("s"), { QStringLiteral("a"), QStringLiteral("G_x"), QStringLiteral("G_y") },
        ViewType::Tree);
    MessageCapture log;
    struct Case
    {
        QStringList path;
        const char* name;
    };
    const Case cases[] = {
        { lines({ "s", "a" }), "s_a" },
        { lines({ "s", "G" }), "s_G" },
        { lines({ "s", "G", "x" }), "s_G_x" },
        { lines({ "s" }), "s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->on_treeViewIOs_doubleClicked(at(c.path));
        // The first adds the IO to a new view.
        if (&c == &cases[0]) {
            EXPECT_EQ(selectedChannels(), QStringList { QStringLiteral("a") });
        }
        // The pattern is anchored at both ends, so a line for "s_a" does not count as one for "s",
        // even though the log holds every earlier line of the loop.
        EXPECT_EQ(log.count(QtInfoMsg,
                      QStringLiteral("^addToPlot \"") + QLatin1String(c.name) + QStringLiteral("\"$")),
            1)
            << log.all().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(IoTreeWindow, SnapshotGoesToTheDesktopWithoutTheTool)
{
    // With no tool near the program folder, a double-clicked snapshot is written into the snapshot
    // folder under HOME and handed to the desktop.
    const QString homeFolder = ownHome();
    // A program folder whose grandparent holds no tool.
    MainWindow::setProgramFolder(path(QStringLiteral("a/b")));
    QDir().mkpath(path(QStringLiteral("a/b")));
    const QString folder = Locations::snapshot();
    ASSERT_TRUE(folder.startsWith(homeFolder));
    QDir().mkpath(folder);
    {
        // Longer than the new content, so a partial overwrite would leave old bytes behind and
        // fail the check at the end.
        QFile older(folder + QStringLiteral("/a.zyvcfg"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older snapshot, longer than the new one");
    }

    // Member names with folder parts keep only their last part: "../../x.zyvcfg" gives x.zyvcfg,
    // and a backslash also counts as a separator. An upper-case extension is still opened. A
    // ".desktop" member is written but not opened, and "x.zyvcfg/.." writes nothing.
    ASSERT_TRUE(openArchive({ { QStringLiteral("a.zyvcfg"), "new a" },
        { QStringLiteral("../../x.zyvcfg"), "x" }, { QStringLiteral("d\\y.zyvcfg"), "y" },
        { QStringLiteral("y.zyvcfg.ZYVCFG"), "upper" }, { QStringLiteral("x.zyvcfg.desktop"), "launcher" },
        { QStringLiteral("x.zyvcfg/.."), "dots" } }));
    panel<IOTreePanel>(*window)->view()->expandAll();

    struct Case
    {
        const char* member;
        const char* file; // empty: nothing written
        bool opened;
        const char* warning;
    };
    const Case cases[] = {
        { "a.zyvcfg", "a.zyvcfg", true, nullptr },
        { "../../x.zyvcfg", "x.zyvcfg", true, nullptr },
        { "d\\y.zyvcfg", "y.zyvcfg", true, nullptr },
        { "y.zyvcfg.ZYVCFG", "y.zyvcfg.ZYVCFG", true, nullptr },
        { "x.zyvcfg.desktop", "x.zyvcfg.desktop", false, "not opened" },
        { "x.zyvcfg/..", "", false, "Not a file name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The URLs the window hands to the desktop are collected in catcher.urls; an empty list
        // means nothing was handed over.
        UrlCatcher catcher;
        MessageCapture log;
        const QStringList before = QDir(folder).entryList(QDir::Files);
        window->on_treeViewIOs_doubleClicked(
            at({ QStringLiteral("trace.zyvscopelix"), QString::fromUtf8(c.member) }));
        const QString file = QString::fromUtf8(c.file);
        if (file.isEmpty()) {
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
        } else {
            // The archive is the only source open, so front() is it, and the written file must
            // equal the member's bytes.
            const QByteArray expected =
                qobject_cast<DataZyvScopelix*>(controller()->getSources().front())
                    ->getSnapshot(QString::fromUtf8(c.member));
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(readAll(folder + QLatin1Char('/') + file), expected);
        }
        if (c.opened)
            EXPECT_EQ(catcher.urls,
                QList<QUrl> { QUrl::fromLocalFile(folder + QLatin1Char('/') + file) });
        else
            EXPECT_TRUE(catcher.urls.isEmpty());
        if (c.warning)
            EXPECT_EQ(log.count(QtWarningMsg, QLatin1String(c.warning)), 1)
                << log.all().join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_EQ(log.count(QtWarningMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();
    }
    // Nothing left the snapshot folder.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/../../x.zyvcfg")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/d\\y.zyvcfg")));
    // The longer older file was replaced as a whole.
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.zyvcfg")), QByteArray("new a"));
}

TEST_F(IoTreeWindow, SnapshotGoesToTheToolTwoFoldersAboveTheProgram)
{
    // The configuration tool is looked for in the folder two above the program folder (top for
    // top/x/bin), under the name from V2/configTool or a default. When it is found, it is started
    // with "-open" and the snapshot path; otherwise the desktop gets the file.
    ownHome();
    ASSERT_TRUE(openArchive({ { QStringLiteral("../cfg.zyvcfg"), "cfg" } }));
    panel<IOTreePanel>(*window)->view()->expandAll();
    const QString snapshot = Locations::snapshot() + QStringLiteral("/cfg.zyvcfg");

    struct Case
    {
        const char* setting; // null: the default name
        const char* toolFile;
        bool started;
        // The tool's name is a symbolic link to the script.
        bool linked = false;
    };
    const Case cases[] = {
        { nullptr, "ZYV_Config.exe", true },
        { "my-tool", "my-tool", true },
        { ".hidden-tool", ".hidden-tool", true },
        // Only a plain name counts; the desktop gets the file instead.
        { "tools/ZYV_Config.exe", "tools/ZYV_Config.exe", false },
        // Case matters.
        { nullptr, "zyv_config.exe", false },
        // A link is no tool.
        { nullptr, "ZYV_Config.exe", false, true },
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolFile);
        // Each case gets its own folder, run1 to run6, so a tool made for an earlier case cannot
        // be found.
        const QString top = path(QStringLiteral("run%1").arg(++run));
        const QString program = top + QStringLiteral("/x/bin");
        ASSERT_TRUE(QDir().mkpath(program));
        MainWindow::setProgramFolder(program);
        const QString named = top + QLatin1Char('/') + QString::fromUtf8(c.toolFile);
        const QString tool = c.linked ? top + QStringLiteral("/x/script") : named;
        QDir().mkpath(QFileInfo(named).absolutePath());
        const QString record = top + QStringLiteral("/arguments");
        {
            QFile script(tool);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The script writes its arguments one per line into a ".part" file and renames it, so
            // waitForFile never sees the record half written.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record)
                + ".part' && mv '" + QFile::encodeName(record) + ".part' '"
                + QFile::encodeName(record) + "'\n");
            script.close();
            // The owner execute bit lets the script be started as a program.
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        if (c.linked) {
            ASSERT_TRUE(QFile::link(tool, named));
        }
        if (c.setting)
            settings().setValue(QStringLiteral("V2/configTool"), QString::fromUtf8(c.setting));
        else
            settings().remove(QStringLiteral("V2/configTool"));
        // Written out before the double click so the window reads the changed setting.
        settings().sync();

        UrlCatcher catcher;
        window->on_treeViewIOs_doubleClicked(
            at({ QStringLiteral("trace.zyvscopelix"), QStringLiteral("../cfg.zyvcfg") }));
        // The snapshot is written in every case, whichever program is handed it.
        EXPECT_EQ(readAll(snapshot), QByteArray("cfg"));
        if (c.started) {
            ASSERT_TRUE(waitForFile(record));
            EXPECT_EQ(readAll(record), "-open\n" + QFile::encodeName(snapshot) + '\n');
            EXPECT_TRUE(catcher.urls.isEmpty());
        } else {
            EXPECT_EQ(catcher.urls, QList<QUrl> { QUrl::fromLocalFile(snapshot) });
            EXPECT_FALSE(QFileInfo::exists(record));
        }
    }
    settings().remove(QStringLiteral("V2/configTool"));
}

TEST_F(IoTreeWindow, CurrentItemNamesTheSourceCommands)
{
    // One line for the File commands: the texts of Close and New View, the enabled state of six
    // commands and the automatic-reload check. "none" is the line with no source current.
    const auto state = [this] {
        QStringList line { action("actionClose")->text(), action("actionView")->text() };
        for (QAction* command : { action("actionClose"), action("actionView"),
                 action("actionPaste_channel_selection"), action("actionSave_as"),
                 action("actionReload"), action("actionAutomatically_reload") })
            line << (command->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        line << (action("actionAutomatically_reload")->isChecked() ? QStringLiteral("checked")
                                                                   : QStringLiteral("unchecked"));
        return line.join(QLatin1Char('|'));
    };
    const QString none = QStringLiteral("Close|New View|off|off|off|off|off|off|unchecked");
    const auto named = [](const QString& name, bool checked) {
        return QStringLiteral("Close %1|New View from %1|on|on|on|on|on|on|%2")
            .arg(name, checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    };

    ScriptedSource* first = source(QStringLiteral("first"), { QStringLiteral("a") }, ViewType::Flat);
    EXPECT_EQ(state(), named(QStringLiteral("first"), false));
    EXPECT_EQ(controller()->getSelectedSource(), first);
    ScriptedSource* second =
        source(QStringLiteral("second"), { QStringLiteral("a") }, ViewType::Flat);
    // A new source's item is expanded and selected.
    EXPECT_EQ(state(), named(QStringLiteral("second"), false));
    EXPECT_EQ(controller()->getSelectedSource(), second);

    // The current item's source, from any item of its branch.
    panel<IOTreePanel>(*window)->view()->setCurrentIndex(
        at({ QStringLiteral("first"), QStringLiteral("a") }));
    EXPECT_EQ(state(), named(QStringLiteral("first"), false));
    EXPECT_EQ(controller()->getSelectedSource(), first);

    action("actionAutomatically_reload")->setChecked(true);
    controller()->closeSource(QStringLiteral("first"));
    QApplication::processEvents();
    // The remaining source takes over.
    EXPECT_EQ(state(), named(QStringLiteral("second"), true));
    EXPECT_EQ(controller()->getSelectedSource(), second);
    controller()->closeSource(QStringLiteral("second"));
    QApplication::processEvents();
    EXPECT_EQ(state(), none);
    EXPECT_EQ(controller()->getSelectedSource(), nullptr);
}

TEST_F(IoTreeWindow, TreeFollowsTheSelectedView)
{
    QStringList many;
    // Zero-padded, io00 to io59, so sorting keeps numeric order. The 60 rows make an expanded
    // branch taller than the tree, which makes the top-row check meaningful.
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("io%1").arg(i, 2, 10, QLatin1Char('0'));
    ScriptedSource* first = source(QStringLiteral("first"), many, ViewType::Flat);
    ScriptedSource* second = source(QStringLiteral("second"), many, ViewType::Flat);
    MyCustomPlot* firstView = controller()->addPlot(QStringLiteral("first"), first);
    MyCustomPlot* secondView = controller()->addPlot(QStringLiteral("second"), second);
    ASSERT_TRUE(firstView && secondView);
    CustomTreeView* tree = panel<IOTreePanel>(*window)->view();
    tree->expandAll();
    QApplication::processEvents();

    struct Case
    {
        MyCustomPlot* view;
        const char* open;
        const char* closed;
    };
    // The view made last is selected already: the first view's selection comes first.
    const Case cases[] = { { firstView, "first", "second" }, { secondView, "second", "first" },
        { firstView, "first", "second" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        // The events are processed so the tree's response to the new selection has run before it
        // is checked.
        controller()->dockSelected(c.view->getDock());
        QApplication::processEvents();
        const QModelIndex open = at({ QString::fromUtf8(c.open) });
        const QModelIndex closed = at({ QString::fromUtf8(c.closed) });
        EXPECT_TRUE(tree->isExpanded(open));
        EXPECT_FALSE(tree->isExpanded(closed));
        // At the top of the view, and the current source of the commands.
        EXPECT_EQ(tree->indexAt(QPoint(4, 2)), open);
        EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList { open });
        EXPECT_EQ(
            action("actionClose")->text(), QStringLiteral("Close ") + QString::fromUtf8(c.open));
    }
}

// A look at the tree: a source as a tree with the filter field holding two words, and the menu of
// an IO that has IOs below it.
TEST_F(IoTreeWindow, PictureOfTheTreeAndAMenu)
{
    // Every filter word must occur in a row's path, regardless of case. Of the six IOs only the
    // Motor_Speed ones hold both "speed" and "motor", which is why EngineTrace keeps the single
    // child Motor.
    source(QStringLiteral("EngineTrace"),
        { QStringLiteral("Motor_Speed"), QStringLiteral("Motor_Speed_Filtered"),
            QStringLiteral("Motor_Torque"), QStringLiteral("Wheel_Speed_Front"),
            QStringLiteral("Wheel_Speed_Rear"), QStringLiteral("Gear") },
        ViewType::Tree);
    auto* field = panel<IOTreePanel>(*window)->view()->parentWidget()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("speed motor"));
    QApplication::processEvents();
    // Shown: the source, Motor, its Speed and Speed's Filtered; all open.
    EXPECT_TRUE(panel<IOTreePanel>(*window)->view()->isExpanded(
        at({ QStringLiteral("EngineTrace"), QStringLiteral("Motor"), QStringLiteral("Speed") })));
    EXPECT_EQ(proxy()->rowCount(at({ QStringLiteral("EngineTrace") })), 1);

    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(testOutputDir() + QStringLiteral("/io-tree-window.png")));
    const QImage tree = panel<IOTreePanel>(*window)->view()->grab().toImage();
    // Every second pixel in each direction is sampled. More than ten colours means text and icons
    // were drawn, not a blank field.
    QSet<QRgb> colours;
    for (int y = 0; y < tree.height(); y += 2)
        for (int x = 0; x < tree.width(); x += 2)
            colours.insert(tree.pixel(x, y));
    // Text and icons, not an empty field.
    EXPECT_GT(colours.size(), 10);

    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("EngineTrace_Motor_Speed")),
        QString(), [](QMenu& menu) {
            // The menu is grabbed at its size hint, so the saved picture shows all its entries.
            menu.resize(menu.sizeHint());
            EXPECT_TRUE(
                menu.grab().save(testOutputDir() + QStringLiteral("/io-tree-menu-with-folds.png")));
        });
    window->on_treeViewIOs_released(
        at({ QStringLiteral("EngineTrace"), QStringLiteral("Motor"), QStringLiteral("Speed") }),
        Qt::RightButton);
}


namespace {

// The IO tree's menus and its filter field, on sources of one IO "a".
class IoTreeMenu : public IoTreeWindow
{
protected:
    // Like source() but without a view of its own or processing events; tests that need a view set
    // one and add the branch again.
    ScriptedSource* scriptedSource(const QString& name)
    {
        auto* source = new ScriptedSource(name);
        source->setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 11));
        source->openNow();
        made.emplace_back(source);
        controller()->showSource(source, false);
        return source;
    }
};

// Joins the entry texts with line breaks and passes them through ScriptedDialogs::exactly, the
// form in which answerPopup takes the expected entries here.
QString menuLines(const QStringList& lines)
{
    return ScriptedDialogs::exactly(lines.join(QLatin1Char('\n')));
}

} // namespace

TEST_F(IoTreeMenu, TheMenusOfAnIOAndOfASource)
{
    ScriptedSource* source = scriptedSource(QStringLiteral("s"));
    source->setView(ViewType::Flat);
    // Removed and added again so the branch is rebuilt in the Flat view set just before.
    controller()->removeFromModel(source);
    controller()->addToModel(QStringLiteral("s"), source);
    auto* tree = window->findChild<QTreeView*>();
    ASSERT_TRUE(tree);
    QAbstractItemModel* model = tree->model();
    // value(0) gives an invalid index when nothing matches, which the following ASSERT catches.
    const QModelIndex root =
        model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("s"), 1, Qt::MatchExactly)
            .value(0);
    ASSERT_TRUE(root.isValid());
    const QModelIndex io = model
                               ->match(model->index(0, 0, root), Qt::DisplayRole,
                                   QStringLiteral("a"), 1, Qt::MatchExactly)
                               .value(0);
    ASSERT_TRUE(io.isValid());

    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("s_a")),
        menuLines({ QStringLiteral("Add to Actual View"), QStringLiteral("Add to New View"),
            QStringLiteral("-"), QStringLiteral("Set as T"), QStringLiteral("-"),
            QStringLiteral("Add First Differentation"), QStringLiteral("Add Second Differentation"),
            QStringLiteral("Add First Integration"), QStringLiteral("-"),
            QStringLiteral("Add filtered: LowPass filtered"),
            QStringLiteral("Add filtered: LowPass applied twice"),
            QStringLiteral("Add filtered: HighPass"), QStringLiteral("Add filtered: BandPass"),
            QStringLiteral("Add filtered: BandRejection"), QStringLiteral("-"),
            QStringLiteral("View Fast Fourier Transformation "),
            QStringLiteral("View Fourier Transformation (slower but more accurate)"),
            QStringLiteral("View Histogram") }),
        [](QMenu& menu) {
            menu.adjustSize();
            EXPECT_TRUE(menu.grab().save(testOutputDir() + QStringLiteral("/io-menu.png")));
            // Chosen from inside the popup callback; the view is checked only after the events
            // that run the entry.
            ScriptedDialogs::action(menu, QStringLiteral("Add to New View"))->trigger();
        });
    window->on_treeViewIOs_released(io, Qt::RightButton);
    // The entry runs once the menu is done with the click.
    QCoreApplication::processEvents();
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(controller()->getPlots().front()->getIOs().size(), 1);

    QStringList checked;
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("s")),
        menuLines({ QStringLiteral("Close"), QStringLiteral("Collapse"), QStringLiteral("Expand"),
            QStringLiteral("-"), QStringLiteral("New View"), QStringLiteral("New Channel"),
            QStringLiteral("-"), QStringLiteral("View Tree"), QStringLiteral("View Flat"),
            QStringLiteral("View Flat without Raw"), QStringLiteral("View Type") }),
        [&checked](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->isChecked())
                    checked << action->text();
            }
        });
    window->on_treeViewIOs_released(root, Qt::RightButton);
    EXPECT_EQ(checked, QStringList { QStringLiteral("View Flat") });

    // The left button opens no menu.
    window->on_treeViewIOs_released(root, Qt::LeftButton);
    // Only the two right clicks requested a popup.
    EXPECT_EQ(scriptedDialogs().requests().size(), 2u);
}

TEST_F(IoTreeMenu, NewViewAndNewChannelCommands)
{
    // Without a source: nothing.
    formAction(*window, "actionView")->setEnabled(true);
    // Enabled by hand because the command is off with no source; even then it must not open a
    // view.
    formAction(*window, "actionView")->trigger();
    EXPECT_TRUE(controller()->getPlots().empty());

    ScriptedSource* first = scriptedSource(QStringLiteral("first"));
    scriptedSource(QStringLiteral("second"));
    // New Channel needs a selected view.
    formAction(*window, "actionChannel")->trigger();
    EXPECT_TRUE(controller()->getPlots().empty());

    panel<IOTreePanel>(*window)->view()->selectionModel()->clearSelection();
    // Enabled again so the trigger reaches the command whatever clearing the selection did to it.
    // The view it opens is of "first".
    formAction(*window, "actionView")->setEnabled(true);
    formAction(*window, "actionView")->trigger();
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(controller()->getPlots().front()->getDataSource(), first);
    ASSERT_TRUE(controller()->getSelectedDock());
    formAction(*window, "actionChannel")->trigger();
    const auto ios = controller()->getPlots().front()->getIOs();
    ASSERT_EQ(ios.size(), 1);
    // The new channel goes into the view just opened and gets number 1.
    EXPECT_EQ(ios[0].toStrongRef()->getOriginalName(), QStringLiteral("0//Empty Channel 1"));
}

// The filter field above the IO tree: every word must occur in an IO's path, in any order; an
// emptied field shows every IO again.
TEST_F(IoTreeMenu, FilterFieldKeepsTheMatchingIOs)
{
    ScriptedSource* source = scriptedSource(QStringLiteral("s"));
    // The source's IOs are replaced and the source is opened again, then its branch is rebuilt as
    // Flat.
    source->setIOs(ScriptedSource::ramps(
        { QStringLiteral("speed_front"), QStringLiteral("speed_rear"), QStringLiteral("temp") },
        5));
    source->openNow();
    source->setView(ViewType::Flat);
    controller()->removeFromModel(source);
    controller()->addToModel(QStringLiteral("s"), source);
    auto* tree = window->findChild<QTreeView*>();
    ASSERT_TRUE(tree);
    auto* field = tree->parentWidget()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QAbstractItemModel* model = tree->model();
    // Names of the rows under the first top-level row, sorted so the row order of the proxy does
    // not matter.
    const auto shown = [model] {
        QStringList names;
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; row < model->rowCount(root); ++row)
            names << model->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    // "rear SPEED" shows that case and word order do not count. "t", an IO the ramps give besides
    // the three named, shows only once the field is empty, since none of the words occurs in it.
    const struct
    {
        const char* text;
        QStringList names;
    } rows[] = {
        { "rear SPEED", { QStringLiteral("speed_rear") } },
        { "speed", { QStringLiteral("speed_front"), QStringLiteral("speed_rear") } },
        { "temp", { QStringLiteral("temp") } },
        { "", { QStringLiteral("speed_front"), QStringLiteral("speed_rear"), QStringLiteral("t"),
                  QStringLiteral("temp") } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        field->setText(QString::fromLatin1(row.text));
        EXPECT_EQ(shown(), row.names);
        // The source row must stay expanded after every change of the filter text.
        EXPECT_TRUE(tree->isExpanded(model->index(0, 0)));
    }
}
