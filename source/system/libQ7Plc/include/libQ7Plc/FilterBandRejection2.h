#pragma once

#include "Filter.h"

namespace NVirdak {
namespace NLibQ7Plc {

// Second-order band rejection (notch) with quality Q at frequency f (bilinear transform,
// pre-warped at f): gain 0 at f, 1 at DC.
class CFilterBandRejection2 : public CFilter
{
public:
    CFilterBandRejection2(double cycleTime, double quality, double frequency);
    ~CFilterBandRejection2() override;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;
    void Update() override;
    void Reset(double value) override;
    void SetCycleTime(double cycleTime) override;

    // Quality and frequency below 1e-5 are raised to it.
    void SetCoefficients(double quality, double frequency);

private:
    SSecondOrderHistory m_history;
    double m_dQuality = 0.0;
    double m_dFrequency = 0.0;
    double m_dC0 = 0.0;
    double m_dC1 = 0.0;
    double m_dA2 = 0.0;

    TCoefficientKey<3> m_computedFor;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
