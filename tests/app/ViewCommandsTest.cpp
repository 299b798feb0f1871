// The View, Edit and Help commands of the main window and the controller's reports it follows:
// the title, About, Copy of cursor cells, Paste errors, collapsing IO-tree branches, the
// settings dialog's effects, Play/Pause, the end of a zoom and the consent buttons.

#include "WindowTestSupport.h"

#include "CursorPanel.h"
#include "CustomTreeView.h"
#include "MessageCapture.h"
#include "IOTreePanel.h"
#include "MyCustomPlot.h"
#include "sentry.h"

#include <QClipboard>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>

namespace {

class ViewCommands : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture's SetUp runs first, so the window and its controller exist before the
        // four settings are read and saved.
        WindowTest::SetUp();
        // The Settings singleton outlives each test, so the scale, line width, high-DPI flag and
        // view type are saved here and written back in TearDown; tests that change them through
        // the settings dialog then leave no trace.
        Settings* settings = Settings::getInstance();
        saved = { settings->getScale(), settings->getLineWidth(), settings->getHighDpiScaling(),
            settings->getViewType() };
    }
    void TearDown() override
    {
        // The saved values are written back before the base TearDown, while the window that reacts
        // to settings changes still exists.
        Settings* settings = Settings::getInstance();
        settings->setScale(saved.scale);
        settings->setLineWidth(saved.lineWidth);
        settings->setHighDpiScaling(saved.highDpi);
        settings->setViewType(saved.viewType);
        WindowTest::TearDown();
    }

    // Runs a private command slot by name, whatever the enabled state of its action.
    void command(const char* slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)); }

    // Fills the cursor table with rows of (kind, name, value 1, value 2, difference), selects the
    // cells of rows and columns given and gives the table the focus.
    void cursorCells(const QList<QStringList>& rows, int firstRow, int lastRow, int firstColumn,
        int lastColumn)
    {
        // Each call empties the model with setRowCount(0) before appending, so a second call in
        // the same test, as in CopyOfCursorCellsJoinsDigitGroups, sees only its own rows; the
        // model owns the new items once they are appended.
        QTableView* table = panel<CursorPanel>(*window)->table();
        auto* model = qobject_cast<QStandardItemModel*>(table->model());
        ASSERT_TRUE(model);
        model->setRowCount(0);
        for (const QStringList& row : rows) {
            QList<QStandardItem*> items;
            for (const QString& text : row)
                items << new QStandardItem(text);
            model->appendRow(items);
        }
        table->setEnabled(true);
        QItemSelectionModel* selection = table->selectionModel();
        // The selection is the rectangle from (firstRow, firstColumn) to (lastRow, lastColumn);
        // for example rows 0 to 1 and columns 1 to 2 select the name and first value of two rows,
        // four cells, and leave kind, second value and difference out.
        selection->select(QItemSelection(model->index(firstRow, firstColumn),
                              model->index(lastRow, lastColumn)),
            QItemSelectionModel::ClearAndSelect);
        // The window is made active and pending events are run so the focus change takes effect.
        // The assertion stops the test if the table did not get the focus, because Copy copies the
        // cursor cells only when the table has it, as CopyWithoutTheTableCopiesTheView shows.
        QApplication::setActiveWindow(window.get());
        table->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), table);
    }

    // A source of n IOs (the time IO and n - 1 ramps), registered with its IO-tree branch.
    ScriptedSource* treeSource(const QString& name, int n)
    {
        QStringList names;
        // The loop starts at 1 and builds n - 1 names, io1 to io(n-1); the source adds the time
        // IO, so n = 40 gives the 40 IOs AutomaticViewTypeBySize asserts.
        for (int i = 1; i < n; ++i)
            names << QStringLiteral("io%1").arg(i);
        auto* source = new ScriptedSource(name);
        // The second argument of ramps is the sample count per IO, here 3.
        source->setIOs(ScriptedSource::ramps(names, 3));
        source->openNow();
        // The fixture's container takes ownership. The source is then registered and added to the
        // tree model, which gives it a branch in the IO tree.
        made.emplace_back(source);
        controller()->registerSource(source);
        controller()->addToModel(name, source);
        return source;
    }

    // Values saved by SetUp and restored by TearDown; zero-initialised until SetUp fills them.
    struct
    {
        double scale;
        double lineWidth;
        bool highDpi;
        ViewType viewType;
    } saved {};
};


} // namespace

