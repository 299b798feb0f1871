#pragma once

// Helpers of the MDF reader's tests: the shared logger fixtures, files and folders, and frames as
// text lines, so that a failed comparison shows which frame and which field differ.

#include "DbcTestSupport.h"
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

// A whole file's bytes (empty when it cannot be read), and a file of the given bytes.
std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The logger's container: the 20-byte header with the file type and format byte given, the
// lookahead and window fields (big-endian) and the stream after them.
std::vector<std::uint8_t> container(unsigned type, unsigned format, std::uint32_t lookahead,
    std::uint32_t window, const std::vector<std::uint8_t>& stream);
// The bytes as the logger compresses them (window 1024, lookahead 4) in its container.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& bytes);

// A folder of its own below the test's temporary folder, removed with everything in it.
using dbctest::TempFolder;

// "t=<ns> bus=<n> id=<hex> ide=<0|1> dlc=<n> len=<n> dir=.. edl=.. brs=.. data=<hex>"
std::string line(const mdf::CANRecord& r);
// The same for a frame the writer wrote: its payload as the reader must give it, the first
// min(data length, stored bytes, 64) bytes.
std::string line(const mf4test::CanFrame& f);

std::vector<std::string> lines(const mdf::MdfFile& file);

// "session=.. split=.. id=.. type=.. can=<CAN1>/<CAN2> lin=<LIN1>/<LIN2> comment='..' time=..
// tz=.. fw=a.b.c hw=a.b.c frames=<CAN>/<LIN>"
std::string describe(const mdf::FileInfo& info);
std::vector<std::string> lines(const std::vector<mf4test::CanFrame>& frames);

// The frames of mdf/multibus/00000001.MF4 per bus and identifier, as an independent reader of
// the file gives them (written from the format's block layout outside this project: record ids,
// channel groups, virtual channels and conversions read from the blocks).
struct BusIdCount
{
    unsigned bus;
    std::uint32_t id;
    int count;
};
const std::vector<BusIdCount>& multibusFrameCounts();

} // namespace cantest
