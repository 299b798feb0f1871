// The formula editor: when an edit is committed (keys by line-number mode, focus, drop, never
// inside its own calculate), the reference text, the line-number margin's width, the current-line
// highlight, the right click and F1's manual.

#include "AppTestSupport.h"
#include "FunctionEdit.h"
#include "MyIOMime.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The event is delivered at once and real focus does not move, so only the editor's focus-out
// handling runs.
void sendFocusOut(QWidget* widget, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

// The viewport's left margin: where the viewport starts inside the frame.
int leftMargin(const FunctionEdit& editor)
{
    // The space kept left of the viewport for the line-number margin; 0 when no margin is shown.
    return editor.viewport()->geometry().left() - editor.contentsRect().left();
}

} // namespace

TEST(FunctionEdit, ReturnCommitsByLineNumberMode)
{
    // Whether line numbers are shown, the key and modifiers pressed at the end of "ab", and
    // whether that press emits calculate.
    struct Row
    {
        bool lineNumbers;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool commits;
    };
    // With line numbers on, Return and keypad Enter only break the line and Ctrl is needed to
    // commit; with them off each of these presses commits.
    const Row rows[] = {
        { true, Qt::Key_Return, Qt::NoModifier, false },
        { true, Qt::Key_Enter, Qt::KeypadModifier, false },
        { true, Qt::Key_Return, Qt::ControlModifier, true },
        { true, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true },
        { false, Qt::Key_Return, Qt::NoModifier, true },
        { false, Qt::Key_Enter, Qt::KeypadModifier, true },
        { false, Qt::Key_Return, Qt::ControlModifier, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "line numbers " << row.lineNumbers << ", key "
                                        << row.key << ", modifiers " << int(row.modifiers));
        // A fresh editor per row keeps one row's commit or changed state out of the next.
        FunctionEdit editor(nullptr);
        editor.setShowLineNumbers(row.lineNumbers);
        editor.setPlainText(QStringLiteral("ab"));
        editor.moveCursor(QTextCursor::End);
        QSignalSpy calculated(&editor, &FunctionEdit::calculate);
        QTest::keyClick(&editor, Qt::Key(row.key), row.modifiers);
        EXPECT_EQ(calculated.count(), row.commits ? 1 : 0);
        // A commit adds its line feed; a new line is a line feed too, but not committed.
        EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab\n"));
        // A commit makes the current text the reference, so only the rows that did not commit
        // still report a change.
        EXPECT_EQ(editor.hasChanged(), !row.commits);
    }
}

