/*
 * A second-order recursive filter whose output is C0·(x0+x2) + C1·(x1−y1) − A2·y2. SetCoefficients
 * clamps quality and frequency and derives the coefficients from K = cos/sin of pi·T·f. Update
 * pushes each input into the second-order history and computes the output from it. Changing the
 * cycle time recomputes the coefficients, and Reset fills the history with one value.
 */
#include "libQ7Plc/FilterBandRejection2.h"

#include "libQ7Plc/Functions.h"
#include "libQ7Plc/Rtti.h"

#include <cfloat>
#include <cmath>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinimumParameter = 1e-5;
} // namespace

CFilterBandRejection2::CFilterBandRejection2(double cycleTime, double quality, double frequency)
    : CFilter(cycleTime)
{
    SetCoefficients(quality, frequency);
}

CFilterBandRejection2::~CFilterBandRejection2() = default;

const char* CFilterBandRejection2::szGetTypeName() const
{
    return "CFilterBandRejection2";
}

bool CFilterBandRejection2::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CFilterBandRejection2") || CFilter::bIsOfType(name);
}

void CFilterBandRejection2::SetCoefficients(double quality, double frequency)
{
    // Values below 1e-5, zero and negatives included, are raised to 1e-5, which keeps the angle
    // and its sine above zero. The values are stored before any early return, so a later
    // SetCycleTime recomputes with them.
    m_dQuality = tMax(quality, kMinimumParameter);
    m_dFrequency = tMax(frequency, kMinimumParameter);
    // A zero step would make K infinite and every coefficient NaN, which the history would
    // then carry into every later output.
    if (!bHasPositiveCycleTime())
        return;
    const double cycleTime = dGetCycleTime();
    // When bChange returns false for this cycle time, quality and frequency, the existing
    // coefficients are kept.
    if (!m_computedFor.bChange({ cycleTime, m_dQuality, m_dFrequency }))
        return;

    // Example: T = 0.001 s, f = 50, Q = 1 gives an angle of about 0.1571, K ≈ 6.314, f ≈ 40.86 and
    // g ≈ 47.18, so C0 ≈ 0.866, C1 ≈ −1.648 and A2 ≈ 0.732.
    const double angle = kPi * cycleTime * m_dFrequency;
    const double k = std::cos(angle) / std::sin(angle);
    const double f = (k * k + 1.0) * m_dQuality;
    const double g = f + k;
    // The previous coefficients stay in effect when g is this small.
    if (g <= DBL_EPSILON)
        return;
    m_dC0 = f / g;
    m_dC1 = 2.0 * (1.0 - k * k) * m_dQuality / g;
    m_dA2 = (f - k) / g;
}

void CFilterBandRejection2::Update()
{
    if (!bHasPositiveCycleTime())
        return;
    m_history.Push(dGetInput());
    SSecondOrderHistory& h = m_history;
    // When f·T is 0.5 or more, which is half the sampling rate or above, the input passes through
    // unchanged.
    if (m_dFrequency * dGetCycleTime() < 0.5 && m_dFrequency != 0.0)
        h.dY0 = m_dC0 * (h.dX0 + h.dX2) + m_dC1 * (h.dX1 - h.dY1) - m_dA2 * h.dY2;
    else
        h.dY0 = h.dX0;
    SetOutput(h.dY0);
}

void CFilterBandRejection2::Reset(double value)
{
    CFilter::Reset(value);
    m_history.Reset(value);
}

void CFilterBandRejection2::SetCycleTime(double cycleTime)
{
    CFilter::SetCycleTime(cycleTime);
    SetCoefficients(m_dQuality, m_dFrequency);
}

} // namespace NLibQ7Plc
} // namespace NVirdak
