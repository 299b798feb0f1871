/*
 * Implements the DBC file selection dialog. "Add..." opens a multi-file dialog, starting at a file
 * derived from the trace or from the last path, and merges the chosen paths into m_oFileNames.
 * "Remove" deletes the current row, and OK or Cancel set the answer flag and close the dialog. The
 * list widget is always rebuilt from m_oFileNames, which is the only record of the selection. OK
 * stays enabled only while that list holds at least one file.
 */
#include "Dialog_SelectDBC.h"

#include "ui_Dialog_SelectDBC.h"

#include "Dialogs.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

// The settings object is a child of the dialog, so Qt deletes it together with the dialog.
Dialog_SelectDBC::Dialog_SelectDBC(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_Dialog_SelectDBC)
    , m_poSettings(new QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"), this))
{
    ui->setupUi(this);
    // The dialog opens with no row current and no file chosen, so neither Remove nor OK has
    // anything to act on yet.
    ui->pushButtonRemove->setEnabled(false);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Every later lookup, such as "path" in SelectDbcFile, reads inside this group for the whole
    // life of the dialog.
    m_poSettings->beginGroup(QStringLiteral("V2"));
    m_bDoConversion = false;
    connect(ui->listWidgetDBCs, &QListWidget::currentItemChanged, this,
        &Dialog_SelectDBC::currentItemChanged);
}

Dialog_SelectDBC::~Dialog_SelectDBC()
{
    delete ui;
}

bool Dialog_SelectDBC::bDoConversion() const
{
    return m_bDoConversion;
}

QStringList Dialog_SelectDBC::ostrGetDbcFileNames() const
{
    return m_oFileNames;
}

// Example: "/home/u/run.asc" has the complete suffix "asc" and the file name "run.asc", which
// gives "/home/u/" + "run." + "dbc". "/data/v1.2/log" has no suffix, which gives
// "/data/v1.2/log.dbc". An empty path with no documents folder gives ".dbc".
QString Dialog_SelectDBC::strProposeDbcPath(const QString& path)
{
    QString proposal = path;
    if (proposal.isEmpty()) {
        const QStringList documents =
            QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        if (!documents.isEmpty())
            proposal = documents.first();
    }
    const QFileInfo info(proposal);
    // The complete suffix is everything after the first dot of the file name, so "a.tar.gz"
    // becomes "a.dbc".
    const QString complete = info.completeSuffix();
    if (complete.isEmpty())
        return proposal + QStringLiteral(".dbc");
    // Only the file name's suffix changes, never a dot in a folder name.
    const QString name = info.fileName();
    return proposal.left(proposal.size() - name.size()) + name.left(name.size() - complete.size())
        + QStringLiteral("dbc");
}

void Dialog_SelectDBC::SetTraceFileName(const QString& path)
{
    // A command line may name it relative to the folder the program started in.
    m_strTraceFileName = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

void Dialog_SelectDBC::SelectDbcFile()
{
    // A trace opened from the command line leaves "path" as it was: the trace itself names the
    // DBC file to propose.
    const QString path = m_strTraceFileName.isEmpty()
        ? m_poSettings->value(QStringLiteral("path"), QString()).toString()
        : m_strTraceFileName;
    const QStringList chosen = Dialogs::get().openFiles(nullptr, QStringLiteral("Open DBC"),
        strProposeDbcPath(path), QStringLiteral("CAN DBC File (*.dbc)"));
    // Cancelling the file dialog also returns an empty list, so it shows this message too.
    if (chosen.isEmpty()) {
        Dialogs::get().critical(
            this, QStringLiteral("DBC-File"), QStringLiteral("Selected DBC file-path is empty"));
        return;
    }
    // removeDuplicates keeps the first occurrence, so a file added again keeps its earlier place
    // in the list.
    m_oFileNames.append(chosen);
    m_oFileNames.removeDuplicates();
    FillList();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
}

void Dialog_SelectDBC::DeleteItem()
{
    QListWidgetItem* current = ui->listWidgetDBCs->currentItem();
    if (!current)
        return;
    // The rows show the stored paths unchanged, so matching on the row text removes exactly that
    // entry.
    m_oFileNames.removeAll(current->text());
    FillList();
    // After the rebuild the user must pick a row again before removing another one.
    ui->pushButtonRemove->setEnabled(false);
    if (m_oFileNames.isEmpty())
        ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void Dialog_SelectDBC::SelectConvert()
{
    if (m_oFileNames.isEmpty()) {
        Dialogs::get().critical(this, QStringLiteral("DBC-File"),
            QStringLiteral("Please select at least one DBC-File"));
        return;
    }
    // The flag is what the caller reads after exec() returns; close() ends exec().
    m_bDoConversion = true;
    close();
}

void Dialog_SelectDBC::CancelSelection()
{
    m_bDoConversion = false;
    close();
}

void Dialog_SelectDBC::currentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    ui->pushButtonRemove->setEnabled(current != nullptr);
}

void Dialog_SelectDBC::FillList()
{
    // Clearing and refilling keeps the widget in exactly the order of m_oFileNames.
    ui->listWidgetDBCs->clear();
    ui->listWidgetDBCs->addItems(m_oFileNames);
}
