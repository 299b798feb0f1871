#pragma once

#include "ScopelixV2DataExport.h"

#include <complex>

// The discrete Fourier transform of complex sequences of any length, for the spectral operations
// of the formula language. A length is split into factors: the radices 10, 8, 5, 4, 3 and 2 have
// fixed kernels, any other odd factor a generic one.
//
// FFT itself does not run the stage functions below one by one over the whole array: it keeps a
// cached plan per length that splits long transforms into cache-sized pieces, splits composite
// odd factors into primes and sends primes above 64 through a chirp-z convolution over a power of
// two, so that every length costs O(n log n). The stage functions keep the textbook algorithm
// (digit reversal, then one butterfly stage per factor) for callers that want it; the kernels are
// the same in both.

// Forward transform of n values: out_k = sum over j < n of in_j * exp(-2 pi i j k / n), unscaled.
// in and out must not overlap; in is left unchanged. n <= 0 transforms nothing. Polls
// VectorCancel between pieces of long transforms and throws VectorCancelled when asked to stop.
SCOPELIXV2DATA_EXPORT void FFT(const std::complex<double>* in, std::complex<double>* out, int n);

// The factor list of n (at most 20 entries, throws std::runtime_error "FFT: Too many factors"
// beyond that, which n = 0 reaches) and its length, in the order the stages run.
SCOPELIXV2DATA_EXPORT void Factorize(int n, int* factors, int& count);

// Copies in to out in the mixed-radix digit-reversed order of the factor list; remain holds
// remain_0 = n, remain_i = remain_{i-1} / factors[i-1] (count + 1 entries).
SCOPELIXV2DATA_EXPORT void ReorderData(
    int n, int* factors, int* remain, const std::complex<double>* in, std::complex<double>* out);

// trig[k] = exp(-2 pi i k / radix) for k < radix, by a complex recurrence.
SCOPELIXV2DATA_EXPORT void InitializeTrigonomials(int radix, std::complex<double>* trig);

// One decimation-in-time butterfly stage in place on data.
SCOPELIXV2DATA_EXPORT void SynthesizeFFT(
    int sofar, int radix, int remain, std::complex<double>* data);

// In-place DFT of 2, 3, 4, 5, 8 or 10 values.
SCOPELIXV2DATA_EXPORT void FFT_2(std::complex<double>* x);
SCOPELIXV2DATA_EXPORT void FFT_3(std::complex<double>* x);
SCOPELIXV2DATA_EXPORT void FFT_4(std::complex<double>* x);
SCOPELIXV2DATA_EXPORT void FFT_5(std::complex<double>* x);
SCOPELIXV2DATA_EXPORT void FFT_8(std::complex<double>* x);
SCOPELIXV2DATA_EXPORT void FFT_10(std::complex<double>* x);

// In-place DFT of an odd number of values, with trig from InitializeTrigonomials(radix).
SCOPELIXV2DATA_EXPORT void FFT_Prime(
    int radix, std::complex<double>* x, std::complex<double>* trig);
