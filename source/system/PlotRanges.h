#pragma once

// The range arithmetic the plot's scaling shares: bounds of finite values, the engineering
// exponent and the margin rule.

#include "MyCurve.h"
#include "SampleBuffer.h"

#include <qcustomplot.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// Below this a span counts as none: the range becomes the value +-0.5.
constexpr double minimumSpan = 1.5e-280;
// The exponent stays within these bounds whatever the data (infinities never end the search).
constexpr int highestExponent = 999;
constexpr int lowestExponent = -998;

// Lowest and highest of the finite values added; infinities and NaN are passed over.
struct Bounds
{
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    bool found = false;

    void add(double value)
    {
        if (!std::isfinite(value))
            return;
        if (value < lo)
            lo = value;
        if (value > hi)
            hi = value;
        found = true;
    }
};

// The bounds of the finite samples; 0 and 0 when there is none.
inline Bounds finiteBounds(const std::vector<double>& values)
{
    Bounds bounds;
    for (const double value : values)
        bounds.add(value);
    if (!bounds.found)
        bounds.lo = bounds.hi = 0;
    return bounds;
}

// Steps the exponent from start by 3 while both bounds are at least 1000 in magnitude (dividing
// them by 1000), then down by 3 while both are below 1 and not both 0 (multiplying them).
inline int engineeringExponent(double& bottom, double& top, int start)
{
    int exponent = start;
    while (qAbs(bottom) >= 1000 && qAbs(top) >= 1000 && exponent < highestExponent) {
        exponent += 3;
        bottom /= 1000;
        top /= 1000;
    }
    while (qAbs(bottom) < 1 && qAbs(top) < 1 && exponent >= lowestExponent
        && !(bottom == 0 && top == 0)) {
        exponent -= 3;
        bottom *= 1000;
        top *= 1000;
    }
    return exponent;
}

// The automatic range of data from lo to hi: +-0.5 around a span below minimumSpan, else 5 % of
// the span above and then 5 % of the widened span below.
inline QCPRange marginRange(double lo, double hi)
{
    const double span = hi - lo;
    if (span < minimumSpan)
        return QCPRange(lo - 0.5, hi + 0.5);
    const double top = hi + 0.05 * span;
    return QCPRange(lo - 0.05 * (top - lo), top);
}

// Key of sample i of count samples spread evenly from `from` to `to` (histogram plots); a
// single sample sits at single.
inline double histogramKey(double from, double to, std::size_t count, std::size_t i, double single)
{
    if (count <= 1)
        return single;
    return from + (to - from) / static_cast<double>(count - 1) * static_cast<double>(i);
}

// The points of a channel's curve over a time channel: sample i of the first min(times, samples)
// samples becomes the point with the value samples[i] * scale, the key times[i] (with histogram,
// the keys spread evenly from tmin to tmax instead) and as parameter the key where the time is
// monotone, else the sample number i, so that the points are sorted by parameter either way.
// They are written to out, which has room for them; bounds, where given, gets the finite values
// added.
inline void writeCurvePoints(QCPCurveData* out, const std::vector<double>& times,
    const std::vector<double>& samples, bool monotone, bool histogram, double tmin, double tmax,
    double scale, Bounds* bounds = nullptr)
{
    const std::size_t count = std::min(times.size(), samples.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double key = histogram ? histogramKey(tmin, tmax, count, i, times.front()) : times[i];
        const double value = samples[i] * scale;
        if (bounds)
            bounds->add(value);
        // The fields one by one: the library's constructor is out of line.
        QCPCurveData& point = out[i];
        point.t = monotone ? key : static_cast<double>(i);
        point.key = key;
        point.value = value;
    }
}

// The same points as a new vector.
inline QVector<QCPCurveData> curvePoints(const std::vector<double>& times,
    const std::vector<double>& samples, bool monotone, bool histogram, double tmin, double tmax,
    double scale, Bounds* bounds = nullptr)
{
    QVector<QCPCurveData> points(static_cast<int>(std::min(times.size(), samples.size())));
    writeCurvePoints(points.data(), times, samples, monotone, histogram, tmin, tmax, scale, bounds);
    return points;
}

// The same points as the whole content of data: a container that already has as many points is
// written in place (a streaming window keeps its size), else it gets a new vector.
inline void fillCurvePoints(QCPCurveDataContainer& data, const std::vector<double>& times,
    const std::vector<double>& samples, bool monotone, bool histogram, double tmin, double tmax,
    double scale, Bounds* bounds = nullptr)
{
    const std::size_t count = std::min(times.size(), samples.size());
    if (static_cast<std::size_t>(data.size()) != count) {
        data.set(curvePoints(times, samples, monotone, histogram, tmin, tmax, scale, bounds), true);
        return;
    }
    if (count > 0)
        writeCurvePoints(
            &*data.begin(), times, samples, monotone, histogram, tmin, tmax, scale, bounds);
}

// The same points as the whole content of curve: read straight from the shared buffers where
// the curve can (a MyCurve, keys in order, no histogram), so that no point is stored; else
// written to its data container as fillCurvePoints does.
inline void showCurvePoints(QCPCurve* curve, const SampleBuffer::Shared& times,
    const SampleBuffer::Shared& samples, bool monotone, bool histogram, double tmin, double tmax,
    double scale, Bounds* bounds = nullptr)
{
    auto* mine = qobject_cast<MyCurve*>(curve);
    if (mine && monotone && !histogram && mine->setSamples(times, samples, scale)) {
        if (bounds) {
            const std::size_t count = std::min(times->size(), samples->size());
            const double* values = samples->data();
            for (std::size_t i = 0; i < count; ++i)
                bounds->add(values[i] * scale);
        }
        return;
    }
    MyCurve::releasePoints(curve);
    fillCurvePoints(
        *curve->data(), *times, *samples, monotone, histogram, tmin, tmax, scale, bounds);
}
