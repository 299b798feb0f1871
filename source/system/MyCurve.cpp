#include "MyCurve.h"

#include "SideBySide.h"

#include <QPaintEngine>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Equal, or both NaN: the sort verdict of a container that ends in NaN keys is kept as well.
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool isFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

const QPointF kGap(
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());

// Liang-Barsky: the part of the segment a-b inside rect as the parameters t0 <= t1 in [0, 1];
// false when no part lies inside.
bool clipSegment(const QPointF& a, const QPointF& b, const QRectF& rect, double& t0, double& t1)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
        rect.bottom() - a.y() };
    t0 = 0;
    t1 = 1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// The edges of a rectangle, for a test of many points: inside or on the border, as
// QRectF::contains and the clipping take it.
struct Bounds
{
    explicit Bounds(const QRectF& rect)
        : left(std::min(rect.left(), rect.right()))
        , right(std::max(rect.left(), rect.right()))
        , top(std::min(rect.top(), rect.bottom()))
        , bottom(std::max(rect.top(), rect.bottom()))
    {
    }

    bool contains(const QPointF& p) const
    {
        return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
    }

    double left;
    double right;
    double top;
    double bottom;
};

// std::floor without a call into the math library (the processors the program is built for
// round only with it).
double floorOf(double x)
{
    // From 2^52 on every double is a whole number; NaN and infinities go to the library.
    if (!(std::abs(x) < 4503599627370496.0))
        return std::floor(x);
    const double t = double(std::int64_t(x));
    return t > x ? t - 1 : t;
}

// The ends along the value axis of a stroke across a column whose extremes are low and high
// (screen pixels), so that it sets the rows the polyline through the column sets.
std::pair<double, double> strokeEndsOf(double low, double high, bool antialiased)
{
    // An antialiased line fades over its last pixel, where the joins of a polyline add up: a
    // pixel more at each end keeps a spike's tip as strong.
    if (antialiased)
        return { low - 1, high + 1 };
    // An aliased line sets the rows from round(low) up to but not including round(high); a
    // polyline that turns sets its top row round(low) and its bottom row floor(high).
    return { low, floorOf(high) + 0.5 };
}

// How the rasterizer draws an aliased line one pixel wide, as far as the folding of lines into
// strokes needs it (keys along x). A line that runs more along the rows than along the columns
// (a run down or up) sets one pixel in each of the rows [first, end), from the row of its upper
// end (smaller y), halves rounded up, to the row of its lower end, not taking that in; in each
// row at the x where the line crosses the row's top edge (where x falls as y grows) or its middle
// (where x grows with y). The lines of one call are joined as a polyline's segments are: a run
// that turns back against the run drawn before it starts half a pixel earlier. A margin keeps
// away from where the rasterizer's fixed point could decide otherwise.
enum class Run
{
    // Nothing drawn before: no join.
    None,
    Down,
    Up,
    // More along the columns: no join with a run after it.
    Across,
    // Too near the diagonal to tell.
    Unknown,
};

constexpr double kRasterMargin = 1.0 / 16;

Run runOf(const QPointF& a, const QPointF& b)
{
    const double dx = std::abs(b.x() - a.x());
    const double dy = b.y() - a.y();
    if (std::abs(dy) > dx + kRasterMargin)
        return dy > 0 ? Run::Down : Run::Up;
    return dx > std::abs(dy) + kRasterMargin ? Run::Across : Run::Unknown;
}

// The run a line leaves for the next one: a line whose ends are (nearly) equal is drawn as a
// point, which leaves the one before.
Run runAfter(Run before, const QPointF& a, const QPointF& b)
{
    const Run run = runOf(a, b);
    return run == Run::Unknown && a == b ? before : run;
}

// Rows of pixels [first, end) in a pixel column; empty where first >= end.
struct Rows
{
    double first = 0;
    double end = 0;

    bool isEmpty() const { return !(first < end); }
    // Whether the union with other is rows without a hole.
    bool joins(const Rows& other) const
    {
        return isEmpty() || other.isEmpty() || (first <= other.end && other.first <= end);
    }
    bool contains(const Rows& other) const
    {
        return other.isEmpty() || (first <= other.first && other.end <= end);
    }
    void unite(const Rows& other)
    {
        if (other.isEmpty())
            return;
        if (isEmpty()) {
            *this = other;
            return;
        }
        first = std::min(first, other.first);
        end = std::max(end, other.end);
    }
};

// The pixels of the run from a to b (Down or Up) in two neighbouring pixel columns left and
// left + 1: the rows whose pixel is in the left one, in the right one, and (unsure) too near
// their border to tell in which. False where a row's pixel could lie in another column.
bool runRows(QPointF a, const QPointF& b, bool turnedBack, double left, Rows& inLeft, Rows& inRight,
    Rows& unsure)
{
    const double dy = b.y() - a.y();
    const double slope = (b.x() - a.x()) / dy;
    if (turnedBack) {
        const double back = dy > 0 ? -0.5 : 0.5;
        a = QPointF(a.x() + back * slope, a.y() + back);
    }
    const double first = floorOf(std::min(a.y(), b.y()) + 0.5);
    const double end = floorOf(std::max(a.y(), b.y()) + 0.5);
    if (!(first < end))
        return false;
    const double offset = slope > 0 ? 0.5 : 0;
    const auto xAt = [&](double row) { return a.x() + (row + offset - a.y()) * slope; };
    // x is linear in the row: the first and last row's pixels lie in the two columns.
    const double x0 = xAt(first);
    const double x1 = xAt(end - 1);
    const double right = left + 1;
    if (!(std::min(x0, x1) >= left + kRasterMargin
            && std::max(x0, x1) <= right + 1 - kRasterMargin))
        return false;
    // The first row (counted down) whose x is at least border.
    const auto rowFrom = [&](double border) {
        return std::min(
            end, std::max(first, -floorOf(-(a.y() - offset + (border - a.x()) / slope))));
    };
    const double nearLeft = rowFrom(right - kRasterMargin);
    const double nearRight = rowFrom(right + kRasterMargin);
    // Where x grows with the row, the rows before nearLeft are in the left column, those from
    // nearRight on in the right one; where it falls, the other way round.
    if (slope > 0) {
        inLeft = { first, nearLeft };
        unsure = { nearLeft, nearRight };
        inRight = { nearRight, end };
    } else {
        inRight = { first, nearRight };
        unsure = { nearRight, nearLeft };
        inLeft = { nearLeft, end };
    }
    return true;
}

QPointF along(const QPointF& a, const QPointF& b, double t)
{
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    return a + (b - a) * t;
}

// The pixels of an axis. A linear axis is an affine map of its coordinates, computed here without
// the axis's general conversion for every point.
class AxisMap
{
public:
    explicit AxisMap(const QCPAxis* axis)
        : mAxis(axis)
    {
        const QCPRange range = axis->range();
        if (axis->scaleType() != QCPAxis::stLinear || !(range.upper > range.lower))
            return;
        mLower = range.lower;
        mBase = axis->coordToPixel(range.lower);
        mFactor = (axis->coordToPixel(range.upper) - mBase) / (range.upper - range.lower);
        mLinear = std::isfinite(mFactor) && mFactor != 0 && std::isfinite(mBase);
    }

