/*
 * A second-order recursive filter whose output is B0·(x2−x0) − A1·y1 − A2·y2. SetCoefficients
 * clamps quality and resonance frequency and derives the coefficients from K = cos/sin of pi·T·f
 * and from K/Q. Update pushes each input into the second-order history and computes the output
 * from it. SetCycleTime recomputes the coefficients, and Reset fills the history with one value.
 */
#include "libQ7Plc/FilterBandpass2.h"

#include "libQ7Plc/Functions.h"
#include "libQ7Plc/Rtti.h"

#include <cmath>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinimumParameter = 1e-5;
} // namespace

CFilterBandpass2::CFilterBandpass2(double cycleTime, double quality, double resonanceFrequency)
    : CFilter(cycleTime)
{
    SetCoefficients(quality, resonanceFrequency);
}

CFilterBandpass2::~CFilterBandpass2() = default;

const char* CFilterBandpass2::szGetTypeName() const
{
    return "CFilterBandpass2";
}

bool CFilterBandpass2::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CFilterBandpass2") || CFilter::bIsOfType(name);
}

void CFilterBandpass2::SetCoefficients(double quality, double resonanceFrequency)
{
    // The clamp to 1e-5 keeps both the sine of the angle and the division by quality away from
    // zero. The values are stored before any early return, so SetCycleTime can recompute from them
    // later.
    m_dQuality = tMax(quality, kMinimumParameter);
    m_dResonanceFrequency = tMax(resonanceFrequency, kMinimumParameter);
    // A zero step would make K infinite and every coefficient NaN, which the history would
    // then carry into every later output.
    if (!bHasPositiveCycleTime())
        return;
    const double cycleTime = dGetCycleTime();
    // When bChange returns false for this triple, the current coefficients are kept.
    if (!m_computedFor.bChange({ cycleTime, m_dQuality, m_dResonanceFrequency }))
        return;

    // Example: T = 0.001 s, f = 50, Q = 1 gives K ≈ 6.314, kq ≈ 6.314 and e ≈ 47.18, so B0 ≈
    // −0.134, A2 ≈ 0.732 and A1 ≈ −1.648. The output is then about 0.134·(x0−x2) + 1.648·y1 −
    // 0.732·y2.
    const double angle = kPi * cycleTime * m_dResonanceFrequency;
    const double k = std::cos(angle) / std::sin(angle);
    const double kq = k / m_dQuality;
    const double e = kq + 1.0 + k * k;
    m_dB0 = -kq / e;
    m_dA2 = (1.0 - kq + k * k) / e;
    m_dA1 = 2.0 * (1.0 - k * k) / e;
}

void CFilterBandpass2::Update()
{
    if (!bHasPositiveCycleTime())
        return;
    m_history.Push(dGetInput());
    SSecondOrderHistory& h = m_history;
    // When f·T is 0.5 or more, the input is passed through unchanged.
    if (m_dResonanceFrequency * dGetCycleTime() < 0.5 && m_dResonanceFrequency != 0.0)
        h.dY0 = m_dB0 * (h.dX2 - h.dX0) - m_dA1 * h.dY1 - m_dA2 * h.dY2;
    else
        h.dY0 = h.dX0;
    SetOutput(h.dY0);
}

void CFilterBandpass2::Reset(double value)
{
    CFilter::Reset(value);
    m_history.Reset(value);
}

void CFilterBandpass2::SetCycleTime(double cycleTime)
{
    CFilter::SetCycleTime(cycleTime);
    SetCoefficients(m_dQuality, m_dResonanceFrequency);
}

double CFilterBandpass2::dGetQuality() const
{
    return m_dQuality;
}

double CFilterBandpass2::dGetResonanceFrequency() const
{
    return m_dResonanceFrequency;
}

} // namespace NLibQ7Plc
} // namespace NVirdak
