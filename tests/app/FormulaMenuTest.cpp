// The formula menu: its rewrite of a text range (items split at "$", markers kept, every line of
// the range), its entries in order with their codes, icons and submenus, and what each entry makes
// of a channel in the formula engine.

#include "AppTestSupport.h"
#include "FormulaMenu.h"
#include "MyChannel.h"
#include "MyChannelEditorAction.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// The whole text after the range [start, end) of text was replaced by its rewrite.
QString applied(const QString& text, int start, int end, int code)
{
    // The rewrite returns only the new text for the range, so the prefix before start and the
    // suffix from end are spliced around it; for "ab\ncd" over [0,3) with code 7 that is "" +
    // "sin(ab)\n" + "cd".
    return text.left(start) + rewriteFormulaRange(text, start, end, code) + text.mid(end);
}

} // namespace

TEST(FormulaRewrite, TableOfRanges)
{
    // One case of the table: the text, the half-open range to rewrite, the menu code, and the
    // whole text expected afterwards.
    struct Row
    {
        const char* name;
        QString text;
        int start;
        int end; // -1: the end of the text
        int code;
        QString expected;
    };
    // Lines "aa", "bbbb", "cccc", "dd" start at offsets 0, 3, 8 and 13, so [5,10) is "bb\ncc": the
    // back half of the second line and the front half of the third.
    const QString threeLines = QStringLiteral("aa\nbbbb\ncccc\ndd");
    // The rows pin the codes the menu hands out: 7 wraps in sin, 8 in cos, 1 integrates over t, 50
    // strips the outermost function and keeps its first argument, and an unknown code such as 77
    // leaves the text as it was.
    const Row rows[] = {
        { "sine on items with name and limits", QStringLiteral("a$b//speed{0,10}"), 0, -1, 7,
            QStringLiteral("sin(a)$sin(b)//speed{0,10}") },
        { "integrate keeps the index", QStringLiteral("x[3]"), 0, -1, 1,
            QStringLiteral("int(x, t)[3]") },
        { "integrate keeps name and index", QStringLiteral("v//name[1]"), 0, -1, 1,
            QStringLiteral("int(v, t)//name[1]") },
        { "remove a filter", QStringLiteral("BandPass2(x, 10, 100)"), 0, -1, 50,
            QStringLiteral("x") },
        { "remove sine", QStringLiteral("sin(x)"), 0, -1, 50, QStringLiteral("x") },
        { "remove a two-argument log", QStringLiteral("log(2,x)"), 0, -1, 50,
            QStringLiteral("2") },
        { "sample access", QStringLiteral("x"), 0, -1, 40, QStringLiteral("x[0]") },
        { "plus keeps its blank", QStringLiteral("x"), 0, -1, 42, QStringLiteral("x+ 0") },
        { "or", QStringLiteral("x"), 0, -1, 49, QStringLiteral("x| 1") },
        { "logical not is the language's lnot", QStringLiteral("x"), 0, -1, 15,
            QStringLiteral("lnot(x)") },
        { "square is a power of two", QStringLiteral("x"), 0, -1, 16,
            QStringLiteral("pow(x, 2)") },
        { "channel access", QStringLiteral("x"), 0, -1, 39, QStringLiteral("Channel(x)") },
        { "base 2 logarithm", QStringLiteral("x"), 0, -1, 21, QStringLiteral("log(2,x)") },
        { "earliest marker counts", QStringLiteral("x{1,2}[0]"), 0, -1, 7,
            QStringLiteral("sin(x){1,2}[0]") },
        { "middle of the second to middle of the third line", threeLines, 5, 10, 7,
            QStringLiteral("aa\nbbsin(bb)\nsin(cc)cc\ndd") },
        // The line feed before the line left out stays: the two lines are not joined.
        { "range ending at a line start", QStringLiteral("ab\ncd"), 0, 3, 7,
            QStringLiteral("sin(ab)\ncd") },
        { "range starting at a line end", QStringLiteral("ab\ncd"), 2, 5, 7,
            QStringLiteral("absin()\nsin(cd)") },
        { "empty line", QStringLiteral("a\n\nb"), 2, 2, 7, QStringLiteral("a\n\nb") },
        { "empty item between dollars", QStringLiteral("a$$b"), 0, -1, 8,
            QStringLiteral("cos(a)$cos()$cos(b)") },
        { "unknown code keeps the text", QStringLiteral("a$b"), 0, -1, 77, QStringLiteral("a$b") },
    };
    for (const Row& row : rows) {
        // All rows run in one test, so each failure is labelled with its row's name.
        SCOPED_TRACE(row.name);
        // An end of -1 becomes the text's full length, so rows need not count their own
        // characters.
        const int end = row.end < 0 ? row.text.size() : row.end;
        EXPECT_EQ(applied(row.text, row.start, end, row.code), row.expected);
    }
}

TEST(FormulaRewrite, RemoveUndoesEveryFunctionEntry)
{
    // Wrapping a and removing the function again gives a back, except the base-2 logarithm,
    // whose first argument is what is left.
    for (int code = 0; code <= 39; ++code) {
        SCOPED_TRACE(code);
        // Wraps the single character "a" with each function code from 0 to 39, giving texts such
        // as "sin(a)" or "log(2,a)".
        const QString wrapped = rewriteFormulaRange(QStringLiteral("a"), 0, 1, code);
        const QString expected = code == 21 ? QStringLiteral("2") : QStringLiteral("a");
        // On a failure the wrapped text is printed too, showing what the code made of "a".
        EXPECT_EQ(rewriteFormulaRange(wrapped, 0, wrapped.size(), 50), expected) << wrapped.toStdString();
    }
}