    double pixel(double coord) const
    {
        return mLinear ? mBase + (coord - mLower) * mFactor : mAxis->coordToPixel(coord);
    }
    double coord(double pixel) const
    {
        return mLinear ? mLower + (pixel - mBase) / mFactor : mAxis->pixelToCoord(pixel);
    }

private:
    const QCPAxis* mAxis;
    bool mLinear = false;
    double mLower = 0;
    double mBase = 0;
    double mFactor = 1;
};

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

double squaredDistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double vx = b.x() - a.x();
    const double vy = b.y() - a.y();
    const double length = vx * vx + vy * vy;
    if (length == 0)
        return squaredDistance(p, a);
    const double mu = ((p.x() - a.x()) * vx + (p.y() - a.y()) * vy) / length;
    if (mu <= 0)
        return squaredDistance(p, a);
    if (mu >= 1)
        return squaredDistance(p, b);
    return squaredDistance(p, QPointF(a.x() + mu * vx, a.y() + mu * vy));
}

// The device pixel columns along the key axis: device = pixel * scale + offset.
class ColumnGrid
{
public:
    ColumnGrid(const AxisMap& axis, double scale, double offset)
        : mAxis(axis)
        , mScale(scale)
        , mOffset(offset)
    {
    }

    double column(double key) const { return floorOf(mAxis.pixel(key) * mScale + mOffset); }

    // The key where the points of column stop: its larger edge, whichever way the axis runs.
    // Columns mostly come one after the other: the edge they share is computed once, and the
    // far edge of the next column ahead, while this column's points are read (the conversion
    // divides twice, which takes long).
    double endKey(double column)
    {
        double near;
        double far;
        if (column == mEdgeColumn) {
            near = mEdgeKey;
            far = mNextKey;
        } else {
            near = keyAt(column);
            far = keyAt(column + 1);
        }
        mEdgeColumn = column + 1;
        mEdgeKey = far;
        mNextKey = keyAt(column + 2);
        return std::max(near, far);
    }

private:
    // A scale of 1 (the screen) divides by nothing.
    double keyAt(double device) const
    {
        return mAxis.coord(mScale == 1 ? device - mOffset : (device - mOffset) / mScale);
    }

    const AxisMap& mAxis;
    double mScale;
    double mOffset;
    // The near edge of the column after the last one asked for, its key and the key of its far
    // edge.
    double mEdgeColumn = std::numeric_limits<double>::quiet_NaN();
    double mEdgeKey = 0;
    double mNextKey = 0;
};

// The column that begins at point begin: its end in stop (the first point from begin + 1 on, up
// to end, whose key is not below columnEnd) and its lowest and highest point (the first of equal
// ones), when every point in it after begin has its key as parameter and a value; false
// otherwise. The points of a recording are many more than the columns: this is the drawing's
// cost. It reads the points once, in order, and without a branch that depends on their values
// (where the values of a column spread, a new extreme comes at random and a guessed branch
// fails often), then looks for the extremes among the points that are still in the cache.
template <class Access>
bool scanColumn(const Access& data, int begin, int end, double columnEnd, int& stop, int& lowest,
    int& highest)
{
    // Four independent lanes, so that no comparison waits for the one before.
    double low[4];
    double high[4];
    bool clean[4] = { true, true, true, true };
    for (int lane = 0; lane < 4; ++lane)
        low[lane] = high[lane] = data.value(begin);
    const auto take = [&](int lane, int i) {
        const double key = data.key(i);
        const double value = data.value(i);
        clean[lane] &= data.ownKey(i) & (key < columnEnd) & (value == value);
        low[lane] = value < low[lane] ? value : low[lane];
        high[lane] = value > high[lane] ? value : high[lane];
    };
    int k = begin + 1;
    // Four points at a time while the fourth still lies in the column (the keys are sorted;
    // a point out of order is caught by its lane).
    for (; k + 4 <= end && data.key(k + 3) < columnEnd; k += 4) {
        data.prefetch(k + 48);
        for (int lane = 0; lane < 4; ++lane)
            take(lane, k + lane);
    }
    for (; k < end && data.key(k) < columnEnd; ++k)
        take(0, k);
    stop = k;
    if (!(clean[0] & clean[1] & clean[2] & clean[3]))
        return false;
    const double lowValue = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    const double highValue = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    lowest = -1;
    highest = -1;
    for (k = begin; lowest < 0 || highest < 0; ++k) {
        if (lowest < 0 && data.value(k) == lowValue)
            lowest = k;
        if (highest < 0 && data.value(k) == highValue)
            highest = k;
    }
    return true;
}

// The points of a data container, for the templates that read points.
struct ContainerAccess
{
    const QCPCurveData* d;
    double key(int i) const { return d[i].key; }
    double value(int i) const { return d[i].value; }
    // Whether point i has its key as parameter (never for a NaN key).
    bool ownKey(int i) const { return d[i].t == d[i].key; }
    void prefetch(int i) const { __builtin_prefetch(d + i); }
};

// The points of sample buffers: the key is the parameter, the value is scaled as the plot's
// axis shows it (the same product the points of a container hold).
struct BufferAccess
{
    const double* k;
    const double* v;
    double scale;
    double key(int i) const { return k[i]; }
    double value(int i) const { return v[i] * scale; }
    bool ownKey(int i) const { return k[i] == k[i]; }
    void prefetch(int i) const
    {
        __builtin_prefetch(k + i);
        __builtin_prefetch(v + i);
    }
};

// The vector of points behind a curve's data container.
struct ContainerVector : QCPCurveDataContainer
{
    static const QVector<QCPCurveData>& of(const QCPCurveDataContainer& container)
    {
        return container.*(&ContainerVector::mData);
    }
};

// Turns the columns of a reduced line, one after the other, into the lines and border polyline
// of MyCurve::columnLines. A column is its points: first, lowest and highest in the order of
// the samples, last.
class ColumnLineBuilder
{
public:
    ColumnLineBuilder(const QRectF& rect, const QRectF& inner, Qt::Orientation keyOrientation,
        bool antialiased, bool opaque, QVector<QLineF>& lines, QVector<QPointF>& border)
        : mRect(rect)
        , mInRect(rect)
        , mInInner(inner)
        , mHorizontal(keyOrientation == Qt::Horizontal)
        , mAntialiased(antialiased)
        // Strokes straight down their pixel column are drawn where the screen's rows and
        // columns are those of the points (keys along x, not antialiased), and lines whose
        // pixels the strokes can take are folded into them where pixels painted once instead
        // of twice look the same.
        , mStraight(!antialiased && mHorizontal)
        , mFold(opaque && mStraight)
        // Where inner lies well inside rect (as the plot has them), the lines of a column in
        // inner need no cut: its points lie within a pixel of its extremes, a stroke's ends
        // within one.
        , mInnerInRect(rect.contains(inner.adjusted(-2, -2, 2, 2)))
        , mLines(lines)
        , mBorder(border)
    {
        mLines.clear();
        mBorder.clear();
    }

    void reserve(int columns) { mLines.reserve(2 * columns); }

