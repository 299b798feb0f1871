/*
 * Copies a statistic's entries into two parallel lists, the formatted identifier and the entry
 * itself, so row N of both belongs together. These are shown as five read-only columns, with the
 * anomalies marked in red. Because the data are copied, later changes to the statistic only show
 * after populateData runs again.
 */
#include "Dialog_Statistic_TableModel.h"

#include <QBrush>
#include <QColor>

Dialog_Statistic_TableModel::Dialog_Statistic_TableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void Dialog_Statistic_TableModel::populateData(const sFileStatistic* statistic)
{
    // The reset brackets the clearing, so attached views drop all their old indices before the
    // lists change.
    beginResetModel();
    m_oIds.clear();
    m_oEntries.clear();
    if (statistic) {
        for (const auto& entry : statistic->oEntries) {
            // Lowercase hexadecimal without padding: identifier 419 appears as "0x1a3".
            m_oIds.append(QStringLiteral("0x%1").arg(entry.first, 0, 16));
            m_oEntries.append(entry.second);
        }
    }
    endResetModel();
}

int Dialog_Statistic_TableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no rows under it.
    return parent.isValid() ? 0 : m_oIds.size();
}

int Dialog_Statistic_TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant Dialog_Statistic_TableModel::data(const QModelIndex& index, int role) const
{
    // An index out of range, for example one left over from before a reset, gives an empty value
    // instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_oIds.size())
        return QVariant();
    const DbcTraceInformation& entry = m_oEntries.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return m_oIds.at(index.row());
        case 1:
            return entry.iFrameCount;
        case 2:
            return entry.strMessageName;
        case 3:
            return entry.strDbcFileName;
        case 4:
            // With no short frames the cell stays empty rather than showing 0, so only rows with a
            // problem show a number.
            return entry.iShortFrameCount > 0 ? QVariant(entry.iShortFrameCount) : QVariant();
        default:
            return QVariant();
        }
    }
    if (role == Qt::ForegroundRole) {
        // Each red mark belongs to its own column, so a row can be red in up to three cells at
        // once.
        if ((index.column() == 1 && entry.iFrameCount == 0)
            || (index.column() == 2 && !entry.bDefinedInDbc)
            || (index.column() == 4 && entry.iShortFrameCount > 0))
            return QBrush(QColor(Qt::red));
    }
    return QVariant();
}

QVariant Dialog_Statistic_TableModel::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles get nothing, so the rows keep the view's default numbering.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("CAN-ID");
    case 1:
        return QStringLiteral("Count");
    case 2:
        return QStringLiteral("Message");
    case 3:
        return QStringLiteral("DBC");
    case 4:
        return QStringLiteral("Short frames");
    default:
        return QVariant();
    }
}
