// The undo stack is never entered twice: the plot area's closeTab for removals the program makes
// pushes nothing, a tab the user closes pushes one "Delete Plot", and a push asked for while a
// command runs (an evaluation processes events) lands after it. Every entry of the window's menus,
// chosen with the mouse on the real menu, leaves the program standing and its undo stack whole.

#include "AppTestSupport.h"
#include "ChannelEditorPanel.h"
#include "IOTreePanel.h"
#include "StructuralCommands.h"
#include "WindowTestSupport.h"

#include "ChannelEvaluator.h"
#include "CustomTreeView.h"
#include "FunctionEdit.h"
#include "MessageCapture.h"
#include "MyIOAction.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QEventLoop>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// What the stack looked like whenever the plot area reported a removed tab.
struct TabProbe
{
    QStringList seen;

    void watch(ToolWindowManager* area, Controller* controller, QUndoStack* stack)
    {
        QObject::connect(
            area, &ToolWindowManager::closeTab, area, [this, controller, stack](QWidget* window) {
                seen << window->windowTitle() + QStringLiteral(" depth=")
                        + QString::number(controller->stackDepth()) + QStringLiteral(" count=")
                        + QString::number(stack->count());
            });
    }
};

// A command that notes the state of the stack when it runs.
class ProbeCommand : public QUndoCommand
{
public:
    ProbeCommand(Controller* controller, QUndoStack* stack, QStringList* notes)
        : mController(controller)
        , mStack(stack)
        , mNotes(notes)
    {
        setText(QStringLiteral("Probe"));
    }

    void redo() override
    {
        *mNotes << QStringLiteral("probe depth=") + QString::number(mController->stackDepth())
                + QStringLiteral(" last=") + mStack->command(mStack->count() - 1)->text();
    }
    void undo() override { }

private:
    Controller* mController;
    QUndoStack* mStack;
    QStringList* mNotes;
};

class Reentrance : public ControllerTest
{
};

} // namespace

TEST_F(Reentrance, UndoingAddPlotAndRedoingDeletePlotPushNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src, QStringLiteral("v"));
    TabProbe probe;
    probe.watch(area, controller, stack());

    controller->undo();
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->index(), 0);
    EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
    EXPECT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=1 count=1") });
    controller->redo();
    EXPECT_TRUE(area->toolWindows().contains(plot->getDock()));

    // The user closes the tab: one "Delete Plot"; its redo removes the tab again, pushing
    // nothing.
    probe.seen.clear();
    area->removeToolWindow(plot->getDock());
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Delete Plot v"));
    // The probe runs after the controller's own slot: its push is done, outside any command.
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=0 count=2") });
    controller->undo();
    EXPECT_TRUE(area->toolWindows().contains(plot->getDock()));
    EXPECT_NE(area->areaOf(plot->getDock()), nullptr);
    EXPECT_TRUE(plot->getDock()->isVisible());
    probe.seen.clear();
    controller->redo();
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->index(), 2);
    EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=1 count=2") });
}

TEST_F(Reentrance, TheDestructorPushesNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    view(src, QStringLiteral("v1"));
    view(src, QStringLiteral("v2"));
    QUndoStack* undo = stack();
    int pushed = 0;
    QObject::connect(undo, &QUndoStack::indexChanged, undo, [&pushed, undo] {
        if (undo->count() > 2)
            ++pushed;
    });
    delete controller;
    controller = nullptr;
    EXPECT_EQ(pushed, 0);
    EXPECT_TRUE(area->toolWindows().isEmpty());
}

