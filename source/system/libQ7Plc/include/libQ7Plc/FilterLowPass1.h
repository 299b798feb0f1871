#pragma once

#include "Filter.h"

namespace NVirdak {
namespace NLibQ7Plc {

// First-order low pass with filter time T. With a speed filter time Tspeed > 0 the lag that a
// ramp suffers is compensated by the low-pass filtered input speed.
class CFilterLowPass1 : public CFilter
{
public:
    CFilterLowPass1(double cycleTime, double filterTime, double filterTimeSpeed);
    ~CFilterLowPass1() override;
    // The speed filter is owned through a raw pointer.
    CFilterLowPass1(const CFilterLowPass1&) = delete;
    CFilterLowPass1& operator=(const CFilterLowPass1&) = delete;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;
    void Update() override;
    // A non-finite value resets to the current input instead.
    void Reset(double value) override;
    void SetCycleTime(double cycleTime) override;

    virtual void SetCoefficients(double filterTime, double filterTimeSpeed);
    virtual double dFilterTime() const;
    virtual double dFilterTimeSpeed() const;
    // The speed filter's output, or the raw input speed when there is no speed filter.
    virtual double dGetFilterSpeed() const;
    virtual CFilterLowPass1* poSpeedFilter() const;

private:
    void ComputeCoefficients();

    double m_dFilterTime = 0.0;
    double m_dFilterTimeSpeed = 0.0;
    double m_dAlpha = 0.0;
    double m_dState = 0.0;
    bool m_bCompensate = false;
    double m_dGain = 0.0;
    double m_dPreviousInput = 0.0;
    CFilterLowPass1* m_poSpeedFilter = nullptr;
    double m_dSpeed = 0.0;

    // What the coefficients were last computed from.
    TCoefficientKey<3> m_computedFor;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
