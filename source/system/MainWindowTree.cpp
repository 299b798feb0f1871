// The IO tree's interaction: double-click (add to the selected view, or hand a configuration
// snapshot to the configuration tool), the context menus (built from one table for the item
// under a right click, popped up through the dialog seam, every entry going to
// Controller::contextTriggered), the filter field and the current item, which names the source
// the File commands act on.

#include "MainWindow.h"

#include "Controller.h"
#include "CustomTreeView.h"
#include "DataZyvScopelix.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "Locations.h"
#include "MyIO.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIOAction.h"
#include "SafeFile.h"
#include "TreeItemModel.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardItemModel>
#include <QUrl>

namespace {

struct TreeEntry
{
    // -1: a separator.
    int code;
    const char* text;
    const char* icon;
};

const TreeEntry sSeparator { -1, nullptr, nullptr };

// The IO menu, and the entries an item with children adds to it.
const TreeEntry sIOEntries[] = {
    { 0, "Add to Actual View", nullptr },
    { 1, "Add to New View", nullptr },
    sSeparator,
    { 23, "Set as T", nullptr },
    sSeparator,
    { 4, "Add First Differentation", ":/Differential1.svg" },
    { 5, "Add Second Differentation", ":/Differential2.svg" },
    { 6, "Add First Integration", ":/Integral2.svg" },
    sSeparator,
    { 7, "Add filtered: LowPass filtered", ":/LowPass.svg" },
    { 8, "Add filtered: LowPass applied twice", ":/LowPass.svg" },
    { 9, "Add filtered: HighPass", ":/HighPass.svg" },
    { 10, "Add filtered: BandPass", ":/BandPass.svg" },
    { 11, "Add filtered: BandRejection", ":/BandStop.svg" },
    sSeparator,
    { 12, "View Fast Fourier Transformation ", nullptr },
    { 13, "View Fourier Transformation (slower but more accurate)", nullptr },
    { 14, "View Histogram", nullptr },
};
const TreeEntry sFoldEntries[] = {
    { 17, "Collapse", ":/icons/collapse.svg" },
    { 18, "Expand", ":/icons/expand.svg" },
};
// The menu of a source or group item, and what a source's own branch adds.
const TreeEntry sSourceEntries[] = {
    { 16, "Close", ":Delete.svg" },
    { 17, "Collapse", ":/icons/collapse.svg" },
    { 18, "Expand", ":/icons/expand.svg" },
};
const TreeEntry sBranchEntries[] = {
    sSeparator,
    { 2, "New View", nullptr },
    { 3, "New Channel", nullptr },
    sSeparator,
    { 19, "View Tree", nullptr },
    { 20, "View Flat", nullptr },
    { 21, "View Flat without Raw", nullptr },
    { 22, "View Type", nullptr },
};

QString sProgramFolder;

// The IO an item holds, null for every other item and for an IO that has gone.
QSharedPointer<MyIO> ioOf(const QStandardItem* item)
{
    const QVariant data = item->data(Qt::UserRole + 1);
    if (!data.canConvert<QWeakPointer<MyIO>>())
        return {};
    return data.value<QWeakPointer<MyIO>>().toStrongRef();
}

QStandardItem* topLevelOf(QStandardItem* item)
{
    while (item->parent())
        item = item->parent();
    return item;
}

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
    const QModelIndex sourceIndex = mTreeProxy->mapToSource(index);
    QStandardItem* item = sourceIndex.isValid() ? mTreeModel->itemFromIndex(sourceIndex) : nullptr;
    if (!item)
        return;
    if (!TreeItemModel::entryName(item).endsWith(QLatin1String("filetype:snapshot"))) {
        // An IO is named by its source and its name, a group or source by its path.
        mController->addToPlot(treePathName(item));
        return;
    }
    openSnapshot(topLevelOf(item)->text(), item->text());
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
    if (!buttons.testFlag(Qt::RightButton))
        return;
    const QModelIndex sourceIndex = mTreeProxy->mapToSource(index);
    QStandardItem* item = sourceIndex.isValid() ? mTreeModel->itemFromIndex(sourceIndex) : nullptr;
    if (!item)
        return;
    const QString path = treePathName(item);
    const bool holdsIO = !ioOf(item).isNull();
    if (holdsIO)
        qDebug() << "Right " << path;

