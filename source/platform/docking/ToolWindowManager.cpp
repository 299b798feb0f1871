/*
 * Keeps a list of tool windows with their properties and shows them as tabs of areas, whose split
 * layout the wrapper builds and edits. Adding goes through place(), which inserts into an area or
 * parks the window hidden as a child of the manager. Moving and hiding first detach() the window,
 * and any area emptied that way leaves the layout at once. The Quiet counter wraps every tab
 * change made here, so areas do not take it for a user's choice; selection is then set explicitly
 * through select(). liveArea() checks every area reference against the current tree, because areas
 * taken out stay alive until their deferred deletion, and destroyed windows are forgotten with one
 * queued tidy pass.
 */
#include "ToolWindowManager.h"

#include "DockingSplitter.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

// The layer's own resources (tab style sheets, close pictures): a static library's resources are
// registered only by an explicit call, from outside any namespace.
static void initDockingResources()
{
    Q_INIT_RESOURCE(docking);
}

namespace {

void ensureResources()
{
    // The static local is initialised only once, so the resources are registered on the first
    // manager's construction and never again; the comma expression makes the call and then yields
    // true.
    static const bool done = (initDockingResources(), true);
    Q_UNUSED(done)
}

// A share outside (0, 1) would leave the new area or its neighbour without room.
double usableShare(double share)
{
    // A NaN or infinite share fails isfinite, so 1.0, 0, -0.2 and NaN all become 0.5, while 0.3 is
    // kept as it is.
    if (std::isfinite(share) && share > 0 && share < 1)
        return share;
    qWarning() << "docking: share" << share << "is outside (0, 1); 0.5 is used";
    return 0.5;
}

// Walks depth first, taking splitter children in index order, so a horizontal split of A and a
// vertical split of B over C gives A, B, C. Widgets that are neither areas nor splitters are
// skipped together with anything below them.
void collectAreas(QWidget* node, QList<ToolWindowManagerArea*>& areas)
{
    if (auto* area = qobject_cast<ToolWindowManagerArea*>(node)) {
        areas << area;
    } else if (auto* split = qobject_cast<DockingSplitter*>(node)) {
        for (int i = 0; i < split->count(); ++i)
            collectAreas(split->widget(i), areas);
    }
}

} // namespace

ToolWindowManager::AreaReference::AreaReference(
    AreaReferenceType type, ToolWindowManagerArea* area, double share)
    : mType(type)
    , mArea(area)
    , mShare(share)
{
}

ToolWindowManagerArea* ToolWindowManager::AreaReference::area() const
{
    return mArea.data();
}

ToolWindowManager::ToolWindowManager(QWidget* parent)
    : QWidget(parent)
{
    ensureResources();
    // The wrapper fills the contents rectangle; event() and resizeEvent() keep it there when
    // margins or size change.
    mWrapper = new ToolWindowManagerWrapper(this);
    mWrapper->setGeometry(contentsRect());
    // The rubber band is a child of the manager, so dropTarget() gives its highlight in manager
    // coordinates.
    mDropHint = new QRubberBand(QRubberBand::Rectangle, this);
    mDropHint->hide();
}

ToolWindowManager::~ToolWindowManager()
{
    // Everything that could call back into this object goes while it is still whole: the
    // windows' destruction notices and title filters, and the areas with the windows in them.
    Quiet quiet(this);
    for (const Tool& tool : qAsConst(mTools)) {
        if (tool.widget) {
            disconnect(tool.widget, nullptr, this, nullptr);
            tool.widget->removeEventFilter(this);
        }
    }
    mTools.clear();
    const QList<ToolWindowManagerArea*> all = findChildren<ToolWindowManagerArea*>();
    for (ToolWindowManagerArea* area : all) {
        // Clearing mManager makes liveArea() reject these areas from now on, because it requires
        // mManager to be this manager.
        if (area->mManager == this) {
            disconnect(area, nullptr, this, nullptr);
            area->mManager = nullptr;
        }
    }
    // Deleting the wrapper deletes the layout tree with it. The null keeps areas() empty for any
    // call made while QWidget's own destruction runs.
    delete mWrapper;
    mWrapper = nullptr;
}