TEST_F(Reentrance, APushDuringACommandsRedoLandsAfterIt)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src, QStringLiteral("v"));
    QStringList notes;
    RecordingEvaluator evaluator;
    bool pushed = false;
    evaluator.during = [&](MyChannel&) {
        if (pushed)
            return;
        pushed = true;
        notes << QStringLiteral("evaluating depth=") + QString::number(controller->stackDepth());
        controller->addUndoCommand(new ProbeCommand(controller, stack(), &notes), true);
        notes << QStringLiteral("asked");
    };
    controller->addUndoCommand(
        new SetChsCommand(plot, {}, { QStringLiteral("a$a*2//twice") }), true);
    EXPECT_EQ(notes,
        (QStringList { QStringLiteral("evaluating depth=1"), QStringLiteral("asked"),
            QStringLiteral("probe depth=1 last=Apply Channel Editor Changes") }));
    ASSERT_EQ(stack()->count(), 3);
    EXPECT_EQ(stack()->command(1)->text(), QStringLiteral("Apply Channel Editor Changes"));
    EXPECT_EQ(stack()->command(2)->text(), QStringLiteral("Probe"));

    // An undo asked for meanwhile waits the same way: the redo ends first, then the undo runs.
    controller->undo();
    controller->undo();
    ASSERT_EQ(stack()->index(), 1);
    pushed = false;
    notes.clear();
    evaluator.during = [&](MyChannel&) {
        if (pushed)
            return;
        pushed = true;
        notes << QStringLiteral("undo asked at ") + QString::number(stack()->index())
                + QStringLiteral(" depth=") + QString::number(controller->stackDepth());
        controller->undo();
    };
    controller->redo();
    EXPECT_EQ(notes, QStringList { QStringLiteral("undo asked at 1 depth=1") });
    EXPECT_EQ(stack()->index(), 1);
    EXPECT_EQ(stack()->count(), 3);
}

namespace {

// An evaluation that lets events through before it runs, as every evaluation does while its
// progress dialog waits for the worker: what is due then runs inside the entry that asked for
// the evaluation. Forced here so that a short formula cannot hide it.
class EventLettingEvaluator : public InterpreterEvaluator
{
public:
    EventLettingEvaluator() { ChannelEvaluator::setInstance(this); }
    ~EventLettingEvaluator() override { ChannelEvaluator::setInstance(nullptr); }

    bool evaluate(MyChannel& channel, const QString& function, bool progress) override
    {
        QCoreApplication::processEvents();
        return InterpreterEvaluator::evaluate(channel, function, progress);
    }
};

// The way to an entry: its index in each menu from the top one down, and its texts.
struct EntryPath
{
    QVector<int> indexes;
    QStringList texts;
};

// Every entry a user can choose in menu and its submenus: enabled, not a separator, not a label.
void collectEntries(QMenu& menu, EntryPath at, std::vector<EntryPath>& entries)
{
    const QList<QAction*> actions = menu.actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible()
            || qobject_cast<QWidgetAction*>(action))
            continue;
        EntryPath path = at;
        path.indexes << i;
        path.texts << action->text();
        if (action->menu())
            collectEntries(*action->menu(), path, entries);
        else
            entries.push_back(path);
    }
}

class MenuSweep : public WindowTest
{
protected:
    // Where the menus pop up: the top left of the screen, so that submenus fit beside them.
    static QPoint corner() { return QPoint(0, 0); }

