/*
 * A tree view that makes the pressed item current and, on release over an item, emits released
 * with the buttons recorded at the press. The release event's own buttons() no longer include the
 * released button.
 */
#include "CustomTreeView.h"

#include <QMouseEvent>

CustomTreeView::CustomTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

void CustomTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        setCurrentIndex(index);
    mButtons = event->buttons();
}

void CustomTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit released(index, mButtons);
    mButtons = Qt::NoButton;
}
