#include "ToolWindowManager.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QMouseEvent>
#include <QStyle>

namespace {

QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "docking: resource" << path << "is missing";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

const QString& activeSheetText()
{
    static const QString text = resourceText(QStringLiteral(":/activeTab.qss"));
    return text;
}

const QString& inactiveSheetText()
{
    static const QString text = resourceText(QStringLiteral(":/inactiveTab.qss"));
    return text;
}

} // namespace

ToolWindowManagerTabBar::ToolWindowManagerTabBar(ToolWindowManagerArea* area)
    : QTabBar(area)
    , mArea(area)
{
}

ToolWindowManagerTabBar::~ToolWindowManagerTabBar() = default;

void ToolWindowManagerTabBar::mousePressEvent(QMouseEvent* event)
{
    // The base class makes the pressed tab current first, which already selects the area; the
    // press selects it only when that did not happen.
    QTabBar::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
        stopDrag();
        return;
    }
    const int index = tabAt(event->pos());
    mPressedWindow = index >= 0 ? mArea->widget(index) : nullptr;
    mPressPos = event->pos();
    mDragging = false;
    if (mArea->manager() != nullptr && !mArea->isSelected())
        mArea->select();
    mArea->focusCurrentWindow();
}

void ToolWindowManagerTabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    ToolWindowManager* manager = mArea->manager();
    if (mPressedWindow.isNull() || manager == nullptr || !(event->buttons() & Qt::LeftButton))
        return;
    if (!mDragging) {
        if ((event->pos() - mPressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        if (!manager->isDraggable(mPressedWindow) || manager->areaOf(mPressedWindow) != mArea) {
            mPressedWindow = nullptr;
            return;
        }
        mDragging = true;
    }
    manager->showDropHint(mPressedWindow, event->globalPos());
}

void ToolWindowManagerTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointer<QWidget> dragged = mPressedWindow;
    const bool dragging = mDragging;
    mPressedWindow = nullptr;
    mDragging = false;
    ToolWindowManager* manager = mArea->manager();
    if (dragging && dragged && manager != nullptr)
        manager->finishDrag(dragged, event->globalPos());
}

void ToolWindowManagerTabBar::stopDrag()
{
    if (mDragging && mArea->manager() != nullptr)
        mArea->manager()->cancelDrag();
    mPressedWindow = nullptr;
    mDragging = false;
}

ToolWindowManagerArea::ToolWindowManagerArea(ToolWindowManager* manager, QWidget* parent)
    : QTabWidget(parent)
    , mManager(manager)
{
    mTabBar = new ToolWindowManagerTabBar(this);
    setTabBar(mTabBar);
    setTabsClosable(true);
    setMovable(false);
    setTabBarAutoHide(true);

    mActiveSheet = activeSheetText();
    mInactiveSheet = inactiveSheetText();
    const QPalette base = mTabBar->palette();
    mActivePalette = base;
    mActivePalette.setBrush(QPalette::Window, QBrush(QColor(192, 211, 223)));
    mActivePalette.setBrush(QPalette::Dark, QBrush(QColor(0, 137, 187)));
    mInactivePalette = base;
    mInactivePalette.setBrush(QPalette::Window, QBrush(QColor(238, 238, 238)));
    mInactivePalette.setBrush(QPalette::Dark, QBrush(QColor(156, 156, 156)));

    connect(this, &QTabWidget::currentChanged, this, &ToolWindowManagerArea::onCurrentChanged);
    connect(this, &QTabWidget::tabCloseRequested, this, &ToolWindowManagerArea::onCloseRequested);
    applyLook();
}

ToolWindowManagerArea::~ToolWindowManagerArea()
{
    // The base class removes the tabs while it goes; nothing of that is news to anyone.
    mManager = nullptr;
}

QWidgetList ToolWindowManagerArea::toolWindows() const
{
    QWidgetList list;
    for (int i = 0; i < count(); ++i)
        list << widget(i);
    return list;
}

