#include "PlotTestSupport.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every test of this binary measures text in one fixed font, whatever the platform's default.
class FixedFont : public ::testing::Environment
{
public:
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
    plot->setDataSource(source);
    plot->setAntialiasedElements(QCP::AntialiasedElements(QCP::aeAll) & ~QCP::aePlottables);
    plot->setNotAntialiasedElements(QCP::aePlottables);
    plot->setBackground(QBrush(Qt::black));
    plot->addLayer(
        QStringLiteral("front"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    plot->setInteraction(QCP::iRangeDrag);
    plot->setInteraction(QCP::iRangeZoom);
    plot->setInteraction(QCP::iSelectPlottables);
    plot->setInteraction(QCP::iSelectAxes);
    plot->axisRect()->setRangeDragAxes(plot->xAxis, nullptr);
    plot->xAxis->setLabel(QStringLiteral("t [s]"));
    plot->xAxis->setRange(0, 20.0);
    plot->xAxis->setNumberPrecision(15);
    plot->setAutoFillBackground(true);
    plot->setForeground(Qt::white);
    plot->setLineWidth(1.0);
}

PlotView::PlotView(const QString& title, int width, int height)
    : source(QStringLiteral("src"))
    , dock(std::make_unique<MyDockWidget>(title))
{
    plot = new MyCustomPlot(dock.get());
    dock->setPlot(plot);
    preparePlot(plot, &source);
    dock->resize(width, height);
    plot->setGeometry(0, 0, width, height);
    QResizeEvent resize(QSize(width, height), QSize());
    QApplication::sendEvent(plot, &resize);
}

PlotView::~PlotView() = default;

QSharedPointer<MyChannel> PlotView::channel(
    const QString& name, const std::vector<double>& values, const QString& unit)
{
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
    MyAxis* axis = plot->addAxis();
    QVector<MyAxisLabel> labels;
    for (const QSharedPointer<MyChannel>& channel : shown)
        labels.append(MyAxisLabel(channel, QRect()));
    axis->setLabels(labels);
    return axis;
}

QImage PlotView::render()
{
    plot->replot();
    plot->replot();
    return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor pixelAt(const QImage& image, const QPoint& p)
{
    return QColor(image.pixel(p));
}

bool nearColor(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
