/*
 * Saves the docking layout as a nested variant map and rebuilds it, and keeps the wrapper's tree
 * of DockingSplitter and ToolWindowManagerArea widgets, whose top is mRoot, in shape while it is
 * edited. Saving walks down from mRoot and writes each area as the object names of its windows.
 * Restoring checks the whole map with Reader first and changes nothing if it fails, then drops
 * from the read tree whatever the manager cannot show, detaches every tool window and builds new
 * areas and splits. The editing methods carry each split's fractions across every insert, replace
 * and removal. A node leaving the tree is parked: hidden and reparented to the manager, with
 * deletion left to the caller.
 */
#include "ToolWindowManager.h"

#include "DockingSplitter.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

// A saved layout:
//   { "version": 1, "root": node }             ("root" absent: nothing shown)
//   node = { "type": "split", "orientation": "horizontal" | "vertical",
//            "sizes": [share, ...], "children": [node, ...] }
//        | { "type": "area", "windows": [object name, ...], "current": object name,
//            "selected": bool }
// Shares are relative; "horizontal" puts the parts side by side.

namespace {

const QString kVersion = QStringLiteral("version");
const QString kRoot = QStringLiteral("root");
const QString kType = QStringLiteral("type");
const QString kSplit = QStringLiteral("split");
const QString kArea = QStringLiteral("area");
const QString kOrientation = QStringLiteral("orientation");
const QString kHorizontal = QStringLiteral("horizontal");
const QString kVertical = QStringLiteral("vertical");
const QString kSizes = QStringLiteral("sizes");
const QString kChildren = QStringLiteral("children");
const QString kWindows = QStringLiteral("windows");
const QString kCurrent = QStringLiteral("current");
const QString kSelected = QStringLiteral("selected");
// read() accepts only a numeric version equal to this, compared as a double, so 1 or 1.0 pass
// while 2 or the text "1" fail.
constexpr int kStateVersion = 1;

// A layout as read from a map, before it meets the manager's windows.
struct Node
{
    // isArea chooses which fields count: an area uses windows, current and selected, while a split
    // uses orientation, sizes and children, with sizes[i] the relative share of children[i].
    bool isArea = false;
    Qt::Orientation orientation = Qt::Horizontal;
    QVector<double> sizes;
    QVector<Node> children;
    QStringList windows;
    QString current;
    bool selected = false;
};

bool isText(const QVariant& value)
{
    // Only a real string counts, so a number that would convert to text is refused.
    return value.userType() == QMetaType::QString;
}

bool isList(const QVariant& value)
{
    // A string list is accepted too, since toList turns it into a list of texts just the same.
    return value.userType() == QMetaType::QVariantList
        || value.userType() == QMetaType::QStringList;
}

bool isNumber(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Checks a layout map recursively into a Node tree and stops at the first fault, keeping its
// message for error(). mNames lives for the whole read, so a window name may appear in only one
// area anywhere in the tree.
class Reader
{
public:
    bool read(const QVariantMap& state, Node* root, bool* hasRoot)
    {
        const QVariant version = state.value(kVersion);
        if (!isNumber(version) || version.toDouble() != kStateVersion)
            return fail(QStringLiteral("no layout version %1").arg(kStateVersion));
        *hasRoot = state.contains(kRoot);
        if (!*hasRoot)
            return true;
        return readNode(state.value(kRoot), root);
    }

    QString error() const { return mError; }

private:
    bool fail(const QString& error)
    {
        mError = error;
        return false;
    }

    bool readNode(const QVariant& value, Node* node)
    {
        if (value.userType() != QMetaType::QVariantMap)
            return fail(QStringLiteral("a node that is no map"));
        const QVariantMap map = value.toMap();
        const QVariant type = map.value(kType);
        if (isText(type) && type.toString() == kArea)
            return readArea(map, node);
        if (isText(type) && type.toString() == kSplit)
            return readSplit(map, node);
        // A missing type converts to empty text, so the message then ends with no name.
        return fail(QStringLiteral("unknown node type %1").arg(type.toString()));
    }

    bool readArea(const QVariantMap& map, Node* node)
    {
        node->isArea = true;
        const QVariant windows = map.value(kWindows);
        if (!isList(windows))
            return fail(QStringLiteral("an area without a window list"));
        for (const QVariant& name : windows.toList()) {
            if (!isText(name) || name.toString().isEmpty())
                return fail(QStringLiteral("a window name that is no text"));
            // A name in two areas would put one widget into two tabs on restore, so the whole
            // layout is refused.
            if (mNames.contains(name.toString()))
                return fail(QStringLiteral("window %1 named twice").arg(name.toString()));
            mNames.insert(name.toString());
            node->windows << name.toString();
        }
        // An area must list at least one window, even though prune would later drop an area whose
        // windows are all unknown.
        if (node->windows.isEmpty())
            return fail(QStringLiteral("an empty area"));
        const QVariant current = map.value(kCurrent);
        if (!isText(current) || !node->windows.contains(current.toString()))
            return fail(QStringLiteral("an area whose current tab is none of its windows"));
        node->current = current.toString();
        // The flag is optional and defaults to false, but when present it must be a real bool; 0
        // or 1 are refused.
        const QVariant selected = map.value(kSelected, false);
        if (selected.userType() != QMetaType::Bool)
            return fail(QStringLiteral("a selection flag that is no bool"));
        node->selected = selected.toBool();
        return true;
    }

    bool readSplit(const QVariantMap& map, Node* node)
    {
        const QVariant orientation = map.value(kOrientation);
        if (isText(orientation) && orientation.toString() == kHorizontal)
            node->orientation = Qt::Horizontal;
        else if (isText(orientation) && orientation.toString() == kVertical)
            node->orientation = Qt::Vertical;
        else
            return fail(QStringLiteral("a split without orientation"));
        const QVariant children = map.value(kChildren);
        const QVariant sizes = map.value(kSizes);
        if (!isList(children) || !isList(sizes))
            return fail(QStringLiteral("a split without children or sizes"));
        const QVariantList childList = children.toList();
        const QVariantList sizeList = sizes.toList();
        // Every split needs at least one child and exactly one size per child.
        if (childList.isEmpty() || childList.size() != sizeList.size())
            return fail(QStringLiteral("a split whose sizes do not match its children"));
        double sum = 0;
        for (const QVariant& size : sizeList) {
            const double share = size.toDouble();
            // Single zeros are allowed but the shares must not all be zero: [0, 1] passes, [0, 0]
            // fails, and negative, NaN or infinite values fail at once.
            if (!isNumber(size) || !std::isfinite(share) || share < 0)
                return fail(QStringLiteral("a size that is no number of at least 0"));
            node->sizes << share;
            sum += share;
        }
        if (sum <= 0)
            return fail(QStringLiteral("a split whose sizes are all 0"));
        for (const QVariant& child : childList) {
            Node part;
            if (!readNode(child, &part))
                return false;
            node->children << part;
        }
        return true;
    }

    QString mError;
    QSet<QString> mNames;
};

// Keeps of a read layout what the manager can show: names it holds, areas that keep a window,
// splits that keep two parts (one part takes the split's place).
bool prune(Node* node, const QHash<QString, QWidget*>& windows)
{
    // An area keeps only names the manager holds; if its current window is dropped the first kept
    // one becomes current, and false means the area disappears.
    if (node->isArea) {
        QStringList kept;
        for (const QString& name : qAsConst(node->windows)) {
            if (windows.contains(name))
                kept << name;
        }
        node->windows = kept;
        if (!kept.contains(node->current) && !kept.isEmpty())
            node->current = kept.first();
        return !kept.isEmpty();
    }
    QVector<Node> children;
    QVector<double> sizes;
    // A child's size is kept only with the child, unrenormalised: shares [0.2, 0.3, 0.5] losing
    // the middle child become [0.2, 0.5], which stay relative.
    for (int i = 0; i < node->children.size(); ++i) {
        Node child = node->children[i];
        if (prune(&child, windows)) {
            children << child;
            sizes << node->sizes[i];
        }
    }
    if (children.isEmpty())
        return false;
    // A split left with one part is replaced by that part and its own sizes are discarded, so a
    // split of two areas with one area unknown restores as the other area alone.
    if (children.size() == 1) {
        const Node only = children.first();
        *node = only;
        return true;
    }
    node->children = children;
    node->sizes = sizes;
    return true;
}

// Returns an invalid QVariant when nothing under the widget can be saved, which the parent split
// skips; a widget that is neither an area nor a DockingSplitter also gives an invalid value.
QVariant saveNode(QWidget* widget, const ToolWindowManager* manager)
{
    if (auto* area = qobject_cast<ToolWindowManagerArea*>(widget)) {
        // Windows without a usable name cannot be found again; they are left out.
        QStringList names;
        QString current;
        const QWidgetList windows = area->toolWindows();
        const QWidgetList all = manager->toolWindows();
        for (QWidget* window : windows) {
            const QString name = window->objectName();
            bool unique = !name.isEmpty();
            // A name shared with any other tool window of the manager could match the wrong window
            // on restore, and Reader would refuse a name written twice, so every window with that
            // name is left out.
            for (QWidget* other : all) {
                if (other != window && other->objectName() == name)
                    unique = false;
            }
            if (!unique)
                continue;
            names << name;
            if (window == area->currentWidget())
                current = name;
        }
        if (names.isEmpty())
            return QVariant();
        QVariantMap map;
        map.insert(kType, kArea);
        map.insert(kWindows, names);
        // Falls back to the first saved name when the current window was left out, so the written
        // current always passes Reader's check.
        map.insert(kCurrent, current.isEmpty() ? names.first() : current);
        map.insert(kSelected, area->isSelected());
        return map;
    }
    auto* split = qobject_cast<DockingSplitter*>(widget);
    if (split == nullptr)
        return QVariant();
    const QVector<double> fractions = split->fractions();
    QVariantList children;
    QVector<double> kept;
    for (int i = 0; i < split->count(); ++i) {
        const QVariant child = saveNode(split->widget(i), manager);
        if (child.isValid()) {
            children << child;
            kept << fractions[i];
        }
    }
    if (children.isEmpty())
        return QVariant();
    // A split with one saved part is written as that part, the same folding prune does on reading.
    if (children.size() == 1)
        return children.first();
    // The kept fractions are rescaled to sum to 1: [0.2, 0.3, 0.5] with the middle part dropped
    // gives [0.2857, 0.7143]; if they sum to 0 each part gets 1 / n.
    double sum = 0;
    for (double share : kept)
        sum += share;
    QVariantList sizes;
    for (double share : kept)
        sizes << (sum > 0 ? share / sum : 1.0 / kept.size());
    QVariantMap map;
    map.insert(kType, kSplit);
    map.insert(kOrientation, split->orientation() == Qt::Horizontal ? kHorizontal : kVertical);
    map.insert(kSizes, sizes);
    map.insert(kChildren, children);
    return map;
}

} // namespace

ToolWindowManagerWrapper::ToolWindowManagerWrapper(ToolWindowManager* manager)
    : QWidget(manager)
    , mManager(manager)
{
    // The layout only ever holds the root widget, which setRoot swaps in and out.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ToolWindowManagerWrapper::~ToolWindowManagerWrapper() = default;

QVariantMap ToolWindowManagerWrapper::saveState() const
{
    // The version is always written; root is left out when there is no root or nothing in it can
    // be saved, which restoreState reads back as an empty layout.
    QVariantMap state;
    state.insert(kVersion, kStateVersion);
    if (mRoot) {
        const QVariant root = saveNode(mRoot, mManager);
        if (root.isValid())
            state.insert(kRoot, root);
    }
    return state;
}

// Returns false and changes nothing when the map fails validation; otherwise it rebuilds and
// returns true even if nothing was left to show.
bool ToolWindowManagerWrapper::restoreState(const QVariantMap& state)
{
    Reader reader;
    Node root;
    bool hasRoot = false;
    if (!reader.read(state, &root, &hasRoot)) {
        qWarning() << "docking: not a saved layout, nothing restored:" << reader.error();
        return false;
    }
    QHash<QString, QWidget*> windows;
    const QWidgetList tools = mManager->toolWindows();
    for (QWidget* tool : tools) {
        // Only tools whose names the manager accepts can be found by name, and every tool is
        // detached below, so a window not named in the layout ends up outside it.
        if (mManager->isNameUsable(tool))
            windows.insert(tool->objectName(), tool);
    }
    if (hasRoot)
        hasRoot = prune(&root, windows);

    ToolWindowManagerArea* selected = nullptr;
    {
        // The rebuild runs inside this scope, and the selected area is selected only after it
        // ends.
        ToolWindowManager::Quiet quiet(mManager);
        // Every window leaves the layout; the old areas and splits go once control is back in
        // the event loop.
        for (QWidget* tool : tools)
            mManager->detach(tool);
        if (mRoot) {
            QWidget* old = mRoot;
            setRoot(nullptr);
            park(old);
            old->deleteLater();
        }
        // The last-used area belonged to the old tree; it is set again once the new one exists.
        mManager->mLastUsed = nullptr;

        // A std::function lets the lambda call itself; after prune every name and every current is
        // a key of windows, so each lookup finds its widget.
        std::function<QWidget*(const Node&)> build = [&](const Node& node) -> QWidget* {
            if (node.isArea) {
                ToolWindowManagerArea* area = mManager->createArea();
                for (const QString& name : node.windows) {
                    QWidget* window = windows.value(name);
                    area->addTab(window, window->windowIcon(), window->windowTitle());
                }
                area->setCurrentWidget(windows.value(node.current));
                // If several areas carry the flag, the last one built depth-first wins.
                if (node.selected)
                    selected = area;
                return area;
            }
            auto* split = new DockingSplitter(node.orientation);
            for (const Node& child : node.children) {
                QWidget* part = build(child);
                split->addWidget(part);
                part->show();
            }
            // Fractions are set after every part is added, so their count matches the splitter's
            // parts.
            split->setFractions(node.sizes);
            return split;
        };
        if (hasRoot)
            setRoot(build(root));
    }
    // Selecting outside the quiet scope lets the area notify its listeners and the manager; with
    // no selected area the first area only becomes last used, without being selected.
    if (selected != nullptr)
        selected->select();
    else if (!mManager->areas().isEmpty())
        mManager->mLastUsed = mManager->areas().first();
    return true;
}

// The old root leaves the layout but is neither hidden nor reparented here; callers park it.
void ToolWindowManagerWrapper::setRoot(QWidget* root)
{
    if (mRoot)
        layout()->removeWidget(mRoot);
    mRoot = root;
    if (root != nullptr) {
        layout()->addWidget(root);
        root->show();
    }
}

// The parent's fractions are read before replaceWidget and set again after, so the replacement
// takes exactly the old node's share; node must be the root or a direct part of a DockingSplitter.
void ToolWindowManagerWrapper::replaceNode(QWidget* node, QWidget* replacement)
{
    if (node == mRoot) {
        setRoot(replacement);
        return;
    }
    auto* split = qobject_cast<DockingSplitter*>(node->parentWidget());
    Q_ASSERT(split != nullptr);
    const QVector<double> fractions = split->fractions();
    split->replaceWidget(split->indexOf(node), replacement);
    replacement->show();
    split->setFractions(fractions);
}

// Puts part before or after node, taking share of node's space. With a parent split running the
// same way node's fraction is divided: [0.5, 0.5] with index 0, share 0.25 and after gives [0.375,
// 0.125, 0.5].
void ToolWindowManagerWrapper::insertBeside(
    QWidget* node, Qt::Orientation orientation, bool after, QWidget* part, double share)
{
    auto* parent = node == mRoot ? nullptr : qobject_cast<DockingSplitter*>(node->parentWidget());
    if (parent != nullptr && parent->orientation() == orientation) {
        const int index = parent->indexOf(node);
        QVector<double> fractions = parent->fractions();
        const double size = fractions[index];
        fractions[index] = size * (1 - share);
        const int at = after ? index + 1 : index;
        fractions.insert(at, size * share);
        parent->insertWidget(at, part);
        part->show();
        parent->setFractions(fractions);
        return;
    }
    // Otherwise node is wrapped in a new two-part split; replaceNode runs first so the split takes
    // node's place before addWidget moves node into it.
    auto* split = new DockingSplitter(orientation);
    replaceNode(node, split);
    split->addWidget(after ? node : part);
    split->addWidget(after ? part : node);
    node->show();
    part->show();
    split->setFractions(
        after ? QVector<double> { 1 - share, share } : QVector<double> { share, 1 - share });
}

// Adds part along a whole edge of the content, taking share of all of it; with no root, part
// simply becomes the root.
void ToolWindowManagerWrapper::addAlongContent(
    Qt::Orientation orientation, bool atEnd, QWidget* part, double share)
{
    if (!mRoot) {
        setRoot(part);
        return;
    }
    auto* split = qobject_cast<DockingSplitter*>(mRoot.data());
    if (split == nullptr || split->orientation() != orientation) {
        insertBeside(mRoot, orientation, atEnd, part, share);
        return;
    }
    // Every existing part shrinks by the same factor: [0.5, 0.5] with share 0.2 at the end gives
    // [0.4, 0.4, 0.2].
    QVector<double> fractions = split->fractions();
    for (double& fraction : fractions)
        fraction *= 1 - share;
    const int at = atEnd ? split->count() : 0;
    fractions.insert(at, share);
    split->insertWidget(at, part);
    part->show();
    split->setFractions(fractions);
}

// Removes node from the tree without deleting it; a split left behind is collapsed.
void ToolWindowManagerWrapper::takeOut(QWidget* node)
{
    if (node == mRoot) {
        setRoot(nullptr);
        park(node);
        return;
    }
    auto* split = qobject_cast<DockingSplitter*>(node->parentWidget());
    Q_ASSERT(split != nullptr);
    QVector<double> fractions = split->fractions();
    // The index is read before park, since after reparenting indexOf would no longer find the
    // node.
    fractions.remove(split->indexOf(node));
    park(node);
    split->setFractions(fractions);
    collapse(split);
}

// A split that still has two or more parts is left as it is. An empty one is taken out in turn,
// which can collapse its own parent, so empty splits vanish upward.
void ToolWindowManagerWrapper::collapse(DockingSplitter* split)
{
    if (split->count() > 1)
        return;
    if (split->count() == 0) {
        takeOut(split);
        split->deleteLater();
        return;
    }
    // A split of one part gives its place to that part, which joins its new parent's parts
    // when it is itself a split running the same way.
    QWidget* only = split->widget(0);
    replaceNode(split, only);
    park(split);
    split->deleteLater();
    auto* inner = qobject_cast<DockingSplitter*>(only);
    auto* outer = only == mRoot ? nullptr : qobject_cast<DockingSplitter*>(only->parentWidget());
    if (inner == nullptr || outer == nullptr || inner->orientation() != outer->orientation())
        return;
    // The inner parts are spliced in where inner stood, scaled by its share: outer [0.4, 0.6] with
    // inner [0.5, 0.5] at index 1 becomes [0.4, 0.3, 0.3].
    const int index = outer->indexOf(inner);
    QVector<double> fractions = outer->fractions();
    const double size = fractions[index];
    const QVector<double> innerFractions = inner->fractions();
    fractions.remove(index);
    // The parts are listed first, since each insertWidget into outer takes the part out of inner
    // and shifts inner's indices.
    const QWidgetList parts = [inner] {
        QWidgetList list;
        for (int i = 0; i < inner->count(); ++i)
            list << inner->widget(i);
        return list;
    }();
    for (int i = 0; i < parts.size(); ++i) {
        outer->insertWidget(index + i, parts[i]);
        parts[i]->show();
        fractions.insert(index + i, size * innerFractions.value(i));
    }
    // Inner is empty by now and only leaves the tree.
    park(inner);
    inner->deleteLater();
    outer->setFractions(fractions);
}

// Hiding and reparenting to the manager takes the node out of its splitter or layout while keeping
// it alive.
void ToolWindowManagerWrapper::park(QWidget* node)
{
    node->hide();
    node->setParent(mManager);
}
