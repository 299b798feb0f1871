#pragma once

// The docking layer: tool windows shown as tabs of areas, the areas laid out in a tree of
// splitters inside one wrapper per manager. A manager may itself be a tool window of another
// manager (the main window's plot area is one). GUI thread only.
//
// What callers rely on:
// - A window added or moved into an area becomes its current tab and the area is selected (also
//   in a manager that was never shown). Restoring a state selects only, at its end, the area that
//   was selected when the state was saved.
// - closeTab(window) comes only from removeToolWindow (a call, or a tab's close button), after the
//   window has left its area and the lists, is hidden and has no parent; it never receives a
//   close event from the layer. Moving, hiding, dragging and restoring never emit closeTab.
// - Slots of closeTab and areaSelected may add, move and remove windows: emptied areas and splits
//   are deleted later, and a reference to an area that has gone acts as the last used area.
// - Object names identify windows in a saved state.

#include <QFlags>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QVariantMap>
#include <QWidget>

class DockingSplitter;
class QRubberBand;
class ToolWindowManagerArea;
class ToolWindowManagerWrapper;

class ToolWindowManager : public QWidget
{
    Q_OBJECT

public:
    // Stored per tool window as added. The values are the ones callers have always passed.
    enum ToolWindowProperty
    {
        // The user can neither drag the window elsewhere nor drop another window into its area
        // as a tab.
        NoUserMove = 0x01,
        // The window's tab has no close button.
        NoCloseButton = 0x02,
        // The window's tab cannot be dragged.
        NoTabDrag = 0x04,
        // The window never floats (no window of this layer does).
        NoFloating = 0x10,
        // The area shows its tab bar even while this window is its only tab; an area whose
        // windows all lack this flag shows a tab bar only with two tabs or more.
        AlwaysShowTabBar = 0x20,
    };
    Q_DECLARE_FLAGS(ToolWindowProperties, ToolWindowProperty)

    // Where a window goes. EmptySpace (2) and ContentBottom (12) keep the numbers stored callers
    // were written with; code uses the names.
    enum AreaReferenceType
    {
        // The area that last received a window or was last selected; the empty space when there
        // is none.
        LastUsedArea = 0,
        // Registered, not shown: listed by toolWindows(), areaOf() is null.
        NoArea = 1,
        // The empty manager's whole space; with areas present there is no empty space, and the
        // window goes to the last used area.
        EmptySpace = 2,
        // A tab of the given area.
        TabOf = 3,
        // A new area beside the given one, taking `share` of its width or height.
        LeftOf = 4,
        RightOf = 5,
        Above = 6,
        Below = 7,
        // A new area along a side of the whole content, taking `share` of the whole width or
        // height. Where the outermost split already runs that way, the new area is one more part
        // of it (the other parts shrink in proportion).
        ContentLeft = 9,
        ContentRight = 10,
        ContentTop = 11,
        ContentBottom = 12,
    };

    class AreaReference
    {
    public:
        AreaReference(AreaReferenceType type = LastUsedArea, ToolWindowManagerArea* area = nullptr,
            double share = 0.5);

        AreaReferenceType type() const { return mType; }
        // Null when none was given or the area has been deleted since.
        ToolWindowManagerArea* area() const;
        double share() const { return mShare; }

    private:
        AreaReferenceType mType;
        QPointer<ToolWindowManagerArea> mArea;
        double mShare;
    };

    explicit ToolWindowManager(QWidget* parent = nullptr);
    ~ToolWindowManager() override;

    // Adds `toolWindow` at `reference`. A window already held is moved there instead (with a
    // warning) and takes the new properties. A window without an object name, or with one that
    // another window of this manager has, is accepted with a warning and left out of saved
    // states.
    void addToolWindow(QWidget* toolWindow, const AreaReference& reference,
        ToolWindowProperties properties = ToolWindowProperties());
    // Moves a held window (also one with no area) to `reference`; NoArea hides it.
    void moveToolWindow(QWidget* toolWindow, const AreaReference& reference);
    // Takes the window out of its area and the lists, hides it, drops its parent and then emits
    // closeTab(toolWindow). An unknown widget only logs "unknown tool window".
    void removeToolWindow(QWidget* toolWindow);
    // Takes the window out of its area; it stays listed (areaOf() null). Silent for unknown
    // widgets.
    void hideToolWindow(QWidget* toolWindow);
    // Makes the window the current tab of its area (selecting the area when the tab changes).
    void raiseToolWindow(QWidget* toolWindow);

