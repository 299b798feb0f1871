/*
 * Writes a double in the system locale without group separators, then shapes the text: in format
 * 'f' a trailing decimal point is dropped, and with group a blank goes after every three digits on
 * both sides of the point.
 */
#include "NumberFormat.h"

#include <QLocale>

QString NumberFormat(double value, char format, int precision, bool group)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return NumberFormatText(
        locale.toString(value, format, precision), locale.decimalPoint(), format, group);
}

QString NumberFormatText(QString text, QChar decimalPoint, char format, bool group)
{
    if (format == 'f' && text.endsWith(decimalPoint))
        text.chop(1);
    if (!group)
        return text;

    const QChar blank(QLatin1Char(' '));
    const int point = text.indexOf(decimalPoint);
    if (point < 0)
        return text;
    // Steps of 4 because each insert adds one character: "1234.500000" gets a blank at 8, then the
    // loop below puts one at 1, giving "1 234.500 000".
    for (int p = point + 4; p < text.size(); p += 4)
        text.insert(p, blank);
    // A leading minus sign is no digit: no blank between it and the first digit.
    for (int p = point - 3; p > 0 && text.at(p - 1).isDigit(); p -= 3)
        text.insert(p, blank);
    return text;
}
