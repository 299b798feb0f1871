// The channel editor pane with the real controller: when an edit is applied (Return in a
// histogram view, an edit pending when another view is selected goes to its own view once, none
// to a view closed meanwhile), the "Apply" button, and the formula menu on the pane's editor.

#include "ChannelEditorPanel.h"
#include "ChsLimits.h"
#include "FormulaMenu.h"
#include "FunctionEdit.h"
#include "MessageHandler.h"
#include "MyChannelEditorAction.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MessageCapture.h"
#include "WindowTestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Fixture over the real window and controller; each helper looks things up again on every call, so
// no pointer to a pane, editor or undo stack is kept between steps of a test.
class ChannelEditor : public WindowTest
{
protected:
    // The first QUndoStack found among the controller's children; the tests compare its count
    // before and after an action to tell how many undo steps that action added.
    QUndoStack* stack() const { return controller()->findChild<QUndoStack*>(); }
    ChannelEditorPanel* pane() const { return panel<ChannelEditorPanel>(*window); }
    FunctionEdit* editor() const { return pane()->editor(); }

    // A view of source with title, selected: the editor shows its text.
    MyCustomPlot* selectedView(DataSource* source, const QString& title)
    {
        // The view is added first and selected afterwards, so the pane switches to it exactly as
        // it does when the user picks a dock.
        MyCustomPlot* plot = controller()->addPlot(title, source);
        select(plot);
        return plot;
    }
    void select(MyCustomPlot* plot)
    {
        controller()->dockSelected(plot->getDock());
        // Selection reaches the pane through the event loop; without this the pane could still
        // show the previous view when the test checks it.
        QApplication::processEvents();
    }
    // Replaces the editor's text as typing would (the reference stays).
    void type(const QString& text)
    {
        // Selecting everything first makes the key clicks replace the whole text, so the editor
        // holds exactly the typed characters.
        editor()->selectAll();
        QTest::keyClicks(editor(), text);
    }
};

} // namespace

