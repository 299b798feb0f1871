/*
 * A first-order recursive filter that keeps its last two inputs and outputs. SetCoefficients
 * derives B0 and A1 from w = tan(pi·T·f), and Update computes y = B0·(x − x_prev) − A1·y_prev. A
 * constant input therefore decays toward zero. Changing the cycle time recomputes the
 * coefficients.
 */
#include "libQ7Plc/FilterHighPass1.h"

#include "libQ7Plc/Functions.h"
#include "libQ7Plc/Rtti.h"

#include <cmath>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinimumFrequency = 1e-5;
} // namespace

CFilterHighPass1::CFilterHighPass1(double cycleTime, double frequency)
    : CFilter(cycleTime)
{
    SetCoefficients(frequency);
}

CFilterHighPass1::~CFilterHighPass1() = default;

const char* CFilterHighPass1::szGetTypeName() const
{
    return "CFilterHighPass1";
}

bool CFilterHighPass1::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CFilterHighPass1") || CFilter::bIsOfType(name);
}

void CFilterHighPass1::SetCoefficients(double frequency)
{
    m_dFrequency = tMax(frequency, kMinimumFrequency);
    if (!bHasPositiveCycleTime())
        return;
    const double cycleTime = dGetCycleTime();
    if (!m_computedFor.bChange({ cycleTime, m_dFrequency }))
        return;

    // Example: T = 0.001 s and f = 10 give w ≈ 0.03143, so B0 ≈ 0.9695 and A1 ≈ −0.9391. The
    // output is then 0.9695·Δx + 0.9391·y_prev.
    const double angle = kPi * cycleTime * m_dFrequency;
    const double w = std::sin(angle) / std::cos(angle);
    m_dB0 = 1.0 / (w + 1.0);
    m_dA1 = (w - 1.0) / (w + 1.0);
}

void CFilterHighPass1::Update()
{
    if (!bHasPositiveCycleTime())
        return;
    // At or above half the sampling rate the filter cannot work: it passes the input through.
    if (m_dFrequency * dGetCycleTime() < 0.5 && m_dFrequency != 0.0) {
        m_dX2 = m_dX1;
        m_dX1 = dGetInput();
        m_dY2 = m_dY1;
        // m_dY2 already holds the previous output here, so this line is y = B0·(x1−x2) −
        // A1·y_prev.
        m_dY1 = m_dB0 * (m_dX1 - m_dX2) - m_dA1 * m_dY2;
        SetOutput(m_dY1);
    } else {
        SetOutput(dGetInput());
    }
}

void CFilterHighPass1::Reset(double value)
{
    CFilter::Reset(value);
    // The history is filled with the reset value, not with zero. With the example coefficients,
    // Reset(5) followed by a constant input of 5 gives about 4.70, then 4.41, and so on, decaying
    // from 5.
    m_dX1 = value;
    m_dX2 = value;
    m_dY1 = value;
    m_dY2 = value;
}

void CFilterHighPass1::SetCycleTime(double cycleTime)
{
    CFilter::SetCycleTime(cycleTime);
    SetCoefficients(m_dFrequency);
}

double CFilterHighPass1::dGetFrequency() const
{
    return m_dFrequency;
}

} // namespace NLibQ7Plc
} // namespace NVirdak
