/*
 * Filters and sorts a QStandardItemModel tree for display and builds drag data from its items.
 * Filtering caches, per item, a lower-case path of its own and its ancestors' texts joined by "_".
 * The cache is rebuilt lazily once any source change has marked it stale. Acceptance is then
 * decided for the whole tree in one pass per pattern, and filterAcceptsRow only looks it up.
 * Sorting reads the same cache, and mimeData encodes item names built from either the item's live
 * MyIO or its accessible texts.
 */
#include "TreeItemModel.h"

#include "Datasource.h"
#include "MyIO.h"

#include <QDataStream>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStringList>

namespace {

// Items carrying an IO keep a weak reference to it under this role.
const int sDataRole = Qt::UserRole + 1;
const QString sSnapshot = QStringLiteral("filetype:snapshot");

// Empty when the item holds no such reference or its MyIO is already gone, so callers fall back to
// the item's texts.
QSharedPointer<MyIO> liveIO(const QStandardItem* item)
{
    const QVariant data = item->data(sDataRole);
    if (!data.canConvert<QWeakPointer<MyIO>>())
        return {};
    return data.value<QWeakPointer<MyIO>>().toStrongRef();
}

// Several words become one lookahead each, so a path matches when it holds all of them.
QString joinWords(const QStringList& words)
{
    // A single word stays a plain pattern, and several need not appear in order: "temp pump"
    // becomes "(?=.*temp)(?=.*pump)", which matches "plant_pump_temp".
    if (words.size() == 1)
        return words.first();
    QString pattern;
    for (const QString& word : words)
        pattern += QStringLiteral("(?=.*") + word + QLatin1Char(')');
    return pattern;
}

} // namespace

TreeItemModel::TreeItemModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

QRegularExpression TreeItemModel::filterPattern(const QString& text)
{
    // Lower case matches the lower-case paths kept by rebuildPaths. Double spaces give empty
    // words, whose lookahead matches anything.
    const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::KeepEmptyParts);
    QRegularExpression pattern(joinWords(words));
    // Text that is no valid expression, such as "temp(", is matched literally word by word
    // instead.
    if (pattern.isValid())
        return pattern;
    QStringList literal;
    for (const QString& word : words)
        literal.append(QRegularExpression::escape(word));
    return QRegularExpression(joinWords(literal));
}

void TreeItemModel::setFilterText(const QString& text)
{
    const QRegularExpression pattern = filterPattern(text);
    // The same pattern again would only re-run every filter decision.
    if (pattern.pattern() == filterRegularExpression().pattern())
        return;
    setFilterRegularExpression(pattern);
}

QString TreeItemModel::entryName(const QStandardItem* item)
{
    if (!item)
        return QString();
    // An IO from a DataSource is named after both; anything else by the accessible texts from the
    // top-level item down.
    if (const QSharedPointer<MyIO> io = liveIO(item)) {
        if (auto* source = qobject_cast<DataSource*>(io->getSource()))
            return source->getName() + QLatin1Char('_') + io->getName();
    }
    QString path = item->accessibleText();
    for (const QStandardItem* up = item->parent(); up; up = up->parent())
        path = up->accessibleText() + QLatin1Char('_') + path;
    return path;
}

QString TreeItemModel::textName(const QStandardItem* item)
{
    if (!item)
        return QString();
    if (const QSharedPointer<MyIO> io = liveIO(item))
        return io->getName();
    QString path = item->accessibleText();
    // Stops below the topmost ancestor, so unlike entryName the top-level text is left out.
    for (const QStandardItem* up = item->parent(); up && up->parent(); up = up->parent())
        path = up->accessibleText() + QLatin1Char('_') + path;
    return path;
}

QStandardItemModel* TreeItemModel::standardModel() const
{
    return qobject_cast<QStandardItemModel*>(sourceModel());
}

