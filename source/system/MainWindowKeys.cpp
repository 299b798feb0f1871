#include "MainWindow.h"

#include <QGuiApplication>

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
