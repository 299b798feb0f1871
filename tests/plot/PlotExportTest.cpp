// Pictures of a plot: size and scale, the export style in the picture and the screen style after
// it, SVG files and exports that cannot be made.

#include "MessageCapture.h"
#include "PlotTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor curveColour(255, 63, 63);

// Whether a pixel within radius of p has about colour.
bool colourNear(const QImage& image, const QPoint& p, const QColor& colour, int radius)
{
    for (int y = p.y() - radius; y <= p.y() + radius; ++y) {
        for (int x = p.x() - radius; x <= p.x() + radius; ++x) {
            if (image.valid(x, y) && nearColor(QColor(image.pixel(x, y)), colour, 10))
                return true;
        }
    }
    return false;
}

// Whether a pixel within radius of p is clearly red (the curve's colour, maybe darkened).
bool redNear(const QImage& image, const QPoint& p, int radius)
{
    for (int y = p.y() - radius; y <= p.y() + radius; ++y) {
        for (int x = p.x() - radius; x <= p.x() + radius; ++x) {
            if (!image.valid(x, y))
                continue;
            const QColor c(image.pixel(x, y));
            if (c.red() > 80 && c.red() > 2 * c.green() + 20 && c.red() > 2 * c.blue() + 20)
                return true;
        }
    }
    return false;
}

QPoint scaled(const QPoint& p, double scale)
{
    return QPoint(qRound(p.x() * scale), qRound(p.y() * scale));
}

// What the plot looks like while it is drawn: recorded at every replot.
struct StyleSeen
{
    QColor background;
    QColor axis;
    double curveWidth = 0;
    bool boldLabels = false;
    bool boldTicks = false;
    QColor grid;
};

// A view with speed = 10 t over 0..20 s, drawn in the palette's first colour on one axis.
class Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<double> times;
        std::vector<double> speed;
        for (int i = 0; i <= 40; ++i) {
            times.push_back(i * 0.5);
            speed.push_back(i * 5.0);
        }
        view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("speed"), speed } });
        channel = view.show(QStringLiteral("speed"));
        axis = qobject_cast<MyAxis*>(view.plot->axisRect()->axes(QCPAxis::atLeft).first());
        view.render();
    }

    // Records the style of every replot while the returned connection lives.
    QMetaObject::Connection watchStyle(QVector<StyleSeen>& seen)
    {
        MyCustomPlot* plot = view.plot;
        return QObject::connect(plot, &QCustomPlot::beforeReplot, [plot, &seen] {
            QCPAbstractPlottable* curve = plot->plottable(0);
            seen.append({ plot->backgroundBrush().color(), plot->xAxis->basePen().color(),
                curve->pen().widthF(), plot->xAxis->labelFont().bold(),
                plot->xAxis->tickLabelFont().bold(), plot->xAxis->grid()->pen().color() });
        });
    }

    // The screen style a plot with these colour attributes shows.
    void expectScreenStyle(const QColor& background, const QColor& axisColour)
    {
        MyCustomPlot* plot = view.plot;
        EXPECT_EQ(plot->backgroundBrush().color(), background);
        for (QCPAxis* each : plot->axisRect()->axes()) {
            EXPECT_EQ(each->basePen().color(), axisColour);
            EXPECT_EQ(each->basePen().widthF(), 1.0);
            EXPECT_EQ(each->tickLabelColor(), axisColour);
            EXPECT_FALSE(each->labelFont().bold());
            EXPECT_FALSE(each->tickLabelFont().bold());
        }
        EXPECT_EQ(plot->plottable(0)->pen().widthF(), 1.0);
        EXPECT_EQ(plot->plottable(0)->pen().color(), curveColour);
        EXPECT_EQ(plot->xAxis->grid()->pen().style(), Qt::DashLine);
    }

    PlotView view;
    QSharedPointer<MyChannel> channel;
    MyAxis* axis = nullptr;
};

} // namespace

