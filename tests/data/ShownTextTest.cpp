#include "ShownText.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct EscapeRow
{
    const char* what;
    QString text;
    QString expected;
};

// The expected escapes are written out by hand from the code points.
TEST(ShownText, EscapesWhatIsNotPrintable)
{
    const EscapeRow rows[] = {
        { "plain text", QStringLiteral("Speed*2 [km/h]"), QStringLiteral("Speed*2 [km/h]") },
        { "a backslash stays", QStringLiteral("C:\\data"), QStringLiteral("C:\\data") },
        { "terminal colours and a bell",
            QStringLiteral("Evil") + QChar(0x1b) + QStringLiteral("[31mRED") + QChar(0x07),
            QStringLiteral("Evil\\x1b[31mRED\\x07") },
        { "line breaks, tab, VT and FF", QStringLiteral("a\nb\rc\td\ve\ff"),
            QStringLiteral("a\\x0ab\\x0dc\\x09d\\x0be\\x0cf") },
        { "C1 controls and DEL", QString(QChar(0x85)) + QChar(0x9b) + QChar(0x7f),
            QStringLiteral("\\x85\\x9b\\x7f") },
        { "line and paragraph separators, a direction mark",
            QString(QChar(0x2028)) + QChar(0x2029) + QChar(0x202e),
            QStringLiteral("\\u2028\\u2029\\u202e") },
        { "letters and blanks of other scripts", QStringLiteral("M\u00f6tor\u00a0\u00b5s \u03c9"),
            QStringLiteral("M\u00f6tor\u00a0\u00b5s \u03c9") },
        { "a character beyond the basic plane stays whole",
            QString::fromUcs4(U"\U0001d11e"), QString::fromUcs4(U"\U0001d11e") },
        { "an unpaired surrogate", QString(QChar(0xd800)) + QLatin1Char('x'),
            QStringLiteral("\\ud800x") },
        { "a private-use character beyond the basic plane", QString::fromUcs4(U"\U000f0001"),
            QStringLiteral("\\U000f0001") },
    };
    for (const EscapeRow& row : rows)
        EXPECT_EQ(ShownText::escaped(row.text), row.expected) << row.what;
}

TEST(ShownText, ShowsTheStartOfALongText)
{
    const QChar ellipsis(0x2026);
    EXPECT_EQ(ShownText::shown(QString(100, QLatin1Char('a'))), QString(100, QLatin1Char('a')));
    EXPECT_EQ(ShownText::shown(QString(16 << 20, QLatin1Char('a'))),
        QString(100, QLatin1Char('a')) + ellipsis);
    // Cut first, then escaped: the escape of the hundredth character is shown whole.
    EXPECT_EQ(ShownText::shown(QString(99, QLatin1Char('a')) + QChar(0x1b) + QLatin1Char('b')),
        QString(99, QLatin1Char('a')) + QStringLiteral("\\x1b") + ellipsis);
    // A pair of surrogates at the cut is not split.
    const QString pair = QString::fromUcs4(U"\U0001d11e");
    EXPECT_EQ(ShownText::shown(QString(3, QLatin1Char('a')) + pair + QLatin1Char('b'), 4),
        QStringLiteral("aaa") + ellipsis);
}

TEST(ShownText, AMessageKeepsItsLinesAndIsBounded)
{
    const QString plain = QStringLiteral("Error reading /a/b.csv\n\tline 3");
    EXPECT_EQ(ShownText::message(plain), plain);
    EXPECT_EQ(ShownText::message(QStringLiteral("a\x1b[2Jb\rc\nd") + QChar(0x2028)),
        QStringLiteral("a\\x1b[2Jb\\x0dc\nd\\u2028"));
    // 10 characters and the count of those left out.
    EXPECT_EQ(ShownText::message(QString(25, QLatin1Char('x')) + QChar(0x07), 10),
        QString(10, QLatin1Char('x')) + QChar(0x2026) + QStringLiteral(" (16 more characters)"));
    EXPECT_EQ(ShownText::message(QString(ShownText::kMaxMessage + 1, QLatin1Char('y'))).size(),
        ShownText::kMaxMessage + QStringLiteral("\u2026 (1 more characters)").size());
    // A pair of surrogates at the cut is not split: it is left out whole, and counted so.
    const QString pair = QString::fromUcs4(U"\U0001d11e");
    EXPECT_EQ(ShownText::message(QString(3, QLatin1Char('a')) + pair + QLatin1Char('b'), 4),
        QStringLiteral("aaa") + QChar(0x2026) + QStringLiteral(" (3 more characters)"));
    // One that fits is kept as it is, not escaped.
    EXPECT_EQ(ShownText::message(QString(2, QLatin1Char('a')) + pair + QLatin1Char('b'), 4),
        QStringLiteral("aa") + pair + QChar(0x2026) + QStringLiteral(" (1 more characters)"));
}

} // namespace