    // Takes the next column of count points; after a point of a column of several that is not
    // finite nothing more (failed()).
    void column(const QPointF* point, int count);
    // Adds what is still held back; the lines are complete then.
    void finish() { flushStroke(); }

    bool failed() const { return mFailed; }

private:
    // A stroke straight down a pixel column, held back until the line after it is known.
    struct Stroke
    {
        double at = 0;
        Rows rows;
    };

    void add(const QPointF& a, const QPointF& b)
    {
        // Mostly both ends lie inside.
        if (mInRect.contains(a) && mInRect.contains(b)) {
            mLines.append(QLineF(a, b));
            return;
        }
        double t0 = 0;
        double t1 = 1;
        if (clipSegment(a, b, mRect, t0, t1))
            mLines.append(QLineF(along(a, b, t0), along(a, b, t1)));
    }

    // Adds a line of a column in inner, run the run it leaves for the next line.
    void addInside(const QPointF& a, const QPointF& b, Run run)
    {
        if (mInnerInRect)
            mLines.append(QLineF(a, b));
        else
            add(a, b);
        mRun = run;
    }

    void flushStroke()
    {
        if (mHeld.rows.isEmpty())
            return;
        // Whole rows: the start half a pixel earlier after a run up sets no other row.
        addInside(QPointF(mHeld.at + 0.5, mHeld.rows.first),
            QPointF(mHeld.at + 0.5, mHeld.rows.end), Run::Down);
        mHeld = Stroke();
    }

    void endBorderPiece()
    {
        if (!mBorder.isEmpty() && !std::isnan(mBorder.last().x()))
            mBorder.append(kGap);
    }

    const QRectF mRect;
    const Bounds mInRect;
    const Bounds mInInner;
    const bool mHorizontal;
    const bool mAntialiased;
    const bool mStraight;
    const bool mFold;
    const bool mInnerInRect;
    QVector<QLineF>& mLines;
    QVector<QPointF>& mBorder;
    bool mFailed = false;
    // The last point of the column before, when the line goes on from there, and whether that
    // column was drawn as part of the border polyline.
    QPointF mPrevious;
    bool mJoined = false;
    bool mPreviousInBorder = false;
    // The straight stroke of the column before, not added yet (no rows: none).
    Stroke mHeld;
    // The run of the last line added.
    Run mRun = Run::None;
};

void ColumnLineBuilder::column(const QPointF* point, int count)
{
    if (mFailed)
        return;
    if (count == 1 && !isFinite(point[0])) {
        // A gap joins nothing.
        flushStroke();
        endBorderPiece();
        mJoined = false;
        mPreviousInBorder = false;
        return;
    }
    const bool horizontal = mHorizontal;
    // The first of the lowest, the last of the highest: a level column runs from its first
    // point to its last.
    int low = 0;
    int high = 0;
    double lowValue = horizontal ? point[0].y() : point[0].x();
    double highValue = lowValue;
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        const QPointF& p = point[i];
        const double v = horizontal ? p.y() : p.x();
        // Finite: x - x is 0 for finite x, NaN otherwise.
        finite &= (p.x() - p.x() == 0) & (p.y() - p.y() == 0);
        low = v < lowValue ? i : low;
        lowValue = v < lowValue ? v : lowValue;
        high = v >= highValue ? i : high;
        highValue = v >= highValue ? v : highValue;
    }
    if (!finite) {
        mLines.clear();
        mBorder.clear();
        mFailed = true;
        return;
    }
    const QPointF& first = point[0];
    if (!(mInInner.contains(point[low]) && mInInner.contains(point[high]))) {
        // Near the border of the plot the polyline itself: a longer line would add a row there
        // that the clipping takes from the polyline.
        flushStroke();
        if (mJoined && !mPreviousInBorder)
            mBorder.append(mPrevious);
        for (int i = 0; i < count; ++i)
            mBorder.append(point[i]);
        mPreviousInBorder = true;
        mPrevious = point[count - 1];
        mJoined = true;
        return;
    }

    // The run of the line from the column before (drawn after the stroke held back), where
    // there is one; else of the last line.
    const bool joined = mJoined && !mPreviousInBorder;
    const Run joinRun =
        joined ? runAfter(mHeld.rows.isEmpty() ? mRun : Run::Down, mPrevious, first) : mRun;
    // The stroke from the column's lowest to its highest point: straight down the middle of
    // its pixel column over the rows the line sets (whole rows, so that no join with the line
    // before changes them), where the line runs along the rows; else the line itself.
    Stroke straight;
    bool slanted = false;
    QLineF stroke;
    if (low != high) {
        const auto ends = strokeEndsOf(lowValue, highValue, mAntialiased);
        const auto moved = [horizontal](const QPointF& p, double v) {
            return horizontal ? QPointF(p.x(), v) : QPointF(v, p.y());
        };
        stroke = QLineF(moved(point[low], ends.first), moved(point[high], ends.second));
        const Run run = mStraight ? runOf(stroke.p1(), stroke.p2()) : Run::Unknown;
        // The line drawn before it: the one from the column before, or the last one.
        const Run before = joinRun;
        if ((run == Run::Down || run == Run::Up) && before != Run::Unknown) {
            // A line that turns back starts half a pixel earlier.
            const bool turnsBack =
                (before == Run::Down && run == Run::Up) || (before == Run::Up && run == Run::Down);
            const double start = ends.first + (turnsBack ? (run == Run::Down ? -0.5 : 0.5) : 0);
            straight.at = floorOf(point[low].x());
            straight.rows = { floorOf(std::min(start, ends.second) + 0.5),
                floorOf(std::max(start, ends.second) + 0.5) };
        } else {
            slanted = true;
        }
    }

    if (mPreviousInBorder) {
        // The border piece reaches to here, its last join drawn as in the polyline.
        mBorder.append(first);
        endBorderPiece();
    } else if (mJoined) {
        // The line from the column before: folded into the two strokes where its pixels lie in
        // their columns and next to their rows.
        bool folded = false;
        if (mFold && !mHeld.rows.isEmpty() && !straight.rows.isEmpty()
            && std::abs(mHeld.at - straight.at) == 1
            && (mInnerInRect || (mInRect.contains(mPrevious) && mInRect.contains(first)))) {
            const Run run = joinRun;
            Rows inLeft;
            Rows inRight;
            Rows unsure;
            if ((run == Run::Down || run == Run::Up)
                && runRows(mPrevious, first, run == Run::Up, std::min(mHeld.at, straight.at),
                    inLeft, inRight, unsure)) {
                const bool heldLeft = mHeld.at < straight.at;
                const Rows& inHeld = heldLeft ? inLeft : inRight;
                const Rows& inThis = heldLeft ? inRight : inLeft;
                Rows held = mHeld.rows;
                Rows here = straight.rows;
                // The strokes take the line's rows in their columns; a row whose column cannot
                // be told must be in both.
                if (held.joins(inHeld) && here.joins(inThis)) {
                    held.unite(inHeld);
                    here.unite(inThis);
                    if (held.contains(unsure) && here.contains(unsure)) {
                        mHeld.rows = held;
                        straight.rows = here;
                        folded = true;
                    }
                }
            }
        }
        flushStroke();
        if (!folded)
            addInside(mPrevious, first, joinRun);
    }
    flushStroke();
    if (!straight.rows.isEmpty())
        mHeld = straight;
    else if (slanted)
        addInside(stroke.p1(), stroke.p2(), runAfter(mRun, stroke.p1(), stroke.p2()));
    mPreviousInBorder = false;
    mPrevious = point[count - 1];
    mJoined = true;
}

