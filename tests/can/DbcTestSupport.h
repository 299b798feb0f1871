#pragma once

// Helpers of the DBC tests: reading text, finding records, and a readable description of a whole
// database so that a failed comparison shows which record differs.

#include "can_dbc_loader/DbcLoader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace AS::CAN::DbcLoader {

// Readable multiplexer values in the messages of failed comparisons.
inline void PrintTo(const MultiplexRange& range, std::ostream* out)
{
    *out << range.from << "-" << range.to;
}

} // namespace AS::CAN::DbcLoader

namespace dbctest {

using namespace AS::CAN::DbcLoader;

// The stream constructor over text.
Database read(const std::string& text);

// The message stored under id. A missing one throws std::runtime_error naming it, which fails the
// case that looked it up (GoogleTest catches the exception) instead of the whole binary through a
// null dereference, so a fault that loses a message hides no later result.
const Message* message(const Database& database, unsigned id);
// The signal `name` of the message stored under id; missing, it throws as message() does.
const Signl* signal(const Database& database, unsigned id, const std::string& name);
// The attribute definition named `name`, or null.
const AS::CAN::DbcLoader::Attribute* attribute(const Database& database, const std::string& name);

// The names of the message's signals, sorted.
std::vector<std::string> signalNames(const Message& message);

// One line per record with every value read, sorted; the comments and defaults inside the lines
// of what they belong to.
std::vector<std::string> describe(const Database& database);

// The folder of the shared DBC fixtures, and whether it is there.
std::string fixtureFolder();
bool haveFixtures();
// The whole file's bytes.
std::string fileText(const std::string& path);

// A folder of its own below the test's temporary folder, removed with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string mPath;
};

void writeFile(const std::string& path, const std::string& text);

} // namespace dbctest