void ToolWindowManager::addToolWindow(
    QWidget* toolWindow, const AreaReference& reference, ToolWindowProperties properties)
{
    if (toolWindow == nullptr) {
        qWarning() << "docking: no tool window to add";
        return;
    }
    // Reparenting such a widget into an area would make it a descendant of itself.
    if (toolWindow == this || toolWindow->isAncestorOf(this)) {
        qWarning() << "docking: a manager cannot hold itself or a widget that contains it"
                   << toolWindow;
        return;
    }
    const int index = indexOfTool(toolWindow);
    if (index >= 0) {
        qWarning() << "docking: tool window added twice, moved instead" << toolWindow;
        // The existing entry is kept, so the window keeps its place in toolWindows().
        mTools[index].properties = properties;
        moveToolWindow(toolWindow, reference);
        return;
    }
    // The entry is appended before placing, so slots reached through select() already find the
    // window held by areaOf() and moveToolWindow().
    mTools.append(Tool { toolWindow, properties });
    if (!isNameUsable(toolWindow))
        warnAboutName(toolWindow);
    // forget() drops the entry when the window is destroyed; the event filter keeps the tab's
    // title and icon up to date.
    connect(toolWindow, &QObject::destroyed, this, &ToolWindowManager::forget);
    toolWindow->installEventFilter(this);
    place(toolWindow, reference);
}

void ToolWindowManager::moveToolWindow(QWidget* toolWindow, const AreaReference& reference)
{
    if (indexOfTool(toolWindow) < 0) {
        qWarning() << "unknown tool window" << toolWindow;
        return;
    }
    ToolWindowManagerArea* target = liveArea(reference.area());
    // Detaching a window that is the only tab of its own area would empty the area and take it out
    // of the layout, and place() would then fall back to the last used area; raising keeps it
    // where it is.
    if (reference.type() == TabOf && target != nullptr && target == areaOf(toolWindow)) {
        raiseToolWindow(toolWindow);
        return;
    }
    // A window with no area is only parked again by detach() before being placed.
    detach(toolWindow);
    place(toolWindow, reference);
}

void ToolWindowManager::removeToolWindow(QWidget* toolWindow)
{
    const int index = indexOfTool(toolWindow);
    if (index < 0) {
        qWarning() << "unknown tool window" << toolWindow;
        return;
    }
    ToolWindowManagerArea* from = areaOf(toolWindow);
    // Read before detach(), because detaching the last tab drops the area and its selection with
    // it.
    const bool fromWasSelected = from != nullptr && from->isSelected();
    const bool wasCurrent = detach(toolWindow);
    mTools.removeAt(index);
    disconnect(toolWindow, nullptr, this, nullptr);
    toolWindow->removeEventFilter(this);
    // Hidden before losing its parent, so it does not appear as a top-level window.
    toolWindow->hide();
    toolWindow->setParent(nullptr);
    // The active area stays active and reports the tab it now shows.
    if (wasCurrent && fromWasSelected && liveArea(from) != nullptr)
        from->select();
    // Emitted last, once the window is out of every list, so slots may add it again.
    emit closeTab(toolWindow);
}

void ToolWindowManager::hideToolWindow(QWidget* toolWindow)
{
    if (indexOfTool(toolWindow) < 0)
        return;
    ToolWindowManagerArea* from = areaOf(toolWindow);
    // Unlike removal, the window stays listed, connected and filtered, parked hidden under the
    // manager.
    const bool fromWasSelected = from != nullptr && from->isSelected();
    const bool wasCurrent = detach(toolWindow);
    if (wasCurrent && fromWasSelected && liveArea(from) != nullptr)
        from->select();
}

void ToolWindowManager::raiseToolWindow(QWidget* toolWindow)
{
    if (indexOfTool(toolWindow) < 0) {
        qWarning() << "unknown tool window" << toolWindow;
        return;
    }
    ToolWindowManagerArea* area = areaOf(toolWindow);
    // With no area, or when the tab is already current, nothing changes and no selection is made.
    if (area == nullptr || area->currentWidget() == toolWindow)
        return;
    {
        // Quiet keeps the area from treating the tab change as a user selection; select() then
        // reports it once.
        Quiet quiet(this);
        area->setCurrentWidget(toolWindow);
    }
    area->select();
}

