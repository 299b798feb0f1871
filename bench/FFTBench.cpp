// The transform engine beside FFTW at the long lengths of the spectral views: a power of two, a
// power of ten, a prime and a power of seven. Both run single-threaded on the same input; FFTW
// plans with FFTW_ESTIMATE before the timed loop, and the engine builds its cached plan of the
// length in the same untimed warm-up call. Each figure is the best of five repetitions.

#include "FFT.h"
#include "MyVectorWrapper.h"

#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;

std::vector<cd> input(int n)
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<cd> values(static_cast<std::size_t>(n));
    for (cd& v : values)
        v = cd(uniform(generator), uniform(generator));
    return values;
}

double best(const std::vector<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

void scopelixFFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<cd> in = input(n);
    std::vector<cd> out(in.size());
    FFT(in.data(), out.data(), n);
    for (auto _ : state) {
        FFT(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

struct FftwBuffers
{
    explicit FftwBuffers(int n)
        : in(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)))
        , out(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)))
    {
    }
    ~FftwBuffers()
    {
        fftw_free(in);
        fftw_free(out);
    }
    FftwBuffers(const FftwBuffers&) = delete;
    FftwBuffers& operator=(const FftwBuffers&) = delete;
    fftw_complex* in;
    fftw_complex* out;
};

void fftw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FftwBuffers buffers(n);
    // FFTW_ESTIMATE leaves the arrays alone while planning; the input is written afterwards.
    fftw_plan plan = fftw_plan_dft_1d(n, buffers.in, buffers.out, FFTW_FORWARD, FFTW_ESTIMATE);
    const std::vector<cd> in = input(n);
    for (int i = 0; i < n; ++i) {
        buffers.in[i][0] = in[static_cast<std::size_t>(i)].real();
        buffers.in[i][1] = in[static_cast<std::size_t>(i)].imag();
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(buffers.out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
}

// The exact-flavour amplitude spectrum of a prime number of samples ("slower but more
// accurate"), as a formula computes it.
void spectrumSlowPrime(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> time(static_cast<std::size_t>(n));
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        time[static_cast<std::size_t>(i)] = i * 1e-3;
        values[static_cast<std::size_t>(i)] = std::sin(i * 0.05) + 0.1 * std::cos(i * 1.3);
    }
    MyVectorWrapper res(std::vector<double>(), &time, IOType::Bool, nullptr);
    MyVectorWrapper signal(values, &time, IOType::Double, nullptr);
    delete res.fourierspectrumslow(&signal);
    for (auto _ : state) {
        std::unique_ptr<MyVectorWrapper> spectrum(res.fourierspectrumslow(&signal));
        benchmark::DoNotOptimize(spectrum->getValues().data());
    }
}

void lengths(benchmark::internal::Benchmark* b)
{
    for (int n : { 1 << 20, 1000000, 1000003, 823543 })
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("best", best);
}

} // namespace

BENCHMARK(scopelixFFT)->Apply(lengths);
BENCHMARK(fftw)->Apply(lengths);
BENCHMARK(spectrumSlowPrime)
    ->Arg(999983)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("best", best);

BENCHMARK_MAIN();
