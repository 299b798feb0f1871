// The discrete filters against closed forms: the unit step of the first-order low pass, the
// steady-state response of the bilinear (pre-warped) analog prototypes, and hand-evaluated
// coefficient formulas for irregular steps. A direct transcription of the formulas that
// recomputes every coefficient on every sample checks that caching them changes no output bit.

#include "libQ7Plc/FilterBandRejection2.h"
#include "libQ7Plc/FilterBandpass2.h"
#include "libQ7Plc/FilterHighPass1.h"
#include "libQ7Plc/FilterLowPass1.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool bSameBitsOf(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Low pass

TEST(FilterLowPass1, UnitStepAtRegularStepsFollowsTheExponential)
{
    CFilterLowPass1 filter(0.001, 0.01, 0.0);
    filter.Reset(0.0);
    EXPECT_NEAR(filter.dUpdate(1.0), 0.0951626, 1e-7);
    for (int n = 2; n <= 200; ++n) {
        const double expected = 1.0 - std::exp(-0.1 * n);
        ASSERT_NEAR(filter.dUpdate(1.0), expected, 1e-13) << "step " << n;
    }
}

TEST(FilterLowPass1, UnitStepAtIrregularStepsFollowsTheProductOfExponentials)
{
    const double filterTime = 0.05;
    // A fresh filter, as the formula operations use it: state 0 without a reset.
    CFilterLowPass1 filter(1.0, filterTime, 0.0);
    double remaining = 1.0;
    unsigned seed = 12345;
    for (int n = 1; n <= 300; ++n) {
        seed = seed * 1103515245u + 12345u;
        const double step = 0.0005 + 0.02 * ((seed >> 8) % 1000) / 1000.0;
        remaining *= std::exp(-step / filterTime);
        filter.SetCycleTime(step);
        ASSERT_NEAR(filter.dUpdate(1.0), 1.0 - remaining, 1e-13) << "step " << n;
    }
}

TEST(FilterLowPass1, PassesTheInputThroughWithoutFilterTimeOrAtRatioTwenty)
{
    struct Row
    {
        const char* name;
        double cycleTime;
        double filterTime;
    };
    const Row rows[] = {
        { "T = 0", 0.01, 0.0 },
        { "T below epsilon", 0.01, DBL_EPSILON / 2 },
        { "Tc / T = 20", 1.0, 0.05 },
        { "Tc / T above 20", 1.0, 0.01 },
    };
    const double inputs[] = { 3.0, -1.5, 7.25, 0.0 };
    for (const Row& row : rows) {
        CFilterLowPass1 filter(row.cycleTime, row.filterTime, 0.0);
        for (double x : inputs)
            EXPECT_EQ(filter.dUpdate(x), x) << row.name;
    }
}

TEST(FilterLowPass1, SpeedCompensationRemovesTheRampLag)
{
    // For a ramp of slope r the plain low pass settles at a lag of alpha r Tc / (1 - alpha)
    // behind the input; the compensated one follows the ramp exactly (its gain k times the
    // settled speed r is the lag of the smoothed previous input, r Tc / (1 - alpha)).
    const double cycleTime = 0.01;
    const double filterTime = 0.05;
    const double slope = 2.5;
    const double alpha = std::exp(-cycleTime / filterTime);

    CFilterLowPass1 plain(cycleTime, filterTime, 0.0);
    CFilterLowPass1 compensated(cycleTime, filterTime, 0.02);
    EXPECT_EQ(plain.poSpeedFilter(), nullptr);
    ASSERT_NE(compensated.poSpeedFilter(), nullptr);
    EXPECT_EQ(compensated.poSpeedFilter()->dFilterTime(), 0.02);
    EXPECT_EQ(compensated.dFilterTimeSpeed(), 0.02);

    for (int n = 1; n <= 1000; ++n) {
        const double x = slope * cycleTime * n;
        const double y = plain.dUpdate(x);
        const double z = compensated.dUpdate(x);
        if (n > 600) {
            ASSERT_NEAR(y, x - alpha * slope * cycleTime / (1.0 - alpha), 1e-9) << n;
            ASSERT_NEAR(z, x, 1e-9) << n;
        }
    }
    EXPECT_NEAR(compensated.dGetFilterSpeed(), slope, 1e-9);
    // Without a speed filter the speed is the raw input difference per cycle.
    EXPECT_NEAR(plain.dGetFilterSpeed(), slope, 1e-9);
}

