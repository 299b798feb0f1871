// The File menu, the channel-selection entries of the Edit menu, the snapshot, the scripts
// folder and the manuals. The slots ask for a file where one is needed, remember the place in
// "path" and leave the work to the controller, which reports its own failures.

#include "ChsSaveBlock.h"
#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "Locations.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <exception>

namespace {

QString documentsFolder()
{
    // QList::value returns an empty string when the platform lists no documents folder, so callers
    // can get an empty location from this.
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

void logClipboardFormats()
{
    // The clipboard may hold no MIME data at all; each format it offers goes to the debug output
    // on a line of its own.
    if (const QMimeData* data = QApplication::clipboard()->mimeData()) {
        for (const QString& format : data->formats())
            qDebug() << format;
    }
}

} // namespace

// Builds the filter string for the open dialog. Each non-empty plugin filter is added as its own
// entry before "All Files". Its patterns are also joined into the first "All Scopelix Files"
// entry. For example, "MDF (*.mf4 *.dat)" adds the entry and appends " *.mf4 *.dat" to the first
// one, keeping a duplicate *.dat.
QString MainWindow::openFilter(const QStringList& pluginFilters)
{
    QString filters;
    QString patterns;
    // The match is greedy, so it strips everything up to the last opening parenthesis of the
    // filter.
    static const QRegularExpression upToParenthesis(QStringLiteral("^.*\\("));
    for (const QString& filter : pluginFilters) {
        // Skipping empty filters keeps an empty ";;" entry out of the dialog.
        if (filter.isEmpty())
            continue;
        filters += filter + QLatin1String(";;");
        QString rest = filter;
        rest.remove(upToParenthesis);
        rest.remove(QLatin1Char(')'));
        patterns += QLatin1Char(' ') + rest;
    }
    return QLatin1String("All Scopelix Files (*.pad *.dat *.csv *.txt *.chs *.zyvscopelix")
        + patterns
        + QLatin1String(");;Q7 Scopelix Files (*.pad *.dat);;CSV File (*.csv);;TXT File "
                        "(*.txt);;Channel Selection Files (*.chs);;ZYV Scopelix Files "
                        "(*.zyvscopelix);;")
        + filters + QLatin1String("All Files (*.*)");
}

// Keeps the folder and cuts the name at its first dot, not its last. So "/d/run.v2.pad" with "chs"
// gives "/d/run.chs". Without a slash, slash is -1 and the prefix is empty. Without a dot, the
// suffix is simply appended.
QString MainWindow::swapSuffix(const QString& fileName, const QString& suffix)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString name = fileName.mid(slash + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    return fileName.left(slash + 1) + base + QLatin1Char('.') + suffix;
}

// The stamp has one-second resolution. A second snapshot in the same second tries stamp_2.csv,
// then stamp_3.csv and so on, and takes the first name not on disk.
QString MainWindow::snapshotPath(const QString& folder, const QDateTime& time)
{
    const QString stamp = folder + QLatin1Char('/') + time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = stamp + QLatin1String(".csv");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stamp + QLatin1Char('_') + QString::number(n) + QLatin1String(".csv");
    return path;
}

// The remembered "path" holds a full file name in most slots, so the dialog opens at that file.
// Without one it opens at the documents folder.
QString MainWindow::startLocation() const
{
    const QString path = mSettings->value(QStringLiteral("path")).toString();
    return path.isEmpty() ? documentsFolder() : path;
}

// The selected view's file, with the wanted suffix, wins over the remembered path. A missing dock,
// plot or source falls back to the remembered path, then to the documents folder.
QString MainWindow::proposedLocation(const QString& suffix) const
{
    QString location = mSettings->value(QStringLiteral("path")).toString();
    MyDockWidget* dock = mController->getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    if (plot && plot->getDataSource())
        location = swapSuffix(plot->getDataSource()->getFileName(), suffix);
    return location.isEmpty() ? documentsFolder() : location;
}

// The suffix is compared without regard to case. Files that are neither selection nor ZYV files go
// to the source progress with the second flag telling whether any plugin claims the file.
void MainWindow::openByKind(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare(QLatin1String("chs"), Qt::CaseInsensitive) == 0)
        mController->openChs(file, nullptr);
    else if (suffix.compare(QLatin1String("zyvscopelix"), Qt::CaseInsensitive) == 0)
        mController->openZyvScopelix(file);
    else if (!mController->pluginsForFile(file).empty())
        mController->showSourceProgress(file, true, true);
    else
        mController->showSourceProgress(file, false, true);
}

