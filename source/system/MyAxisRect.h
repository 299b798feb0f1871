#pragma once

#include <qcustomplot.h>

// The one axis rectangle of a plot. The wheel moves the value ranges, with Shift the time range
// and with Control zooms; a click with Control and Shift zooms in (left button) or out (right
// button) around the clicked point. New value axes are placed innermost, next to the plot area,
// so that the oldest value axis is the outermost.
class MyAxisRect : public QCPAxisRect
{
    Q_OBJECT

public:
    MyAxisRect(QCustomPlot* parentPlot, bool setupDefaultAxes);
    ~MyAxisRect() override;

    // As the library's addAxis, but a new axis goes to the front of its side's list (the
    // innermost place) instead of the end.
    QCPAxis* addAxis(QCPAxis::AxisType type, QCPAxis* axis = nullptr);
    // Moves an axis of this rectangle to place index of its side's list (0: innermost); the
    // offsets follow at the next layout.
    void moveAxis(QCPAxis* axis, int index);

    // reimplemented virtual methods (public: the plot's zoom commands use the click zoom):
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;
    void wheelEvent(QWheelEvent* event) override;

protected:
    // Scales the zoom axes of the enabled orientations by their zoom factor to the power
    // exponent, about the coordinates under the pixel position pos.
    void zoomAbout(const QPointF& pos, double exponent);
};
