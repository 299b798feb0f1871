#pragma once

namespace NVirdak {
namespace NLibQ7Plc {

template <typename T>
inline T tMin(T a, T b)
{
    return b < a ? b : a;
}

template <typename T>
inline T tMax(T a, T b)
{
    return a < b ? b : a;
}

template <typename T>
inline T tMinMax(T value, T lower, T upper)
{
    return tMin(tMax(value, lower), upper);
}

} // namespace NLibQ7Plc
} // namespace NVirdak