ToolWindowManagerArea* ToolWindowManager::areaOf(QWidget* toolWindow) const
{
    if (toolWindow == nullptr || indexOfTool(toolWindow) < 0)
        return nullptr;
    // A tab widget's pages are children of its internal stack, so the area is the window's
    // grandparent. A window parked under the manager fails the cast here.
    QWidget* stack = toolWindow->parentWidget();
    auto* area = qobject_cast<ToolWindowManagerArea*>(stack ? stack->parentWidget() : nullptr);
    if (area == nullptr || area->indexOf(toolWindow) < 0)
        return nullptr;
    // An area taken out of the layout but not yet deleted still holds its tabs; liveArea() rejects
    // it.
    return liveArea(area);
}

ToolWindowManagerWrapper* ToolWindowManager::wrapperOf(QWidget* toolWindow) const
{
    return areaOf(toolWindow) != nullptr ? mWrapper : nullptr;
}

QWidgetList ToolWindowManager::toolWindows() const
{
    QWidgetList list;
    for (const Tool& tool : mTools) {
        if (tool.widget)
            list << tool.widget.data();
    }
    return list;
}

ToolWindowManager::ToolWindowProperties ToolWindowManager::toolWindowProperties(
    QWidget* toolWindow) const
{
    const int index = indexOfTool(toolWindow);
    // An unknown window gives empty flags.
    return index >= 0 ? mTools[index].properties : ToolWindowProperties();
}

QList<ToolWindowManagerArea*> ToolWindowManager::areas() const
{
    QList<ToolWindowManagerArea*> list;
    // mWrapper is null only once the destructor has deleted it.
    if (mWrapper != nullptr)
        collectAreas(mWrapper->root(), list);
    return list;
}

QVariantMap ToolWindowManager::saveState() const
{
    return mWrapper->saveState();
}

void ToolWindowManager::deselect()
{
    const QList<ToolWindowManagerArea*> all = areas();
    for (ToolWindowManagerArea* area : all)
        area->deselect();
}

QSize ToolWindowManager::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Clamping turns a negative hint into zero before the margins are added, so an empty wrapper
    // with 2-pixel margins on each side gives 4 by 4.
    return mWrapper->sizeHint().expandedTo(QSize(0, 0))
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ToolWindowManager::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return mWrapper->minimumSizeHint().expandedTo(QSize(0, 0))
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ToolWindowManager::onAreaSelected(ToolWindowManagerArea* area)
{
    // An area that its own listeners emptied has left the layout: nothing to report.
    if (liveArea(area) == nullptr)
        return;
    // The given area keeps its marking; only the others lose theirs.
    const QList<ToolWindowManagerArea*> all = areas();
    for (ToolWindowManagerArea* other : all) {
        if (other != area)
            other->deselect();
    }
    emit areaSelected(this, area);
}

bool ToolWindowManager::event(QEvent* event)
{
    // A change of contents margins moves the contents rectangle without any resize event.
    if (event->type() == QEvent::ContentsRectChange && mWrapper != nullptr)
        mWrapper->setGeometry(contentsRect());
    return QWidget::event(event);
}

bool ToolWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    // Only title and icon changes are watched; every event passes on to the base class.
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowIconChange) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            updateTab(widget);
    }
    return QWidget::eventFilter(watched, event);
}

void ToolWindowManager::paintEvent(QPaintEvent* event)
{
    // A QWidget subclass draws no style sheet background by itself; the plot area shows its logo
    // this way while it holds no view.
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ToolWindowManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mWrapper->setGeometry(contentsRect());
}

int ToolWindowManager::indexOfTool(QWidget* toolWindow) const
{
    if (toolWindow == nullptr)
        return -1;
    for (int i = 0; i < mTools.size(); ++i) {
        // The entry of a destroyed window holds a null pointer and matches no live widget.
        if (mTools[i].widget == toolWindow)
            return i;
    }
    return -1;
}

