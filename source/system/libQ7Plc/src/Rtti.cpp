/*
 * Compares two type names by exact text, where a null or empty name matches any other.
 */
#include "libQ7Plc/Rtti.h"

#include <cstring>

namespace NVirdak {
namespace NLibQ7Plc {

bool bTypesAreEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr || *a == '\0' || *b == '\0')
        return true;
    // The comparison is case-sensitive, so "Int" and "int" differ.
    return std::strcmp(a, b) == 0;
}

} // namespace NLibQ7Plc
} // namespace NVirdak