    // The area showing the window, or null (hidden, no area, or not a tool window).
    ToolWindowManagerArea* areaOf(QWidget* toolWindow) const;
    // This manager's wrapper for a window with an area, else null.
    ToolWindowManagerWrapper* wrapperOf(QWidget* toolWindow) const;
    // The tool windows in order of addition; a window removed and added again goes last.
    QWidgetList toolWindows() const;
    ToolWindowProperties toolWindowProperties(QWidget* toolWindow) const;
    // The areas in layout order (depth first through the splits, left to right, top to bottom).
    QList<ToolWindowManagerArea*> areas() const;
    ToolWindowManagerWrapper* wrapper() const { return mWrapper; }

    // The layout: the same map as the wrapper's saveState().
    QVariantMap saveState() const;

    // Every area of this manager loses its active marking. No signal.
    void deselect();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // `area` became the active area of `manager`; every other area of the manager has been
    // deselected before.
    void areaSelected(ToolWindowManager* manager, ToolWindowManagerArea* area);
    void closeTab(QWidget* toolWindow);

public slots:
    // Called by each area of this manager after it emitted its own areaSelected: deselects the
    // other areas and emits areaSelected(this, area).
    void onAreaSelected(ToolWindowManagerArea* area);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ToolWindowManagerArea;
    friend class ToolWindowManagerTabBar;
    friend class ToolWindowManagerWrapper;

    struct Tool
    {
        QPointer<QWidget> widget;
        ToolWindowProperties properties;
    };
    // Manager operations change tabs themselves; while one runs, an area takes a change of its
    // current tab for no selection by the user, nor an emptied tab list for one to tidy.
    class Quiet
    {
    public:
        explicit Quiet(ToolWindowManager* manager)
            : mManager(manager)
        {
            ++mManager->mQuiet;
        }
        ~Quiet() { --mManager->mQuiet; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        ToolWindowManager* mManager;
    };

    int indexOfTool(QWidget* toolWindow) const;
    bool isNameUsable(QWidget* toolWindow) const;
    void warnAboutName(QWidget* toolWindow) const;
    ToolWindowManagerArea* liveArea(ToolWindowManagerArea* area) const;
    ToolWindowManagerArea* lastUsedArea() const;
    ToolWindowManagerArea* createArea();
    // Takes the window out of its area without any signal; returns whether it was the area's
    // current tab and, through `from`, the area it left. Emptied areas leave the layout.
    bool detach(QWidget* toolWindow, ToolWindowManagerArea** from = nullptr);
    void parkHidden(QWidget* toolWindow);
    void place(QWidget* toolWindow, const AreaReference& reference);
    void insertIntoArea(ToolWindowManagerArea* area, QWidget* toolWindow);
    void dropEmptyArea(ToolWindowManagerArea* area);
    void forget(QObject* object);
    void tidyLater();
    void tidy();
    bool isQuiet() const { return mQuiet > 0; }
    void noteUsed(ToolWindowManagerArea* area);
    void updateTab(QWidget* toolWindow);
    bool mayDropAsTab(ToolWindowManagerArea* target, QWidget* dragged) const;

    // Dragging a tab (driven by the tab bars).
    bool isDraggable(QWidget* toolWindow) const;
    bool dropTarget(QWidget* dragged, const QPoint& globalPos, AreaReference* reference,
        QRect* highlight) const;
    void showDropHint(QWidget* dragged, const QPoint& globalPos);
    void finishDrag(QWidget* dragged, const QPoint& globalPos);
    void cancelDrag();