TEST(FormulaMenu, EntriesInOrderWithCodesIconsAndSubmenus)
{
    QMenu menu;
    QObject owner;
    // Fills the menu and returns the actions it created; each is bound to the range 4 to 11 and
    // parented to owner, as checked at the end.
    const QList<MyChannelEditorAction*> actions = addFormulaMenuEntries(menu, 4, 11, &owner);

    // Top level: a separator, the seven entries, three submenus, a separator, Remove function.
    QStringList top;
    // Separators show as "|", so the whole top-level order, separators included, compares as one
    // list.
    for (QAction* action : menu.actions())
        top << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(top,
        strings({ "|", "Add function: Integrate", "Add function: Differentiate",
            "Add filtered: LowPass filtered", "Add filtered: LowPass applied twice",
            "Add filtered: HighPass", "Add filtered: BandPass", "Add filtered: BandRejection",
            "Add trigonometric functions", "Add other functions", "Add operator", "|",
            "Remove function" }));

    // Where a submenu sits among the top-level actions, the first and last code it holds, and the
    // text of its last entry.
    struct Sub
    {
        int index;
        int first;
        int last;
        const char* lastText;
    };
    // The submenus hold the codes in order, without icons.
    for (const Sub& sub : { Sub { 8, 7, 13, "Two Argument Arcus Tangent: atan2(x, y)" },
             Sub { 9, 14, 41, "()" }, Sub { 10, 42, 49, "| - Logical OR" } }) {
        // Indices count from the leading separator at 0, so 8, 9 and 10 are the three submenus
        // after the seven entries.
        QMenu* submenu = menu.actions().at(sub.index)->menu();
        ASSERT_NE(submenu, nullptr);
        const QList<QAction*> entries = submenu->actions();
        // The codes in each submenu are contiguous: 7 to 13 gives 7 entries, 14 to 41 gives 28,
        // and 42 to 49 gives 8.
        ASSERT_EQ(entries.size(), sub.last - sub.first + 1);
        for (int i = 0; i < entries.size(); ++i) {
            // qobject_cast yields null for an entry of another action type; the ASSERT then stops
            // the loop before entry is used.
            auto* entry = qobject_cast<MyChannelEditorAction*>(entries.at(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(int(entry->code), sub.first + i);
            EXPECT_TRUE(entry->icon().isNull()) << entry->text().toStdString();
        }
        EXPECT_EQ(entries.last()->text(), QString::fromUtf8(sub.lastText));
    }

    // The top-level entries do not follow code order: Integrate (1) comes before Differentiate
    // (0).
    const int mainCodes[] = { 1, 0, 2, 3, 4, 5, 6 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(int(actions.at(i)->code), mainCodes[i]);
    EXPECT_EQ(int(actions.last()->code), 50);
    // 7 top-level entries, 7 + 28 + 8 submenu entries and Remove function make 51.
    EXPECT_EQ(actions.size(), 51);
    for (MyChannelEditorAction* action : actions) {
        EXPECT_EQ(action->start, 4);
        EXPECT_EQ(action->end, 11);
        EXPECT_EQ(action->parent(), &owner);
    }
}

namespace {

// An empty fixture, so the catalogue test below runs as a ControllerTest.
class FormulaCatalogue : public ControllerTest
{
};

} // namespace

TEST_F(FormulaCatalogue, EveryEntryOnAnIoGivesAChannelOfTheEngine)
{
    // Zero, a fraction, a negative value and values above one; squared they give 0, 0.25, 0.81, 9
    // and 4, as the code 16 row expects.
    const std::vector<double> a { 0, 0.5, -0.9, 3, 2 };
    // A source "src" with the time axis t and the channel a, which the formulas name.
    ScriptedSource* src = source(QStringLiteral("src"),
        { { QStringLiteral("t"), { 0, 1, 2, 3, 4 } }, { QStringLiteral("a"), a } });
    for (int code = 0; code <= 49; ++code) {
        // Codes 0 to 49 cover every menu entry but Remove function (50).
        const QString formula = rewriteFormulaRange(QStringLiteral("a"), 0, 1, code);
        SCOPED_TRACE(testing::Message() << code << " " << formula.toStdString());
        // Each formula becomes a channel of src; whether the engine accepts it shows in isValid
        // and getError.
        auto channel = QSharedPointer<MyChannel>::create(src, formula);
        if (code == 27) {
            // FourierSeries wants the imaginary part as its second argument.
            EXPECT_FALSE(channel->isValid());
            EXPECT_FALSE(channel->getError().isEmpty());
            continue;
        }
        // Code 39 wraps a in Channel(...), a name the engine does not define, so this entry yields
        // an invalid channel with that error.
        if (code == 39) {
            EXPECT_FALSE(channel->isValid());
            EXPECT_TRUE(channel->getError().contains(
                QStringLiteral("name 'Channel' is not defined")))
                << channel->getError().toStdString();
            continue;
        }
        EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
        if (code == 15 || code == 16) {
            // The language's logical not is 1 for the values it reads as false.
            const std::vector<double> expected = code == 15
                ? std::vector<double> { 1, 1, 1, 0, 0 }
                : std::vector<double> { 0, 0.25, 0.81, 9, 4 };
            // The ASSERT on the size stops the test before the loop could read expected past its
            // five values.
            ASSERT_EQ(channel->size(), int(expected.size()));
            for (int i = 0; i < channel->size(); ++i)
                EXPECT_NEAR(channel->at(i), expected[i], 1e-12) << i;
        }
    }
}
