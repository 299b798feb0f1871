// Long curves: drawn reduced per device pixel column and hit-tested from the samples near the
// mouse. The library's own drawing and hit test of the same data are the reference: a plain
// QCPCurve for lines, and for steps the step curve's drawing of every point.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"
#include "MyCurve.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QSvgGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source in [-1, 1).
class Noise
{
public:
    double next()
    {
        mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(mState >> 11) / double(1ULL << 52) - 1;
    }

private:
    std::uint64_t mState = 12345;
};

enum class Shape
{
    NoisySine,
    DenseNoise,
    SquareWithSpikes,
    StepsWithFill,
    NanGaps,
    NonMonotone,
};

struct Signal
{
    const char* name;
    std::vector<double> keys;
    std::vector<double> values;
    // Single samples far off their neighbours: (key, value).
    std::vector<QPointF> spikes;
    bool steps = false;
    bool monotone = true;
};

Signal makeSignal(Shape shape, int count)
{
    Signal s;
    Noise noise;
    s.keys.resize(count);
    s.values.resize(count);
    for (int i = 0; i < count; ++i)
        s.keys[i] = 10.0 * i / count;
    switch (shape) {
    case Shape::NoisySine:
        s.name = "noisy sine";
        for (int i = 0; i < count; ++i)
            s.values[i] = 2 * std::sin(2 * kPi * 0.7 * s.keys[i]) + 0.3 * noise.next();
        break;
    case Shape::DenseNoise:
        // Noise of tens of pixels on a fast sine: the spans of neighbouring columns overlap, and
        // the line between two columns runs inside them. Single-sample spikes stand out of it.
        s.name = "dense overlapping noise with spikes";
        for (int i = 0; i < count; ++i)
            s.values[i] = 2 * std::sin(2 * kPi * 3.1 * s.keys[i]) + 0.4 * noise.next();
        for (int i = count / 29; i < count; i += count / 13) {
            s.values[i] = (i / (count / 13)) % 2 ? 3.9 : -3.9;
            s.spikes.emplace_back(s.keys[i], s.values[i]);
        }
        break;
    case Shape::SquareWithSpikes:
        s.name = "square wave with single-sample spikes";
        for (int i = 0; i < count; ++i)
            s.values[i] = (i / (count / 16)) % 2 ? 1 : -1;
        for (int i = count / 37; i < count; i += count / 11) {
            s.values[i] = (i / (count / 11)) % 2 ? 3.5 : -3.5;
            s.spikes.emplace_back(s.keys[i], s.values[i]);
        }
        break;
    case Shape::StepsWithFill: {
        s.name = "steps with fill";
        s.steps = true;
        int level = 0;
        for (int i = 0; i < count; ++i) {
            if (i % (count / 40) == 0)
                level = int(std::floor(noise.next() * 3.5));
            s.values[i] = level;
        }
        for (int i = count / 23; i < count; i += count / 9) {
            s.values[i] = (i / (count / 9)) % 2 ? 3.5 : -3.5;
            s.spikes.emplace_back(s.keys[i], s.values[i]);
        }
        break;
    }
    case Shape::NanGaps:
        s.name = "NaN gaps";
        for (int i = 0; i < count; ++i)
            s.values[i] = 2 * std::sin(2 * kPi * 0.3 * s.keys[i]) + 0.2 * noise.next();
        for (const auto& gap : { std::make_pair(count / 5, 1), std::make_pair(count * 2 / 5, 300),
                 std::make_pair(count * 3 / 5, 7), std::make_pair(count * 4 / 5, 2000) }) {
            for (int i = gap.first; i < gap.first + gap.second; ++i)
                s.values[i] = kNaN;
        }
        break;
    case Shape::NonMonotone:
        s.name = "non-monotone";
        s.monotone = false;
        for (int i = 0; i < count; ++i) {
            const double phase = 2 * kPi * i / count;
            s.keys[i] = 5 + 4.5 * std::sin(3 * phase);
            s.values[i] = 3 * std::cos(5 * phase) + 0.2 * noise.next();
        }
        break;
    }
    return s;
}

// The library's curve points: the parameter is the key where the keys are sorted, else the
// sample number (as the plot builds them).
QVector<QCPCurveData> curveData(const Signal& s, bool keyAsParameter)
{
    QVector<QCPCurveData> data;
    data.reserve(int(s.keys.size()));
    for (std::size_t i = 0; i < s.keys.size(); ++i)
        data.append(QCPCurveData(keyAsParameter ? s.keys[i] : double(i), s.keys[i], s.values[i]));
    return data;
}

// The first and the last point of every level of a step signal (and those named in keep): the
// same steps and fill as all the points. All the points would not do as a reference drawn point
// by point: every step is filled on its own, and Qt's rasterizer drops rectangles narrower than
// 1/64 pixel, so that a dense step curve loses its fill.
QVector<QCPCurveData> levelEnds(const Signal& s, const std::vector<std::size_t>& keep)
{
    QVector<QCPCurveData> data;
    const std::size_t count = s.keys.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || i + 1 == count || s.values[i] != s.values[i - 1]
            || s.values[i] != s.values[i + 1] || std::count(keep.begin(), keep.end(), i) > 0)
            data.append(QCPCurveData(double(i), s.keys[i], s.values[i]));
    }
    return data;
}

// The steps of every point, each selection segment with its pen, as the step curve draws the
// points the library hands it; but with all the points as they are, where the library would
// move points outside the plot onto its border along the straight line to their neighbour (which
// turns the level of a step that begins outside).
class EveryPointSteps : public DiscreteCurve
{
public:
    using DiscreteCurve::DiscreteCurve;

protected:
    void draw(QCPPainter* painter) override
    {
        QList<QCPDataRange> selected;
        QList<QCPDataRange> unselected;
        getDataSegments(selected, unselected);
        for (int i = 0; i < unselected.size() + selected.size(); ++i) {
            const bool isSelected = i >= unselected.size();
            const QCPDataRange range =
                (isSelected ? selected.at(i - unselected.size()) : unselected.at(i).adjusted(-1, 1))
                    .bounded(QCPDataRange(0, dataCount()));
            QVector<QPointF> points;
            for (int j = range.begin(); j < range.end(); ++j)
                points.append(coordsToPixels(dataMainKey(j), dataMainValue(j)));
            painter->setPen(isSelected ? selectionDecorator()->pen() : pen());
            painter->setBrush(Qt::NoBrush);
            drawCurveLine(painter, points);
        }
    }
};

