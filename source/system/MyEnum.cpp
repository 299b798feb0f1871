#include "MyEnum.h"

const char* const IOTypeNames[4] = { "Bool", "Integer", "Double", "Channel" };
const char* const ViewTypeNames[5] = { "Auto", "Tree", "Flat", "FlatNoRaw", "Type" };

namespace {
// Queued signals and QVariant lookups find the type by this name as soon as the library is loaded.
[[maybe_unused]] const int sIOTypeId = qRegisterMetaType<IOType>("IOType");
[[maybe_unused]] const int sViewTypeId = qRegisterMetaType<ViewType>("ViewType");
} // namespace
