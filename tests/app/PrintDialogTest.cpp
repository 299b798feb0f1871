// The print options dialog: every label clear of the fields, the size coupled through the aspect
// ratio, the two presets, the synchronized row, OK with and without a printer, the four-line
// comment against a reference that removes one character at a time, and the decimal fields in
// the C locale.

#include "AppTestSupport.h"
#include "PrintDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QValidator>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Types text into field as the user would (textEdited follows).
void retype(QLineEdit* field, const QString& text)
{
    // Clearing with a key press and then typing each character sends textEdited for every step, as
    // a user's typing would. setText would send none.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Laid-out lines of a text field: the lines of every block's layout, wrapped ones included.
int lines(QTextEdit* field)
{
    QTextDocument* document = field->document();
    // Asking for the document size makes the layout run, so every block reports its wrapped lines
    // at the field's current width.
    document->documentLayout()->documentSize();
    int count = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        count += block.layout()->lineCount();
    return count;
}

// A text of n characters from a small generator: words, blanks and now and then a line feed.
QString sample(int n, unsigned seed)
{
    QString text;
    // Deterministic: the same seed always gives the same text, which lets the tests and the
    // reference work from identical input.
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < n) {
        state = state * 1103515245u + 12345u;
        // pick runs from 0 to 22. 0 gives a line feed, 1 to 4 a blank, and 5 to 22 the letters 'f'
        // to 'w'.
        const unsigned pick = (state >> 16) % 23;
        if (pick == 0)
            text += QLatin1Char('\n');
        else if (pick < 5)
            text += QLatin1Char(' ');
        else
            text += QChar(QLatin1Char('a' + char(pick % 26)));
    }
    return text;
}

} // namespace

TEST(PrintDialogSize, CoupledThroughTheRatio)
{
    struct Row
    {
        const char* name;
        QSize size;
        const char* ratio;
        bool typeWidth;
        const char* typed;
        int expected;
    };
    const int max = std::numeric_limits<int>::max();
    // Width and height are linked by the ratio, and the result is truncated. For example, 1000 at
    // 16:9 gives 562.5, shown as 562; 900 high at 21:9 gives 2100 wide; 2238 at 1119:508 gives
    // 1016. An empty or non-numeric entry gives 0, a result past the int range is clamped to its
    // maximum, and a size with no height keeps a square.
    const Row rows[] = {
        { "1000 at 16:9", QSize(1119, 508), "16:9", true, "1000", 562 },
        { "1000 at 4:3", QSize(1119, 508), "4:3", true, "1000", 750 },
        { "height 900 at 21:9", QSize(1119, 508), "21:9", false, "900", 2100 },
        { "2238 keeping 1119 by 508", QSize(1119, 508), "Keep ratio", true, "2238", 1016 },
        { "emptied width", QSize(1119, 508), "Keep ratio", true, "", 0 },
        { "no integer", QSize(1119, 508), "4:3", true, "-", 0 },
        { "height past int at 21:9", QSize(1119, 508), "21:9", false, "2000000000", max },
        { "no height: square", QSize(800, 0), "Keep ratio", true, "300", 300 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PrintDialog dialog(nullptr, row.size, false, nullptr);
        EXPECT_EQ(dialog.size(), row.size);
        // The ratio is chosen before typing, which also resets the height. The typed field then
        // drives the other one.
        dialog.ratioField()->setCurrentText(QString::fromLatin1(row.ratio));
        QLineEdit* typedInto = row.typeWidth ? dialog.widthField() : dialog.heightField();
        QLineEdit* other = row.typeWidth ? dialog.heightField() : dialog.widthField();
        retype(typedInto, QString::fromLatin1(row.typed));
        EXPECT_EQ(other->text(), QString::number(row.expected));
    }
}

TEST(PrintDialogSize, ChoosingARatioSetsTheHeight)
{
    PrintDialog dialog(nullptr, QSize(1600, 508), false, nullptr);
    dialog.ratioField()->setCurrentText(QStringLiteral("16:9"));
    // Choosing a ratio keeps the width and sets the height: 1600 * 9 / 16 = 900, and 1600 * 3 / 4
    // = 1200.
    EXPECT_EQ(dialog.size(), QSize(1600, 900));
    dialog.ratioField()->setCurrentText(QStringLiteral("4:3"));
    EXPECT_EQ(dialog.size(), QSize(1600, 1200));
    dialog.ratioField()->setCurrentText(QStringLiteral("Keep ratio"));
    // 1600 / (1600 / 508) in floating point falls just below 508.
    EXPECT_EQ(dialog.size().width(), 1600);
    EXPECT_TRUE(dialog.size().height() == 508 || dialog.size().height() == 507);
}

TEST(PrintDialogPresets, BothWays)
{
    struct Row
    {
        QSize size;
        QList<int> heights; // the initial height, or one less where the quotient falls short
    };
    // 1000 by 500 divides exactly, so only 500 is accepted. 1119 by 508 may come back as 507.
    for (const Row& row : { Row { QSize(1000, 500), { 500 } },
             Row { QSize(1119, 508), { 507, 508 } } }) {
        SCOPED_TRACE(row.size.width());
        PrintDialog dialog(nullptr, row.size, false, nullptr);
        // "Document" turns transparency on and sets line width and scale to 2.0, in both the text
        // and the parsed values.
        dialog.presetField()->setCurrentText(QStringLiteral("Document"));
        EXPECT_TRUE(dialog.transparent());
        EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("2.0"));
        EXPECT_EQ(dialog.scaleField()->text(), QStringLiteral("2.0"));
        EXPECT_DOUBLE_EQ(dialog.lineWidth(), 2.0);
        EXPECT_DOUBLE_EQ(dialog.scale(), 2.0);

        dialog.ratioField()->setCurrentText(QStringLiteral("16:9"));
        retype(dialog.widthField(), QStringLiteral("640"));
        // 640 at 16:9 gives 360.
        EXPECT_EQ(dialog.size(), QSize(640, 360));
        // "Document" kept the size and the ratio.
        dialog.presetField()->setCurrentText(QStringLiteral("As seen"));
        EXPECT_FALSE(dialog.transparent());
        EXPECT_EQ(dialog.ratioField()->currentText(), QStringLiteral("Keep ratio"));
        EXPECT_EQ(dialog.size().width(), row.size.width());
        EXPECT_TRUE(row.heights.contains(dialog.size().height())) << dialog.size().height();
        EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("1.0"));
        EXPECT_EQ(dialog.scaleField()->text(), QStringLiteral("1.0"));
    }
}

