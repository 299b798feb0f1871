#pragma once

#include <QAbstractItemModel>

#include <list>

class DBCReaderLib;
class Dialog_DBC_TreeModel_TreeItem;

// The tree of the DBC signal selection: DBC files, their messages and their signals, each with an
// "Enabled" check box in column 1. Checking a row checks its ancestors up to the file; unchecking
// a row unchecks everything below it. Rows of a duplicated enabled identifier are highlighted.
class Dialog_DBC_TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    Dialog_DBC_TreeModel(std::list<DBCReaderLib*>* dbcs, QObject* parent = nullptr);
    ~Dialog_DBC_TreeModel() override;

    QModelIndex index(
        int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Dialog_DBC_TreeModel_TreeItem* getItem(const QModelIndex& index) const;
    Dialog_DBC_TreeModel_TreeItem* root() const;

private:
    void SetSubtree(Dialog_DBC_TreeModel_TreeItem* item, int column, bool state);

    Dialog_DBC_TreeModel_TreeItem* m_poRoot;
};
