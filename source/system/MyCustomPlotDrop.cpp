// Drops on a plot and its tool tips.

#include "MyCustomPlot.h"

// Drops are refused and no tool tips shown until plotted channels can be dragged.
bool MyCustomPlot::event(QEvent* event)
{
    return QCustomPlot::event(event);
}

void MyCustomPlot::dragEnterEvent(QDragEnterEvent* event)
{
    QCustomPlot::dragEnterEvent(event);
}

void MyCustomPlot::dropEvent(QDropEvent* event)
{
    QCustomPlot::dropEvent(event);
}
