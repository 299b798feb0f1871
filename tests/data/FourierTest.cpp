// Fourier transforms of the vector type: amplitude lines, windows, series and frequency axis.

#include "MyVectorWrapper.h"
#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// The weight outside a window's range is 0, and 0 times NaN stays NaN; the NaN case further down
// relies on this.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
using Slot = MyVectorWrapper* (MyVectorWrapper::*)(const MyVectorWrapper*, int, int);

// Pairs one window method with the formula its coefficients must follow, so a single loop checks
// all five windows.
struct WindowCase
{
    const char* name;
    // The member is called on e.res with the signal, a start index and an end index.
    Slot slot;
    // k is the offset from the first windowed sample and d the number of steps from first to last;
    // for first 2 and last 5, sample 4 gets k 2 and d 3.
    std::function<double(double k, double d)> closedForm;
};

const std::vector<WindowCase>& windowCases()
{
    // The table is a function-local static, built on the first call and handed out by reference
    // after that.
    static const std::vector<WindowCase> cases = {
        { "rectangular", &MyVectorWrapper::windowrectangular, [](double, double) { return 1.0; } },
        { "hann", &MyVectorWrapper::windowhann,
            [](double k, double d) { return 0.5 * (1 - std::cos(2 * M_PI * k / d)); } },
        { "hamming", &MyVectorWrapper::windowhamming,
            [](double k, double d) { return 0.54 - 0.46 * std::cos(2 * M_PI * k / d); } },
        { "blackmanharris", &MyVectorWrapper::windowblackmanharris,
            [](double k, double d) {
                // x runs from 0 at the first windowed sample to 2π at the last, and every cosine
                // term uses a multiple of it.
                const double x = 2 * M_PI * k / d;
                return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x)
                    - 0.01168 * std::cos(3 * x);
            } },
        { "flattop", &MyVectorWrapper::windowflattop,
            [](double k, double d) {
                // Same angle as in the Blackman-Harris form, with one more cosine term.
                const double x = 2 * M_PI * k / d;
                return 0.21557895 - 0.41663158 * std::cos(x) + 0.277263158 * std::cos(2 * x)
                    - 0.083578947 * std::cos(3 * x) + 0.006947368 * std::cos(4 * x);
            } },
    };
    return cases;
}

// The signal times the closed form between first and last, 0 elsewhere.
std::vector<double> windowed(const std::vector<double>& x, int first, int last,
    const std::function<double(double, double)>& form)
{
    // The result has the input's length, and samples outside first..last are weighted 0.
    std::vector<double> y(x.size());
    for (int i = 0; i < static_cast<int>(x.size()); ++i) {
        // For hann with first 0 and last 10, sample 5 gets 0.5 * (1 - cos(π)) = 1, so it stays as
        // it is.
        const double w = i < first || i > last ? 0.0 : form(i - first, last - first);
        y[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] * w;
    }
    return y;
}

} // namespace

TEST(VectorWindows, CoefficientsFollowTheirClosedForms)
{
    const std::vector<double> x = randomReal(11, 5u);
    for (const WindowCase& c : windowCases()) {
        // The time axis has 11 stamps, one for each sample of x.
        Evaluation e(ramp(11, 1.0));
        // The signal is typed Integer, and each window must keep that type.
        MyVectorWrapper* signal = e.make(x, IOType::Integer);
        // start and end are passed to the window, and first and last are the bounds it must use.
        // -1 means no bound, a start past the end falls back to 0, and an end of 11 falls back to
        // 10.
        struct Range
        {
            int start;
            int end;
            int first;
            int last;
        };
        // Out-of-range bounds fall back to the first and the last sample.
        for (const Range& r : { Range { -1, -1, 0, 10 }, Range { 2, 5, 2, 5 },
                 Range { 3, -1, 3, 10 }, Range { 20, 4, 0, 4 }, Range { 1, 11, 1, 10 } }) {
            // The window is called through the member pointer on the evaluation's result object.
            MyVectorWrapper* result = (e.res->*c.slot)(signal, r.start, r.end);
            // The 1e-15 tolerance means the coefficients must match the closed forms to rounding.
            EXPECT_TRUE(
                valuesNear(result->getValues(), windowed(x, r.first, r.last, c.closedForm), 1e-15))
                << c.name << " " << r.start << ".." << r.end;
            EXPECT_EQ(result->getType(), IOType::Integer) << c.name;
        }
        // start > end clears everything; outside the range NaN stays NaN (0 * NaN).
        EXPECT_EQ((e.res->*c.slot)(signal, 5, 2)->getValues(), std::vector<double>(11, 0.0))
            << c.name;
        // With the range 1..3, index 0 lies outside it and gets weight 0.
        MyVectorWrapper* withNaN = e.make({ kNaN, 1, 1, 1 });
        EXPECT_TRUE(std::isnan((e.res->*c.slot)(withNaN, 1, 3)->getValues()[0])) << c.name;
        // A range of one sample keeps that sample.
        EXPECT_EQ((e.res->*c.slot)(signal, 4, 4)->getValues()[4], x[4]) << c.name;
        // An empty vector and a null pointer both give an empty result rather than an error.
        EXPECT_TRUE((e.res->*c.slot)(e.make({}), -1, -1)->getValues().empty()) << c.name;
        EXPECT_TRUE((e.res->*c.slot)(nullptr, -1, -1)->getValues().empty()) << c.name;
    }
}

