// Measurement boxes: their texts, their row along the bottom of the axis rectangle, and channels
// without a value.

#include "PlotTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QChar dash(0x2013);

// The measurement boxes of a plot in list order (they live on the layer "overlay").
QList<QCPItemText*> boxesOf(MyCustomPlot* plot)
{
    QList<QCPItemText*> boxes;
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(plot->item(i));
        if (text && text->layer()->name() == QLatin1String("overlay"))
            boxes.append(text);
    }
    return boxes;
}

void resizeView(PlotView& view, int width, int height)
{
    view.dock->resize(width, height);
    view.plot->setGeometry(0, 0, width, height);
    QResizeEvent resize(QSize(width, height), QSize());
    QApplication::sendEvent(view.plot, &resize);
    view.render();
}

} // namespace

TEST(Measurements, BoxTextIsNameAndFirstSample)
{
    PlotView view;
    const QSharedPointer<MyChannel> u1 = view.channel(QStringLiteral("U1"), { 1.5, 7 });
    view.plot->addMeasurement(u1);
    QList<QCPItemText*> boxes = boxesOf(view.plot);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("U1: 1.500 000 000"));
    EXPECT_EQ(view.plot->getMeasurements(), QVector<QSharedPointer<MyChannel>> { u1 });
    EXPECT_EQ(view.plot->getMeasurementChannel(boxes.first()), u1);
    EXPECT_TRUE(view.plot->getMeasurementChannel(nullptr).isNull());

    // The box's look: yellow on half transparent black, selectable, in absolute pixels.
    const QCPItemText* box = boxes.first();
    EXPECT_EQ(box->color(), QColor(Qt::yellow));
    EXPECT_EQ(box->pen().color(), QColor(Qt::yellow));
    EXPECT_EQ(box->brush().color(), QColor(0, 0, 0, 127));
    EXPECT_EQ(box->selectedColor(), QColor(Qt::yellow));
    EXPECT_EQ(box->selectedBrush().color(), QColor(0, 0, 0, 127));
    EXPECT_TRUE(box->selectable());
    EXPECT_EQ(box->padding(), QMargins(2, 2, 2, 2));
    EXPECT_EQ(box->positionAlignment(), Qt::AlignBottom | Qt::AlignLeft);

    // A custom name is shown instead of the original one; large and negative values grouped.
    const QSharedPointer<MyChannel> custom = view.channel(QStringLiteral("raw"), { -1234.5 });
    custom->setName(QStringLiteral("Peak"), false);
    ASSERT_TRUE(custom->hasCustomName());
    view.plot->addMeasurement(custom);
    boxes = boxesOf(view.plot);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1)->text(), QStringLiteral("Peak: -1 234.500 000 000"));
}

TEST(Measurements, ChannelsWithoutValue)
{
    PlotView view;
    // Nothing to show: not added at all.
    view.plot->addMeasurement(view.channel(QStringLiteral("empty"), {}));
    view.plot->addMeasurement(QSharedPointer<MyChannel>());
    EXPECT_TRUE(view.plot->getMeasurements().isEmpty());
    EXPECT_TRUE(boxesOf(view.plot).isEmpty());

    // A measurement whose formula lost its input keeps its box with a dash.
    const QSharedPointer<MyChannel> lost = view.channel(QStringLiteral("Mean"), { 2 });
    view.plot->addMeasurement(lost);
    lost->clear();
    view.render();
    ASSERT_EQ(boxesOf(view.plot).size(), 1);
    EXPECT_EQ(boxesOf(view.plot).first()->text(), QStringLiteral("Mean: ") + dash);
}

