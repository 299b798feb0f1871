#include "TreeItemModel.h"

TreeItemModel::TreeItemModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}
