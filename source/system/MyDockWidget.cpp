#include "MyDockWidget.h"

#include "MyCustomPlot.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QFocusEvent>

MyDockWidget::MyDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setWindowTitle(title);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
}

MyDockWidget::~MyDockWidget() = default;

void MyDockWidget::select()
{
    if (selected)
        return;
    selected = true;
    if (plot)
        plot->replot(QCustomPlot::rpQueuedRefresh);
}

void MyDockWidget::deselect()
{
    if (!selected)
        return;
    selected = false;
    if (plot) {
        plot->deselect();
        plot->replot(QCustomPlot::rpQueuedRefresh);
    }
}

void MyDockWidget::setPlot(QPointer<MyCustomPlot> newPlot)
{
    plot = newPlot;
}

void MyDockWidget::focusInEvent(QFocusEvent* event)
{
    qDebug() << windowTitle() << "focused";
    select();
    emit dockSelected(this);
    QWidget::focusInEvent(event);
}

void MyDockWidget::closeEvent(QCloseEvent* event)
{
    emit dockClosed(this);
    event->accept();
}

void MyDockWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && window()->isActiveWindow()) {
        qDebug() << windowTitle() << "selected";
        select();
        emit dockSelected(this);
    }
    QWidget::changeEvent(event);
}
