/*
 * Builds the IO tool panel: a filter field drives a TreeItemModel proxy over the controller's
 * QStandardItemModel, which a CustomTreeView shows. setModel must run before the other methods, as
 * every lookup goes through mProxy and mModel. View indexes are mapped to source items for
 * lookups, and source items back to proxy indexes to expand, select or scroll them. Context menus
 * are built from static entry tables, and each chosen entry is reported through entryChosen with
 * the item's path, the entry's text and its code.
 */
#include "IOTreePanel.h"

#include "Controller.h"
#include "CustomTreeView.h"
#include "Datasource.h"
#include "MyIO.h"
#include "TreeItemModel.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// One menu row: a code cast to IOAction, Latin-1 text and an optional resource icon path, both
// null for a separator.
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
// Added to the IO menu only for an IO item that has children.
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
// Added only when the branch's source item still holds its DataSource; codes 19 to 22 become
// checkable.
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

// The IO an item holds, null for every other item and for an IO that has gone.
QSharedPointer<MyIO> ioOf(const QStandardItem* item)
{
    // An item that holds something else fails canConvert and gives null; toStrongRef gives null
    // once the IO has been deleted.
    const QVariant data = item->data(Qt::UserRole + 1);
    if (!data.canConvert<QWeakPointer<MyIO>>())
        return {};
    return data.value<QWeakPointer<MyIO>>().toStrongRef();
}

} // namespace

IOTreePanel::IOTreePanel(QWidget* parent)
    : QWidget(parent)
{
    mFilter = new QLineEdit(this);
    mFilter->setClearButtonEnabled(true);
    mView = new CustomTreeView(this);
    mView->setHeaderHidden(true);
    mView->setDragEnabled(true);
    // Items can be dragged out of the tree, but nothing can be dropped into it.
    mView->setDragDropMode(QAbstractItemView::DragOnly);
    mView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row is one line with a 16-pixel icon: the view need not measure each item to lay out
    // the tens of thousands a filter change may open.
    mView->setUniformRowHeights(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mFilter);
    layout->addWidget(mView);

    // The view's signals are passed on unchanged, so their indexes are the proxy's.
    connect(mView, &CustomTreeView::released, this, &IOTreePanel::released);
    connect(mView, &QAbstractItemView::doubleClicked, this, &IOTreePanel::doubleClicked);
}

void IOTreePanel::setModel(QStandardItemModel* model)
{
    mModel = model;
    mProxy = new TreeItemModel(this);
    // With dynamic sorting and filtering, the proxy re-sorts and refilters rows as the controller
    // changes the model.
    mProxy->setDynamicSortFilter(true);
    mProxy->setSourceModel(mModel);
    mProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    mProxy->sort(0, Qt::AscendingOrder);
    mView->setModel(mProxy);
    // The view creates its selection model only in setModel, so these connections can only be made
    // here.
    mSelection = mView->selectionModel();
    connect(mFilter, &QLineEdit::textChanged, this, &IOTreePanel::applyFilter);
    connect(mSelection, &QItemSelectionModel::currentChanged, this, &IOTreePanel::currentChanged);
}

QStandardItem* IOTreePanel::itemAt(const QModelIndex& index) const
{
    const QModelIndex sourceIndex = mProxy->mapToSource(index);
    // An invalid view index maps to an invalid source index and gives null.
    return sourceIndex.isValid() ? mModel->itemFromIndex(sourceIndex) : nullptr;
}

QStandardItem* IOTreePanel::currentItem() const
{
    return itemAt(mView->currentIndex());
}

QStandardItem* IOTreePanel::selectedItem() const
{
    const QModelIndexList selected = mSelection->selectedIndexes();
    return selected.isEmpty() ? nullptr : itemAt(selected.first());
}

QStandardItem* IOTreePanel::itemAtPath(const QString& path) const
{
    // Example: "Src_Group_Sig" gives the leaf "Sig"; every item with that text anywhere is rebuilt
    // from its ancestors' accessible texts and compared. "Src_" searches "<Default I/Os>" but
    // rebuilds "Src_", because the leaf stays empty. A path without "_" is its own leaf.
    const QString leaf = path.split(QLatin1Char('_')).last();
    const QString searched = leaf.isEmpty() ? QStringLiteral("<Default I/Os>") : leaf;
    for (QStandardItem* item : mModel->findItems(searched, Qt::MatchExactly | Qt::MatchRecursive)) {
        QString built = leaf;
        for (QStandardItem* parent = item->parent(); parent; parent = parent->parent())
            built = parent->accessibleText() + QLatin1Char('_') + built;
        if (built == path)
            return item;
    }
    return nullptr;
}

