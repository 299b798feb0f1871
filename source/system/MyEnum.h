#pragma once

#include "ScopelixV2DataExport.h"

#include <QMetaType>

#include <cstddef>
#include <string>

// Signal type of an IO; stored as its name and read back with fromString.
enum class IOType
{
    Bool,
    Integer,
    Double,
    Channel
};

// How the IO tree presents a source.
enum class ViewType
{
    Auto,
    Tree,
    Flat,
    FlatNoRaw,
    Type
};

// The names of the enumerations, in value order.
SCOPELIXV2DATA_EXPORT extern const char* const IOTypeNames[4];
SCOPELIXV2DATA_EXPORT extern const char* const ViewTypeNames[5];

// The value whose name equals text exactly (case-sensitive); the first value when none does, so
// that a damaged or foreign name never yields a value outside the enumeration. The last argument
// is kept for callers that pass it and has no effect.
template <typename E, std::size_t N>
E fromString(const std::string& text, const char* const (&names)[N], bool = false)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i])
            return static_cast<E>(i);
    }
    return static_cast<E>(0);
}

// The name of a value; the first name for a value outside the table.
template <typename E, std::size_t N> const char* toString(E value, const char* const (&names)[N])
{
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : names[0];
}

Q_DECLARE_METATYPE(IOType)
Q_DECLARE_METATYPE(ViewType)