TEST(WindowTitle, NamesBeforeTheProduct)
{
    // An empty list of names gives the product title alone; otherwise the names come first,
    // followed by " - " and the title.
    EXPECT_EQ(MainWindow::windowTitleFor(QString()), QStringLiteral("VIRDAK Scopelix"));
    EXPECT_EQ(MainWindow::windowTitleFor(QStringLiteral("a.pad, b.csv")),
        QStringLiteral("a.pad, b.csv - VIRDAK Scopelix"));
}

TEST_F(ViewCommands, TitleFollowsTheOpenSources)
{
    // The title follows the set of open sources: it takes the file name on opening and loses it
    // when the last source closes.
    ASSERT_TRUE(openCsvView(QStringLiteral("first.csv")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("first.csv - VIRDAK Scopelix"));
    controller()->closeSource(QStringLiteral("first.csv"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VIRDAK Scopelix"));
}

TEST_F(ViewCommands, AboutBox)
{
    QSize icon;
    // driveExec takes over the exec of the dialog whose title and class match the two patterns.
    // The lambda checks the box's text and that it has no parent, records the icon's size, and
    // accepts the box.
    scriptedDialogs().driveExec(QStringLiteral("^Scopelix$"), QStringLiteral("^QMessageBox$"),
        [&icon](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            EXPECT_EQ(box.text(), QStringLiteral("VIRDAK Scopelix\nVersion 2.2.5.22703"));
            EXPECT_EQ(box.parentWidget(), nullptr);
            icon = box.iconPixmap().size();
            return int(QDialog::Accepted);
        });
    command("on_actionAbout_triggered");
    // Worked example: on a 1920 x 1080 screen the bounds are 192 x 108; a wide logo reaches 192 in
    // width, and a tall one reaches 108 in height.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The logo kept its aspect and fits a tenth of the screen in both directions, touching one.
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_LE(icon.width(), screen.width() / 10);
    EXPECT_LE(icon.height(), screen.height() / 10);
    EXPECT_TRUE(icon.width() == screen.width() / 10 || icon.height() == screen.height() / 10);
    const QSize logo = QPixmap(QStringLiteral(":VIRDAK_Logo.png")).size();
    // The 0.05 tolerance allows for the rounding of the scaled icon to whole pixels.
    EXPECT_NEAR(double(icon.width()) / icon.height(), double(logo.width()) / logo.height(), 0.05);
}

TEST_F(ViewCommands, CopyOfCursorCellsJoinsDigitGroups)
{
    // ClipboardKeeper holds the user's clipboard for the duration of the test, so the copies made
    // here do not outlive it.
    const ClipboardKeeper clipboard;
    // The expected text is built with the system locale's decimal point, so the test holds on any
    // locale whose point differs.
    const QChar point = QLocale::system().decimalPoint();
    // Cursor values show their digit groups split by spaces. Copy drops the spaces and uses the
    // locale's point, joins the cells of a row with a tab and the rows with a newline; "0.100 000"
    // becomes 0, point, 100000.
    cursorCells({ { QStringLiteral("Y"), QStringLiteral("Filtered speed"), QStringLiteral("1 234.5"),
                      QStringLiteral("6"), QStringLiteral("-1 228.5") },
                    { QStringLiteral("X"), QStringLiteral("t.x"), QStringLiteral("0.100 000"),
                        QString(), QString() } },
        0, 1, 1, 2);
    command("on_actionCopy_triggered");
    EXPECT_EQ(QApplication::clipboard()->text(),
        QLatin1String("Filtered speed\t1234") + point + QLatin1String("5\nt.x\t0") + point
            + QLatin1String("100000"));

    // A single cell alone.
    cursorCells({ { QStringLiteral("Y"), QStringLiteral("a"), QStringLiteral("12 345.678 9"),
        QString(), QString() } },
        0, 0, 2, 2);
    // A single selected cell is copied without a tab or a newline: "12 345.678 9" becomes 12345,
    // point, 6789.
    command("on_actionCopy_triggered");
    EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String("12345") + point + QLatin1String("6789"));
}

// The DISABLED_ prefix makes gtest skip this test by default. It needs a system locale whose
// decimal point is a comma, which its first assertion demands; the empty difference column is not
// selected.
TEST_F(ViewCommands, DISABLED_CommaLocaleCopyOfCursorCells)
{
    const ClipboardKeeper clipboard;
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
    cursorCells({ { QStringLiteral("Y"), QStringLiteral("Filtered speed"), QStringLiteral("1 234.5"),
        QStringLiteral("6"), QString() } },
        0, 0, 1, 3);
    command("on_actionCopy_triggered");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Filtered speed\t1234,5\t6"));
}

TEST_F(ViewCommands, CopyWithoutTheTableCopiesTheView)
{
    const ClipboardKeeper clipboard;
    ASSERT_TRUE(openCsvView(QStringLiteral("copied.csv"), 3));
    // The clipboard is emptied first, so the text checked below can only come from this copy.
    QApplication::clipboard()->clear();
    // With the focus in the IO tree rather than the cursor table, Copy copies the view's data. The
    // third line holds quoted values, separated by tabs, with the locale's point.
    panel<IOTreePanel>(*window)->view()->setFocus();
    command("on_actionCopy_triggered");
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    const QChar point = QLocale::system().decimalPoint();
    EXPECT_EQ(lines[2], QLatin1String("\"0") + point + QLatin1String("1\"\t\"2\""));
}

TEST_F(ViewCommands, PasteOpensTheClipboardText)
{
    const ClipboardKeeper clipboard;
    // The clipboard text is a three-row CSV; Paste opens it as a source named "Clipboard" with one
    // view of its own.
    QApplication::clipboard()->setText(QString::fromLatin1(csv(3)));
    command("on_actionPaste_triggered");
    EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("Clipboard") });
    ASSERT_EQ(controller()->getPlots().size(), 1u);
}

