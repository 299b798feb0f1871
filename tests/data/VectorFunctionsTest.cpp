// Element-wise functions, functions of a number, statistics and conversions of the vector type,
// called as formulas call them: on the result holder "res" with the signal as argument.

#include "MyVectorWrapper.h"
#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One row has the operation, called on the receiver res with x built from input and inputType, and
// the expected values and type of its result.
struct FunctionCase
{
    const char* name;
    std::function<MyVectorWrapper*(MyVectorWrapper* res, MyVectorWrapper* x)> operation;
    std::vector<double> input;
    IOType inputType;
    std::vector<double> values;
    IOType type;
};

} // namespace

TEST(VectorFunctions, ElementWiseValuesAndTypes)
{
    using W = MyVectorWrapper;
    const double e1 = std::exp(1.0);
    const std::vector<FunctionCase> cases = {
        { "sqrt keeps Integer", [](W* r, W* x) { return r->sqrt(x); }, { 4, 2, -1 },
            IOType::Integer, { 2, std::sqrt(2.0), kNaN }, IOType::Integer },
        { "inv", [](W* r, W* x) { return r->inv(x); }, { 0, 0.5, -0.9, 3, kNaN }, IOType::Double,
            { 1, 1, 1, 0, 0 }, IOType::Bool },
        { "sin", [](W* r, W* x) { return r->sin(x); }, { 0, M_PI / 2 }, IOType::Integer, { 0, 1 },
            IOType::Double },
        { "cos", [](W* r, W* x) { return r->cos(x); }, { 0, M_PI }, IOType::Double, { 1, -1 },
            IOType::Double },
        { "tan", [](W* r, W* x) { return r->tan(x); }, { 0, M_PI / 4 }, IOType::Double, { 0, 1 },
            IOType::Double },
        { "asin", [](W* r, W* x) { return r->asin(x); }, { 1, 2 }, IOType::Double,
            { M_PI / 2, kNaN }, IOType::Double },
        { "acos", [](W* r, W* x) { return r->acos(x); }, { 1, -1 }, IOType::Double, { 0, M_PI },
            IOType::Double },
        { "atan", [](W* r, W* x) { return r->atan(x); }, { 1, -kInf }, IOType::Bool,
            { M_PI / 4, -M_PI / 2 }, IOType::Double },
        { "exp", [](W* r, W* x) { return r->exp(x); }, { 0, 1 }, IOType::Integer, { 1, e1 },
            IOType::Double },
        { "ln", [](W* r, W* x) { return r->ln(x); }, { 1, e1, 0, -1 }, IOType::Double,
            { 0, 1, -kInf, kNaN }, IOType::Double },
        { "log base 10", [](W* r, W* x) { return r->log(x); }, { 100, 0.001 }, IOType::Double,
            { 2, -3 }, IOType::Double },
        { "log base 2", [](W* r, W* x) { return r->log(2, x); }, { 8, 0.5 }, IOType::Double,
            { 3, -1 }, IOType::Double },
        { "log base 1", [](W* r, W* x) { return r->log(1, x); }, { 8 }, IOType::Double, { kInf },
            IOType::Double },
        { "toBool", [](W* r, W* x) { return r->toBool(x); }, { 0, -0.0, 0.1, kNaN, -kInf },
            IOType::Double, { 0, 0, 1, 1, 1 }, IOType::Bool },
        { "toInt", [](W* r, W* x) { return r->toInt(x); },
            { 2.5, -2.5, 3e9, kNaN, kInf, -kInf, 1e300, -7.49 }, IOType::Double,
            { 3, -2, 3e9, kNaN, kInf, -kInf, 1e300, -7 }, IOType::Integer },
        { "toDouble", [](W* r, W* x) { return r->toDouble(x); }, { 1, 0 }, IOType::Bool, { 1, 0 },
            IOType::Double },
        { "sqrt of None", [](W* r, W*) { return r->sqrt(static_cast<const W*>(nullptr)); }, {},
            IOType::Double, {}, IOType::Double },
        { "inv of None", [](W* r, W*) { return r->inv(static_cast<const W*>(nullptr)); }, {},
            IOType::Double, {}, IOType::Bool },
        { "toInt of None", [](W* r, W*) { return r->toInt(static_cast<const W*>(nullptr)); }, {},
            IOType::Double, {}, IOType::Integer },
        { "toBool of None", [](W* r, W*) { return r->toBool(static_cast<const W*>(nullptr)); }, {},
            IOType::Double, {}, IOType::Bool },
        // Numbers are spread over the receiver's time axis (three stamps).
        { "toBool(0)", [](W* r, W*) { return r->toBool(0); }, {}, IOType::Double, { 0, 0, 0 },
            IOType::Bool },
        { "toInt(2.5)", [](W* r, W*) { return r->toInt(2.5); }, {}, IOType::Double, { 3, 3, 3 },
            IOType::Integer },
        { "toInt(NaN)", [](W* r, W*) { return r->toInt(kNaN); }, {}, IOType::Double,
            { kNaN, kNaN, kNaN }, IOType::Integer },
        { "toInt(3e9)", [](W* r, W*) { return r->toInt(3e9); }, {}, IOType::Double,
            { 3e9, 3e9, 3e9 }, IOType::Integer },
        { "toDouble(7)", [](W* r, W*) { return r->toDouble(7); }, {}, IOType::Double, { 7, 7, 7 },
            IOType::Double },
    };
    for (const FunctionCase& c : cases) {
        // Each case gets a fresh evaluation on three stamps, so no wrapper or time axis carries
        // over from the case before.
        Evaluation e({ 0, 1, 2 });
        MyVectorWrapper* x = e.make(c.input, c.inputType);
        MyVectorWrapper* result = c.operation(e.res, x);
        EXPECT_TRUE(valuesNear(result->getValues(), c.values, 1e-15)) << c.name;
        EXPECT_EQ(result->getType(), c.type) << c.name;
        // A result must be a child of the evaluation's root and must share the receiver's time
        // axis, not a copy of it.
        EXPECT_EQ(result->parent(), e.root.get()) << c.name;
        EXPECT_EQ(result->getTime(), &e.time) << c.name;
    }
}

