#include "FFT.h"

#include "VectorCancel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

using cd = std::complex<double>;

namespace {

// The kernels' constants as the controllers' tools have always stored them.
constexpr double c31 = -1.5;
constexpr double c32 = 0.86602540378444;
constexpr double c51 = -1.25;
constexpr double c52 = 0.55901699437495;
constexpr double c53 = -0.95105651629515;
constexpr double c54 = -1.5388417685876;
constexpr double c55 = 0.36327126400268;
constexpr double c8 = 0.70710678118655;
constexpr double kTwoPi = 6.283185307179586;

constexpr int kMaxFactors = 20;

// std::complex's operator* checks every product for NaN and infinities through a library call.
inline cd mul(cd a, cd b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

inline cd scaled(double s, cd a)
{
    return { s * a.real(), s * a.imag() };
}

// -i * a
inline cd mulMinusI(cd a)
{
    return { a.imag(), -a.real() };
}

// i * a
inline cd mulI(cd a)
{
    return { -a.imag(), a.real() };
}

inline void kernel2(cd* x)
{
    const cd a = x[0];
    const cd b = x[1];
    x[0] = a + b;
    x[1] = a - b;
}

inline void kernel3(cd* x)
{
    const cd t1 = x[1] + x[2];
    const cd y0 = x[0] + t1;
    const cd s1 = y0 + scaled(c31, t1);
    const cd m2 = mulMinusI(scaled(c32, x[1] - x[2]));
    x[0] = y0;
    x[1] = s1 + m2;
    x[2] = s1 - m2;
}

inline void kernel4(cd* x)
{
    const cd t1 = x[0] + x[2];
    const cd t2 = x[1] + x[3];
    const cd m2 = x[0] - x[2];
    const cd m3 = mulMinusI(x[1] - x[3]);
    x[0] = t1 + t2;
    x[2] = t1 - t2;
    x[1] = m2 + m3;
    x[3] = m2 - m3;
}

inline void kernel5(cd* x)
{
    const cd t1 = x[1] + x[4];
    const cd t2 = x[2] + x[3];
    const cd t3 = x[1] - x[4];
    const cd t4 = x[3] - x[2];
    const cd t5 = t1 + t2;
    const cd y0 = x[0] + t5;
    const cd m1 = scaled(c51, t5);
    const cd m2 = scaled(c52, t1 - t2);
    const cd m3 = mulI(scaled(c53, t3 + t4));
    const cd m4 = mulI(scaled(c54, t4));
    const cd m5 = mulI(scaled(c55, t3));
    const cd s3 = m3 - m4;
    const cd s5 = m3 + m5;
    const cd s1 = y0 + m1;
    const cd s2 = s1 + m2;
    const cd s4 = s1 - m2;
    x[0] = y0;
    x[1] = s2 + s3;
    x[2] = s4 + s5;
    x[3] = s4 - s5;
    x[4] = s2 - s3;
}

inline void kernel8(cd* x)
{
    cd a[4] = { x[0], x[2], x[4], x[6] };
    cd b[4] = { x[1], x[3], x[5], x[7] };
    kernel4(a);
    kernel4(b);
    b[1] = scaled(c8, cd(b[1].real() + b[1].imag(), b[1].imag() - b[1].real()));
    b[2] = mulMinusI(b[2]);
    b[3] = scaled(c8, cd(b[3].imag() - b[3].real(), -b[3].real() - b[3].imag()));
    for (int k = 0; k < 4; ++k) {
        x[k] = a[k] + b[k];
        x[k + 4] = a[k] - b[k];
    }
}

inline void kernel10(cd* x)
{
    cd a[5] = { x[0], x[2], x[4], x[6], x[8] };
    cd b[5] = { x[5], x[7], x[9], x[1], x[3] };
    kernel5(a);
    kernel5(b);
    x[0] = a[0] + b[0];
    x[6] = a[1] + b[1];
    x[2] = a[2] + b[2];
    x[8] = a[3] + b[3];
    x[4] = a[4] + b[4];
    x[5] = a[0] - b[0];
    x[1] = a[1] - b[1];
    x[7] = a[2] - b[2];
    x[3] = a[3] - b[3];
    x[9] = a[4] - b[4];
}

// exp(-2 pi i k / n) from the exact angle; the plans use these instead of recurrences.
cd unitRoot(long long k, long long n)
{
    k %= n;
    if (k < 0)
        k += n;
    const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    return { std::cos(angle), -std::sin(angle) };
}

// Odd-length DFT over the symmetric sums and differences of mirrored inputs: (h-1)^2 real
// products per part instead of p^2 complex ones. cs and sn hold cos and sin of 2 pi r k / p for
// r, k = 1 .. h-1. P > 0 fixes the length at compile time so that the loops unroll.
template <int P> inline void oddKernel(cd* x, int p, const double* cs, const double* sn)
{
    const int len = P > 0 ? P : p;
    const int h = (len + 1) / 2;
    cd sum[32];
    cd dif[32];
    const cd x0 = x[0];
    cd y0 = x0;
    for (int r = 1; r < h; ++r) {
        sum[r] = x[r] + x[len - r];
        dif[r] = x[r] - x[len - r];
        y0 += sum[r];
    }
    for (int k = 1; k < h; ++k) {
        const double* c = cs + (k - 1) * (h - 1);
        const double* s = sn + (k - 1) * (h - 1);
        double re = x0.real();
        double im = x0.imag();
        double bre = 0.0;
        double bim = 0.0;
        for (int r = 1; r < h; ++r) {
            re += c[r - 1] * sum[r].real();
            im += c[r - 1] * sum[r].imag();
            bre += s[r - 1] * dif[r].real();
            bim += s[r - 1] * dif[r].imag();
        }
        x[k] = cd(re + bim, im - bre);
        x[len - k] = cd(re - bim, im + bre);
    }
    x[0] = y0;
}

// Uninitialised complex storage; every user writes before it reads.
class Buffer
{
public:
    explicit Buffer(std::size_t n)
        : mData(n > 0 ? static_cast<cd*>(::operator new(n * sizeof(cd))) : nullptr)
    {
    }
    ~Buffer() { ::operator delete(mData); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    cd* data() const { return mData; }

private:
    cd* mData;
};

// Lengths up to this run as one self-sorting pass per factor over two arrays that stay in the
// processor's second-level cache; longer ones are split into rows and columns.
constexpr int kDirectLimit = 16384;
// Odd primes up to this go through the symmetric kernel, larger ones through the chirp-z
// convolution.
constexpr int kLargestKernelPrime = 64;
// Columns gathered at once in the split transform: whole cache lines of the input.
constexpr int kBatch = 8;

bool isFixedRadix(int f)
{
    return f == 2 || f == 3 || f == 4 || f == 5 || f == 8 || f == 10;
}

// Smallest prime factor of n >= 2.
int smallestPrime(int n)
{
    if (n % 2 == 0)
        return 2;
    for (int k = 3; static_cast<long long>(k) * k <= n; k += 2) {
        if (n % k == 0)
            return k;
    }
    return n;
}

int largestPrime(int n)
{
    int largest = 1;
    while (n > 1) {
        const int p = smallestPrime(n);
        largest = std::max(largest, p);
        n /= p;
    }
    return largest;
}

class Plan
{
public:
    explicit Plan(int n);
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    int length() const { return mN; }
    // Work space that execute needs, in complex values.
    std::size_t scratchSize() const { return mScratch; }
    std::size_t bytes() const;
    // out = DFT(in); in, out and scratch are distinct arrays.
    void execute(const cd* in, cd* out, cd* scratch) const;

private:
    enum class Kind
    {
        Copy,
        Direct,
        Split,
        Chirp
    };

    struct Stage
    {
        int radix;
        std::size_t s; // product of the radices before this stage
        std::size_t m; // n / (s * radix)
        std::size_t twiddle; // offset into mTwiddles: m * (radix - 1) values
        std::size_t trig; // offset into mCos/mSin for the odd kernels
    };

    void planDirect();
    void planSplit(int n1);
    void planChirp();
    void runDirect(const cd* in, cd* out, cd* scratch) const;
    void runStage(const Stage& stage, const cd* x, cd* y) const;
    void runSplit(const cd* in, cd* out, cd* scratch) const;
    void runChirp(const cd* in, cd* out, cd* scratch) const;

    int mN;
    Kind mKind = Kind::Copy;
    std::size_t mScratch = 0;

    // Direct: self-sorting stages.
    std::vector<Stage> mStages;
    std::vector<cd> mTwiddles;
    std::vector<double> mCos;
    std::vector<double> mSin;

    // Split: n = n1 * n2, n1 columns of n2 values, then n2 rows of n1 values; the twiddles
    // exp(-2 pi i e / n) as the product of a high and a low part of e.
    int mN1 = 0;
    int mN2 = 0;
    std::unique_ptr<Plan> mRows;
    std::unique_ptr<Plan> mColumns;
    int mLowBits = 0;
    std::vector<cd> mLow;
    std::vector<cd> mHigh;

    // Chirp: a prime length as a convolution of length mM (a power of two).
    int mM = 0;
    std::unique_ptr<Plan> mConvolution;
    std::vector<cd> mChirp;
    std::vector<cd> mKernelSpectrum;
};

Plan::Plan(int n)
    : mN(n)
{
    if (n <= 1)
        return;
    const int largest = largestPrime(n);
    if (largest > kLargestKernelPrime) {
        if (largest == n)
            planChirp();
        else
            planSplit(largest);
    } else if (n <= kDirectLimit) {
        planDirect();
    } else {
        // The divisor nearest below the square root: rows and columns of similar length.
        int n1 = 1;
        for (int d = 1; static_cast<long long>(d) * d <= n; ++d) {
            if (n % d == 0)
                n1 = d;
        }
        planSplit(n1);
    }
}

std::size_t Plan::bytes() const
{
    std::size_t total = sizeof(Plan)
        + sizeof(cd)
            * (mTwiddles.size() + mLow.size() + mHigh.size() + mChirp.size()
                + mKernelSpectrum.size())
        + sizeof(double) * (mCos.size() + mSin.size()) + sizeof(Stage) * mStages.size();
    for (const Plan* sub : { mRows.get(), mColumns.get(), mConvolution.get() }) {
        if (sub != nullptr)
            total += sub->bytes();
    }
    return total;
}

void Plan::planDirect()
{
    mKind = Kind::Direct;
    int factors[kMaxFactors];
    int count = 0;
    Factorize(mN, factors, count);
    std::vector<int> radices;
    for (int i = 0; i < count; ++i) {
        int f = factors[i];
        if (isFixedRadix(f)) {
            radices.push_back(f);
            continue;
        }
        // 49 and 77 are single factors of the list; their primes run faster one by one.
        while (f > 1) {
            const int p = smallestPrime(f);
            radices.push_back(p);
            f /= p;
        }
    }
    std::size_t s = 1;
    for (int radix : radices) {
        Stage stage;
        stage.radix = radix;
        stage.s = s;
        stage.m = static_cast<std::size_t>(mN) / (s * radix);
        stage.twiddle = mTwiddles.size();
        stage.trig = mCos.size();
        const long long l = static_cast<long long>(radix) * static_cast<long long>(stage.m);
        for (std::size_t q = 0; q < stage.m; ++q) {
            for (int r = 1; r < radix; ++r)
                mTwiddles.push_back(unitRoot(static_cast<long long>(q) * r, l));
        }
        if (!isFixedRadix(radix)) {
            const int h = (radix + 1) / 2;
            for (int k = 1; k < h; ++k) {
                for (int r = 1; r < h; ++r) {
                    const cd w = unitRoot(static_cast<long long>(r) * k, radix);
                    mCos.push_back(w.real());
                    mSin.push_back(-w.imag());
                }
            }
        }
        mStages.push_back(stage);
        s *= radix;
    }
    mScratch = mStages.size() > 1 ? static_cast<std::size_t>(mN) : 0;
}

void Plan::planSplit(int n1)
{
    mKind = Kind::Split;
    mN1 = n1;
    mN2 = mN / n1;
    mRows = std::make_unique<Plan>(mN1);
    mColumns = std::make_unique<Plan>(mN2);
    // Twiddle exponents e < n split as e = high * 2^lowBits + low, both tables near sqrt(n).
    while ((1LL << (2 * mLowBits)) < mN)
        ++mLowBits;
    const long long lowCount = 1LL << mLowBits;
    const long long highCount = (static_cast<long long>(mN) + lowCount - 1) / lowCount;
    mLow.reserve(static_cast<std::size_t>(lowCount));
    for (long long k = 0; k < lowCount; ++k)
        mLow.push_back(unitRoot(k, mN));
    mHigh.reserve(static_cast<std::size_t>(highCount));
    for (long long k = 0; k < highCount; ++k)
        mHigh.push_back(unitRoot(k * lowCount, mN));
    const std::size_t longest = static_cast<std::size_t>(std::max(mN1, mN2));
    mScratch = static_cast<std::size_t>(mN) + kBatch * static_cast<std::size_t>(mN2)
        + kBatch * longest + std::max(mRows->scratchSize(), mColumns->scratchSize());
}

void Plan::planChirp()
{
    mKind = Kind::Chirp;
    mM = 1;
    while (mM < 2 * mN - 1)
        mM *= 2;
    mConvolution = std::make_unique<Plan>(mM);
    // chirp_k = exp(-i pi k^2 / n); k^2 is reduced modulo 2n exactly so that the angle stays
    // accurate for long transforms.
    mChirp.resize(static_cast<std::size_t>(mN));
    const long long twoN = 2LL * mN;
    for (long long k = 0; k < mN; ++k) {
        if ((k & 0xffff) == 0)
            VectorCancel::check();
        mChirp[static_cast<std::size_t>(k)] = unitRoot((k * k) % twoN, twoN);
    }
    std::vector<cd> b(static_cast<std::size_t>(mM), cd(0.0, 0.0));
    b[0] = std::conj(mChirp[0]);
    for (int k = 1; k < mN; ++k) {
        b[static_cast<std::size_t>(k)] = std::conj(mChirp[static_cast<std::size_t>(k)]);
        b[static_cast<std::size_t>(mM - k)] = std::conj(mChirp[static_cast<std::size_t>(k)]);
    }
    mKernelSpectrum.resize(static_cast<std::size_t>(mM));
    Buffer scratch(mConvolution->scratchSize());
    mConvolution->execute(b.data(), mKernelSpectrum.data(), scratch.data());
    // The inverse transform's 1/M goes into the kernel once.
    const double inverse = 1.0 / mM;
    for (cd& v : mKernelSpectrum)
        v = scaled(inverse, v);
    mScratch = 2 * static_cast<std::size_t>(mM) + mConvolution->scratchSize();
}

void Plan::execute(const cd* in, cd* out, cd* scratch) const
{
    switch (mKind) {
    case Kind::Copy:
        if (mN == 1)
            out[0] = in[0];
        break;
    case Kind::Direct:
        runDirect(in, out, scratch);
        break;
    case Kind::Split:
        runSplit(in, out, scratch);
        break;
    case Kind::Chirp:
        runChirp(in, out, scratch);
        break;
    }
}

void Plan::runDirect(const cd* in, cd* out, cd* scratch) const
{
    // Every stage reads one array and writes the other; the last one writes out.
    const std::size_t count = mStages.size();
    const cd* source = in;
    for (std::size_t i = 0; i < count; ++i) {
        cd* target = (count - 1 - i) % 2 == 0 ? out : scratch;
        runStage(mStages[i], source, target);
        source = target;
    }
}

// One self-sorting decimation-in-frequency stage: x is read as x[j + s (q + m r)], the radix
// butterfly runs over r, its outputs are turned by exp(-2 pi i q r / (radix m)) and written to
// y[j + s (r + radix q)]. Both arrays are walked with unit stride in j.
template <int P, typename Kernel>
void stage(const cd* x, cd* y, std::size_t s, std::size_t m, const cd* twiddles, Kernel kernel)
{
    const std::size_t inStride = s * m;
    for (std::size_t q = 0; q < m; ++q) {
        const cd* w = twiddles + q * (P - 1);
        const cd* xq = x + s * q;
        cd* yq = y + s * P * q;
        for (std::size_t j = 0; j < s; ++j) {
            cd a[P];
            for (int r = 0; r < P; ++r)
                a[r] = xq[j + inStride * r];
            kernel(a);
            yq[j] = a[0];
            for (int r = 1; r < P; ++r)
                yq[j + s * r] = mul(a[r], w[r - 1]);
        }
    }
}

void stageOdd(const cd* x, cd* y, std::size_t s, std::size_t m, const cd* twiddles, int p,
    const double* cs, const double* sn)
{
    const std::size_t inStride = s * m;
    cd a[kLargestKernelPrime];
    for (std::size_t q = 0; q < m; ++q) {
        const cd* w = twiddles + q * (p - 1);
        const cd* xq = x + s * q;
        cd* yq = y + s * p * q;
        for (std::size_t j = 0; j < s; ++j) {
            for (int r = 0; r < p; ++r)
                a[r] = xq[j + inStride * r];
            oddKernel<0>(a, p, cs, sn);
            yq[j] = a[0];
            for (int r = 1; r < p; ++r)
                yq[j + s * r] = mul(a[r], w[r - 1]);
        }
    }
}

void Plan::runStage(const Stage& st, const cd* x, cd* y) const
{
    const cd* tw = mTwiddles.data() + st.twiddle;
    const double* cs = mCos.data() + st.trig;
    const double* sn = mSin.data() + st.trig;
    switch (st.radix) {
    case 2:
        stage<2>(x, y, st.s, st.m, tw, [](cd* a) { kernel2(a); });
        break;
    case 3:
        stage<3>(x, y, st.s, st.m, tw, [](cd* a) { kernel3(a); });
        break;
    case 4:
        stage<4>(x, y, st.s, st.m, tw, [](cd* a) { kernel4(a); });
        break;
    case 5:
        stage<5>(x, y, st.s, st.m, tw, [](cd* a) { kernel5(a); });
        break;
    case 7:
        stage<7>(x, y, st.s, st.m, tw, [cs, sn](cd* a) { oddKernel<7>(a, 7, cs, sn); });
        break;
    case 8:
        stage<8>(x, y, st.s, st.m, tw, [](cd* a) { kernel8(a); });
        break;
    case 10:
        stage<10>(x, y, st.s, st.m, tw, [](cd* a) { kernel10(a); });
        break;
    case 11:
        stage<11>(x, y, st.s, st.m, tw, [cs, sn](cd* a) { oddKernel<11>(a, 11, cs, sn); });
        break;
    case 13:
        stage<13>(x, y, st.s, st.m, tw, [cs, sn](cd* a) { oddKernel<13>(a, 13, cs, sn); });
        break;
    default:
        stageOdd(x, y, st.s, st.m, tw, st.radix, cs, sn);
        break;
    }
}

// With the input index j = j1 + n1 j2 and the output index k = k2 + n2 k1:
// X[k2 + n2 k1] = sum_j1 exp(-2 pi i j1 k1 / n1) exp(-2 pi i j1 k2 / n) Y_j1[k2], where Y_j1 is
// the transform of length n2 of the column x[j1 + n1 j2]. The columns go through the cache in
// batches of neighbours, so that every input line is read once.
void Plan::runSplit(const cd* in, cd* out, cd* scratch) const
{
    const std::size_t n1 = static_cast<std::size_t>(mN1);
    const std::size_t n2 = static_cast<std::size_t>(mN2);
    const std::size_t n = static_cast<std::size_t>(mN);
    const std::size_t longest = std::max(n1, n2);
    cd* rows = scratch; // n2 rows of n1 values
    cd* gathered = rows + n;
    cd* transformed = gathered + kBatch * n2;
    cd* sub = transformed + kBatch * longest;
    const std::size_t lowMask = (std::size_t(1) << mLowBits) - 1;

    for (std::size_t j1 = 0; j1 < n1; j1 += kBatch) {
        VectorCancel::check();
        const std::size_t batch = std::min<std::size_t>(kBatch, n1 - j1);
        for (std::size_t j2 = 0; j2 < n2; ++j2) {
            const cd* source = in + j1 + n1 * j2;
            for (std::size_t b = 0; b < batch; ++b)
                gathered[b * n2 + j2] = source[b];
        }
        for (std::size_t b = 0; b < batch; ++b)
            mColumns->execute(gathered + b * n2, transformed + b * n2, sub);
        std::size_t exponent[kBatch] = {};
        for (std::size_t k2 = 0; k2 < n2; ++k2) {
            cd* target = rows + k2 * n1 + j1;
            for (std::size_t b = 0; b < batch; ++b) {
                const std::size_t e = exponent[b];
                const cd w = mul(mHigh[e >> mLowBits], mLow[e & lowMask]);
                target[b] = mul(transformed[b * n2 + k2], w);
                std::size_t next = e + j1 + b;
                if (next >= n)
                    next -= n;
                exponent[b] = next;
            }
        }
    }
    for (std::size_t k2 = 0; k2 < n2; k2 += kBatch) {
        VectorCancel::check();
        const std::size_t batch = std::min<std::size_t>(kBatch, n2 - k2);
        for (std::size_t b = 0; b < batch; ++b)
            mRows->execute(rows + (k2 + b) * n1, transformed + b * n1, sub);
        for (std::size_t k1 = 0; k1 < n1; ++k1) {
            cd* target = out + k2 + n2 * k1;
            for (std::size_t b = 0; b < batch; ++b)
                target[b] = transformed[b * n1 + k1];
        }
    }
}

// Bluestein: j k = (j^2 + k^2 - (k - j)^2) / 2 turns the transform into a convolution with the
// chirp, done by two transforms of the power-of-two length M (the kernel's spectrum is part of
// the plan); the inverse is the forward transform of the conjugate.
void Plan::runChirp(const cd* in, cd* out, cd* scratch) const
{
    const std::size_t n = static_cast<std::size_t>(mN);
    const std::size_t m = static_cast<std::size_t>(mM);
    cd* a = scratch;
    cd* spectrum = a + m;
    cd* sub = spectrum + m;
    for (std::size_t k = 0; k < n; ++k)
        a[k] = mul(in[k], mChirp[k]);
    std::fill(a + n, a + m, cd(0.0, 0.0));
    mConvolution->execute(a, spectrum, sub);
    VectorCancel::check();
    for (std::size_t k = 0; k < m; ++k)
        spectrum[k] = std::conj(mul(spectrum[k], mKernelSpectrum[k]));
    mConvolution->execute(spectrum, a, sub);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = mul(std::conj(a[k]), mChirp[k]);
}

// The plans of the lengths used last; long transforms are usually repeated (one spectrum per
// channel and replot), and a plan of a long prime length costs as much as several transforms.
class PlanCache
{
public:
    std::shared_ptr<const Plan> get(int n)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mPlans.begin(); it != mPlans.end(); ++it) {
                if ((*it)->length() == n) {
                    mPlans.splice(mPlans.begin(), mPlans, it);
                    return mPlans.front();
                }
            }
        }
        // Built outside the lock: a long plan must not hold up transforms of other lengths.
        auto plan = std::make_shared<const Plan>(n);
        std::lock_guard<std::mutex> lock(mMutex);
        mPlans.push_front(plan);
        std::size_t total = 0;
        std::size_t kept = 0;
        for (auto it = mPlans.begin(); it != mPlans.end();) {
            total += (*it)->bytes();
            ++kept;
            if (kept > 1 && (kept > kMaxPlans || total > kMaxBytes))
                it = mPlans.erase(it);
            else
                ++it;
        }
        return plan;
    }

private:
    static constexpr std::size_t kMaxPlans = 8;
    static constexpr std::size_t kMaxBytes = std::size_t(256) << 20;
    std::mutex mMutex;
    std::list<std::shared_ptr<const Plan>> mPlans;
};