TEST_F(ViewCommands, CollapseFindsTheBranchByItsPath)
{
    QStandardItemModel* model = child<QStandardItemModel>(*window, "treeModel");
    // Each item gets a display text and an accessible text. The collapse path is built from the
    // accessible texts, each followed by "_": target's empty one gives "src_grp_", and decoy's
    // gives "src_".
    const auto item = [](const QString& text, const QString& accessible) {
        auto* made = new QStandardItem(text);
        made->setAccessibleText(accessible);
        return made;
    };
    QStandardItem* src = item(QStringLiteral("src"), QStringLiteral("src"));
    QStandardItem* grp = item(QStringLiteral("grp"), QStringLiteral("grp"));
    QStandardItem* target = item(QStringLiteral("<Default I/Os>"), QString());
    QStandardItem* deep = item(QStringLiteral("deep"), QStringLiteral("deep"));
    // decoy shows the same text as target, so only the path can tell them apart.
    QStandardItem* decoy = item(QStringLiteral("<Default I/Os>"), QString());
    deep->appendRow(item(QStringLiteral("leaf"), QStringLiteral("leaf")));
    target->appendRow(deep);
    decoy->appendRow(item(QStringLiteral("x"), QStringLiteral("x")));
    grp->appendRow(target);
    src->appendRow(grp);
    src->appendRow(decoy);
    model->appendRow(src);
    // Pending events are run so the view's proxy model and the view see the new rows before they
    // are expanded.
    QApplication::processEvents();

    CustomTreeView* view = panel<IOTreePanel>(*window)->view();
    const auto expanded = [&](QStandardItem* of) {
        // The view shows a QSortFilterProxyModel over the tree model, so an item's source index is
        // mapped before isExpanded is asked.
        return view->isExpanded(
            static_cast<QSortFilterProxyModel*>(view->model())->mapFromSource(of->index()));
    };
    // Expanding "src" opens the item and everything below it, so all five start out expanded.
    window->on_expand(QStringLiteral("src"));
    for (QStandardItem* each : { src, grp, target, deep, decoy })
        EXPECT_TRUE(expanded(each)) << each->text().toStdString();

    // Collapsing "src_grp_" closes target and the deep item under it, but leaves its parent grp
    // and the same-named decoy open.
    window->on_collapse(QStringLiteral("src_grp_"));
    EXPECT_FALSE(expanded(target));
    EXPECT_FALSE(expanded(deep));
    EXPECT_TRUE(expanded(decoy));
    EXPECT_TRUE(expanded(grp));

    // A path that names no item changes nothing.
    window->on_collapse(QStringLiteral("src_nothing_"));
    EXPECT_TRUE(expanded(decoy));
    // "src_" is decoy's path, not src's own, so only decoy closes here.
    window->on_collapse(QStringLiteral("src_"));
    EXPECT_FALSE(expanded(decoy));
    // The rows are removed so they do not stay behind in the window's tree model after the test.
    model->clear();
}

