#pragma once

// How GoogleTest prints Qt's value types in a failed comparison: as readable text, not as bytes.
// Every test source gets this header first (the test settings force-include it), so that every
// comparison of one type prints alike in every binary.

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

// One line per item: long lists (layouts, menus, logs) stay readable in a failure message.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "\n";
    for (const QString& line : list)
        *out << "      | " << line.toStdString() << "\n";
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}
