// Derivative, running integral and the filters of the vector type over its time axis. The
// filters are checked against the difference equations of the discrete filters written out here
// once more, step by step with the actual spacing of the time stamps.

#include "MyVectorWrapper.h"
#include "VectorCancel.h"
#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// First-order low pass: y = a y + (1 - a) x with a = exp(-dt / T); no smoothing from dt / T >= 20;
// a step of zero holds the output.
std::vector<double> lowPass(
    const std::vector<double>& x, const std::vector<double>& t, double tau, double start)
{
    std::vector<double> y { start };
    double state = start;
    for (std::size_t i = 1; i < x.size() && i < t.size(); ++i) {
        const double dt = t[i] - t[i - 1];
        if (dt > 0) {
            const double ratio = dt / tau;
            const double a = ratio >= 20 ? 0.0 : std::exp(-ratio);
            state = a * state + (1 - a) * x[i];
        }
        y.push_back(state);
    }
    return y;
}

// Bilinear first-order high pass, pre-warped at f, starting from a zero history.
std::vector<double> highPass(const std::vector<double>& x, const std::vector<double>& t, double f)
{
    std::vector<double> y { x[0] };
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 1; i < x.size() && i < t.size(); ++i) {
        const double dt = t[i] - t[i - 1];
        const double w = std::tan(M_PI * dt * f);
        const double b0 = 1 / (w + 1);
        const double a1 = (w - 1) / (w + 1);
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = b0 * (x1 - x2) - a1 * y2;
        y.push_back(y1);
    }
    return y;
}

// Bilinear second-order band pass (rejection = false) or band rejection at f with quality q.
std::vector<double> secondOrder(
    const std::vector<double>& x, const std::vector<double>& t, double q, double f, bool rejection)
{
    std::vector<double> y { x[0] };
    double x0 = 0, x1 = 0, x2 = 0, y0 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 1; i < x.size() && i < t.size(); ++i) {
        const double dt = t[i] - t[i - 1];
        const double k = 1 / std::tan(M_PI * dt * f);
        x2 = x1;
        x1 = x0;
        x0 = x[i];
        y2 = y1;
        y1 = y0;
        if (rejection) {
            const double big = (k * k + 1) * q;
            const double g = big + k;
            y0 = big / g * (x0 + x2) + 2 * (1 - k * k) * q / g * (x1 - y1) - (big - k) / g * y2;
        } else {
            const double e = k / q + 1 + k * k;
            y0 = (k / q) / e * (x0 - x2) - 2 * (1 - k * k) / e * y1 - (1 - k / q + k * k) / e * y2;
        }
        y.push_back(y0);
    }
    return y;
}

// Unevenly spaced stamps and a signal with some content on them.
std::vector<double> unevenTime()
{
    std::vector<double> t { 0.0 };
    for (int i = 1; i < 200; ++i)
        t.push_back(t.back() + 0.001 * (1.0 + 0.5 * std::sin(0.3 * i)));
    return t;
}

std::vector<double> signalOn(const std::vector<double>& t)
{
    std::vector<double> x;
    for (double s : t)
        x.push_back(1.0 + std::sin(2 * M_PI * 40 * s) + 0.3 * std::cos(2 * M_PI * 170 * s));
    return x;
}

} // namespace

TEST(VectorCalculus, DiffIsTheBackwardDifferenceRepeatedAtTheStart)
{
    Evaluation e({ 0, 1, 2, 3 });
    MyVectorWrapper* x = e.make({ 0, 1, 4, 9 }, IOType::Integer);
    MyVectorWrapper* d = e.res->diff(x);
    EXPECT_EQ(d->getValues(), (std::vector<double> { 1, 1, 3, 5 }));
    EXPECT_EQ(d->getType(), IOType::Double);

    // For a quadratic every backward difference is the derivative at the middle of its interval.
    const std::vector<double> t = unevenTime();
    Evaluation q(t);
    std::vector<double> square;
    for (double s : t)
        square.push_back(3 * s * s - 2 * s + 1);
    const std::vector<double> derivative = q.res->diff(q.make(square))->getValues();
    ASSERT_EQ(derivative.size(), t.size());
    for (std::size_t p = 1; p < t.size(); ++p)
        EXPECT_NEAR(derivative[p], 6 * (t[p] + t[p - 1]) / 2 - 2, 1e-8) << p;
    EXPECT_EQ(derivative[0], derivative[1]);
}

