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

// The curves are built by hand on axes from axisWith, not through addIO, and each is named after
// its channel's id.
TEST(PlotPicture, TwoAxesTimeAxisAndStepCurve)
{
    PlotView view(QStringLiteral("run.pad"), 800, 500);
    MyCustomPlot* plot = view.plot;

    std::vector<double> level;
    std::vector<double> pressure;
    for (int i = 0; i <= 40; ++i) {
        // Integer division steps the gear level every five samples through 0, 1, 2 and back to 0:
        // samples 0–4 give 0, 5–9 give 1, 10–14 give 2 and 15–19 give 0. Pressure stays between
        // 700 and 2300.
        level.push_back((i / 5) % 3);
        pressure.push_back(1500 + 800 * std::sin(i / 6.0));
    }
    const QSharedPointer<MyChannel> gear = view.channel(QStringLiteral("Gear"), level);
    const QSharedPointer<MyChannel> pump =
        view.channel(QStringLiteral("Pump pressure"), pressure, QStringLiteral("bar"));
    gear->setColor(QColor(0, 200, 0), false);
    pump->setColor(QColor(255, 63, 63), false);

    // The pump's axis is added first and the gear's second, which the left-axis order check
    // further down relies on.
    MyAxis* outer = view.axisWith({ pump });
    MyAxis* inner = view.axisWith({ gear });
    // Exponent 3 matches the pump samples being divided by 1000 below, so 1500 is plotted as 1.5.
    outer->setExponent(3);

    // A QCPCurve takes the key axis, then the value axis; each addData passes t, key and value
    // with t equal to the key.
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
    // The range -0.5 to 2.5 puts half a level of margin around gear levels 0 to 2.
    inner->setRange(-0.5, 2.5);
    // The cast assumes the plot's time axis is an XAxis.
    static_cast<XAxis*>(plot->xAxis)->setExponent(-3);

    const QImage image = view.render();
    EXPECT_EQ(image.size(), plot->size());
    EXPECT_EQ(image.size(), QSize(800, 500));

    QSet<QRgb> colours;
    // Sampling every second pixel is enough to see that more than a background and a few line
    // colours were drawn.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 10);

    // The step curve's colour appears inside the plot area, the pump curve's too.
    const QRect area = plot->axisRect()->rect();
    // Tolerance 10 counts only line pixels close to the set colours, since antialiased edges blend
    // with the background.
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

    // The output folder comes from a build definition; mkpath creates it when missing and succeeds
    // if it already exists.
    const QString folder = QStringLiteral(SCOPELIX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/plot-two-axes-step-curve.png");
    ASSERT_TRUE(image.save(file));
    std::cout << "picture: " << file.toStdString() << std::endl;
}

// Data goes through the source, so the plot's own addIO chooses the axes and their exponents.
TEST(PlotPicture, TwoChannelsBothCursorsAndAMeasurement)
{
    PlotView view(QStringLiteral("run.pad"), 800, 500);
    MyCustomPlot* plot = view.plot;

    std::vector<double> times;
    std::vector<double> pressure;
    std::vector<double> speed;
    for (int i = 0; i <= 40; ++i) {
        times.push_back(i * 0.5);
        pressure.push_back(2500 + 800 * std::sin(i / 6.0));
        // Pressure spans 1700 to 3300, which gives exponent 3, and speed stays within 0 to 10,
        // which gives exponent 0, as asserted below.
        speed.push_back(i * 0.25);
    }
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("Pump pressure"), pressure },
        { QStringLiteral("Speed"), speed } });
    const QSharedPointer<MyChannel> pump = view.sourceChannel(QStringLiteral("Pump pressure"));
    const QSharedPointer<MyChannel> car = view.sourceChannel(QStringLiteral("Speed"));
    MyAxis* pumpAxis = plot->addIO(pump, false, nullptr);
    MyAxis* carAxis = plot->addIO(car, true, nullptr);
    ASSERT_NE(pumpAxis, carAxis);
    ASSERT_EQ(pumpAxis->getExponent(), 3);
    ASSERT_EQ(carAxis->getExponent(), 0);
    // Rendering first lays out the axis ranges and geometry, so pixelOf maps to the final pixels.
    view.render();

    // Only the x pixel matters here: 4 s is sample 8 (4 / 0.5) and 12.5 s is sample 25.
    plot->setPlotCursor(0, pixelOf(plot, carAxis, 4, 0));
    plot->setPlotCursor(1, pixelOf(plot, carAxis, 12.5, 0));
    plot->addMeasurement(view.channel(QStringLiteral("U1"), { 1.5 }));
    const QImage image = view.render();

    // The texts: times and values at samples 8 and 25, cursor 1 with the differences.
    const CursorPoint* cursors = cursorsOf(plot);
    const QChar delta(0x0394);
    // Times show six decimals with a space after the third; cursor 1 adds its difference, 12.5 − 4
    // = 8.5.
    EXPECT_EQ(cursors[0].label->text(), QStringLiteral(" 4.000 000"));
    EXPECT_EQ(cursors[1].label->text(),
        QStringLiteral(" 12.500 000 , ") + delta + QStringLiteral(" 8.500 000"));
    const double p8 = (2500 + 800 * std::sin(8 / 6.0)) / 1000;
    const double p25 = (2500 + 800 * std::sin(25 / 6.0)) / 1000;
    // p8 is about 3.2775 and prints as "3.277 5xx"; inserting at 5 puts the space after three
    // decimals. Since p25 is about 1.816, the difference is about −1.461, and the minus sign moves
    // the insert to 6.
    EXPECT_EQ(cursors[0].marks.at(0)->text->text(),
        QLatin1Char(' ') + QString::number(p8, 'f', 6).insert(5, QLatin1Char(' '))
            + QStringLiteral(" [10^3]"));
    EXPECT_EQ(cursors[1].marks.at(0)->text->text(),
        QLatin1Char(' ') + QString::number(p25, 'f', 6).insert(5, QLatin1Char(' '))
            + QStringLiteral(" , ") + delta + QLatin1Char(' ')
            + QString::number(p25 - p8, 'f', 6).insert(p25 - p8 < 0 ? 6 : 5, QLatin1Char(' '))
            + QStringLiteral(" [10^3]"));
    // Speed is 25 × 0.25 = 6.25 at sample 25 and 2 at sample 8, a difference of 4.25.
    EXPECT_EQ(cursors[1].marks.at(1)->text->text(),
        QStringLiteral(" 6.250 000 , ") + delta + QStringLiteral(" 4.250 000"));

    // Where they are: each box at its value right of its line, the labels below the axis
    // rectangle, the measurement box in its lower left corner.
    const QRect area = plot->axisRect()->rect();
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const double x = plot->xAxis->coordToPixel(cursors[n].key);
        EXPECT_NEAR(cursors[n].line->start->pixelPosition().x(), x, 0.5);
        EXPECT_GT(cursors[n].label->position->pixelPosition().y(), area.bottom());
        EXPECT_NEAR(cursors[n].label->position->pixelPosition().x(), x + 15, 0.5);
        for (const Cursor* mark : cursors[n].marks) {
            EXPECT_NEAR(mark->arrow->end->pixelPosition().x(), x, 0.5);
            EXPECT_NEAR(
                mark->arrow->end->pixelPosition().y(), mark->axis->coordToPixel(mark->value), 0.5);
            EXPECT_NEAR(mark->text->left->pixelPosition().x(), x + 15, 0.5);
        }
    }
    QCPItemText* box = nullptr;
    // The last item on the "overlay" layer is taken as the measurement box.
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (plot->item(i)->layer()->name() == QLatin1String("overlay"))
            box = qobject_cast<QCPItemText*>(plot->item(i));
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("U1: 1.500 000 000"));
    EXPECT_EQ(box->position->pixelPosition(), QPointF(area.left() + 10, area.bottom() - 10));

    // Drawn: the cursor lines in yellow (half transparent for the unselected one, and smoothed
    // over two pixel columns), the box's yellow text.
    for (int n = 0; n < 2; ++n) {
        // A pixel counts as yellow when red and green are both above 30 and close to each other
        // and blue is below 30. Columns x−1 to x+1 are checked because antialiasing spreads the
        // line, and the break counts each row once; more than half the rows must match.
        const int x = qRound(plot->xAxis->coordToPixel(cursors[n].key));
        int yellow = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c(image.pixel(x + dx, y));
                if (c.red() > 30 && c.green() > 30 && c.blue() < 30
                    && qAbs(c.red() - c.green()) < 30) {
                    ++yellow;
                    break;
                }
            }
        }
        EXPECT_GT(yellow, area.height() / 2) << n;
    }
    // The box rectangle is clipped to the image, so pixel() stays in range.
    const QRect boxArea = QRectF(box->topLeft->pixelPosition(), box->bottomRight->pixelPosition())
                              .toAlignedRect()
                              .intersected(image.rect());
    int text = 0;
    for (int y = boxArea.top(); y <= boxArea.bottom(); ++y) {
        for (int x = boxArea.left(); x <= boxArea.right(); ++x)
            text += nearColor(QColor(image.pixel(x, y)), QColor(Qt::yellow), 60) ? 1 : 0;
    }
    EXPECT_GT(text, 30);

    const QString folder = QStringLiteral(SCOPELIX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/plot-cursors-measurement.png");
    ASSERT_TRUE(image.save(file));
    std::cout << "picture: " << file.toStdString() << std::endl;
}