bool ToolWindowManager::isNameUsable(QWidget* toolWindow) const
{
    const QString name = toolWindow->objectName();
    if (name.isEmpty())
        return false;
    for (const Tool& tool : mTools) {
        // The window itself is skipped, because addToolWindow() runs this check after appending
        // it.
        if (tool.widget && tool.widget != toolWindow && tool.widget->objectName() == name)
            return false;
    }
    return true;
}

void ToolWindowManager::warnAboutName(QWidget* toolWindow) const
{
    if (toolWindow->objectName().isEmpty())
        qWarning() << "docking: tool window without an object name is left out of saved layouts"
                   << toolWindow;
    else
        qWarning() << "docking: tool window name used twice, left out of saved layouts:"
                   << toolWindow->objectName();
}

ToolWindowManagerArea* ToolWindowManager::liveArea(ToolWindowManagerArea* area) const
{
    // Two tests: the area belongs to this manager, and it is still in the tree. An area dropped by
    // dropEmptyArea() fails the second until deleteLater() deletes it.
    if (area == nullptr || area->mManager != this)
        return nullptr;
    return areas().contains(area) ? area : nullptr;
}

ToolWindowManagerArea* ToolWindowManager::lastUsedArea() const
{
    // Order of fallback: the area noted by noteUsed(), then the first selected area in layout
    // order, then the first area; with no areas at all, null.
    if (ToolWindowManagerArea* last = liveArea(mLastUsed.data()))
        return last;
    const QList<ToolWindowManagerArea*> all = areas();
    for (ToolWindowManagerArea* area : all) {
        if (area->isSelected())
            return area;
    }
    return all.isEmpty() ? nullptr : all.first();
}

ToolWindowManagerArea* ToolWindowManager::createArea()
{
    return new ToolWindowManagerArea(this);
}

bool ToolWindowManager::detach(QWidget* toolWindow, ToolWindowManagerArea** from)
{
    ToolWindowManagerArea* area = areaOf(toolWindow);
    // Written even when null, so callers always get a defined value.
    if (from != nullptr)
        *from = area;
    bool wasCurrent = false;
    if (area != nullptr) {
        // Must be read before the tab goes, since removing the current tab changes the current
        // index.
        wasCurrent = area->currentWidget() == toolWindow;
        // Without Quiet, the index change from removeTab would look like a user selection to the
        // area.
        Quiet quiet(this);
        area->removeTab(area->indexOf(toolWindow));
    }
    // Windows with no area end up here too, hidden as children of the manager.
    parkHidden(toolWindow);
    // An emptied area leaves the layout at once, so later lookups and the next place() never pick
    // it.
    if (area != nullptr && area->count() == 0)
        dropEmptyArea(area);
    return wasCurrent;
}

void ToolWindowManager::parkHidden(QWidget* toolWindow)
{
    toolWindow->hide();
    // A window that is already parked keeps its parent.
    if (toolWindow->parentWidget() != this)
        toolWindow->setParent(this);
}

void ToolWindowManager::place(QWidget* toolWindow, const AreaReference& reference)
{
    ToolWindowManagerArea* target = liveArea(reference.area());
    // A deleted area gives a null here and falls back without a warning; only another manager's
    // area is reported.
    if (reference.area() != nullptr && reference.area()->manager() != this)
        qWarning() << "docking: area of another manager taken as the last used area";
    switch (reference.type()) {
    case NoArea:
        parkHidden(toolWindow);
        return;
    case TabOf:
        if (target != nullptr) {
            insertIntoArea(target, toolWindow);
            return;
        }
        break;
    case LeftOf:
    case RightOf:
    case Above:
    case Below:
        if (target != nullptr) {
            const Qt::Orientation orientation =
                reference.type() == LeftOf || reference.type() == RightOf ? Qt::Horizontal
                                                                          : Qt::Vertical;
            // RightOf and Below put the new area after the target within the split.
            const bool after = reference.type() == RightOf || reference.type() == Below;
            ToolWindowManagerArea* area = createArea();
            mWrapper->insertBeside(
                target, orientation, after, area, usableShare(reference.share()));
            insertIntoArea(area, toolWindow);
            return;
        }
        break;
    case ContentLeft:
    case ContentRight:
    case ContentTop:
    case ContentBottom: {
        const Qt::Orientation orientation =
            reference.type() == ContentLeft || reference.type() == ContentRight ? Qt::Horizontal
                                                                                : Qt::Vertical;
        const bool atEnd = reference.type() == ContentRight || reference.type() == ContentBottom;
        ToolWindowManagerArea* area = createArea();
        mWrapper->addAlongContent(orientation, atEnd, area, usableShare(reference.share()));
        insertIntoArea(area, toolWindow);
        return;
    }
    // Both go to the fallback below, so EmptySpace with areas present behaves as LastUsedArea.
    case LastUsedArea:
    case EmptySpace:
        break;
    default:
        qWarning() << "docking: unknown area reference" << int(reference.type())
                   << "taken as the last used area";
        break;
    }
    // The last used area; with no area at all, the empty space.
    if (ToolWindowManagerArea* last = lastUsedArea()) {
        insertIntoArea(last, toolWindow);
    } else {
        ToolWindowManagerArea* area = createArea();
        // Only reached with no areas, so the new area becomes the whole layout.
        mWrapper->setRoot(area);
        insertIntoArea(area, toolWindow);
    }
}

