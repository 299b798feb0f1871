// The IO tree's context menu: built from one table for the item under a right click and popped
// up through the dialog seam; every entry goes to Controller::contextTriggered.

#include "MainWindow.h"

#include "Controller.h"
#include "CustomTreeView.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MyIO.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIOAction.h"
#include "TreeItemModel.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>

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

} // namespace

QString MainWindow::treePathName(QStandardItem* item)
{
    return TreeItemModel::entryName(item);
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
    qInfo() << "on_treeViewIOs_released " << path;

    auto* menu = new QMenu(path, this);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu, &QMenu::triggered, menu, &QObject::deleteLater);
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
        connect(action, &MyIOAction::triggered, mController, &Controller::contextTriggered);
        menu->addAction(action);
    };

    const bool holdsIO = item->data(Qt::UserRole + 1).canConvert<QWeakPointer<MyIO>>()
        && item->data(Qt::UserRole + 1).value<QWeakPointer<MyIO>>().toStrongRef();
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
        QStandardItem* root = item;
        while (root->parent())
            root = root->parent();
        viewSource = root->data(Qt::UserRole + 1).value<QPointer<DataSource>>().data();
        if (viewSource) {
            for (const TreeEntry& entry : sBranchEntries)
                add(entry);
        }
    }
    const QPointer<QMenu> shown(menu);
    Dialogs::get().popup(menu, QCursor::pos());
    if (shown && !shown->isVisible())
        shown->deleteLater();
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
    mTreeProxy->setFilterText(text);
    if (text.isEmpty())
        mTreeView->expandToDepth(0);
    else
        mTreeView->expandAll();
}
