#include "MainWindow.h"

#include "Controller.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

MainWindow::InputState MainWindow::platformInputState()
{
    return { QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons() };
}

MainWindow::InputState MainWindow::inputState() const
{
    return mInputState ? mInputState() : platformInputState();
}

void MainWindow::setInputStateSource(std::function<InputState()> source)
{
    mInputState = std::move(source);
}

bool MainWindow::eventFilter(QObject* object, QEvent* event)
{
    // Every event of the program passes here: all but these five leave after this one test.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
        if (mController)
            applyCursorRules();
        return false;
    case QEvent::KeyPress:
        if (!mController)
            return false;
        applyCursorRules();
        return routeKeyPress(object, static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

void MainWindow::applyCursorRules()
{
    MyCustomPlot* plot = mController->testMouseOverPlot();
    // A measuring cursor being dragged shows the plot's own resize cursor: nothing on top of it.
    if (!plot || plot->cursor().shape() == Qt::SizeHorCursor) {
        dropOverrideCursors();
        return;
    }
    const InputState state = inputState();
    const bool shift = state.modifiers.testFlag(Qt::ShiftModifier);
    const bool control = state.modifiers.testFlag(Qt::ControlModifier);
    const bool alt = state.modifiers.testFlag(Qt::AltModifier);
    if (mController->zoomWindowMode || (control && shift)) {
        showOwnCursor(mZoomCursor);
    } else if ((alt || control) && !shift) {
        // Standard shapes are shared by Qt: making one costs no allocation.
        showOwnCursor(QCursor(Qt::IBeamCursor));
    } else if (state.buttons.testFlag(Qt::LeftButton)) {
        showOwnCursor(QCursor(Qt::ClosedHandCursor));
    } else {
        dropOverrideCursors();
    }
}

void MainWindow::showOwnCursor(const QCursor& cursor)
{
    const QCursor* top = QGuiApplication::overrideCursor();
    if (!top) {
        QGuiApplication::setOverrideCursor(cursor);
        return;
    }
    if (*top == cursor)
        return;
    // Work in progress shows its wait cursor and takes it off the top when it ends: a cursor
    // pushed over it would be taken off instead and leave the wait cursor standing.
    if (top->shape() == Qt::WaitCursor)
        return;
    // Switching between the shapes (Alt and Control+Shift, say) changes the one on top: a push
    // per switch would pile up cursors.
    if (top->shape() == Qt::IBeamCursor || top->shape() == Qt::ClosedHandCursor
        || *top == mZoomCursor) {
        QGuiApplication::changeOverrideCursor(cursor);
        return;
    }
    QGuiApplication::setOverrideCursor(cursor);
}

void MainWindow::dropOverrideCursors()
{
    while (const QCursor* top = QGuiApplication::overrideCursor()) {
        if (top->shape() == Qt::WaitCursor)
            return;
        QGuiApplication::restoreOverrideCursor();
    }
}

bool MainWindow::routeKeyPress(QObject* object, QKeyEvent* event)
{
    if (mQuickLoadMenu && mQuickLoadFilter && mQuickLoadMenu->isVisible()) {
        // The key handed to the field passes this filter again, on the field and on its parents
        // when the field leaves it: that one goes its ordinary way.
        if (object == mQuickLoadFilter || mForwardingKey)
            return false;
        // Closing the menu and moving to an entry and choosing it stay the menu's own keys.
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            break;
        }
        mQuickLoadFilter->setFocus();
        mForwardingKey = true;
        QCoreApplication::sendEvent(mQuickLoadFilter, event);
        mForwardingKey = false;
        return true;
    }
    if (QApplication::activeModalWidget())
        return false;
    QWidget* focus = QApplication::focusWidget();
    qDebug() << "FocusObject: " << focus;
    if (!focus)
        return false;
    if (!qobject_cast<MyDockWidget*>(focus) && !qobject_cast<QCustomPlot*>(focus)
        && !qobject_cast<ToolWindowManagerTabBar*>(focus))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_Delete:
        mRoutedKey = true;
        keyPressEvent(event);
        mRoutedKey = false;
        return true;
    default:
        return false;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // A key that a focused widget of the window left unused (Delete in the IO tree or the
    // property table) comes up here too: it is not meant for the views.
    QWidget* focus = QApplication::focusWidget();
    const bool ours = mRoutedKey || !focus || focus == this;
    if (!mController || !ours) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        int step = event->key() == Qt::Key_Left ? -1 : 1;
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            step *= 10;
        mController->moveCursor(step, event->modifiers().testFlag(Qt::ControlModifier));
        break;
    }
    case Qt::Key_1:
        mController->selectCursor(0);
        break;
    case Qt::Key_2:
        mController->selectCursor(1);
        break;
    case Qt::Key_Delete:
        mController->deleteSelected();
        break;
    default:
        QMainWindow::keyPressEvent(event);
        break;
    }
}
