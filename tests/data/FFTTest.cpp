// The transform engine: factor lists, the kernels and the stage-by-stage algorithm, and FFT
// itself against a direct DFT in long double for every length up to 64, for longer lengths of
// every kind of factor and, bin by bin with Parseval's identity, near a million.

#include "FFT.h"
#include "VectorCancel.h"
#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cd = std::complex<double>;

std::vector<int> factorsOf(int n)
{
    int factors[20];
    int count = 0;
    Factorize(n, factors, count);
    // Only the first count entries of the twenty-slot array are filled, so only those are copied
    // into the result.
    return std::vector<int>(factors, factors + count);
}

// Largest deviation from the reference relative to the reference's largest magnitude.
double relativeError(const std::vector<cd>& actual, const std::vector<LongComplex>& expected)
{
    long double largest = 0.0L;
    long double error = 0.0L;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        largest = std::max(largest, std::abs(expected[k]));
        // The result is widened to long double so that the difference is taken at the reference's
        // precision.
        const LongComplex a(actual[k].real(), actual[k].imag());
        error = std::max(error, std::abs(a - expected[k]));
    }
    // An all-zero reference has no scale to divide by, so the absolute error is returned instead.
    return largest > 0 ? static_cast<double>(error / largest) : static_cast<double>(error);
}

