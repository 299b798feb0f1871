#pragma once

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

#include <memory>
#include <vector>

// What the controller does to every new plot before it is used (antialiasing, background, the
// layer "front", interactions, range dragging on the time axis only, the time axis "t [s]" from
// 0 to 20, white foreground), on top of the plot's own construction, with line width 1.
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
    // The view as drawn now (after two replots, so that labels are laid out for the final
    // geometry).
    QImage render();

    TestSource source;
    QVector<QSharedPointer<MyChannel>> channels;
    std::unique_ptr<MyDockWidget> dock;
    MyCustomPlot* plot = nullptr;
};

// The colour of pixel p of image, as r, g, b.
QColor pixelAt(const QImage& image, const QPoint& p);
// Whether two colours differ by at most tolerance in each of red, green and blue.
bool nearColor(const QColor& a, const QColor& b, int tolerance);