TEST(FunctionEdit, TextShownWithOtherLineBreaksIsNoEdit)
{
    // The document shows these as line breaks; the text set is not changed by that.
    const QString texts[] = { QStringLiteral("a\rb"), QStringLiteral("a\r\nb"),
        QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"),
        QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b") };
    for (const QString& text : texts) {
        // The separators do not print readably, so the row is labelled with the hex of its UTF-8
        // bytes.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        FunctionEdit editor(nullptr);
        editor.setPlainText(text);
        EXPECT_EQ(editor.toPlainText(), QStringLiteral("a\nb"));
        EXPECT_FALSE(editor.hasChanged());
        // One typed character is enough for hasChanged to become true, so the false above comes
        // from the comparison and not from a flag that never turns on.
        QTest::keyClicks(&editor, QStringLiteral("c"));
        EXPECT_TRUE(editor.hasChanged());
    }
}

TEST(FunctionEdit, OneCommitLeavesTheLineFeedAndNoChange)
{
    FunctionEdit editor(nullptr);
    QSignalSpy calculated(&editor, &FunctionEdit::calculate);
    QString seen;
    // Checks the state inside the signal: the line feed is already in and the reference already
    // updated, so a listener sees the committed text and no pending change.
    QObject::connect(&editor, &FunctionEdit::calculate, [&] {
        seen = editor.toPlainText();
        EXPECT_FALSE(editor.hasChanged());
    });
    QTest::keyClicks(&editor, QStringLiteral("a"));
    EXPECT_TRUE(editor.hasChanged());
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(calculated.count(), 1);
    EXPECT_EQ(seen, QStringLiteral("a\n"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a\n"));
    EXPECT_FALSE(editor.hasChanged());

    // The second constructor shows a text but keeps the reference empty.
    FunctionEdit shown(QStringLiteral("x"), nullptr);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("x"));
    EXPECT_TRUE(shown.hasChanged());
}

TEST(FunctionEdit, FocusOutCommitsUnlessAPopupOpens)
{
    // Of these reasons only PopupFocusReason holds the commit back.
    const Qt::FocusReason reasons[] = { Qt::MouseFocusReason, Qt::TabFocusReason,
        Qt::BacktabFocusReason, Qt::ActiveWindowFocusReason, Qt::ShortcutFocusReason,
        Qt::MenuBarFocusReason, Qt::OtherFocusReason, Qt::PopupFocusReason };
    for (Qt::FocusReason reason : reasons) {
        SCOPED_TRACE(int(reason));
        FunctionEdit editor(nullptr);
        editor.setPlainText(QStringLiteral("a"));
        QSignalSpy calculated(&editor, &FunctionEdit::calculate);
        sendFocusOut(&editor, reason);
        EXPECT_EQ(calculated.count(), reason == Qt::PopupFocusReason ? 0 : 1);
    }
}

TEST(FunctionEdit, FocusMovedToAnotherWidgetCommits)
{
    // A real window with two widgets, so focus moves through Qt's own focus handling instead of a
    // sent event.
    QWidget window;
    auto* editor = new FunctionEdit(&window);
    auto* other = new QLineEdit(&window);
    editor->setGeometry(0, 0, 200, 100);
    other->setGeometry(0, 110, 200, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes reach widgets only in the active window; the test stops here if the window is
    // not activated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus(Qt::OtherFocusReason);
    // Delivers the queued focus events before the editor's focus is checked.
    QApplication::processEvents();
    ASSERT_TRUE(editor->hasFocus());
    QSignalSpy calculated(editor, &FunctionEdit::calculate);
    other->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(calculated.count(), 1);
}

TEST(FunctionEdit, DropOfAnIoInsertsItsNameAndCommits)
{
    // The application routes drops only to the target of a drag the window system runs: the
    // event goes straight to the editor's viewport handling.
    struct DropTarget : FunctionEdit
    {
        using FunctionEdit::FunctionEdit;
        // viewportEvent is protected in QAbstractScrollArea; this subclass exposes it so the drop
        // can be handed over directly.
        void drop(QDropEvent* event) { viewportEvent(event); }
    };
    DropTarget editor(nullptr);
    editor.resize(300, 100);
    // Sized and shown, so the drop point (5,5) lies inside a laid-out viewport.
    editor.show();
    editor.setPlainText(QString());
    QSignalSpy calculated(&editor, &FunctionEdit::calculate);
    // Of the two names carried, only the second, "Speed", is inserted, followed by the commit's
    // line feed.
    MyIOMime payload(QStringLiteral("src"), QStringLiteral("Speed"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &payload, Qt::LeftButton, Qt::NoModifier);
    editor.drop(&drop);
    EXPECT_EQ(calculated.count(), 1);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Speed\n"));
    EXPECT_FALSE(editor.hasChanged());
}

TEST(FunctionEdit, CommitInsideItsOwnCalculateIsDropped)
{
    FunctionEdit editor(nullptr);
    // Counts handler runs; the focus-out sent from inside the handler would commit a second time
    // if commits were not blocked during calculate.
    int calls = 0;
    // The handler's box or progress dialog takes the focus away meanwhile.
    QObject::connect(&editor, &FunctionEdit::calculate, [&] {
        ++calls;
        sendFocusOut(&editor, Qt::ActiveWindowFocusReason);
    });
    editor.setPlainText(QStringLiteral("a"));
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    // One run and a single line feed: the nested focus-out neither emitted calculate nor appended
    // another "\n".
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a\n"));
    // Afterwards commits happen again.
    sendFocusOut(&editor, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(calls, 2);
}

TEST(FunctionEdit, MarginWidthByDigitsOfTheLineCount)
{
    FunctionEdit editor(nullptr);
    editor.resize(300, 200);
    editor.show();
    // The margin is 3 plus one width of '9' for each digit of the block count.
    const int nine = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    struct Row
    {
        int blocks;
        int digits;
    };
    // Rows on both sides of each digit boundary: 9 and 10, 99 and 100 blocks.
    for (const Row& row : { Row { 1, 1 }, Row { 9, 1 }, Row { 10, 2 }, Row { 99, 2 },
             Row { 100, 3 } }) {
        SCOPED_TRACE(row.blocks);
        QStringList lines;
        for (int i = 0; i < row.blocks; ++i)
            lines << QString::number(i);
        // n numbers joined by n-1 line feeds give exactly n blocks, which the ASSERT confirms.
        editor.setPlainText(lines.join(QLatin1Char('\n')));
        ASSERT_EQ(editor.blockCount(), row.blocks);
        EXPECT_EQ(editor.lineNumberAreaWidth(), 3 + nine * row.digits);
        EXPECT_EQ(leftMargin(editor), 3 + nine * row.digits);
        // The width function, the viewport offset and the margin widget's size hint agree; 100
        // blocks give 3 plus three digit widths.
        EXPECT_EQ(editor.lineNumberArea()->sizeHint().width(), 3 + nine * row.digits);
    }
    // Hiding the numbers drops the margin to 0; showing them again recomputes it for the 100
    // blocks still present.
    editor.setShowLineNumbers(false);
    EXPECT_EQ(editor.lineNumberAreaWidth(), 0);
    EXPECT_EQ(leftMargin(editor), 0);
    editor.setShowLineNumbers(true);
    EXPECT_EQ(leftMargin(editor), 3 + nine * 3);
}

TEST(FunctionEdit, HighlightCoversTheCurrentLineTextOnly)
{
    FunctionEdit editor(nullptr);
    editor.setPlainText(QStringLiteral("first\n\nthird line"));
    // Lists the text of each extra selection that selects something, so a highlight over the empty
    // line adds nothing.
    const auto highlighted = [&] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
            if (selection.cursor.hasSelection())
                texts << selection.cursor.selectedText();
        }
        return texts;
    };
    const auto moveTo = [&](int block) {
        QTextCursor cursor(editor.document()->findBlockByNumber(block));
        editor.setTextCursor(cursor);
    };
    moveTo(2);
    EXPECT_EQ(highlighted(), QStringList { QStringLiteral("third line") });
    ASSERT_FALSE(editor.extraSelections().isEmpty());
    // The first extra selection carries the fixed highlight colour.
    EXPECT_EQ(editor.extraSelections().first().format.background().color(), QColor(255, 255, 153));
    moveTo(1);
    EXPECT_TRUE(highlighted().isEmpty());
    moveTo(0);
    EXPECT_EQ(highlighted(), QStringList { QStringLiteral("first") });
    editor.setHighlightLine(false);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
    editor.setHighlightLine(true);
    // A read-only editor shows no highlight even with highlighting enabled.
    editor.setReadOnly(true);
    moveTo(2);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
}

TEST(FunctionEdit, RightClickMovesTheCursorOnlyWithoutSelection)
{
    for (bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        FunctionEdit editor(nullptr);
        // No context menu opens, so the press cannot block the test inside a menu.
        editor.setContextMenuPolicy(Qt::NoContextMenu);
        editor.resize(300, 200);
        editor.show();
        editor.setPlainText(QStringLiteral("line one\nline two\nline three"));
        QTextCursor cursor(editor.document());
        // When selected, the first four characters, "line", are selected.
        if (selected)
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
        editor.setTextCursor(cursor);
        QList<int> released;
        QObject::connect(&editor, &FunctionEdit::released,
            [&](const QTextCursor& at) { released << at.position(); });

        QTextCursor third(editor.document()->findBlockByNumber(2));
        // Two characters into "line three"; the centre of that cursor's rectangle is the click
        // point.
        third.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
        const QPoint point = editor.cursorRect(third).center();
        QTest::mousePress(editor.viewport(), Qt::RightButton, Qt::NoModifier, point);
        // The context menu may come with the press: the line is the current one by then.
        EXPECT_EQ(editor.textCursor().blockNumber(), selected ? 0 : 2);
        QTest::mouseRelease(editor.viewport(), Qt::RightButton, Qt::NoModifier, point);

        // released fires once per right-button release, carrying the cursor as it stands after the
        // click.
        ASSERT_EQ(released.count(), 1);
        if (selected) {
            EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("line"));
        } else {
            EXPECT_FALSE(editor.textCursor().hasSelection());
            EXPECT_EQ(editor.textCursor().blockNumber(), 2);
        }
        // The signal's position is the current cursor's: the end of "line", 4, with a selection,
        // and the click point in the third line without one.
        EXPECT_EQ(released.first(), editor.textCursor().position());

        // A left click records no right button: no released.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
        EXPECT_EQ(released.count(), 1);
    }
}

TEST(FunctionEdit, F1OpensTheGermanManual)
{
    // The URLs requested while the catcher exists are gathered in catcher.urls.
    UrlCatcher catcher;
    FunctionEdit editor(nullptr);
    editor.setPlainText(QStringLiteral("a"));
    QSignalSpy calculated(&editor, &FunctionEdit::calculate);
    QTest::keyClick(&editor, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The manual is looked up in the Documentation folder next to the executable.
    EXPECT_EQ(catcher.urls.first().toLocalFile(),
        QCoreApplication::applicationDirPath() + QStringLiteral("/Documentation/Scopelix_DE.pdf"));
    // F1 neither commits nor changes the text.
    EXPECT_EQ(calculated.count(), 0);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a"));
}

