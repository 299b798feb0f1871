/*
 * Defines the virtual destructor of DbcObj, the base of every record.
 */
#include "DbcObj.h"

namespace AS::CAN::DbcLoader {

DbcObj::~DbcObj() = default;

} // namespace AS::CAN::DbcLoader
