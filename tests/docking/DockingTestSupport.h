#pragma once

// Helpers of the docking layer's tests: tool windows that count their close events, managers
// shown at a fixed size, and a printer that turns a manager's layout into lines of text.

#include "ToolWindowManager.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

// Test texts are ASCII literals.
inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// A tool window as the program makes them: object name and title alike, filled background,
// 10-pixel margins (where the area's palette shows), and a count of the close events it gets
// (a view's close event destroys it, so the layer must never send one).
class ProbeWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProbeWindow(const QString& name, QWidget* parent = nullptr);
    ~ProbeWindow() override;

    int closeEvents = 0;
    // Platform drags reaching the window (it accepts file drops, as a view does).
    int dragEnters = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
};

// Lets queued calls, layout requests and deferred deletions run.
void settle();

// Resizes `widget` to `size`, shows it and waits until it is exposed and laid out.
void showAt(QWidget* widget, const QSize& size);

// The layout, one line per node, indented by depth:
//   "split horizontal 30 70"   the split's parts in percent of its length (on screen)
//   "area [a*, b] tabs selected"   windows in tab order, * the current tab; "tabs" when the tab
//                                   bar shows, "selected" for the active area
//   "(empty)"                  no area
QStringList printLayout(const ToolWindowManager* manager);

// The manager's tool windows by object name.
QStringList namesOf(const QWidgetList& windows);

// A manager with named probe windows that the test adds by name. Windows the manager does not
// delete (removed ones) are deleted with the bench; show() shows the manager at a fixed size.
class DockingBench
{
public:
    DockingBench();
    ~DockingBench();

    ToolWindowManager* manager() const { return mManager.get(); }
    // A new probe window (not yet added).
    ProbeWindow* window(const QString& name);
    ProbeWindow* find(const QString& name) const;
    ToolWindowManagerArea* areaOf(const QString& name) const;
    void add(const QString& name, ToolWindowManager::AreaReferenceType type,
        const QString& reference = QString(), double share = 0.5,
        ToolWindowManager::ToolWindowProperties properties =
            ToolWindowManager::ToolWindowProperties());
    void show(const QSize& size = QSize(800, 600));

private:
    std::unique_ptr<ToolWindowManager> mManager;
    // Windows a test deletes itself drop out of this list by themselves.
    std::vector<QPointer<ProbeWindow>> mWindows;
};