TEST(VectorCalculus, DiffLengthsAndErrors)
{
    Evaluation e({ 0, 1, 2 });
    EXPECT_EQ(e.res->diff(e.make({ 5 }))->getValues(), (std::vector<double> { 0 }));
    EXPECT_EQ(
        e.res->diff(e.make({ 1, 2, 4, 8, 16 }))->getValues(), (std::vector<double> { 1, 1, 2 }));
    EXPECT_TRUE(throwsWithText<std::out_of_range>([&] { e.res->diff(e.make({})); },
        "diff: index -1 is out of range for an empty signal or time axis"));
    EXPECT_TRUE(e.res->diff(static_cast<const MyVectorWrapper*>(nullptr))->getValues().empty());
    // A constant spread over the axis has the derivative 0; equal stamps divide by zero.
    EXPECT_EQ(e.res->diff(4.0)->getValues(), (std::vector<double> { 0, 0, 0 }));
    Evaluation same({ 0, 1, 1 });
    const std::vector<double> jump = same.res->diff(same.make({ 0, 1, 2 }))->getValues();
    EXPECT_TRUE(std::isinf(jump[2]));
}

TEST(VectorCalculus, IntegralByTheTrapezoidRule)
{
    Evaluation e({ 0, 0.5, 1.5 });
    EXPECT_TRUE(valuesNear(e.res->integral(e.make({ 1, 1, 1 }))->getValues(), { 0, 0.5, 1.5 }, 0));
    EXPECT_EQ(e.res->integral(e.make({}))->getValues(), (std::vector<double> { 0 }));
    EXPECT_EQ(e.res->integral(e.make({ 1, 2, 3, 4, 5 }))->getValues().size(), 3u);

    // The integral of a line is exact under the trapezoid rule: a t^2 / 2 + b t.
    const std::vector<double> t = unevenTime();
    Evaluation line(t);
    std::vector<double> x;
    for (double s : t)
        x.push_back(4 * s - 1.5);
    const std::vector<double> area = line.res->integral(line.make(x))->getValues();
    ASSERT_EQ(area.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(area[i], 2 * t[i] * t[i] - 1.5 * t[i], 1e-14) << i;

    // INT(5) integrates the constant over the time axis.
    EXPECT_TRUE(valuesNear(e.res->integral(5)->getValues(), { 0, 2.5, 7.5 }, 0));
}

TEST(VectorCalculus, ExplicitTimeBaseBelongsToTheResult)
{
    Evaluation e({ 0, 1, 2 });
    MyVectorWrapper* y = e.make({ 0, 2, 4 });
    MyVectorWrapper* tt = e.make({ 0, 2, 4 });
    MyVectorWrapper* d = e.res->diff(y, tt);
    EXPECT_EQ(d->getValues(), (std::vector<double> { 1, 1, 1 }));
    EXPECT_EQ(*d->getTime(), tt->getValues());
    // The receiver keeps its own axis.
    EXPECT_EQ(e.res->getTime(), &e.time);
    EXPECT_EQ(e.res->integral(y, tt)->getValues(), (std::vector<double> { 0, 2, 8 }));
}

TEST(VectorFilters, MatchTheDifferenceEquationsOverUnevenTime)
{
    const std::vector<double> t = unevenTime();
    const std::vector<double> x = signalOn(t);
    Evaluation e(t);
    MyVectorWrapper* signal = e.make(x, IOType::Integer);

    MyVectorWrapper* low = e.res->t1(signal, 0.004);
    EXPECT_TRUE(valuesNear(low->getValues(), lowPass(x, t, 0.004, x[0]), 1e-12));
    EXPECT_EQ(low->getType(), IOType::Double);
    EXPECT_TRUE(
        valuesNear(e.res->t1(signal, 0.004, 0.0)->getValues(), lowPass(x, t, 0.004, 0.0), 1e-12));
    EXPECT_TRUE(
        valuesNear(e.res->highpass1(signal, 25.0)->getValues(), highPass(x, t, 25.0), 1e-12));
    EXPECT_TRUE(valuesNear(e.res->bandpass2(signal, 2.0, 40.0)->getValues(),
        secondOrder(x, t, 2.0, 40.0, false), 1e-10));
    EXPECT_TRUE(valuesNear(e.res->bandrejection2(signal, 2.0, 40.0)->getValues(),
        secondOrder(x, t, 2.0, 40.0, true), 1e-10));
}

TEST(VectorFilters, FiltFiltRunsTwiceTheTimeConstantForwardThenBackward)
{
    const std::vector<double> t = unevenTime();
    const std::vector<double> x = signalOn(t);
    Evaluation e(t);
    MyVectorWrapper* signal = e.make(x);
    const std::vector<double> both = e.res->filtfiltt1(signal, 0.002)->getValues();
    std::vector<double> expected = lowPass(x, t, 0.004, x[0]);
    // Backwards from the forward state: the state is the last forward output.
    double state = expected.back();
    for (std::size_t k = expected.size() - 1; k-- > 0;) {
        const double a = std::exp(-(t[k + 1] - t[k]) / 0.004);
        state = a * state + (1 - a) * expected[k];
        expected[k] = state;
    }
    EXPECT_TRUE(valuesNear(both, expected, 1e-12));
    EXPECT_EQ(both.back(), e.res->t1(signal, 0.004)->getValues().back());
}

TEST(VectorFilters, StartValuesAndShortAxes)
{
    Evaluation e({ 0, 0.1, 0.2, 0.3 });
    MyVectorWrapper* x = e.make({ 5, 1, 1, 1 });
    EXPECT_EQ(e.res->t1(x, 0.1)->getValues().front(), 5.0);
    EXPECT_EQ(e.res->t1(x, 0.1, 0.0)->getValues().front(), 0.0);
    EXPECT_EQ(e.res->highpass1(x, 1.0)->getValues().front(), 5.0);
    EXPECT_EQ(e.res->bandpass2(x, 1.0, 1.0)->getValues().size(), 4u);
    EXPECT_TRUE(e.res->t1(e.make({}), 0.1)->getValues().empty());
    EXPECT_TRUE(e.res->t1(static_cast<const MyVectorWrapper*>(nullptr), 0.1)->getValues().empty());
    // t1(5.0, 0.1) filters a constant laid over the axis.
    EXPECT_TRUE(valuesNear(e.res->t1(5.0, 0.1)->getValues(), { 5, 5, 5, 5 }, 1e-15));

    Evaluation one({ 0.0 });
    MyVectorWrapper* y = one.make({ 2, 3, 4 });
    EXPECT_EQ(one.res->t1(y, 0.1)->getValues(), (std::vector<double> { 2 }));
    EXPECT_EQ(one.res->filtfiltt1(y, 0.1)->getValues(), (std::vector<double> { 2 }));
    EXPECT_EQ(one.res->highpass1(y, 1.0)->getValues(), (std::vector<double> { 2 }));
    EXPECT_EQ(one.res->bandrejection2(y, 1.0, 1.0)->getValues(), (std::vector<double> { 2 }));
}

TEST(VectorFilters, ZeroTimeStepHoldsTheOutput)
{
    const std::vector<double> t { 0, 0.01, 0.01, 0.02, 0.03 };
    const std::vector<double> x { 0, 1, 7, 1, 1 };
    Evaluation e(t);
    MyVectorWrapper* signal = e.make(x);
    const std::vector<double> low = e.res->t1(signal, 0.02)->getValues();
    EXPECT_TRUE(valuesNear(low, lowPass(x, t, 0.02, 0.0), 1e-15));
    EXPECT_EQ(low[2], low[1]);
    for (MyVectorWrapper* filtered : { e.res->highpass1(signal, 5.0),
             e.res->bandpass2(signal, 1.0, 5.0), e.res->bandrejection2(signal, 1.0, 5.0) }) {
        const std::vector<double>& v = filtered->getValues();
        ASSERT_EQ(v.size(), 5u);
        EXPECT_EQ(v[2], v[1]);
        for (double value : v)
            EXPECT_TRUE(std::isfinite(value));
    }
}

TEST(VectorFilters, TimeBaseStaysWithTheReceiver)
{
    Evaluation e({ 0, 1, 2 });
    MyVectorWrapper* x = e.make({ 0, 1, 1 });
    MyVectorWrapper* tt = e.make({ 0, 10, 20 });
    MyVectorWrapper* filtered = e.res->t1(x, 10.0, kNaN, tt);
    // The result keeps the axis the receiver had; the receiver carries tt from now on.
    EXPECT_EQ(filtered->getTime(), &e.time);
    EXPECT_EQ(*e.res->getTime(), tt->getValues());
    EXPECT_TRUE(
        valuesNear(filtered->getValues(), lowPass({ 0, 1, 1 }, { 0, 10, 20 }, 10.0, 0), 1e-15));
    // diff(y) now runs over tt's values.
    EXPECT_EQ(
        e.res->diff(e.make({ 0, 5, 10 }))->getValues(), (std::vector<double> { 0.5, 0.5, 0.5 }));
}

TEST(VectorFilters, StopRequestEndsALongFilter)
{
    Evaluation e(ramp(200000, 0.001));
    MyVectorWrapper* x = e.make(std::vector<double>(200000, 1.0));
    VectorCancel::request();
    EXPECT_THROW(e.res->t1(x, 0.1), VectorCancelled);
    EXPECT_THROW(e.res->histogram(x), VectorCancelled);
    VectorCancel::clear();
    EXPECT_EQ(e.res->t1(x, 0.1)->getValues().size(), 200000u);
}
