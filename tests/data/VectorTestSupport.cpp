/*
 * Builds what the vector tests compare against. An Evaluation owns a time axis and a root object
 * that parents every wrapper it makes. valuesNear compares value lists element by element with a
 * scaled tolerance and prints both lists in full on failure. DirectDft sums the DFT definition in
 * long double from a precomputed table of roots of unity. The random generators seed a fresh
 * engine on each call.
 */
#include "VectorTestSupport.h"

#include <cmath>
#include <random>
#include <sstream>

// Members are initialized in declaration order (time, then root, then res), so res can already
// take the address of time and the root as its parent.
Evaluation::Evaluation(std::vector<double> timeAxis)
    : time(std::move(timeAxis))
    , root(std::make_unique<QObject>())
    , res(new MyVectorWrapper(std::vector<double>(), &time, IOType::Bool, root.get()))
{
}

MyVectorWrapper* Evaluation::make(std::vector<double> values, IOType type)
{
    // The wrapper is a child of root, so it is deleted when root is reset or the Evaluation ends;
    // the caller need not delete it.
    return new MyVectorWrapper(std::move(values), &time, type, root.get());
}

std::vector<double> ramp(std::size_t count, double step, double start)
{
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = start + static_cast<double>(i) * step;
    return values;
}

namespace {

bool same(double a, double b, double tolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    // The tolerance scales with the expected value b once b exceeds 1: with tolerance 1e-15 and b
    // = 1000, a difference up to 1e-12 passes, while below 1 the bound is absolute.
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

std::string text(const std::vector<double>& values)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two distinct doubles apart, so a failure message never
    // shows two identical-looking lists.
    out.precision(17);
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i ? ", " : "") << values[i];
    out << "]";
    return out.str();
}

} // namespace

::testing::AssertionResult valuesNear(
    const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    bool ok = actual.size() == expected.size();
    for (std::size_t i = 0; ok && i < actual.size(); ++i)
        ok = same(actual[i], expected[i], tolerance);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "\n  actual:   " << text(actual) << "\n  expected: " << text(expected);
}

LongComplex directBin(const std::vector<std::complex<double>>& x, std::size_t k)
{
    return DirectDft(x).bin(k);
}

std::vector<LongComplex> directDft(const std::vector<std::complex<double>>& x)
{
    const DirectDft dft(x);
    std::vector<LongComplex> out(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        out[k] = dft.bin(k);
    return out;
}

DirectDft::DirectDft(const std::vector<std::complex<double>>& x)
    : mX(x)
    , mRoots(x.size())
{
    const long double twoPi = 6.283185307179586476925286766559L;
    const long double n = static_cast<long double>(x.size());
    for (std::size_t e = 0; e < x.size(); ++e) {
        const long double angle = twoPi * static_cast<long double>(e) / n;
        mRoots[e] = LongComplex(std::cos(angle), -std::sin(angle));
    }
}

LongComplex DirectDft::bin(std::size_t k) const
{
    const std::size_t n = mX.size();
    long double re = 0.0L;
    long double im = 0.0L;
    std::size_t e = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const LongComplex& w = mRoots[e];
        const long double a = mX[j].real();
        const long double b = mX[j].imag();
        re += a * w.real() - b * w.imag();
        im += a * w.imag() + b * w.real();
        // e tracks j k modulo n without forming the product, indexing the table of exp(-2 pi i e /
        // n): with n = 4 and k = 3 it runs 0, 3, 2, 1. One subtraction suffices only because k <
        // n.
        e += k;
        if (e >= n)
            e -= n;
    }
    return LongComplex(re, im);
}

std::vector<std::complex<double>> randomComplex(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<std::complex<double>> values(n);
    for (auto& v : values)
        v = std::complex<double>(uniform(generator), uniform(generator));
    return values;
}

std::vector<double> randomReal(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(n);
    for (auto& v : values)
        v = uniform(generator);
    return values;
}