// The points and columns of MyCurve::reduceLine, a column at a time.
struct PointSink
{
    void reserve(int columns) { points.reserve(4 * columns); }

    void column(const QPointF* point, int count)
    {
        columns.append(points.size());
        for (int i = 0; i < count; ++i)
            points.append(point[i]);
    }

    QVector<QPointF>& points;
    QVector<int>& columns;
};

} // namespace

MyCurve::MyCurve(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPCurve(keyAxis, valueAxis)
{
}

MyCurve::~MyCurve() = default;

int MyCurve::Points::findBegin(double lower, bool expanded) const
{
    if (mPoints)
        return int(mContainer->findBegin(lower, expanded) - mContainer->constBegin());
    // As the container finds it: the first point not below lower, and the one before it.
    const int i = int(std::lower_bound(mKeys, mKeys + mSize, lower) - mKeys);
    return expanded && i > 0 ? i - 1 : i;
}

int MyCurve::Points::findEnd(double upper, bool expanded) const
{
    if (mPoints)
        return int(mContainer->findEnd(upper, expanded) - mContainer->constBegin());
    const int i = int(std::upper_bound(mKeys, mKeys + mSize, upper) - mKeys);
    return expanded && i < mSize ? i + 1 : i;
}

MyCurve::Points MyCurve::points() const
{
    if (!holdsSamples())
        return pointsOf(this);
    Points p;
    p.mKeyBuffer = mKeyBuffer;
    p.mValueBuffer = mValueBuffer;
    p.mKeys = mKeyBuffer->data();
    p.mValues = mValueBuffer->data();
    p.mScale = mSampleScale;
    p.mSize = mSampleCount;
    p.mSampleSpan = mSampleSpan;
    p.mSpanKnown = true;
    return p;
}

bool MyCurve::Points::knownSpan(Span& span) const
{
    if (!mSpanKnown || !(mScale > 0))
        return false;
    span = mSampleSpan;
    if (!span.any)
        return true;
    // Multiplying by a positive factor keeps the order of the values, so the scaled bounds are
    // those of the scaled values, unless a product leaves the finite range.
    span.valueLo *= mScale;
    span.valueHi *= mScale;
    return std::isfinite(span.valueLo) && std::isfinite(span.valueHi);
}

MyCurve::Points MyCurve::pointsOf(const QCPCurve* curve)
{
    if (const auto* mine = qobject_cast<const MyCurve*>(curve)) {
        if (mine->holdsSamples())
            return mine->points();
    }
    Points p;
    p.mContainer = curve->data();
    p.mSize = p.mContainer->size();
    // Any pointer will do for an empty container: nothing is read through it.
    static const QCPCurveData none;
    p.mPoints = p.mSize > 0 ? &*p.mContainer->constBegin() : &none;
    return p;
}

bool MyCurve::setSamples(
    SampleBuffer::Shared keys, SampleBuffer::Shared values, double scale, std::size_t limit)
{
    releasePoints();
    mDataContainer->clear();
    if (!keys || !values)
        return false;
    const std::size_t count = std::min({ keys->size(), values->size(), limit });
    if (count == 0 || count > std::size_t(std::numeric_limits<int>::max()))
        return false;
    // The container's sort verdict for the same points: parameters in order and no NaN key.
    // The same pass finds the span of the finite points: with the keys in order, their key
    // bounds are the keys of the first and the last of them.
    const double* k = keys->data();
    const double* v = values->data();
    if (!(k[0] == k[0]))
        return false;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::size_t first = count;
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && !(k[i - 1] <= k[i]))
            return false;
        if (std::isfinite(k[i]) && std::isfinite(v[i])) {
            low = std::min(low, v[i]);
            high = std::max(high, v[i]);
            first = std::min(first, i);
            last = i;
        }
    }
    mSampleSpan = Points::Span();
    if (first < count)
        mSampleSpan = Points::Span { k[first], k[last], low, high, true };
    mKeyBuffer = std::move(keys);
    mValueBuffer = std::move(values);
    mSampleScale = scale;
    mSampleCount = int(count);
    return true;
}

bool MyCurve::setSampleScale(double scale)
{
    if (!holdsSamples())
        return false;
    mSampleScale = scale;
    mExtremes = Extremes();
    return true;
}

QVector<QCPCurveData> MyCurve::Points::data() const
{
    QVector<QCPCurveData> points(mSize);
    for (int i = 0; i < mSize; ++i) {
        QCPCurveData& point = points[i];
        point.t = t(i);
        point.key = key(i);
        point.value = value(i);
    }
    return points;
}

void MyCurve::pointsToContainer()
{
    const QVector<QCPCurveData> data = points().data();
    releasePoints();
    mDataContainer->set(data, true);
}

int MyCurve::dataCount() const
{
    return holdsSamples() ? mSampleCount : QCPCurve::dataCount();
}

double MyCurve::dataMainKey(int index) const
{
    if (!holdsSamples())
        return QCPCurve::dataMainKey(index);
    return index >= 0 && index < mSampleCount ? (*mKeyBuffer)[std::size_t(index)] : 0;
}

double MyCurve::dataSortKey(int index) const
{
    if (!holdsSamples())
        return QCPCurve::dataSortKey(index);
    return dataMainKey(index);
}

double MyCurve::dataMainValue(int index) const
{
    if (!holdsSamples())
        return QCPCurve::dataMainValue(index);
    return index >= 0 && index < mSampleCount
        ? (*mValueBuffer)[std::size_t(index)] * mSampleScale
        : 0;
}

QCPRange MyCurve::dataValueRange(int index) const
{
    if (!holdsSamples())
        return QCPCurve::dataValueRange(index);
    const double value = dataMainValue(index);
    return QCPRange(value, value);
}

QPointF MyCurve::dataPixelPosition(int index) const
{
    if (!holdsSamples())
        return QCPCurve::dataPixelPosition(index);
    if (index < 0 || index >= mSampleCount)
        return QPointF();
    return coordsToPixels(dataMainKey(index), dataMainValue(index));
}