TEST(FilterLowPass1, SpeedCompensationFirstStepsByHand)
{
    // Tc = 0.1, T = 0.2, Tspeed = 0.1: alpha = e^-0.5, k = Tc e^0.5 / (e^0.5 - 1); the speed
    // filter has alpha_s = e^-1. Inputs 1, 1 from a fresh filter.
    const double a = std::exp(-0.5);
    const double k = 0.1 * std::exp(0.5) / (std::exp(0.5) - 1.0);
    const double as = std::exp(-1.0);
    CFilterLowPass1 filter(0.1, 0.2, 0.1);
    // step 1: y = 0 (smooths the previous input 0), speed 10, s = (1 - as) 10
    const double s1 = (1.0 - as) * 10.0;
    EXPECT_NEAR(filter.dUpdate(1.0), k * s1, 1e-12);
    // step 2: y = (1 - a) 1, speed 0, s = as s1
    EXPECT_NEAR(filter.dUpdate(1.0), (1.0 - a) + k * as * s1, 1e-12);
}

TEST(FilterLowPass1, NonFiniteInputRepeatsThePreviousInput)
{
    CFilterLowPass1 withNaN(0.01, 0.05, 0.0);
    CFilterLowPass1 reference(0.01, 0.05, 0.0);
    for (double x : { 1.0, 2.0 }) {
        withNaN.dUpdate(x);
        reference.dUpdate(x);
    }
    EXPECT_EQ(withNaN.dUpdate(kNaN), reference.dUpdate(2.0));
    EXPECT_EQ(withNaN.dGetInput(), 2.0);
    EXPECT_EQ(withNaN.dUpdate(-kInf), reference.dUpdate(2.0));
    EXPECT_EQ(withNaN.dUpdate(4.0), reference.dUpdate(4.0));
}

TEST(FilterLowPass1, ResetWithNaNKeepsTheCurrentInput)
{
    CFilterLowPass1 filter(0.01, 0.05, 0.02);
    filter.dUpdate(5.0);
    filter.SetInput(7.0);
    filter.Reset(kNaN);
    EXPECT_EQ(filter.dGetInput(), 7.0);
    EXPECT_EQ(filter.dGetOutput(), 7.0);
    EXPECT_EQ(filter.dGetFilterSpeed(), 0.0);
    // Settled at 7: a constant 7 keeps it there.
    EXPECT_DOUBLE_EQ(filter.dUpdate(7.0), 7.0);
}

// ---------------------------------------------------------------------------------------------
// Common behaviour of all four filters

struct FilterKind
{
    const char* name;
    std::function<std::unique_ptr<CFilter>(double cycleTime)> make;
};

std::vector<FilterKind> allKinds()
{
    return {
        { "LowPass1", [](double tc) { return std::make_unique<CFilterLowPass1>(tc, 0.05, 0.0); } },
        { "LowPass1Speed",
            [](double tc) { return std::make_unique<CFilterLowPass1>(tc, 0.05, 0.02); } },
        { "HighPass1", [](double tc) { return std::make_unique<CFilterHighPass1>(tc, 3.0); } },
        { "Bandpass2", [](double tc) { return std::make_unique<CFilterBandpass2>(tc, 2.0, 5.0); } },
        { "BandRejection2",
            [](double tc) { return std::make_unique<CFilterBandRejection2>(tc, 0.7, 8.0); } },
    };
}

void PrintTo(const FilterKind& kind, std::ostream* stream)
{
    *stream << kind.name;
}

class FilterCommon : public ::testing::TestWithParam<FilterKind>
{
};

INSTANTIATE_TEST_SUITE_P(AllFilters, FilterCommon, ::testing::ValuesIn(allKinds()),
    [](const ::testing::TestParamInfo<FilterKind>& info) { return std::string(info.param.name); });

const double kSignal[] = { 1.0, 0.5, -0.25, 2.0, 3.5, -1.0, 0.75, 0.0, 1.25, -2.5 };

