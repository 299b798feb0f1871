#pragma once

#include <QChar>
#include <QString>

// A number as shown to the user: in the system locale, never with the locale's group separator,
// in format 'f' without a trailing decimal point, and with group true a blank between every three
// digits on both sides of the decimal point ("1 234.500 000"). A text without a decimal point is
// not grouped. Any thread.
QString NumberFormat(double value, char format, int precision, bool group);

// The shaping part of NumberFormat for a text the locale has already written: decimalPoint is
// that locale's decimal point.
QString NumberFormatText(QString text, QChar decimalPoint, char format, bool group);