TEST_F(ChannelEditor, ShowsTheSelectedViewsTextAndApplyFollowsChanges)
{
    DataSource* source = openCsvView(QStringLiteral("plain.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* plot = selectedView(source, QStringLiteral("plain"));
    ASSERT_EQ(pane()->plot(), plot);
    EXPECT_EQ(editor()->toPlainText(), controller()->getChs(plot));
    EXPECT_TRUE(editor()->isEnabled());
    EXPECT_TRUE(editor()->showsLineNumbers());
    EXPECT_TRUE(editor()->highlightsLine());
    // The editor still holds the stored text, so there is nothing to apply.
    EXPECT_FALSE(pane()->applyButton()->isEnabled());

    type(QStringLiteral("a"));
    EXPECT_TRUE(pane()->applyButton()->isEnabled());
    // Return makes a new line here; Ctrl+Return applies.
    QTest::keyClick(editor(), Qt::Key_Return);
    // The plain Return only changed the editor; the view's stored text is still empty.
    EXPECT_EQ(controller()->getChs(plot), QString());
    // Counted just before the commit, so the checks below see exactly one new undo step from
    // Ctrl+Return.
    const int before = stack()->count();
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    // The editor held "a" followed by a new line, yet the view stores "a", and the editor then
    // shows that stored text.
    EXPECT_EQ(controller()->getChs(plot), QStringLiteral("a"));
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("a"));
    EXPECT_FALSE(pane()->applyButton()->isEnabled());

    // Leaving with the text unchanged adds no undo step.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    // A focus-out commits the editor's text; here it equals the stored text, so the undo count
    // stays as it was.
    QApplication::sendEvent(editor(), &out);
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_FALSE(pane()->applyButton()->isEnabled());
}

TEST_F(ChannelEditor, ReturnAppliesInAHistogramView)
{
    DataSource* source = openCsvView(QStringLiteral("hist.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* plot = selectedView(source, QStringLiteral("hist - Histogram"));
    ASSERT_EQ(pane()->plot(), plot);
    // A histogram view's editor shows no line numbers and no highlighted line, unlike the plain
    // view in the test above.
    EXPECT_FALSE(editor()->showsLineNumbers());
    EXPECT_FALSE(editor()->highlightsLine());
    ASSERT_EQ(controller()->getChs(plot), QString());
    type(QStringLiteral("a"));
    const int before = stack()->count();
    // In this view a plain Return commits, where in a plain view it only starts a new line.
    QTest::keyClick(editor(), Qt::Key_Return);
    // Applied as one step; the histogram view shows the channel's distribution.
    EXPECT_EQ(stack()->count(), before + 1);
    // Checks containment, not equality, so the stored text may be built around the typed 'a'; on
    // failure the actual stored text is printed.
    EXPECT_TRUE(controller()->getChs(plot).contains(QLatin1Char('a')))
        << controller()->getChs(plot).toStdString();
    EXPECT_EQ(editor()->toPlainText(), controller()->getChs(plot));
}

TEST_F(ChannelEditor, APendingEditGoesToItsOwnViewOnce)
{
    DataSource* source = openCsvView(QStringLiteral("two.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* first = selectedView(source, QStringLiteral("first"));
    // The second view is added without being selected, so the first view is selected again on the
    // next line before the edit is typed.
    MyCustomPlot* second = controller()->addPlot(QStringLiteral("second"), source);
    select(first);
    ASSERT_EQ(pane()->plot(), first);
    type(QStringLiteral("a$a"));
    const int before = stack()->count();
    // Leaving the first view with a pending edit commits it to that view, not to the one just
    // selected.
    select(second);
    EXPECT_EQ(pane()->plot(), second);
    EXPECT_EQ(controller()->getChs(first), QStringLiteral("a$a"));
    EXPECT_EQ(controller()->getChs(second), QString());
    // One undo step only: the edit is applied once, to the first view.
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(editor()->toPlainText(), controller()->getChs(second));
    // After the switch the editor holds the second view's own text, unchanged, so a later switch
    // has nothing to apply a second time.
    EXPECT_FALSE(editor()->hasChanged());
}

TEST_F(ChannelEditor, ARefusedTextGivesOneErrorBox)
{
    // The error box takes the focus, and the editor's focus-out commits the text again: the
    // same refused text says its error once. An edited text is refused anew.
    DataSource* source = openCsvView(QStringLiteral("refused.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* plot = selectedView(source, QStringLiteral("refused"));
    const QString shown = controller()->getChs(plot);
    // Criticals raise the window's error box, as in the program.
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    // Counts every error box requested so far in the test, not only the latest one, so each row
    // must raise the total by exactly one.
    const auto fileErrors = [] {
        int boxes = 0;
        for (const ScriptedDialogs::Request& request : scriptedDialogs().requests())
            boxes += request.informativeText.contains(QLatin1String("ERROR: File Error ")) ? 1 : 0;
        return boxes;
    };
    int expected = 0;
    // Names the reader of trace text would refuse, and a comment line longer than an entry may
    // be (73,729 characters), as a selection file's is refused.
    const struct
    {
        const char* name;
        QString text;
        QString error;
    } rows[] = {
        { "name of 4,095 letters", QStringLiteral("a//") + QString(4095, QLatin1Char('L')),
            ChsLimits::tooLongNameText() },
        { "name of 4,096 letters", QStringLiteral("a//") + QString(4096, QLatin1Char('L')),
            ChsLimits::tooLongNameText() },
        { "comment line of 73,729 characters",
            QStringLiteral("a\n//") + QString(73727, QLatin1Char('c')),
            ChsLimits::tooLongEntryText() },
    };
    // Rows one and two differ by a single letter, and both names are refused with the same
    // message. The comment row is "a", a new line, then "//" followed by 73,727 characters, which
    // makes 73,729, one more than kMaxEntryChars (73,728, as checked in the next test).
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Scripts one Ok answer for a box with this exact title; pending() at the end of the row
        // shows that box was asked for and answered.
        scriptedDialogs().answerMessage(
            ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(), QMessageBox::Ok);
        editor()->selectAll();
        editor()->insertPlainText(row.text);
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        QApplication::processEvents();
        // The commit of a refused text raises exactly one new file-error box.
        EXPECT_EQ(fileErrors(), ++expected);
        EXPECT_TRUE(scriptedDialogs().requests().back().informativeText.endsWith(row.error))
            << scriptedDialogs().requests().back().informativeText.left(200).toStdString();
        // The same focus-out that follows the box in the program; committing the same refused text
        // again must not add a second box.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(editor(), &out);
        QApplication::processEvents();
        EXPECT_EQ(fileErrors(), expected);
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        // A refused text never reaches the view: its stored text stays as it was before the row.
        EXPECT_EQ(controller()->getChs(plot), shown);
    }
}

TEST_F(ChannelEditor, ACommentLineAsLongAsAnEntryMayBeIsKept)
{
    DataSource* source = openCsvView(QStringLiteral("comment.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* plot = selectedView(source, QStringLiteral("comment"));
    // "//" plus 73,726 characters is 73,728, exactly kMaxEntryChars, one below the refused row of
    // the test above.
    const QString comment = QStringLiteral("//") + QString(73726, QLatin1Char('c'));
    ASSERT_EQ(comment.size(), ChsLimits::kMaxEntryChars);
    editor()->selectAll();
    editor()->insertPlainText(QStringLiteral("a\n") + comment);
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
    // The stored text keeps the whole comment line and the "a" line before it.
    EXPECT_EQ(controller()->getChs(plot), QStringLiteral("a\n") + comment);
}

TEST_F(ChannelEditor, AnEditForAViewClosedMeanwhileIsDropped)
{
    DataSource* source = openCsvView(QStringLiteral("closed.csv"));
    ASSERT_NE(source, nullptr);
    MyCustomPlot* first = selectedView(source, QStringLiteral("first"));
    MyCustomPlot* second = controller()->addPlot(QStringLiteral("second"), source);
    select(first);
    type(QStringLiteral("a"));
    const QString firstText = controller()->getChs(first);
    // The QPointer becomes null if closing the tab deletes the view, so the check below runs only
    // while the view still exists.
    const QPointer<MyCustomPlot> guarded(first);
    controller()->closeTab(first->getDock());
    QApplication::processEvents();
    // Counted after the close, so any step added by the close itself is not held against the
    // selection below.
    const int afterClose = stack()->count();
    select(second);
    // Selecting another view applies nothing to the closed one.
    EXPECT_EQ(stack()->count(), afterClose);
    if (guarded) {
        // If the closed view still exists, its stored text is the one it had before the edit was
        // typed.
        EXPECT_EQ(controller()->getChs(guarded), firstText);
    }
    EXPECT_EQ(pane()->plot(), second);
}

TEST_F(ChannelEditor, AnEditForAViewWhoseSourceClosedIsDroppedWithoutCrash)
{
    DataSource* gone = openCsvView(QStringLiteral("gone.csv"));
    DataSource* kept = openCsvView(QStringLiteral("kept.csv"));
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    MyCustomPlot* keptView = controller()->addPlot(QStringLiteral("kept"), kept);
    selectedView(gone, QStringLiteral("gone"));
    type(QStringLiteral("a"));
    // The view being edited belongs to this source, so closing it removes that view while the
    // editor still holds an edit for it.
    controller()->closeSource(gone->getName());
    QApplication::processEvents();
    select(keptView);
    EXPECT_EQ(pane()->plot(), keptView);
    // The pane moves on cleanly: the editor shows the kept view's own text, not the dropped edit.
    EXPECT_EQ(editor()->toPlainText(), controller()->getChs(keptView));
}

TEST_F(ChannelEditor, ClosingAppliesNoEditToTheViewsThatGo)
{
    // Leaving the selected view applies a pending edit; a view that is closing takes none, nor
    // does any view while the window closes. Counted: the views' applications of lines.
    const struct
    {
        const char* name;
        std::function<void(DataSource*)> close;
    } rows[] = {
        { "its source closes", [this](DataSource* source) { controller()->closeSource(source->getName()); } },
        { "the window closes", [this](DataSource*) { controller()->windowClosing(); } },
    };
    // Gives each row its own file name, closing1.csv then closing2.csv, so the second row does not
    // open the first row's file again.
    int files = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DataSource* source = openCsvView(QStringLiteral("closing%1.csv").arg(++files));
        ASSERT_NE(source, nullptr);
        selectedView(source, QStringLiteral("edited"));
        type(QStringLiteral("a$a"));
        ASSERT_TRUE(editor()->hasChanged());
        // The capture is created after the edit is typed, so it counts only messages sent while
        // closing.
        MessageCapture log;
        row.close(source);
        QApplication::processEvents();
        // Each application of a line logs an info message "setChs"; none may appear while the
        // views go.
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^setChs$")), 0);
        // Debug messages that begin with "isio " or "not io " are counted as channels being made;
        // there must be none.
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^(isio|not io) ")), 0) << "no channel made";
        EXPECT_TRUE(controller()->getPlots().empty());
        // Each row ends with no views left and the pane holding no view.
        EXPECT_EQ(pane()->plot(), nullptr);
    }
}

TEST_F(ChannelEditor, FormulaMenuOnTheEditorRewritesTheCapturedRange)
{
    DataSource* source = openCsvView(QStringLiteral("menu.csv"));
    ASSERT_NE(source, nullptr);
    selectedView(source, QStringLiteral("menu"));
    editor()->setPlainText(QStringLiteral("a$b\nc"));
    QTextCursor cursor(editor()->document());
    // In "a$b\nc", positions 2 to 5 span "b", the new line and "c", so the range covers parts of
    // both lines but leaves "a" out.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);

    int start = -1;
    int end = -1;
    QStringList topTexts;
    // The callback receives the opened menu, picks an entry and returns it as the menu's result; a
    // null return means no entry was chosen.
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [&](QMenu& menu) {
        for (QAction* action : menu.actions())
            topTexts << action->text();
        QAction* sine = nullptr;
        for (QAction* action : menu.actions()) {
            // Takes the first entry of the trigonometric submenu; the expected text below shows it
            // wraps channels in sin().
            if (action->menu() && action->text() == QLatin1String("Add trigonometric functions"))
                sine = action->menu()->actions().first();
        }
        auto* entry = qobject_cast<MyChannelEditorAction*>(sine);
        // If the entry is not a MyChannelEditorAction, nothing is triggered and start and end stay
        // -1, so the checks below fail.
        if (!entry)
            return static_cast<QAction*>(nullptr);
        start = entry->start;
        end = entry->end;
        entry->trigger();
        return sine;
    });
    window->showContextChannelEditor(editor(), QPoint());
    // The entry carries the range that was selected when the menu opened: 2 to 5.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // The standard entries come first.
    ASSERT_FALSE(topTexts.isEmpty());
    EXPECT_TRUE(topTexts.contains(QStringLiteral("Add operator")));
    // More than two entries come before "Add function: Integrate"; a missing entry gives -1 and
    // fails this check as well.
    EXPECT_GT(topTexts.indexOf(QStringLiteral("Add function: Integrate")), 2);
    // Each channel in the range is wrapped: "b" on the first line and "c" on the second, while "a"
    // before the range stays as written.
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("a$sin(b)\nsin(c)"));
    // Nothing is applied until the user commits; one undo step of the editor takes it back.
    EXPECT_TRUE(editor()->hasChanged());
    editor()->undo();
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("a$b\nc"));
}

TEST_F(ChannelEditor, FormulaMenuWithoutSelectionTakesTheCursorsLine)
{
    // A parentless editor apart from the pane, which shows that the menu works on whichever editor
    // it is given.
    FunctionEdit other(nullptr);
    other.setPlainText(QStringLiteral("x\nv//name[1]\ny"));
    QTextCursor cursor(other.document()->findBlockByNumber(1));
    // Three characters into "v//name[1]", just after the "//", with no selection.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
    other.setTextCursor(cursor);
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [&](QMenu& menu) {
        QAction* integrate = ScriptedDialogs::action(menu, QStringLiteral("Add function: Integrate"));
        if (integrate)
            integrate->trigger();
        return integrate;
    });
    window->showContextChannelEditor(&other, QPoint());
    // Only the cursor's line changes: "v" becomes "int(v, t)", while its "//name[1]" and the other
    // lines stay.
    EXPECT_EQ(other.toPlainText(), QStringLiteral("x\nint(v, t)//name[1]\ny"));
}

TEST_F(ChannelEditor, AnEntryForAnEditorGoneOrShortenedDoesNothing)
{
    auto* gone = new FunctionEdit(nullptr);
    gone->setPlainText(QStringLiteral("a$b"));
    QPointer<MyChannelEditorAction> kept;
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [&](QMenu& menu) {
        auto* entry = qobject_cast<MyChannelEditorAction*>(
            ScriptedDialogs::action(menu, QStringLiteral("Add function: Integrate")));
        // The editor is deleted after the menu is built but before the entry fires; triggering it
        // must then do nothing and must not crash.
        delete gone;
        if (entry)
            entry->trigger();
        return entry;
    });
    window->showContextChannelEditor(gone, QPoint());

    // The text shortened after the menu opened: the range's end is past it.
    FunctionEdit shortened(nullptr);
    shortened.setPlainText(QStringLiteral("abcdef"));
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [&](QMenu& menu) {
        auto* entry = qobject_cast<MyChannelEditorAction*>(
            ScriptedDialogs::action(menu, QStringLiteral("Add function: Integrate")));
        // The text is cut from six characters to two after the menu captured its range, so the
        // range ends past the text.
        shortened.setPlainText(QStringLiteral("ab"));
        if (entry)
            entry->trigger();
        return entry;
    });
    window->showContextChannelEditor(&shortened, QPoint());
    // The out-of-range entry leaves the text as it is.
    EXPECT_EQ(shortened.toPlainText(), QStringLiteral("ab"));
}

TEST_F(ChannelEditor, RightClickOnALineRewritesThatLine)
{
    DataSource* source = openCsvView(QStringLiteral("click.csv"));
    ASSERT_NE(source, nullptr);
    selectedView(source, QStringLiteral("click"));
    editor()->setPlainText(QStringLiteral("a\nb$c\nd"));
    // The cursor is on the first line, while the click below lands on the second, so the test can
    // tell which of the two lines the menu uses.
    editor()->moveCursor(QTextCursor::Start);
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [](QMenu& menu) {
        QAction* sine = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->menu())
                sine = sine ? sine : action->menu()->actions().first();
        }
        if (sine)
            sine->trigger();
        return sine;
    });
    // As on Linux: the press, then the context menu event, then the release.
    QTextCursor second(editor()->document()->findBlockByNumber(1));
    // The centre of the second line's start, so the click lands on "b$c".
    const QPoint point = editor()->cursorRect(second).center();
    QTest::mousePress(editor()->viewport(), Qt::RightButton, Qt::NoModifier, point);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, editor()->viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor()->viewport(), &event);
    QTest::mouseRelease(editor()->viewport(), Qt::RightButton, Qt::NoModifier, point);
    // The menu waits for its choice from the event loop, not inside the editor's handling.
    QCoreApplication::processEvents();
    // Both channels of the clicked line are wrapped; the first line, where the cursor stood, is
    // untouched.
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("a\nsin(b)$sin(c)\nd"));
}