void TreeItemModel::setSourceModel(QAbstractItemModel* model)
{
    // Connections to a previous source are dropped, so its signals no longer reach this proxy.
    for (const QMetaObject::Connection& connection : qAsConst(mConnections))
        disconnect(connection);
    mConnections.clear();
    sourceChanging();

    // Connected before the base class's own connections, so that the cache is stale-marked
    // before the base asks for the changed rows.
    if (model) {
        using M = QAbstractItemModel;
        const auto mark = [this] { sourceChanging(); };
        mConnections << connect(model, &M::rowsAboutToBeInserted, this, mark)
                     << connect(model, &M::rowsInserted, this, mark)
                     << connect(model, &M::rowsAboutToBeRemoved, this, mark)
                     << connect(model, &M::rowsRemoved, this, mark)
                     << connect(model, &M::rowsAboutToBeMoved, this, mark)
                     << connect(model, &M::rowsMoved, this, mark)
                     << connect(model, &M::dataChanged, this, mark)
                     << connect(model, &M::modelAboutToBeReset, this, mark)
                     << connect(model, &M::modelReset, this, mark)
                     << connect(model, &M::layoutAboutToBeChanged, this, mark)
                     << connect(model, &M::layoutChanged, this, mark);
    }
    QSortFilterProxyModel::setSourceModel(model);
    // After the base: an ancestor's decision may follow from a changed row below it, which the
    // base re-filters alone.
    if (model) {
        using M = QAbstractItemModel;
        const auto changed = [this] { sourceChanged(); };
        mConnections << connect(model, &M::rowsInserted, this, changed)
                     << connect(model, &M::rowsRemoved, this, changed)
                     << connect(model, &M::rowsMoved, this, changed)
                     << connect(model, &M::dataChanged, this, changed);
    }
}

void TreeItemModel::sourceChanging()
{
    // Only marks the cache: paths and decisions are rebuilt on the next filter or sort query.
    mEntries.clear();
    mPathsValid = false;
    mDecided = false;
}

void TreeItemModel::sourceChanged()
{
    if (!filterRegularExpression().pattern().isEmpty())
        invalidateFilter();
}

void TreeItemModel::rebuildPaths() const
{
    mEntries.clear();
    mDecided = false;
    mPathsValid = true;
    QStandardItemModel* model = standardModel();
    if (!model)
        return;
    QVector<QPair<const QStandardItem*, QString>> pending;
    const QStandardItem* root = model->invisibleRootItem();
    // Children are pushed last to first, so they are taken from the stack in row order.
    for (int row = root->rowCount() - 1; row >= 0; --row) {
        if (const QStandardItem* child = root->child(row))
            pending.append({ child, QString() });
    }
    while (!pending.isEmpty()) {
        const auto [item, above] = pending.takeLast();
        const QString text = item->text();
        // A null above marks a top-level item, whose path is its own text.
        const QString path =
            above.isNull() ? text.toLower() : above + QLatin1Char('_') + text.toLower();
        // Acceptance starts true and stays so until decide runs for a pattern.
        mEntries.insert(item, Entry { path, true, text, item->accessibleText() == sSnapshot });
        for (int row = item->rowCount() - 1; row >= 0; --row) {
            if (const QStandardItem* child = item->child(row))
                pending.append({ child, path });
        }
    }
}

