/*
 * Gives CBaseClass its type name for the runtime type checks and a console print helper. Print
 * gathers its variable arguments and hands a pointer to them to PrintVaList, which formats them
 * and writes one line prefixed "Q7: ", then flushes stdout.
 */
#include "libQ7Plc/BaseClass.h"

#include "libQ7Plc/Rtti.h"

#include <cstdarg>
#include <cstdio>

namespace NVirdak {
namespace NLibQ7Plc {

const char* CBaseClass::szGetTypeName() const
{
    return "CBaseClass";
}

bool CBaseClass::bIsOfType(const char* name) const
{
    return bTypesAreEqual(name, "CBaseClass");
}

CBaseClass::~CBaseClass() = default;

void CBaseClass::Print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintVaList(format, &arguments);
    va_end(arguments);
}

void CBaseClass::PrintVaList(const char* format, void* arguments)
{
    // Text longer than 255 characters is truncated, and a null format prints an empty "Q7: " line.
    char text[256] = {};
    if (format != nullptr && arguments != nullptr) {
        va_list copy;
        va_copy(copy, *static_cast<va_list*>(arguments));
        std::vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
    } else if (format != nullptr) {
        std::snprintf(text, sizeof(text), "%s", format);
    }
    std::printf("Q7: %s\n", text);
    std::fflush(stdout);
}

} // namespace NLibQ7Plc
} // namespace NVirdak