// A bare plot: no axes, no grid, white background, a fixed margin around the axis rectangle.
struct Canvas
{
    Canvas(int width, int height, bool antialiased)
    {
        // A widget that is not shown gets its size only through the event.
        plot.resize(width, height);
        QResizeEvent resize(plot.size(), QSize());
        QApplication::sendEvent(&plot, &resize);
        plot.setBackground(QBrush(Qt::white));
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(12, 12, 12, 12));
        for (QCPAxis* axis : plot.axisRect()->axes()) {
            axis->setVisible(false);
            axis->grid()->setVisible(false);
        }
        // An element in both sets of the library counts as not antialiased.
        plot.setAntialiasedElements(antialiased ? QCP::aePlottables : QCP::aeNone);
        plot.setNotAntialiasedElements(antialiased ? QCP::aeNone : QCP::aePlottables);
        plot.yAxis->setRange(-4.2, 4.2);
        plot.xAxis->setRange(-0.2, 10.2);
    }

    QImage render(QCPAbstractPlottable* shown)
    {
        for (int i = 0; i < plot.plottableCount(); ++i)
            plot.plottable(i)->setVisible(plot.plottable(i) == shown);
        plot.replot();
        return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QImage exported(QCPAbstractPlottable* shown, double scale)
    {
        for (int i = 0; i < plot.plottableCount(); ++i)
            plot.plottable(i)->setVisible(plot.plottable(i) == shown);
        return plot.toPixmap(plot.width(), plot.height(), scale)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QCustomPlot plot;
};

// The reduced curve and its reference, with the same data and pen.
struct CurvePair
{
    CurvePair(QCustomPlot& plot, const Signal& s, const std::vector<std::size_t>& keep = {})
    {
        if (s.steps) {
            reduced = new DiscreteCurve(plot.xAxis, plot.yAxis, true);
            reference = new EveryPointSteps(plot.xAxis, plot.yAxis, true);
            reference->data()->set(levelEnds(s, keep), true);
        } else {
            reduced = new MyCurve(plot.xAxis, plot.yAxis);
            reference = new QCPCurve(plot.xAxis, plot.yAxis);
            reference->data()->set(curveData(s, s.monotone), true);
        }
        reduced->data()->set(curveData(s, s.monotone), true);
        for (QCPCurve* curve : { static_cast<QCPCurve*>(reduced), reference })
            curve->setPen(QPen(QColor(20, 40, 200), 1));
    }

    MyCurve* reduced = nullptr;
    QCPCurve* reference = nullptr;
};

bool isCurvePixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) != image.pixel(0, 0);
}

// The curve pixels of a that have no curve pixel of b in their 3x3 neighbourhood, as "x,y".
QStringList unmatched(const QImage& a, const QImage& b)
{
    QStringList result;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!isCurvePixel(a, x, y))
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx;
                    const int v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width() && v < b.height()
                        && isCurvePixel(b, u, v);
                }
            }
            if (!found)
                result.append(QStringLiteral("%1,%2").arg(x).arg(y));
        }
    }
    return result;
}

int curvePixelCount(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isCurvePixel(image, x, y) ? 1 : 0;
    }
    return count;
}

int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Whether image has a curve pixel in the 3x3 neighbourhood of the pixel that holds p.
bool hasCurvePixelNear(const QImage& image, const QPointF& p, double scale = 1)
{
    const int x = int(std::floor(p.x() * scale));
    const int y = int(std::floor(p.y() * scale));
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (x + dx >= 0 && y + dy >= 0 && x + dx < image.width() && y + dy < image.height()
                && isCurvePixel(image, x + dx, y + dy))
                return true;
        }
    }
    return false;
}

std::uint64_t checksum(const QCPCurveDataContainer& data)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        for (const double v : { it->t, it->key, it->value }) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ULL;
        }
    }
    return hash;
}

const Shape kShapes[] = { Shape::NoisySine, Shape::DenseNoise, Shape::SquareWithSpikes,
    Shape::StepsWithFill, Shape::NanGaps, Shape::NonMonotone };

} // namespace

TEST(CurveReduction, ImagesMatchTheLibrarysDrawingWithinOnePixel)
{
    struct View
    {
        const char* name;
        double lower;
        double upper;
        // 0 for the screen, else an export at this scale.
        double exportScale;
        // The value range, from -valueRange to valueRange.
        double valueRange;
    };
    const View views[] = { { "whole range", -0.2, 10.2, 0, 4.2 }, { "zoomed", 3.13, 3.97, 0, 4.2 },
        // The curves leave the plot at the top and the bottom.
        { "zoomed in time and value", 3.13, 3.97, 0, 1.2 },
        { "whole range exported at scale 2", -0.2, 10.2, 2, 4.2 },
        { "zoomed exported at scale 1.5", 3.13, 3.97, 1.5, 4.2 } };
    for (const Shape shape : kShapes) {
        const Signal signal = makeSignal(shape, 100000);
        for (const int width : { 800, 1600 }) {
            for (const bool antialiased : { false, true }) {
                Canvas canvas(width, 300, antialiased);
                const CurvePair curves(canvas.plot, signal);
                EXPECT_EQ(curves.reduced->isSortedByKey(), signal.monotone);
                for (const View& view : views) {
                    // Exports of the narrower plot are enough; an unsorted curve is the library's
                    // drawing on both sides.
                    if (view.exportScale > 0 && (width > 800 || !signal.monotone))
                        continue;
                    SCOPED_TRACE(QStringLiteral("%1, %2 px, %3, %4")
                                     .arg(QLatin1String(signal.name))
                                     .arg(width)
                                     .arg(antialiased ? QStringLiteral("antialiased")
                                                      : QStringLiteral("aliased"))
                                     .arg(QLatin1String(view.name))
                                     .toStdString());
                    canvas.plot.xAxis->setRange(view.lower, view.upper);
                    canvas.plot.yAxis->setRange(-view.valueRange, view.valueRange);
                    const double scale = view.exportScale > 0 ? view.exportScale : 1;
                    const QImage reduced = view.exportScale > 0
                        ? canvas.exported(curves.reduced, scale)
                        : canvas.render(curves.reduced);
                    const QImage reference = view.exportScale > 0
                        ? canvas.exported(curves.reference, scale)
                        : canvas.render(curves.reference);
                    ASSERT_EQ(reduced.size(), reference.size());
                    ASSERT_GT(curvePixelCount(reference), width / 2);
                    // Antialiased lines have shades of their colour.
                    if (antialiased) {
                        EXPECT_GT(colourCount(reference), 10);
                    } else if (!signal.steps) {
                        EXPECT_EQ(colourCount(reference), 2);
                    }
                    if (!signal.monotone) {
                        EXPECT_EQ(reduced, reference);
                    }
                    const QStringList extra = unmatched(reduced, reference);
                    const QStringList missing = unmatched(reference, reduced);
                    EXPECT_EQ(extra.size(), 0)
                        << extra.mid(0, 10).join(QLatin1Char(' ')).toStdString();
                    EXPECT_EQ(missing.size(), 0)
                        << missing.mid(0, 10).join(QLatin1Char(' ')).toStdString();
                    for (const QPointF& spike : signal.spikes) {
                        if (spike.x() < view.lower || spike.x() > view.upper
                            || std::abs(spike.y()) > view.valueRange)
                            continue;
                        const QPointF tip = curves.reduced->coordsToPixels(spike.x(), spike.y());
                        EXPECT_TRUE(hasCurvePixelNear(reference, tip, scale)) << spike.x();
                        EXPECT_TRUE(hasCurvePixelNear(reduced, tip, scale)) << spike.x();
                    }
                }
            }
        }
    }
}

