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
    double m_dX0 = 0.0;
    double m_dX1 = 0.0;
    double m_dX2 = 0.0;
    double m_dY0 = 0.0;
    double m_dY1 = 0.0;
    double m_dY2 = 0.0;
    double m_dB0 = 0.0;
    double m_dA2 = 0.0;
    double m_dA1 = 0.0;

    bool m_bComputed = false;
    double m_dComputedCycleTime = 0.0;
    double m_dComputedQuality = 0.0;
    double m_dComputedResonanceFrequency = 0.0;
};

} // namespace NLibQ7Plc
} // namespace NVirdak