TEST_P(FilterCommon, NonPositiveStepHoldsOutputAndState)
{
    struct Row
    {
        const char* name;
        double step;
    };
    const Row rows[] = { { "zero", 0.0 }, { "minus zero", -0.0 }, { "negative", -0.01 },
        { "NaN", kNaN } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto held = GetParam().make(0.01);
        auto reference = GetParam().make(0.01);
        for (int i = 0; i < 5; ++i) {
            held->dUpdate(kSignal[i]);
            reference->dUpdate(kSignal[i]);
        }
        const double before = held->dGetOutput();
        held->SetCycleTime(row.step);
        EXPECT_TRUE(bSameBitsOf(held->dGetCycleTime(), row.step));
        EXPECT_EQ(held->dUpdate(42.0), before);
        EXPECT_EQ(held->dUpdate(-42.0), before);
        // Back to the positive step: as if the held steps had never happened.
        held->SetCycleTime(0.01);
        for (int i = 5; i < 10; ++i) {
            const double output = held->dUpdate(kSignal[i]);
            ASSERT_TRUE(std::isfinite(output)) << i;
            ASSERT_EQ(output, reference->dUpdate(kSignal[i])) << i;
        }
    }
}

TEST_P(FilterCommon, FreshFilterWhoseFirstStepIsZeroHoldsZero)
{
    auto filter = GetParam().make(0.0);
    EXPECT_EQ(filter->dUpdate(5.0), 0.0);
    EXPECT_EQ(filter->dUpdate(-3.0), 0.0);
    // The coefficients come with the first positive step, the same as when constructed with it.
    auto reference = GetParam().make(0.01);
    filter->SetCycleTime(0.01);
    for (double x : kSignal)
        ASSERT_EQ(filter->dUpdate(x), reference->dUpdate(x));
}

TEST_P(FilterCommon, ResetSetsInputOutputAndClearsExtremes)
{
    auto filter = GetParam().make(0.01);
    for (double x : kSignal)
        filter->dUpdate(x);
    EXPECT_EQ(filter->dGetInputMin(), -2.5);
    EXPECT_EQ(filter->dGetInputMax(), 3.5);
    EXPECT_LE(filter->dGetOutputMin(), filter->dGetOutputMax());

    filter->Reset(3.0);
    EXPECT_EQ(filter->dGetInput(), 3.0);
    EXPECT_EQ(filter->dGetOutput(), 3.0);
    EXPECT_EQ(filter->dGetInputMin(), DBL_MAX);
    EXPECT_EQ(filter->dGetInputMax(), -DBL_MAX);
    EXPECT_EQ(filter->dGetOutputMin(), DBL_MAX);
    EXPECT_EQ(filter->dGetOutputMax(), -DBL_MAX);
    filter->SetInput(-1.0);
    EXPECT_EQ(filter->dGetInputMin(), -1.0);
    EXPECT_EQ(filter->dGetInputMax(), -1.0);
}

TEST(Filter, TypeNames)
{
    const CFilterLowPass1 lowPass(0.01, 0.05, 0.0);
    const CFilterHighPass1 highPass(0.01, 3.0);
    const CFilterBandpass2 bandpass(0.01, 2.0, 5.0);
    const CFilterBandRejection2 bandRejection(0.01, 0.7, 8.0);
    const CFilter base(0.01);
    const CBaseClass root;
    struct Row
    {
        const CBaseClass* object;
        const char* typeName;
        std::vector<const char*> isOfType;
        std::vector<const char*> isNotOfType;
    };
    const Row rows[] = {
        { &root, "CBaseClass", { "CBaseClass", "", nullptr }, { "CFilter", "cbaseclass" } },
        { &base, "CFilter", { "CFilter", "CBaseClass", "" }, { "CFilterLowPass1" } },
        { &lowPass, "CFilterLowPass1", { "CFilterLowPass1", "CFilter", "CBaseClass", "" },
            { "CFilterHighPass1", "CString" } },
        { &highPass, "CFilterHighPass1", { "CFilterHighPass1", "CFilter", "" },
            { "CFilterLowPass1" } },
        { &bandpass, "CFilterBandpass2", { "CFilterBandpass2", "CFilter", "CBaseClass", "" },
            { "CFilterLowPass1", "CFilterBandRejection2" } },
        { &bandRejection, "CFilterBandRejection2", { "CFilterBandRejection2", "CFilter", "" },
            { "CFilterBandpass2" } },
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.object->szGetTypeName(), row.typeName);
        for (const char* name : row.isOfType)
            EXPECT_TRUE(row.object->bIsOfType(name))
                << row.typeName << " / " << (name ? name : "null");
        for (const char* name : row.isNotOfType)
            EXPECT_FALSE(row.object->bIsOfType(name)) << row.typeName << " / " << name;
    }
}

