#pragma once

#include <QStyledItemDelegate>

// Elides a text too long for its cell at its left end, so that the end of a long IO name (the
// part that tells signals apart) stays visible.
class IODelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit IODelegate(QObject* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