PlanCache& planCache()
{
    static PlanCache cache;
    return cache;
}

} // namespace

void FFT(const cd* in, cd* out, int n)
{
    if (n <= 0)
        return;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const std::shared_ptr<const Plan> plan = planCache().get(n);
    Buffer scratch(plan->scratchSize());
    plan->execute(in, out, scratch.data());
}

void Factorize(int n, int* factors, int& count)
{
    int found[kMaxFactors];
    int m = 0;
    const auto record = [&found, &m](int factor) {
        if (m == kMaxFactors)
            throw std::runtime_error("FFT: Too many factors");
        found[m++] = factor;
    };
    if (n == 1) {
        record(1);
    } else {
        static const int radices[] = { 10, 8, 5, 4, 3, 2 };
        int rest = n;
        bool eight = false;
        for (int radix : radices) {
            if (rest == 1)
                break;
            while (rest % radix == 0) {
                record(radix);
                eight = eight || radix == 8;
                rest /= radix;
            }
        }
        // 8 * 2 runs as 4 * 4.
        if (m > 0 && found[m - 1] == 2 && eight) {
            for (int i = m - 2; i >= 0; --i) {
                if (found[i] == 8) {
                    found[i] = 4;
                    break;
                }
            }
            found[m - 1] = 4;
        }
        if (rest >= 2) {
            const int limit = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rest))));
            int k = 11;
            while (rest >= 2 && k <= limit) {
                if (rest % k == 0) {
                    record(k);
                    rest /= k;
                } else {
                    k += 2;
                }
            }
        }
        if (rest > 1)
            record(rest);
    }
    for (int i = 0; i < m; ++i)
        factors[i] = found[m - 1 - i];
    count = m;
}

