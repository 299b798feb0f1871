#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace AS::CAN::DbcLoader {

// A DBC file could not be opened or read; cause() says why in a few words (the system's text for
// a file that cannot be opened).
class DbcReadException : public std::exception
{
public:
    DbcReadException() = default;
    explicit DbcReadException(std::string cause)
        : mCause(std::move(cause))
    {
    }
    const char* what() const noexcept override;
    const std::string& cause() const { return mCause; }

private:
    std::string mCause;
};

// A record is malformed, or a signal stands outside a message block; cause() names the fault.
class DbcParseException : public std::exception
{
public:
    DbcParseException() = default;
    explicit DbcParseException(std::string cause)
        : mCause(std::move(cause))
    {
    }
    const char* what() const noexcept override;
    const std::string& cause() const { return mCause; }

private:
    std::string mCause;
};

// A DBC file could not be written completely.
class DbcWriteException : public std::exception
{
public:
    const char* what() const noexcept override;
};

// Where in the file reading stopped: the number of the line (from 1) and what was wrong with it.
// Every exception that a malformed line throws out of the reader carries it besides its own
// type, so callers that catch DbcParseException or a standard conversion error still do.
class DbcLineError
{
public:
    DbcLineError(std::size_t line, std::string cause)
        : mLine(line)
        , mCause(std::move(cause))
    {
    }
    virtual ~DbcLineError();
    std::size_t line() const { return mLine; }
    const std::string& cause() const { return mCause; }

private:
    std::size_t mLine;
    std::string mCause;
};

// An exception of type E thrown while line `line` was read.
template <typename E> class DbcErrorAtLine : public E, public DbcLineError
{
public:
    DbcErrorAtLine(const E& error, std::size_t line, std::string cause)
        : E(error)
        , DbcLineError(line, std::move(cause))
    {
    }
};

} // namespace AS::CAN::DbcLoader
