#pragma once

#include <QDialog>

class Dialog_Statistic_TableModel;
class QSortFilterProxyModel;
class Ui_Dialog_Statistic;
struct sFileStatistic;

// What the last conversion of a CAN trace found: file, time span, samples, errors and warnings,
// and a sortable row per CAN identifier; "Show file information" shows the trace's own
// information lines. The caller runs SetStatistic, then exec(); the record must outlive the use.
class Dialog_Statistic : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog_Statistic(QWidget* parent = nullptr);
    ~Dialog_Statistic() override;

    void SetStatistic(sFileStatistic* statistic);
    Dialog_Statistic_TableModel* model() const;

public slots:
    void ShowFileInfo();

private:
    Ui_Dialog_Statistic* ui;
    Dialog_Statistic_TableModel* m_poTableModel;
    QSortFilterProxyModel* m_poSortModel;
    sFileStatistic* m_psStatistic = nullptr;
};
