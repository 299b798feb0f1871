#pragma once

namespace NVirdak {
namespace NLibQ7Plc {

// True when either name is null or empty (an empty name matches every type), else when both
// texts are equal, case-sensitive.
bool bTypesAreEqual(const char* a, const char* b);

} // namespace NLibQ7Plc
} // namespace NVirdak