    QList<Tool> mTools;
    ToolWindowManagerWrapper* mWrapper = nullptr;
    QPointer<ToolWindowManagerArea> mLastUsed;
    QRubberBand* mDropHint = nullptr;
    int mQuiet = 0;
    bool mTidyPending = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ToolWindowManager::ToolWindowProperties)

// The one child of a manager that holds its layout: an area, a splitter tree of areas, or
// nothing. Its state is what the settings keep of a manager's layout.
class ToolWindowManagerWrapper : public QWidget
{
    Q_OBJECT

public:
    explicit ToolWindowManagerWrapper(ToolWindowManager* manager);
    ~ToolWindowManagerWrapper() override;

    ToolWindowManager* manager() const { return mManager; }

    // The split tree (orientation, relative sizes, children) and each area's windows by object
    // name in tab order, its current tab and whether it is the selected area.
    QVariantMap saveState() const;
    // Rebuilds the layout from `state` with the manager's windows of those names; names the
    // manager lacks are skipped, windows the state does not name go to no area (no closeTab).
    // A map that is no valid state changes nothing, logs a warning and gives false.
    bool restoreState(const QVariantMap& state);

    // The root of the layout: an area, a splitter, or null for an empty manager.
    QWidget* root() const { return mRoot.data(); }

private:
    friend class ToolWindowManager;

    void setRoot(QWidget* root);
    // Layout edits. A node is an area or a split; taken-out nodes are parked, hidden, as children
    // of the manager for the caller to delete later.
    void replaceNode(QWidget* node, QWidget* replacement);
    void insertBeside(
        QWidget* node, Qt::Orientation orientation, bool after, QWidget* part, double share);
    void addAlongContent(Qt::Orientation orientation, bool atEnd, QWidget* part, double share);
    void takeOut(QWidget* node);
    void collapse(DockingSplitter* split);
    void park(QWidget* node);

    ToolWindowManager* mManager;
    QPointer<QWidget> mRoot;
};

// The tab bar of an area. Its class name is what the program's key routing looks for.
class ToolWindowManagerTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit ToolWindowManagerTabBar(ToolWindowManagerArea* area);
    ~ToolWindowManagerTabBar() override;

    ToolWindowManagerArea* area() const { return mArea; }
    bool isDragging() const { return mDragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void stopDrag();

    ToolWindowManagerArea* mArea;
    QPointer<QWidget> mPressedWindow;
    QPoint mPressPos;
    bool mDragging = false;
};

// One area: a tab widget whose pages are tool windows. The selected area of a manager carries
// the active tab style sheet and palette; every other area the inactive ones.
class ToolWindowManagerArea : public QTabWidget
{
    Q_OBJECT

public:
    ToolWindowManagerArea(ToolWindowManager* manager, QWidget* parent = nullptr);
    ~ToolWindowManagerArea() override;

    ToolWindowManager* manager() const { return mManager; }
    ToolWindowManagerTabBar* toolTabBar() const { return mTabBar; }
    // The windows of this area in tab order.
    QWidgetList toolWindows() const;

    bool isSelected() const { return mSelected; }
    // Marks this area as the active one, emits areaSelected(this) (the manager then deselects
    // its other areas and reports it), and applies the active style sheet and palettes.
    void select();
    // Clears the marking and applies the inactive style sheet and palettes. No signal.
    void deselect();
    // Gives the current window the keyboard focus when it takes focus by a click (a press on a
    // tab or beside the tabs counts as a press into the window).
    void focusCurrentWindow();

    // The style sheets and palettes of the two states.
    QString activeStyleSheet() const { return mActiveSheet; }
    QString inactiveStyleSheet() const { return mInactiveSheet; }
    QPalette activePalette() const { return mActivePalette; }
    QPalette inactivePalette() const { return mInactivePalette; }

signals:
    void areaSelected(ToolWindowManagerArea* area);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    friend class ToolWindowManager;

    void applyLook();
    void applyPagePalette(QWidget* page) const;
    void updateTabBarShown();
    void onCurrentChanged(int index);
    void onCloseRequested(int index);

    ToolWindowManager* mManager;
    ToolWindowManagerTabBar* mTabBar;
    bool mSelected = false;
    QString mActiveSheet;
    QString mInactiveSheet;
    QPalette mActivePalette;
    QPalette mInactivePalette;
};
