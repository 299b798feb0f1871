/*
 * Holds one node of the selection tree: its column values, the children it owns, a plain pointer
 * back to its parent, and the CAN identifier, signal name and DBC reader it was tagged with. The
 * children list gives the row order, and the parent pointer lets row() find an item's position
 * among its siblings, which a tree model needs to build parent indices. Deleting the root frees
 * the whole tree.
 */
#include "Dialog_DBC_TreeModel_TreeItem.h"

Dialog_DBC_TreeModel_TreeItem::Dialog_DBC_TreeModel_TreeItem(
    const QVector<QVariant>& data, ETreeItemType type, Dialog_DBC_TreeModel_TreeItem* parent)
    : m_oData(data)
    , m_poParent(parent)
    , m_eType(type)
{
}

Dialog_DBC_TreeModel_TreeItem::~Dialog_DBC_TreeModel_TreeItem()
{
    // Each child's destructor deletes its own children in turn, so the delete goes down the whole
    // subtree. An item must therefore be appended to one parent only.
    qDeleteAll(m_oChildren);
}

void Dialog_DBC_TreeModel_TreeItem::appendChild(Dialog_DBC_TreeModel_TreeItem* child)
{
    m_oChildren.append(child);
}

Dialog_DBC_TreeModel_TreeItem* Dialog_DBC_TreeModel_TreeItem::child(int row) const
{
    // A row out of range gives nullptr instead of failing, so callers must check the result.
    return row >= 0 && row < m_oChildren.size() ? m_oChildren.at(row) : nullptr;
}

int Dialog_DBC_TreeModel_TreeItem::childCount() const
{
    return m_oChildren.size();
}

int Dialog_DBC_TreeModel_TreeItem::columnCount() const
{
    return m_oData.size();
}

QVariant Dialog_DBC_TreeModel_TreeItem::data(int column) const
{
    // A column outside the values gives an invalid QVariant, which a view shows as an empty cell.
    return column >= 0 && column < m_oData.size() ? m_oData.at(column) : QVariant();
}

bool Dialog_DBC_TreeModel_TreeItem::setData(int column, const QVariant& value)
{
    // The number of values is fixed by the constructor: setData never adds a column and reports
    // failure instead.
    if (column < 0 || column >= m_oData.size())
        return false;
    m_oData[column] = value;
    return true;
}

Dialog_DBC_TreeModel_TreeItem* Dialog_DBC_TreeModel_TreeItem::parentItem() const
{
    return m_poParent;
}

int Dialog_DBC_TreeModel_TreeItem::row() const
{
    // A linear search of the parent's children. The root, which has no parent, reports row 0. An
    // item missing from its parent's list would give -1.
    return m_poParent
        ? m_poParent->m_oChildren.indexOf(const_cast<Dialog_DBC_TreeModel_TreeItem*>(this))
        : 0;
}

void Dialog_DBC_TreeModel_TreeItem::setMessage(std::uint32_t id)
{
    m_uiMessage = id;
}

std::uint32_t Dialog_DBC_TreeModel_TreeItem::getMessage() const
{
    return m_uiMessage;
}

void Dialog_DBC_TreeModel_TreeItem::setSignal(const std::string& name)
{
    m_strSignal = name;
}

std::string Dialog_DBC_TreeModel_TreeItem::getSignal() const
{
    return m_strSignal;
}

void Dialog_DBC_TreeModel_TreeItem::setDBC(DBCReaderLib* dbc)
{
    m_poDbc = dbc;
}

DBCReaderLib* Dialog_DBC_TreeModel_TreeItem::getDBC() const
{
    return m_poDbc;
}

Dialog_DBC_TreeModel_TreeItem::ETreeItemType Dialog_DBC_TreeModel_TreeItem::eGetType() const
{
    return m_eType;
}

void Dialog_DBC_TreeModel_TreeItem::setUnique(bool unique)
{
    m_bUnique = unique;
}

bool Dialog_DBC_TreeModel_TreeItem::isUnique() const
{
    return m_bUnique;
}