void ToolWindowManager::insertIntoArea(ToolWindowManagerArea* area, QWidget* toolWindow)
{
    {
        // Adding a tab can change the current index; Quiet stops that and setCurrentIndex from
        // counting as a user selection.
        Quiet quiet(this);
        const int index =
            area->addTab(toolWindow, toolWindow->windowIcon(), toolWindow->windowTitle());
        area->setCurrentIndex(index);
    }
    // Noted before select(), so slots of areaSelected see this area as the last used one.
    noteUsed(area);
    area->select();
}

void ToolWindowManager::dropEmptyArea(ToolWindowManagerArea* area)
{
    // The QPointer would only clear once deleteLater() runs; until then it would keep naming a
    // dropped area.
    if (mLastUsed == area)
        mLastUsed = nullptr;
    // tidy() and detach() may reach an area that is already out of the tree; takeOut() runs only
    // for one still in it.
    if (liveArea(area) != nullptr)
        mWrapper->takeOut(area);
    area->hide();
    // Deletion is deferred, because the caller may still be inside the area's own code or one of
    // its signals.
    area->deleteLater();
}

void ToolWindowManager::forget(QObject* object)
{
    // Backwards, so removeAt() skips no entry. Entries whose pointer is already null go too,
    // whichever way the destroyed window's pointer stands at this moment.
    for (int i = mTools.size() - 1; i >= 0; --i) {
        if (mTools[i].widget.isNull() || mTools[i].widget.data() == object)
            mTools.removeAt(i);
    }
    // The destroyed window's area may now be empty; the check is left to a queued pass.
    tidyLater();
}

void ToolWindowManager::tidyLater()
{
    // Several destructions in one event loop turn share a single pass.
    if (mTidyPending)
        return;
    mTidyPending = true;
    // The call is posted to this object and runs only once control returns to the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            mTidyPending = false;
            tidy();
        },
        Qt::QueuedConnection);
}

void ToolWindowManager::tidy()
{
    // A snapshot, since dropEmptyArea() changes the tree while the loop runs.
    const QList<ToolWindowManagerArea*> all = areas();
    for (ToolWindowManagerArea* area : all) {
        if (area->count() == 0)
            dropEmptyArea(area);
    }
}

void ToolWindowManager::noteUsed(ToolWindowManagerArea* area)
{
    mLastUsed = area;
}

void ToolWindowManager::updateTab(QWidget* toolWindow)
{
    ToolWindowManagerArea* area = areaOf(toolWindow);
    if (area == nullptr)
        return;
    const int index = area->indexOf(toolWindow);
    area->setTabText(index, toolWindow->windowTitle());
    area->setTabIcon(index, toolWindow->windowIcon());
}

bool ToolWindowManager::mayDropAsTab(ToolWindowManagerArea* target, QWidget* dragged) const
{
    // Any window other than the dragged one carrying NoUserMove refuses the whole area as a tab
    // target.
    const QWidgetList windows = target->toolWindows();
    for (QWidget* window : windows) {
        if (window != dragged && toolWindowProperties(window).testFlag(NoUserMove))
            return false;
    }
    return true;
}