TEST(CurveReduction, SelectedDataRangesAreReducedAndDrawnWithTheSelectionPen)
{
    const QColor unselectedColor(20, 40, 200);
    const QColor selectedColor(230, 30, 20);
    // Curve pixels of one pen: red for the selection, blue for the rest (aliased: pure colours).
    const auto penPixels = [](const QImage& image, bool selected) {
        QImage result(image.size(), QImage::Format_RGB32);
        result.fill(Qt::white);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (isCurvePixel(image, x, y) && (c.red() > c.blue()) == selected)
                    result.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
        return result;
    };
    for (const Shape shape : { Shape::SquareWithSpikes, Shape::NanGaps, Shape::StepsWithFill }) {
        const Signal signal = makeSignal(shape, 100000);
        SCOPED_TRACE(signal.name);
        Canvas canvas(800, 300, false);
        // Sample ranges; a step reference keeps the points at their borders.
        QCPDataSelection selection;
        selection.addDataRange(QCPDataRange(12000, 31000));
        selection.addDataRange(QCPDataRange(60000, 60001));
        selection.addDataRange(QCPDataRange(79000, 99000));
        std::vector<std::size_t> borders;
        for (const QCPDataRange& range : selection.dataRanges()) {
            for (const int i : { range.begin() - 1, range.begin(), range.end() - 1, range.end() })
                borders.push_back(std::size_t(i));
        }
        const CurvePair curves(canvas.plot, signal, borders);
        for (QCPCurve* curve : { static_cast<QCPCurve*>(curves.reduced), curves.reference }) {
            curve->setSelectable(QCP::stDataRange);
            curve->setPen(QPen(unselectedColor, 1));
            curve->selectionDecorator()->setPen(QPen(selectedColor, 1));
        }
        curves.reduced->setSelection(selection);
        // The same samples in a step reference, found by their numbers.
        QCPDataSelection referenceSelection;
        if (!signal.steps)
            referenceSelection = selection;
        for (const QCPDataRange& range :
            signal.steps ? selection.dataRanges() : QList<QCPDataRange>()) {
            const auto data = curves.reference->data();
            const int begin =
                int(std::find_if(data->constBegin(), data->constEnd(), [&](const QCPCurveData& p) {
                    return p.t >= range.begin();
                }) - data->constBegin());
            const int end =
                int(std::find_if(data->constBegin(), data->constEnd(), [&](const QCPCurveData& p) {
                    return p.t >= range.end();
                }) - data->constBegin());
            referenceSelection.addDataRange(QCPDataRange(begin, end), false);
        }
        curves.reference->setSelection(referenceSelection);
        const QImage reduced = canvas.render(curves.reduced);
        const QImage reference = canvas.render(curves.reference);
        for (const bool selected : { true, false }) {
            SCOPED_TRACE(selected ? "selection pen" : "curve pen");
            const QImage a = penPixels(reduced, selected);
            const QImage b = penPixels(reference, selected);
            if (selected) {
                ASSERT_GT(curvePixelCount(b), 300);
            }
            EXPECT_EQ(unmatched(a, b).size(), 0);
            EXPECT_EQ(unmatched(b, a).size(), 0);
        }
    }
}

TEST(CurveReduction, DrawingLeavesTheDataAsTheyWere)
{
    for (const Shape shape : kShapes) {
        const Signal signal = makeSignal(shape, 50000);
        SCOPED_TRACE(signal.name);
        Canvas canvas(800, 300, false);
        const CurvePair curves(canvas.plot, signal);
        const QCPCurveDataContainer& data = *curves.reduced->data();
        const int count = data.size();
        const std::uint64_t sum = checksum(data);
        curves.reduced->setSelectable(QCP::stDataRange);
        curves.reduced->setSelection(QCPDataSelection(QCPDataRange(100, 20000)));
        canvas.render(curves.reduced);
        canvas.plot.xAxis->setRange(4, 4.5);
        canvas.render(curves.reduced);
        canvas.exported(curves.reduced, 2);
        QVariant details;
        curves.reduced->selectTest(QPointF(400, 150), false, &details);
        EXPECT_EQ(data.size(), count);
        EXPECT_EQ(checksum(data), sum);
        EXPECT_EQ(count, int(signal.keys.size()));
    }
}

TEST(CurveReduction, PointsChangedInPlaceAreDrawnInTheirNewOrder)
{
    const Signal signal = makeSignal(Shape::NoisySine, 50000);
    Canvas canvas(800, 300, false);
    const CurvePair curves(canvas.plot, signal);
    ASSERT_TRUE(curves.reduced->isSortedByKey());
    canvas.render(curves.reduced);

    // Sample numbers as parameters, as the plot builds the points of a time that is not
    // monotone; the container keeps its address, size and keys (the curve lets go of the points
    // it keeps, as before the plot writes a streaming window in place).
    curves.reduced->releasePoints();
    const QCPCurveData* before = &*curves.reduced->data()->constBegin();
    int i = 0;
    for (auto it = curves.reduced->data()->begin(); it != curves.reduced->data()->end();
         ++it, ++i) {
        it->t = i;
    }
    ASSERT_EQ(&*curves.reduced->data()->constBegin(), before);
    EXPECT_FALSE(curves.reduced->isSortedByKey());
    curves.reference->data()->set(curveData(signal, false), true);
    EXPECT_EQ(canvas.render(curves.reduced), canvas.render(curves.reference));
}

