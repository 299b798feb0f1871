#pragma once

// Shared pieces of the vector type's tests: one evaluation's wrappers, value comparisons that
// treat NaN as equal to NaN, and a direct DFT in long double as the independent reference of the
// transforms.

#include "MyVectorWrapper.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <vector>

// What one formula evaluation holds: the time axis, the result holder "res" on it and input
// wrappers, all children of one root object that goes with the fixture.
class Evaluation
{
public:
    explicit Evaluation(std::vector<double> timeAxis = {});
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

    MyVectorWrapper* make(std::vector<double> values, IOType type = IOType::Double);

    std::vector<double> time;
    std::unique_ptr<QObject> root;
    MyVectorWrapper* res;
};

// Time stamps start, start + step, ... (count of them).
std::vector<double> ramp(std::size_t count, double step, double start = 0.0);

// Equal lengths and every value within tolerance (absolute, or relative above 1); NaN matches
// NaN and an infinity the same infinity.
::testing::AssertionResult valuesNear(
    const std::vector<double>& actual, const std::vector<double>& expected, double tolerance);

// Runs operation and checks that it throws E whose what() equals text.
template <typename E, typename F>
::testing::AssertionResult throwsWithText(F operation, const std::string& text)
{
    try {
        operation();
    } catch (const E& error) {
        if (text == error.what())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message \"" << error.what() << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "other exception \"" << error.what() << "\"";
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

using LongComplex = std::complex<long double>;

// The DFT of x by its definition: bin k is the sum of x_j exp(-2 pi i j k / n), with the
// exponent j k reduced modulo n exactly and the roots of unity taken from a table computed in
// long double.
class DirectDft
{
public:
    explicit DirectDft(const std::vector<std::complex<double>>& x);
    // k < n.
    LongComplex bin(std::size_t k) const;

private:
    const std::vector<std::complex<double>>& mX;
    std::vector<LongComplex> mRoots;
};

LongComplex directBin(const std::vector<std::complex<double>>& x, std::size_t k);
std::vector<LongComplex> directDft(const std::vector<std::complex<double>>& x);

// Reproducible test signals.
std::vector<std::complex<double>> randomComplex(std::size_t n, unsigned seed);
std::vector<double> randomReal(std::size_t n, unsigned seed);
