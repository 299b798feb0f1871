/*
 * Declares a node that owns its children, keeps its columns as QVariants and is tagged with a row
 * kind, a message identifier, a signal name and a DBC reader.
 */
#pragma once

#include <QVariant>
#include <QVector>

#include <cstdint>
#include <string>

class DBCReaderLib;

// A row of the DBC signal selection tree: the root (column titles), a DBC file, a message or a
// signal, with three column values: text, "Enabled" and CAN-ID.
class Dialog_DBC_TreeModel_TreeItem
{
public:
    enum ETreeItemType
    {
        eRoot = 0,
        eMessage = 1,
        eSignal = 2,
        eDbcFile = 3
    };

    Dialog_DBC_TreeModel_TreeItem(const QVector<QVariant>& data, ETreeItemType type,
        Dialog_DBC_TreeModel_TreeItem* parent = nullptr);
    ~Dialog_DBC_TreeModel_TreeItem();
    // Copying is forbidden because the destructor deletes the children: two copies would delete
    // the same children twice.
    Dialog_DBC_TreeModel_TreeItem(const Dialog_DBC_TreeModel_TreeItem&) = delete;
    Dialog_DBC_TreeModel_TreeItem& operator=(const Dialog_DBC_TreeModel_TreeItem&) = delete;

    // Takes ownership.
    void appendChild(Dialog_DBC_TreeModel_TreeItem* child);
    Dialog_DBC_TreeModel_TreeItem* child(int row) const;
    int childCount() const;
    int columnCount() const;
    QVariant data(int column) const;
    bool setData(int column, const QVariant& value);
    Dialog_DBC_TreeModel_TreeItem* parentItem() const;
    int row() const;

    void setMessage(std::uint32_t id);
    std::uint32_t getMessage() const;
    void setSignal(const std::string& name);
    std::string getSignal() const;
    void setDBC(DBCReaderLib* dbc);
    DBCReaderLib* getDBC() const;
    ETreeItemType eGetType() const;
    void setUnique(bool unique);
    bool isUnique() const;

private:
    // Owned and deleted by the destructor. The order here is the row order that row() and child()
    // use.
    QVector<Dialog_DBC_TreeModel_TreeItem*> m_oChildren;
    QVector<QVariant> m_oData;
    // Not owned. It is nullptr for the root, which makes row() return 0.
    Dialog_DBC_TreeModel_TreeItem* m_poParent;
    ETreeItemType m_eType;
    // Stays 0 until setMessage is called, so it only means something for items that were tagged.
    std::uint32_t m_uiMessage = 0;
    std::string m_strSignal;
    DBCReaderLib* m_poDbc = nullptr;
    // Counts as unique until setUnique(false) is called.
    bool m_bUnique = true;
};