TEST_F(Export, SizeAndScale)
{
    MyCustomPlot* plot = view.plot;
    // The curve's point at 5 s on screen; the export at scale 2 lays the plot out as on this
    // 800 by 500 widget and paints it twice as large.
    const QPoint onScreen = pixelOf(plot, axis, 5, 50);
    const QPoint offCurve = pixelOf(plot, axis, 15, 20);
    struct Row
    {
        const char* name;
        QSize size;
        double scale;
        QSize expected;
    };
    const Row rows[] = {
        { "widget_size", QSize(800, 500), 1.0, QSize(800, 500) },
        { "twice", QSize(1600, 1000), 2.0, QSize(1600, 1000) },
        { "zero_width_takes_the_widget", QSize(0, 300), 1.0, QSize(800, 500) },
        { "zero_height_takes_the_widget", QSize(300, 0), 1.0, QSize(800, 500) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = plot->getPixmap(row.size, false, 1.0, row.scale).toImage();
        ASSERT_EQ(image.size(), row.expected);
        EXPECT_TRUE(colourNear(image, scaled(onScreen, row.scale), curveColour, 2));
        EXPECT_FALSE(colourNear(image, scaled(offCurve, row.scale), curveColour, 2));
        // The widget's own layout is back.
        EXPECT_EQ(plot->viewport(), plot->rect());
        EXPECT_EQ(pixelOf(plot, axis, 5, 50), onScreen);
    }
}

TEST_F(Export, StyleInThePictureOnly)
{
    MyCustomPlot* plot = view.plot;
    struct Row
    {
        const char* name;
        bool transparent;
        double width;
        QColor style;
        bool bold;
    };
    const Row rows[] = {
        { "opaque_thin", false, 1.0, QColor(Qt::white), false },
        { "opaque_bold", false, 1.5, QColor(Qt::white), true },
        { "transparent_thick", true, 3.0, QColor(Qt::black), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVector<StyleSeen> seen;
        const QMetaObject::Connection watching = watchStyle(seen);
        const QImage image =
            plot->getPixmap(QSize(800, 500), row.transparent, row.width, 1.0).toImage();
        QObject::disconnect(watching);
        ASSERT_FALSE(image.isNull());

        // The first replot lays the picture out in the export style.
        ASSERT_GE(seen.size(), 2);
        EXPECT_EQ(seen.first().axis, row.style);
        EXPECT_EQ(seen.first().curveWidth, row.width);
        EXPECT_EQ(seen.first().boldLabels, row.bold);
        EXPECT_EQ(seen.first().boldTicks, row.bold);
        QColor grid = row.style;
        grid.setAlphaF(0.5);
        EXPECT_EQ(seen.first().grid, grid);
        EXPECT_EQ(
            seen.first().background, row.transparent ? QColor(Qt::transparent) : QColor(Qt::black));

        // The corner of the picture shows the background.
        const QColor corner = image.pixelColor(2, 2);
        if (row.transparent) {
            EXPECT_EQ(corner.alpha(), 0);
        } else {
            EXPECT_EQ(corner.alpha(), 255);
            EXPECT_TRUE(nearColor(corner, Qt::black, 0));
        }
        // The time axis's base line in the style colour, at the bottom of the axis rectangle.
        const QRect area = plot->axisRect()->rect();
        EXPECT_TRUE(colourNear(image, QPoint(area.center().x(), area.bottom()), row.style, 2));

        // The last replot is the screen's again.
        EXPECT_EQ(seen.last().axis, QColor(Qt::white));
        EXPECT_EQ(seen.last().curveWidth, 1.0);
        EXPECT_FALSE(seen.last().boldLabels);
        expectScreenStyle(QColor(Qt::black), QColor(Qt::white));
    }
}

TEST_F(Export, ScreenStyleFollowsTheColourAttributes)
{
    MyCustomPlot* plot = view.plot;
    // A white background turns the white axes black.
    ASSERT_TRUE(plot->setAttribute(QStringLiteral("Background Color"), QStringLiteral("#ffffff")));
    ASSERT_FALSE(plot->getPixmap(QSize(400, 300), true, 2.0, 1.0).isNull());
    expectScreenStyle(QColor(Qt::white), QColor(Qt::black));
    const QImage screen = view.render();
    EXPECT_TRUE(nearColor(screen.pixelColor(2, 2), Qt::white, 0));

    // Also after an export that could not be made.
    EXPECT_TRUE(plot->getPixmap(QSize(400, 300), false, 2.0, 0.0).isNull());
    EXPECT_TRUE(plot->getPixmap(QSize(400, 300), false, 2.0, std::nan("")).isNull());
    EXPECT_TRUE(plot->getPixmap(QSize(10, 10), false, 2.0, 100.0).isNull());
    expectScreenStyle(QColor(Qt::white), QColor(Qt::black));
}

TEST_F(Export, SvgFile)
{
    MyCustomPlot* plot = view.plot;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plot.svg"));
    ASSERT_TRUE(plot->saveSvg(path, QSize(800, 500), false, 1.0, 1.0));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    EXPECT_TRUE(svg.contains("<title>Scopelix SVG</title>"));
    EXPECT_TRUE(svg.contains("An SVG drawing created by the Scopelix SVG Generator"));

    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 800, 500));
    QImage image(800, 500, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 3);
    EXPECT_TRUE(nearColor(image.pixelColor(2, 2), Qt::black, 0));
    // The renderer smooths the curve: its pixels are shades of its colour on the background.
    EXPECT_TRUE(redNear(image, pixelOf(plot, axis, 5, 50), 2));
    EXPECT_FALSE(redNear(image, pixelOf(plot, axis, 15, 20), 2));
    expectScreenStyle(QColor(Qt::black), QColor(Qt::white));
}

TEST_F(Export, SvgThatCannotBeWritten)
{
    MyCustomPlot* plot = view.plot;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MessageCapture log;
    EXPECT_FALSE(plot->saveSvg(
        dir.filePath(QStringLiteral("missing/plot.svg")), QSize(800, 500), true, 2.0, 1.0));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Cannot write the SVG file")), 1);
    expectScreenStyle(QColor(Qt::black), QColor(Qt::white));

    // A picture that cannot be drawn leaves the file that was there.
    const QString path = dir.filePath(QStringLiteral("old.svg"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EXPECT_FALSE(plot->saveSvg(path, QSize(800, 500), false, 1.0, 0.0));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("old.svg") });
    expectScreenStyle(QColor(Qt::black), QColor(Qt::white));
}