QCPDataSelection MyCurve::selectTestRect(const QRectF& rect, bool onlySelectable) const
{
    if (!holdsSamples())
        return QCPCurve::selectTestRect(rect, onlySelectable);
    QCPDataSelection result;
    if ((onlySelectable && mSelectable == QCP::stNone) || !mKeyAxis || !mValueAxis)
        return result;
    // The library's search over every point (a curve's parameter is not its main key there).
    double key1 = 0;
    double value1 = 0;
    double key2 = 0;
    double value2 = 0;
    pixelsToCoords(rect.topLeft(), key1, value1);
    pixelsToCoords(rect.bottomRight(), key2, value2);
    const QCPRange keyRange(key1, key2);
    const QCPRange valueRange(value1, value2);
    const Points p = points();
    int segmentBegin = -1;
    for (int i = 0; i < p.size(); ++i) {
        const bool inside = valueRange.contains(p.value(i)) && keyRange.contains(p.key(i));
        if (segmentBegin == -1 && inside) {
            segmentBegin = i;
        } else if (segmentBegin != -1 && !inside) {
            result.addDataRange(QCPDataRange(segmentBegin, i), false);
            segmentBegin = -1;
        }
    }
    if (segmentBegin != -1)
        result.addDataRange(QCPDataRange(segmentBegin, p.size()), false);
    result.simplify();
    return result;
}

int MyCurve::findBegin(double sortKey, bool expandedRange) const
{
    if (!holdsSamples())
        return QCPCurve::findBegin(sortKey, expandedRange);
    return points().findBegin(sortKey, expandedRange);
}

int MyCurve::findEnd(double sortKey, bool expandedRange) const
{
    if (!holdsSamples())
        return QCPCurve::findEnd(sortKey, expandedRange);
    return points().findEnd(sortKey, expandedRange);
}

namespace {

// The range of the numbers of(i) for the indexes i from 0 to count that taken(i) lets through,
// NaN and those outside domain passed over, as the library finds it.
template <class Of, class Taken>
QCPRange rangeOf(int count, const Of& of, const Taken& taken, QCP::SignDomain domain, bool& found)
{
    QCPRange range;
    found = false;
    for (int i = 0; i < count; ++i) {
        const double x = of(i);
        if (!taken(i) || qIsNaN(x) || (domain == QCP::sdPositive && !(x > 0))
            || (domain == QCP::sdNegative && !(x < 0)))
            continue;
        if (!found) {
            range.lower = range.upper = x;
            found = true;
        }
        range.lower = std::min(range.lower, x);
        range.upper = std::max(range.upper, x);
    }
    return range;
}

} // namespace

QCPRange MyCurve::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    if (!holdsSamples())
        return QCPCurve::getKeyRange(foundRange, inSignDomain);
    const Points p = points();
    return rangeOf(
        p.size(), [&](int i) { return p.key(i); }, [](int) { return true; }, inSignDomain,
        foundRange);
}

QCPRange MyCurve::getValueRange(
    bool& foundRange, QCP::SignDomain inSignDomain, const QCPRange& inKeyRange) const
{
    if (!holdsSamples())
        return QCPCurve::getValueRange(foundRange, inSignDomain, inKeyRange);
    const Points p = points();
    const bool restricted = inKeyRange != QCPRange();
    return rangeOf(
        p.size(), [&](int i) { return p.value(i); },
        [&](int i) { return !restricted || inKeyRange.contains(p.key(i)); }, inSignDomain,
        foundRange);
}

bool MyCurve::isSortedByKey() const
{
    if (holdsSamples())
        return true;
    const int size = mDataContainer->size();
    if (size == 0)
        return false;
    const QCPCurveData* begin = &*mDataContainer->constBegin();
    const QCPCurveData& first = begin[0];
    const QCPCurveData& last = begin[size - 1];
    if (mSortState.begin == begin && mSortState.size == size
        && sameNumber(mSortState.firstKey, first.key) && sameNumber(mSortState.lastKey, last.key)) {
        if (!mSortState.sorted)
            return false;
        // A container filled again at the same address with as many points and the same ends:
        // points spread over it tell whether the parameters are still the keys (the plot's
        // parameters are sample numbers where the time is not monotone).
        bool same = true;
        for (int k = 0; k <= 32 && same; ++k) {
            const QCPCurveData& p = begin[int(qint64(size - 1) * k / 32)];
            same = p.t == p.key;
        }
        if (same)
            return true;
    }

    bool sorted = true;
    for (int i = 0; i < size && sorted; ++i) {
        // NaN keys compare unequal and so count as unsorted.
        sorted = begin[i].t == begin[i].key && (i == 0 || begin[i - 1].t <= begin[i].t);
    }
    mSortState = { begin, size, first.key, last.key, sorted };
    return sorted;
}

void MyCurve::releasePoints()
{
    mExtremes = Extremes();
    mKeyBuffer.reset();
    mValueBuffer.reset();
    mSampleScale = 1;
    mSampleCount = 0;
}

void MyCurve::releasePoints(QCPCurve* curve)
{
    if (auto* mine = qobject_cast<MyCurve*>(curve))
        mine->releasePoints();
}

const MyCurve::Blocks* MyCurve::blockExtremes() const
{
    Extremes& e = mExtremes;
    if (holdsSamples()) {
        if (mSampleCount < kBlockSize)
            return nullptr;
        if (!e.blocks.empty())
            return &e.blocks;
        if (!e.askedFor) {
            e.askedFor = true;
            return nullptr;
        }
        makeBlocks(BufferAccess { mKeyBuffer->data(), mValueBuffer->data(), mSampleScale },
            mSampleCount);
        return &e.blocks;
    }
    const QCPCurveDataContainer& container = *mDataContainer;
    const QVector<QCPCurveData>& vector = ContainerVector::of(container);
    const int size = container.size();
    if (size < kBlockSize)
        return nullptr;
    const QCPCurveData* data = &*container.constBegin();
    if (e.begin == data && e.size == size) {
        if (!e.held.isEmpty() && e.held.constData() == vector.constData())
            return &e.blocks;
    }
    if (e.begin != data || e.size != size || !e.held.isEmpty()) {
        // Points not seen before, or changed since their blocks were made.
        e = Extremes();
        e.begin = data;
        e.size = size;
        return nullptr;
    }

    // The same points a second time: they are kept for a while.
    e.held = vector;
    if (e.held.constData() != vector.constData()) {
        // A vector that cannot be shared would not be moved on a change.
        e.held.clear();
        return nullptr;
    }
    makeBlocks(ContainerAccess { data }, size);
    return &e.blocks;
}

template <class Access>
void MyCurve::makeBlocks(const Access& data, int size) const
{
    mExtremes.blocks.resize(std::size_t(size / kBlockSize));
    makeBlocks(data, 0, mExtremes.blocks.size());
}

template <class Access>
void MyCurve::makeBlocks(const Access& data, std::size_t first, std::size_t last) const
{
    Extremes& e = mExtremes;
    for (std::size_t b = first; b < last; ++b) {
        const int base = int(b) * kBlockSize;
        // Four lanes, without a branch that depends on the values, as in the column scan.
        double low[4];
        double high[4];
        double maxKey[4];
        bool clean[4] = { true, true, true, true };
        for (int lane = 0; lane < 4; ++lane) {
            low[lane] = high[lane] = data.value(base);
            maxKey[lane] = data.key(base);
        }
        for (int j = 0; j < kBlockSize; j += 4) {
            for (int lane = 0; lane < 4; ++lane) {
                const int i = base + j + lane;
                const double key = data.key(i);
                const double value = data.value(i);
                clean[lane] &= data.ownKey(i) & (value == value);
                low[lane] = value < low[lane] ? value : low[lane];
                high[lane] = value > high[lane] ? value : high[lane];
                maxKey[lane] = key > maxKey[lane] ? key : maxKey[lane];
            }
        }
        BlockExtremes& x = e.blocks[b];
        x.maxKey = std::max(std::max(maxKey[0], maxKey[1]), std::max(maxKey[2], maxKey[3]));
        x.low = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
        x.high = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
        x.lowest = -1;
        x.highest = -1;
        if (!(clean[0] & clean[1] & clean[2] & clean[3]))
            continue;
        for (int j = 0; x.lowest < 0 || x.highest < 0; ++j) {
            if (x.lowest < 0 && data.value(base + j) == x.low)
                x.lowest = base + j;
            if (x.highest < 0 && data.value(base + j) == x.high)
                x.highest = base + j;
        }
    }
}

