/*
 * Implements the signal vectors of the formula language: each wrapper holds sample values and a
 * time axis, and answers Python-style operators and named functions (arithmetic, bitwise,
 * trigonometry, statistics, calculus, filters, Fourier transforms, windows, histograms) with a new
 * wrapper. Results share the receiver's time axis and become children of the receiver's parent, or
 * of the receiver when it has none. admitted charges each result's storage to the thread's
 * evaluation budget, and deletes the result and rethrows when the budget is exhausted.
 * setEvaluationInputs and setInputLength, called on the evaluating thread before any wrapper is
 * made, set that budget and the input length that checkSize measures growth against;
 * clearEvaluationInputs ends the evaluation. Long loops poll for a stop request every 65536
 * samples.
 */
#include "MyVectorWrapper.h"

#include "FFT.h"
#include "SampleBuffer.h"
#include "VectorCancel.h"

#include "libQ7Plc/FilterBandRejection2.h"
#include "libQ7Plc/FilterBandpass2.h"
#include "libQ7Plc/FilterHighPass1.h"
#include "libQ7Plc/FilterLowPass1.h"

#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

using cd = std::complex<double>;
using NVirdak::NLibQ7Plc::CFilterBandpass2;
using NVirdak::NLibQ7Plc::CFilterBandRejection2;
using NVirdak::NLibQ7Plc::CFilterHighPass1;
using NVirdak::NLibQ7Plc::CFilterLowPass1;

namespace {

// Registers the complex vector with Qt's meta-type system under that name, so it can travel in a
// QVariant or a queued signal; the variable only forces the registration at static initialisation.
[[maybe_unused]] const int sComplexVectorId =
    qRegisterMetaType<QVector<std::complex<double>>>("QVector<std::complex<double>>");

// Samples between two polls of the stop request in the long loops.
constexpr std::size_t kPollMask = 0xffff;

// Calls VectorCancel::check when the low 16 bits of i are zero, that is at i = 0, 65536, 131072
// and so on, leaving one mask test per sample in between.
inline void poll(std::size_t i)
{
    if ((i & kPollMask) == 0)
        VectorCancel::check();
}

// 2^63 and 2^52 as exact doubles: the bound of qint64 and the magnitude from which a double has no
// fractional part.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo52 = 4503599627370496.0;

// qRound64 where it is defined: NaN, infinities and values outside the 64-bit range have no
// integer.
bool roundedInt64(double v, qint64& result)
{
    // The test is negated so that NaN, which fails every comparison, is rejected too; the upper
    // bound is exclusive because 2^63 itself does not fit in qint64.
    if (!(v >= -kTwo63 && v < kTwo63))
        return false;
    result = qRound64(v);
    return true;
}

// The operand of a bitwise operation: without an integer it counts as 0.
inline qint64 bits(double v)
{
    qint64 result = 0;
    // Example: 5.6 gives 6, -2.4 gives -2, and NaN or 1e300 give 0.
    return roundedInt64(v, result) ? result : 0;
}

// The index that v rounds to, when it lies in [0, size).
bool indexOf(double v, std::size_t size, std::size_t& index)
{
    qint64 k = 0;
    // Example with size 3: 2.4 rounds to 2 and is accepted, 2.6 rounds to 3 and -0.6 to -1, and
    // both are rejected.
    if (!roundedInt64(v, k) || k < 0 || static_cast<quint64>(k) >= size)
        return false;
    index = static_cast<std::size_t>(k);
    return true;
}

// Logical not: 1 where v truncated toward zero is 0 (NaN and infinities are not).
inline double logicalNot(double v)
{
    // Example: 0.7 and -0.3 truncate to 0 and give 1, 2 gives 0, and NaN truncates to NaN, which
    // differs from 0, so it gives 0.
    return std::trunc(v) == 0.0 ? 1.0 : 0.0;
}

// qRound64 without its undefined cases: from 2^52 on every double is integral already.
inline double roundedValue(double v)
{
    // Example: 2.7 becomes 3, while 1e20, infinities and NaN come back unchanged.
    if (!std::isfinite(v) || std::fabs(v) >= kTwo52)
        return v;
    return static_cast<double>(qRound64(v));
}

double minimum(const std::vector<double>& values)
{
    // An empty vector gives DBL_MAX, and NaN samples are skipped because v < result is false for
    // them.
    double result = DBL_MAX;
    for (double v : values) {
        if (v < result)
            result = v;
    }
    return result;
}

double maximum(const std::vector<double>& values)
{
    // Mirrors minimum: an empty vector gives -DBL_MAX, and NaN samples are skipped.
    double result = -DBL_MAX;
    for (double v : values) {
        if (v > result)
            result = v;
    }
    return result;
}

double average(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    // An empty vector divides 0 by 0 and gives NaN.
    return sum / static_cast<double>(values.size());
}

double rootMeanSquare(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += qPow(v, 2.0);
    // Example: {3, -3, 3, -3} gives 3. An empty vector gives NaN, as in average.
    return qSqrt(sum / static_cast<double>(values.size()));
}

// The two loops below write each value once into storage of its own (see SampleBuffer).
// Flattened: push_back is inlined into them whatever the size of this file (GCC's unit-growth
// limit would otherwise leave a call per sample, which costs more than the arithmetic).
// op of every value of in.
template <typename Op>
[[gnu::flatten]] std::vector<double> mapped(const std::vector<double>& in, Op op)
{
    // Room for in.size() values is asked for up front, so the loop only appends.
    std::vector<double> values = SampleBuffer::reserved(in.size());
    for (const double v : in)
        values.push_back(op(v));
    return values;
}

// op of the pairs (a[i], b[i]) for i below n, in storage with room for capacity values.
template <typename Op>
[[gnu::flatten]] std::vector<double> mapped(
    const double* a, const double* b, std::size_t n, std::size_t capacity, Op op)
{
    // Room for max(n, capacity) values, because combine appends the receiver's values beyond n
    // after this loop and that insert then finds the space already there.
    std::vector<double> values = SampleBuffer::reserved(std::max(n, capacity));
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(op(a[i], b[i]));
    return values;
}

// The transforms index with int.
int transformLength(std::size_t n, const char* operation)
{
    // At most 2^30 values, so the cast to int is exact and padding such a length to a power of two
    // stays within 2^30.
    if (n > static_cast<std::size_t>(1) << 30)
        throw std::out_of_range(std::string(operation) + ": vector too long");
    return static_cast<int>(n);
}

// Smallest N >= n whose factor list has no factor above 15.
int factorLength(int n)
{
    // Counts upward from n (from 1 for an empty signal) and stops at the first length whose
    // largest factor from Factorize is at most 15.
    for (int length = std::max(n, 1);; ++length) {
        int factors[20];
        int count = 0;
        Factorize(length, factors, count);
        if (*std::max_element(factors, factors + count) <= 15)
            return length;
    }
}

int powerOfTwoLength(int n)
{
    // Example: 1000 gives 1024, 1024 stays 1024, and 0 gives 1.
    int length = 1;
    while (length < n)
        length *= 2;
    return length;
}

// Lowest and highest finite sample; equal extremes are widened by 0.5 to both sides, and a
// signal without finite samples gets the range -0.5 to 0.5.
void histogramBounds(const std::vector<double>& values, double& lo, double& hi)
{
    // Infinities and NaN are skipped, so a single such sample cannot stretch the classes to an
    // infinite width.
    lo = DBL_MAX;
    hi = -DBL_MAX;
    bool any = false;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        any = true;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    if (!any) {
        lo = 0.0;
        hi = 0.0;
    }
    // Example: samples {3, 3} give lo 2.5 and hi 3.5. qFuzzyCompare also treats nearly equal
    // extremes as equal.
    if (qFuzzyCompare(lo, hi)) {
        hi = hi + 0.5;
        lo = lo - 0.5;
    }
}

// The size limit's floor: small signals may still have a histogram of some resolution.
constexpr std::size_t kMinimumSizeLimit = std::size_t(1) << 16;

// The longest input of the evaluation running on this thread; 0 outside an evaluation.
thread_local std::size_t tInputLength = 0;

// The results of one evaluation may hold this many times the bytes of its inputs at once, and
// at least kMinimumBudgetBytes: room for every intermediate result of a long formula over its
// inputs, and for some hundred histograms of the largest resolution over a few samples.
constexpr std::size_t kBudgetPerInputByte = 8;
// 64 << 20 bytes is 64 MiB, the budget of every evaluation whose inputs take less than 8 MiB.
constexpr std::size_t kMinimumBudgetBytes = std::size_t(64) << 20;
// A complex spectrum reaches Python as a list of complex numbers: a pointer and an object of
// 32 bytes for each value, besides the C++ vector it is made from.
constexpr std::size_t kComplexListBytes = 8 + 32 + sizeof(std::complex<double>);

// A quarter of the machine's memory, in doubles: no one vector of a formula may take more.
std::size_t memoryLimit()
{
    // Computed once, on first use, from the physical page count and the page size. The pages are
    // divided by 4 before the multiplication, which keeps the product in range. Example: 16 GiB of
    // memory gives 4 GiB, which is 536870912 doubles.
    static const std::size_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return std::size_t(1) << 28;
        return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize)
            / sizeof(double);
    }();
    return limit;
}

} // namespace

