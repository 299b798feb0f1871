/*
 * Gives each DBC exception a fixed what() text; the details travel in cause(), and the line number
 * in DbcLineError.
 */
#include "DbcExceptions.h"

namespace AS::CAN::DbcLoader {

const char* DbcReadException::what() const noexcept
{
    return "Exception when reading DBC file from disk.";
}

const char* DbcParseException::what() const noexcept
{
    return "Exception when parsing DBC object.";
}

const char* DbcWriteException::what() const noexcept
{
    return "Exception when writing DBC file to disk.";
}

DbcLineError::~DbcLineError() = default;

} // namespace AS::CAN::DbcLoader