void MyCurve::prepareBlocks(const QList<QCPCurve*>& curves)
{
    // Blocks cost a byte a point; they pay off where a curve has so many points that its first
    // draw alone would hold up the window, and draws columns of many points.
    constexpr int kFewest = 1 << 20;
    constexpr std::size_t kPartBlocks = std::size_t(1 << 20) / kBlockSize;
    struct Part
    {
        const MyCurve* curve;
        std::size_t first;
        std::size_t last;
    };
    std::vector<Part> parts;
    for (QCPCurve* plain : curves) {
        const auto* curve = qobject_cast<const MyCurve*>(plain);
        if (!curve || !curve->holdsSamples() || curve->mSampleCount < kFewest
            || !curve->mExtremes.blocks.empty() || !curve->realVisibility() || !curve->mKeyAxis)
            continue;
        const QCPDataRange range = curve->visibleRange();
        const int pixels = curve->mKeyAxis->orientation() == Qt::Horizontal
            ? curve->mKeyAxis->axisRect()->width()
            : curve->mKeyAxis->axisRect()->height();
        if (range.size() < kFewest || range.size() / 64 < std::max(pixels, 1))
            continue;
        Extremes& e = curve->mExtremes;
        e.blocks.resize(std::size_t(curve->mSampleCount / kBlockSize));
        e.askedFor = true;
        for (std::size_t b = 0; b < e.blocks.size(); b += kPartBlocks)
            parts.push_back({ curve, b, std::min(e.blocks.size(), b + kPartBlocks) });
    }
    runSideBySide(parts.size(), [&](std::size_t i) {
        const Part& part = parts[i];
        const MyCurve& curve = *part.curve;
        curve.makeBlocks(BufferAccess { curve.mKeyBuffer->data(), curve.mValueBuffer->data(),
                             curve.mSampleScale },
            part.first, part.last);
    });
}

QCPDataRange MyCurve::visibleRange() const
{
    const QCPRange range = mKeyAxis->range();
    const Points p = points();
    return QCPDataRange(p.findBegin(range.lower), p.findEnd(range.upper));
}

QRectF MyCurve::visibleRect(double penWidth) const
{
    const double margin = 4 + std::max(1.0, penWidth);
    return QRectF(clipRect()).adjusted(-margin, -margin, margin, margin);
}

bool MyCurve::reduceLine(const QCPDataRange& range, double scale, double offset,
    QVector<QPointF>& points, QVector<int>& columns) const
{
    points.clear();
    columns.clear();
    PointSink sink { points, columns };
    return scanColumns(range, scale, offset, sink);
}

template <class Sink>
bool MyCurve::scanColumns(const QCPDataRange& range, double scale, double offset, Sink& sink) const
{
    if (holdsSamples())
        return scanColumnsOf(BufferAccess { mKeyBuffer->data(), mValueBuffer->data(), mSampleScale },
            mSampleCount, range, scale, offset, sink);
    if (mDataContainer->isEmpty())
        return true;
    return scanColumnsOf(ContainerAccess { &*mDataContainer->constBegin() },
        mDataContainer->size(), range, scale, offset, sink);
}

template <class Sink, class Access>
bool MyCurve::scanColumnsOf(const Access& data, int size, const QCPDataRange& range, double scale,
    double offset, Sink& sink) const
{
    const int begin = std::max(0, range.begin());
    const int end = std::min(size, range.end());
    if (begin >= end)
        return true;
    const AxisMap keyMap(mKeyAxis.data());
    const AxisMap valueMap(mValueAxis.data());
    const bool horizontal = mKeyAxis->orientation() == Qt::Horizontal;
    ColumnGrid grid(keyMap, scale, offset);
    const double width = std::abs(grid.column(data.key(end - 1)) - grid.column(data.key(begin)));
    if (std::isfinite(width))
        sink.reserve(int(std::min(double(end - begin), width + 4)));

    const auto pixel = [&](int i) {
        const double k = keyMap.pixel(data.key(i));
        const double v = valueMap.pixel(data.value(i));
        return horizontal ? QPointF(k, v) : QPointF(v, k);
    };

    // The blocks' extremes, asked for at the first column of many points.
    const Blocks* blocks = nullptr;
    bool blocksAsked = false;
    int i = begin;
    while (i < end) {
        if (!data.ownKey(i))
            return false;
        if (std::isnan(data.value(i))) {
            // One point per gap; its key is where the line before the gap ends (a step curve
            // holds its last level up to there).
            const QPointF gap = pixel(i);
            sink.column(&gap, 1);
            while (i < end && data.ownKey(i) && std::isnan(data.value(i)))
                ++i;
            continue;
        }

        // A column from point i on: its first, lowest, highest and last point. Where the end
        // of a column cannot be computed, the column holds just this point.
        const double column = grid.column(data.key(i));
        const double columnEnd =
            std::isfinite(column) ? grid.endKey(column) : -std::numeric_limits<double>::infinity();
        const int first = i;
        int lowest = i;
        int highest = i;
        double low = data.value(i);
        double high = low;
        // Takes point k into the column; false where the column ends before it: a point out of
        // order, not its key's own parameter or NaN.
        const auto take = [&](int k) {
            const double value = data.value(k);
            if (!(data.key(k) < columnEnd) || !data.ownKey(k) || std::isnan(value))
                return false;
            // Without a branch that depends on the value: in noise a new extreme comes at random.
            const bool lower = value < low;
            const bool higher = value > high;
            lowest = lower ? k : lowest;
            low = lower ? value : low;
            highest = higher ? k : highest;
            high = higher ? value : high;
            return true;
        };
        // A column of many points (a long recording) is read as the blocks in it and the points
        // at its ends where the blocks' extremes are there, else in lanes; a short one (zoomed
        // in) point by point, where either would cost more than it saves.
        const bool many = i + 16 < end && data.key(i + 16) < columnEnd;
        if (many && !blocksAsked) {
            blocks = blockExtremes();
            blocksAsked = true;
        }
        int k = i + 1;
        int stop = i;
        if (many && blocks) {
            const int headEnd = std::min(end, (k + kBlockSize - 1) / kBlockSize * kBlockSize);
            bool open = true;
            for (; k < headEnd && (open = take(k)); ++k) { }
            if (open) {
                const int blockCount = int(blocks->size());
                for (int b = k / kBlockSize; b < blockCount && k + kBlockSize <= end;
                     ++b, k += kBlockSize) {
                    const BlockExtremes& e = (*blocks)[std::size_t(b)];
                    if (e.lowest < 0 || !(e.maxKey < columnEnd))
                        break;
                    if (e.low < low) {
                        low = e.low;
                        lowest = e.lowest;
                    }
                    if (e.high > high) {
                        high = e.high;
                        highest = e.highest;
                    }
                }
                while (k < end && take(k))
                    ++k;
            }
        } else if (many && scanColumn(data, i, end, columnEnd, stop, lowest, highest)) {
            k = stop;
        } else {
            while (k < end && take(k))
                ++k;
        }
        i = k;
        const int last = i - 1;

        QPointF points[4];
        int count = 0;
        points[count++] = pixel(first);
        // The extremes in the order of the samples, so that the line runs as they do.
        const int a = std::min(lowest, highest);
        const int b = std::max(lowest, highest);
        if (a != first)
            points[count++] = pixel(a);
        if (b != a && b != first)
            points[count++] = pixel(b);
        if (last != b && last != first)
            points[count++] = pixel(last);
        sink.column(points, count);
    }
    return true;
}