// Bytes held by the results of one evaluation. Shared by its wrappers, which may be deleted on
// another thread than the one that made them (Python frees a result under its lock wherever it
// lets go of it).
struct MyVectorWrapper::Budget
{
    // limit is fixed at construction; live counts the bytes taken and not yet given back.
    explicit Budget(std::size_t bytes)
        : limit(bytes)
    {
    }

    // Adds bytes unless the total would exceed the limit.
    bool take(std::size_t bytes)
    {
        // Compare-and-swap loop: a failed exchange reloads now with the current total and the test
        // runs again, so concurrent takes from other threads can never together pass the limit.
        // Writing the test as now > limit - bytes keeps any sum from overflowing. Relaxed order is
        // enough because the counter publishes no other data.
        std::size_t now = live.load(std::memory_order_relaxed);
        do {
            if (bytes > limit || now > limit - bytes)
                return false;
        } while (!live.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
        return true;
    }
    // Callers return only bytes they took before; chargeValues and the destructor keep track of
    // those bytes through mCharged.
    void give(std::size_t bytes) { live.fetch_sub(bytes, std::memory_order_relaxed); }

    [[noreturn]] void refuse() const
    {
        // The limit is reported in whole MiB; for example, a limit of 80 MiB shows as 80.
        throw std::runtime_error("the results held at once exceed the limit of "
            + std::to_string(limit >> 20) + " MiB (" + std::to_string(kBudgetPerInputByte)
            + " times the inputs, at least " + std::to_string(kMinimumBudgetBytes >> 20) + " MiB)");
    }

    const std::size_t limit;
    std::atomic<std::size_t> live { 0 };
};

std::shared_ptr<MyVectorWrapper::Budget>& MyVectorWrapper::currentBudget()
{
    // One budget per thread. Wrappers copy the pointer when they are constructed, so a budget
    // outlives clearEvaluationInputs until the last of its wrappers is deleted, on whatever thread
    // that happens.
    thread_local std::shared_ptr<Budget> budget;
    return budget;
}

std::size_t MyVectorWrapper::evaluationBudget(std::size_t inputBytes)
{
    // Eight times the input bytes, saturating at SIZE_MAX instead of wrapping, with a floor of 64
    // MiB. Example: 10 MiB of inputs give 80 MiB, while 1 MiB gives 8 MiB, which is raised to 64
    // MiB.
    const std::size_t byInputs =
        inputBytes > SIZE_MAX / kBudgetPerInputByte ? SIZE_MAX : kBudgetPerInputByte * inputBytes;
    return std::max(kMinimumBudgetBytes, byInputs);
}

void MyVectorWrapper::setEvaluationInputs(std::size_t inputBytes)
{
    // Replaces the thread's budget; wrappers made earlier keep charging the old one. Call this
    // before the evaluation creates any wrapper, because a wrapper binds to the budget that is
    // current when it is constructed.
    currentBudget() = std::make_shared<Budget>(evaluationBudget(inputBytes));
}

void MyVectorWrapper::clearEvaluationInputs()
{
    // Wrappers constructed after this call carry no budget and are never charged.
    currentBudget().reset();
}

MyVectorWrapper* MyVectorWrapper::admitted(MyVectorWrapper* result)
{
    try {
        // Charges the capacity, not the size, because the capacity is what the storage holds. On
        // refusal the result is deleted, which also detaches it from its QObject parent, and the
        // exception continues, so no caller receives a result over budget.
        result->chargeValues(result->mValues.capacity() * sizeof(double));
    } catch (...) {
        delete result;
        throw;
    }
    return result;
}

void MyVectorWrapper::chargeValues(std::size_t bytes)
{
    // A wrapper made while no budget was current skips all accounting.
    if (!mBudget)
        return;
    // Only the difference to the current charge moves: growing from 800 to 1200 bytes takes 400,
    // and shrinking to 600 gives 200 back. mCharged changes only after take succeeds, so a refusal
    // leaves the old charge in place.
    if (bytes > mCharged) {
        if (!mBudget->take(bytes - mCharged))
            mBudget->refuse();
    } else {
        mBudget->give(mCharged - bytes);
    }
    mCharged = bytes;
}

void MyVectorWrapper::chargeLasting(std::size_t bytes)
{
    // The bytes are charged to the thread's current budget and are never given back, so they stay
    // counted for as long as that budget exists.
    const std::shared_ptr<Budget>& budget = currentBudget();
    if (budget && !budget->take(bytes))
        budget->refuse();
}

MyVectorWrapper::MyVectorWrapper(IOType type)
    : MyVectorWrapper(type, nullptr)
{
}

// A fresh wrapper owns an empty time axis of its own, so mTime is not null.
MyVectorWrapper::MyVectorWrapper(IOType type, QObject* parent)
    : QObject(parent)
    , mTime(nullptr)
    , mType(type)
    , mOwnTime(std::make_shared<std::vector<double>>())
    , mBudget(currentBudget())
{
    // mTime points at the axis; mOwnTime keeps that axis alive while this wrapper owns or shares
    // it.
    mTime = mOwnTime.get();
}

// A copy made as a sibling result: it joins the owner of other's results, shares other's time axis
// and copies its values. Nothing is charged until admitted is called on it.
MyVectorWrapper::MyVectorWrapper(MyVectorWrapper* other)
    : QObject(other->resultOwner())
    , mValues(other->mValues)
    , mTime(other->mTime)
    , mType(other->mType)
    , mOwnTime(other->mOwnTime)
    , mBudget(currentBudget())
{
}

// A copy with no parent that shares the time axis; it is bound to the current budget, but only a
// later chargeValues charges it.
MyVectorWrapper::MyVectorWrapper(const MyVectorWrapper& other)
    : QObject(nullptr)
    , mValues(other.mValues)
    , mTime(other.mTime)
    , mType(other.mType)
    , mOwnTime(other.mOwnTime)
    , mBudget(currentBudget())
{
}

// Given a time vector, the wrapper only points at it and does not keep it alive, so that vector
// must outlive the wrapper. Without one, the wrapper creates an empty axis of its own.
MyVectorWrapper::MyVectorWrapper(
    std::vector<double> values, std::vector<double>* time, IOType type, QObject* parent)
    : QObject(parent)
    , mValues(std::move(values))
    , mTime(time)
    , mType(type)
    , mBudget(currentBudget())
{
    if (mTime == nullptr) {
        mOwnTime = std::make_shared<std::vector<double>>();
        mTime = mOwnTime.get();
    }
}

MyVectorWrapper::~MyVectorWrapper()
{
    // Gives back exactly what chargeValues took, then moves the storage into
    // SampleBuffer::recycle.
    if (mBudget)
        mBudget->give(mCharged);
    SampleBuffer::recycle(std::move(mValues));
}

MyVectorWrapper& MyVectorWrapper::operator=(const MyVectorWrapper& other)
{
    // Assigning a wrapper to itself does nothing; set does the work, including the charge.
    if (this != &other)
        set(other);
    return *this;
}

MyVectorWrapper& MyVectorWrapper::operator=(MyVectorWrapper* other)
{
    // A null pointer leaves the receiver unchanged.
    if (other != nullptr && other != this)
        set(*other);
    return *this;
}

MyVectorWrapper& MyVectorWrapper::operator=(double x)
{
    // Keeps the length and the time axis and overwrites every value. Example: assigning 7 to {1,
    // 2, 3} gives {7, 7, 7}, whereas set(double) would leave the single value {7}.
    std::fill(mValues.begin(), mValues.end(), x);
    mType = IOType::Double;
    return *this;
}

IOType MyVectorWrapper::maxType(IOType a, IOType b)
{
    // Picks the type with the larger enumerator value, so the order of the IOType enumerators
    // decides which operand's type a combined result gets.
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

QObject* MyVectorWrapper::resultOwner()
{
    // Results become children of the receiver's parent and live as long as it does; a wrapper
    // without a parent owns its results itself and deletes them along with itself.
    QObject* owner = parent();
    return owner != nullptr ? owner : this;
}

MyVectorWrapper* MyVectorWrapper::functionResult(IOType type)
{
    // Starts empty and uncharged; every caller fills in the values and then passes the result
    // through admitted.
    auto* result = new MyVectorWrapper(std::vector<double>(), mTime, type, resultOwner());
    // The result shares ownership of the axis when the receiver owns it, so the axis survives if
    // the receiver later replaces its own.
    result->mOwnTime = mOwnTime;
    return result;
}

std::unique_ptr<MyVectorWrapper> MyVectorWrapper::broadcast(double x)
{
    // A temporary holding one copy of x per time stamp of the receiver, which gives the number
    // forms of the functions a signal as long as the axis. Example: x = 2 on a 4-stamp axis gives
    // {2, 2, 2, 2}. It has no parent and never passes through admitted, and the unique_ptr deletes
    // it when the calling form returns.
    auto result = std::make_unique<MyVectorWrapper>(
        std::vector<double>(mTime->size(), x), mTime, IOType::Double, nullptr);
    result->mOwnTime = mOwnTime;
    return result;
}

void MyVectorWrapper::setInputLength(std::size_t longest)
{
    // Thread-local, like the budget. Set it to the longest input before an evaluation and to 0
    // afterwards, because 0 makes sizeLimit fall back to the sizes at hand.
    tInputLength = longest;
}

std::size_t MyVectorWrapper::sizeLimit(std::size_t longestAtHand)
{
    // Example: a longest input of 1000 gives max(65536, 4000) = 65536, and one of 10^6 gives
    // 4·10^6 unless a quarter of memory holds fewer doubles.
    const std::size_t longest = tInputLength != 0 ? tInputLength : longestAtHand;
    const std::size_t byInputs =
        std::max(kMinimumSizeLimit, longest > SIZE_MAX / 4 ? SIZE_MAX : 4 * longest);
    return std::min(byInputs, memoryLimit());
}

void MyVectorWrapper::checkSize(
    std::size_t requested, std::size_t longestAtHand, const char* operation, const char* what)
{
    const std::size_t limit = sizeLimit(longestAtHand);
    // Throws before anything is allocated; callers check first and grow afterwards.
    if (requested > limit) {
        throw std::runtime_error(std::string(operation) + ": " + std::to_string(requested) + " "
            + what + " exceed the limit of " + std::to_string(limit)
            + " (4 times the longest input, at least " + std::to_string(kMinimumSizeLimit)
            + ", at most a quarter of the memory)");
    }
}

void MyVectorWrapper::setTimeValues(const std::vector<double>& values)
{
    // A copy rather than a pointer into the other wrapper: the axis stays as it is now when that
    // wrapper changes or goes away.
    mOwnTime = std::make_shared<std::vector<double>>(values);
    mTime = mOwnTime.get();
}

// ---- the receiver itself

void MyVectorWrapper::append(double opp)
{
    mValues.push_back(opp);
}

double MyVectorWrapper::at(uint id)
{
    // Throws std::out_of_range for an index outside the values, whereas setAt ignores such an
    // index and __getitem__ answers 0.
    if (id >= mValues.size()) {
        throw std::out_of_range("at: index " + std::to_string(id) + " is out of range for "
            + std::to_string(mValues.size()) + " values");
    }
    return mValues[id];
}

void MyVectorWrapper::setAt(uint id, double opp)
{
    // An index outside the values is ignored without notice.
    if (id < mValues.size())
        mValues[id] = opp;
}

void MyVectorWrapper::resize(uint size)
{
    // Only growth is checked and charged, and both happen before reserve, so a refused growth
    // leaves the values as they were. The charge covers max(size, capacity) bytes; shrinking keeps
    // both the capacity and the charge.
    if (size > mValues.size()) {
        checkSize(size, std::max(mValues.size(), mTime->size()), "resize", "values");
        chargeValues(std::max(std::size_t(size), mValues.capacity()) * sizeof(double));
        mValues.reserve(size);
    }
    mValues.resize(size, 0.0);
}

uint MyVectorWrapper::size()
{
    return static_cast<uint>(mValues.size());
}

QString MyVectorWrapper::toString()
{
    return QStringLiteral("Test");
}

void MyVectorWrapper::set(const MyVectorWrapper& wrapper)
{
    if (&wrapper == this)
        return;
    // Charged before the copy, so a refusal leaves the receiver untouched. The values become a
    // fresh copy, and the time axis is shared rather than copied.
    chargeValues(wrapper.mValues.size() * sizeof(double));
    mType = wrapper.mType;
    mValues = SampleBuffer::copy(wrapper.mValues.data(), wrapper.mValues.size());
    mTime = wrapper.mTime;
    mOwnTime = wrapper.mOwnTime;
}

void MyVectorWrapper::set(double opp)
{
    mType = IOType::Double;
    // Turns the receiver into a single value of type Double.
    mValues.assign(1, opp);
}

// ---- operators

MyVectorWrapper* MyVectorWrapper::resultWith(std::vector<double> values, IOType type)
{
    // Takes the values as they are, shares the receiver's time axis and charges the result through
    // admitted.
    auto* result = new MyVectorWrapper(std::move(values), mTime, type, resultOwner());
    result->mOwnTime = mOwnTime;
    return admitted(result);
}

// Operators over long signals are bound by memory traffic: the result is written once into
// storage of its own (see SampleBuffer), not copied from the receiver and then overwritten.
template <typename Op>
MyVectorWrapper* MyVectorWrapper::combine(
    const MyVectorWrapper* opp, IOType type, IOType nullType, Op op)
{
    // A null operand gives an empty result of type nullType.
    if (opp == nullptr)
        return resultWith(std::vector<double>(), nullType);
    const std::size_t size = mValues.size();
    // Only the common length is combined. Receiver values past the operand's end are copied
    // unchanged, and operand values past the receiver's end are dropped. Example: {1, 2, 3} + {10,
    // 20} gives {11, 22, 3}, and {1} + {10, 20} gives {11}.
    const std::size_t n = std::min(opp->mValues.size(), size);
    const double* r = mValues.data();
    std::vector<double> values = mapped(r, opp->mValues.data(), n, size, op);
    values.insert(values.end(), r + n, r + size);
    return resultWith(std::move(values), type);
}

template <typename Op> MyVectorWrapper* MyVectorWrapper::combine(IOType type, Op op)
{
    // The one-operand form: op of every receiver value, with the same length.
    return resultWith(mapped(mValues, op), type);
}

MyVectorWrapper* MyVectorWrapper::__add__()
{
    // Unary plus: a charged copy of the receiver's values, type and axis.
    return admitted(new MyVectorWrapper(this));
}

MyVectorWrapper* MyVectorWrapper::__add__(const MyVectorWrapper* opp)
{
    // Two signals give the larger of their two types; a null operand gives an empty Double.
    const IOType type = opp ? maxType(mType, opp->mType) : IOType::Double;
    return combine(opp, type, IOType::Double, [](double r, double o) { return r + o; });
}

MyVectorWrapper* MyVectorWrapper::__add__(double opp)
{
    // Adding a number gives type Double, whatever the receiver's type.
    return combine(IOType::Double, [opp](double r) { return r + opp; });
}

MyVectorWrapper* MyVectorWrapper::__radd__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return opp + r; });
}

