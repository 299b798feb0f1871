#pragma once

#include "FileStatistic.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One row per CAN identifier of a conversion's statistic: "CAN-ID", "Count", "Message", "DBC",
// "Short frames". A count of 0, a message no DBC defines and frames too short for a signal of
// their message (empty when there are none) show in red.
class Dialog_Statistic_TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit Dialog_Statistic_TableModel(QObject* parent = nullptr);

    // Replaces every row with the statistic's entries, in ascending identifier order.
    void populateData(const sFileStatistic* statistic);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QString> m_oIds;
    QList<DbcTraceInformation> m_oEntries;
};