QVector<QPointF> MyCurve::clipped(const QVector<QPointF>& points, const QRectF& rect)
{
    const double left = rect.left();
    const double right = rect.right();
    const double top = rect.top();
    const double bottom = rect.bottom();
    // Mostly everything lies inside.
    if (std::all_of(points.begin(), points.end(), [&](const QPointF& p) {
            return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
        }))
        return points;

    QVector<QPointF> result;
    result.reserve(points.size() + 2);
    // Whether the last point in result is the previous input point, inside rect.
    bool joined = false;
    const auto endPiece = [&]() {
        if (!result.isEmpty() && !std::isnan(result.last().x()))
            result.append(kGap);
        joined = false;
    };
    for (int i = 0; i < points.size(); ++i) {
        const QPointF& p = points.at(i);
        if (!isFinite(p)) {
            endPiece();
            continue;
        }
        if (i == 0 || !isFinite(points.at(i - 1))) {
            // A piece starts; a point on its own is kept as it is, as a line of one point.
            if (rect.contains(p)) {
                result.append(p);
                joined = true;
            }
            continue;
        }
        const QPointF& a = points.at(i - 1);
        double t0 = 0;
        double t1 = 1;
        if (!clipSegment(a, p, rect, t0, t1)) {
            endPiece();
            continue;
        }
        if (!joined) {
            endPiece();
            result.append(along(a, p, t0));
        }
        result.append(along(a, p, t1));
        joined = t1 == 1;
        if (!joined)
            endPiece();
    }
    if (!result.isEmpty() && std::isnan(result.last().x()))
        result.removeLast();
    return result;
}

void MyCurve::draw(QCPPainter* painter)
{
    if (dataCount() == 0)
        return;
    // Scatters and fills are drawn from every point, as the library does.
    const bool plainLine = mLineStyle == lsLine && mScatterStyle.isNone()
        && mBrush.style() == Qt::NoBrush
        && (!mSelectionDecorator || mSelectionDecorator->brush().style() == Qt::NoBrush);
    if (!plainLine || !mKeyAxis || !mValueAxis || !isSortedByKey()) {
        if (holdsSamples())
            pointsToContainer();
        QCPCurve::draw(painter);
        return;
    }

    // Device pixels along the key axis: the buffer's pixel ratio on screen, the painter's scale
    // in exports.
    const QTransform device = painter->deviceTransform();
    const bool horizontal = mKeyAxis->orientation() == Qt::Horizontal;
    double scale = horizontal ? device.m11() : device.m22();
    double offset = horizontal ? device.dx() : device.dy();
    if (device.m12() != 0 || device.m21() != 0) {
        // Turned or sheared: only the length of a pixel counts.
        scale = horizontal ? std::hypot(device.m11(), device.m12())
                           : std::hypot(device.m21(), device.m22());
        offset = 0;
    }
    if (!std::isfinite(scale) || scale == 0) {
        scale = 1;
        offset = 0;
    }

    QList<QCPDataRange> selectedSegments;
    QList<QCPDataRange> unselectedSegments;
    getDataSegments(selectedSegments, unselectedSegments);
    const QCPDataRange visible = visibleRange();

    const int count = unselectedSegments.size() + selectedSegments.size();
    applyDefaultAntialiasingHint(painter);
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    const bool lined = drawsColumnLines();
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const bool selectedSegment = i >= unselectedSegments.size();
        QCPDataRange segment = selectedSegment ? selectedSegments.at(i - unselectedSegments.size())
                                               : unselectedSegments.at(i);
        // Unselected segments reach to the selected points next to them, so that the line has
        // no gaps at the selection's borders.
        if (!selectedSegment)
            segment = segment.adjusted(-1, 1);
        segment = segment.bounded(visible);
        if (segment.isEmpty())
            continue;
        if (mParts.size() <= used)
            mParts.resize(used + 1);
        Part& part = mParts[used];
        part.pen = selectedSegment && mSelectionDecorator ? mSelectionDecorator->pen() : mPen;
        painter->setPen(part.pen);
        part.lined = lined && drawsSegments(painter);
        bool reduced = true;
        if (part.lined) {
            // Straight to the lines, without the points in between.
            ColumnLineBuilder builder(visibleRect(part.pen.widthF()), innerRect(),
                mKeyAxis->orientation(), antialiased, paintsOnce(painter), part.lines, part.border);
            reduced = scanColumns(segment, scale, offset, builder);
            builder.finish();
            // A point that is not finite in a column of several: the polyline leaves gaps there.
            part.lined = !builder.failed();
        }
        if (reduced && !part.lined)
            reduced = reduceLine(segment, scale, offset, part.points, part.columns);
        if (!reduced) {
            // A point changed in place since the verdict: ask again next time.
            mSortState = SortState();
            if (holdsSamples())
                pointsToContainer();
            QCPCurve::draw(painter);
            return;
        }
        ++used;
    }

    for (int i = 0; i < used; ++i) {
        const Part& part = mParts.at(i);
        painter->setPen(part.pen);
        painter->setBrush(Qt::NoBrush);
        if (part.lined)
            drawColumnLines(painter, part.lines, part.border);
        else
            drawReducedLine(painter, part.points, part.columns);
    }
    if (mSelectionDecorator)
        mSelectionDecorator->drawDecoration(painter, selection());
}

bool MyCurve::columnLines(const QVector<QPointF>& points, const QVector<int>& columns,
    const QRectF& rect, const QRectF& inner, Qt::Orientation keyOrientation, bool antialiased,
    bool opaque, QVector<QLineF>& lines, QVector<QPointF>& border)
{
    ColumnLineBuilder builder(rect, inner, keyOrientation, antialiased, opaque, lines, border);
    builder.reserve(columns.size());
    for (int c = 0; c < columns.size(); ++c) {
        const int begin = columns.at(c);
        const int end = c + 1 < columns.size() ? columns.at(c + 1) : points.size();
        builder.column(points.constData() + begin, end - begin);
    }
    builder.finish();
    return !builder.failed();
}