MyVectorWrapper* MyVectorWrapper::__add__(int opp)
{
    return __add__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__radd__(int opp)
{
    return __radd__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__sub__()
{
    // Negation keeps the receiver's type.
    return combine(mType, [](double r) { return -r; });
}

MyVectorWrapper* MyVectorWrapper::__sub__(const MyVectorWrapper* opp)
{
    const IOType type = opp ? maxType(mType, opp->mType) : IOType::Double;
    return combine(opp, type, IOType::Double, [](double r, double o) { return r - o; });
}

MyVectorWrapper* MyVectorWrapper::__sub__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return r - opp; });
}

MyVectorWrapper* MyVectorWrapper::__rsub__(double val)
{
    // Reflected subtraction computes val - r. Example: 10 - {1, 4} gives {9, 6}.
    return combine(IOType::Double, [val](double r) { return val - r; });
}

MyVectorWrapper* MyVectorWrapper::__sub__(int opp)
{
    return __sub__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__rsub__(int opp)
{
    return __rsub__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__mul__(const MyVectorWrapper* opp)
{
    const IOType type = opp ? maxType(mType, opp->mType) : IOType::Double;
    return combine(opp, type, IOType::Double, [](double r, double o) { return r * o; });
}

MyVectorWrapper* MyVectorWrapper::__mul__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return r * opp; });
}

MyVectorWrapper* MyVectorWrapper::__mul__(int opp)
{
    return __mul__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__div__(const MyVectorWrapper* opp)
{
    // Division gives Double even for two Integer signals; a zero divisor yields an infinity or
    // NaN, as IEEE arithmetic defines.
    return combine(opp, IOType::Double, IOType::Double, [](double r, double o) { return r / o; });
}

MyVectorWrapper* MyVectorWrapper::__div__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return r / opp; });
}

MyVectorWrapper* MyVectorWrapper::__rdiv__(double opp)
{
    // Reflected division computes opp / r. Example: 1 / {2, 4} gives {0.5, 0.25}.
    return combine(IOType::Double, [opp](double r) { return opp / r; });
}

MyVectorWrapper* MyVectorWrapper::__div__(int opp)
{
    return __div__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__rdiv__(int opp)
{
    return __rdiv__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__mod__(const MyVectorWrapper* opp)
{
    // The result takes the divisor's type. std::fmod keeps the sign of the dividend, so -7 % 3
    // gives -1.
    const IOType type = opp ? opp->mType : IOType::Double;
    return combine(opp, type, IOType::Double, [](double r, double o) { return std::fmod(r, o); });
}

MyVectorWrapper* MyVectorWrapper::__mod__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return std::fmod(r, opp); });
}

MyVectorWrapper* MyVectorWrapper::__rmod__(double opp)
{
    // Reflected modulo computes fmod(opp, r). Example: 7 % {2, 4} gives {1, 3}.
    return combine(IOType::Double, [opp](double r) { return std::fmod(opp, r); });
}

