// Mouse and wheel gestures on a plot.

#include "MyCustomPlot.h"

// The library's handling: it passes presses, releases and the wheel to the element under the
// mouse, the axis rectangle included.
void MyCustomPlot::mousePressEvent(QMouseEvent* event)
{
    QCustomPlot::mousePressEvent(event);
}

void MyCustomPlot::mouseReleaseEvent(QMouseEvent* event)
{
    QCustomPlot::mouseReleaseEvent(event);
}

void MyCustomPlot::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
}

void MyCustomPlot::wheelEvent(QWheelEvent* event)
{
    QCustomPlot::wheelEvent(event);
}
