#pragma once

#include "SampleBuffer.h"

#include <qcustomplot.h>

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

// The curve of a channel. Recordings hold millions of samples, far more than a plot has pixel
// columns, so where the points are sorted by key (every point's parameter equals its key, as the
// plot builds them over a monotone time channel) the curve draws only the visible samples,
// reduced per device pixel column to the column's first, lowest, highest and last sample: every
// peak, spike and step edge stays, and NaN values stay gaps. It finds itself under the mouse
// from the samples near the mouse instead of from all of them. Curves in any other order are
// drawn and hit-tested as the library does, and curves with scatters or a fill are drawn so (the
// plot's curves have neither). The data container is never changed. Drawn again over the same
// points, the curve keeps the extremes of blocks of them and shares the container's points
// meanwhile: code that writes the points in place lets it go of them first (releasePoints), or
// the write copies them.
//
// A curve over a monotone time channel needs no points of its own: it reads keys and values
// straight from the channels' shared sample buffers (setSamples), and its data container stays
// empty. Code that reads a curve's points asks pointsOf() for them, whichever way it holds them.
class MyCurve : public QCPCurve
{
    Q_OBJECT

public:
    MyCurve(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~MyCurve() override;

    // Read access to a curve's points: its data container's, or those it reads from sample
    // buffers (the key is the parameter there). Keeps what it reads from alive.
    class Points
    {
    public:
        int size() const { return mSize; }
        bool isEmpty() const { return mSize == 0; }
        double key(int i) const { return mPoints ? mPoints[i].key : mKeys[i]; }
        double value(int i) const { return mPoints ? mPoints[i].value : mValues[i] * mScale; }
        double t(int i) const { return mPoints ? mPoints[i].t : mKeys[i]; }
        // All points as a container holds them.
        QVector<QCPCurveData> data() const;
        // The index range of the points whose parameter lies from lower to upper (expanded:
        // with one point beyond each side), as the container's findBegin and findEnd give it.
        int findBegin(double lower, bool expanded = true) const;
        int findEnd(double upper, bool expanded = true) const;
        // The lowest and highest key and value of the points whose key and value are both
        // finite (any false where there is none).
        struct Span
        {
            double keyLo = 0;
            double keyHi = 0;
            double valueLo = 0;
            double valueHi = 0;
            bool any = false;
        };
        // The span as the curve found it when it took its samples, so that an axis of tens of
        // millions of points gets its range without reading them again; false where it must be
        // scanned for (points of a container, or values that scaling takes beyond the doubles).
        bool knownSpan(Span& span) const;

    private:
        friend class MyCurve;
        QSharedPointer<QCPCurveDataContainer> mContainer;
        SampleBuffer::Shared mKeyBuffer;
        SampleBuffer::Shared mValueBuffer;
        const QCPCurveData* mPoints = nullptr;
        const double* mKeys = nullptr;
        const double* mValues = nullptr;
        double mScale = 1;
        int mSize = 0;
        // The span of the unscaled samples, where known.
        Span mSampleSpan;
        bool mSpanKnown = false;
    };
    Points points() const;
    // The points of any curve (a plain QCPCurve has its container).
    static Points pointsOf(const QCPCurve* curve);

    // Shows the first min(sizes) samples without points of its own: point i has the key (and
    // parameter) keys[i] and the value values[i] * scale. Only for keys in order without NaN,
    // where the drawing reduces them: false for others, and the curve is left empty, so that
    // the caller fills the data container instead.
    // At most limit samples are shown.
    bool setSamples(SampleBuffer::Shared keys, SampleBuffer::Shared values, double scale,
        std::size_t limit = std::size_t(-1));
    // Whether the curve reads its points from sample buffers.
    bool holdsSamples() const { return bool(mKeyBuffer); }
    // Shows every sample times scale from now on (an axis that changed its exponent); false when
    // the curve holds no samples (the caller writes the container's points then).
    bool setSampleScale(double scale);

    // reimplemented virtual methods (the points of sample buffers count, too):
    int dataCount() const override;
    double dataMainKey(int index) const override;
    double dataSortKey(int index) const override;
    double dataMainValue(int index) const override;
    QCPRange dataValueRange(int index) const override;
    QPointF dataPixelPosition(int index) const override;
    QCPDataSelection selectTestRect(const QRectF& rect, bool onlySelectable) const override;
    int findBegin(double sortKey, bool expandedRange = true) const override;
    int findEnd(double sortKey, bool expandedRange = true) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
        const QCPRange& inKeyRange = QCPRange()) const override;

    // Whether every point's parameter equals its key, so that the points are sorted by key. The
    // answer is kept while the container keeps its address, its size and its end keys and points
    // spread over it still have their keys as parameters; the drawing checks every point it
    // draws again.
    bool isSortedByKey() const;