    void SetUp() override
    {
        WindowTest::SetUp();
        csvFile = write(QStringLiteral("sweep.csv"), sweepCsv());
        // A memory of the file, for the Recent menu, which is filled when the window is made.
        settings().setValue(QStringLiteral("V2/Sources/1/Type"), QStringLiteral("DataCsv"));
        settings().setValue(QStringLiteral("V2/Sources/1/FileName"), csvFile);
        settings().setValue(QStringLiteral("V2/Sources/1/timestamp"), qint64(1700000000000));
        settings().sync();
        window.reset();
        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        // What the window let go of (the fading animation of the filter box's clear button
        // among it) is deleted before the next test, not left to the end of the process.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A time channel and two signals of one group.
    static QByteArray sweepCsv()
    {
        QByteArray text = "t,Motor_Speed,Motor_Torque\n";
        for (int i = 0; i < 200; ++i) {
            text += QByteArray::number(i / 100.0) + ',' + QByteArray::number(i % 17) + ','
                + QByteArray::number((i * 7) % 23 - 11) + '\n';
        }
        return text;
    }

    // The source and a view holding both signals, opened again when an entry closed them.
    void ensureView()
    {
        if (source() && plot() && source()->getView() == ViewType::Tree)
            return;
        if (!source()) {
            expectBusyDialog();
            ASSERT_TRUE(controller()->showSourceProgress(csvFile, false, true));
        }
        // The tree shows the source's groups (an entry may have switched to another view).
        if (source()->getView() != ViewType::Tree) {
            MyIOAction tree(source()->getName(), QIcon(), QStringLiteral("View Tree"),
                IOAction::ViewTree, nullptr);
            controller()->contextTriggered(&tree);
        }
        if (!plot())
            controller()->addPlot(source()->getName(), source());
        ASSERT_TRUE(plot());
        for (const char* name : { "Motor_Speed", "Motor_Torque" }) {
            if (!channel(QLatin1String(name)))
                controller()->addToPlot(source()->getName() + QLatin1Char('_') + QLatin1String(name));
        }
        settle();
        scriptedDialogs().verifyAndReset();
    }

    DataSource* source() const
    {
        const std::vector<DataSource*> sources = controller()->getSources();
        return sources.empty() ? nullptr : sources.front();
    }
    MyCustomPlot* plot() const
    {
        for (const QPointer<MyCustomPlot>& plot : controller()->getPlots()) {
            if (plot)
                return plot;
        }
        return nullptr;
    }
    QSharedPointer<MyChannel> channel(const QString& name) const
    {
        MyCustomPlot* shown = plot();
        if (!shown)
            return {};
        for (const QWeakPointer<MyChannel>& weak : shown->getIOs()) {
            const QSharedPointer<MyChannel> strong = weak.toStrongRef();
            if (strong && strong->getName().endsWith(name))
                return strong;
        }
        return {};
    }
    MyAxis* axisOf(const QSharedPointer<MyChannel>& shown) const
    {
        for (QCPAxis* axis : plot()->axisRect()->axes(QCPAxis::atLeft)) {
            auto* value = qobject_cast<MyAxis*>(axis);
            if (value && shown && value->hasLabel(shown->getId()))
                return value;
        }
        return nullptr;
    }

    // The IO tree's index of the item reached by display texts from a top-level item down.
    QModelIndex treeItem(const QStringList& texts) const
    {
        const QAbstractItemModel* model = panel<IOTreePanel>(*window)->view()->model();
        QModelIndex index;
        for (const QString& text : texts) {
            QModelIndex found;
            for (int row = 0; row < model->rowCount(index) && !found.isValid(); ++row) {
                const QModelIndex child = model->index(row, 0, index);
                if (child.data().toString() == text)
                    found = child;
            }
            if (!found.isValid()) {
                QStringList there;
                for (int row = 0; row < model->rowCount(index); ++row)
                    there << model->index(row, 0, index).data().toString();
                ADD_FAILURE() << "no tree item " << texts.join(QLatin1Char('/')).toStdString()
                              << "; there: " << there.join(QLatin1Char(',')).toStdString();
                return {};
            }
            index = found;
        }
        return index;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Scripts the seam to show the next menu for real: a pop-up stays open for choose, which
    // runs once the code that asked for the menu has returned; a waiting menu runs its own
    // event loop, inside which choose runs.
    void expectMenu(bool waits, std::function<void(QMenu&)> choose)
    {
        if (waits) {
            scriptedDialogs().answerMenu(QString(), QString(), [choose](QMenu& menu) {
                QMetaObject::invokeMethod(
                    &menu, [&menu, choose] { choose(menu); }, Qt::QueuedConnection);
                return menu.exec(corner());
            });
        } else {
            scriptedDialogs().answerPopup(QString(), QString(), [this, choose](QMenu& menu) {
                menu.popup(corner());
                pending = choose;
                shown = &menu;
            });
        }
    }
    // Chooses what the last pop-up was kept open for.
    void choosePending()
    {
        ASSERT_TRUE(shown) << "no menu was shown";
        ASSERT_TRUE(shown->isVisible());
        const std::function<void(QMenu&)> choose = std::move(pending);
        pending = nullptr;
        // A user's click arrives from inside the running event loop, whose deferred deletes a
        // nested loop of the entry's work (a progress dialog) may run: the click is delivered
        // there, not from the test's own code outside any loop.
        QEventLoop loop;
        QPointer<QMenu> menu = shown;
        QTimer::singleShot(0, &loop, [&] {
            if (menu)
                choose(*menu);
            loop.quit();
        });
        loop.exec();
    }

    // Opens the submenus on the way as a hovering mouse does and clicks the entry.
    static void click(QMenu& top, const EntryPath& path)
    {
        QMenu* menu = &top;
        for (int level = 0; level < path.indexes.size(); ++level) {
            QAction* action = menu->actions().value(path.indexes[level]);
            ASSERT_TRUE(action && action->text() == path.texts[level])
                << path.texts.join(QLatin1String(" > ")).toStdString();
            if (level + 1 < path.indexes.size()) {
                menu->setActiveAction(action);
                ASSERT_TRUE(action->menu() && action->menu()->isVisible());
                menu = action->menu();
                continue;
            }
            // Qt's menu code still writes to the menu after the entry's signal has returned, and
            // Qt is not built with the address sanitizer: a menu deleted by a nested event loop of
            // the entry's work goes unreported there. So its survival is checked here.
            const QPointer<QMenu> clicked(menu);
            QTest::mouseClick(
                menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            EXPECT_TRUE(clicked) << "deleted while handling its own click: "
                                 << path.texts.join(QLatin1String(" > ")).toStdString();
        }
    }

    // What a row's menu offers now.
    std::vector<EntryPath> entriesOf(bool waits, const std::function<void()>& open)
    {
        std::vector<EntryPath> entries;
        expectMenu(waits, [&entries](QMenu& menu) {
            collectEntries(menu, {}, entries);
            menu.hide();
        });
        open();
        if (!waits)
            choosePending();
        settle();
        scriptedDialogs().verifyAndReset();
        return entries;
    }

    QUndoStack* undoStack() const { return controller()->findChild<QUndoStack*>(); }

    QString csvFile;
    std::function<void(QMenu&)> pending;
    QPointer<QMenu> shown;
};

} // namespace

TEST_F(MenuSweep, EveryEntryChosenWithTheMouseLeavesTheProgramAndItsUndoStackWhole)
{
    // The channel editor's Paste takes what the clipboard holds, and every Undo and Redo after
    // it sets that into the editor again: the sweep starts from the same short text whatever the
    // cases before it left there.
    const ClipboardKeeper clipboard;
    QGuiApplication::clipboard()->setText(QStringLiteral("Motor_Speed"));
    EventLettingEvaluator evaluator;
    ensureView();
    struct Row
    {
        const char* name;
        // Whether the menu waits for its choice (QMenu::exec) or pops up.
        bool waits;
        std::function<void()> open;
    };
    const QString file = QFileInfo(csvFile).fileName();
    const std::vector<Row> rows = {
        { "IO tree, a signal", false,
            [&] {
                window->on_treeViewIOs_released(
                    treeItem({ file, QStringLiteral("Motor"), QStringLiteral("Speed") }),
                    Qt::RightButton);
            } },
        { "IO tree, a group", false,
            [&] {
                window->on_treeViewIOs_released(
                    treeItem({ file, QStringLiteral("Motor") }), Qt::RightButton);
            } },
        { "IO tree, the file", false,
            [&] { window->on_treeViewIOs_released(treeItem({ file }), Qt::RightButton); } },
        { "channel", false,
            [&] {
                const QSharedPointer<MyChannel> speed = channel(QStringLiteral("Speed"));
                controller()->showContextChannel(axisOf(speed), speed);
            } },
        { "axis", false,
            [&] {
                controller()->showContextAxis(plot(), axisOf(channel(QStringLiteral("Torque"))));
            } },
        { "cursor", false,
            [&] {
                plot()->setPlotCursor(0, plot()->axisRect()->center());
                controller()->showContextCursor(
                    plot(), 0, channel(QStringLiteral("Speed"))->getId());
            } },
        { "empty spot", false,
            [&] { controller()->showContextPlot(plot(), plot()->axisRect()->center()); } },
        { "measurement", false,
            [&] {
                const QSharedPointer<MyChannel> measured = QSharedPointer<MyChannel>::create(
                    source(), QStringLiteral("max(Motor_Speed)"));
                plot()->addMeasurement(measured);
                controller()->showContextMeasurement(plot(), measured);
            } },
        { "formula", true,
            [&] {
                window->showContextChannelEditor(
                    panel<ChannelEditorPanel>(*window)->editor(), QPoint());
            } },
        { "Quick Load", true,
            [&] { toolBarButton(*window, QStringLiteral("Quick Load"))->trigger(); } },
        { "Recent", true,
            [&] { toolBarButton(*window, QStringLiteral("Open &Recent"))->trigger(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ensureView();
        const std::vector<EntryPath> entries = entriesOf(row.waits, row.open);
        EXPECT_FALSE(entries.empty());
        for (const EntryPath& entry : entries) {
            SCOPED_TRACE(entry.texts.join(QLatin1String(" > ")).toStdString());
            ensureView();
            const int before = undoStack()->index();
            expectMenu(row.waits, [&entry](QMenu& menu) { click(menu, entry); });
            row.open();
            if (!row.waits)
                choosePending();
            settle();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            scriptedDialogs().verifyAndReset();

            // Whatever the entry did is undone and redone whole.
            QUndoStack* undo = undoStack();
            ASSERT_TRUE(undo);
            while (undo->canUndo())
                controller()->undo();
            EXPECT_EQ(undo->index(), 0);
            while (undo->canRedo())
                controller()->redo();
            EXPECT_EQ(undo->index(), undo->count());
            // Back to where the entry started, for the next one.
            while (undo->index() > before && undo->canUndo())
                controller()->undo();
            settle();
            scriptedDialogs().verifyAndReset();
        }
    }
}

TEST_F(MenuSweep, QuickLoadNarrowsAsAWordIsTypedIntoItsOpenMenu)
{
    // The folder of "path" holds a file of each kind, some with the word in their names.
    const QStringList names { QStringLiteral("overview.csv"), QStringLiteral("review.txt"),
        QStringLiteral("valves.csv"), QStringLiteral("vi.pad"), QStringLiteral("notes.chs") };
    for (const QString& name : names)
        write(name, QByteArray());
    settings().setValue(QStringLiteral("V2/path"), dir.path());
    settings().sync();
    // The sections in menu order with their name patterns (sweep.csv stands there too).
    const std::vector<std::pair<QString, QStringList>> sections {
        { QStringLiteral("Chs"), { QStringLiteral("notes.chs") } },
        { QStringLiteral("Pad"), { QStringLiteral("vi.pad") } },
        { QStringLiteral("Csv"),
            { QStringLiteral("overview.csv"), QStringLiteral("review.txt"),
                QStringLiteral("sweep.csv"), QStringLiteral("valves.csv") } },
    };
    // What the menu shows for a typed text: every file whose full path holds it, ignoring case,
    // under the header of its section; a section without such a file is not shown.
    const auto expected = [&](const QString& typed) {
        QStringList lines { QStringLiteral("Last channel selection") };
        for (const auto& section : sections) {
            QStringList files;
            for (const QString& name : section.second) {
                if (path(name).contains(typed, Qt::CaseInsensitive))
                    files << name;
            }
            if (!files.isEmpty())
                lines << QLatin1Char('[') + section.first + QLatin1Char(']') << files;
        }
        return lines;
    };
    const auto shown = [](QMenu& menu) {
        QStringList lines;
        QStringList files;
        for (QAction* action : menu.actions()) {
            if (qobject_cast<QWidgetAction*>(action)) {
                files.sort();
                lines << files << QLatin1Char('[') + action->text() + QLatin1Char(']');
                files.clear();
            } else if (action->text() == QLatin1String("Last channel selection")) {
                lines << action->text();
            } else {
                files << QFileInfo(action->text()).fileName();
            }
        }
        files.sort();
        return lines << files;
    };
    // Some header goes as the word grows, unless the scratch folder's own path holds the word.
    ASSERT_NE(expected(QStringLiteral("view")).size(), expected(QString()).size());

    qApp->installEventFilter(window.get());
    int execs = 0;
    int returned = 0;
    const QString word = QStringLiteral("view");
    scriptedDialogs().answerMenu(ScriptedDialogs::exactly(QStringLiteral("Quick Load")), QString(),
        [&](QMenu& menu) {
            ++execs;
            EXPECT_EQ(shown(menu), expected(QString()));
            QMetaObject::invokeMethod(
                &menu,
                [&] {
                    QString typed;
                    for (const QChar letter : word) {
                        typed += letter;
                        SCOPED_TRACE(typed.toStdString());
                        QTest::keyClick(&menu, letter.toLatin1());
                        EXPECT_TRUE(menu.isVisible());
                        EXPECT_EQ(child<QLineEdit>(*window, "quickLoadFilter")->text(), typed);
                        EXPECT_EQ(shown(menu), expected(typed));
                    }
                    QTest::keyClick(&menu, Qt::Key_Escape);
                    EXPECT_FALSE(menu.isVisible()) << "Escape left the menu open";
                    menu.hide();
                },
                Qt::QueuedConnection);
            QAction* chosen = menu.exec(corner());
            ++returned;
            return chosen;
        });
    toolBarButton(*window, QStringLiteral("Quick Load"))->trigger();
    qApp->removeEventFilter(window.get());

    // One menu, executed once and returned from once: no event loop is left waiting.
    EXPECT_EQ(execs, 1);
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(scriptedDialogs().requests().size(), 1u);
    EXPECT_FALSE(child<QMenu>(*window, "quickLoadMenu")->isVisible());
    EXPECT_EQ(child<QLineEdit>(*window, "quickLoadFilter")->text(), word);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MenuSweep, AQuickLoadSelectionBeyondTheBoundsIsRefusedWithTheFilesError)
{
    // 65 views, one more than a selection may hold; the entry is clicked in the real menu.
    const QString chs = write(QStringLiteral("views.chs"),
        QByteArray("[PLOT]\n[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t\n").repeated(65));
    settings().setValue(QStringLiteral("V2/path"), dir.path());
    settings().sync();
    expectBusyDialog();
    ASSERT_TRUE(controller()->showSourceProgress(csvFile, false, true));
    QApplication::processEvents();
    const std::size_t views = controller()->getPlots().size();
    scriptedDialogs().answerMenu(ScriptedDialogs::exactly(QStringLiteral("Quick Load")), QString(),
        [&](QMenu& menu) {
            QAction* entry = ScriptedDialogs::action(menu, chs);
            EXPECT_NE(entry, nullptr);
            QMetaObject::invokeMethod(
                &menu,
                [&menu, entry] {
                    if (entry)
                        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry).center());
                    menu.hide();
                },
                Qt::QueuedConnection);
            return menu.exec(corner());
        });
    MessageCapture log;
    toolBarButton(*window, QStringLiteral("Quick Load"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(
        log.count(QtCriticalMsg,
            QStringLiteral("^File Error .*views\\.chs:\nThe channel selection has more than 64 "
                           "views and was not read\\.$")),
        1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(controller()->getPlots().size(), views) << "no view was made";
}