// The short forms default their bounds: windowhann(x) windows the whole signal, and
// windowrectangular(x, 3) runs from 3 to the end.
TEST(VectorWindows, ShortFormsAndNumbers)
{
    Evaluation e(ramp(9, 1.0));
    MyVectorWrapper* x = e.make(std::vector<double>(9, 2.0));
    const std::vector<double> hann = e.res->windowhann(x)->getValues();
    EXPECT_EQ(hann.front(), 0.0);
    EXPECT_NEAR(hann.back(), 0.0, 1e-15);
    // The middle sample has k 4 and d 8, so its hann weight is 1 and the 2.0 stays.
    EXPECT_NEAR(hann[4], 2.0, 1e-15);
    EXPECT_EQ(e.res->windowrectangular(x, 3)->getValues(),
        (std::vector<double> { 0, 0, 0, 2, 2, 2, 2, 2, 2 }));
    EXPECT_EQ(e.res->windowrectangular(x, 5, 2)->getValues(), std::vector<double>(9, 0.0));
    // A number is spread over the time axis first.
    MyVectorWrapper* spread = e.res->windowhamming(3);
    EXPECT_EQ(spread->getValues().size(), 9u);
    EXPECT_NEAR(spread->getValues()[4], 3.0, 1e-15);
    EXPECT_EQ(spread->getType(), IOType::Double);
}

// factor is the length the factor flavour picks, for example 997 becomes 1000 and 1003 becomes
// 1008. powerOfTwo is the next power of two not below n. exact is n rounded down to even, for
// example 997 becomes 996.
TEST(VectorFourier, FlavourLengths)
{
    struct Case
    {
        std::size_t n;
        std::size_t factor;
        std::size_t powerOfTwo;
        std::size_t exact;
    };
    for (const Case& c : { Case { 997, 1000, 1024, 996 }, Case { 1003, 1008, 1024, 1002 },
             Case { 1001, 1001, 1024, 1000 }, Case { 49, 50, 64, 48 },
             Case { 1000, 1000, 1024, 1000 }, Case { 2, 2, 2, 2 }, Case { 3, 3, 4, 2 } }) {
        Evaluation e(ramp(c.n, 0.001));
        MyVectorWrapper* x = e.make(randomReal(c.n, 7u));
        EXPECT_EQ(e.res->fourierspectrumfactor(x)->getValues().size(), c.factor) << c.n;
        EXPECT_EQ(e.res->fourierspectrum(x)->getValues().size(), c.powerOfTwo) << c.n;
        EXPECT_EQ(e.res->fourierspectrumslow(x)->getValues().size(), c.exact) << c.n;
        EXPECT_EQ(e.res->fourierreal(x)->getValues().size(), c.factor) << c.n;
        EXPECT_EQ(e.res->fourierimag(x)->getValues().size(), c.factor) << c.n;
        // The complex one-sided transforms hold half their length plus one bins: 1024 gives 513.
        EXPECT_EQ(
            static_cast<std::size_t>(e.res->fourierrealimagfactor(x).size()), c.factor / 2 + 1);
        EXPECT_EQ(static_cast<std::size_t>(e.res->fourierrealimag(x).size()), c.powerOfTwo / 2 + 1);
        // The slow complex flavour uses n itself, so 997 gives 499 bins.
        EXPECT_EQ(static_cast<std::size_t>(e.res->fourierrealimagslow(x).size()), c.n / 2 + 1);
    }
}