void ToolWindowManagerArea::select()
{
    mSelected = true;
    if (mManager != nullptr)
        mManager->noteUsed(this);
    // The manager reports after every listener of the area has heard of it (a connection of
    // its own would run before the ones made later).
    emit areaSelected(this);
    if (mManager != nullptr)
        mManager->onAreaSelected(this);
    applyLook();
}

void ToolWindowManagerArea::deselect()
{
    mSelected = false;
    applyLook();
}

void ToolWindowManagerArea::focusCurrentWindow()
{
    // A tab bar takes no focus from a click: the focus would stay where it was (in an editor of
    // another area, say) and the keys would go there instead of to the window chosen.
    QWidget* window = currentWidget();
    if (window != nullptr && window->isEnabled() && (window->focusPolicy() & Qt::ClickFocus)
        && !window->hasFocus())
        window->setFocus(Qt::MouseFocusReason);
}

void ToolWindowManagerArea::mousePressEvent(QMouseEvent* event)
{
    // A press beside the tabs or on the frame: what a press into the current window does.
    QTabWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        focusCurrentWindow();
}

void ToolWindowManagerArea::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    QWidget* page = widget(index);
    if (mManager != nullptr
        && mManager->toolWindowProperties(page).testFlag(ToolWindowManager::NoCloseButton)) {
        const auto side = static_cast<QTabBar::ButtonPosition>(
            style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, mTabBar));
        if (QWidget* button = mTabBar->tabButton(index, side)) {
            mTabBar->setTabButton(index, side, nullptr);
            button->deleteLater();
        }
    }
    updateTabBarShown();
    applyPagePalette(page);
}

void ToolWindowManagerArea::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    updateTabBarShown();
    // A window deleted while it was shown leaves its tab this way.
    if (count() == 0 && mManager != nullptr && !mManager->isQuiet())
        mManager->tidyLater();
}

void ToolWindowManagerArea::applyLook()
{
    // A tab bar gets mouse-move and paint events all the time: its sheet and the palettes are
    // set only when they change, since each change restyles the bar and repaints the pages.
    const QString& sheet = mSelected ? mActiveSheet : mInactiveSheet;
    if (mTabBar->styleSheet() != sheet)
        mTabBar->setStyleSheet(sheet);
    const QPalette& palette = mSelected ? mActivePalette : mInactivePalette;
    if (mTabBar->palette().brush(QPalette::Window) != palette.brush(QPalette::Window)
        || mTabBar->palette().brush(QPalette::Dark) != palette.brush(QPalette::Dark))
        mTabBar->setPalette(palette);
    for (int i = 0; i < count(); ++i)
        applyPagePalette(widget(i));
    mTabBar->update();
}

void ToolWindowManagerArea::applyPagePalette(QWidget* page) const
{
    if (page == nullptr)
        return;
    const QPalette& wanted = mSelected ? mActivePalette : mInactivePalette;
    const QPalette& has = page->palette();
    if (has.brush(QPalette::Window) == wanted.brush(QPalette::Window)
        && has.brush(QPalette::Dark) == wanted.brush(QPalette::Dark))
        return;
    page->setPalette(wanted);
    page->update();
}

void ToolWindowManagerArea::updateTabBarShown()
{
    bool always = false;
    if (mManager != nullptr) {
        for (int i = 0; i < count() && !always; ++i) {
            always = mManager->toolWindowProperties(widget(i)).testFlag(
                ToolWindowManager::AlwaysShowTabBar);
        }
    }
    if (tabBarAutoHide() == always)
        setTabBarAutoHide(!always);
}

void ToolWindowManagerArea::onCurrentChanged(int index)
{
    if (index < 0 || mManager == nullptr || mManager->isQuiet())
        return;
    select();
}

void ToolWindowManagerArea::onCloseRequested(int index)
{
    QWidget* page = widget(index);
    if (page != nullptr && mManager != nullptr)
        mManager->removeToolWindow(page);
}
