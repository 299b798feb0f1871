/*
 * Builds an offscreen plot view for tests, feeds its test source, wraps the channel evaluator, and
 * reads back curves, cursor records and pixels. A PlotView makes a dock that owns its plot,
 * prepares and sizes the plot, and keeps strong references to the channels it creates. The feed
 * method hands IOs to the source, and the connection made in preparePlot forwards the source's
 * dataChanged to the plot synchronously. A HookedEvaluator installs itself as the evaluator
 * instance for its lifetime, so instances must be destroyed in reverse order of creation. A global
 * test environment fixes the application font before any test runs.
 */
#include "PlotTestSupport.h"

#include "MyCurve.h"

#include "NumberFormat.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Every test of this binary measures text in one fixed font, whatever the platform's default.
class FixedFont : public ::testing::Environment
{
public:
    // Registered through AddGlobalTestEnvironment, this runs once before the first test, so every
    // text measurement, label layout and pixel check uses the same font metrics.
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
    }
};

::testing::Environment* const sFont = ::testing::AddGlobalTestEnvironment(new FixedFont);

} // namespace

void preparePlot(MyCustomPlot* plot, DataSource* source)
{
    plot->setUpView(source, 1.0);
    // With DirectConnection the plot refreshes inside the source's emit, so when feed returns the
    // plot already holds the new data.
    QObject::connect(
        source, &DataSource::dataChanged, plot,
        [plot](DataSource* changed) { plot->dataChanged(changed != nullptr); },
        Qt::DirectConnection);
}

PlotView::PlotView(const QString& title, int width, int height)
    : source(QStringLiteral("src"))
    , dock(std::make_unique<MyDockWidget>(title))
{
    // The plot is a Qt child of the dock, so it is deleted along with the dock.
    plot = new MyCustomPlot(dock.get());
    dock->setPlot(plot);
    preparePlot(plot, &source);
    dock->resize(width, height);
    // The dock is never shown, so no layout sizes the plot; the geometry is set here and the
    // resize event lets the plot react as if it had been laid out.
    plot->setGeometry(0, 0, width, height);
    QResizeEvent resize(QSize(width, height), QSize());
    QApplication::sendEvent(plot, &resize);
}

// Members are destroyed in reverse declaration order: the dock, and with it the plot, goes first,
// then the channels, then the source they refer to.
PlotView::~PlotView() = default;

QSharedPointer<MyChannel> PlotView::channel(
    const QString& name, const std::vector<double>& values, const QString& unit)
{
    // Storing the pointer in channels is what keeps the channel alive; the returned pointer is the
    // stored one.
    channels.append(looseChannel(name, values, unit));
    return channels.last();
}

QSharedPointer<MyChannel> PlotView::looseChannel(
    const QString& name, const std::vector<double>& values, const QString& unit)
{
    auto io = QSharedPointer<MyIO>::create(&source, name, IOType::Double, unit, values);
    return QSharedPointer<MyChannel>::create(io);
}

MyAxis* PlotView::axisWith(const QVector<QSharedPointer<MyChannel>>& shown)
{
    // Each label starts with an empty rectangle.
    MyAxis* axis = plot->addAxis();
    QVector<MyAxisLabel> labels;
    for (const QSharedPointer<MyChannel>& channel : shown)
        labels.append(MyAxisLabel(channel, QRect()));
    axis->setLabels(labels);
    return axis;
}

void PlotView::feed(const std::vector<std::pair<QString, std::vector<double>>>& ios)
{
    // All IOs are built without a unit and handed to the source in a single append call.
    std::vector<MyIO> list;
    for (const auto& io : ios)
        list.emplace_back(&source, io.first, IOType::Double, QString(), io.second);
    source.append(list);
}

QSharedPointer<MyChannel> PlotView::sourceChannel(const QString& name)
{
    const QSharedPointer<MyIO> io = source.getIO(name);
    // If the source has no IO of that name, nothing is stored and a null pointer is returned.
    if (!io)
        return {};
    channels.append(QSharedPointer<MyChannel>::create(io));
    return channels.last();
}