    QMenu* menu = Controller::newMenu(path, this);
    DataSource* viewSource = nullptr;
    const auto add = [&](const TreeEntry& entry) {
        if (entry.code < 0) {
            menu->addSeparator();
            return;
        }
        const QIcon icon = entry.icon ? QIcon(QString::fromLatin1(entry.icon)) : QIcon();
        auto* action = new MyIOAction(
            path, icon, QString::fromLatin1(entry.text), static_cast<IOAction>(entry.code), menu);
        if (viewSource && entry.code >= int(IOAction::ViewTree)
            && entry.code <= int(IOAction::ViewType)) {
            action->setCheckable(true);
            action->setChecked(int(viewSource->getView()) == entry.code - 18);
        }
        // A stand-in of the entry does the work once the menu is done with the click.
        const QString text = action->text();
        const IOAction code = action->code;
        Controller* controller = mController;
        connect(action, &QAction::triggered, controller, [controller, path, text, code] {
            Controller::afterMenu(controller, [controller, path, text, code] {
                MyIOAction standIn(path, QIcon(), text, code, nullptr);
                controller->contextTriggered(&standIn);
            });
        });
        menu->addAction(action);
    };

    if (holdsIO) {
        for (const TreeEntry& entry : sIOEntries)
            add(entry);
        if (item->hasChildren()) {
            add(sSeparator);
            for (const TreeEntry& entry : sFoldEntries)
                add(entry);
        }
    } else {
        for (const TreeEntry& entry : sSourceEntries)
            add(entry);
        viewSource =
            topLevelOf(item)->data(Qt::UserRole + 1).value<QPointer<DataSource>>().data();
        if (viewSource) {
            for (const TreeEntry& entry : sBranchEntries)
                add(entry);
        }
    }
    Controller::popupMenu(menu);
}

void MainWindow::treeModelChanged()
{
    on_treeViewFilter_textChanged(mIOFilter->text());
    if (mTreeSelection->hasSelection())
        return;
    const QModelIndex first =
        mTreeModel->rowCount() > 0 ? mTreeProxy->mapFromSource(mTreeModel->index(0, 0)) : QModelIndex();
    if (first.isValid())
        mTreeSelection->select(first, QItemSelectionModel::ClearAndSelect);
    treeItemChanged(first, first);
}

void MainWindow::treeItemExpand(QStandardItem* item)
{
    const QModelIndex index = item ? mTreeProxy->mapFromSource(item->index()) : QModelIndex();
    mTreeView->expand(index);
    mTreeSelection->select(index, QItemSelectionModel::ClearAndSelect);
    treeItemChanged(index, index);
}

void MainWindow::treeItemChanged(const QModelIndex& current, const QModelIndex&)
{
    const QModelIndex sourceIndex = mTreeProxy->mapToSource(current);
    QStandardItem* item = sourceIndex.isValid() ? mTreeModel->itemFromIndex(sourceIndex) : nullptr;
    const QString name = item ? topLevelOf(item)->text() : QString();
    mController->setSelectedSource(name);
    ui->actionClose->setText(item ? QLatin1String("Close ") + name : QStringLiteral("Close"));
    ui->actionView->setText(
        item ? QLatin1String("New View from ") + name : QStringLiteral("New View"));
    for (QAction* action : { ui->actionClose, ui->actionView, ui->actionPaste_channel_selection,
             ui->actionSave_as, ui->actionReload, ui->actionAutomatically_reload })
        action->setEnabled(item != nullptr);
    if (!item)
        ui->actionAutomatically_reload->setChecked(false);
}

void MainWindow::on_actionView_triggered()
{
    QStandardItem* item = nullptr;
    const QModelIndexList selected = mTreeSelection->selectedIndexes();
    if (!selected.isEmpty())
        item = mTreeModel->itemFromIndex(mTreeProxy->mapToSource(selected.first()));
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
    // Either expansion below starts from a closed tree. Closing it first also spares the proxy
    // updating one kept index per open branch for every run of rows the new filter takes away.
    mTreeView->collapseAll();
    mTreeProxy->setFilterText(text);
    if (text.isEmpty())
        mTreeView->expandToDepth(0);
    else
        mTreeView->expandAll();
}