TEST_F(ViewCommands, RestartBoxOnlyForScaleOrScaling)
{
    Settings* settings = Settings::getInstance();
    // Scale 1, line width 1 and scaling off give each later change a known value to differ from.
    settings->setScale(1.0);
    settings->setLineWidth(1.0);
    settings->setHighDpiScaling(false);
    MyCustomPlot* plot = nullptr;
    ASSERT_TRUE(openCsvView(QStringLiteral("styled.csv")));
    plot = controller()->getPlots().front();
    // change queues one scripted Settings dialog whose exec applies the given edit to the
    // singleton and returns Accepted.
    const auto change = [](std::function<void(Settings*)> edit) {
        scriptedDialogs().driveExec(QStringLiteral("^Settings$"), QStringLiteral("^QDialog$"),
            [edit](QDialog&) {
                edit(Settings::getInstance());
                return int(QDialog::Accepted);
            });
    };
    // exactly turns the text into a pattern that matches only that text.
    const QString restart = ScriptedDialogs::exactly(
        QStringLiteral("You have to restart Scopelix for this change to take effect."));

    // A line width change is applied to the open view's pen at once, and no restart message is
    // queued or expected.
    change([](Settings* s) { s->setLineWidth(2.0); });
    command("on_actionSettings_triggered");
    scriptedDialogs().verifyAndReset();
    ASSERT_GT(plot->plottableCount(), 0);
    EXPECT_DOUBLE_EQ(plot->plottable(0)->pen().widthF(), 2.0);
    EXPECT_FALSE(window->showActions().at(1)->isChecked());

    change([](Settings* s) { s->setScale(2.0); });
    // A scale change needs the "Restart required" message; it is queued before the command, which
    // shows it after the dialog is accepted.
    scriptedDialogs().answerMessage(QStringLiteral("^Restart required$"), restart, QMessageBox::Ok);
    command("on_actionSettings_triggered");
    scriptedDialogs().verifyAndReset();

    change([](Settings* s) { s->setHighDpiScaling(true); });
    scriptedDialogs().answerMessage(QStringLiteral("^Restart required$"), restart, QMessageBox::Ok);
    // The Preferences slot runs the same settings dialog. Two requests are seen, the dialog and
    // the restart message, which the high-DPI change also raises.
    window->on_actionPreferences_triggered();
    ASSERT_EQ(scriptedDialogs().requests().size(), 2u);
    scriptedDialogs().verifyAndReset();

    // Rejected: nothing, even with a changed value.
    scriptedDialogs().driveExec(QStringLiteral("^Settings$"), QStringLiteral("^QDialog$"),
        [](QDialog&) {
            Settings::getInstance()->setScale(3.0);
            return int(QDialog::Rejected);
        });
    command("on_actionSettings_triggered");
    // A rejected dialog gives one request, the dialog itself; no restart message follows, even
    // though the scale was changed inside it.
    EXPECT_EQ(scriptedDialogs().requests().size(), 1u);
}

TEST_F(ViewCommands, AutomaticViewTypeBySize)
{
    // The view type starts at Flat, so choosing Auto in the dialog is a change.
    Settings::getInstance()->setViewType(ViewType::Flat);
    ScriptedSource* large = treeSource(QStringLiteral("large"), 40);
    ScriptedSource* small = treeSource(QStringLiteral("small"), 39);
    ASSERT_EQ(large->getIOCount(), 40);
    ASSERT_EQ(small->getIOCount(), 39);
    scriptedDialogs().driveExec(
        QStringLiteral("^Settings$"), QStringLiteral("^QDialog$"), [](QDialog&) {
            Settings::getInstance()->setViewType(ViewType::Auto);
            return int(QDialog::Accepted);
        });
    command("on_actionSettings_triggered");
    // Under Auto the 40-IO source gets Tree and the 39-IO source gets FlatNoRaw, so the size bound
    // lies between 39 and 40 IOs.
    EXPECT_EQ(large->getView(), ViewType::Tree);
    EXPECT_EQ(small->getView(), ViewType::FlatNoRaw);
    // Both branches are in the tree again, once each.
    QStandardItemModel* tree = child<QStandardItemModel>(*window, "treeModel");
    // Applying the view type rebuilds each source's branch; findItems finding one item per name
    // shows that the old branches were replaced, not doubled.
    EXPECT_EQ(tree->findItems(QStringLiteral("large")).size(), 1);
    EXPECT_EQ(tree->findItems(QStringLiteral("small")).size(), 1);

    // A fixed type goes to every source.
    scriptedDialogs().driveExec(
        QStringLiteral("^Settings$"), QStringLiteral("^QDialog$"), [](QDialog&) {
            Settings::getInstance()->setViewType(ViewType::Type);
            return int(QDialog::Accepted);
        });
    command("on_actionSettings_triggered");
    EXPECT_EQ(large->getView(), ViewType::Type);
    EXPECT_EQ(small->getView(), ViewType::Type);
    // Both sources are closed so the controller lets go of them before the fixture's container
    // frees them.
    controller()->closeSource(QStringLiteral("large"));
    controller()->closeSource(QStringLiteral("small"));
}