TEST(Filter, BaseUpdateCopiesInputWithoutTouchingOutputExtremes)
{
    CFilter filter(0.01);
    EXPECT_EQ(filter.dUpdate(4.0), 4.0);
    EXPECT_EQ(filter.dGetInputMax(), 4.0);
    EXPECT_EQ(filter.dGetOutputMax(), -DBL_MAX);
}

// ---------------------------------------------------------------------------------------------
// Steady state of the high pass, band pass and band rejection against their analog prototypes

// The response of a bilinear filter pre-warped at fc to a sine of frequency f is that of the
// analog prototype at the normalised frequency u = tan(pi f Tc) / tan(pi fc Tc).
struct Prototype
{
    const char* name;
    std::function<std::unique_ptr<CFilter>(double cycleTime)> make;
    double cornerFrequency;
    std::function<std::complex<double>(double u)> response;
};

std::vector<Prototype> prototypes()
{
    using C = std::complex<double>;
    const C j(0.0, 1.0);
    return {
        { "HighPass1", [](double tc) { return std::make_unique<CFilterHighPass1>(tc, 3.0); }, 3.0,
            [j](double u) { return j * u / (1.0 + j * u); } },
        { "Bandpass2", [](double tc) { return std::make_unique<CFilterBandpass2>(tc, 2.0, 5.0); },
            5.0, [j](double u) { return (j * u / 2.0) / (1.0 - u * u + j * u / 2.0); } },
        { "BandRejection2",
            [](double tc) { return std::make_unique<CFilterBandRejection2>(tc, 0.7, 8.0); }, 8.0,
            [j](double u) { return C(1.0 - u * u) / (1.0 - u * u + j * u / 0.7); } },
    };
}

void PrintTo(const Prototype& prototype, std::ostream* stream)
{
    *stream << prototype.name;
}

class FilterSteadyState : public ::testing::TestWithParam<Prototype>
{
};

INSTANTIATE_TEST_SUITE_P(Prototypes, FilterSteadyState, ::testing::ValuesIn(prototypes()),
    [](const ::testing::TestParamInfo<Prototype>& info) { return std::string(info.param.name); });

TEST_P(FilterSteadyState, SineGainAndPhase)
{
    const Prototype& p = GetParam();
    const double cycleTime = 0.001;
    // The corner itself, below and above it; every f Tc stays below 0.5.
    for (double ratio : { 1.0, 0.25, 0.6, 1.7, 4.0, 40.0 }) {
        const double f = p.cornerFrequency * ratio;
        const double u =
            std::tan(kPi * f * cycleTime) / std::tan(kPi * p.cornerFrequency * cycleTime);
        const std::complex<double> h = p.response(u);
        auto filter = p.make(cycleTime);
        const double omega = 2.0 * kPi * f * cycleTime;
        for (int n = 0; n < 6000; ++n) {
            const double y = filter->dUpdate(std::sin(omega * n));
            if (n >= 5800) {
                const double expected = std::abs(h) * std::sin(omega * n + std::arg(h));
                ASSERT_NEAR(y, expected, 1e-9) << "f = " << f << ", n = " << n;
            }
        }
    }
}

TEST_P(FilterSteadyState, ConstantInputSettlesAtTheDcGain)
{
    const Prototype& p = GetParam();
    const double dcGain = std::abs(p.response(0.0));
    auto filter = p.make(0.001);
    double y = 0.0;
    for (int n = 0; n < 6000; ++n)
        y = filter->dUpdate(2.5);
    EXPECT_NEAR(y, 2.5 * dcGain, 1e-9);
}

