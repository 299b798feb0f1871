#include "CustomTreeView.h"

#include <QMouseEvent>

CustomTreeView::CustomTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

void CustomTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const Qt::MouseButtons buttons = event->button();
    QTreeView::mouseReleaseEvent(event);
    if (index.isValid())
        emit released(index, buttons);
}
