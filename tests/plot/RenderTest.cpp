// A whole plot drawn offscreen: two value axes with channel labels, the time axis and a step
// curve. The picture is also written as a PNG file for a look by eye.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"
#include "XAxis.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

TEST(PlotPicture, TwoAxesTimeAxisAndStepCurve)
{
    PlotView view(QStringLiteral("run.pad"), 800, 500);
    MyCustomPlot* plot = view.plot;

    std::vector<double> level;
    std::vector<double> pressure;
    for (int i = 0; i <= 40; ++i) {
        level.push_back((i / 5) % 3);
        pressure.push_back(1500 + 800 * std::sin(i / 6.0));
    }
    const QSharedPointer<MyChannel> gear = view.channel(QStringLiteral("Gear"), level);
    const QSharedPointer<MyChannel> pump =
        view.channel(QStringLiteral("Pump pressure"), pressure, QStringLiteral("bar"));
    gear->setColor(QColor(0, 200, 0), false);
    pump->setColor(QColor(255, 63, 63), false);

    MyAxis* outer = view.axisWith({ pump });
    MyAxis* inner = view.axisWith({ gear });
    outer->setExponent(3);

    auto* pumpCurve = new QCPCurve(plot->xAxis, outer);
    auto* gearCurve = new DiscreteCurve(plot->xAxis, inner, false);
    pumpCurve->setName(QString::number(pump->getId()));
    gearCurve->setName(QString::number(gear->getId()));
    for (int i = 0; i <= 40; ++i) {
        const double t = i * 0.5;
        pumpCurve->addData(t, t, pressure[i] / 1000);
        gearCurve->addData(t, t, level[i]);
    }
    pumpCurve->setPen(QPen(pump->getColor(), 1));
    gearCurve->setPen(QPen(gear->getColor(), 1));
    inner->setRange(-0.5, 2.5);
    static_cast<XAxis*>(plot->xAxis)->setExponent(-3);

    const QImage image = view.render();
    EXPECT_EQ(image.size(), plot->size());
    EXPECT_EQ(image.size(), QSize(800, 500));

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 10);

    // The step curve's colour appears inside the plot area, the pump curve's too.
    const QRect area = plot->axisRect()->rect();
    int green = 0;
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            green += nearColor(c, QColor(0, 200, 0), 10) ? 1 : 0;
            red += nearColor(c, QColor(255, 63, 63), 10) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 100);
    EXPECT_GT(red, 100);

    // Newest value axis innermost, each with the box of its label.
    EXPECT_EQ(plot->axisRect()->axes(QCPAxis::atLeft), (QList<QCPAxis*> { inner, outer }));
    EXPECT_EQ(inner->getPainter()->labelSelectionBoxes().size(), 1);
    EXPECT_EQ(outer->getPainter()->labelSelectionBoxes().size(), 1);
    EXPECT_FALSE(outer->getPainter()->exponentBox().isEmpty());

    const QString folder = QStringLiteral(SCOPELIX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/plot-two-axes-step-curve.png");
    ASSERT_TRUE(image.save(file));
    std::cout << "picture: " << file.toStdString() << std::endl;
}