TEST(FilterSteadyState, CornerGains)
{
    // The closed forms at the corner: 1/sqrt(2) for the high pass, 1 for the band pass and 0
    // for the band rejection.
    const auto all = prototypes();
    EXPECT_NEAR(std::abs(all[0].response(1.0)), 1.0 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(std::abs(all[1].response(1.0)), 1.0, 1e-15);
    EXPECT_NEAR(std::abs(all[2].response(1.0)), 0.0, 1e-15);
}

// ---------------------------------------------------------------------------------------------
// Irregular steps: the first three outputs of fresh filters, evaluated by hand from the
// coefficient formulas (steps 0.01, 0.025, 0.004 s; inputs 1, 0.5, -0.25).
//   high pass f = 3: w = tan(pi Tc f), b0 = 1/(w+1), a1 = (w-1)/(w+1),
//     y = b0 (x - x_prev) - a1 y_prev
//   band pass Q = 2, f0 = 5: K = cot(pi Tc f0), e = K/Q + 1 + K^2,
//     y0 = (K/Q)/e (x0 - x2) - 2(1-K^2)/e y1 - (1 - K/Q + K^2)/e y2
//   band rejection Q = 0.7, f = 8: K = cot(pi Tc f), F = (K^2+1) Q, g = F + K,
//     y0 = F/g (x0 + x2) + 2(1-K^2)Q/g (x1 - y1) - (F-K)/g y2

TEST(FilterIrregularSteps, FirstThreeOutputsByHand)
{
    const double steps[] = { 0.01, 0.025, 0.004 };
    const double inputs[] = { 1.0, 0.5, -0.25 };
    struct Row
    {
        const char* name;
        std::unique_ptr<CFilter> filter;
        double expected[3];
    };
    Row rows[] = {
        { "high pass", std::make_unique<CFilterHighPass1>(1.0, 3.0),
            { 0.91363597298623778, 0.15667664728397712, -0.57745294098163757 } },
        { "band pass", std::make_unique<CFilterBandpass2>(1.0, 2.0, 5.0),
            { 0.071714034727257417, 0.16129424463513459, 0.2049881921874967 } },
        { "band rejection", std::make_unique<CFilterBandRejection2>(1.0, 0.7, 8.0),
            { 0.74398685612680526, 0.20351924439550087, -0.4103386687035212 } },
    };
    for (Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            row.filter->SetCycleTime(steps[i]);
            EXPECT_NEAR(row.filter->dUpdate(inputs[i]), row.expected[i], 1e-14)
                << row.name << ", step " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Guards of the high pass, band pass and band rejection

TEST(FilterGuards, AtHalfTheSamplingRateTheInputPassesAndTheHistoryStays)
{
    CFilterHighPass1 highPass(0.01, 3.0);
    CFilterHighPass1 reference(0.01, 3.0);
    highPass.dUpdate(1.0);
    reference.dUpdate(1.0);
    highPass.SetCycleTime(0.5 / 3.0); // f Tc = 0.5
    EXPECT_EQ(highPass.dUpdate(9.0), 9.0);
    EXPECT_EQ(highPass.dUpdate(-9.0), -9.0);
    highPass.SetCycleTime(0.01);
    EXPECT_EQ(highPass.dUpdate(2.0), reference.dUpdate(2.0));

    CFilterBandpass2 bandpass(0.1, 2.0, 5.0); // f0 Tc = 0.5
    CFilterBandRejection2 bandRejection(0.2, 0.7, 8.0);
    for (double x : kSignal) {
        EXPECT_EQ(bandpass.dUpdate(x), x);
        EXPECT_EQ(bandRejection.dUpdate(x), x);
    }
}

TEST(FilterGuards, ParametersAreNeverBelowTheMinimum)
{
    EXPECT_EQ(CFilterHighPass1(0.01, 0.0).dGetFrequency(), 1e-5);
    EXPECT_EQ(CFilterHighPass1(0.01, -4.0).dGetFrequency(), 1e-5);
    const CFilterBandpass2 bandpass(0.01, 0.0, -1.0);
    EXPECT_EQ(bandpass.dGetQuality(), 1e-5);
    EXPECT_EQ(bandpass.dGetResonanceFrequency(), 1e-5);
    // A high pass at 1e-5 Hz is nearly a wire for a step: 1 - b0 is about pi Tc f.
    CFilterHighPass1 highPass(0.01, 0.0);
    highPass.Reset(0.0);
    EXPECT_NEAR(highPass.dUpdate(1.0), 1.0, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Cached coefficients against a transcription of the formulas that recomputes every sample.

class CReference
{
public:
    virtual ~CReference() = default;
    // One sample with its step; a step that is not positive holds the output.
    virtual double dStep(double step, double x) = 0;
    virtual void SetParameters(double a, double b) = 0;
};

class CReferenceLowPass : public CReference
{
public:
    CReferenceLowPass(double filterTime, double filterTimeSpeed)
        : m_dT(filterTime)
        , m_dTs(filterTimeSpeed)
    {
    }
    void SetParameters(double a, double b) override
    {
        m_dT = a;
        m_dTs = b;
    }
    double dStep(double step, double x) override
    {
        if (!(step > 0.0))
            return m_dOut;
        m_dAlpha = 0.0;
        m_dK = 0.0;
        if (m_dT > DBL_EPSILON) {
            const double c = step / m_dT;
            if (c < 20.0) {
                m_dAlpha = std::exp(-c);
                const double d = std::exp(c);
                m_bComp = m_dTs > 0.0 && std::fabs(d - 1.0) > DBL_EPSILON;
                if (m_bComp) {
                    m_dK = step * d / (d - 1.0);
                    if (!m_poSpeed)
                        m_poSpeed = std::make_unique<CReferenceLowPass>(0.0, 0.0);
                    m_poSpeed->SetParameters(m_dTs, 0.0);
                    // The speed filter takes the step only here: when the coefficients stop
                    // early it runs on at its earlier cycle time.
                    m_dSpeedStep = step;
                }
            }
        }
        if (!std::isfinite(x))
            x = m_dPrev;
        const double speed = (x - m_dPrev) / step;
        if (m_dT <= DBL_EPSILON) {
            m_dOut = x;
        } else if (m_poSpeed && m_bComp) {
            m_dY = m_dAlpha * m_dY + (1.0 - m_dAlpha) * m_dPrev;
            m_dOut = m_dY + m_dK * m_poSpeed->dStep(m_dSpeedStep, speed);
        } else {
            m_dY = m_dAlpha * m_dY + (1.0 - m_dAlpha) * x;
            m_dOut = m_dY;
        }
        m_dPrev = x;
        return m_dOut;
    }

private:
    double m_dT, m_dTs;
    double m_dAlpha = 0.0, m_dK = 0.0, m_dY = 0.0, m_dPrev = 0.0, m_dOut = 0.0;
    double m_dSpeedStep = 0.0;
    bool m_bComp = false;
    std::unique_ptr<CReferenceLowPass> m_poSpeed;
};

class CReferenceHighPass : public CReference
{
public:
    explicit CReferenceHighPass(double f) { SetParameters(f, 0.0); }
    void SetParameters(double a, double) override { m_dF = a < 1e-5 ? 1e-5 : a; }
    double dStep(double step, double x) override
    {
        if (!(step > 0.0))
            return m_dOut;
        const double angle = kPi * step * m_dF;
        const double w = std::sin(angle) / std::cos(angle);
        const double b0 = 1.0 / (w + 1.0);
        const double a1 = (w - 1.0) / (w + 1.0);
        if (m_dF * step < 0.5) {
            m_dX2 = m_dX1;
            m_dX1 = x;
            m_dY2 = m_dY1;
            m_dY1 = b0 * (m_dX1 - m_dX2) - a1 * m_dY2;
            m_dOut = m_dY1;
        } else {
            m_dOut = x;
        }
        return m_dOut;
    }

private:
    double m_dF = 0.0, m_dX1 = 0.0, m_dX2 = 0.0, m_dY1 = 0.0, m_dY2 = 0.0, m_dOut = 0.0;
};

class CReferenceBandpass : public CReference
{
public:
    CReferenceBandpass(double q, double f0) { SetParameters(q, f0); }
    void SetParameters(double a, double b) override
    {
        m_dQ = a < 1e-5 ? 1e-5 : a;
        m_dF = b < 1e-5 ? 1e-5 : b;
    }
    double dStep(double step, double x) override
    {
        if (!(step > 0.0))
            return m_dY0;
        const double angle = kPi * step * m_dF;
        const double k = std::cos(angle) / std::sin(angle);
        const double kq = k / m_dQ;
        const double e = kq + 1.0 + k * k;
        const double b0 = -kq / e;
        const double a2 = (1.0 - kq + k * k) / e;
        const double a1 = 2.0 * (1.0 - k * k) / e;
        m_dX2 = m_dX1;
        m_dX1 = m_dX0;
        m_dY2 = m_dY1;
        m_dY1 = m_dY0;
        m_dX0 = x;
        m_dY0 = m_dF * step < 0.5 ? b0 * (m_dX2 - m_dX0) - a1 * m_dY1 - a2 * m_dY2 : m_dX0;
        return m_dY0;
    }

private:
    double m_dQ = 0.0, m_dF = 0.0;
    double m_dX0 = 0.0, m_dX1 = 0.0, m_dX2 = 0.0, m_dY0 = 0.0, m_dY1 = 0.0, m_dY2 = 0.0;
};

class CReferenceBandRejection : public CReference
{
public:
    CReferenceBandRejection(double q, double f) { SetParameters(q, f); }
    void SetParameters(double a, double b) override
    {
        m_dQ = a < 1e-5 ? 1e-5 : a;
        m_dF = b < 1e-5 ? 1e-5 : b;
    }
    double dStep(double step, double x) override
    {
        if (!(step > 0.0))
            return m_dY0;
        const double angle = kPi * step * m_dF;
        const double k = std::cos(angle) / std::sin(angle);
        const double f = (k * k + 1.0) * m_dQ;
        const double g = f + k;
        if (g > DBL_EPSILON) {
            m_dC0 = f / g;
            m_dC1 = 2.0 * (1.0 - k * k) * m_dQ / g;
            m_dA2 = (f - k) / g;
        }
        m_dX2 = m_dX1;
        m_dX1 = m_dX0;
        m_dY2 = m_dY1;
        m_dY1 = m_dY0;
        m_dX0 = x;
        m_dY0 = m_dF * step < 0.5
            ? m_dC0 * (m_dX0 + m_dX2) + m_dC1 * (m_dX1 - m_dY1) - m_dA2 * m_dY2
            : m_dX0;
        return m_dY0;
    }

private:
    double m_dQ = 0.0, m_dF = 0.0, m_dC0 = 0.0, m_dC1 = 0.0, m_dA2 = 0.0;
    double m_dX0 = 0.0, m_dX1 = 0.0, m_dX2 = 0.0, m_dY0 = 0.0, m_dY1 = 0.0, m_dY2 = 0.0;
};

struct CachedKind
{
    const char* name;
    std::function<std::unique_ptr<CFilter>(double a, double b)> make;
    std::function<std::unique_ptr<CReference>(double a, double b)> makeReference;
    std::function<void(CFilter*, double a, double b)> setParameters;
    double a, b, otherA, otherB;
};

std::vector<CachedKind> cachedKinds()
{
    return {
        { "LowPass1",
            [](double a, double b) { return std::make_unique<CFilterLowPass1>(1.0, a, b); },
            [](double a, double b) { return std::make_unique<CReferenceLowPass>(a, b); },
            [](CFilter* f, double a, double b) {
                static_cast<CFilterLowPass1*>(f)->SetCoefficients(a, b);
            },
            0.03, 0.0, 0.0004, 0.0 },
        { "LowPass1Speed",
            [](double a, double b) { return std::make_unique<CFilterLowPass1>(1.0, a, b); },
            [](double a, double b) { return std::make_unique<CReferenceLowPass>(a, b); },
            [](CFilter* f, double a, double b) {
                static_cast<CFilterLowPass1*>(f)->SetCoefficients(a, b);
            },
            0.03, 0.01, 0.05, 0.002 },
        { "HighPass1", [](double a, double) { return std::make_unique<CFilterHighPass1>(1.0, a); },
            [](double a, double) { return std::make_unique<CReferenceHighPass>(a); },
            [](CFilter* f, double a, double) {
                static_cast<CFilterHighPass1*>(f)->SetCoefficients(a);
            },
            3.0, 0.0, 40.0, 0.0 },
        { "Bandpass2",
            [](double a, double b) { return std::make_unique<CFilterBandpass2>(1.0, a, b); },
            [](double a, double b) { return std::make_unique<CReferenceBandpass>(a, b); },
            [](CFilter* f, double a, double b) {
                static_cast<CFilterBandpass2*>(f)->SetCoefficients(a, b);
            },
            2.0, 5.0, 0.5, 30.0 },
        { "BandRejection2",
            [](double a, double b) { return std::make_unique<CFilterBandRejection2>(1.0, a, b); },
            [](double a, double b) { return std::make_unique<CReferenceBandRejection>(a, b); },
            [](CFilter* f, double a, double b) {
                static_cast<CFilterBandRejection2*>(f)->SetCoefficients(a, b);
            },
            0.7, 8.0, 3.0, 25.0 },
    };
}

void PrintTo(const CachedKind& kind, std::ostream* stream)
{
    *stream << kind.name;
}

class FilterCache : public ::testing::TestWithParam<CachedKind>
{
};

INSTANTIATE_TEST_SUITE_P(AllFilters, FilterCache, ::testing::ValuesIn(cachedKinds()),
    [](const ::testing::TestParamInfo<CachedKind>& info) { return std::string(info.param.name); });

TEST_P(FilterCache, OutputsAreBitForBitThoseOfRecomputingEverySample)
{
    const CachedKind& kind = GetParam();
    // Runs of equal steps, steps one unit in the last place apart, -0.0 and 0.0, a negative
    // step, steps where f Tc reaches 0.5 or Tc / T reaches 20, and parameter changes.
    const double base = 0.001;
    const double up = std::nextafter(base, 1.0);
    const std::vector<double> pattern = { base, base, base, up, up, base, 0.0, -0.0, base, 0.0025,
        0.0025, -0.001, 0.0025, 0.0004, 0.02, 0.7, 0.7, base, 1e-6, 1e-6, base };
    auto filter = kind.make(kind.a, kind.b);
    auto reference = kind.makeReference(kind.a, kind.b);
    int sample = 0;
    for (int round = 0; round < 8; ++round) {
        if (round == 3) {
            kind.setParameters(filter.get(), kind.otherA, kind.otherB);
            reference->SetParameters(kind.otherA, kind.otherB);
        }
        if (round == 5) {
            kind.setParameters(filter.get(), kind.a, kind.b);
            reference->SetParameters(kind.a, kind.b);
        }
        for (double step : pattern) {
            const double x = std::sin(0.37 * sample) + 0.25 * (sample % 7);
            ++sample;
            filter->SetCycleTime(step);
            const double got = filter->dUpdate(x);
            const double expected = reference->dStep(step, x);
            ASSERT_TRUE(bSameBitsOf(got, expected))
                << "sample " << sample << ": " << got << " != " << expected;
        }
    }
}

TEST(FilterCache, OneUlpStepChangeReachesTheOutput)
{
    // Precondition: the two steps give different coefficients, so a cache that compared with a
    // tolerance would give a different output than recomputing.
    const double base = 0.001;
    const double up = std::nextafter(base, 1.0);
    const double w0 = std::sin(kPi * base * 3.0) / std::cos(kPi * base * 3.0);
    const double w1 = std::sin(kPi * up * 3.0) / std::cos(kPi * up * 3.0);
    ASSERT_NE(w0, w1);

    CFilterHighPass1 cached(base, 3.0);
    cached.Reset(0.0);
    cached.SetCycleTime(up);
    CFilterHighPass1 fresh(up, 3.0);
    fresh.Reset(0.0);
    EXPECT_TRUE(bSameBitsOf(cached.dUpdate(1.0), fresh.dUpdate(1.0)));
    EXPECT_EQ(fresh.dGetOutput(), 1.0 / (w1 + 1.0));
}

} // namespace
