/*
 * Sets left eliding after the base fills the option, so long names keep their ends.
 */
#include "IODelegate.h"

IODelegate::IODelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void IODelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
}