TEST_F(ChannelEditor, TheFormulaMenuKeepsTheOrderOfALinesChannels)
{
    // A function applied to every channel of a line, chosen in the real menu and applied with
    // Ctrl+Return: the line comes back with its channels in the order written, whatever the
    // lengths of their names (the axis places its labels by length).
    QByteArray csv = "t,Speed,Oil\n";
    // Eleven rows: t runs from 0 to 1 in steps of 0.1, Speed from 0 to 3000 in steps of 300, and
    // Oil from 90 down to 80.
    for (int i = 0; i < 11; ++i)
        csv += QByteArray::number(i / 10.0) + ',' + QByteArray::number(300 * i) + ','
            + QByteArray::number(90 - i) + '\n';
    // Loading shows a busy dialog, so it is scripted before the load; the verifyAndReset after
    // processing checks that it was used and clears the script.
    expectBusyDialog();
    DataSource* source =
        controller()->showSourceProgress(write(QStringLiteral("order.csv"), csv), false, true);
    ASSERT_NE(source, nullptr);
    QApplication::processEvents();
    scriptedDialogs().verifyAndReset();
    MyCustomPlot* plot = selectedView(source, QStringLiteral("order"));

    const struct
    {
        const char* name;
        QStringList path; // the menu entries to the function
        const char* before;
        const char* after;
    } functions[] = {
        { "Differentiate", { QStringLiteral("Add function: Differentiate") }, "diff(", ", t)" },
        { "HighPass", { QStringLiteral("Add filtered: HighPass") }, "HighPass1(", ", 100)" },
        { "BandRejection", { QStringLiteral("Add filtered: BandRejection") }, "BandRejection2(",
            ", 10, 100)" },
        { "abs, without parameters",
            { QStringLiteral("Add other functions"), QStringLiteral("abs(x)") }, "abs(", ")" },
    };
    // The first line has a name after "//" and two channels whose texts differ in length; the
    // second has three channels of different lengths.
    const QString lines[] = {
        QStringLiteral("Speed$Speed/60//Speed_in_rps"),
        QStringLiteral("Speed$Oil$Speed*2"),
    };
    for (const auto& function : functions) {
        for (const QString& line : lines) {
            SCOPED_TRACE(std::string(function.name) + ", " + line.toStdString());
            // The line is stored directly, then events are processed so the editor shows it before
            // the menu is used on it.
            ASSERT_TRUE(controller()->setChs(plot, line));
            QApplication::processEvents();
            ASSERT_EQ(editor()->toPlainText(), line);
            QStringList wrapped;
            for (const QString& item : line.split(QLatin1Char('$'))) {
                // indexOf gives -1 when there is no name; left(-1) then keeps the whole item and
                // no name is added back. For Differentiate the first line becomes "diff(Speed,
                // t)$diff(Speed/60, t)//Speed_in_rps".
                const int name = item.indexOf(QLatin1String("//"));
                wrapped << QLatin1String(function.before) + item.left(name)
                        + QLatin1String(function.after) + (name < 0 ? QString() : item.mid(name));
            }
            const QString expected = wrapped.join(QLatin1Char('$'));

            scriptedDialogs().answerMenu(
                QString(), QStringLiteral("Remove function"), [&function](QMenu& top) {
                    // Queued, so the walk runs only once top.exec below has its event loop running
                    // and the menu is shown; the clicks then reach a visible menu.
                    QMetaObject::invokeMethod(
                        &top,
                        [&top, &function] {
                            QMenu* menu = &top;
                            for (const QString& text : function.path) {
                                QAction* entry = ScriptedDialogs::action(*menu, text);
                                if (!entry) {
                                    ADD_FAILURE() << "no entry " << text.toStdString();
                                    // Hiding the top menu ends exec when an entry is missing, so
                                    // the test reports the failure instead of waiting forever.
                                    top.hide();
                                    return;
                                }
                                if (entry->menu()) {
                                    // A submenu entry is only made active, and the walk goes on in
                                    // its submenu; only the last entry on the path is clicked.
                                    menu->setActiveAction(entry);
                                    menu = entry->menu();
                                    continue;
                                }
                                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                    menu->actionGeometry(entry).center());
                            }
                        },
                        Qt::QueuedConnection);
                    // Returns whatever exec gives back: the clicked entry, or null if the menu was
                    // hidden.
                    return top.exec(QPoint(0, 0));
                });
            // As on Linux: the press, then the context menu event, then the release.
            const QPoint point =
                editor()->cursorRect(QTextCursor(editor()->document()->firstBlock())).center();
            QTest::mousePress(editor()->viewport(), Qt::RightButton, Qt::NoModifier, point);
            QContextMenuEvent event(
                QContextMenuEvent::Mouse, point, editor()->viewport()->mapToGlobal(point));
            QApplication::sendEvent(editor()->viewport(), &event);
            QTest::mouseRelease(editor()->viewport(), Qt::RightButton, Qt::NoModifier, point);
            QApplication::processEvents();
            // The scripted menu answer was used up, so the real menu was opened by the right-click
            // above.
            ASSERT_EQ(scriptedDialogs().pending(), 0);
            EXPECT_EQ(editor()->toPlainText(), expected);

            QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
            QApplication::processEvents();
            // After Ctrl+Return the stored text keeps the channels in the order they were written,
            // whatever the lengths of their names.
            EXPECT_EQ(controller()->getChs(plot), expected);
            EXPECT_EQ(editor()->toPlainText(), expected);
            scriptedDialogs().verifyAndReset();
        }
    }
}
