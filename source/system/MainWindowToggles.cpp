/*
 * Keeps the five tool-window toggle actions and the windows they show in step with the
 * ToolWindowManager. Each toggle's toggled signal reaches showToolWindow, which either hides the
 * window or adds it and moves it beside the first checked neighbour in a fixed rule list for that
 * window. A closed tab or a window left without an area unchecks its toggle, and that unchecking
 * goes through the same toggled path. uncheckToggles and closeTab pair toolWindows()[i] with the
 * i-th action of their own list, so both orders (IO, Cursors, Sentry, Prop, Chs) must stay the
 * same.
 */
#include "MainWindow.h"

#include "ChannelEditorPanel.h"
#include "ConsentPanel.h"
#include "CursorPanel.h"
#include "IOTreePanel.h"
#include "PropertyPanel.h"
#include "ui_mainwindow.h"

#include <ToolWindowManager.h>

#include <QAction>

#include <vector>

namespace {

using Ref = ToolWindowManager::AreaReference;

// Where a window goes when no rule of its row applies: a new area at the left edge.
Ref leftEdge()
{
    return Ref(ToolWindowManager::ContentLeft, nullptr, 0.1);
}

} // namespace

void MainWindow::connectToolWindowToggles()
{
    connect(mShowIO, &QAction::toggled, this, &MainWindow::hideIOChecked);
    connect(mShowSentry, &QAction::toggled, this, &MainWindow::hideSentryChecked);
    connect(mShowProp, &QAction::toggled, this, &MainWindow::hidePropChecked);
    connect(mShowCursors, &QAction::toggled, this, &MainWindow::hideCursorsChecked);
    connect(mShowChs, &QAction::toggled, this, &MainWindow::hideChsChecked);
    connect(ui->windowManager, &ToolWindowManager::closeTab, this, &MainWindow::closeTab);
}

void MainWindow::uncheckToggles()
{
    ToolWindowManager* manager = ui->windowManager;
    const QList<QWidget*> windows = toolWindows();
    const QList<QAction*> toggles { mShowIO, mShowCursors, mShowSentry, mShowProp, mShowChs };
    for (int i = 0; i < windows.size(); ++i) {
        // A window with no area has been closed or hidden. Unchecking its toggle emits toggled,
        // which runs showToolWindow(window, false) and resets the icon where there is one.
        if (!manager->areaOf(windows[i]))
            toggles[i]->setChecked(false);
    }
    // setChecked emits nothing when the state does not change, so the consent window's placement
    // is applied here directly, whatever its toggle holds.
    hideSentryChecked(mShowSentry->isChecked());
}

void MainWindow::hideIOChecked(bool checked)
{
    showToolWindow(mIOWindow, checked);
}

void MainWindow::hideSentryChecked(bool checked)
{
    showToolWindow(mSentryWindow, checked);
}

void MainWindow::hidePropChecked(bool checked)
{
    showToolWindow(mPropWindow, checked);
}

void MainWindow::hideCursorsChecked(bool checked)
{
    showToolWindow(mCursorWindow, checked);
}

void MainWindow::hideChsChecked(bool checked)
{
    showToolWindow(mChsWindow, checked);
}

void MainWindow::showToolWindow(QWidget* window, bool shown)
{
    ToolWindowManager* manager = ui->windowManager;
    // Only the IO and property toggles swap between an active and an inactive icon; the other
    // windows get nullptr and skip both icon steps.
    QAction* iconToggle = window == mIOWindow ? mShowIO : window == mPropWindow ? mShowProp : nullptr;
    if (!shown) {
        // A window whose tab was closed has left the manager already: nothing to hide then.
        manager->hideToolWindow(window);
        if (iconToggle)
            iconToggle->setIcon(
                QIcon(window == mIOWindow ? mIOIconInactive : mPropIconInactive));
        return;
    }

    // A window that is not yet managed is first added at the left edge, so that moveToolWindow
    // below has something to move.
    if (!manager->toolWindows().contains(window))
        manager->addToolWindow(window, leftEdge(), ToolWindowManager::AlwaysShowTabBar);

    // The first rule of the window's row whose toggle is checked.
    struct Rule
    {
        QAction* toggle;
        ToolWindowManager::AreaReferenceType type;
        QWidget* beside;
    };
    // Rules are tried in order and the first checked one wins. For example, with the property
    // window, channels unchecked and consent checked, it goes below the consent window's area at
    // half its size. With no rule checked, the window stays at leftEdge().
    std::vector<Rule> rules;
    const auto tab = ToolWindowManager::TabOf;
    const auto above = ToolWindowManager::Above;
    const auto below = ToolWindowManager::Below;
    if (window == mIOWindow)
        rules = { { mShowCursors, tab, mCursorWindow }, { mShowProp, above, mPropWindow } };
    else if (window == mSentryWindow)
        rules = { { mShowIO, below, mIOWindow } };
    else if (window == mPropWindow)
        rules = { { mShowChs, tab, mChsWindow }, { mShowSentry, below, mSentryWindow },
            { mShowIO, below, mIOWindow } };
    else if (window == mCursorWindow)
        rules = { { mShowIO, tab, mIOWindow }, { mShowSentry, above, mSentryWindow },
            { mShowProp, above, mPropWindow } };
    else if (window == mChsWindow)
        rules = { { mShowProp, tab, mPropWindow }, { mShowSentry, below, mSentryWindow },
            { mShowIO, below, mIOWindow } };
    Ref place = leftEdge();
    for (const Rule& rule : rules) {
        if (rule.toggle->isChecked()) {
            // The area is read now, so it is the neighbour's current area, wherever that window
            // was moved before.
            place = Ref(rule.type, manager->areaOf(rule.beside), 0.5);
            break;
        }
    }
    manager->moveToolWindow(window, place);

    if (iconToggle)
        iconToggle->setIcon(QIcon(window == mIOWindow ? mIOIconActive : mPropIconActive));
}

void MainWindow::closeTab(QWidget* widget)
{
    const QList<QWidget*> windows = toolWindows();
    const QList<QAction*> toggles { mShowIO, mShowCursors, mShowSentry, mShowProp, mShowChs };
    // A widget that is not one of the five tool windows gives -1, and no toggle changes.
    const int index = windows.indexOf(widget);
    if (index >= 0)
        toggles[index]->setChecked(false);
}
