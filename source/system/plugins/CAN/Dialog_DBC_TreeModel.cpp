/*
 * Dialog_DBC_TreeModel is a three-column tree model (name, "Enabled", CAN-ID) built once from the
 * DBC readers. Under the root, which holds the header texts, there is one item per reader, one per
 * message and one per signal. Each item keeps its reader and, where it applies, its message
 * identifier and signal name, so the dialog can delete exactly that entry. Checking a box in
 * column 1 sets the whole subtree and, when switched on, every ancestor as well. Items marked
 * non-unique are drawn bold, red on yellow. The model deletes its items through the root but never
 * deletes the readers.
 */
#include "Dialog_DBC_TreeModel.h"

#include "DBCReaderLib.h"
#include "Dialog_DBC_TreeModel_TreeItem.h"

#include "can_dbc_loader/DbcLoader.h"

#include <QBrush>
#include <QColor>
#include <QFont>

using Item = Dialog_DBC_TreeModel_TreeItem;

namespace {

// Lower case with no prefix, e.g. 256 gives "100"; callers add the "0x".
QString hex(unsigned id)
{
    return QString::number(id, 16);
}

} // namespace

Dialog_DBC_TreeModel::Dialog_DBC_TreeModel(std::list<DBCReaderLib*>* dbcs, QObject* parent)
    : QAbstractItemModel(parent)
    , m_poRoot(new Item({ tr("DBC/Message/Signal"), tr("Enabled"), tr("CAN-ID") }, Item::eRoot))
{
    // Every item starts out enabled; the text "true" reads back as true through toBool().
    const QString enabled = QStringLiteral("true");
    for (DBCReaderLib* dbc : *dbcs) {
        auto* file =
            new Item({ QString::fromStdString(dbc->strGetDbcFileName()), enabled, QString() },
                Item::eDbcFile, m_poRoot);
        file->setDBC(dbc);
        m_poRoot->appendChild(file);
        // Messages appear in the order of the reader's message map.
        for (const auto& entry : dbc->oGetMessages()) {
            const unsigned id = entry.first;
            const AS::CAN::DbcLoader::Message* message = entry.second;
            auto* messageItem =
                new Item({ QStringLiteral("0x%1 '%2'")
                                 .arg(hex(id), QString::fromStdString(message->getName())),
                             enabled, QStringLiteral("0x%1").arg(hex(id)) },
                    Item::eMessage, file);
            messageItem->setMessage(id);
            messageItem->setDBC(dbc);
            file->appendChild(messageItem);
            for (const auto& signal : message->getSignls()) {
                auto* signalItem =
                    new Item({ QString::fromStdString(signal.first), enabled, QString() },
                        Item::eSignal, messageItem);
                signalItem->setMessage(id);
                signalItem->setSignal(signal.first);
                signalItem->setDBC(dbc);
                messageItem->appendChild(signalItem);
            }
        }
    }
}

Dialog_DBC_TreeModel::~Dialog_DBC_TreeModel()
{
    delete m_poRoot;
}

Item* Dialog_DBC_TreeModel::getItem(const QModelIndex& index) const
{
    // An invalid index, or one with no pointer, stands for the root, so queries about the top
    // level reach the file items.
    if (index.isValid()) {
        if (auto* item = static_cast<Item*>(index.internalPointer()))
            return item;
    }
    return m_poRoot;
}

Item* Dialog_DBC_TreeModel::root() const
{
    return m_poRoot;
}

QModelIndex Dialog_DBC_TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Item* child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex Dialog_DBC_TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    Item* parentItem = getItem(index)->parentItem();
    // File items hang under the root, and Qt expects an invalid parent for top-level rows.
    if (!parentItem || parentItem == m_poRoot)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int Dialog_DBC_TreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 carries children.
    if (parent.isValid() && parent.column() > 0)
        return 0;
    return getItem(parent)->childCount();
}

int Dialog_DBC_TreeModel::columnCount(const QModelIndex& parent) const
{
    return getItem(parent)->columnCount();
}

QVariant Dialog_DBC_TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Item* item = getItem(index);
    switch (role) {
    case Qt::DisplayRole:
        return item->data(index.column());
    case Qt::FontRole:
        if (!item->isUnique()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    case Qt::BackgroundRole:
        return item->isUnique() ? QVariant() : QVariant(QBrush(QColor(255, 255, 40)));
    case Qt::ForegroundRole:
        return item->isUnique() ? QVariant() : QVariant(QBrush(QColor(Qt::red)));
    case Qt::CheckStateRole:
        // A check box is shown only in column 1, taken from the stored flag.
        if (index.column() == 1)
            return item->data(1).toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags Dialog_DBC_TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only column 1 can be checked by the user; names and identifiers stay read-only.
    if (index.column() == 1)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant Dialog_DBC_TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_poRoot->data(section);
    return QVariant();
}

// Recursive, so every descendant of the item gets the same state, not only its direct children.
void Dialog_DBC_TreeModel::SetSubtree(Item* item, int column, bool state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        Item* child = item->child(i);
        child->setData(column, state);
        SetSubtree(child, column, state);
    }
}

bool Dialog_DBC_TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    // Any value other than Qt::Checked, PartiallyChecked included, counts as off.
    const bool state = value.toInt() == Qt::Checked;
    Item* item = getItem(index);
    // When the item refuses the column, nothing else changes and no signal is emitted.
    if (!item->setData(index.column(), state))
        return false;
    SetSubtree(item, index.column(), state);
    // Enabling a signal re-enables its message and file, since a disabled message would be deleted
    // whole by DoSelection. Disabling never touches ancestors: unchecking all of a message's
    // signals leaves the message itself checked.
    if (state) {
        for (Item* ancestor = item->parentItem(); ancestor && ancestor != m_poRoot;
             ancestor = ancestor->parentItem())
            ancestor->setData(index.column(), true);
    }
    // The dialog validates on this signal and lays the view out again, which repaints the rows
    // below and above that changed with it.
    emit dataChanged(index, index);
    return true;
}
