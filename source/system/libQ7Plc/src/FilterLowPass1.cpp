/*
 * A first-order smoothing filter with the factor alpha = e^(−T/filterTime). It can be corrected by
 * a second instance of itself that smooths the input's rate of change. SetCoefficients stores both
 * times and recomputes through ComputeCoefficients, which creates the speed filter the first time
 * it is needed. Update replaces a non-finite input with the previous one, tracks the speed, and
 * then passes the input through, smooths it, or adds gain times the filtered speed to the smoothed
 * previous input. The instance owns the speed filter and deletes it in the destructor.
 */
#include "libQ7Plc/FilterLowPass1.h"

#include "libQ7Plc/Rtti.h"

#include <cfloat>
#include <cmath>

namespace NVirdak {
namespace NLibQ7Plc {

CFilterLowPass1::CFilterLowPass1(double cycleTime, double filterTime, double filterTimeSpeed)
    : CFilter(cycleTime)
{
    SetCoefficients(filterTime, filterTimeSpeed);
}

CFilterLowPass1::~CFilterLowPass1()
{
    delete m_poSpeedFilter;
}

const char* CFilterLowPass1::szGetTypeName() const
{
    return "CFilterLowPass1";
}

bool CFilterLowPass1::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CFilterLowPass1") || CFilter::bIsOfType(name);
}

void CFilterLowPass1::SetCoefficients(double filterTime, double filterTimeSpeed)
{
    // Both times are stored as given, without clamping and before the cycle-time check, so
    // SetCycleTime can recompute from them later.
    m_dFilterTime = filterTime;
    m_dFilterTimeSpeed = filterTimeSpeed;
    if (!bHasPositiveCycleTime())
        return;
    const double cycleTime = dGetCycleTime();
    if (!m_computedFor.bChange({ cycleTime, filterTime, filterTimeSpeed }))
        return;
    ComputeCoefficients();
}

void CFilterLowPass1::ComputeCoefficients()
{
    // Alpha and gain are cleared first, so both early returns leave them at zero.
    m_dAlpha = 0.0;
    m_dGain = 0.0;
    if (m_dFilterTime <= DBL_EPSILON)
        return;
    const double cycleTime = dGetCycleTime();
    const double ratio = cycleTime / m_dFilterTime;
    // e^-20 is below 2.1e-9: the filter no longer smooths.
    if (ratio >= 20.0)
        return;
    // Example: T = 0.01 and filterTime = 0.1 give a ratio of 0.1, alpha ≈ 0.9048, d ≈ 1.1052 and
    // gain ≈ 0.1051.
    m_dAlpha = std::exp(-ratio);
    const double d = std::exp(ratio);
    m_bCompensate = m_dFilterTimeSpeed > 0.0 && std::fabs(d - 1.0) > DBL_EPSILON;
    if (!m_bCompensate)
        return;
    m_dGain = cycleTime * d / (d - 1.0);
    if (m_poSpeedFilter == nullptr)
        m_poSpeedFilter = new CFilterLowPass1(1.0, 0.0, 0.0);
    m_poSpeedFilter->SetCycleTime(cycleTime);
    m_poSpeedFilter->SetCoefficients(m_dFilterTimeSpeed, 0.0);
}

void CFilterLowPass1::Update()
{
    if (!bHasPositiveCycleTime())
        return;
    double input = dGetInput();
    // A NaN or infinite input is replaced by the previous input and written back. It never enters
    // the state, and the speed for that cycle becomes 0.
    if (!std::isfinite(input)) {
        input = m_dPreviousInput;
        SetInput(input);
    }
    m_dSpeed = (input - m_dPreviousInput) / dGetCycleTime();
    if (m_dFilterTime <= DBL_EPSILON) {
        SetOutput(input);
    } else if (m_poSpeedFilter != nullptr && m_bCompensate) {
        // The smoothed previous input plus the filtered speed times the ramp lag makes a ramp
        // come out without delay.
        m_dState = m_dAlpha * m_dState + (1.0 - m_dAlpha) * m_dPreviousInput;
        const double speed = m_poSpeedFilter->dUpdate(m_dSpeed);
        SetOutput(m_dState + m_dGain * speed);
    } else {
        m_dState = m_dAlpha * m_dState + (1.0 - m_dAlpha) * input;
        SetOutput(m_dState);
    }
    m_dPreviousInput = input;
}

void CFilterLowPass1::Reset(double value)
{
    // A non-finite reset value falls back to the current input.
    if (!std::isfinite(value))
        value = dGetInput();
    CFilter::Reset(value);
    m_dState = value;
    m_dPreviousInput = value;
    m_dSpeed = 0.0;
    if (m_poSpeedFilter != nullptr)
        m_poSpeedFilter->Reset(0.0);
}

void CFilterLowPass1::SetCycleTime(double cycleTime)
{
    CFilter::SetCycleTime(cycleTime);
    SetCoefficients(m_dFilterTime, m_dFilterTimeSpeed);
}

double CFilterLowPass1::dFilterTime() const
{
    return m_dFilterTime;
}

double CFilterLowPass1::dFilterTimeSpeed() const
{
    return m_dFilterTimeSpeed;
}

double CFilterLowPass1::dGetFilterSpeed() const
{
    // Once created, the speed filter answers here even when compensation has since been switched
    // off.
    return m_poSpeedFilter != nullptr ? m_poSpeedFilter->dGetOutput() : m_dSpeed;
}

CFilterLowPass1* CFilterLowPass1::poSpeedFilter() const
{
    return m_poSpeedFilter;
}

} // namespace NLibQ7Plc
} // namespace NVirdak