// The library's hit test of a plain curve is the reference for the points within the selection
// tolerance: the same distance and the same closest point.
TEST(CurveReduction, HitTestGivesTheLibrarysDistanceAndClosestPoint)
{
    struct Case
    {
        const char* name;
        Signal signal;
    };
    Signal sparse = makeSignal(Shape::SquareWithSpikes, 40);
    sparse.name = "sparse";
    for (std::size_t i = 0; i < sparse.keys.size(); ++i)
        sparse.values[i] = 3 * std::sin(double(i)) * (i % 7 == 3 ? 1.3 : 0.5);
    const Case cases[] = { { "square wave with spikes",
                               makeSignal(Shape::SquareWithSpikes, 20000) },
        { "NaN gaps", makeSignal(Shape::NanGaps, 20000) },
        { "noisy sine", makeSignal(Shape::NoisySine, 20000) }, { "sparse", sparse } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(800, 300, false);
        const CurvePair curves(canvas.plot, c.signal);
        canvas.render(curves.reduced);
        const double tolerance = canvas.plot.selectionTolerance();
        const QRect area = canvas.plot.axisRect()->rect();

        QVector<QPointF> positions;
        for (std::size_t i = 0; i < c.signal.keys.size(); ++i) {
            const double before = i > 0 ? c.signal.values[i - 1] : c.signal.values[i];
            const QPointF p = curves.reduced->coordsToPixels(c.signal.keys[i], c.signal.values[i]);
            // Tips of spikes and jumps, and the middle of their flanks, where the nearest sample
            // lies far away.
            if (std::abs(c.signal.values[i] - before) > 1 || c.signal.keys.size() < 100) {
                const QPointF b = curves.reduced->coordsToPixels(c.signal.keys[i], before);
                for (const QPointF& offset : { QPointF(0, 0), QPointF(2, 0), QPointF(-3, 1),
                         QPointF(0, -4), QPointF(0, 6), QPointF(1, 9) }) {
                    positions.append(p + offset);
                    positions.append((p + b) / 2 + offset);
                }
            }
        }
        Noise noise;
        for (int i = 0; i < 300; ++i) {
            positions.append(QPointF(area.center().x() + noise.next() * area.width() / 2,
                area.center().y() + noise.next() * area.height() / 2));
        }
        // Along the curve, slightly off it.
        for (int x = area.left() + 3; x < area.right(); x += 37) {
            double key = 0;
            double value = 0;
            curves.reduced->pixelsToCoords(QPointF(x, 0), key, value);
            const auto it = curves.reference->data()->findBegin(key, false);
            if (it != curves.reference->data()->constEnd() && !std::isnan(it->value))
                positions.append(
                    curves.reduced->coordsToPixels(it->key, it->value) + QPointF(0.5, 3));
        }

        int near = 0;
        for (const QPointF& pos : qAsConst(positions)) {
            if (!area.contains(pos.toPoint()))
                continue;
            SCOPED_TRACE(QStringLiteral("at %1, %2").arg(pos.x()).arg(pos.y()).toStdString());
            QVariant libraryDetails;
            QVariant details;
            const double expected = curves.reference->selectTest(pos, false, &libraryDetails);
            const double distance = curves.reduced->selectTest(pos, false, &details);
            EXPECT_EQ(curves.reduced->selectTest(pos, false), distance);
            if (expected >= 0 && expected < tolerance) {
                ++near;
                EXPECT_NEAR(distance, expected, 1e-6);
                EXPECT_EQ(
                    details.value<QCPDataSelection>(), libraryDetails.value<QCPDataSelection>());
            } else {
                EXPECT_GE(distance, tolerance) << expected;
            }
        }
        EXPECT_GT(near, 20);

        // Outside the axis rectangle and for a curve that cannot be selected: no hit.
        const QPointF outside(area.left() - 5, area.center().y());
        EXPECT_EQ(curves.reduced->selectTest(outside, false), -1);
        EXPECT_EQ(curves.reference->selectTest(outside, false), -1);
        curves.reduced->setSelectable(QCP::stNone);
        EXPECT_EQ(curves.reduced->selectTest(area.center(), true), -1);
    }
}

TEST(CurveReduction, AClickOnASpikesTipSelectsTheCurve)
{
    PlotView view(QStringLiteral("view"), 800, 500);
    std::vector<double> times;
    std::vector<double> values;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        times.push_back(20.0 * i / count);
        values.push_back(i == count / 3 ? 40 : std::sin(times.back()));
    }
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("spiky"), values } });
    const QSharedPointer<MyChannel> channel = view.show(QStringLiteral("spiky"));
    auto* curve = qobject_cast<MyCurve*>(curveOf(view.plot, *channel));
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->isSortedByKey());
    view.plot->xAxis->setRange(0, 20);
    view.render();

    const QPointF tip = curve->coordsToPixels(times[count / 3],
        values[count / 3] / std::pow(10, qobject_cast<MyAxis*>(curve->valueAxis())->getExponent()));
    const auto click = [&](const QPoint& pos) {
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, pos, view.plot->mapToGlobal(pos), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view.plot, &event);
        }
    };
    // Above the tip, beyond the tolerance: nothing there.
    click(QPoint(qRound(tip.x()), qRound(tip.y()) - 20));
    EXPECT_FALSE(curve->selected());
    click(QPoint(qRound(tip.x()), qRound(tip.y())));
    EXPECT_TRUE(curve->selected());
}

TEST(CurveReduction, AnSvgHoldsTheReducedPolyline)
{
    const Signal signal = makeSignal(Shape::SquareWithSpikes, 100000);
    Canvas canvas(800, 300, false);
    const CurvePair curves(canvas.plot, signal);
    // The coordinate pairs of the polylines in an SVG drawing of the plot.
    const auto svgPoints = [&](QCPAbstractPlottable* shown) {
        for (int i = 0; i < canvas.plot.plottableCount(); ++i)
            canvas.plot.plottable(i)->setVisible(canvas.plot.plottable(i) == shown);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(canvas.plot.size());
        svg.setViewBox(canvas.plot.rect());
        QCPPainter painter;
        painter.begin(&svg);
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        canvas.plot.toPainter(&painter, canvas.plot.width(), canvas.plot.height());
        painter.end();
        QVector<QPointF> points;
        const QString text = QString::fromUtf8(buffer.data());
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("points=\"([^\"]*)\"")).globalMatch(text);
        while (it.hasNext()) {
            for (const QString& pair :
                it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList xy = pair.split(QLatin1Char(','));
                if (xy.size() == 2)
                    points.append(QPointF(xy[0].toDouble(), xy[1].toDouble()));
            }
        }
        return points;
    };
    const QVector<QPointF> reduced = svgPoints(curves.reduced);
    const QVector<QPointF> reference = svgPoints(curves.reference);
    EXPECT_GT(reference.size(), 90000);
    // At most four points per pixel column.
    EXPECT_GT(reduced.size(), 800);
    EXPECT_LE(reduced.size(), 4 * 800);
    // The extremes of the line are the spikes' tips, as in the library's drawing.
    const auto yRange = [](const QVector<QPointF>& points) {
        double low = points.first().y();
        double high = low;
        for (const QPointF& p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        return std::make_pair(low, high);
    };
    EXPECT_NEAR(yRange(reduced).first, yRange(reference).first, 0.01);
    EXPECT_NEAR(yRange(reduced).second, yRange(reference).second, 0.01);
    EXPECT_NEAR(yRange(reduced).first, curves.reduced->coordsToPixels(0, 3.5).y(), 0.01);
}