void ReorderData(int n, int* factors, int* remain, const cd* in, cd* out)
{
    if (n <= 0)
        return;
    int counter[kMaxFactors] = {};
    int count = 0;
    while (count < kMaxFactors && remain[count] > 1)
        ++count;
    int j = 0;
    for (int k = 0; k < n - 1; ++k) {
        out[k] = in[j];
        j += remain[1];
        ++counter[0];
        int d = 1;
        while (d < count && counter[d - 1] >= factors[d - 1]) {
            counter[d - 1] = 0;
            j = j - remain[d - 1] + remain[d + 1];
            ++d;
            ++counter[d - 1];
        }
    }
    out[n - 1] = in[n - 1];
}

void InitializeTrigonomials(int radix, cd* trig)
{
    if (radix < 1)
        return;
    trig[0] = cd(1.0, 0.0);
    if (radix < 2)
        return;
    const double angle = kTwoPi / radix;
    trig[1] = cd(std::cos(angle), -std::sin(angle));
    for (int k = 2; k < radix; ++k)
        trig[k] = mul(trig[1], trig[k - 1]);
}

void SynthesizeFFT(int sofar, int radix, int remain, cd* data)
{
    std::vector<cd> twiddle(static_cast<std::size_t>(radix), cd(0.0, 0.0));
    std::vector<cd> trig(static_cast<std::size_t>(radix), cd(0.0, 0.0));
    std::vector<cd> buffer(static_cast<std::size_t>(radix), cd(0.0, 0.0));
    InitializeTrigonomials(radix, trig.data());
    const int span = sofar * radix;
    const double angle = kTwoPi / span;
    const cd w(std::cos(angle), -std::sin(angle));
    cd omega(1.0, 0.0);
    for (int g = 0; g < sofar; ++g) {
        if (sofar > 1) {
            twiddle[0] = cd(1.0, 0.0);
            if (radix > 1)
                twiddle[1] = omega;
            for (int q = 2; q < radix; ++q)
                twiddle[q] = mul(omega, twiddle[q - 1]);
            omega = mul(w, omega);
        }
        for (int b = 0; b < remain; ++b) {
            cd* block = data + g + static_cast<std::ptrdiff_t>(b) * span;
            for (int q = 0; q < radix; ++q) {
                const cd v = block[static_cast<std::ptrdiff_t>(q) * sofar];
                buffer[q] = (g == 0 || sofar < 2) ? v : mul(twiddle[q], v);
            }
            switch (radix) {
            case 2:
                kernel2(buffer.data());
                break;
            case 3:
                kernel3(buffer.data());
                break;
            case 4:
                kernel4(buffer.data());
                break;
            case 5:
                kernel5(buffer.data());
                break;
            case 8:
                kernel8(buffer.data());
                break;
            case 10:
                kernel10(buffer.data());
                break;
            default:
                FFT_Prime(radix, buffer.data(), trig.data());
                break;
            }
            for (int q = 0; q < radix; ++q)
                block[static_cast<std::ptrdiff_t>(q) * sofar] = buffer[q];
        }
    }
}

