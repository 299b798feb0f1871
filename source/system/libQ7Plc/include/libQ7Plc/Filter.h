#pragma once

#include "BaseClass.h"

namespace NVirdak {
namespace NLibQ7Plc {

// Common base of the time-discrete filters: cycle time, input and output with the extremes
// seen since the last reset. Driven one sample at a time with dUpdate.
class CFilter : public CBaseClass
{
public:
    explicit CFilter(double cycleTime);
    ~CFilter() override;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;

    // One step on the current input; the base only copies the input to the output.
    virtual void Update();
    // SetInput, Update, and the new output.
    virtual double dUpdate(double input);
    virtual void Reset(double value);
    virtual double dGetCycleTime() const;
    virtual double dGetInput() const;
    virtual double dGetInputMin() const;
    virtual double dGetInputMax() const;
    virtual double dGetOutput() const;
    virtual double dGetOutputMin() const;
    virtual double dGetOutputMax() const;
    virtual void SetInput(double input);
    virtual void SetCycleTime(double cycleTime);
    virtual void SetOutput(double output);

protected:
    // A step of zero (two equal time stamps) or less has no meaning for the filters: they hold
    // their output and state, and keep the coefficients of the last positive step.
    bool bHasPositiveCycleTime() const { return m_dCycleTime > 0.0; }

private:
    double m_dCycleTime;
    double m_dInput = 0.0;
    double m_dOutput = 0.0;
    double m_dInputMin;
    double m_dInputMax;
    double m_dOutputMin;
    double m_dOutputMax;
};

// Bit-for-bit equality: the coefficients are recomputed exactly when a value changes, so that
// caching them never alters an output (0.0 and -0.0 differ, a NaN equals the same NaN).
bool bSameBits(double a, double b);

} // namespace NLibQ7Plc
} // namespace NVirdak