TEST_F(ViewCommands, PlayPauseTwice)
{
    // CountingSource counts how often it is stopped and run, which shows what each press of the
    // button did.
    auto* live = new CountingSource(QStringLiteral("live"));
    live->setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 3));
    live->openNow();
    made.emplace_back(live);
    controller()->registerSource(live);
    QAction* action = toolBarButton(*window, QStringLiteral("Pause"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Pause"));
    // The first press stops the source once and relabels the action "Resume"; the second runs it
    // once and brings back "Pause". The counters show that each press acts once.
    action->trigger();
    EXPECT_EQ(action->text(), QStringLiteral("Resume"));
    EXPECT_EQ(live->stops, 1);
    EXPECT_EQ(live->runs, 0);
    action->trigger();
    EXPECT_EQ(action->text(), QStringLiteral("Pause"));
    EXPECT_EQ(live->stops, 1);
    EXPECT_EQ(live->runs, 1);
    // The source is unregistered before the fixture's container frees it.
    controller()->unregisterSource(live);
}

TEST_F(ViewCommands, EndOfZoomRestoresTheCursorButNotAWaitCursor)
{
    // No override cursor: nothing.
    window->plotZoomed();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A wait cursor on top stays, and so does everything below it.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->plotZoomed();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Zoom cursors above the wait cursor go.
    QApplication::setOverrideCursor(Qt::SizeAllCursor);
    QApplication::setOverrideCursor(Qt::CrossCursor);
    window->plotZoomed();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Popping the wait cursor by hand shows the Cross cursor from the second step is still under
    // it; the next plotZoomed, with no wait cursor left, pops that one too.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    window->plotZoomed();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The controller's report reaches it.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // The controller's plotZoomed clears zoomWindowMode and passes the report on to the window,
    // which empties the cursor stack.
    controller()->zoomWindowMode = true;
    controller()->plotZoomed();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controller()->zoomWindowMode);
}

TEST_F(ViewCommands, ZoomWindowArmsTheMode)
{
    command("on_actionZoom_Window_triggered");
    EXPECT_TRUE(controller()->zoomWindowMode);
}

TEST_F(ViewCommands, ConsentButtons)
{
    // Each row pairs a consent slot with the flag value it must set and the text it must store
    // under both keys.
    const struct
    {
        void (MainWindow::*slot)();
        bool enabled;
        const char* stored;
    } rows[] = {
        { &MainWindow::on_Sentry_Enable, true, "enabled" },
        { &MainWindow::on_Sentry_Disable, false, "disabled" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        // The action is checked first, so finding it unchecked afterwards shows that the slot
        // cleared it.
        window->showActions().at(1)->setChecked(true);
        (window.get()->*row.slot)();
        // Both the crash flag and the statistics flag follow the button pressed.
        EXPECT_EQ(Sentry::getInstance()->crashEnabled.load(), row.enabled);
        EXPECT_EQ(Sentry::getInstance()->statEnabled.load(), row.enabled);
        EXPECT_EQ(stored(QStringLiteral("crashEnabled")), QLatin1String(row.stored));
        EXPECT_EQ(stored(QStringLiteral("statEnabled")), QLatin1String(row.stored));
        EXPECT_FALSE(window->showActions().at(1)->isChecked());
    }
    // The Sentry singleton outlives the test, so both flags are turned off again.
    Sentry::getInstance()->crashEnabled = false;
    Sentry::getInstance()->statEnabled = false;
}

TEST_F(ViewCommands, ShortcutsDialogIsRun)
{
    // Queues one Shortcuts dialog, answered with result 0; no pending answers afterwards shows
    // that the command ran it.
    scriptedDialogs().answerExec(QStringLiteral("^Shortcuts$"), QStringLiteral("^QDialog$"), 0);
    command("on_actionShortcuts_triggered");
    EXPECT_EQ(scriptedDialogs().pending(), 0);
}