std::pair<double, double> MyCurve::strokeEnds(double low, double high, bool antialiased)
{
    return strokeEndsOf(low, high, antialiased);
}

QRectF MyCurve::innerRect() const
{
    // The library clips a layer one pixel above its clip rectangle.
    return QRectF(clipRect()).adjusted(2, 1, -2, -3);
}

bool MyCurve::drawsSegments(const QCPPainter* painter)
{
    const QPen pen = painter->pen();
    if (pen.style() != Qt::SolidLine || painter->modes().testFlag(QCPPainter::pmVectorized))
        return false;
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    // The pixels of the screen: where the painter scales (exports, high-density screens) a
    // pixel's rows are not those of the line's coordinates.
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx())
        || device.dy() != std::floor(device.dy()))
        return false;
    return qFuzzyCompare(pen.widthF(), 1.0) || pen.widthF() == 0
        || (pen.isCosmetic() && pen.widthF() <= 1);
}

void MyCurve::drawSegments(QCPPainter* painter, const QVector<QLineF>& lines) const
{
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    QPen pen = painter->pen();
    if (qFuzzyCompare(pen.widthF(), 1.0))
        pen.setWidth(0);
    // The ends of the segments are joins of the polyline: a cap would reach half a pixel past
    // them (past a spike's tip, into the plot's border row).
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->drawLines(lines);
}

bool MyCurve::paintsOnce(const QCPPainter* painter)
{
    return painter->pen().color().alpha() == 255
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

void MyCurve::drawColumnLines(
    QCPPainter* painter, const QVector<QLineF>& lines, const QVector<QPointF>& border) const
{
    if (!border.isEmpty()) {
        const QPen pen = painter->pen();
        drawCurveLine(painter, clipped(border, visibleRect(pen.widthF())));
        painter->setPen(pen);
    }
    drawSegments(painter, lines);
}

void MyCurve::drawReducedLine(
    QCPPainter* painter, const QVector<QPointF>& points, const QVector<int>& columns) const
{
    const QRectF visible = visibleRect(painter->pen().widthF());
    applyDefaultAntialiasingHint(painter);
    if (drawsSegments(painter)
        && columnLines(points, columns, visible, innerRect(), mKeyAxis->orientation(),
            painter->testRenderHint(QPainter::Antialiasing), paintsOnce(painter), mLines,
            mBorder)) {
        drawColumnLines(painter, mLines, mBorder);
        return;
    }
    drawCurveLine(painter, clipped(points, visible));
}

double MyCurve::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    if ((onlySelectable && mSelectable == QCP::stNone) || dataCount() == 0)
        return -1;
    if (!mKeyAxis || !mValueAxis)
        return -1;
    if (!isSortedByKey())
        return QCPCurve::selectTest(pos, onlySelectable, details);
    if (!mKeyAxis->axisRect()->rect().contains(pos.toPoint())
        && !mParentPlot->interactions().testFlag(QCP::iSelectPlottablesBeyondAxisRect))
        return -1;
    if (mLineStyle == lsNone && mScatterStyle.isNone())
        return -1;

    const Points data = points();
    const QCPVector2D mouse(pos);
    // The points whose key lies within reach pixels of the mouse, with one point beyond each side
    // so that a segment crossing the window counts, and the values within reach pixels of it.
    // Only what lies in both can come that near; distances are computed, as the library
    // computes them, for that alone.
    struct Window
    {
        int begin = 0;
        int end = 0;
        double low = 0;
        double high = 0;
        bool near(double value) const { return value >= low && value <= high; }
        // Whether the segment between the values can come near: not both on one side (NaN
        // values have no segment).
        bool nearSegment(double a, double b) const
        {
            return !(a < low && b < low) && !(a > high && b > high) && !std::isnan(a)
                && !std::isnan(b);
        }
    };
    const auto window = [&](double reach) {
        double key1 = 0;
        double key2 = 0;
        Window w;
        pixelsToCoords(pos - QPointF(reach, reach), key1, w.low);
        pixelsToCoords(pos + QPointF(reach, reach), key2, w.high);
        if (key1 > key2)
            std::swap(key1, key2);
        if (w.low > w.high)
            std::swap(w.low, w.high);
        w.begin = data.findBegin(key1);
        w.end = data.findEnd(key2);
        return w;
    };
    const auto pixel = [&](int i) { return coordsToPixels(data.key(i), data.value(i)); };
    // Candidates are measured first through the axes' affine maps, which differ from the
    // library's conversion by rounding only; the library's measure is taken for those that can
    // be the nearest.
    const AxisMap keyMap(mKeyAxis.data());
    const AxisMap valueMap(mValueAxis.data());
    const bool horizontal = mKeyAxis->orientation() == Qt::Horizontal;
    const auto roughPixel = [&](int i) {
        const double k = keyMap.pixel(data.key(i));
        const double v = valueMap.pixel(data.value(i));
        return horizontal ? QPointF(k, v) : QPointF(v, k);
    };
    const double slack = 1e-6;
    // The point nearest to the mouse in the window, the first of equally near ones.
    int closest = data.size();
    double pointDistance = std::numeric_limits<double>::max();
    const auto nearestPoint = [&](const Window& w) {
        for (int i = w.begin; i < w.end; ++i) {
            if (!w.near(data.value(i))
                || squaredDistance(roughPixel(i), pos) > pointDistance + slack)
                continue;
            const double distance = (QCPVector2D(pixel(i)) - mouse).lengthSquared();
            if (distance < pointDistance) {
                pointDistance = distance;
                closest = i;
            }
        }
    };

    // A pixel more than the tolerance, so that rounding loses nothing at the border.
    const double tolerance = mParentPlot->selectionTolerance();
    const Window near = window(tolerance + 1);
    nearestPoint(near);
    double distance = pointDistance;
    // The nearer end of the nearest segment: no point nearer than that lies farther away.
    double segmentEnd = std::numeric_limits<double>::max();
    if (mLineStyle != lsNone) {
        for (int i = near.begin + 1; i < near.end; ++i) {
            if (!near.nearSegment(data.value(i - 1), data.value(i))
                || squaredDistanceToSegment(pos, roughPixel(i - 1), roughPixel(i))
                    > distance + slack)
                continue;
            const QPointF a = pixel(i - 1);
            const QPointF b = pixel(i);
            const double d = mouse.distanceSquaredToLine(a, b);
            if (d < distance) {
                distance = d;
                segmentEnd = std::min((QCPVector2D(a) - mouse).lengthSquared(),
                    (QCPVector2D(b) - mouse).lengthSquared());
            }
        }
    }
    distance = std::sqrt(distance);

    if (details) {
        // Within reach the nearest point of all is the library's closest point; when the line
        // passes near but no point does, it is looked for as far as the nearest segment's end.
        if (distance < tolerance && std::sqrt(pointDistance) > tolerance
            && segmentEnd < std::numeric_limits<double>::max()) {
            pointDistance = std::numeric_limits<double>::max();
            closest = data.size();
            nearestPoint(window(std::sqrt(segmentEnd) + 1));
        }
        details->setValue(QCPDataSelection(QCPDataRange(closest, closest + 1)));
    }
    return distance;
}
