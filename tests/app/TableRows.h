#pragma once

// The property and cursor tables as text, and numbers written the way the tables must show
// them, made here without the program's own formatting.

#include <QLocale>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>

// Every row of a property table as "name|value|owner|editable" (editable: whether the value
// cell is); a two-column table gives "name|value||editable".
inline QStringList tableRows(const QStandardItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            const QStandardItem* item = model->item(row, column);
            cells << (item ? item->text() : QString());
        }
        const QStandardItem* value = model->item(row, 1);
        cells << QString::fromLatin1(value && value->isEditable() ? "true" : "false");
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The first column of every row.
inline QStringList tableNames(const QStandardItemModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->item(row, 0)->text();
    return names;
}

// The value of the first row called name; "(none)" when there is none.
inline QString tableValue(const QStandardItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, 0)->text() == name)
            return model->item(row, 1)->text();
    }
    return QStringLiteral("(none)");
}

// A double with 15 significant digits as printf writes it, with the system locale's decimal
// point and no group separators; NaN as the locale writes it.
inline QString g15(double value)
{
    if (std::isnan(value))
        return QLocale::system().toString(value);
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    QString shown = QString::fromLatin1(text);
    shown.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    return shown;
}

// Every row of the cursor table as "label|name|cursor 1|cursor 2|difference".
inline QStringList cursorRows(const QStandardItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column) {
            const QStandardItem* item = model->item(row, column);
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