TEST(CurveReduction, ColumnsKeepTheirFirstLowestHighestAndLastPoint)
{
    // One key unit per pixel: the axis rectangle's left edge is pixel 12.
    Canvas canvas(112, 100, false);
    canvas.plot.xAxis->setRange(0, 88);
    canvas.render(nullptr);
    auto* curve = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<QPointF> samples { { 0, 1 }, { 0.25, 5 }, { 0.5, -2 }, { 0.75, 0 }, { 1, 7 },
        { 1.5, 7 }, { 3.2, 2 }, { 3.4, nan }, { 3.5, nan }, { 3.6, 4 }, { 3.9, 3 }, { 50, 1 } };
    QVector<QCPCurveData> data;
    for (const QPointF& s : samples)
        data.append(QCPCurveData(s.x(), s.x(), s.y()));
    curve->data()->set(data, true);

    struct Row
    {
        const char* name;
        double scale;
        QVector<QVector<int>> columns;
    };
    const Row rows[] = {
        { "screen pixels", 1, { { 0, 1, 2, 3 }, { 4, 5 }, { 6 }, { 7 }, { 9, 10 }, { 11 } } },
        { "half pixels of an export at scale 2", 2,
            { { 0, 1 }, { 2, 3 }, { 4 }, { 5 }, { 6 }, { 7 }, { 9, 10 }, { 11 } } },
    };
    const auto text = [](const QPointF& p) {
        return std::isnan(p.y()) ? QStringLiteral("%1,gap").arg(p.x())
                                 : QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList expected;
        QVector<int> expectedColumns;
        for (const QVector<int>& column : row.columns) {
            expectedColumns.append(expected.size());
            for (const int i : column)
                expected.append(text(curve->coordsToPixels(samples[i].x(), samples[i].y())));
        }
        QVector<QPointF> points;
        QVector<int> columns;
        ASSERT_TRUE(curve->reduceLine(QCPDataRange(0, data.size()), row.scale, 0, points, columns));
        QStringList actual;
        for (const QPointF& p : qAsConst(points))
            actual.append(text(p));
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(columns, expectedColumns);
    }

    // Parameters that are not the keys: nothing is reduced.
    data[3].t = 0.7;
    curve->data()->set(data, true);
    EXPECT_FALSE(curve->isSortedByKey());
    QVector<QPointF> points;
    QVector<int> columns;
    EXPECT_FALSE(curve->reduceLine(QCPDataRange(0, data.size()), 1, 0, points, columns));
}

