// The IO tree: one branch per open source, laid out by the source's view type.

#include "Controller.h"

#include "DataZyvScopelix.h"
#include "Datasource.h"
#include "MyIO.h"

#include <QDebug>
#include <QHash>
#include <QStandardItemModel>
#include <QStringView>

#include <utility>
#include <vector>

namespace {

// A leaf or node that stands for an IO: not checkable, draggable, not editable.
void makeIOItem(QStandardItem* item, const QIcon& icon)
{
    item->setEditable(false);
    item->setCheckable(false);
    item->setDragEnabled(true);
    item->setIcon(icon);
}

QStandardItem* ioItem(const QString& text, const QSharedPointer<MyIO>& io, const QIcon& icon)
{
    auto* item = new QStandardItem(text);
    item->setAccessibleText(text);
    makeIOItem(item, icon);
    item->setData(QVariant::fromValue(io.toWeakRef()), Qt::UserRole + 1);
    return item;
}

} // namespace

QIcon Controller::typeIcon(int type) const
{
    switch (type) {
    case int(IOType::Bool):
        return mBoolIcon;
    case int(IOType::Integer):
        return mDigitalIcon;
    case int(IOType::Double):
        return mAnalogIcon;
    default:
        return QIcon();
    }
}

void Controller::addToModel(const QString& name, DataSource* source)
{
    qInfo() << "addToModel " << name << source;
    if (!mTreeModel || !source)
        return;
    // The branch is built whole before it enters the model: one insertion for the views and
    // proxies on the model instead of one per IO.
    auto* root = new QStandardItem(mFolderIcon, name);
    root->setAccessibleText(name);
    root->setData(QVariant::fromValue(QPointer<DataSource>(source)), Qt::UserRole + 1);
    buildBranch(root, source);
    mTreeModel->appendRow(root);

    emit treeModelChanged();
    emit treeItemExpand(root);
    mSelectedSource = source;
}

void Controller::buildBranch(QStandardItem* root, DataSource* source)
{
    const std::vector<QSharedPointer<MyIO>> ios = source->getIOs(QString());
    const ViewType view = source->getView();
    if (view == ViewType::Tree) {
        // The first child of a node for each accessible text, as a search of the children in
        // row order would find it; the branch is new, so children are only ever appended.
        QHash<QStandardItem*, QHash<QString, QStandardItem*>> children;
        // The previous IO's name parts and the nodes they led to: IOs of one group mostly come
        // one after the other, so their common leading parts need no lookup.
        QString previous;
        std::vector<std::pair<int, int>> previousParts;
        std::vector<QStandardItem*> path;
        std::vector<std::pair<int, int>> parts;
        for (const QSharedPointer<MyIO>& io : ios) {
            const QString name = io->getOriginalName();
            parts.clear();
            for (int from = 0;;) {
                const int at = name.indexOf(QLatin1Char('_'), from);
                parts.emplace_back(from, (at < 0 ? name.size() : at) - from);
                if (at < 0)
                    break;
                from = at + 1;
            }
            std::size_t common = 0;
            while (common < parts.size() && common < previousParts.size()
                && QStringView(name).mid(parts[common].first, parts[common].second)
                    == QStringView(previous).mid(
                        previousParts[common].first, previousParts[common].second))
                ++common;
            path.resize(common);
            QStandardItem* node = common ? path.back() : root;
            if (common == parts.size()) {
                // An IO named like a group already made: the group becomes draggable with the
                // IO's icon, but keeps no IO of its own.
                node->setCheckable(false);
                node->setDragEnabled(true);
                node->setIcon(typeIcon(int(io->getType())));
            }
            for (std::size_t i = common; i < parts.size(); ++i) {
                const QString part = name.mid(parts[i].first, parts[i].second);
                const bool last = i == parts.size() - 1;
                QHash<QString, QStandardItem*>& known = children[node];
                if (QStandardItem* found = known.value(part)) {
                    node = found;
                    if (last) {
                        node->setCheckable(false);
                        node->setDragEnabled(true);
                        node->setIcon(typeIcon(int(io->getType())));
                    }
                    path.push_back(node);
                    continue;
                }
                QStandardItem* item = nullptr;
                const QString text =
                    (i == 0 && part.isEmpty()) ? QStringLiteral("<Default I/Os>") : part;
                if (last) {
                    item = ioItem(text, io, typeIcon(int(io->getType())));
                } else {
                    item = new QStandardItem(mFolderIcon, text);
                    item->setEditable(false);
                }
                item->setAccessibleText(part);
                node->appendRow(item);
                known.insert(part, item);
                node = item;
                path.push_back(node);
            }
            previous = name;
            previousParts = parts;
        }
    } else if (view == ViewType::Flat || view == ViewType::FlatNoRaw) {
        for (const QSharedPointer<MyIO>& io : ios) {
            const QString name = io->getOriginalName();
            if (view == ViewType::FlatNoRaw && name.endsWith(QLatin1String("rawValue")))
                continue;
            root->appendRow(ioItem(name, io, typeIcon(int(io->getType()))));
        }
    } else {
        QStandardItem* groups[3] = {};
        const QString names[3] = { QStringLiteral("Boolean"), QStringLiteral("Digital"),
            QStringLiteral("Analog") };
        for (int i = 0; i < 3; ++i) {
            groups[i] = new QStandardItem(typeIcon(i), names[i]);
            groups[i]->setAccessibleText(names[i]);
            makeIOItem(groups[i], typeIcon(i));
            root->appendRow(groups[i]);
        }
        for (const QSharedPointer<MyIO>& io : ios) {
            const int type = int(io->getType());
            const QString name = io->getOriginalName();
            // An IO of no recorded type (a channel) has no group: it follows them, unmarked.
            QStandardItem* parent = (type >= 0 && type < 3) ? groups[type] : root;
            parent->appendRow(ioItem(name, io, typeIcon(type)));
        }
    }

    if (auto* archive = qobject_cast<DataZyvScopelix*>(source)) {
        for (const QString& snapshot : archive->getSnapshotFiles()) {
            auto* item = new QStandardItem(mSnapshotIcon, snapshot);
            item->setAccessibleText(QStringLiteral("filetype:snapshot"));
            item->setEditable(false);
            item->setCheckable(false);
            item->setDragEnabled(false);
            root->appendRow(item);
        }
    }
}

void Controller::removeFromModel(DataSource* source)
{
    qInfo() << "removeFromModel " << source;
    if (!mTreeModel || !source)
        return;
    const QString name = source->getName();
    for (int row = 0; row < mTreeModel->rowCount(); ++row) {
        if (mTreeModel->item(row)->text() == name) {
            mTreeModel->removeRow(row);
            break;
        }
    }
    emit treeModelChanged();
}
