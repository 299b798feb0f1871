#pragma once

#include <exception>

namespace AS::CAN::DbcLoader {

// A DBC file could not be opened or read.
class DbcReadException : public std::exception
{
public:
    const char* what() const noexcept override;
};

// A record is malformed, or a signal stands outside a message block.
class DbcParseException : public std::exception
{
public:
    const char* what() const noexcept override;
};

// A DBC file could not be written completely.
class DbcWriteException : public std::exception
{
public:
    const char* what() const noexcept override;
};

} // namespace AS::CAN::DbcLoader
