/*
 * Decodes file bytes as UTF-8 when they form complete valid sequences, and otherwise as Latin-1.
 */
#include "CanText.h"

#include <QTextCodec>

#include <limits>

QString strFromFileText(const char* bytes, std::size_t size)
{
    // Qt takes an int length, so longer input is cut at int's maximum.
    const int length = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes, length, &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes, length);
}

QString strFromFileText(const std::string& bytes)
{
    return strFromFileText(bytes.data(), bytes.size());
}
