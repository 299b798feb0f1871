/*
 * Builds a bus node from its name; the database attaches any comment later.
 */
#include "DbcBusNode.h"

namespace AS::CAN::DbcLoader {

BusNode::BusNode(std::string&& name)
    : mName(std::move(name))
{
}

} // namespace AS::CAN::DbcLoader