TEST(CurveReduction, ClippingCutsAtTheBorderAndLeavesGaps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        QVector<QPointF> points;
        std::vector<const char*> clipped;
    };
    const QString gap = QStringLiteral("gap");
    const Row rows[] = {
        { "inside", { { 1, 1 }, { 2, 2 }, { 3, 1 } }, { "1,1", "2,2", "3,1" } },
        { "out and back", { { 1, 1 }, { 20, 1 }, { 20, 5 }, { 1, 5 } },
            { "1,1", "10,1", "gap", "10,5", "1,5" } },
        { "from outside", { { -10, 5 }, { 5, 5 } }, { "0,5", "5,5" } },
        { "through", { { -5, 5 }, { 15, 5 } }, { "0,5", "10,5" } },
        { "beside", { { -5, -5 }, { -1, -1 } }, {} },
        { "diagonal into a corner", { { 20, 20 }, { 5, 5 } }, { "10,10", "5,5" } },
        { "NaN gap", { { 1, 1 }, { nan, nan }, { 2, 2 }, { 3, 3 } },
            { "1,1", "gap", "2,2", "3,3" } },
        { "infinite value", { { 1, 1 }, { 1, inf }, { 2, 2 } }, { "1,1", "gap", "2,2" } },
        { "single point", { { 4, 4 } }, { "4,4" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList actual;
        for (const QPointF& p : MyCurve::clipped(row.points, QRectF(0, 0, 10, 10)))
            actual.append(std::isnan(p.x()) ? gap : QStringLiteral("%1,%2").arg(p.x()).arg(p.y()));
        QStringList expected;
        for (const char* point : row.clipped)
            expected.append(QLatin1String(point));
        EXPECT_EQ(actual, expected);
    }
}

// The lines of a reduced line drawn on the screen: a pixel painted twice by an opaque pen looks as
// painted once, so a segment between the strokes of neighbouring columns is taken into them where
// its pixels lie in their columns. Drawing every segment is the reference; the rasterizer decides.
TEST(CurveReduction, SegmentsTakenIntoColumnStrokesChangeNoPixel)
{
    struct Case
    {
        const char* name;
        // The value of point k (0..3) of column c.
        std::function<double(int c, int k, Noise& noise)> value;
        // Points at the very edges of their columns and on half rows.
        bool edges;
        // Whether segments are taken into strokes at all (noise, steps from column to column).
        bool folds;
    };
    const Case cases[] = {
        { "noise a few pixels high", [](int, int, Noise& n) { return 150 + 4 * n.next(); }, false,
            true },
        { "noise tens of pixels high", [](int, int, Noise& n) { return 150 + 60 * n.next(); },
            false, true },
        { "edges and half rows",
            [](int, int, Noise& n) { return 150 + std::round(12 * n.next()) / 2; }, true, true },
        { "slow ramp",
            [](int c, int k, Noise& n) { return 60 + 0.6 * c + 0.2 * k + 0.3 * n.next(); }, false,
            false },
        { "steep ramp with noise",
            [](int c, int, Noise& n) { return 40 + 1.7 * (c % 120) + 2 * n.next(); }, true, true },
        { "square wave",
            [](int c, int k, Noise&) { return (c / 7) % 2 ? 100.5 : 180 + (k == 2 ? 30 : 0); },
            false, false },
    };
    const QRectF rect(0, 0, 400, 300);
    const QRectF inner = rect.adjusted(2, 1, -2, -3);
    for (const Case& test : cases) {
        Noise noise;
        QVector<QPointF> points;
        QVector<int> columns;
        for (int c = 10; c < 390; ++c) {
            columns.append(points.size());
            // Mostly several points (first, extremes, last), now and then a single one.
            const int count = c % 8 == 0 ? 1 : 2 + int((noise.next() + 1) * 1.5);
            for (int k = 0; k < count; ++k) {
                const double edgeX[] = { 0, 1.0 / 64, 0.5, 1 - 1.0 / 64 };
                const double dx =
                    test.edges ? edgeX[(k + c) % 4] : std::min(0.999, (noise.next() + 1) / 2);
                points.append(QPointF(c + dx, test.value(c, k, noise)));
            }
        }
        for (const QPoint shift : { QPoint(0, 0), QPoint(3, 5) }) {
            SCOPED_TRACE(QStringLiteral("%1, device shifted by %2,%3")
                             .arg(QLatin1String(test.name))
                             .arg(shift.x())
                             .arg(shift.y())
                             .toStdString());
            QImage images[2];
            int lineCounts[2] = {};
            for (const bool opaque : { false, true }) {
                QVector<QLineF> lines;
                QVector<QPointF> border;
                ASSERT_TRUE(MyCurve::columnLines(
                    points, columns, rect, inner, Qt::Horizontal, false, opaque, lines, border));
                EXPECT_TRUE(border.isEmpty());
                QImage& image = images[opaque ? 1 : 0];
                image = QImage(410, 310, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.translate(shift);
                QPen pen(QColor(20, 40, 200), 0);
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                painter.drawLines(lines);
                lineCounts[opaque ? 1 : 0] = lines.size();
            }
            EXPECT_GT(curvePixelCount(images[0]), 380);
            if (test.folds) {
                EXPECT_LT(lineCounts[1], lineCounts[0]);
            }
            QStringList differing;
            for (int y = 0; y < images[0].height(); ++y) {
                for (int x = 0; x < images[0].width(); ++x) {
                    if (images[0].pixel(x, y) != images[1].pixel(x, y))
                        differing.append(QStringLiteral("%1,%2").arg(x).arg(y));
                }
            }
            EXPECT_EQ(differing.size(), 0)
                << differing.mid(0, 10).join(QLatin1Char(' ')).toStdString();
        }
    }
}

namespace {

// The reduced line as text: one entry per point ("x,y", "gap" for a NaN value), "|" before every
// column, "refused" where the curve refuses to reduce.
QStringList reducedText(
    const MyCurve& curve, const QCPDataRange& range, double scale, double offset)
{
    QVector<QPointF> points;
    QVector<int> columns;
    if (!curve.reduceLine(range, scale, offset, points, columns))
        return { QStringLiteral("refused") };
    QStringList text;
    int column = 0;
    for (int i = 0; i < points.size(); ++i) {
        while (column < columns.size() && columns.at(column) == i) {
            text.append(QStringLiteral("|"));
            ++column;
        }
        const QPointF& p = points.at(i);
        text.append(std::isnan(p.y())
                ? QStringLiteral("gap")
                : QStringLiteral("%1,%2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17));
    }
    return text;
}

// Points of long columns: keys i / 100 over 300 key units on a plot 188 pixels wide.
struct LongData
{
    const char* name;
    QVector<QCPCurveData> points;
    bool refused = false;
};

std::vector<LongData> longData()
{
    constexpr int count = 30000;
    const auto base = [](const std::function<double(int)>& value) {
        QVector<QCPCurveData> data(count);
        for (int i = 0; i < count; ++i)
            data[i] = QCPCurveData(i / 100.0, i / 100.0, value(i));
        return data;
    };
    std::vector<LongData> rows;
    Noise noise;
    // Few levels: equal lowest and highest values in many blocks of a column, where the first
    // one counts.
    rows.push_back({ "levels with ties across blocks",
        base([&](int) { return std::round(3 * noise.next()); }) });
    {
        QVector<QCPCurveData> data = base([](int i) { return std::sin(i / 900.0); });
        for (const int edge : { 320, 3200, 6400, 12800, 25600 }) {
            data[edge - 1].value = 5;
            data[edge].value = -5;
            data[edge + 1].value = 5;
            data[edge + 33].value = -5;
        }
        rows.push_back({ "spikes at the ends of blocks", data });
    }
    {
        QVector<QCPCurveData> data = base([&](int) { return noise.next(); });
        for (const int i : { 1000, 1031, 1032, 1033, 6400, 6431, 20017 })
            data[i].value = kNaN;
        for (int i = 5000; i < 5100; ++i)
            data[i].value = kNaN;
        rows.push_back({ "NaN values inside long columns", data });
    }
    rows.push_back({ "signed zeros",
        base([](int i) { return i % 97 == 0 ? (i % 2 ? 1.0 : -1.0) : (i % 3 ? 0.0 : -0.0); }) });
    {
        QVector<QCPCurveData> data = base([&](int) { return noise.next(); });
        for (const int i : { 700, 4095, 4111, 17000 }) {
            std::swap(data[i].key, data[i + 1].key);
            std::swap(data[i].t, data[i + 1].t);
        }
        rows.push_back({ "keys out of order inside columns", data });
    }
    {
        QVector<QCPCurveData> data = base([&](int) { return noise.next(); });
        data[9000].t = 0;
        rows.push_back({ "a parameter that is not the key", data, true });
    }
    return rows;
}

} // namespace

// Columns of many points are read as blocks of points whose extremes the curve keeps, from the
// second time on; the points read one by one are the reference.
TEST(CurveReduction, ColumnsReadAsBlocksGiveThePointsReadOneByOne)
{
    Canvas canvas(212, 100, false);
    canvas.render(nullptr);
    struct View
    {
        const char* name;
        double lower;
        double upper;
        bool reversed;
        int begin;
        int endBefore;
        double scale;
        double offset;
    };
    const View views[] = { { "whole range", -1, 301, false, 0, 0, 1, 0 },
        { "part of the points at scale 1.5", -1, 301, false, 7, 5, 1.5, 0.25 },
        { "part of the range at scale 2", 40, 200, false, 3000, 12000, 2, 0 },
        { "reversed axis", -1, 301, true, 0, 0, 1, 0 },
        { "short columns", 100, 120, false, 9000, 17000, 1, 0 } };
    for (const LongData& row : longData()) {
        for (const View& view : views) {
            SCOPED_TRACE(std::string(row.name) + ", " + view.name);
            auto* curve = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
            curve->data()->set(row.points, true);
            canvas.plot.xAxis->setRange(view.lower, view.upper);
            canvas.plot.xAxis->setRangeReversed(view.reversed);
            const QCPDataRange range(view.begin, row.points.size() - view.endBefore);
            const QStringList first = reducedText(*curve, range, view.scale, view.offset);
            ASSERT_EQ(first.size() == 1 && first.at(0) == QLatin1String("refused"), row.refused);
            if (!row.refused) {
                ASSERT_GT(first.count(QStringLiteral("|")), view.endBefore == 0 ? 150 : 100);
            }
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(reducedText(*curve, range, view.scale, view.offset), first) << again;
            canvas.plot.removePlottable(curve);
        }
    }
    canvas.plot.xAxis->setRangeReversed(false);
}

// The points are read again where they changed after their blocks were made; letting go of them
// lets the container be written in place.
TEST(CurveReduction, ChangedPointsAreReadAgain)
{
    Canvas canvas(212, 100, false);
    canvas.plot.xAxis->setRange(-1, 301);
    canvas.render(nullptr);
    const QVector<QCPCurveData> before = longData().front().points;
    QVector<QCPCurveData> after = before;
    for (int i = 0; i < after.size(); ++i)
        after[i].value = std::cos(i / 700.0) * (i % 2 ? 1 : -1);
    after.first().value = before.first().value;
    after.last().value = before.last().value;

    struct Change
    {
        const char* name;
        std::function<void(MyCurve&)> apply;
        // Whether the container keeps its buffer.
        bool inPlace;
    };
    const auto writeValues = [&](MyCurve& curve) {
        int i = 0;
        for (auto it = curve.data()->begin(); it != curve.data()->end(); ++it, ++i)
            it->value = after[i].value;
    };
    const Change changes[] = {
        { "set anew with as many points and the same end keys",
            [&](MyCurve& curve) { curve.data()->set(after, true); }, false },
        { "values written in place", writeValues, false },
        { "values written in place after the curve let go of them",
            [&](MyCurve& curve) {
                curve.releasePoints();
                writeValues(curve);
            },
            true },
        { "points removed at the front",
            [&](MyCurve& curve) {
                writeValues(curve);
                curve.data()->removeBefore(50);
            },
            false },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto* curve = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
        // Points of the curve's own, as the plot gives them.
        curve->data()->set(QVector<QCPCurveData>(before.begin(), before.end()), true);
        const QCPDataRange whole(0, before.size());
        QStringList old;
        for (int k = 0; k < 3; ++k)
            old = reducedText(*curve, whole, 1, 0);
        const QCPCurveData* buffer = &*curve->data()->constBegin();
        change.apply(*curve);
        EXPECT_EQ(&*curve->data()->constBegin() == buffer, change.inPlace);

        // The reference: a curve that sees the changed points for the first time.
        auto* fresh = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
        fresh->data()->set(*curve->data());
        const QCPDataRange now(0, curve->data()->size());
        const QStringList expected = reducedText(*fresh, now, 1, 0);
        ASSERT_NE(expected, old);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(reducedText(*curve, now, 1, 0), expected) << k;
        canvas.plot.removePlottable(curve);
        canvas.plot.removePlottable(fresh);
    }
}

// A curve that reads its points from sample buffers draws, reduces and hit-tests them as a curve
// that holds the same points (values times the scale, parameters the keys) in its container,
// and holds none of its own. Keys out of order or NaN keys are refused: those curves take points.
TEST(CurveReduction, PointsReadFromSampleBuffersAreDrawnAsHeldPoints)
{
    const double scale = 1e-3;
    for (const Shape shape : kShapes) {
        Signal signal = makeSignal(shape, 100000);
        if (signal.steps)
            continue;
        SCOPED_TRACE(signal.name);
        std::vector<double> samples(signal.values.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = signal.values[i] / scale;
        QVector<QCPCurveData> held(int(samples.size()));
        for (int i = 0; i < held.size(); ++i)
            held[i] = QCPCurveData(signal.keys[std::size_t(i)], signal.keys[std::size_t(i)],
                samples[std::size_t(i)] * scale);

        Canvas canvas(800, 300, false);
        auto* holding = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
        holding->data()->set(held, true);
        auto* reading = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
        const bool taken =
            reading->setSamples(std::make_shared<const std::vector<double>>(signal.keys),
                std::make_shared<const std::vector<double>>(samples), scale);
        ASSERT_EQ(taken, signal.monotone);
        if (!taken) {
            EXPECT_EQ(reading->dataCount(), 0);
            continue;
        }
        EXPECT_TRUE(reading->data()->isEmpty());
        EXPECT_EQ(reading->dataCount(), holding->dataCount());
        for (QCPCurve* curve : { static_cast<QCPCurve*>(holding), static_cast<QCPCurve*>(reading) })
            curve->setPen(QPen(QColor(20, 40, 200), 1));

        for (const QCPRange& keys : { QCPRange(-0.2, 10.2), QCPRange(3.13, 3.97) }) {
            SCOPED_TRACE(keys.lower);
            canvas.plot.xAxis->setRange(keys);
            // The second drawing reads the blocks' extremes.
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(canvas.render(reading), canvas.render(holding)) << again;
            EXPECT_EQ(canvas.exported(reading, 1.5), canvas.exported(holding, 1.5));
            const QCPDataRange all(0, holding->dataCount());
            EXPECT_EQ(reducedText(*reading, all, 1, 0), reducedText(*holding, all, 1, 0));
            EXPECT_EQ(reading->findBegin(keys.lower), holding->findBegin(keys.lower));
            EXPECT_EQ(reading->findEnd(keys.upper, false), holding->findEnd(keys.upper, false));
        }
        bool found = false;
        bool heldFound = false;
        EXPECT_EQ(reading->getValueRange(found), holding->getValueRange(heldFound));
        EXPECT_EQ(found, heldFound);
        EXPECT_EQ(reading->getKeyRange(found), holding->getKeyRange(heldFound));

        const QRect area = canvas.plot.axisRect()->rect();
        Noise noise;
        for (int i = 0; i < 100; ++i) {
            const QPointF pos(area.center().x() + noise.next() * area.width() / 2,
                area.center().y() + noise.next() * area.height() / 2);
            QVariant details;
            QVariant heldDetails;
            EXPECT_EQ(reading->selectTest(pos, false, &details),
                holding->selectTest(pos, false, &heldDetails));
            EXPECT_EQ(details.value<QCPDataSelection>(), heldDetails.value<QCPDataSelection>());
        }
        const QRectF box(area.center() - QPointF(40, 30), area.center() + QPointF(40, 30));
        EXPECT_EQ(reading->selectTestRect(box, false), holding->selectTestRect(box, false));

        // An axis that changes its exponent sets the scale of what the curve reads.
        ASSERT_TRUE(reading->setSampleScale(1e3));
        EXPECT_EQ(MyCurve::pointsOf(reading).value(7), samples[7] * 1e3);
        // Let go of, the buffers leave an empty container.
        reading->releasePoints();
        EXPECT_EQ(reading->dataCount(), 0);
    }

    Canvas canvas(100, 100, false);
    MyCurve& curve = *new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
    const auto values = std::make_shared<const std::vector<double>>(3, 1.0);
    EXPECT_FALSE(curve.setSamples(
        std::make_shared<const std::vector<double>>(std::vector<double> { 0, kNaN, 2 }), values, 1));
    EXPECT_FALSE(curve.setSamples(
        std::make_shared<const std::vector<double>>(std::vector<double> { 0, 2, 1 }), values, 1));
    EXPECT_TRUE(curve.setSamples(
        std::make_shared<const std::vector<double>>(std::vector<double> { 0, 1, 1 }), values, 1));
    EXPECT_EQ(curve.dataCount(), 3);
}

// An axis's range over curves that read sample buffers comes from the span the curve found when
// it took them; the points read one by one are the reference.
TEST(CurveReduction, TheSpanOfSampleBuffersIsThatOfTheirFinitePoints)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        std::vector<double> keys;
        std::vector<double> values;
        double scale;
        // False where the span must be scanned for.
        bool known;
    };
    std::vector<double> keys(1000);
    std::vector<double> noisy(keys.size());
    Noise noise;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = 0.01 * double(i);
        noisy[i] = 3 * noise.next();
    }
    std::vector<double> gaps = noisy;
    for (const std::size_t i : { std::size_t(0), std::size_t(1), std::size_t(400), gaps.size() - 1 })
        gaps[i] = i == 1 ? kInf : i == 400 ? -kInf : kNaN;
    std::vector<double> endless = keys;
    endless.front() = -kInf;
    endless.back() = kInf;
    std::vector<double> huge = noisy;
    huge[10] = 1e300;
    const std::vector<Row> rows = {
        { "finite samples", keys, noisy, 1e-3, true },
        { "NaN and infinite values at the ends and inside", keys, gaps, 1, true },
        { "infinite keys at both ends", endless, noisy, 1, true },
        { "no finite value", keys, std::vector<double>(keys.size(), kNaN), 1, true },
        { "a value that scaling takes beyond the doubles", keys, huge, 1e10, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas canvas(100, 100, false);
        auto* curve = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
        ASSERT_TRUE(curve->setSamples(std::make_shared<const std::vector<double>>(row.keys),
            std::make_shared<const std::vector<double>>(row.values), row.scale));
        const MyCurve::Points points = MyCurve::pointsOf(curve);
        MyCurve::Points::Span span;
        ASSERT_EQ(points.knownSpan(span), row.known);
        if (!row.known)
            continue;
        bool any = false;
        double keyLo = kInf;
        double keyHi = -kInf;
        double valueLo = kInf;
        double valueHi = -kInf;
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            const double value = row.values[i] * row.scale;
            if (!std::isfinite(row.keys[i]) || !std::isfinite(value))
                continue;
            any = true;
            keyLo = std::min(keyLo, row.keys[i]);
            keyHi = std::max(keyHi, row.keys[i]);
            valueLo = std::min(valueLo, value);
            valueHi = std::max(valueHi, value);
        }
        ASSERT_EQ(span.any, any);
        if (any) {
            EXPECT_EQ(span.keyLo, keyLo);
            EXPECT_EQ(span.keyHi, keyHi);
            EXPECT_EQ(span.valueLo, valueLo);
            EXPECT_EQ(span.valueHi, valueHi);
        }
    }
    // Points of a container are scanned.
    Canvas canvas(100, 100, false);
    auto* held = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
    held->data()->set(QVector<QCPCurveData> { { 0, 0, 1 }, { 1, 1, 2 } }, true);
    MyCurve::Points::Span span;
    EXPECT_FALSE(MyCurve::pointsOf(held).knownSpan(span));
}

// A curve of a million samples or more gets its blocks made side by side before its first draw;
// what it draws from them is what the points read one by one give.
TEST(CurveReduction, BlocksMadeBeforeTheFirstDrawGiveThePointsReadOneByOne)
{
    constexpr int kCount = (1 << 20) + 777;
    std::vector<double> keys(kCount);
    std::vector<double> values(kCount);
    QVector<QCPCurveData> held(kCount);
    Noise noise;
    for (int i = 0; i < kCount; ++i) {
        keys[std::size_t(i)] = 10.0 * i / kCount;
        values[std::size_t(i)] = i % 50000 < 40 ? kNaN : std::sin(i / 9000.0) + noise.next();
        held[i] = QCPCurveData(keys[std::size_t(i)], keys[std::size_t(i)], values[std::size_t(i)]);
    }
    Canvas canvas(800, 300, false);
    auto* holding = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
    holding->data()->set(held, true);
    auto* reading = new MyCurve(canvas.plot.xAxis, canvas.plot.yAxis);
    ASSERT_TRUE(reading->setSamples(std::make_shared<const std::vector<double>>(keys),
        std::make_shared<const std::vector<double>>(values), 1));
    for (QCPCurve* curve : { static_cast<QCPCurve*>(holding), static_cast<QCPCurve*>(reading) })
        curve->setPen(QPen(QColor(20, 40, 200), 1));
    canvas.plot.xAxis->setRange(-0.2, 10.2);
    canvas.render(nullptr);
    reading->setVisible(true);
    MyCurve::prepareBlocks({ reading });
    // The container's curve reads its points one by one the first time.
    const QImage expected = canvas.render(holding);
    EXPECT_EQ(canvas.render(reading), expected);
    for (const QCPDataRange& range :
        { QCPDataRange(0, kCount), QCPDataRange(12345, kCount - 54321) }) {
        SCOPED_TRACE(range.begin());
        EXPECT_EQ(reducedText(*reading, range, 1, 0), reducedText(*holding, range, 1, 0));
    }
}
