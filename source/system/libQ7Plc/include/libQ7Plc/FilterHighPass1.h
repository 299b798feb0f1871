#pragma once

#include "Filter.h"

namespace NVirdak {
namespace NLibQ7Plc {

// First-order high pass with corner frequency f (bilinear transform, pre-warped at f).
class CFilterHighPass1 : public CFilter
{
public:
    CFilterHighPass1(double cycleTime, double frequency);
    ~CFilterHighPass1() override;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;
    void Update() override;
    void Reset(double value) override;
    void SetCycleTime(double cycleTime) override;

    // Frequencies below 1e-5 Hz are raised to it.
    virtual void SetCoefficients(double frequency);
    virtual double dGetFrequency() const;

private:
    double m_dX1 = 0.0;
    double m_dX2 = 0.0;
    double m_dY1 = 0.0;
    double m_dY2 = 0.0;
    double m_dFrequency = 0.0;
    double m_dB0 = 0.0;
    double m_dA1 = 0.0;

    TCoefficientKey<2> m_computedFor;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