    // Lets go of the points the drawing keeps with the extremes of their blocks, so that writing
    // the container's points in place (a streaming window) does not copy them first. The
    // drawing reads every visible point again until it has seen the points unchanged twice.
    // Sample buffers the curve read from are let go of as well: the container holds its
    // points again.
    void releasePoints();
    // The same for a curve of any kind (nothing for other curves).
    static void releasePoints(QCPCurve* curve);
    // Makes the extremes of the blocks, side by side on several threads, for every curve that
    // reads a million samples or more, shows them as columns of many points and has no blocks
    // yet: a view of big recordings is then drawn the first time from the blocks, without one
    // thread reading every sample while the window waits. The pictures are those of a draw
    // without blocks.
    static void prepareBlocks(const QList<QCPCurve*>& curves);

    // reimplemented virtual methods:
    double selectTest(
        const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

    // The line of the data points (an index range of the container) as drawn, reduced per
    // column of the grid, into points (pixels; a NaN value gives a point with a NaN y, a gap)
    // and columns (the index in points where each column begins; a gap is a column of its own).
    // scale and offset turn the key axis's pixels into device pixels: device = pixel * scale +
    // offset. False when a point's parameter differs from its key (what was reduced until then
    // is of no use).
    bool reduceLine(const QCPDataRange& range, double scale, double offset,
        QVector<QPointF>& points, QVector<int>& columns) const;

    // The parts of a polyline (pixels) that lie in rect: segments are cut at its border, and
    // where the line leaves it and comes back a gap (a NaN point) takes the place of the part
    // outside. Non-finite points are gaps as well.
    static QVector<QPointF> clipped(const QVector<QPointF>& points, const QRectF& rect);

    // The reduced line (points and columns as reduceLine gives them, keys along keyOrientation)
    // as separate segments cut to rect, into lines: in each column whose extremes lie in inner
    // one stroke from its lowest to its highest point, its ends as strokeEnds gives them (none
    // where all lie level), and from each column's last point the segment to the next column's
    // first. Keys along x and not antialiased, a stroke that runs along the rows runs straight
    // down the middle of its pixel column over the whole rows the line from its lowest to its
    // highest point sets there (so that the pixels do not depend on the line drawn before it),
    // and with opaque (a pixel painted twice looks as painted once) a segment between two such
    // strokes whose pixels lie in their two columns next to their rows is taken into them. The
    // columns that reach beyond inner stay polyline, with the segments to their neighbours, in
    // border (pieces separated by NaN points). A gap (a column of one NaN point) joins nothing.
    // On a raster device a pen one pixel wide sets the pixels of the polyline through all the
    // points to within a pixel, but paints each column's span once instead of about twice.
    // False, and both empty, when a point of a column of several is not finite (the polyline
    // leaves gaps there).
    static bool columnLines(const QVector<QPointF>& points, const QVector<int>& columns,
        const QRectF& rect, const QRectF& inner, Qt::Orientation keyOrientation, bool antialiased,
        bool opaque, QVector<QLineF>& lines, QVector<QPointF>& border);

protected:
    // reimplemented virtual methods:
    void draw(QCPPainter* painter) override;

    // introduced virtual methods:
    // Draws the line of one data segment that reduceLine gave, with the segment's pen already
    // on the painter.
    virtual void drawReducedLine(
        QCPPainter* painter, const QVector<QPointF>& points, const QVector<int>& columns) const;

    // Whether the curve's line is drawn from the lines of columnLines wherever drawsSegments
    // holds (then the reduced line goes to the lines directly, and drawReducedLine is not asked).
    virtual bool drawsColumnLines() const { return true; }

    // The plottable's clip rectangle widened by a few pixels and the pen width, so that cutting
    // a line there changes nothing that can be seen.
    QRectF visibleRect(double penWidth) const;

    // Whether a reduced line on painter is drawn as separate segments: on a raster device that
    // does not scale, with a solid pen one device pixel wide (the library draws a pen of width 1
    // so), where segments set the pixels of the polyline. Other pens and devices (exports at a
    // scale, vector exports) get the polyline, whose joins and dashes segments would change.
    static bool drawsSegments(const QCPPainter* painter);
    // The part of the plot where a line half a pixel longer than its points sets no pixel that
    // the clipping would have removed: the clip rectangle a pixel or two inside its border.
    QRectF innerRect() const;
    // The ends along the value axis of a stroke (screen pixels) across a column whose extremes
    // are low and high, so that it sets the rows the polyline through the column sets.
    static std::pair<double, double> strokeEnds(double low, double high, bool antialiased);
    // Draws lines with the pen on painter as the library draws a polyline: nothing for an
    // invisible pen, the plottable's antialiasing, a pen of width 1 one device pixel wide.
    void drawSegments(QCPPainter* painter, const QVector<QLineF>& lines) const;
    // Whether the pen on painter paints a pixel the same however often it paints it: an opaque
    // colour drawn over what lies below.
    static bool paintsOnce(const QCPPainter* painter);

    // The segments of the last draw, kept so that their memory is used again.
    mutable QVector<QLineF> mLines;
    mutable QVector<QPointF> mBorder;

private:
    // The data container the sort verdict was made for, told apart by its address, size and
    // end points.
    struct SortState
    {
        const QCPCurveData* begin = nullptr;
        int size = -1;
        double firstKey = 0;
        double lastKey = 0;
        bool sorted = false;
    };

    // The extremes of a block of points of the container (kBlockSize points from a multiple of
    // it on): the greatest key, the lowest and highest value and the first point with each.
    // lowest is -1 where a point of the block has a NaN value or a parameter other than its key.
    struct BlockExtremes
    {
        double maxKey;
        double low;
        double high;
        int lowest;
        int highest;
    };
    // Blocks are written whole by makeBlocks, on the threads that make them: room for them is
    // not zeroed first (on the thread that asks for it).
    template <class T>
    struct NoZeroAllocator : std::allocator<T>
    {
        template <class U>
        struct rebind
        {
            using other = NoZeroAllocator<U>;
        };
        NoZeroAllocator() = default;
        template <class U>
        NoZeroAllocator(const NoZeroAllocator<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* at) noexcept
        {
            ::new (static_cast<void*>(at)) U;
        }
        template <class U, class... Args>
        void construct(U* at, Args&&... args)
        {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    using Blocks = std::vector<BlockExtremes, NoZeroAllocator<BlockExtremes>>;
    // The extremes of every whole block of the container, so that a column of many points is
    // read as the few blocks that lie in it and the points at its ends. held shares the
    // container's vector of points: the container's every change to its points (they all go
    // through the vector's non-const functions) then moves them to a new buffer first, so that
    // the blocks hold while held's buffer is the container's. Made the second time a column of
    // many points is drawn from the same buffer; begin and size tell that buffer apart until
    // then.
    // Sample buffers do not change while the curve holds them: their blocks hold until the
    // curve takes others (askedFor tells the second ask).
    struct Extremes
    {
        QVector<QCPCurveData> held;
        const QCPCurveData* begin = nullptr;
        int size = -1;
        Blocks blocks;
        bool askedFor = false;
    };
    static constexpr int kBlockSize = 32;

    // The index range of the points in the visible key range, with one point beyond each side.
    QCPDataRange visibleRange() const;
    // The reduction of reduceLine, each column's points (first, lowest and highest in the order
    // of the samples, last; a gap as its one point) handed to sink.column(points, count) in
    // turn, after sink.reserve(about as many columns as there will be).
    template <class Sink>
    bool scanColumns(const QCPDataRange& range, double scale, double offset, Sink& sink) const;
    template <class Sink, class Access>
    bool scanColumnsOf(const Access& data, int size, const QCPDataRange& range, double scale,
        double offset, Sink& sink) const;
    template <class Access>
    void makeBlocks(const Access& data, int size) const;
    // The blocks from first to last (below), into room already made.
    template <class Access>
    void makeBlocks(const Access& data, std::size_t first, std::size_t last) const;
    // Fills the data container from the sample buffers and lets go of them, for the library's
    // drawing of curves that the reduction does not draw.
    void pointsToContainer();
    // The lines of columnLines with the border polyline, as drawReducedLine draws them.
    void drawColumnLines(
        QCPPainter* painter, const QVector<QLineF>& lines, const QVector<QPointF>& border) const;
    // The blocks' extremes of the container's points as they are now, made when the same points
    // have been asked for before; null where there are none (yet).
    const Blocks* blockExtremes() const;

    // A data segment's reduced line and its pen: the points and columns of reduceLine, or
    // (lined) the lines and border of columnLines. Kept between draws, so that their memory is
    // used again.
    struct Part
    {
        QPen pen;
        bool lined = false;
        QVector<QPointF> points;
        QVector<int> columns;
        QVector<QLineF> lines;
        QVector<QPointF> border;
    };

    mutable SortState mSortState;
    mutable Extremes mExtremes;
    SampleBuffer::Shared mKeyBuffer;
    SampleBuffer::Shared mValueBuffer;
    double mSampleScale = 1;
    int mSampleCount = 0;
    // The span of the samples shown, unscaled, found while setSamples checks their keys.
    Points::Span mSampleSpan;
    QVector<Part> mParts;
};