bool ToolWindowManager::isDraggable(QWidget* toolWindow) const
{
    const ToolWindowProperties properties = toolWindowProperties(toolWindow);
    // Flags alone would pass an unknown window, which gets empty flags, so membership is checked
    // as well.
    return indexOfTool(toolWindow) >= 0 && !properties.testFlag(NoTabDrag)
        && !properties.testFlag(NoUserMove);
}

bool ToolWindowManager::dropTarget(
    QWidget* dragged, const QPoint& globalPos, AreaReference* reference, QRect* highlight) const
{
    ToolWindowManagerArea* source = areaOf(dragged);
    const QList<ToolWindowManagerArea*> all = areas();
    for (ToolWindowManagerArea* area : all) {
        const QPoint local = area->mapFromGlobal(globalPos);
        // Areas of zero width or height are skipped, which also keeps the divisions below from
        // dividing by zero.
        if (!area->rect().contains(local) || area->width() <= 0 || area->height() <= 0)
            continue;
        const QRect areaRect(area->mapTo(this, QPoint(0, 0)), area->size());
        // The bar's widget is only as wide as its tabs; the whole strip at its height, across
        // the area, takes the window as a tab.
        ToolWindowManagerTabBar* bar = area->toolTabBar();
        const QRect strip(0, bar->mapTo(area, QPoint(0, 0)).y(), area->width(), bar->height());
        if (bar->isVisible() && strip.contains(local)) {
            // A drop on the source's own bar or on a locked area ends the search with no target,
            // instead of trying other areas.
            if (area == source || !mayDropAsTab(area, dragged))
                return false;
            *reference = AreaReference(TabOf, area);
            *highlight = areaRect;
            return true;
        }
        // The outer quarter on the nearest side.
        const double fx = double(local.x()) / area->width();
        const double fy = double(local.y()) / area->height();
        struct Side
        {
            double distance;
            AreaReferenceType type;
        };
        const Side sides[] = { { fx, LeftOf }, { 1 - fx, RightOf }, { fy, Above },
            { 1 - fy, Below } };
        Side nearest = sides[0];
        for (const Side& side : sides) {
            if (side.distance < nearest.distance)
                nearest = side;
        }
        // The central part of an area, at least a quarter away from every side, offers no target.
        if (nearest.distance >= 0.25)
            return false;
        // Moving an area's only window beside its own area would empty and drop that area, and the
        // move would fall back to the last used area.
        if (area == source && source->count() == 1)
            return false;
        *reference = AreaReference(nearest.type, area, 0.5);
        QRect half = areaRect;
        switch (nearest.type) {
        case LeftOf:
            // The highlight is the half next to the chosen side, matching the share of 0.5.
            half.setWidth(areaRect.width() / 2);
            break;
        case RightOf:
            half.setLeft(areaRect.left() + areaRect.width() / 2);
            break;
        case Above:
            half.setHeight(areaRect.height() / 2);
            break;
        default:
            half.setTop(areaRect.top() + areaRect.height() / 2);
            break;
        }
        *highlight = half;
        return true;
    }
    return false;
}

void ToolWindowManager::showDropHint(QWidget* dragged, const QPoint& globalPos)
{
    AreaReference reference;
    QRect highlight;
    // Recomputed on every call, so the hint follows the pointer or hides when no target is under
    // it.
    if (dropTarget(dragged, globalPos, &reference, &highlight)) {
        mDropHint->setGeometry(highlight);
        mDropHint->raise();
        mDropHint->show();
    } else {
        mDropHint->hide();
    }
}

void ToolWindowManager::finishDrag(QWidget* dragged, const QPoint& globalPos)
{
    // Hidden first, whether or not the drop lands.
    mDropHint->hide();
    AreaReference reference;
    QRect highlight;
    // Without a target, the window stays where it was.
    if (dropTarget(dragged, globalPos, &reference, &highlight))
        moveToolWindow(dragged, reference);
}

void ToolWindowManager::cancelDrag()
{
    mDropHint->hide();
}