// Checks the slow complex transform against directBin, a long double DFT.
TEST(VectorFourier, OneSidedTransformAgainstTheDirectDft)
{
    for (std::size_t n : { std::size_t(9), std::size_t(10), std::size_t(97) }) {
        Evaluation e(ramp(n, 1.0));
        const std::vector<double> x = randomReal(n, 11u);
        std::vector<std::complex<double>> complexInput;
        for (double v : x)
            complexInput.emplace_back(v, 0.0);
        const QVector<std::complex<double>> exact = e.res->fourierrealimagslow(e.make(x));
        for (int q = 0; q < exact.size(); ++q) {
            // Bin 0 is not doubled, and neither is bin n/2 when n is even. Every other bin is
            // doubled to fold in its negative-frequency twin. For n 10, bin 5 is not doubled; for
            // n 9, bins 1 to 4 all are.
            const bool mirrored = q > 0 && 2 * static_cast<std::size_t>(q) != n;
            // Dividing by n turns the sums into amplitudes.
            const LongComplex expected = directBin(complexInput, static_cast<std::size_t>(q))
                * static_cast<long double>(mirrored ? 2.0 : 1.0) / static_cast<long double>(n);
            EXPECT_NEAR(exact[q].real(), static_cast<double>(expected.real()), 1e-13)
                << n << " " << q;
            EXPECT_NEAR(exact[q].imag(), static_cast<double>(expected.imag()), 1e-13)
                << n << " " << q;
        }
    }
    Evaluation e;
    EXPECT_TRUE(e.res->fourierrealimagslow(e.make({})).isEmpty());
    EXPECT_TRUE(e.res->fourierrealimagfactor(e.make({})).isEmpty());
    // For an empty input, the power-of-two flavour gives a single NaN bin rather than nothing; a
    // null input still gives an empty result.
    const QVector<std::complex<double>> empty = e.res->fourierrealimag(e.make({}));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(std::isnan(empty[0].real()));
    EXPECT_TRUE(e.res->fourierrealimag(nullptr).isEmpty());
}

// 1000 samples 1 ms apart hold exactly 50 periods of the 50 Hz sine, so the line falls on bin 50.
// The 0.5 offset lands on bin 0.
TEST(VectorFourier, AmplitudeOfASineOnABin)
{
    const std::size_t n = 1000;
    Evaluation e(ramp(n, 0.001));
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.5 + 3.0 * std::sin(2 * M_PI * 50 * e.time[i]);
    MyVectorWrapper* signal = e.make(x);
    using FourierSlot = MyVectorWrapper* (MyVectorWrapper::*)(const MyVectorWrapper*, QString);
    const std::vector<FourierSlot> flavours = { &MyVectorWrapper::fourierspectrumfactor,
        &MyVectorWrapper::fourierspectrumslow };
    for (FourierSlot slot : flavours) {
        // An empty window name means no window.
        const std::vector<double> plain = (e.res->*slot)(signal, QString())->getValues();
        EXPECT_NEAR(plain[0], 0.5, 1e-12);
        EXPECT_NEAR(plain[50], 3.0, 1e-12);
        EXPECT_NEAR(plain[49], 0.0, 1e-12);
        // The window's coherent gain is corrected; its main lobe leaks into the neighbours.
        const std::vector<double> hann =
            (e.res->*slot)(signal, QStringLiteral("hann"))->getValues();
        EXPECT_NEAR(hann[50], 3.0, 0.01);
        // With hann, the neighbouring bin gets half the line: 1.5 of 3.
        EXPECT_NEAR(hann[49], 1.5, 0.01);
        // Window names ignore case, and an unknown name such as "triangle" gives the same result
        // as no window.
        EXPECT_EQ(hann, (e.res->*slot)(signal, QStringLiteral("HANN"))->getValues());
        EXPECT_EQ(plain, (e.res->*slot)(signal, QStringLiteral("triangle"))->getValues());
    }
    // The power-of-two flavour pads to 1024; the line spreads, its total stays.
    const std::vector<double> fast = e.res->fourierspectrum(signal)->getValues();
    // After padding, the line no longer sits on a bin, so only bin 0 is checked exactly.
    EXPECT_EQ(fast.size(), 1024u);
    EXPECT_NEAR(fast[0], 0.5, 1e-12);
}

TEST(VectorFourier, SlowSpectrumOfNineSamples)
{
    Evaluation e(ramp(9, 1.0));
    const std::vector<double> x = randomReal(9, 13u);
    // Nine samples give a slow spectrum of eight values.
    const std::vector<double> spectrum = e.res->fourierspectrumslow(e.make(x))->getValues();
    ASSERT_EQ(spectrum.size(), 8u);
    std::vector<std::complex<double>> complexInput;
    for (double v : x)
        complexInput.emplace_back(v, 0.0);
    for (std::size_t q = 0; q <= 4; ++q) {
        // Nine is odd, so there is no bin n/2 and bin 4 is doubled too. Bins 5 to 7 must be
        // exactly 0.
        const double factor = q == 0 ? 1.0 : 2.0;
        EXPECT_NEAR(spectrum[q],
            factor * static_cast<double>(std::abs(directBin(complexInput, q))) / 9, 1e-14)
            << q;
    }
    EXPECT_EQ(spectrum[5], 0.0);
    EXPECT_EQ(spectrum[6], 0.0);
    EXPECT_EQ(spectrum[7], 0.0);
}

