#pragma once

#include "Filter.h"

namespace NVirdak {
namespace NLibQ7Plc {

// Second-order band pass with quality Q and resonance frequency f0 (bilinear transform,
// pre-warped at f0): gain 1 at f0, no DC.
class CFilterBandpass2 : public CFilter
{
public:
    CFilterBandpass2(double cycleTime, double quality, double resonanceFrequency);
    ~CFilterBandpass2() override;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;
    void Update() override;
    void Reset(double value) override;
    void SetCycleTime(double cycleTime) override;

    virtual double dGetQuality() const;
    virtual double dGetResonanceFrequency() const;
    // Quality and frequency below 1e-5 are raised to it.
    void SetCoefficients(double quality, double resonanceFrequency);

private:
    double m_dQuality = 0.0;
    double m_dResonanceFrequency = 0.0;
    SSecondOrderHistory m_history;
    double m_dB0 = 0.0;
    double m_dA2 = 0.0;
    double m_dA1 = 0.0;

    TCoefficientKey<3> m_computedFor;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
