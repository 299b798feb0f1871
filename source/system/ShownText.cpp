#include "ShownText.h"

namespace ShownText {

namespace {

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

} // namespace

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        int units = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        }
        if (printable(code))
            out.append(text.constData() + i, units);
        else
            appendEscape(out, code);
        i += units - 1;
    }
    return out;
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

} // namespace ShownText