void FFT_2(cd* x)
{
    kernel2(x);
}

void FFT_3(cd* x)
{
    kernel3(x);
}

void FFT_4(cd* x)
{
    kernel4(x);
}

void FFT_5(cd* x)
{
    kernel5(x);
}

void FFT_8(cd* x)
{
    kernel8(x);
}

void FFT_10(cd* x)
{
    kernel10(x);
}

void FFT_Prime(int radix, cd* x, cd* trig)
{
    const int p = radix;
    const int h = (p + 1) / 2;
    if (h < 2)
        return;
    std::vector<cd> vp(static_cast<std::size_t>(h));
    std::vector<cd> vm(static_cast<std::size_t>(h));
    for (int i = 1; i < h; ++i) {
        vp[i] = cd(x[i].real() + x[p - i].real(), x[i].imag() - x[p - i].imag());
        vm[i] = cd(x[i].real() - x[p - i].real(), x[i].imag() + x[p - i].imag());
    }
    for (int i = 1; i < h; ++i) {
        cd low = x[0];
        cd high = x[0];
        int k = i;
        for (int j = 1; j < h; ++j) {
            const cd c(trig[k].real() * vp[j].real(), trig[k].real() * vm[j].imag());
            const cd d(trig[k].imag() * vm[j].real(), trig[k].imag() * vp[j].imag());
            high += cd(c.real() + d.imag(), c.imag() - d.real());
            low += cd(c.real() - d.imag(), c.imag() + d.real());
            k = (k + i) % p;
        }
        x[i] = low;
        x[p - i] = high;
    }
    for (int i = 1; i < h; ++i)
        x[0] += cd(vp[i].real(), vm[i].imag());
}
