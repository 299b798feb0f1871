/*
 * Shows a conversion record. The table model receives the per-identifier rows, a sort proxy sits
 * between the model and the view, and labels show the file, time span, sample count and error
 * counts. The record pointer is kept for ShowFileInfo, which reads the information lines on
 * demand.
 */
#include "Dialog_Statistic.h"

#include "ui_Dialog_Statistic.h"

#include "Dialog_Statistic_TableModel.h"
#include "Dialogs.h"
#include "FileStatistic.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>

Dialog_Statistic::Dialog_Statistic(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_Dialog_Statistic)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Show file information"));
    m_poTableModel = new Dialog_Statistic_TableModel(this);
    // The proxy is a child of the table model, and the model is a child of the dialog, so both are
    // deleted with the dialog. Sorting in the proxy leaves the model's own row order unchanged.
    m_poSortModel = new QSortFilterProxyModel(m_poTableModel);
    m_poSortModel->setSourceModel(m_poTableModel);
}

Dialog_Statistic::~Dialog_Statistic()
{
    delete ui;
}

Dialog_Statistic_TableModel* Dialog_Statistic::model() const
{
    return m_poTableModel;
}

void Dialog_Statistic::SetStatistic(sFileStatistic* statistic)
{
    m_psStatistic = statistic;
    m_poTableModel->populateData(statistic);
    // Setting the same proxy again on a later call is harmless: the model reset in populateData
    // already refreshed it.
    ui->tableView->setModel(m_poSortModel);
    // Only the first call turns sorting on, so a column the user sorted by keeps its order when
    // the statistic is replaced.
    if (!ui->tableView->isSortingEnabled()) {
        // Unsorted at first (the identifiers ascending, as filled); later the user's order stays.
        ui->tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        ui->tableView->setSortingEnabled(true);
    }
    // After sorting is on: the titles have their sort arrows then.
    ui->tableView->resizeColumnsToContents();
    // A null record empties the table but leaves the labels from any earlier call as they were.
    if (!statistic)
        return;
    ui->labelFileName->setText(
        QStringLiteral("Filename: %1").arg(QString::fromStdString(statistic->oFilePath.string())));
    ui->labelTimeStart->setText(
        QStringLiteral("Start: %1").arg(strFormatTime(statistic->oStartTime)));
    ui->labelTimeEnd->setText(QStringLiteral("  End: %1").arg(strFormatTime(statistic->oEndTime)));
    ui->labelSamples->setText(QStringLiteral("Samples: %1").arg(statistic->iSampleCount));
    ui->labelErrors->setText(QStringLiteral("Errors: %1 Warnings: %2")
                                 .arg(statistic->iErrorCount)
                                 .arg(statistic->iWarningCount));
}

void Dialog_Statistic::ShowFileInfo()
{
    Dialogs::Message box;
    // The lines come from the trace file: shown as they are, never as markup.
    box.textFormat = Qt::PlainText;
    if (m_psStatistic) {
        // Every line, the last one included, is followed by a newline.
        for (const QString& line : m_psStatistic->oInformationLines)
            box.text += line + QLatin1Char('\n');
    } else {
        box.text = QStringLiteral("No file information available");
    }
    Dialogs::get().message(this, box);
}
