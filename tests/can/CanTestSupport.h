#pragma once

// Helpers of the MDF reader's tests: the shared logger fixtures, files and folders, and frames as
// text lines, so that a failed comparison shows which frame and which field differ.

#include "MdfFile.h"
#include "Mf4Writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cantest {

// ../shared/fixtures/can, and whether it is there.
std::string canFixtures();
bool haveCanFixtures();

#define SKIP_WITHOUT_CAN_FIXTURES()                                                                \
    if (!cantest::haveCanFixtures())                                                               \
    GTEST_SKIP() << "CAN fixtures not found in " << cantest::canFixtures()

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A folder of its own below TMPDIR, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string mPath;
};

// "t=<ns> bus=<n> id=<hex> ide=<0|1> dlc=<n> len=<n> dir=.. edl=.. brs=.. data=<hex>"
std::string line(const mdf::CANRecord& r);
// The same for a frame the writer wrote: its payload as the reader must give it, the first
// min(data length, stored bytes, 64) bytes.
std::string line(const mf4test::CanFrame& f);

std::vector<std::string> lines(const mdf::MdfFile& file);
std::vector<std::string> lines(const std::vector<mf4test::CanFrame>& frames);

} // namespace cantest