void TreeItemModel::decide() const
{
    const QRegularExpression pattern = filterRegularExpression();
    mDecidedPattern = pattern.pattern();
    mDecided = true;
    QStandardItemModel* model = standardModel();
    if (!model)
        return;
    // Children before their parent: a parent is kept when its own path matches or any child is.
    struct Step
    {
        const QStandardItem* item;
        bool childrenDone;
    };
    QVector<Step> stack;
    const QStandardItem* root = model->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (const QStandardItem* child = root->child(row))
            stack.append({ child, false });
    }
    while (!stack.isEmpty()) {
        const Step step = stack.takeLast();
        // First visit: the item goes back under its children, so it is taken again only after all
        // of them are decided.
        if (!step.childrenDone) {
            stack.append({ step.item, true });
            for (int row = 0; row < step.item->rowCount(); ++row) {
                if (const QStandardItem* child = step.item->child(row))
                    stack.append({ child, false });
            }
            continue;
        }
        // operator[] also adds an entry for an item not seen by rebuildPaths.
        Entry& entry = mEntries[step.item];
        bool accepted = entry.path.contains(pattern);
        // One accepted child is enough, and the scan stops there.
        for (int row = 0; !accepted && row < step.item->rowCount(); ++row) {
            const QStandardItem* child = step.item->child(row);
            accepted = child && mEntries.value(child).accepted;
        }
        entry.accepted = accepted;
    }
}

bool TreeItemModel::checkRecursive(QStandardItem* item) const
{
    if (!item)
        return false;
    const QRegularExpression pattern = filterRegularExpression();
    if (pattern.pattern().isEmpty())
        return true;
    if (!mPathsValid)
        rebuildPaths();
    // A new pattern needs a new pass, even though the paths it is matched against are unchanged.
    if (!mDecided || mDecidedPattern != pattern.pattern())
        decide();
    const auto found = mEntries.constFind(item);
    return found != mEntries.constEnd() && found->accepted;
}

bool TreeItemModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filterRegularExpression().pattern().isEmpty())
        return true;
    QStandardItemModel* model = standardModel();
    if (!model)
        return true;
    // Only the first column's item is judged, so a row is kept or dropped whole.
    return checkRecursive(model->itemFromIndex(model->index(sourceRow, 0, sourceParent)));
}

bool TreeItemModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Sorting asks for many pairs at once: the texts kept with the paths serve them.
    if (QStandardItemModel* model = standardModel()) {
        if (!mPathsValid)
            rebuildPaths();
        const auto leftEntry = mEntries.constFind(model->itemFromIndex(left));
        const auto rightEntry = mEntries.constFind(model->itemFromIndex(right));
        if (leftEntry != mEntries.constEnd() && rightEntry != mEntries.constEnd()) {
            // Non-snapshot items come before snapshot items, and within each group texts compare
            // case-sensitively.
            if (leftEntry->snapshot != rightEntry->snapshot)
                return rightEntry->snapshot;
            return QString::compare(leftEntry->text, rightEntry->text, Qt::CaseSensitive) < 0;
        }
    }
    // Without the cache, for example for an item missing from it, the same order is read from the
    // index data.
    const bool leftSnapshot = left.data(Qt::AccessibleTextRole).toString() == sSnapshot;
    const bool rightSnapshot = right.data(Qt::AccessibleTextRole).toString() == sSnapshot;
    if (leftSnapshot != rightSnapshot)
        return rightSnapshot;
    return QString::compare(left.data(Qt::DisplayRole).toString(),
               right.data(Qt::DisplayRole).toString(), Qt::CaseSensitive)
        < 0;
}

void TreeItemModel::encodeData(const QModelIndexList& indexes, QDataStream& stream) const
{
    QStandardItemModel* model = standardModel();
    if (!model)
        return;
    // One name per index, in the order given, mapped to the source item first.
    for (const QModelIndex& index : indexes)
        stream << entryName(model->itemFromIndex(mapToSource(index)));
}

QMimeData* TreeItemModel::mimeData(const QModelIndexList& indexes) const
{
    // A null result gives no drag data. Otherwise the caller takes the new QMimeData, as
    // QAbstractItemModel::mimeData expects.
    if (indexes.isEmpty())
        return nullptr;
    const QStringList types = mimeTypes();
    if (types.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    encodeData(indexes, stream);
    data->setData(types.first(), bytes);
    // Plain text carries only the first index's name, for drops that take text.
    if (QStandardItemModel* model = standardModel())
        data->setText(textName(model->itemFromIndex(mapToSource(indexes.first()))));
    return data;
}
