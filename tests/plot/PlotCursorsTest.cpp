// The cursor overlay through its own interface: the nearest sample to a pixel, moves by single
// samples, snapping to the highest sample and the texts of two cursors.

#include "PlotTestSupport.h"

#include <gtest/gtest.h>

namespace {

// 41 samples every 0.5 s (t = i / 2) of v = -(i - 12)^2: the highest sample is i = 12 (t = 6).
class Overlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<double> times, values;
        for (int i = 0; i <= 40; ++i) {
            times.push_back(i * 0.5);
            values.push_back(-(i - 12.0) * (i - 12.0));
        }
        view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("v"), values } });
        channel = view.sourceChannel(QStringLiteral("v"));
        axis = view.plot->addIO(channel, false, nullptr);
        view.render();
        curve = curveOf(view.plot, *channel);
    }

    PlotCursors& cursors() { return view.plot->cursors(); }
    void placeAt(int n, double key) { cursors().placeAt(n, pixelOf(view.plot, axis, key, 0)); }

    PlotView view;
    QSharedPointer<MyChannel> channel;
    MyAxis* axis = nullptr;
    QCPCurve* curve = nullptr;
};

} // namespace

TEST_F(Overlay, NearestSampleIsTheNearerNeighbourInTime)
{
    ASSERT_NE(curve, nullptr);
    struct Row
    {
        const char* name;
        double key;
        int index;
    };
    // Samples stand at i / 2 s: the nearest one is round(2 key), bounded to 0..40.
    const Row rows[] = {
        { "on a sample", 3.0, 6 },
        { "just after a sample", 3.1, 6 },
        { "just before the next one", 3.4, 7 },
        { "before the first", -2.0, 0 },
        { "after the last", 25.0, 40 },
    };
    view.plot->xAxis->setRange(-5, 30);
    view.render();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPoint pixel = pixelOf(view.plot, axis, row.key, 0);
        EXPECT_EQ(cursors().nearestSample(curve, pixel), row.index);
        EXPECT_EQ(cursors().nearestIndex(pixel), row.index);
    }
    EXPECT_EQ(cursors().lastIndex(), 40);
}

TEST_F(Overlay, MovesStepOneSampleAndStayInsideTheSamples)
{
    placeAt(0, 5.0);
    ASSERT_EQ(cursors().point(0).index, 10);
    ASSERT_EQ(cursors().selected(), 0);

    EXPECT_EQ(cursors().moveBy(1, false), 0);
    EXPECT_EQ(cursors().point(0).index, 11);
    EXPECT_DOUBLE_EQ(cursors().point(0).key, 5.5);
    ASSERT_EQ(cursors().point(0).marks.size(), 1);
    EXPECT_DOUBLE_EQ(cursors().point(0).marks.first()->value, -(11.0 - 12) * (11 - 12));
    cursors().moveBy(-1, false);
    EXPECT_EQ(cursors().point(0).index, 10);
    EXPECT_DOUBLE_EQ(cursors().point(0).key, 5.0);
    cursors().moveBy(100, false);
    EXPECT_EQ(cursors().point(0).index, 40);
    // The view widens to show the cursor's key, 20 s.
    EXPECT_GE(view.plot->xAxis->range().upper, 20.0);

    // Both keep their distance of 4 samples, also at the end of the samples.
    placeAt(0, 2.0);
    placeAt(1, 4.0);
    ASSERT_EQ(cursors().selected(), 1);
    EXPECT_EQ(cursors().moveBy(1, true), 1);
    EXPECT_EQ(cursors().point(0).index, 5);
    EXPECT_EQ(cursors().point(1).index, 9);
    EXPECT_DOUBLE_EQ(cursors().point(1).key, 4.5);
    cursors().moveBy(100, true);
    EXPECT_EQ(cursors().point(0).index, 36);
    EXPECT_EQ(cursors().point(1).index, 40);
    cursors().moveBy(-100, true);
    EXPECT_EQ(cursors().point(0).index, 0);
    EXPECT_EQ(cursors().point(1).index, 4);

    cursors().moveTo(1, 7);
    EXPECT_EQ(cursors().point(1).index, 7);
    EXPECT_DOUBLE_EQ(cursors().point(1).key, 3.5);
}

TEST_F(Overlay, SnapsToTheHighestVisibleSample)
{
    placeAt(0, 2.0);
    ASSERT_EQ(cursors().point(0).index, 4);
    cursors().snap(0, channel->getId(), PlotCursors::SnapKind::High);
    EXPECT_EQ(cursors().point(0).index, 12);
    EXPECT_DOUBLE_EQ(cursors().point(0).key, 6.0);
    EXPECT_DOUBLE_EQ(cursors().point(0).marks.first()->value, 0.0);

    // A cursor that is not placed does not snap.
    cursors().snap(1, channel->getId(), PlotCursors::SnapKind::High);
    EXPECT_EQ(cursors().point(1).index, -1);
}

TEST_F(Overlay, TextsOfTwoCursors)
{
    struct Row
    {
        const char* name;
        double value;
        bool compare;
        double reference;
        QString text;
    };
    const Row rows[] = {
        { "alone", 12.5, false, 10, QStringLiteral(" 12.500 000") },
        { "after the other", 12.5, true, 10,
            QStringLiteral(" 12.500 000 , ") + deltaSign + QStringLiteral(" 2.500 000") },
        { "before the other", 1.25, true, 4,
            QStringLiteral(" 1.250 000 , ") + deltaSign + QStringLiteral(" -2.750 000") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlotCursors::text(row.value, row.compare, row.reference), row.text);
    }

    // Cursor 0 at 3 s (i = 6, v = -36), cursor 1 at 7 s (i = 14, v = -4): the second cursor's
    // texts carry the differences 4 s and 32.
    placeAt(0, 3.0);
    placeAt(1, 7.0);
    cursors().layout();
    EXPECT_EQ(cursors().point(0).label->text(), QStringLiteral(" 3.000 000"));
    EXPECT_EQ(cursors().point(1).label->text(),
        QStringLiteral(" 7.000 000 , ") + deltaSign + QStringLiteral(" 4.000 000"));
    ASSERT_EQ(axis->getExponent(), 0);
    EXPECT_EQ(cursors().point(0).marks.first()->text->text(), QStringLiteral(" -36.000 000"));
    EXPECT_EQ(cursors().point(1).marks.first()->text->text(),
        QStringLiteral(" -4.000 000 , ") + deltaSign + QStringLiteral(" 32.000 000"));
}
