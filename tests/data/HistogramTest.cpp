// Histograms and their class edges.

#include "MyVectorWrapper.h"
#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Shares are percentages, and the result has one more entry than there are classes; that last
// entry repeats the last class. For the infinities case, the finite range is 0..3. -inf and 0 fall
// in the first class, 1 in the second, and 2, 3 and +inf in the third.
TEST(VectorHistogram, SharesPerClass)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        int steps;
        std::vector<double> shares;
    };
    const double third = 100.0 / 3;
    const std::vector<Case> cases = {
        { "three classes", { 1, 2, 2, 3, 3, 3 }, 3, { 100.0 / 6, third, 50, 50 } },
        { "one class per sample", { 1, 2, 2, 3, 3, 3 }, -1, { 100.0 / 6, 0, 0, third, 0, 50, 50 } },
        { "constant", { 5, 5, 5, 5 }, -1, { 0, 0, 100, 0, 0 } },
        { "single class", { 1, 7, 3 }, 1, { 100, 100 } },
        // NaN is not counted; the shares of the others still add up to 100.
        { "NaN left out", { 1, kNaN, 3, kNaN }, 2, { 50, 50, 50 } },
        { "only NaN", { kNaN, kNaN }, 2, { 0, 0, 0 } },
        // Infinities stay out of the range and fall into the first or last class.
        { "infinities", { -kInf, 0, 1, 2, 3, kInf }, 3,
            { 200.0 / 6, 100.0 / 6, 300.0 / 6, 300.0 / 6 } },
        { "only infinities", { kInf, -kInf }, 2, { 50, 50, 50 } },
        { "extreme range", { -1e308, 1e308 }, 2, { 50, 50, 50 } },
    };
    for (const Case& c : cases) {
        Evaluation e;
        // The samples are typed Integer, but the shares always come out as Double.
        MyVectorWrapper* h = e.res->histogram(e.make(c.samples, IOType::Integer), c.steps);
        EXPECT_TRUE(valuesNear(h->getValues(), c.shares, 1e-12)) << c.name;
        EXPECT_EQ(h->getType(), IOType::Double) << c.name;
        // The histogram is owned by the evaluation's root object.
        EXPECT_EQ(h->parent(), e.root.get()) << c.name;
    }
}

TEST(VectorHistogram, EmptyNumbersAndBadClassCounts)
{
    Evaluation e({ 0, 1, 2, 3 });
    EXPECT_TRUE(e.res->histogram(e.make({}))->getValues().empty());
    EXPECT_TRUE(
        e.res->histogram(static_cast<const MyVectorWrapper*>(nullptr))->getValues().empty());
    // A number spread over four stamps is a constant: all in the middle class.
    EXPECT_TRUE(valuesNear(e.res->histogram(7)->getValues(), { 0, 0, 100, 0, 0 }, 1e-12));
    // With two classes, the edges are 6.5 and 7, so 7 lands in class 1.
    EXPECT_TRUE(valuesNear(e.res->histogram(7.0, 2)->getValues(), { 0, 100, 100 }, 1e-12));
    MyVectorWrapper* x = e.make({ 1, 2 });
    // A class count of 0, or any negative count other than -1, throws out_of_range naming the
    // count.
    for (int steps : { 0, -2, -1000 }) {
        EXPECT_TRUE(throwsWithText<std::out_of_range>([&] { e.res->histogram(x, steps); },
            "histogram: bin count " + std::to_string(steps) + " is out of range"))
            << steps;
    }
}

// Each edge is the lower bound of a class, with one class per sample by default. For six samples
// from 1 to 3, the step is 2 / 6 = 1/3.
TEST(VectorHistogram, RangeHoldsTheLowerEdges)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        std::vector<double> edges;
    };
    const std::vector<Case> cases = {
        { "six samples", { 1, 2, 2, 3, 3, 3 }, { 1, 4.0 / 3, 5.0 / 3, 2, 7.0 / 3, 8.0 / 3 } },
        { "constant", { 5, 5 }, { 4.5, 5 } },
        { "NaN and infinities", { kNaN, 0, kInf, 4, -kInf }, { 0, 0.8, 1.6, 2.4, 3.2 } },
        { "empty", {}, {} },
    };
    for (const Case& c : cases) {
        Evaluation e;
        MyVectorWrapper* r = e.res->histogramrange(e.make(c.samples));
        EXPECT_TRUE(valuesNear(r->getValues(), c.edges, 1e-15)) << c.name;
        EXPECT_EQ(r->getType(), IOType::Double) << c.name;
    }
    Evaluation e({ 0, 1 });
    EXPECT_TRUE(valuesNear(e.res->histogramrange(3)->getValues(), { 2.5, 3 }, 1e-15));
}