QSharedPointer<MyChannel> PlotView::show(const QString& name)
{
    const QSharedPointer<MyChannel> channel = sourceChannel(name);
    // Only a channel that was found is added to the plot; an unknown name leaves the plot
    // untouched.
    if (channel)
        plot->addIO(channel, false, nullptr);
    return channel;
}

QImage PlotView::render()
{
    plot->replot();
    plot->replot();
    // Converting to RGB32 gives one fixed pixel format, so pixel comparisons do not depend on the
    // format grab produces.
    return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

HookedEvaluator::HookedEvaluator()
    : mInner(ChannelEvaluator::instance())
{
    setInstance(this);
}

HookedEvaluator::~HookedEvaluator()
{
    setInstance(mInner);
}

bool HookedEvaluator::evaluate(MyChannel& channel, const QString& function, bool progress)
{
    // Re-entry from the hook or from the inner evaluator raises depth, so one nested evaluation
    // makes deepest 2. The records are taken before delegating, so they exist even when the inner
    // evaluation returns false.
    ++depth;
    deepest = std::max(deepest, depth);
    evaluated << channel.getId();
    formulas << function;
    if (during)
        during(channel);
    const bool result = mInner->evaluate(channel, function, progress);
    --depth;
    return result;
}

void expectNumberTexts(const std::vector<NumberRow>& rows)
{
    for (const NumberRow& row : rows) {
        // The expected text is used as the trace, so a failing row is identified by its text.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(NumberFormat(row.value, row.format, row.precision, row.group),
            QString::fromLatin1(row.text));
    }
}

QVector<QCPCurveData> curveData(const QCPCurve* curve)
{
    return MyCurve::pointsOf(curve).data();
}

QStringList curvePoints(const QCPCurve* curve)
{
    QStringList points;
    const QVector<QCPCurveData> shown = curveData(curve);
    // The 'g' format with 15 digits drops trailing zeros, so t 0.5, key 0.5 and value 1 print as
    // "0.5:0.5:1".
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        points << QStringLiteral("%1:%2:%3")
                      .arg(it->t, 0, 'g', 15)
                      .arg(it->key, 0, 'g', 15)
                      .arg(it->value, 0, 'g', 15);
    return points;
}

QCPCurve* curveOf(MyCustomPlot* plot, const MyChannel& channel)
{
    for (int i = 0; i < plot->plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(plot->plottable(i));
        // A curve matches when its name is the channel id in decimal, the same naming the tests
        // give curves; the first match wins.
        if (curve && curve->name() == QString::number(channel.getId()))
            return curve;
    }
    return nullptr;
}

const CursorPoint* cursorsOf(MyCustomPlot* plot)
{
    const CursorPoint* cursors = nullptr;
    // The lambda captures a local by reference, so it is disconnected before returning. If
    // drawCursors emits nothing, the result stays null.
    const QMetaObject::Connection connection = QObject::connect(plot, &MyCustomPlot::cursorChanged,
        [&cursors](MyCustomPlot*, const CursorPoint* first) { cursors = first; });
    plot->drawCursors();
    QObject::disconnect(connection);
    return cursors;
}

QPoint pixelOf(MyCustomPlot* plot, QCPAxis* valueAxis, double key, double value)
{
    // The key always maps through the plot's time axis and the value through the given axis, each
    // rounded to the nearest pixel.
    return QPoint(qRound(plot->xAxis->coordToPixel(key)), qRound(valueAxis->coordToPixel(value)));
}

QColor pixelAt(const QImage& image, const QPoint& p)
{
    return QColor(image.pixel(p));
}

bool nearColor(const QColor& a, const QColor& b, int tolerance)
{
    // Alpha is ignored. For example, (250, 60, 60) is near (255, 63, 63) at tolerance 10.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

void feedSpeedAnd(PlotView& view, const QString& name, const std::function<double(int)>& second)
{
    std::vector<double> times, speeds, others;
    // An inclusive bound of 40 gives 41 samples: times 0, 0.5, … 20, and speed equal to the index.
    for (int i = 0; i <= 40; ++i) {
        times.push_back(i * 0.5);
        speeds.push_back(i);
        others.push_back(second(i));
    }
    view.feed(
        { { QStringLiteral("t"), times }, { QStringLiteral("speed"), speeds }, { name, others } });
}