TEST(VectorFourier, ErrorsAndEmptyResults)
{
    // The time axis has one stamp, so every input here has a single sample.
    Evaluation e({ 0.0 });
    MyVectorWrapper* one = e.make({ 1.0 });
    using FourierSlot = MyVectorWrapper* (MyVectorWrapper::*)(const MyVectorWrapper*, QString);
    const std::vector<FourierSlot> slotsToCheck = { &MyVectorWrapper::fourierspectrum,
        &MyVectorWrapper::fourierspectrumfactor, &MyVectorWrapper::fourierspectrumslow,
        &MyVectorWrapper::fourierreal, &MyVectorWrapper::fourierimag };
    for (FourierSlot slot : slotsToCheck) {
        // All five flavours report the message "fourierspectrum: vector too small".
        EXPECT_TRUE(throwsWithText<std::runtime_error>(
            [&] { (e.res->*slot)(one, QString()); }, "fourierspectrum: vector too small"));
        EXPECT_TRUE((e.res->*slot)(nullptr, QString())->getValues().empty());
    }
    EXPECT_TRUE(throwsWithText<std::runtime_error>(
        [&] { e.res->fourierfrequency(one); }, "fourierfrequency: vector too small"));
    // A number spread over a one-stamp axis is one sample.
    EXPECT_TRUE(throwsWithText<std::runtime_error>(
        [&] { e.res->fourierspectrum(2.0); }, "fourierspectrum: vector too small"));
    // The cast picks the vector overload for the null pointer.
    EXPECT_TRUE(
        e.res->fourierfrequency(static_cast<const MyVectorWrapper*>(nullptr))->getValues().empty());
    // A null imaginary part gives an empty series.
    EXPECT_TRUE(e.res->fourierseries(one, nullptr)->getValues().empty());
}

TEST(VectorFourier, FrequencyAxis)
{
    Evaluation e;
    MyVectorWrapper* stamps = e.make(ramp(1000, 0.001));
    // The stamps span 0.999 s over 1000 samples, so the step is 999 / (1000 * 0.999) = 1 and
    // axis[j] is j.
    const std::vector<double> axis = e.res->fourierfrequency(stamps)->getValues();
    ASSERT_EQ(axis.size(), 1000u);
    for (std::size_t j = 0; j < axis.size(); ++j)
        EXPECT_NEAR(axis[j], static_cast<double>(j), 1e-9) << j;
    // Equal extremes: the span becomes 1.
    const std::vector<double> constant =
        e.res->fourierfrequency(e.make(std::vector<double>(4, 2.0)))->getValues();
    // The span is forced to 1, so with 4 samples the step is 3 / (4 * 1) = 0.75.
    EXPECT_TRUE(valuesNear(constant, { 0, 0.75, 1.5, 2.25 }, 1e-15));
}

TEST(VectorFourier, FourierSeriesRestoresTheSignal)
{
    // The round trip covers even and odd lengths and lengths that are not powers of two.
    for (std::size_t n :
        { std::size_t(8), std::size_t(9), std::size_t(1000), std::size_t(1001), std::size_t(27) }) {
        Evaluation e(ramp(n, 1.0));
        const std::vector<double> x = randomReal(n, 17u + static_cast<unsigned>(n));
        MyVectorWrapper* signal = e.make(x);
        MyVectorWrapper* series =
            e.res->fourierseries(e.res->fourierreal(signal), e.res->fourierimag(signal));
        EXPECT_TRUE(valuesNear(series->getValues(), x, 1e-12)) << n;
    }
    // Series of a single cosine line.
    Evaluation e;
    // A 1 at bin 1 of 4 samples gives cos(2πk/4), which is 1, 0, -1, 0. The output follows re's
    // four samples, and the 5 at im's fifth entry does not change it.
    MyVectorWrapper* re = e.make({ 0, 1, 0, 0 });
    MyVectorWrapper* im = e.make({ 0, 0, 0, 0, 5 });
    EXPECT_TRUE(valuesNear(e.res->fourierseries(re, im)->getValues(), { 1, 0, -1, 0 }, 1e-15));
}
