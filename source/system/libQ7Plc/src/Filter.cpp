/*
 * Base filter that holds a cycle time, the current input and output, and the running minimum and
 * maximum of each. The base Update copies input to output. dUpdate runs SetInput, Update and
 * dGetOutput in that order, so a filter's result comes from its Update. The extremes widen only
 * through SetInput and SetOutput, so a filter must set its output through SetOutput for them to
 * track it.
 */
#include "libQ7Plc/Filter.h"

#include "libQ7Plc/Rtti.h"

#include <cfloat>

namespace NVirdak {
namespace NLibQ7Plc {

// The minimum starts at DBL_MAX and the maximum at -DBL_MAX, so the first value set replaces both;
// until then the minimum is above the maximum.
CFilter::CFilter(double cycleTime)
    : m_dCycleTime(cycleTime)
    , m_dInputMin(DBL_MAX)
    , m_dInputMax(-DBL_MAX)
    , m_dOutputMin(DBL_MAX)
    , m_dOutputMax(-DBL_MAX)
{
}

CFilter::~CFilter() = default;

const char* CFilter::szGetTypeName() const
{
    return "CFilter";
}

bool CFilter::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CFilter") || CBaseClass::bIsOfType(name);
}

void CFilter::Update()
{
    m_dOutput = m_dInput;
}

double CFilter::dUpdate(double input)
{
    SetInput(input);
    Update();
    return dGetOutput();
}

// Input and output are set before the extremes are cleared, so the reset value itself is not
// counted: after Reset(5) the input minimum is DBL_MAX until the next SetInput.
void CFilter::Reset(double value)
{
    SetInput(value);
    SetOutput(value);
    m_dInputMin = DBL_MAX;
    m_dInputMax = -DBL_MAX;
    m_dOutputMin = DBL_MAX;
    m_dOutputMax = -DBL_MAX;
}

double CFilter::dGetCycleTime() const
{
    return m_dCycleTime;
}

double CFilter::dGetInput() const
{
    return m_dInput;
}

double CFilter::dGetInputMin() const
{
    return m_dInputMin;
}

double CFilter::dGetInputMax() const
{
    return m_dInputMax;
}

double CFilter::dGetOutput() const
{
    return m_dOutput;
}

double CFilter::dGetOutputMin() const
{
    return m_dOutputMin;
}

double CFilter::dGetOutputMax() const
{
    return m_dOutputMax;
}

void CFilter::SetInput(double input)
{
    m_dInput = input;
    if (input < m_dInputMin)
        m_dInputMin = input;
    if (input > m_dInputMax)
        m_dInputMax = input;
}

void CFilter::SetCycleTime(double cycleTime)
{
    m_dCycleTime = cycleTime;
}

void CFilter::SetOutput(double output)
{
    m_dOutput = output;
    if (output < m_dOutputMin)
        m_dOutputMin = output;
    if (output > m_dOutputMax)
        m_dOutputMax = output;
}

} // namespace NLibQ7Plc
} // namespace NVirdak