TEST(PrintDialogPresets, NoHeightKeepsTheSquare)
{
    PrintDialog dialog(nullptr, QSize(800, 0), false, nullptr);
    dialog.presetField()->setCurrentText(QStringLiteral("Document"));
    dialog.presetField()->setCurrentText(QStringLiteral("As seen"));
    // With no initial height, "As seen" gives a square, as the "no height: square" row does when
    // typing.
    EXPECT_EQ(dialog.size(), QSize(800, 800));
}

TEST(PrintDialogOptions, SynchronizedOnlyWithItsRow)
{
    PrintDialog without(nullptr, QSize(100, 50), false, nullptr);
    // Every check box is ticked, yet without the synchronized row synchronized() must stay false.
    for (QCheckBox* box : without.findChildren<QCheckBox*>())
        box->setChecked(true);
    EXPECT_FALSE(without.synchronized());
    PrintDialog with(nullptr, QSize(100, 50), true, nullptr);
    for (QCheckBox* box : with.findChildren<QCheckBox*>())
        box->setChecked(true);
    EXPECT_TRUE(with.synchronized());
}

TEST(PrintDialogLayout, EveryLabelShowsClearOfTheFields)
{
    for (bool synchronized : { false, true }) {
        SCOPED_TRACE(synchronized);
        PrintDialog dialog(nullptr, QSize(400, 300), synchronized, nullptr);
        dialog.show();
        // Activating the layout places every widget, so the geometries below are real before any
        // comparison.
        dialog.layout()->activate();
        QLabel* comment = nullptr;
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // Seven labels, or eight when the synchronized row is shown.
        ASSERT_EQ(labels.size(), synchronized ? 8 : 7);
        for (QLabel* label : labels) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(label->isVisible());
            if (label->text() == QLatin1String("Comment (4 Lines)"))
                comment = label;
            for (QWidget* other :
                dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other == label || !other->isVisible())
                    continue;
                EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                    << other->metaObject()->className();
            }
        }
        // The comment's label names the field below it.
        ASSERT_TRUE(comment);
        const QRect field = dialog.commentField()->geometry();
        EXPECT_LT(comment->geometry().bottom(), field.top());
        EXPECT_LT(comment->geometry().left(), field.right());
        EXPECT_GT(comment->geometry().right(), field.left());
    }
}

TEST(PrintDialogOptions, OkWithAndWithoutPrinter)
{
    {
        PrintDialog dialog(nullptr, QSize(100, 50), false, nullptr);
        // Without a printer, OK accepts straight away and opens no further dialog.
        EXPECT_EQ(ScriptedDialogs::pressButton(dialog, QStringLiteral("OK")), QDialog::Accepted);
        EXPECT_TRUE(scriptedDialogs().requests().empty());
    }
    QPrinter printer;
    for (int answer : { int(QDialog::Rejected), int(QDialog::Accepted) }) {
        SCOPED_TRACE(answer);
        scriptedDialogs().answerExec(QString(), QStringLiteral("^QPrintDialog$"), answer);
        PrintDialog dialog(&printer, QSize(100, 50), false, nullptr);
        // With a printer, OK opens the system print dialog, and that dialog's answer becomes the
        // options dialog's own result.
        EXPECT_EQ(ScriptedDialogs::pressButton(dialog, QStringLiteral("OK")), answer);
        scriptedDialogs().verifyAndReset();
    }
}

