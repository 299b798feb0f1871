// What the IO tree's clicks mean to the window: double-click (add to the selected view, or hand
// a configuration snapshot to the configuration tool), a right click's context menu (every entry
// going to Controller::contextTriggered), and the current item, which names the source the File
// commands act on.

#include "MainWindow.h"

#include "Controller.h"
#include "DataZyvScopelix.h"
#include "Datasource.h"
#include "IOTreePanel.h"
#include "Dialogs.h"
#include "Locations.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIOAction.h"
#include "SafeFile.h"
#include "TreeItemModel.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardItemModel>
#include <QUrl>

namespace {

QString sProgramFolder;

} // namespace

QString MainWindow::programFolder()
{
    return sProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : sProgramFolder;
}

void MainWindow::setProgramFolder(const QString& folder)
{
    sProgramFolder = folder;
}

QString MainWindow::snapshotFileName(const QString& name)
{
    const QString last =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

QString MainWindow::treePathName(QStandardItem* item)
{
    return TreeItemModel::entryName(item);
}

void MainWindow::on_treeViewIOs_doubleClicked(const QModelIndex& index)
{
    QStandardItem* item = mIOWindow->itemAt(index);
    if (!item)
        return;
    if (!TreeItemModel::entryName(item).endsWith(QLatin1String("filetype:snapshot"))) {
        // An IO is named by its source and its name, a group or source by its path.
        mController->addToPlot(treePathName(item));
        return;
    }
    openSnapshot(IOTreePanel::sourceItemOf(item)->text(), item->text());
}

void MainWindow::openSnapshot(const QString& sourceName, const QString& member)
{
    // The member's name comes from the archive: only its last part names the file written.
    const QString fileName = snapshotFileName(member);
    if (fileName.isEmpty()) {
        on_WarningMessage(QStringLiteral("Snapshot"),
            QLatin1String("Not a file name, nothing written: ") + member);
        return;
    }
    for (DataSource* source : mController->getSources()) {
        auto* archive = qobject_cast<DataZyvScopelix*>(source);
        if (!archive || source->getName() != sourceName)
            continue;
        const QString folder = Locations::snapshot();
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + fileName;
        QString reason;
        if (!SafeFile::write(path, archive->getSnapshot(member), &reason)) {
            on_WarningMessage(QStringLiteral("Snapshot"),
                QLatin1String("Cannot write ") + path + QLatin1String(": ") + reason);
            continue;
        }

        const QString tool = configTool();
        if (!tool.isEmpty()) {
            qInfo() << "Start " << tool << " -open " << path;
            if (!QProcess::startDetached(tool, { QStringLiteral("-open"), path }))
                qWarning() << "Failed to start " << tool;
            return;
        }
        // Without the tool only a snapshot's own kind goes to the desktop: a member named
        // "x.zyvcfg.desktop" would otherwise run as a launcher.
        if (fileName.endsWith(QLatin1String(".zyvcfg"), Qt::CaseInsensitive))
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        else
            on_WarningMessage(QStringLiteral("Snapshot"),
                QLatin1String("Written, but not opened (not a .zyvcfg file): ") + path);
        return;
    }
}

QString MainWindow::configTool()
{
    const QString name =
        mSettings->value(QStringLiteral("configTool"), QStringLiteral("ZYV_Config.exe")).toString();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..")) {
        on_WarningMessage(QStringLiteral("Snapshot"),
            QLatin1String("The setting configTool is not a plain file name: ") + name);
        return QString();
    }
    const QDir folder(programFolder() + QLatin1String("/../.."));
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == name)
            return entry.absoluteFilePath();
    }
    return QString();
}

void MainWindow::on_treeViewIOs_released(const QModelIndex& index, const Qt::MouseButtons& buttons)
{
    // A left click on an IO shows its attributes; on any other item it does nothing here.
    if (buttons.testFlag(Qt::LeftButton) && showIOAttributes(index))
        return;
    if (buttons.testFlag(Qt::RightButton))
        mIOWindow->showContextMenu(index);
}

void MainWindow::treeModelChanged()
{
    mIOWindow->modelChanged();
}

void MainWindow::treeItemExpand(QStandardItem* item)
{
    mIOWindow->expandItem(item);
}

void MainWindow::treeItemChanged(const QModelIndex& current, const QModelIndex&)
{
    QStandardItem* item = mIOWindow->itemAt(current);
    const QString name = item ? IOTreePanel::sourceItemOf(item)->text() : QString();
    mController->setSelectedSource(name);
    ui->actionClose->setText(item ? QLatin1String("Close ") + name : QStringLiteral("Close"));
    ui->actionView->setText(
        item ? QLatin1String("New View from ") + name : QStringLiteral("New View"));
    for (QAction* action : { ui->actionClose, ui->actionView, ui->actionPaste_channel_selection,
             ui->actionSave_as, ui->actionReload, ui->actionAutomatically_reload })
        action->setEnabled(item != nullptr);
    // Without an item no source is left to follow, and the switch goes off. A branch that is
    // built anew (a reload, another presentation of its IOs) leaves the tree without an item
    // only until it is added again, before the event loop runs on: the switch and the automatic
    // reload of every source stay as they were then.
    mTreeHasItem = item != nullptr;
    if (item || mTreeItemLookPending)
        return;
    mTreeItemLookPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mTreeItemLookPending = false;
            if (!mTreeHasItem)
                ui->actionAutomatically_reload->setChecked(false);
        },
        Qt::QueuedConnection);
}

void MainWindow::on_actionView_triggered()
{
    QStandardItem* item = mIOWindow->selectedItem();
    if (!item)
        item = mTreeModel->item(0);
    if (!item)
        return;
    MyIOAction action(treePathName(item), QIcon(), QStringLiteral("New View"), IOAction::NewView,
        this);
    mController->contextTriggered(&action);
}

void MainWindow::on_actionChannel_triggered()
{
    MyDockWidget* dock = mController->getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    DataSource* source = plot ? plot->getDataSource() : nullptr;
    if (!source)
        return;
    MyIOAction action(source->getName() + QLatin1String("_NewChannel"), QIcon(),
        QStringLiteral("New Channel"), IOAction::NewChannel, this);
    mController->contextTriggered(&action);
}

void MainWindow::on_treeViewFilter_textChanged(const QString& text)
{
    mIOWindow->applyFilter(text);
}
