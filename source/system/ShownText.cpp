/*
 * Escapes text for display by walking it one code point at a time, joining surrogate pairs, and
 * writing every code point that printable rejects as a hex escape of two, four or eight digits.
 * escaped, shown and message all go through escapedBut. message also keeps line feeds and tabs,
 * and first tries to return its input untouched. shown and message cut over-long text back by one
 * unit when the cut would split a surrogate pair.
 */
#include "ShownText.h"

namespace ShownText {

namespace {

// The test goes by Unicode general category. A lone surrogate arrives here as its own code and
// falls under Other_Surrogate, so it is escaped.
bool printable(char32_t code)
{
    if (code == U' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

void appendEscape(QString& out, char32_t code)
{
    if (code < 0x100)
        out += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
    else if (code < 0x10000)
        out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\U%1").arg(uint(code), 8, 16, QLatin1Char('0'));
}

bool isLineFeedOrTab(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

// text escaped, but for the characters keep takes as they are.
QString escapedBut(const QString& text, bool (*keep)(QChar))
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        int units = 1;
        // A high surrogate followed by a low one forms one code point and is copied or escaped as
        // a whole; any other surrogate is handled alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        }
        // keep is asked only about single units, so a kept character is never half of a pair.
        if (printable(code) || (keep && units == 1 && keep(c)))
            out.append(text.constData() + i, units);
        else
            appendEscape(out, code);
        // Skips the second unit of a pair that has already been handled.
        i += units - 1;
    }
    return out;
}

} // namespace

QString escaped(const QString& text)
{
    return escapedBut(text, nullptr);
}

QString shown(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return escaped(text);
    int cut = maxChars;
    // A pair of surrogates stays whole.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return escaped(text.left(cut)) + QChar(0x2026);
}

QString message(const QString& text, int maxChars)
{
    const auto plain = [](const QString& part) {
        for (const QChar c : part) {
            // Any surrogate, even a paired one, fails this quick check. Such text goes through the
            // escaping copy, which still keeps valid pairs as they are.
            if (!isLineFeedOrTab(c) && (c.isSurrogate() || !printable(c.unicode())))
                return false;
        }
        return true;
    };
    // Most messages are plain text and pass unchanged, without a copy.
    if (text.size() <= maxChars && plain(text))
        return text;
    if (text.size() <= maxChars)
        return escapedBut(text, isLineFeedOrTab);
    int cut = maxChars;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return escapedBut(text.left(cut), isLineFeedOrTab)
        + QStringLiteral("\u2026 (%1 more characters)").arg(text.size() - cut);
}

} // namespace ShownText