TEST(Measurements, RowAlongTheBottomThenRowsAbove)
{
    PlotView view(QStringLiteral("view"), 800, 400);
    for (int i = 1; i <= 3; ++i) {
        view.plot->addMeasurement(
            view.channel(QStringLiteral("Measurement_%1").arg(i), { i * 1.25 }));
    }
    view.render();
    QList<QCPItemText*> boxes = boxesOf(view.plot);
    ASSERT_EQ(boxes.size(), 3);
    QRect area = view.plot->axisRect()->rect();
    EXPECT_EQ(
        boxes.at(0)->position->pixelPosition(), QPointF(area.left() + 10, area.bottom() - 10));
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QPointF corner = boxes.at(i - 1)->bottomRight->pixelPosition();
        EXPECT_EQ(boxes.at(i)->position->pixelPosition(), corner + QPointF(10, 0));
        EXPECT_LE(boxes.at(i)->right->pixelPosition().x(), area.right() - 10);
    }
    const double width =
        boxes.at(2)->right->pixelPosition().x() - boxes.at(2)->left->pixelPosition().x();

    // Narrower: the third box would reach into the last 10 pixels and starts a row 5 pixels
    // above the second one.
    const int narrow = qRound(boxes.at(2)->left->pixelPosition().x() + width / 2) + 10;
    resizeView(view, narrow, 400);
    boxes = boxesOf(view.plot);
    area = view.plot->axisRect()->rect();
    ASSERT_LE(boxes.at(1)->right->pixelPosition().x(), area.right() - 10);
    EXPECT_EQ(boxes.at(1)->position->pixelPosition(),
        boxes.at(0)->bottomRight->pixelPosition() + QPointF(10, 0));
    EXPECT_EQ(boxes.at(2)->position->pixelPosition(),
        QPointF(area.left() + 10, boxes.at(1)->top->pixelPosition().y() - 5));
}

TEST(Measurements, DeletingByChannelId)
{
    PlotView view;
    QVector<QSharedPointer<MyChannel>> measured;
    for (int i = 0; i < 3; ++i) {
        measured.append(view.channel(QStringLiteral("M%1").arg(i), { double(i) }));
        view.plot->addMeasurement(measured.last());
    }
    view.render();
    ASSERT_EQ(boxesOf(view.plot).size(), 3);

    view.plot->deleteMeasurement(-7);
    EXPECT_EQ(view.plot->getMeasurements().size(), 3);
    EXPECT_EQ(boxesOf(view.plot).size(), 3);

    view.plot->deleteMeasurement(measured.at(1)->getId());
    EXPECT_EQ(view.plot->getMeasurements(),
        (QVector<QSharedPointer<MyChannel>> { measured.at(0), measured.at(2) }));
    const QList<QCPItemText*> boxes = boxesOf(view.plot);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1)->text(), QStringLiteral("M2: 2.000 000 000"));
    // The box after the deleted one moves up beside the first.
    view.render();
    EXPECT_EQ(boxes.at(1)->position->pixelPosition(),
        boxes.at(0)->bottomRight->pixelPosition() + QPointF(10, 0));
    EXPECT_EQ(view.plot->getMeasurementChannel(boxes.at(1)), measured.at(2));
}

// A plain channel shown both as a curve and as a measurement has no formula to evaluate again:
// a data change keeps its samples, in the box and in the curve.
TEST(Measurements, PlainChannelKeepsItsSamplesOnDataChanges)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), { 0, 1, 2 } }, { QStringLiteral("Level"), { 4, 5, 6 } } });
    const QSharedPointer<MyChannel> level = view.show(QStringLiteral("Level"));
    view.plot->addMeasurement(level);
    ASSERT_EQ(boxesOf(view.plot).size(), 1);
    EXPECT_EQ(boxesOf(view.plot).first()->text(), QStringLiteral("Level: 4.000 000 000"));

    view.feed({ { QStringLiteral("t"), { 3 } }, { QStringLiteral("Level"), { 7 } } });
    view.render();
    EXPECT_EQ(boxesOf(view.plot).first()->text(), QStringLiteral("Level: 4.000 000 000"));
    const QStringList points = curvePoints(curveOf(view.plot, *level));
    EXPECT_EQ(points.size(), 4) << points.join(QLatin1Char(' ')).toStdString();
}