// Returns true after reporting the refusal. A missing file gets the short "File not found" text
// instead of the controller's own wording.
bool MainWindow::refusesFile(const QString& path)
{
    bool missing = false;
    const QString refusal = Controller::fileRefusal(path, &missing);
    if (refusal.isEmpty())
        return false;
    on_ErrorMessage(
        QStringLiteral("File Error"), missing ? QStringLiteral("File not found") : refusal);
    return true;
}

void MainWindow::on_actionOpen_triggered()
{
    QStringList pluginFilters;
    for (DataSource* plugin : mController->getPlugins())
        pluginFilters << plugin->getFileFilter();
    const QString filter = openFilter(pluginFilters);
    // Preselects the first entry, the combined Scopelix filter; the string always contains ";;",
    // so the cut is found.
    QString selected = filter.left(filter.indexOf(QLatin1String(";;")));
    const QString file =
        Dialogs::get().openFile(this, tr("Open File"), startLocation(), filter, &selected);
    if (file.isEmpty())
        return;
    // Refused files are checked before "path" is stored, so a bad pick does not become the next
    // start location.
    if (refusesFile(file))
        return;
    // The block lives until the slot returns, so it spans the whole of openByKind.
    const ChsSaveBlock block(mController);
    mSettings->setValue(QStringLiteral("path"), QFileInfo(file).absoluteFilePath());
    openByKind(file);
}

namespace {

// Asks for one or more file names under the given filters and hands each chosen name, with the
// chosen filter, to save; the folder of each becomes the next proposal.
template <typename Save>
void saveChosenFiles(QWidget* parent, QSettings* settings, const QString& location,
    const QString& filters, Save save)
{
    // One dialog may return several names; the filter chosen applies to every one of them.
    const Dialogs::FileChoice choice =
        Dialogs::get().saveFiles(parent, MainWindow::tr("Save File"), location, filters);
    if (!choice.accepted)
        return;
    for (const QString& file : choice.files) {
        if (file.isEmpty())
            continue;
        // Stored before each save, so after several files the last one's path remains.
        settings->setValue(QStringLiteral("path"), QFileInfo(file).absoluteFilePath());
        save(file, choice.filter);
    }
}

} // namespace

void MainWindow::on_actionSave_as_triggered()
{
    saveChosenFiles(this, mSettings, proposedLocation(QStringLiteral("pad")),
        QStringLiteral("Q7 Scopelix Files (*.pad *.dat);;CSV Excel (*.csv);;CSV International "
                       "Standard (*.csv);;TXT File (*.txt);;All Files (*.*)"),
        [this](const QString& file, const QString& filter) { mController->saveFile(file, filter); });
}

void MainWindow::on_actionSave_view_as_triggered()
{
    saveChosenFiles(this, mSettings, proposedLocation(QStringLiteral("pad")),
        QStringLiteral("Q7 Scopelix Files (*.pad *.dat);;CSV Excel (*.csv);;CSV International "
                       "Standard (*.csv);;TXT File (*.txt);;CHS File (*.chs);;All Files (*.*)"),
        [this](const QString& file, const QString& filter) {
            // The same call as New File from Selection, but with false and with the filter chosen
            // in the dialog.
            mController->save(file, false, filter);
        });
}

void MainWindow::on_actionNew_File_from_Selection_triggered()
{
    const QString file = Dialogs::get().saveFile(this, tr("Save File"), startLocation(),
        tr("Scopelix Files (*.pad *.dat);;CSV File (*.csv);;All Files (*.*)"));
    if (file.isEmpty())
        return;
    // Unlike the other slots, this one stores the folder rather than the file, and only when it is
    // non-empty.
    const QString folder = QFileInfo(file).absolutePath();
    if (!folder.isEmpty())
        mSettings->setValue(QStringLiteral("path"), folder);
    mController->save(file, true, QString());
}

void MainWindow::on_actionSave_channel_selection_as_triggered()
{
    const QString file = Dialogs::get().saveFile(
        this, tr("Save File"), proposedLocation(QStringLiteral("chs")), tr("CHS File (*.chs)"));
    if (file.isEmpty())
        return;
    mSettings->setValue(QStringLiteral("path"), QFileInfo(file).absoluteFilePath());
    mController->saveChs(file);
}