MyVectorWrapper* MyVectorWrapper::__mod__(int opp)
{
    return __mod__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__rmod__(int opp)
{
    return __rmod__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__pow__(double opp, double mod)
{
    // The three-argument power applies qPow and then fmod by mod. Example: {3} ** 2 mod 4 gives 9
    // mod 4 = 1.
    return combine(IOType::Double, [opp, mod](double r) { return std::fmod(qPow(r, opp), mod); });
}

MyVectorWrapper* MyVectorWrapper::__pow__(const MyVectorWrapper* opp)
{
    const IOType type = opp ? maxType(mType, opp->mType) : IOType::Double;
    // A signal raised to a signal takes the larger of the two types, as addition does.
    return combine(opp, type, IOType::Double, [](double r, double o) { return qPow(r, o); });
}

MyVectorWrapper* MyVectorWrapper::__pow__(double opp)
{
    return combine(IOType::Double, [opp](double r) { return qPow(r, opp); });
}

MyVectorWrapper* MyVectorWrapper::__rpow__(double opp, double mod)
{
    return combine(IOType::Double, [opp, mod](double r) { return std::fmod(qPow(opp, r), mod); });
}

MyVectorWrapper* MyVectorWrapper::__rpow__(double opp)
{
    // Reflected power raises opp to each value. Example: 2 ** {1, 3} gives {2, 8}.
    return combine(IOType::Double, [opp](double r) { return qPow(opp, r); });
}

MyVectorWrapper* MyVectorWrapper::__pow__(int opp)
{
    return __pow__(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::__rpow__(int opp)
{
    return __rpow__(static_cast<double>(opp));
}

// A bitwise operator in its five forms; the result is Integer, also for a null operand.
#define SCOPELIX_BITWISE(NAME, REFLECTED, OPERATOR)                                                \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp)                             \
    {                                                                                              \
        return combine(opp, IOType::Integer, IOType::Integer,                                      \
            [](double r, double o) { return static_cast<double>(bits(r) OPERATOR bits(o)); });     \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp)                                             \
    {                                                                                              \
        const qint64 x = bits(opp);                                                                \
        return combine(                                                                            \
            IOType::Integer, [x](double r) { return static_cast<double>(bits(r) OPERATOR x); });   \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::REFLECTED(double opp)                                        \
    {                                                                                              \
        return NAME(opp);                                                                          \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp)                                                \
    {                                                                                              \
        return NAME(static_cast<double>(opp));                                                     \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::REFLECTED(int opp)                                           \
    {                                                                                              \
        return NAME(static_cast<double>(opp));                                                     \
    }

// Both operands go through bits, which rounds them to a 64-bit integer or gives 0 when there is
// none. Example: 5.6 & 3 is 6 & 3 = 2. The reflected forms call the plain ones because all three
// operators commute.
SCOPELIX_BITWISE(__and__, __rand__, &)
SCOPELIX_BITWISE(__or__, __ror__, |)
SCOPELIX_BITWISE(__xor__, __rxor__, ^)

#undef SCOPELIX_BITWISE

MyVectorWrapper* MyVectorWrapper::__invert__()
{
    // ~ on a signal is a logical not, not a bit inversion: ~{0, 5} gives {1, 0} of type Bool.
    return inv(this);
}

MyVectorWrapper* MyVectorWrapper::__abs__()
{
    // Keeps the receiver's type.
    return combine(mType, [](double r) { return std::fabs(r); });
}

double MyVectorWrapper::__getitem__(uint opp)
{
    // An integer index outside the values gives 0 rather than an error.
    return opp < mValues.size() ? mValues[opp] : 0.0;
}

double MyVectorWrapper::__getitem__(double opp)
{
    // A double index is rounded first, so 1.6 reads index 2; a NaN, negative or too large index
    // gives 0.
    std::size_t k = 0;
    return indexOf(opp, mValues.size(), k) ? mValues[k] : 0.0;
}

MyVectorWrapper* MyVectorWrapper::__getitem__(MyVectorWrapper* opp)
{
    // A null index signal gives an empty Double.
    if (opp == nullptr)
        return resultWith(std::vector<double>(), IOType::Double);
    const std::size_t n = mValues.size();
    const std::size_t indexes = opp->mValues.size();
    // The result has the receiver's length, whatever the length of the index signal.
    std::vector<double> values = SampleBuffer::reserved(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t k = 0;
        // Entry j reads the receiver at index opp[j]. An index outside the receiver, or a j past
        // the index signal's end, reads the receiver's first value. Example: {10, 20, 30}[{2, 5}]
        // gives {30, 10, 10}.
        const bool inside = j < indexes && indexOf(opp->mValues[j], n, k);
        values.push_back(inside ? mValues[k] : mValues[0]);
    }
    // The result takes the type of the index signal.
    return resultWith(std::move(values), opp->mType);
}

// ---- element-wise functions

template <typename Op>
MyVectorWrapper* MyVectorWrapper::transform(
    const MyVectorWrapper* opp, IOType type, IOType nullType, Op op)
{
    // These functions work on opp, not on the receiver; the receiver only lends its time axis and
    // its owner. The result is created before opp is checked, so a null operand still gets an
    // admitted, empty result of type nullType.
    MyVectorWrapper* result = functionResult(nullType);
    if (opp == nullptr)
        return admitted(result);
    result->mType = type;
    result->mValues = mapped(opp->mValues, op);
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::sqrt(const MyVectorWrapper* opp)
{
    const IOType type = opp ? opp->mType : IOType::Double;
    // The square root keeps the operand's type; negative values give NaN.
    return transform(opp, type, IOType::Double, [](double v) { return qSqrt(v); });
}

double MyVectorWrapper::sqrt(double opp)
{
    return qSqrt(opp);
}

double MyVectorWrapper::sqrt(int opp)
{
    return sqrt(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::inv(const MyVectorWrapper* opp)
{
    // Logical not of every value, typed Bool, also for a null operand.
    return transform(opp, IOType::Bool, IOType::Bool, logicalNot);
}

double MyVectorWrapper::inv(double opp)
{
    return logicalNot(opp);
}

double MyVectorWrapper::inv(int opp)
{
    return inv(static_cast<double>(opp));
}

// A function of one value in its three forms: element-wise on a wrapper (type Double), and of a
// number.
#define SCOPELIX_ELEMENT_WISE(NAME, FUNCTION)                                                      \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp)                             \
    {                                                                                              \
        return transform(                                                                          \
            opp, IOType::Double, IOType::Double, [](double v) { return FUNCTION(v); });            \
    }                                                                                              \
    double MyVectorWrapper::NAME(double opp)                                                       \
    {                                                                                              \
        return FUNCTION(opp);                                                                      \
    }                                                                                              \
    double MyVectorWrapper::NAME(int opp)                                                          \
    {                                                                                              \
        return FUNCTION(static_cast<double>(opp));                                                 \
    }

// Each of these is a Double-typed map over opp; the number forms return the bare value, not a
// wrapper.
SCOPELIX_ELEMENT_WISE(sin, qSin)
SCOPELIX_ELEMENT_WISE(cos, qCos)
SCOPELIX_ELEMENT_WISE(tan, qTan)
SCOPELIX_ELEMENT_WISE(asin, qAsin)
SCOPELIX_ELEMENT_WISE(acos, qAcos)
SCOPELIX_ELEMENT_WISE(atan, qAtan)

MyVectorWrapper* MyVectorWrapper::atan2(const MyVectorWrapper* opp, MyVectorWrapper* t)
{
    // Each value is paired with the time stamp at the same index as the second argument of qAtan2.
    // When t is given, the result's axis is first replaced by a copy of t's values.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    if (t != nullptr)
        result->setTimeValues(t->mValues);
    const std::vector<double>& time = *result->mTime;
    const std::vector<double>& y = opp->mValues;
    // An axis shorter than the values throws; a longer axis is used only up to the number of
    // values.
    if (time.size() < y.size()) {
        throw std::out_of_range("atan2: index " + std::to_string(time.size())
            + " is out of range for a time axis of " + std::to_string(time.size()) + " values");
    }
    result->mValues = mapped(
        y.data(), time.data(), y.size(), y.size(), [](double v, double s) { return qAtan2(v, s); });
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::atan2(const MyVectorWrapper* opp)
{
    return atan2(opp, nullptr);
}

MyVectorWrapper* MyVectorWrapper::exp(const MyVectorWrapper* opp)
{
    return transform(opp, IOType::Double, IOType::Double, [](double v) { return qExp(v); });
}

SCOPELIX_ELEMENT_WISE(ln, qLn)

#undef SCOPELIX_ELEMENT_WISE

MyVectorWrapper* MyVectorWrapper::log(const MyVectorWrapper* opp)
{
    // Base-10 logarithm of a signal, computed by the general form.
    return log(10, opp);
}

double MyVectorWrapper::log(double opp)
{
    // Example: 1000 gives 3, up to rounding.
    return qLn(opp) / qLn(10.0);
}

double MyVectorWrapper::log(int opp)
{
    return log(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::log(int base, const MyVectorWrapper* opp)
{
    // ln(base) is computed once, and every value's ln is divided by it. Example: base 2 on {8}
    // gives 3.
    const double divisor = qLn(static_cast<double>(base));
    return transform(
        opp, IOType::Double, IOType::Double, [divisor](double v) { return qLn(v) / divisor; });
}

// ---- statistics

// A statistic of a wrapper (0 for a null one); of a number it is the number itself, so that the
// statistic of a constant channel is its value (rms of -3 is -3).
#define SCOPELIX_STATISTIC(NAME, FUNCTION)                                                         \
    double MyVectorWrapper::NAME(const MyVectorWrapper* opp)                                       \
    {                                                                                              \
        return opp ? FUNCTION(opp->mValues) : 0.0;                                                 \
    }                                                                                              \
    double MyVectorWrapper::NAME(double opp)                                                       \
    {                                                                                              \
        return opp;                                                                                \
    }                                                                                              \
    double MyVectorWrapper::NAME(int opp)                                                          \
    {                                                                                              \
        return static_cast<double>(opp);                                                           \
    }

// Example on {1, 2, 3, 4}: avg 2.5, min 1, max 4, and rms is sqrt(7.5), about 2.74.
SCOPELIX_STATISTIC(avg, average)
SCOPELIX_STATISTIC(min, minimum)
SCOPELIX_STATISTIC(max, maximum)
SCOPELIX_STATISTIC(rms, rootMeanSquare)

#undef SCOPELIX_STATISTIC

double MyVectorWrapper::duty(const MyVectorWrapper* opp, double threshold)
{
    // A null or empty signal gives -1.
    if (opp == nullptr || opp->mValues.empty())
        return -1.0;
    // DBL_MAX, the default passed by the one-argument form, stands for the midpoint between the
    // smallest and largest value.
    if (qFuzzyCompare(threshold, DBL_MAX)) {
        const double lo = minimum(opp->mValues);
        const double hi = maximum(opp->mValues);
        threshold = lo + (hi - lo) / 2;
    }
    std::size_t count = 0;
    for (double v : opp->mValues) {
        // Counts the samples at or above the threshold. Example: {0, 0, 1, 1, 1} with the midpoint
        // threshold 0.5 gives 3 / 5 = 0.6.
        if (v >= threshold)
            ++count;
    }
    return static_cast<double>(count) / static_cast<double>(opp->mValues.size());
}

double MyVectorWrapper::duty(const MyVectorWrapper* opp)
{
    return duty(opp, DBL_MAX);
}

double MyVectorWrapper::duty(double opp, double threshold)
{
    return 0.0;
}

double MyVectorWrapper::duty(double opp)
{
    return 0.0;
}

double MyVectorWrapper::duty(int opp, double threshold)
{
    return duty(static_cast<double>(opp), threshold);
}

double MyVectorWrapper::duty(int opp)
{
    return duty(static_cast<double>(opp));
}

double MyVectorWrapper::freq(const MyVectorWrapper* opp, QString window)
{
    if (opp == nullptr)
        return 0.0;
    // The amplitudes use Factor padding and the given window. spectrum throws for fewer than 2
    // samples before the time axis is checked, and the unique_ptr deletes the temporary, which
    // gives its charge back.
    const std::unique_ptr<MyVectorWrapper> amplitudes(spectrum(opp, window, Flavour::Factor));
    const std::vector<double>& time = *opp->mTime;
    if (time.size() < 2)
        throw std::runtime_error("fourierfrequency: vector too small");
    double tmin = minimum(time);
    double tmax = maximum(time);
    // A constant axis is given a span of 1, so the division below has a nonzero span.
    if (qFuzzyCompare(tmin, tmax))
        tmax = tmax + 1;
    const std::vector<double>& a = amplitudes->mValues;
    const std::size_t limit = std::min(a.size(), time.size());
    std::size_t best = 0;
    double strongest = -DBL_MAX;
    // Bin 0, the constant part, is skipped; on a tie the lower bin wins because the comparison is
    // strict.
    for (std::size_t k = 1; k < limit; ++k) {
        if (a[k] > strongest) {
            strongest = a[k];
            best = k;
        }
    }
    // The bins of the padded transform are spaced by the sampling rate over its length N.
    const double n = static_cast<double>(time.size());
    const double length = static_cast<double>(a.size());
    // (n - 1) / (tmax - tmin) is the sampling rate, and dividing by the padded length gives the
    // bin width. Example: 100 stamps from 0 to 0.99 with a padded length of 100 and the peak in
    // bin 5 give 5 · 99 / (100 · 0.99) = 5.
    return static_cast<double>(best) * (n - 1) / (length * (tmax - tmin));
}

double MyVectorWrapper::freq(const MyVectorWrapper* opp)
{
    return freq(opp, QString());
}

double MyVectorWrapper::freq(double opp, QString window)
{
    return 0.0;
}

double MyVectorWrapper::freq(double opp)
{
    return 0.0;
}

double MyVectorWrapper::freq(int opp, QString window)
{
    return freq(static_cast<double>(opp), window);
}

double MyVectorWrapper::freq(int opp)
{
    return freq(static_cast<double>(opp));
}

// ---- conversions

MyVectorWrapper* MyVectorWrapper::toBool(const MyVectorWrapper* opp)
{
    // Every value other than 0 becomes 1; NaN counts as nonzero.
    return transform(
        opp, IOType::Bool, IOType::Bool, [](double v) { return v != 0.0 ? 1.0 : 0.0; });
}

MyVectorWrapper* MyVectorWrapper::toBool(double opp)
{
    // A number is first spread along the receiver's axis. Example: toBool(3) on a 4-stamp axis
    // gives {1, 1, 1, 1}.
    return toBool(broadcast(opp).get());
}

MyVectorWrapper* MyVectorWrapper::toBool(int opp)
{
    return toBool(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::toInt(const MyVectorWrapper* opp)
{
    // Rounds each value and types the result Integer; values of magnitude 2^52 or more, infinities
    // and NaN pass through unchanged.
    return transform(opp, IOType::Integer, IOType::Integer, roundedValue);
}

MyVectorWrapper* MyVectorWrapper::toInt(double opp)
{
    return toInt(broadcast(opp).get());
}

MyVectorWrapper* MyVectorWrapper::toInt(int opp)
{
    return toInt(static_cast<double>(opp));
}

MyVectorWrapper* MyVectorWrapper::toDouble(const MyVectorWrapper* opp)
{
    // A copy retyped as Double.
    return transform(opp, IOType::Double, IOType::Double, [](double v) { return v; });
}

MyVectorWrapper* MyVectorWrapper::toDouble(double opp)
{
    return toDouble(broadcast(opp).get());
}

MyVectorWrapper* MyVectorWrapper::toDouble(int opp)
{
    return toDouble(static_cast<double>(opp));
}

// ---- calculus

MyVectorWrapper* MyVectorWrapper::diff(const MyVectorWrapper* opp, MyVectorWrapper* t)
{
    // Backward difference quotients, with the first value copied from the second. Example: x {0,
    // 2, 6} on t {0, 1, 2} gives {2, 2, 4}.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    if (t != nullptr)
        result->setTimeValues(t->mValues);
    const std::vector<double>& time = *result->mTime;
    const std::vector<double>& x = opp->mValues;
    // Only the common length of signal and axis is differentiated.
    const std::size_t m = std::min(time.size(), x.size());
    if (m == 0)
        throw std::out_of_range("diff: index -1 is out of range for an empty signal or time axis");
    std::vector<double>& values = result->mValues;
    values.assign(m, 0.0);
    // p is unsigned, and the test p >= 1 ends the loop after p = 1 instead of letting p wrap; with
    // m = 1 the loop does not run and the result is {0}.
    for (std::size_t p = m - 1; p >= 1; --p)
        values[p] = (x[p] - x[p - 1]) / (time[p] - time[p - 1]);
    if (m > 1)
        values[0] = values[1];
    return admitted(result);
}

// The shorter and the number forms of a slot (opp, t): defaults, then the number spread over the
// receiver's time axis.
#define SCOPELIX_TIME_BASE_FORMS(NAME)                                                             \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp)                             \
    {                                                                                              \
        return NAME(opp, nullptr);                                                                 \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, MyVectorWrapper* t)                         \
    {                                                                                              \
        return NAME(broadcast(opp).get(), t);                                                      \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp)                                             \
    {                                                                                              \
        return NAME(broadcast(opp).get(), nullptr);                                                \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, MyVectorWrapper* t)                            \
    {                                                                                              \
        return NAME(static_cast<double>(opp), t);                                                  \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp)                                                \
    {                                                                                              \
        return NAME(static_cast<double>(opp), nullptr);                                            \
    }

// diff of a number differentiates a constant along the axis, which gives 0 wherever neighbouring
// time stamps differ.
SCOPELIX_TIME_BASE_FORMS(diff)

MyVectorWrapper* MyVectorWrapper::integral(const MyVectorWrapper* opp, MyVectorWrapper* t)
{
    // Running trapezoidal integral starting at 0. Example: x {1, 3} on t {0, 2} gives {0, 4}.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    if (t != nullptr)
        result->setTimeValues(t->mValues);
    const std::vector<double>& time = *result->mTime;
    const std::vector<double>& x = opp->mValues;
    std::vector<double>& values = result->mValues;
    // There is always at least one entry: an empty signal or axis still gives {0}.
    values = SampleBuffer::reserved(std::max<std::size_t>(1, std::min(x.size(), time.size())));
    values.push_back(0.0);
    for (std::size_t i = 1; i < x.size() && i < time.size(); ++i) {
        const double dt = time[i] - time[i - 1];
        // values[i - 1] is the entry pushed in the previous pass, so the running sum builds on its
        // own output.
        values.push_back(values[i - 1] + (dt * x[i - 1] + dt * x[i]) / 2);
    }
    return admitted(result);
}

// The integral of a number c grows by c·dt per step; for example, 2 on t {0, 1, 3} gives {0, 2,
// 6}.
SCOPELIX_TIME_BASE_FORMS(integral)

#undef SCOPELIX_TIME_BASE_FORMS

// ---- filters

namespace {

// Feeds x[1 ...] through the filter with the actual spacing of the time stamps as cycle time.
template <typename Filter>
void runFilter(Filter& filter, const std::vector<double>& x, const std::vector<double>& time,
    std::vector<double>& out)
{
    // Stops at the shorter of signal and axis. Each step gets its own spacing, so an unevenly
    // sampled signal is filtered with its true step.
    for (std::size_t i = 1; i < x.size() && i < time.size(); ++i) {
        poll(i);
        filter.SetCycleTime(time[i] - time[i - 1]);
        filter.SetInput(x[i]);
        filter.Update();
        out.push_back(filter.dGetOutput());
    }
}

} // namespace

MyVectorWrapper* MyVectorWrapper::filter(const MyVectorWrapper* opp, FilterKind kind, double a,
    double b, double start, MyVectorWrapper* t)
{
    // The result is created before the axis below may be replaced, so it shares the receiver's old
    // axis and keeps it alive through mOwnTime when the receiver owns it.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    // The receiver keeps the time base for the operations that follow; the result keeps the axis
    // it was created with.
    if (t != nullptr)
        setTimeValues(t->mValues);
    const std::vector<double>& time = *mTime;
    const std::vector<double>& x = opp->mValues;
    std::vector<double>& out = result->mValues;
    // An empty signal gives an empty result, for every kind of filter.
    if (x.empty())
        return admitted(result);
    // The first output, then one per further sample with a time stamp.
    out = SampleBuffer::reserved(std::max<std::size_t>(1, std::min(x.size(), time.size())));
    const bool lowPass = kind == FilterKind::LowPass || kind == FilterKind::FiltFilt;
    // For the low passes, a NaN start (the default of the shorter forms) starts the filter at the
    // first sample; the other filters ignore start and pass x[0] through as their first output.
    if (lowPass && std::isnan(start))
        start = x[0];
    out.push_back(lowPass ? start : x[0]);
    // With at most one time stamp there is no spacing to filter with, so only the first output
    // remains.
    if (time.size() <= 1)
        return admitted(result);
    // The first spacing serves as the constructors' cycle time; runFilter sets each step's own
    // spacing before each update.
    const double firstStep = time[1] - time[0];
    switch (kind) {
    case FilterKind::LowPass:
    case FilterKind::FiltFilt: {
        // The two-way form runs the same filter forward and then backward with twice the time
        // constant a.
        const double tau = kind == FilterKind::FiltFilt ? 2 * a : a;
        CFilterLowPass1 lowPassFilter(firstStep, tau, 0.0);
        // The filter state is reset to start, the same value the first output holds.
        lowPassFilter.Reset(start);
        runFilter(lowPassFilter, x, time, out);
        if (kind == FilterKind::FiltFilt) {
            // Backwards from the state the forward pass left.
            for (std::size_t k = out.size() - 1; k-- > 0;) {
                poll(k);
                // Each backward step uses the spacing of the interval it crosses, time[k + 1] -
                // time[k].
                lowPassFilter.SetCycleTime(time[k + 1] - time[k]);
                lowPassFilter.SetInput(out[k]);
                lowPassFilter.Update();
                out[k] = lowPassFilter.dGetOutput();
            }
        }
        break;
    }
    case FilterKind::HighPass: {
        // For the high pass, a carries the f that highpass1 passes; b is not used.
        CFilterHighPass1 highPassFilter(firstStep, a);
        runFilter(highPassFilter, x, time, out);
        break;
    }
    case FilterKind::BandPass: {
        // a is q and b is f, in the order bandpass2 and bandrejection2 pass them.
        CFilterBandpass2 bandPassFilter(firstStep, a, b);
        runFilter(bandPassFilter, x, time, out);
        break;
    }
    case FilterKind::BandRejection: {
        CFilterBandRejection2 rejectionFilter(firstStep, a, b);
        runFilter(rejectionFilter, x, time, out);
        break;
    }
    }
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::t1(
    const MyVectorWrapper* opp, double tau, double start, MyVectorWrapper* t)
{
    // tau reaches filter as a; b is not used by the low pass.
    return filter(opp, FilterKind::LowPass, tau, 0.0, start, t);
}

// The shorter and the number forms of a slot (opp, tau, start, t).
#define SCOPELIX_LOW_PASS_FORMS(NAME)                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp, double tau, double start)   \
    {                                                                                              \
        return NAME(opp, tau, start, nullptr);                                                     \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp, double tau)                 \
    {                                                                                              \
        return NAME(opp, tau, qQNaN(), nullptr);                                                   \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(                                                        \
        double opp, double tau, double start, MyVectorWrapper* t)                                  \
    {                                                                                              \
        return NAME(broadcast(opp).get(), tau, start, t);                                          \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, double tau, double start)                   \
    {                                                                                              \
        return NAME(broadcast(opp).get(), tau, start, nullptr);                                    \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, double tau)                                 \
    {                                                                                              \
        return NAME(broadcast(opp).get(), tau, qQNaN(), nullptr);                                  \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, double tau, double start, MyVectorWrapper* t)  \
    {                                                                                              \
        return NAME(static_cast<double>(opp), tau, start, t);                                      \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, double tau, double start)                      \
    {                                                                                              \
        return NAME(static_cast<double>(opp), tau, start, nullptr);                                \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, double tau)                                    \
    {                                                                                              \
        return NAME(static_cast<double>(opp), tau, qQNaN(), nullptr);                              \
    }

// The shorter forms pass NaN as start, which filter replaces with the first sample.
SCOPELIX_LOW_PASS_FORMS(t1)

MyVectorWrapper* MyVectorWrapper::filtfiltt1(
    const MyVectorWrapper* opp, double tau, double start, MyVectorWrapper* t)
{
    return filter(opp, FilterKind::FiltFilt, tau, 0.0, start, t);
}

SCOPELIX_LOW_PASS_FORMS(filtfiltt1)

#undef SCOPELIX_LOW_PASS_FORMS

MyVectorWrapper* MyVectorWrapper::highpass1(
    const MyVectorWrapper* opp, double f, MyVectorWrapper* t)
{
    // The high pass ignores start.
    return filter(opp, FilterKind::HighPass, f, 0.0, 0.0, t);
}

MyVectorWrapper* MyVectorWrapper::highpass1(const MyVectorWrapper* opp, double f)
{
    return highpass1(opp, f, nullptr);
}

MyVectorWrapper* MyVectorWrapper::highpass1(double opp, double f, MyVectorWrapper* t)
{
    return highpass1(broadcast(opp).get(), f, t);
}

MyVectorWrapper* MyVectorWrapper::highpass1(double opp, double f)
{
    return highpass1(opp, f, nullptr);
}

MyVectorWrapper* MyVectorWrapper::highpass1(int opp, double f, MyVectorWrapper* t)
{
    return highpass1(static_cast<double>(opp), f, t);
}

MyVectorWrapper* MyVectorWrapper::highpass1(int opp, double f)
{
    return highpass1(static_cast<double>(opp), f);
}

MyVectorWrapper* MyVectorWrapper::bandpass2(
    const MyVectorWrapper* opp, double q, double f, MyVectorWrapper* t)
{
    // q and f reach filter as a and b.
    return filter(opp, FilterKind::BandPass, q, f, 0.0, t);
}

// The shorter and the number forms of a slot (opp, q, f, t).
#define SCOPELIX_SECOND_ORDER_FORMS(NAME)                                                          \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp, double q, double f)         \
    {                                                                                              \
        return NAME(opp, q, f, nullptr);                                                           \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, double q, double f, MyVectorWrapper* t)     \
    {                                                                                              \
        return NAME(broadcast(opp).get(), q, f, t);                                                \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, double q, double f)                         \
    {                                                                                              \
        return NAME(broadcast(opp).get(), q, f, nullptr);                                          \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, double q, double f, MyVectorWrapper* t)        \
    {                                                                                              \
        return NAME(static_cast<double>(opp), q, f, t);                                            \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, double q, double f)                            \
    {                                                                                              \
        return NAME(static_cast<double>(opp), q, f, nullptr);                                      \
    }

SCOPELIX_SECOND_ORDER_FORMS(bandpass2)

MyVectorWrapper* MyVectorWrapper::bandrejection2(
    const MyVectorWrapper* opp, double q, double f, MyVectorWrapper* t)
{
    return filter(opp, FilterKind::BandRejection, q, f, 0.0, t);
}

SCOPELIX_SECOND_ORDER_FORMS(bandrejection2)

#undef SCOPELIX_SECOND_ORDER_FORMS

template <typename Sink>
void MyVectorWrapper::windowWeights(std::size_t size, int start, int end, Window kind, Sink sink)
{
    // The bounds are copied into signed values so that -1 can be tested. A start or end outside
    // [0, size) falls back to the first or last index, so -1, the default of the slots, means the
    // whole signal.
    const long long n = static_cast<long long>(size);
    long long first = start;
    long long last = end;
    if (first < 0 || first >= n)
        first = 0;
    if (last < 0 || last >= n)
        last = n - 1;
    // span is last - first; a start after the end leaves no index inside the range, so every
    // weight is 0.
    const double span = static_cast<double>(last - first);
    // Every index from 0 to size - 1 reaches the sink in order, with weight 0 outside [first,
    // last].
    for (long long i = 0; i < n; ++i) {
        double w = 0.0;
        if (i >= first && i <= last) {
            // A range of one sample keeps that sample.
            const double a = span > 0 ? 2 * M_PI * static_cast<double>(i - first) / span : 0.0;
            switch (kind) {
            case Window::None:
            // None and Rectangular both weight the range by 1.
            case Window::Rectangular:
                w = 1.0;
                break;
            case Window::Hann:
                w = span > 0 ? 0.5 * (1 - qCos(a)) : 1.0;
                break;
            case Window::Hamming:
                w = span > 0 ? 0.54 - 0.46 * qCos(a) : 1.0;
                break;
            case Window::BlackmanHarris:
                w = span > 0
                    ? 0.35875 - 0.48829 * qCos(a) + 0.14128 * qCos(2 * a) - 0.01168 * qCos(3 * a)
                    : 1.0;
                break;
            case Window::FlatTop:
                w = span > 0 ? 0.21557895 - 0.41663158 * qCos(a) + 0.277263158 * qCos(2 * a)
                        - 0.083578947 * qCos(3 * a) + 0.006947368 * qCos(4 * a)
                             : 1.0;
                break;
            }
        }
        sink(static_cast<std::size_t>(i), w);
    }
}

// ---- spectra

QVector<cd> MyVectorWrapper::realImag(
    const std::vector<double>& values, Flavour flavour, int* paddedLength)
{
    // More than 2^30 samples throw before any padding.
    const int n = transformLength(values.size(), "fourierrealimag");
    int length = n;
    switch (flavour) {
    case Flavour::PowerOfTwo:
        // PowerOfTwo has no early return for n = 0, because powerOfTwoLength(0) is 1.
        length = powerOfTwoLength(n);
        break;
    case Flavour::Factor:
        if (n == 0)
            return {};
        // Factor pads to the next length that Factorize splits into factors of at most 15; Exact
        // transforms the n samples without padding.
        length = factorLength(n);
        break;
    case Flavour::Exact:
        if (n == 0)
            return {};
        break;
    }
    // The caller learns the padded length, which sets the frequency spacing of the bins.
    if (paddedLength != nullptr)
        *paddedLength = length;
    // Zero padding: the samples fill the front of the input and the rest stays 0.
    std::vector<cd> in(static_cast<std::size_t>(length), cd(0.0, 0.0));
    for (int i = 0; i < n; ++i)
        in[static_cast<std::size_t>(i)] = cd(values[static_cast<std::size_t>(i)], 0.0);
    std::vector<cd> out(static_cast<std::size_t>(length));
    FFT(in.data(), out.data(), length);
    // Only bins 0 to length / 2 are kept. Example: a length of 8 keeps 5 bins.
    QVector<cd> result(length / 2 + 1);
    // Scaled by the number of real samples n rather than the padded length, so padding adds no
    // zeros to the divisor and does not shrink the amplitudes.
    const double count = static_cast<double>(n);
    for (int q = 0; q < result.size(); ++q) {
        const cd v = out[static_cast<std::size_t>(q)];
        result[q] = cd(v.real() / count, v.imag() / count);
    }
    // One-sided: every bin but the constant part and, for an even length, the Nyquist bin
    // carries its mirror image too.
    for (int q = 1; q <= (length + 1) / 2 - 1; ++q)
        result[q] = cd(2 * result[q].real(), 2 * result[q].imag());
    return result;
}

QVector<cd> MyVectorWrapper::complexList(const MyVectorWrapper* opp, Flavour flavour)
{
    if (opp == nullptr)
        return QVector<cd>();
    QVector<cd> values = realImag(opp->mValues, flavour);
    // Charged as lasting bytes, 56 per bin, because the Python list built from these values
    // outlives every wrapper and nothing gives those bytes back.
    chargeLasting(static_cast<std::size_t>(values.size()) * kComplexListBytes);
    return values;
}

QVector<cd> MyVectorWrapper::fourierrealimag(const MyVectorWrapper* opp)
{
    return complexList(opp, Flavour::PowerOfTwo);
}

QVector<cd> MyVectorWrapper::fourierrealimagfactor(const MyVectorWrapper* opp)
{
    return complexList(opp, Flavour::Factor);
}

QVector<cd> MyVectorWrapper::fourierrealimagslow(const MyVectorWrapper* opp)
{
    return complexList(opp, Flavour::Exact);
}

MyVectorWrapper::Window MyVectorWrapper::windowByName(const QString& name)
{
    // The match ignores case, so "Hann" and "HANN" both match; an empty or unknown name means no
    // window at all.
    const QString lower = name.toLower();
    if (lower == QLatin1String("rectangular"))
        return Window::Rectangular;
    if (lower == QLatin1String("hann"))
        return Window::Hann;
    if (lower == QLatin1String("hamming"))
        return Window::Hamming;
    if (lower == QLatin1String("blackmanharris"))
        return Window::BlackmanHarris;
    if (lower == QLatin1String("flattop"))
        return Window::FlatTop;
    return Window::None;
}

MyVectorWrapper* MyVectorWrapper::spectrum(
    const MyVectorWrapper* opp, const QString& window, Flavour flavour)
{
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    const std::vector<double>& samples = opp->mValues;
    const std::size_t n = samples.size();
    double gain = 1.0;
    std::vector<double> windowed;
    const Window kind = windowByName(window);
    if (kind != Window::None) {
        // The samples weighted, and the gain that makes up for the window's mean weight.
        windowed = SampleBuffer::reserved(n);
        double sum = 0.0;
        windowWeights(n, -1, -1, kind, [&](std::size_t i, double w) {
            sum += w;
            windowed.push_back(w * samples[i]);
        });
        // Example: Hann over 5 samples gives the weights 0, 0.5, 1, 0.5, 0 with a mean of 0.4, so
        // the amplitudes are multiplied by 2.5.
        gain = 1.0 / (sum / static_cast<double>(n));
    }
    // s is n rounded down to an even number; fewer than 2 samples throw, after the window has
    // already been applied.
    const std::size_t s = n - n % 2;
    if (s < 2)
        throw std::runtime_error("fourierspectrum: vector too small");
    int padded = 0;
    // The weighted copy is recycled as soon as the transform has read it.
    const QVector<cd> x = realImag(kind != Window::None ? windowed : samples, flavour, &padded);
    SampleBuffer::recycle(std::move(windowed));
    // Exact yields s values (n rounded down to even); the padded flavours yield their padded
    // length.
    const std::size_t length = flavour == Flavour::Exact ? s : static_cast<std::size_t>(padded);
    const std::size_t last = flavour == Flavour::Exact ? s / 2 : length / 2;
    std::vector<double>& values = result->mValues;
    values.reserve(length);
    // Magnitudes of bins 0 to last, scaled by the window gain, followed by zeros up to the full
    // length. Example: 6 samples with PowerOfTwo pad to 8 and give 5 magnitudes and 3 zeros; Exact
    // with 7 samples gives 4 magnitudes and 2 zeros.
    for (std::size_t q = 0; q <= last; ++q) {
        const cd v = x[static_cast<int>(q)];
        values.push_back(qSqrt(qPow(v.real(), 2) + qPow(v.imag(), 2)) * gain);
    }
    values.resize(length, 0.0);
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::fourierspectrum(const MyVectorWrapper* opp, QString window)
{
    return spectrum(opp, window, Flavour::PowerOfTwo);
}

// The shorter and the number forms of a slot (opp, window).
#define SCOPELIX_WINDOW_NAME_FORMS(NAME)                                                           \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp)                             \
    {                                                                                              \
        return NAME(opp, QString());                                                               \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, QString window)                             \
    {                                                                                              \
        return NAME(broadcast(opp).get(), window);                                                 \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp)                                             \
    {                                                                                              \
        return NAME(broadcast(opp).get(), QString());                                              \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, QString window)                                \
    {                                                                                              \
        return NAME(static_cast<double>(opp), window);                                             \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp)                                                \
    {                                                                                              \
        return NAME(static_cast<double>(opp), QString());                                          \
    }

SCOPELIX_WINDOW_NAME_FORMS(fourierspectrum)

MyVectorWrapper* MyVectorWrapper::fourierspectrumfactor(const MyVectorWrapper* opp, QString window)
{
    return spectrum(opp, window, Flavour::Factor);
}

SCOPELIX_WINDOW_NAME_FORMS(fourierspectrumfactor)

MyVectorWrapper* MyVectorWrapper::fourierspectrumslow(const MyVectorWrapper* opp, QString window)
{
    return spectrum(opp, window, Flavour::Exact);
}

SCOPELIX_WINDOW_NAME_FORMS(fourierspectrumslow)

MyVectorWrapper* MyVectorWrapper::realOrImaginary(
    const MyVectorWrapper* opp, const QString& window, bool imaginary)
{
    // Like spectrum, but with no window gain and always Factor padding: the real or the imaginary
    // part of bins 0 to length / 2, followed by zeros up to the padded length.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    const std::vector<double>& samples = opp->mValues;
    const std::size_t n = samples.size();
    std::vector<double> windowed;
    const Window kind = windowByName(window);
    if (kind != Window::None) {
        windowed = SampleBuffer::reserved(n);
        windowWeights(
            n, -1, -1, kind, [&](std::size_t i, double w) { windowed.push_back(samples[i] * w); });
    }
    // The same size rule and message as spectrum: at least 2 samples once n is rounded down to
    // even.
    if (n - n % 2 < 2)
        throw std::runtime_error("fourierspectrum: vector too small");
    int padded = 0;
    const QVector<cd> x =
        realImag(kind != Window::None ? windowed : samples, Flavour::Factor, &padded);
    SampleBuffer::recycle(std::move(windowed));
    const std::size_t length = static_cast<std::size_t>(padded);
    std::vector<double>& values = result->mValues;
    values.reserve(length);
    for (const cd& v : x)
        values.push_back(imaginary ? v.imag() : v.real());
    values.resize(length, 0.0);
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::fourierreal(const MyVectorWrapper* opp, QString window)
{
    return realOrImaginary(opp, window, false);
}

SCOPELIX_WINDOW_NAME_FORMS(fourierreal)

MyVectorWrapper* MyVectorWrapper::fourierimag(const MyVectorWrapper* opp, QString window)
{
    return realOrImaginary(opp, window, true);
}

SCOPELIX_WINDOW_NAME_FORMS(fourierimag)

#undef SCOPELIX_WINDOW_NAME_FORMS

MyVectorWrapper* MyVectorWrapper::fourierseries(
    const MyVectorWrapper* real, const MyVectorWrapper* imag)
{
    MyVectorWrapper* result = functionResult(IOType::Double);
    // A null coefficient list gives an empty result.
    if (real == nullptr || imag == nullptr)
        return admitted(result);
    // Uses m, the length of the shorter list.
    const int m =
        transformLength(std::min(real->mValues.size(), imag->mValues.size()), "fourierseries");
    const std::size_t count = static_cast<std::size_t>(m);
    std::vector<cd> in(count);
    for (std::size_t k = 0; k < count; ++k)
        in[k] = cd(real->mValues[k] * m, -imag->mValues[k] * m);
    std::vector<cd> out(count);
    FFT(in.data(), out.data(), m);
    result->mValues.resize(count);
    for (std::size_t j = 0; j < count; ++j)
        result->mValues[j] = out[j].real() / m;
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::fourierfrequency(const MyVectorWrapper* opp)
{
    // Bin frequencies for a time axis given as opp: bin j gets j times the sampling rate (n - 1) /
    // (tmax - tmin), divided by n. Example: 100 stamps from 0 to 0.99 give 0, 1, 2, … 99.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    const std::vector<double>& x = opp->mValues;
    const std::size_t n = x.size();
    if (n < 2)
        throw std::runtime_error("fourierfrequency: vector too small");
    const double tmin = minimum(x);
    double tmax = maximum(x);
    // A constant axis counts as a span of 1.
    if (qFuzzyCompare(tmin, tmax))
        tmax = tmax + 1;
    const double count = static_cast<double>(n);
    result->mValues.resize(n);
    for (std::size_t j = 0; j < n; ++j)
        result->mValues[j] = static_cast<double>(j) * (count - 1) / (count * (tmax - tmin));
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::fourierfrequency(double opp)
{
    return fourierfrequency(broadcast(opp).get());
}

MyVectorWrapper* MyVectorWrapper::fourierfrequency(int opp)
{
    return fourierfrequency(static_cast<double>(opp));
}

// ---- windows

MyVectorWrapper* MyVectorWrapper::window(
    const MyVectorWrapper* opp, int start, int end, Window kind)
{
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    // Unlike most functions here, the result keeps the operand's type.
    result->mType = opp->mType;
    const std::vector<double>& x = opp->mValues;
    std::vector<double>& values = result->mValues;
    values = SampleBuffer::reserved(x.size());
    // Samples outside [start, end] are weighted 0, so the result keeps the operand's length.
    windowWeights(
        x.size(), start, end, kind, [&](std::size_t i, double w) { values.push_back(x[i] * w); });
    return admitted(result);
}

// Each window comes in nine forms: start and end default to -1, which means the whole signal, and
// a number is first spread along the receiver's axis.
#define SCOPELIX_WINDOW_SLOTS(NAME, KIND)                                                          \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp, int start, int end)         \
    {                                                                                              \
        return window(opp, start, end, Window::KIND);                                              \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp, int start)                  \
    {                                                                                              \
        return NAME(opp, start, -1);                                                               \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(const MyVectorWrapper* opp)                             \
    {                                                                                              \
        return NAME(opp, -1, -1);                                                                  \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, int start, int end)                         \
    {                                                                                              \
        return NAME(broadcast(opp).get(), start, end);                                             \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp, int start)                                  \
    {                                                                                              \
        return NAME(opp, start, -1);                                                               \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(double opp)                                             \
    {                                                                                              \
        return NAME(opp, -1, -1);                                                                  \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, int start, int end)                            \
    {                                                                                              \
        return NAME(static_cast<double>(opp), start, end);                                         \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp, int start)                                     \
    {                                                                                              \
        return NAME(static_cast<double>(opp), start, -1);                                          \
    }                                                                                              \
    MyVectorWrapper* MyVectorWrapper::NAME(int opp)                                                \
    {                                                                                              \
        return NAME(static_cast<double>(opp), -1, -1);                                             \
    }

SCOPELIX_WINDOW_SLOTS(windowrectangular, Rectangular)
SCOPELIX_WINDOW_SLOTS(windowhann, Hann)
SCOPELIX_WINDOW_SLOTS(windowhamming, Hamming)
SCOPELIX_WINDOW_SLOTS(windowblackmanharris, BlackmanHarris)
SCOPELIX_WINDOW_SLOTS(windowflattop, FlatTop)

#undef SCOPELIX_WINDOW_SLOTS

// ---- histograms

MyVectorWrapper* MyVectorWrapper::histogram(const MyVectorWrapper* opp, int steps)
{
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr)
        return admitted(result);
    const std::vector<double>& x = opp->mValues;
    // The default of -1 gives one class per sample, and the sample count has to fit in the int
    // steps.
    if (steps == -1) {
        if (x.size() > static_cast<std::size_t>(INT_MAX - 1))
            throw std::out_of_range("histogram: too many samples");
        steps = static_cast<int>(x.size());
    }
    // An empty signal gives an empty result, even when steps is given.
    if (x.empty())
        return admitted(result);
    if (steps < 1)
        throw std::out_of_range(
            "histogram: bin count " + std::to_string(steps) + " is out of range");
    // One class per sample (the default) is always allowed.
    if (static_cast<std::size_t>(steps) > x.size())
        checkSize(static_cast<std::size_t>(steps), std::max(x.size(), mTime->size()), "histogram",
            "classes");
    std::vector<double>& values = result->mValues;
    // steps + 1 entries: one per class and one more at the end that repeats the last class.
    values.assign(static_cast<std::size_t>(steps) + 1, 0.0);
    double lo = 0.0;
    double hi = 0.0;
    histogramBounds(x, lo, hi);
    // NaN samples are not counted, so that the shares of the counted ones add up to 100.
    std::size_t counted = 0;
    for (double v : x)
        counted += std::isnan(v) ? 0 : 1;
    // Each counted sample adds this percentage to its class; with no counted samples the loop adds
    // nothing.
    const double share = 100.0 / static_cast<double>(counted);
    const double last = steps - 1;
    // Example: {0, 1, 2, 3} with 2 classes has lo 0 and hi 3. The samples 0 and 1 land in class 0
    // and 2 lands in class 1, while 3 computes 2 and is clamped to 1, so the result is {50, 50,
    // 50}.
    for (std::size_t i = 0; i < x.size(); ++i) {
        poll(i);
        const double v = x[i];
        if (std::isnan(v))
            continue;
        // The class is clamped before the conversion, so that infinities land in the first or
        // last class and no conversion leaves the range of int.
        double b = std::trunc((v - lo) / (hi - lo) * steps);
        // NaN arises when hi - lo is itself infinite, as with finite samples near both ends of the
        // double range; the sample's sign then picks the end class.
        if (std::isnan(b))
            b = v < 0 ? 0 : last;
        b = qBound(0.0, b, last);
        values[static_cast<std::size_t>(b)] += share;
    }
    values[static_cast<std::size_t>(steps)] = values[static_cast<std::size_t>(steps) - 1];
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::histogram(const MyVectorWrapper* opp)
{
    return histogram(opp, -1);
}

MyVectorWrapper* MyVectorWrapper::histogram(double opp, int steps)
{
    return histogram(broadcast(opp).get(), steps);
}

MyVectorWrapper* MyVectorWrapper::histogram(double opp)
{
    return histogram(opp, -1);
}

MyVectorWrapper* MyVectorWrapper::histogram(int opp, int steps)
{
    return histogram(static_cast<double>(opp), steps);
}

MyVectorWrapper* MyVectorWrapper::histogram(int opp)
{
    return histogram(static_cast<double>(opp), -1);
}

MyVectorWrapper* MyVectorWrapper::histogramrange(const MyVectorWrapper* opp)
{
    // The lower edges of n classes, n being the sample count, which matches the classes of
    // histogram's default; a null or empty signal gives an empty result.
    MyVectorWrapper* result = functionResult(IOType::Double);
    if (opp == nullptr || opp->mValues.empty())
        return admitted(result);
    const std::vector<double>& x = opp->mValues;
    double lo = 0.0;
    double hi = 0.0;
    histogramBounds(x, lo, hi);
    const double n = static_cast<double>(x.size());
    // Example: {0, 1, 2, 3} gives a width of 0.75 and the edges 0, 0.75, 1.5, 2.25.
    const double width = (hi - lo) / n;
    std::vector<double>& values = result->mValues;
    values.resize(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
        poll(j);
        values[j] = lo + static_cast<double>(j) * width;
    }
    return admitted(result);
}

MyVectorWrapper* MyVectorWrapper::histogramrange(double opp)
{
    return histogramrange(broadcast(opp).get());
}

MyVectorWrapper* MyVectorWrapper::histogramrange(int opp)
{
    return histogramrange(static_cast<double>(opp));
}