QStandardItem* IOTreePanel::sourceItemOf(QStandardItem* item)
{
    // Climbs to the top-level item.
    while (item->parent())
        item = item->parent();
    return item;
}

void IOTreePanel::applyFilter(const QString& text)
{
    // Either expansion below starts from a closed tree. Closing it first also spares the proxy
    // updating one kept index per open branch for every run of rows the new filter takes away.
    mView->collapseAll();
    mProxy->setFilterText(text);
    // An empty filter opens each source one level; otherwise every match is expanded.
    if (text.isEmpty())
        mView->expandToDepth(0);
    else
        mView->expandAll();
}

void IOTreePanel::refilter()
{
    applyFilter(mFilter->text());
}

void IOTreePanel::modelChanged()
{
    refilter();
    if (mSelection->hasSelection())
        return;
    // The model's row 0, which after sorting need not be the top row shown; the index is invalid
    // when the model is empty or the filter hides the row.
    const QModelIndex first =
        mModel->rowCount() > 0 ? mProxy->mapFromSource(mModel->index(0, 0)) : QModelIndex();
    if (first.isValid())
        mSelection->select(first, QItemSelectionModel::ClearAndSelect);
    // Emitted even with an invalid index, which is passed as both current and previous.
    emit currentChanged(first, first);
}

void IOTreePanel::expandItem(QStandardItem* item)
{
    // A null item gives an invalid index, which is still passed on and emitted.
    const QModelIndex index = item ? mProxy->mapFromSource(item->index()) : QModelIndex();
    mView->expand(index);
    mSelection->select(index, QItemSelectionModel::ClearAndSelect);
    emit currentChanged(index, index);
}

void IOTreePanel::setBranchExpanded(QStandardItem* item, bool expanded)
{
    // Recurses through column 0 down to the tree's depth; an item the filter hides maps to an
    // invalid index.
    mView->setExpanded(mProxy->mapFromSource(item->index()), expanded);
    for (int row = 0; row < item->rowCount(); ++row) {
        if (QStandardItem* child = item->child(row, 0))
            setBranchExpanded(child, expanded);
    }
}

void IOTreePanel::showSource(const QString& name)
{
    // Matches only top-level items, since MatchRecursive is not set.
    if (mModel->findItems(name, Qt::MatchExactly).isEmpty())
        return;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        QStandardItem* item = mModel->item(row);
        // Only sources with other names are collapsed, so the named one keeps its open branches.
        if (item->text() != name)
            mView->collapse(mProxy->mapFromSource(item->index()));
    }
    const QList<QStandardItem*> found = mModel->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    expandItem(found.first());
    mView->scrollTo(
        mProxy->mapFromSource(found.first()->index()), QAbstractItemView::PositionAtTop);
}

void IOTreePanel::showContextMenu(const QModelIndex& index)
{
    QStandardItem* item = itemAt(index);
    if (!item)
        return;
    const QString path = TreeItemModel::entryName(item);
    const bool holdsIO = !ioOf(item).isNull();
    if (holdsIO)
        qDebug() << "Right " << path;

    QMenu* menu = Controller::newMenu(path, this);
    // Set only in the source branch, before sBranchEntries are added, so only those entries get
    // the checkmark logic.
    DataSource* viewSource = nullptr;
    const auto add = [&](const TreeEntry& entry) {
        if (entry.code < 0) {
            menu->addSeparator();
            return;
        }
        const QIcon icon = entry.icon ? QIcon(QString::fromLatin1(entry.icon)) : QIcon();
        auto* action = new MyIOAction(
            path, icon, QString::fromLatin1(entry.text), static_cast<IOAction>(entry.code), menu);
        // Example: with the source's view at 2, only the entry of code 20 is checked, since 20 -
        // 18 = 2.
        if (viewSource && entry.code >= int(IOAction::ViewTree)
            && entry.code <= int(IOAction::ViewType)) {
            action->setCheckable(true);
            action->setChecked(int(viewSource->getView()) == entry.code - 18);
        }
        // Copied by value, so the slot needs nothing from the action the menu owns.
        const QString text = action->text();
        const IOAction code = action->code;
        connect(action, &QAction::triggered, this,
            [this, path, text, code] { emit entryChosen(path, text, code); });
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
        // Read from the branch's top-level item; a QPointer whose DataSource was deleted gives
        // null, and the view entries are then left out.
        viewSource =
            sourceItemOf(item)->data(Qt::UserRole + 1).value<QPointer<DataSource>>().data();
        if (viewSource) {
            for (const TreeEntry& entry : sBranchEntries)
                add(entry);
        }
    }
    Controller::popupMenu(menu);
}