TEST(VectorFunctions, FunctionsOfANumberReturnNumbers)
{
    Evaluation e;
    MyVectorWrapper* r = e.res;
    EXPECT_DOUBLE_EQ(r->sqrt(2.0), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(r->sqrt(9), 3.0);
    // The number forms follow the vector ones, so 0.4 truncates to 0 and gives 1, while -1 gives
    // 0.
    EXPECT_EQ(r->inv(0.4), 1.0);
    EXPECT_EQ(r->inv(-1), 0.0);
    EXPECT_DOUBLE_EQ(r->sin(0), 0.0);
    EXPECT_DOUBLE_EQ(r->cos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(r->tan(0), 0.0);
    EXPECT_DOUBLE_EQ(r->asin(1), M_PI / 2);
    EXPECT_DOUBLE_EQ(r->acos(1.0), 0.0);
    EXPECT_DOUBLE_EQ(r->atan(1), M_PI / 4);
    EXPECT_DOUBLE_EQ(r->ln(1), 0.0);
    EXPECT_DOUBLE_EQ(r->log(100.0), 2.0);
    EXPECT_DOUBLE_EQ(r->log(1000), 3.0);
    EXPECT_TRUE(std::isnan(r->sqrt(-1.0)));
    // Nothing of this creates a wrapper.
    EXPECT_EQ(e.root->children().size(), 1);
}

TEST(VectorFunctions, Atan2UsesTheTimeAxisOrTheGivenBase)
{
    // With no base, the receiver's time axis is x: atan2(1,1) = π/4, atan2(1,-1) = 3π/4 and
    // atan2(-2,0) = -π/2.
    Evaluation e({ 1, -1, 0 });
    MyVectorWrapper* y = e.make({ 1, 1, -2 });
    MyVectorWrapper* angleOverTime = e.res->atan2(y);
    EXPECT_TRUE(
        valuesNear(angleOverTime->getValues(), { M_PI / 4, 3 * M_PI / 4, -M_PI / 2 }, 1e-15));
    EXPECT_EQ(angleOverTime->getTime(), &e.time);

    MyVectorWrapper* x = e.make({ 0, -2, 2 });
    MyVectorWrapper* angle = e.res->atan2(y, x);
    EXPECT_TRUE(
        valuesNear(angle->getValues(), { M_PI / 2, std::atan2(1, -2), std::atan2(-2, 2) }, 1e-15));
    // The result stands on x's values; the receiver keeps its axis.
    EXPECT_EQ(*angle->getTime(), x->getValues());
    EXPECT_EQ(e.res->getTime(), &e.time);
    EXPECT_EQ(angle->getType(), IOType::Double);

    MyVectorWrapper* shortBase = e.make({ 1, 2 });
    // y has three values and the base only two, so index 2 throws.
    EXPECT_TRUE(throwsWithText<std::out_of_range>([&] { e.res->atan2(y, shortBase); },
        "atan2: index 2 is out of range for a time axis of 2 values"));
    EXPECT_TRUE(e.res->atan2(static_cast<const MyVectorWrapper*>(nullptr))->getValues().empty());
}

TEST(VectorStatistics, ExamplesOfEachStatistic)
{
    struct Case
    {
        const char* name;
        std::function<double(MyVectorWrapper* res, MyVectorWrapper* x)> operation;
        std::vector<double> input;
        double value;
    };
    using W = MyVectorWrapper;
    // A None argument and an empty vector differ. None gives 0 for avg, min, max and rms, while
    // empty gives NaN for avg and rms, DBL_MAX for min and -DBL_MAX for max.
    const W* none = nullptr;
    const std::vector<Case> cases = {
        { "avg", [](W* r, W* x) { return r->avg(x); }, { 1, 2, 6 }, 3 },
        { "avg empty", [](W* r, W* x) { return r->avg(x); }, {}, kNaN },
        { "avg None", [none](W* r, W*) { return r->avg(none); }, {}, 0 },
        { "avg NaN", [](W* r, W* x) { return r->avg(x); }, { 1, kNaN }, kNaN },
        { "min", [](W* r, W* x) { return r->min(x); }, { 3, -2, 5 }, -2 },
        { "min skips NaN", [](W* r, W* x) { return r->min(x); }, { kNaN, 4, 2 }, 2 },
        { "min empty", [](W* r, W* x) { return r->min(x); }, {}, DBL_MAX },
        { "min None", [none](W* r, W*) { return r->min(none); }, {}, 0 },
        { "max", [](W* r, W* x) { return r->max(x); }, { 3, -2, 5 }, 5 },
        { "max empty", [](W* r, W* x) { return r->max(x); }, {}, -DBL_MAX },
        { "max None", [none](W* r, W*) { return r->max(none); }, {}, 0 },
        { "rms", [](W* r, W* x) { return r->rms(x); }, { 3, -4, 0, 0 }, 2.5 },
        { "rms empty", [](W* r, W* x) { return r->rms(x); }, {}, kNaN },
        { "rms None", [none](W* r, W*) { return r->rms(none); }, {}, 0 },
        { "duty default threshold", [](W* r, W* x) { return r->duty(x); }, { 0, 0, 1, 1, 1 }, 0.6 },
        { "duty threshold 1", [](W* r, W* x) { return r->duty(x, 1.0); }, { 0, 0, 1, 1, 1 }, 0.6 },
        { "duty threshold 2", [](W* r, W* x) { return r->duty(x, 2.0); }, { 0, 0, 1, 1, 1 }, 0 },
        { "duty NaN never counts", [](W* r, W* x) { return r->duty(x, 0.0); }, { kNaN, 1, 1, -1 },
            0.5 },
        { "duty empty", [](W* r, W* x) { return r->duty(x); }, {}, -1 },
        { "duty None", [none](W* r, W*) { return r->duty(none, 1.0); }, {}, -1 },
        { "freq None", [none](W* r, W*) { return r->freq(none); }, {}, 0 },
        { "avg(5)", [](W* r, W*) { return r->avg(5); }, {}, 5 },
        { "min(2.5)", [](W* r, W*) { return r->min(2.5); }, {}, 2.5 },
        { "max(-1)", [](W* r, W*) { return r->max(-1); }, {}, -1 },
        { "rms(-3)", [](W* r, W*) { return r->rms(-3); }, {}, -3 },
        { "rms(-3.0)", [](W* r, W*) { return r->rms(-3.0); }, {}, -3 },
        { "duty(5)", [](W* r, W*) { return r->duty(5); }, {}, 0 },
        { "duty(5.0, 1)", [](W* r, W*) { return r->duty(5.0, 1.0); }, {}, 0 },
        { "freq(5)", [](W* r, W*) { return r->freq(5); }, {}, 0 },
        { "freq(5.0, hann)", [](W* r, W*) { return r->freq(5.0, QStringLiteral("hann")); }, {}, 0 },
    };
    for (const Case& c : cases) {
        Evaluation e({ 0, 1, 2 });
        MyVectorWrapper* x = e.make(c.input);
        // The single result is wrapped as a one-element vector so that valuesNear can compare NaN
        // and exact values the same way.
        EXPECT_TRUE(valuesNear({ c.operation(e.res, x) }, { c.value }, 1e-15)) << c.name;
    }
}

namespace {

// A sine of frequency f sampled at rate fs, n samples from time 0.
struct SampledSine
{
    // The time axis steps by 1/fs, so at fs = 1000 the samples are 1 ms apart.
    SampledSine(double f, double fs, std::size_t n)
        : e(ramp(n, 1.0 / fs))
    {
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = std::sin(2 * M_PI * f * e.time[i]);
        signal = e.make(values);
    }
    Evaluation e;
    MyVectorWrapper* signal;
};

} // namespace

TEST(VectorStatistics, FrequencyOfTheStrongestLine)
{
    // The bins of the padded transform (997 samples run as 1000) are read with their own spacing.
    for (std::size_t n : { std::size_t(1000), std::size_t(997) }) {
        SampledSine sine(300.0, 1000.0, n);
        // With 1000 samples at 1000 Hz the bins are 1 Hz apart, so 300 Hz falls exactly on bin
        // 300. The window name is also accepted in upper case.
        EXPECT_NEAR(sine.e.res->freq(sine.signal), 300.0, 1e-9) << n;
        EXPECT_NEAR(sine.e.res->freq(sine.signal, QStringLiteral("HANN")), 300.0, 1e-9) << n;
        // Both intermediate wrappers are gone: the evaluation holds "res" and the signal.
        EXPECT_EQ(sine.e.root->children().size(), 2) << n;
    }
    // A constant has no line but the constant part: the frequency of index 1.
    Evaluation e(ramp(8, 0.1));
    MyVectorWrapper* constant = e.make(std::vector<double>(8, 3.0));
    // The step between stamps is 0.7 / 7 = 0.1 s, so bin 1 lies at 1 / (8 × 0.1) = 1.25 Hz,
    // written as 7 / (8 × 0.7).
    EXPECT_NEAR(e.res->freq(constant), 7.0 / (8 * 0.7), 1e-12);

    MyVectorWrapper* single = e.make({ 1.0 });
    EXPECT_TRUE(throwsWithText<std::runtime_error>(
        [&] { e.res->freq(single); }, "fourierspectrum: vector too small"));
    Evaluation shortAxis({ 0.0 });
    MyVectorWrapper* pair = shortAxis.make({ 1.0, 2.0 });
    // Two samples pass the spectrum's size check, but a time axis of one stamp fails the
    // frequency's size check.
    EXPECT_TRUE(throwsWithText<std::runtime_error>(
        [&] { shortAxis.res->freq(pair); }, "fourierfrequency: vector too small"));
}
