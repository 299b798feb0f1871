#pragma once

#include "ChannelEvaluator.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyChannel.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "TestSupport.h"

#include <qcustomplot.h>

#include <QImage>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What the controller does to every new plot before it is used (the source, a time IO "t" in it
// when it has none, the time channel over it, antialiasing, background, the layer "front",
// interactions, range dragging on the time axis only, the time axis "t [s]" from 0 to 20, white
// foreground, line width 1, and the source's data changes reaching the plot directly), on top of
// the plot's own construction.
void preparePlot(MyCustomPlot* plot, DataSource* source);

// A view as the controller builds it: a dock with the title and a plot in it, prepared as above
// and sized (at least 400 pixels wide). The dock is not shown and not selected.
class PlotView
{
public:
    explicit PlotView(
        const QString& title = QStringLiteral("view"), int width = 800, int height = 500);
    ~PlotView();
    PlotView(const PlotView&) = delete;
    PlotView& operator=(const PlotView&) = delete;

    // A channel over an IO of the view's source with these samples; the view keeps it alive
    // (labels and the plot hold channels weakly).
    QSharedPointer<MyChannel> channel(
        const QString& name, const std::vector<double>& values, const QString& unit = QString());
    // The same, kept alive only by the caller.
    QSharedPointer<MyChannel> looseChannel(
        const QString& name, const std::vector<double>& values, const QString& unit = QString());
    // A value axis with a label for each channel.
    MyAxis* axisWith(const QVector<QSharedPointer<MyChannel>>& shown);
    // Hands IOs to the view's source as a live source does ("t" extends its time IO, an IO of a
    // known name extends that one); the source reports the change, and the plot refreshes.
    void feed(const std::vector<std::pair<QString, std::vector<double>>>& ios);
    // A channel over the source's IO name, as a view shows it (the view keeps it alive).
    QSharedPointer<MyChannel> sourceChannel(const QString& name);
    // The same, shown by the plot on a matching or new axis.
    QSharedPointer<MyChannel> show(const QString& name);
    // The view as drawn now (after two replots, so that labels are laid out for the final
    // geometry).
    QImage render();

    TestSource source;
    QVector<QSharedPointer<MyChannel>> channels;
    std::unique_ptr<MyDockWidget> dock;
    MyCustomPlot* plot = nullptr;
};

// Runs a hook inside every evaluation and then the evaluator installed before it (the formula
// engine), recording the evaluated channels and formulas and how deeply evaluations nest.
class HookedEvaluator : public ChannelEvaluator
{
public:
    HookedEvaluator();
    ~HookedEvaluator() override;

    bool evaluate(MyChannel& channel, const QString& function, bool progress) override;

    static void markWorking(MyChannel& channel, bool working) { setWorking(channel, working); }

    std::function<void(MyChannel&)> during;
    QList<int> evaluated;
    QStringList formulas;
    int depth = 0;
    int deepest = 0;

private:
    ChannelEvaluator* mInner;
};

// A text NumberFormat gives in the system locale.
struct NumberRow
{
    double value;
    char format;
    int precision;
    bool group;
    const char* text;
};
void expectNumberTexts(const std::vector<NumberRow>& rows);

// The points of a curve as "t:key:value" texts, for readable comparisons.
QStringList curvePoints(const QCPCurve* curve);
// The points a curve shows, whether it holds them or reads them from sample buffers.
QVector<QCPCurveData> curveData(const QCPCurve* curve);
// The curve of channel in plot, or null.
QCPCurve* curveOf(MyCustomPlot* plot, const MyChannel& channel);

// The plot's two cursor records, as its cursorChanged signal hands them out (after a fresh
// drawing).
const CursorPoint* cursorsOf(MyCustomPlot* plot);
// The pixel point of (key, value) on the time axis and a value axis.
QPoint pixelOf(MyCustomPlot* plot, QCPAxis* valueAxis, double key, double value);

// The colour of pixel p of image, as r, g, b.
QColor pixelAt(const QImage& image, const QPoint& p);
// Whether two colours differ by at most tolerance in each of red, green and blue.
bool nearColor(const QColor& a, const QColor& b, int tolerance);

// The "Δ" between a cursor text's value and its difference to the other cursor.
inline const QChar deltaSign(0x0394);

// Feeds the view's source 41 samples over 0..20 s (every 0.5 s): "t", "speed" = i (0..40) and
// the IO name with second(i), i being the sample number.
void feedSpeedAnd(PlotView& view, const QString& name, const std::function<double(int)>& second);