void MainWindow::on_actionSave_Multi_Channel_Selection_as_triggered()
{
    const QString file = Dialogs::get().saveFile(
        this, tr("Save File"), proposedLocation(QStringLiteral("chs")), tr("CHS File (*.chs)"));
    if (file.isEmpty())
        return;
    mSettings->setValue(QStringLiteral("path"), QFileInfo(file).absoluteFilePath());
    mController->saveMultiChs(file);
}

void MainWindow::on_actionCopy_channel_selection_triggered()
{
    mController->copyChs();
}

void MainWindow::on_actionCopy_channel_selection_as_File_triggered()
{
    mController->copyChsFile();
}

void MainWindow::on_actionCopy_Multi_Channel_Selection_triggered()
{
    mController->copyMultiChs();
}

void MainWindow::on_actionCopy_Multi_Channel_Selection_as_File_triggered()
{
    mController->copyMultiChsFile();
}

void MainWindow::on_actionPaste_channel_selection_triggered()
{
    // The clipboard's formats are logged first, so a failed paste leaves a trace of what was
    // offered.
    logClipboardFormats();
    // Exceptions from the controller become an error box instead of leaving the slot; what() is
    // read as local 8-bit text.
    try {
        mController->pasteChs();
    } catch (const std::exception& error) {
        on_ErrorMessage(QStringLiteral("Paste Error"), QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::on_actionPaste_triggered()
{
    logClipboardFormats();
    try {
        mController->paste();
    } catch (const std::exception& error) {
        on_ErrorMessage(QStringLiteral("Paste Error"), QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::on_actionClose_triggered()
{
    const QString prefix = QStringLiteral("Close ");
    const QString text = ui->actionClose->text();
    // An action text such as "Close run.pad" passes "run.pad"; text without the prefix is passed
    // whole.
    mController->closeSource(text.startsWith(prefix) ? text.mid(prefix.size()) : text);
}

void MainWindow::on_actionReload_triggered()
{
    mController->reload();
}

void MainWindow::on_actionAutomatically_reload_toggled(bool on)
{
    // Only sources open now are switched; the flag is not stored for later sources.
    for (DataSource* source : mController->getSources())
        source->setAutoReload(on);
}

void MainWindow::on_actionExit_triggered()
{
    close();
    // Ends the event loop with code 0 even if closing the window was refused.
    QCoreApplication::exit(0);
}

void MainWindow::on_actionSnapshot_triggered()
{
    const QString folder = Locations::snapshot();
    // The result is not checked here: a folder that cannot be made shows up as the missing file
    // below.
    QDir().mkpath(folder);
    const QString path = snapshotPath(folder, QDateTime::currentDateTime());
    // The format is named by the same label the Save-as dialog offers for international CSV.
    mController->save(path, false, QStringLiteral("CSV International Standard"));
    // The save reports nothing back, so the file's presence is the only test of success.
    if (!QFileInfo(path).isFile()) {
        on_ErrorMessage(QStringLiteral("File Error"), QLatin1String("Snapshot not saved: ") + path);
        return;
    }
    Dialogs::Message box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("Snapshot saved");
    box.textFormat = Qt::RichText;
    // The link points at the folder, while its text is the escaped file path. openLinks lets a
    // click open the folder.
    box.text = QLatin1String("Snapshot saved to<br><a href=\"")
        + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + QLatin1String("\">")
        + path.toHtmlEscaped() + QLatin1String("</a>");
    box.buttons = QMessageBox::Ok;
    box.openLinks = true;
    Dialogs::get().message(this, box);
}

void MainWindow::on_actionShow_Modules_Directory_triggered()
{
    const QString folder = Locations::scripts();
    // Opening is still tried when the folder could not be made; the warning is the only trace.
    if (!QDir().mkpath(folder))
        qWarning() << "Cannot create " << folder;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MainWindow::openManual(const QString& fileName)
{
    // The manuals are looked up in a Documentation folder beside the executable, not in the
    // working directory.
    const QString path =
        QCoreApplication::applicationDirPath() + QLatin1String("/Documentation/") + fileName;
    // A missing manual gets an error naming the full path instead of a silent failure in openUrl.
    if (!QFileInfo(path).isFile()) {
        on_ErrorMessage(QStringLiteral("File Error"), QLatin1String("File not found: ") + path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::on_actionScopelix_de_triggered()
{
    openManual(QStringLiteral("Scopelix_DE.pdf"));
}

void MainWindow::on_actionScopelix_Manual_EN_triggered()
{
    openManual(QStringLiteral("Scopelix_EN.pdf"));
}
