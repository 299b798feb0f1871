/*
 * Stores the IO's name as plain text and the source's name under "text/source".
 */
#include "MyIOMime.h"

MyIOMime::MyIOMime(const QString& source, const QString& text)
{
    setText(text);
    setData(QStringLiteral("text/source"), source.toUtf8());
}

MyIOMime::~MyIOMime() = default;