TEST(PrintDialogComment, FourLinesLikeRemovingOneCharacterAtATime)
{
    // The reference: the whole text put in with the handler blocked, then the character before
    // the cursor removed until at most four lines remain.
    const auto reference = [](int width, const QString& text, int cursorAt) {
        PrintDialog dialog(nullptr, QSize(400, 300), false, nullptr);
        QTextEdit* field = dialog.commentField();
        field->setFixedWidth(width);
        dialog.show();
        // Signals are blocked, so the dialog's own trimming does not run. Only the loop below
        // removes characters.
        const QSignalBlocker blocker(field);
        field->setPlainText(text);
        QTextCursor cursor(field->document());
        cursor.setPosition(cursorAt);
        // The loop stops at the start of the text. With nothing before the cursor, the text may
        // keep more than four lines.
        while (lines(field) > 4 && cursor.position() > 0)
            cursor.deletePreviousChar();
        return field->toPlainText();
    };
    int cut = 0;
    // A width of 0 leaves the field's own laid-out width. The reference reads field->width(), so
    // both sides wrap at the same width.
    for (int width : { 120, 260, 0 }) {
        for (int length : { 40, 150, 400 }) {
            for (unsigned seed : { 1u, 2u }) {
                const QString before = sample(length / 4, seed + 10);
                const QString pasted = sample(length, seed);
                // The paste goes at the start, the middle or the end of the earlier text.
                for (int at : { 0, int(before.size()) / 2, int(before.size()) }) {
                    SCOPED_TRACE(testing::Message() << "width " << width << ", length " << length
                                                    << ", seed " << seed << ", at " << at);
                    PrintDialog dialog(nullptr, QSize(400, 300), false, nullptr);
                    QTextEdit* field = dialog.commentField();
                    if (width)
                        field->setFixedWidth(width);
                    dialog.show();
                    {
                        const QSignalBlocker blocker(field);
                        // The earlier text is set with signals blocked, so only the paste passes
                        // through the dialog's handler.
                        field->setPlainText(before);
                    }
                    QTextCursor cursor(field->document());
                    cursor.setPosition(at);
                    field->setTextCursor(cursor);
                    field->insertPlainText(pasted);
                    const QString full = before.left(at) + pasted + before.mid(at);
                    const QString expected
                        = reference(field->width(), full, at + int(pasted.size()));
                    // Only characters before the cursor go: the rest may hold more lines.
                    EXPECT_EQ(field->toPlainText(), expected);
                    // cut counts the cases where the reference had to remove characters.
                    if (expected != full)
                        ++cut;
                }
            }
        }
    }
    // The table holds cases that are cut and cases that are not.
    EXPECT_GT(cut, 10);
    // The table has 3 widths, 3 lengths, 2 seeds and 3 positions, which makes 54 cases. Both
    // bounds make sure it holds trimmed and untrimmed cases.
    EXPECT_LT(cut, 54);
}

TEST(PrintDialogComment, AHugePasteEndsWithFourLines)
{
    PrintDialog dialog(nullptr, QSize(400, 300), false, nullptr);
    dialog.show();
    QTextEdit* field = dialog.commentField();
    QString text;
    // 100000 letters with no blank or line feed, so every line break comes from wrapping.
    for (int i = 0; i < 100000; ++i)
        text += QChar(QLatin1Char('a' + char(i % 26)));
    field->insertPlainText(text);
    EXPECT_LE(lines(field), 4);
    // The field must not be emptied to meet the limit; more than 10 characters must stay.
    EXPECT_GT(field->toPlainText().size(), 10);
    // Typing a fifth line by Enter is undone at once.
    field->moveCursor(QTextCursor::End);
    const QString kept = field->toPlainText();
    // Return at the end adds a new line after the four already there, and that line must be
    // removed.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_LE(lines(field), 4);
}

TEST(PrintDialogOptions, DecimalFieldsInTheCLocale)
{
    PrintDialog dialog(nullptr, QSize(100, 50), false, nullptr);
    // The decimal fields use '.' whatever the locale, so "1.0" is shown and "1.5" is accepted by
    // the validator.
    EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("1.0"));
    dialog.scaleField()->setText(QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(dialog.scale(), 1.5);
    QString text = QStringLiteral("1.5");
    int position = 0;
    EXPECT_EQ(dialog.lineWidthField()->validator()->validate(text, position),
        QValidator::Acceptable);
}

TEST(PrintDialogOptions, DISABLED_CommaLocaleDecimalFields)
{
    // The test runs only when disabled tests are asked for, and it stops at once unless the
    // locale's decimal point is a comma.
    ASSERT_EQ(QLocale().decimalPoint(), QLatin1Char(','));
    PrintDialog dialog(nullptr, QSize(100, 50), false, nullptr);
    EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("1.0"));
    EXPECT_EQ(dialog.scaleField()->text(), QStringLiteral("1.0"));
    retype(dialog.lineWidthField(), QStringLiteral("1.5"));
    EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(dialog.lineWidth(), 1.5);
    dialog.presetField()->setCurrentText(QStringLiteral("Document"));
    // Choosing the "Document" preset must still give a scale of 2.0 under that locale.
    EXPECT_DOUBLE_EQ(dialog.scale(), 2.0);
}
