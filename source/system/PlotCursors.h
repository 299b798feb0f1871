#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>

class MyAxis;
class MyChannel;
class MyCustomPlot;

// One per-channel mark of a cursor: an arrow at the channel's value and a box with the value.
// The plot creates and deletes it; its items belong to the plot.
class Cursor
{
public:
    int channelId = -1;
    // The curve value at the cursor, as drawn (divided by the axis exponent's power of ten).
    double value = 0;
    MyAxis* axis = nullptr;
    // The mark's colour when its channel cannot be found.
    QColor color;
    QPointer<QCPItemText> text;
    QPointer<QCPItemLine> arrow;
};

// One of the two measuring cursors of a plot. Both cursors' mark lists hold the marks of the
// same channels in the same order.
class CursorPoint
{
public:
    int num = 0;
    // The sample the cursor stands on; -1 while it is not placed.
    int index = -1;
    double key = 0;
    QPoint pos;
    // Owned by the cursor.
    QVector<Cursor*> marks;
    QPointer<QCPItemText> label;
    // The only selectable item of a cursor; the cursor is shown while it is visible.
    QPointer<QCPItemLine> line;
    QPointer<QCPItemTracer> tracer;
    QPointer<QCPItemLine> arrow;

    // The mark of the channel of this id, or null.
    Cursor* markOf(int channelId) const
    {
        for (Cursor* mark : marks) {
            if (mark->channelId == channelId)
                return mark;
        }
        return nullptr;
    }
};

// The two measuring cursors of a plot, as an overlay the plot owns: their items on the layer
// "cursors" (a vertical line, a tracer on the time axis, an arrow and a label with the time, and
// per channel an arrow and a box with the value), which sample they stand on, how they snap and
// move by samples, and their layout for the current ranges.
//
// The overlay changes and lays out its items; the plot draws them and reports every change by
// its own signals. GUI thread only, like the plot.
class PlotCursors
{
public:
    // Creates the items of both cursors, hidden; the plot's time axis must exist.
    explicit PlotCursors(MyCustomPlot* plot);
    // Removes the items from the plot.
    ~PlotCursors();
    PlotCursors(const PlotCursors&) = delete;
    PlotCursors& operator=(const PlotCursors&) = delete;

    // Both cursors, the first one first (what cursorChanged hands out).
    std::array<CursorPoint, 2>& points() { return mPoints; }
    const std::array<CursorPoint, 2>& points() const { return mPoints; }
    // Cursor n, n bounded to 0..1.
    CursorPoint& point(int n) { return mPoints[qBound(0, n, 1)]; }

    // Per-channel marks.
    void addMarks(const MyChannel& channel, QCPCurve* curve, MyAxis* axis);
    void removeMarks(int channelId);
    // The colour a mark falls back to when its channel cannot be found.
    void setMarkColor(int channelId, const QColor& color);
    // The fill of the labels and boxes, following the plot's background.
    void setBoxBrush(const QBrush& brush);

    // Shows or hides a cursor's line, arrow, label and marks.
    void setShown(CursorPoint& cursor, bool shown);
    // Shows and selects cursor n on the latest sample nearest to pos over all curves.
    void placeAt(int n, const QPoint& pos);
    // Hides cursor n; the other one is selected when it is placed.
    void remove(int n);
    // The cursors' keys and values taken again from the curves (from their pixel positions with
    // recompute); while followsPosition is false the cursors keep their samples.
    void follow(bool recompute);
    // After the data were read anew: each placed cursor goes to the sample nearest the time it
    // stood at, the first or last sample where that time is no longer in the data.
    void keepTimes();
    bool followsPosition() const { return mByPosition; }
    void setFollowsPosition(bool byPosition) { mByPosition = byPosition; }
    // Places the items (lines, tracers, value marks and their boxes) for the current ranges,
    // without drawing them.
    void layout();

    // Which sample a cursor stands on.
    // The sample of curve nearest to a pixel position: with keys in order the nearer neighbour
    // in time, else the sample that is close in both directions (-1 when there is none).
    int nearestSample(QCPCurve* curve, const QPoint& pos) const;
    // nearestSample over all curves, the latest one, at least 0.
    int nearestIndex(const QPoint& pos) const;
    // Sample index of the curves' last sample, at least 0.
    int lastIndex() const;

    enum class SnapKind
    {
        High,
        Low,
        NearHigh,
        NearLow
    };
    // Moves cursor n to the highest or lowest visible sample of channel chid's curve, or to the
    // nearest local extreme; nothing when the cursor does not stand on a sample of the curve.
    void snap(int n, int chid, SnapKind kind);
    // Moves the selected cursor (or both, keeping their distance) by steps samples, inside the
    // samples, and widens the time range to show it; returns the cursor that was selected.
    int moveBy(int steps, bool both);
    // Moves placed cursor n to sample index (not raised to 0: a negative index places it on no
    // sample).
    void moveTo(int n, int index);
    void select(int n);
    // The selected cursor, -1 for none.
    int selected() const;

    // A cursor's text: " value", with " , \u0394 difference" when there is something to compare
    // with.
    static QString text(double value, bool compare, double reference);
    // Key and value of sample i of a curve; 0 outside its samples.
    static double curveKey(const QCPCurve* curve, int i);
    static double curveValue(const QCPCurve* curve, int i);

private:
    // What the layout of both cursors shares.
    struct Frame
    {
        QCPRange visible;
        QList<MyAxis*> axes;
        // The channel whose label is selected on some axis, -1 for none.
        int selectedChannel = -1;
        double clamped(double key) const { return qBound(visible.lower, key, visible.upper); }
        // A mark whose axis has gone (removed by another path) cannot be placed any more.
        MyAxis* axisOf(const Cursor* mark) const
        {
            return axes.contains(mark->axis) ? mark->axis : nullptr;
        }
    };
    Frame frame() const;
    // Layout phases.
    void placeOnKeys(const Frame& frame);
    void styleLine(CursorPoint& cursor, bool inView);
    // Sets the texts of the marks that can be shown, hides the others; returns the shown ones.
    QList<Cursor*> writeMarks(
        CursorPoint& cursor, const CursorPoint& other, bool compare, const Frame& frame);
    void setArrowSide(CursorPoint& cursor, bool inView);
    // Whether the boxes would run into the other cursor or off the widget on the right.
    bool needsLeftSide(
        const CursorPoint& cursor, const CursorPoint& other, const QList<Cursor*>& shown) const;
    // The boxes left of the line, unless that runs them off the widget on the left.
    void putLeft(CursorPoint& cursor, const QList<Cursor*>& shown, bool inView);
    // The boxes from top to bottom by their values, stacked so that none covers another, inside
    // the widget and above the bottom of the axis rectangle.
    void stackBoxes(const CursorPoint& cursor, QList<Cursor*>& shown, const Frame& frame);

    // Whether the curves' keys are in order (the time channel is monotone).
    bool keysInOrder() const;
    // Puts cursor on sample index of curve, as a move by samples does.
    void placeOnSample(CursorPoint& cursor, QCPCurve* curve, int index);
    // Puts cursor on sample index of every curve of a valid channel that has it.
    void moveToSample(CursorPoint& cursor, int index);
    // Widens the visible time range so that key lies inside it.
    void widenTimeRangeTo(double key);

    MyCustomPlot* mPlot;
    std::array<CursorPoint, 2> mPoints;
    bool mByPosition = true;
};