std::vector<cd> transform(const std::vector<cd>& in)
{
    std::vector<cd> out(in.size());
    FFT(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

// The stage-by-stage algorithm: digit reversal, then one butterfly stage per factor.
std::vector<cd> stageByStage(const std::vector<cd>& in)
{
    const int n = static_cast<int>(in.size());
    int factors[20];
    int count = 0;
    Factorize(n, factors, count);
    // These tables hold one more entry than there are factors: sofar[i] is the product of the
    // first i factors and remain[i] is n divided by them. For n = 48 with factors 4, 3, 4, sofar
    // is 1, 4, 12, 48 and remain is 48, 12, 4, 1.
    int remain[21];
    int sofar[21];
    remain[0] = n;
    sofar[0] = 1;
    for (int i = 1; i <= count; ++i) {
        sofar[i] = sofar[i - 1] * factors[i - 1];
        remain[i] = remain[i - 1] / factors[i - 1];
    }
    std::vector<cd> out(in.size());
    ReorderData(n, factors, remain, in.data(), out.data());
    // Each stage gets the span already combined, its own factor and the count still left after it.
    // For 48 the stages receive (1, 4, 12), then (4, 3, 4), then (12, 4, 1).
    for (int i = 0; i < count; ++i)
        SynthesizeFFT(sofar[i], factors[i], remain[i + 1], out.data());
    return out;
}

// Parseval's identity: n times the energy of x equals the energy of its transform y; the ratio
// of the two is 1.
double parsevalRatio(const std::vector<cd>& x, const std::vector<cd>& y)
{
    long double timeEnergy = 0.0L;
    long double frequencyEnergy = 0.0L;
    for (std::size_t k = 0; k < x.size(); ++k) {
        timeEnergy += std::norm(LongComplex(x[k].real(), x[k].imag()));
        frequencyEnergy += std::norm(LongComplex(y[k].real(), y[k].imag()));
    }
    // The transform is unnormalised, so its energy is n times that of the input; dividing by both
    // leaves 1 when they agree.
    return static_cast<double>(frequencyEnergy / (timeEnergy * x.size()));
}

// This relative bound is shared by every comparison of a whole transform against the direct DFT in
// long double.
constexpr double kTolerance = 1e-9;

} // namespace

TEST(Factorize, ListsFactorsInStageOrder)
{
    struct Case
    {
        int n;
        std::vector<int> factors;
    };
    // Each expected list is in the order Factorize returns it, not sorted: 48 gives 4, 3, 4 and 14
    // gives 7, 2. Length 1 still gets one factor, 1.
    const std::vector<Case> cases = {
        { 1, { 1 } },
        { 2, { 2 } },
        { 16, { 4, 4 } },
        { 48, { 4, 3, 4 } },
        { 128, { 4, 4, 8 } },
        { 160, { 4, 4, 10 } },
        { 1000, { 10, 10, 10 } },
        { 1001, { 7, 13, 11 } },
        { 997, { 997 } },
        { 14, { 7, 2 } },
        // 7 is never split off on its own; trial division starts at 11.
        { 49, { 49 } },
        { 77, { 77 } },
        { 1003, { 59, 17 } },
        { 1024, { 4, 4, 8, 8 } },
        { 823543, { 7, 49, 49, 49 } },
        { 1048576, { 4, 8, 8, 8, 8, 8, 8 } },
        { 1000000, { 10, 10, 10, 10, 10, 10 } },
        { 1000003, { 1000003 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(factorsOf(c.n), c.factors) << "n = " << c.n;
}

TEST(Factorize, NineteenFactorsFitAndZeroHasTooMany)
{
    // 3^19 is the longest list an int reaches.
    EXPECT_EQ(factorsOf(1162261467), std::vector<int>(19, 3));
    // Length 0 is rejected with the same error text as a list too long for the array.
    EXPECT_TRUE(throwsWithText<std::runtime_error>([] { factorsOf(0); }, "FFT: Too many factors"));
}

TEST(FFTKernels, FixedRadicesAndOddKernelMatchTheDirectDft)
{
    using Kernel = void (*)(cd*);
    // Each fixed kernel transforms exactly its radix in place, through a bare pointer to the first
    // value.
    const std::vector<std::pair<int, Kernel>> fixed = { { 2, FFT_2 }, { 3, FFT_3 }, { 4, FFT_4 },
        { 5, FFT_5 }, { 8, FFT_8 }, { 10, FFT_10 } };
    for (const auto& [n, kernel] : fixed) {
        // The seed depends on the radix, so each kernel sees different data.
        const std::vector<cd> x = randomComplex(static_cast<std::size_t>(n), 10u + n);
        std::vector<cd> y = x;
        kernel(y.data());
        // The stored constants carry 14 digits.
        EXPECT_LT(relativeError(y, directDft(x)), 1e-13) << "radix " << n;
    }
    // The odd kernel is also tried on composite lengths 9, 15 and 49, not only on primes.
    for (int p : { 3, 5, 7, 9, 11, 13, 15, 17, 49 }) {
        const std::vector<cd> x = randomComplex(static_cast<std::size_t>(p), 20u + p);
        std::vector<cd> trig(static_cast<std::size_t>(p));
        // FFT_Prime uses a table of the p roots of unity, which has to be filled first.
        InitializeTrigonomials(p, trig.data());
        std::vector<cd> y = x;
        FFT_Prime(p, y.data(), trig.data());
        EXPECT_LT(relativeError(y, directDft(x)), 1e-12) << "odd length " << p;
    }
}

TEST(FFTKernels, TrigonomialsAreTheRootsOfUnity)
{
    for (int radix : { 1, 2, 3, 7, 16, 49 }) {
        std::vector<cd> trig(static_cast<std::size_t>(radix));
        InitializeTrigonomials(radix, trig.data());
        for (int k = 0; k < radix; ++k) {
            // The negative angle is the forward-transform sign. Radix 1 checks that its only entry
            // is 1.
            const double angle = -2.0 * M_PI * k / radix;
            EXPECT_NEAR(trig[k].real(), std::cos(angle), 1e-14) << radix << " " << k;
            EXPECT_NEAR(trig[k].imag(), std::sin(angle), 1e-14) << radix << " " << k;
        }
    }
}

TEST(FFTKernels, StageByStageAlgorithmMatchesTheDirectDft)
{
    std::vector<int> lengths;
    // Every short length is tried, so each combination of small factors passes through the stage
    // tables.
    for (int n = 1; n <= 64; ++n)
        lengths.push_back(n);
    for (int n : { 77, 97, 128, 160, 1000, 1001, 1024 })
        lengths.push_back(n);
    for (int n : lengths) {
        const std::vector<cd> x = randomComplex(static_cast<std::size_t>(n), 30u + n);
        EXPECT_LT(relativeError(stageByStage(x), directDft(x)), kTolerance) << "n = " << n;
    }
}

TEST(FFT, EveryLengthUpTo64MatchesTheDirectDft)
{
    for (int n = 1; n <= 64; ++n) {
        const std::vector<cd> x = randomComplex(static_cast<std::size_t>(n), 40u + n);
        const std::vector<cd> original = x;
        EXPECT_LT(relativeError(transform(x), directDft(x)), kTolerance) << "n = " << n;
        // The input is passed as const data, and this confirms that FFT wrote only to its output.
        EXPECT_EQ(x, original) << "the input stays unchanged, n = " << n;
    }
}

TEST(FFT, LongerLengthsMatchTheDirectDft)
{
    const std::vector<int> lengths = {
        // primes, small and above the kernel limit
        67,
        97,
        101,
        127,
        257,
        997,
        1009,
        2053,
        4099,
        9973,
        19997,
        // powers of 7, 2 and 10
        49,
        343,
        2401,
        16807,
        128,
        512,
        2048,
        8192,
        16384,
        100,
        1000,
        10000,
        // products with 11 and 13
        121,
        143,
        169,
        1001,
        1573,
        5005,
        9152,
        11264,
        13000,
        20020,
        // a large prime times small factors, and mixed radices past the direct limit
        134,
        6 * 1009,
        2 * 9973,
        20000,
        18000,
    };
    for (int n : lengths) {
        const std::size_t count = static_cast<std::size_t>(n);
        const std::vector<cd> x = randomComplex(count, 50u + n);
        const std::vector<cd> y = transform(x);
        // Lengths up to 2500 are compared bin by bin in full. Longer ones are checked on sampled
        // bins, because a full direct DFT would be too slow.
        if (n <= 2500) {
            EXPECT_LT(relativeError(y, directDft(x)), kTolerance) << "n = " << n;
            continue;
        }
        // 97 bins spread over the whole range, and every bin through Parseval's identity.
        const DirectDft dft(x);
        std::vector<cd> picked;
        std::vector<LongComplex> expected;
        // The stride rounds up, so at most 97 bins are taken. For n = 4099 the stride is 43,
        // giving bins 0, 43, …, 4085, which is 96 bins before the last one is added.
        for (std::size_t k = 0; k < count; k += count / 97 + 1) {
            picked.push_back(y[k]);
            expected.push_back(dft.bin(k));
        }
        // The last bin is added on its own, because the stride seldom lands on count - 1.
        picked.push_back(y[count - 1]);
        expected.push_back(dft.bin(count - 1));
        EXPECT_LT(relativeError(picked, expected), kTolerance) << "n = " << n;
        EXPECT_NEAR(parsevalRatio(x, y), 1.0, 1e-12) << "n = " << n;
    }
}

TEST(FFT, LengthsNearAMillionMatchDirectBinsAndParseval)
{
    // The lengths are 2^20, 10^6, the prime 1000003 and 7^7, covering radix 8, radix 10, the odd
    // kernel on its own and the repeated 49.
    for (int n : { 1 << 20, 1000000, 1000003, 823543 }) {
        const std::size_t count = static_cast<std::size_t>(n);
        const std::vector<cd> x = randomComplex(count, 60u + n);
        const std::vector<cd> y = transform(x);
        const DirectDft dft(x);
        std::vector<cd> picked;
        std::vector<LongComplex> expected;
        // Bins 0 and 1, the middle bin and the last bin are always checked.
        for (std::size_t k : { std::size_t(0), std::size_t(1), count / 2, count - 1 }) {
            picked.push_back(y[k]);
            expected.push_back(dft.bin(k));
        }
        // Up to 28 more bins are spread from 7 onward, for 32 in all. For n = 1000000 the stride
        // is 35717, so the bins run 7, 35724, … up to 964366.
        for (std::size_t k = 7; k < count && picked.size() < 32; k += count / 28 + 3) {
            picked.push_back(y[k]);
            expected.push_back(dft.bin(k));
        }
        EXPECT_LT(relativeError(picked, expected), kTolerance) << "n = " << n;
        EXPECT_NEAR(parsevalRatio(x, y), 1.0, 1e-12) << "n = " << n;
    }
}

TEST(FFT, InverseThroughConjugatesRestoresTheInput)
{
    // The inverse is computed as the conjugate of the forward transform of the conjugated
    // spectrum, divided by n, so no separate inverse routine is needed.
    for (int n : { 1, 2, 7, 64, 97, 1000, 16807, 20011, 65536 }) {
        const std::size_t count = static_cast<std::size_t>(n);
        const std::vector<cd> x = randomComplex(count, 70u + n);
        std::vector<cd> spectrum = transform(x);
        for (cd& v : spectrum)
            v = std::conj(v);
        const std::vector<cd> back = transform(spectrum);
        double error = 0.0;
        for (std::size_t k = 0; k < count; ++k)
            error = std::max(error, std::abs(std::conj(back[k]) / static_cast<double>(n) - x[k]));
        EXPECT_LT(error, 1e-12) << "n = " << n;
    }
}

TEST(FFT, EmptyAndSingleValue)
{
    const cd marker(7.0, -7.0);
    std::vector<cd> out(1, marker);
    const std::vector<cd> in(1, cd(2.5, -1.5));
    // With length 0 the output must stay untouched; the marker shows that nothing was written.
    FFT(in.data(), out.data(), 0);
    EXPECT_EQ(out[0], marker);
    // A single value transforms to itself.
    FFT(in.data(), out.data(), 1);
    EXPECT_EQ(out[0], in[0]);
}

TEST(FFT, StopRequestEndsALongTransform)
{
    // A length of 2^18 makes the transform long enough to reach a point where it notices the stop
    // request.
    const std::vector<cd> x = randomComplex(1 << 18, 80u);
    std::vector<cd> out(x.size());
    VectorCancel::request();
    EXPECT_THROW(FFT(x.data(), out.data(), static_cast<int>(x.size())), VectorCancelled);
    VectorCancel::clear();
    // The next transform of the same length works as before.
    FFT(x.data(), out.data(), static_cast<int>(x.size()));
    // Only bin 5 is compared, against a single direct bin, to avoid a full direct DFT of 2^18
    // points.
    EXPECT_LT(relativeError({ out[5] }, { directBin(x, 5) }), kTolerance);
}
