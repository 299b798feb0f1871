#pragma once

#include "BaseClass.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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
inline bool bSameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The step and parameters a filter's coefficients were last computed from. The formula
// operations set the step before every sample and most steps are equal, so a filter computes
// its coefficients again only when one of these values changes.
template <std::size_t N> class TCoefficientKey
{
public:
    // True, keeping key, when no key is kept yet or key differs from the kept one.
    bool bChange(const std::array<double, N>& key)
    {
        if (m_bKept && std::equal(key.begin(), key.end(), m_adKey.begin(), bSameBits))
            return false;
        m_bKept = true;
        m_adKey = key;
        return true;
    }

private:
    bool m_bKept = false;
    std::array<double, N> m_adKey {};
};

// The last three inputs and outputs of a second-order section.
struct SSecondOrderHistory
{
    double dX0 = 0.0;
    double dX1 = 0.0;
    double dX2 = 0.0;
    double dY0 = 0.0;
    double dY1 = 0.0;
    double dY2 = 0.0;

    void Reset(double value) { dX0 = dX1 = dX2 = dY0 = dY1 = dY2 = value; }
    // Moves every value one step back and takes input as the newest; dY0 is the caller's.
    void Push(double input)
    {
        dX2 = dX1;
        dX1 = dX0;
        dY2 = dY1;
        dY1 = dY0;
        dX0 = input;
    }
};

} // namespace NLibQ7Plc
} // namespace NVirdak
