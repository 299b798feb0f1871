#pragma once

#include <QSortFilterProxyModel>

// The sort and filter proxy between the IO-tree model and the IO tree view.
class TreeItemModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TreeItemModel(QObject* parent = nullptr);
};
