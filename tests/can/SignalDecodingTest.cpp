// Reading signals from frame bytes: the bit extraction functions of the trace formats and the
// decoding of DBC signals (byte order, sign, value type, scaling).

#include "DataConversionThread.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace cantest;
using AS::CAN::DbcLoader::Database;
using AS::CAN::DbcLoader::Signl;

namespace {

// Copies a byte list into the frame data type through its iterator-range constructor, so each case
// can write its bytes as a literal list.
CanDataBytes bytesOf(const std::vector<std::uint8_t>& values)
{
    return CanDataBytes(values.begin(), values.end());
}

// The trace formats' extraction functions: bit k from position start + k, built in 64 bits.
TEST(BitExtraction, TraceFormatFunctions)
{
    const CanDataBytes twelve = bytesOf({ 0x3C, 0xA1 });
    // Little-endian, the two bytes read as 0xA13C; twelve bits from bit 4 drop the low nibble C
    // and leave 0xA13.
    EXPECT_EQ(iExtractData(&twelve, 4, 12), 0xA13);
    // A 32-bit value with its top bit set is negative.
    const CanDataBytes top = bytesOf({ 0x00, 0x00, 0x00, 0x80 });
    // The four bytes read as 0x80000000, which as a signed 32-bit result is the smallest int32.
    EXPECT_EQ(iExtractData(&top, 0, 32), std::numeric_limits<std::int32_t>::min());
    // Beyond the data: 0 for the whole value.
    EXPECT_EQ(iExtractData(&twelve, 8, 9), 0);
    // Longer than 32 bits: the low 32 of the 64 built.
    const CanDataBytes nine = bytesOf({ 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    // 72 bits would need all nine bytes; only bytes 0 to 3 land in the 32-bit result, giving
    // 0x04030201.
    EXPECT_EQ(iExtractData(&nine, 0, 72), 0x04030201);

    const CanDataBytes single = bytesOf({ 0x00, 0x00, 0x80, 0x3F });
    // Bytes 00 00 80 3F read little-endian as 0x3F800000, the IEEE single-precision bit pattern of
    // 1.0.
    EXPECT_EQ(fExtractData(&single, 0, 32), 1.0f);
    // From bit 8, a 32-bit value would need a fifth byte, so the whole value is 0, as with
    // iExtractData beyond the data.
    EXPECT_EQ(fExtractData(&single, 8, 32), 0.0f);
    // Shorter than 32 bits: the high bits are 0 (bytes 1 to 3: 0x3F8000, a denormal).
    const float denormal = fExtractData(&single, 8, 24);
    std::uint32_t bits;
    std::memcpy(&bits, &denormal, 4);
    // Comparing the bit pattern rather than the float keeps a denormal from being judged by float
    // comparison.
    EXPECT_EQ(bits, 0x3F8000u);

    // Eight bytes ending F0 3F read as 0x3FF0000000000000, the double bit pattern of 1.0.
    const CanDataBytes dbl = bytesOf({ 0, 0, 0, 0, 0, 0, 0xF0, 0x3F });
    EXPECT_EQ(dExtractData(&dbl, 0, 64), 1.0);
    // From bit 1, 64 bits run one bit past the eighth byte, so the result is 0.
    EXPECT_EQ(dExtractData(&dbl, 1, 64), 0.0);
}

// One decoding case: a single DBC SG_ line, the value type the rows pass (0 integer, 1 float, 2
// double), the raw value before scaling and the value after factor and offset.
struct DecodingRow
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* line;
    unsigned valueType;
    double raw;
    double value;
};

// Rows with their raw value and value from the DBC's own definition of the layout.
TEST(SignalDecoding, Table)
{
    std::vector<std::uint8_t> wide(64, 0);
    // Bits 300 to 303 are the high nibble F of byte 37 and bits 304 to 311 are byte 38, so the 12
    // bits read 0xF + (0x0A << 4) = 0xAF.
    wide[37] = 0xF0; // bits 300..303 of 64 bytes: position 300 is bit 4 of byte 37
    wide[38] = 0x0A;
    // Worked case "motorola signed negative": from bit 7 of byte 0 the big-endian order takes all
    // of 0x80 and then the top bit of 0x01 (a 0), giving 1 0000 0000 = 256, which as a signed
    // 9-bit value is 256 - 512 = -256.
    const DecodingRow rows[] = {
        { "intel 12 bits", { 0x3C, 0xA1 }, " SG_ S : 4|12@1+ (1,0) [0|0] \"\" X", 0, 2579, 2579 },
        { "intel unsigned 32, top bit", { 0, 0, 0, 0x80 }, " SG_ S : 0|32@1+ (1,0) [0|0] \"\" X",
            0, 2147483648.0, 2147483648.0 },
        { "intel signed 32, top bit", { 0, 0, 0, 0x80 }, " SG_ S : 0|32@1- (1,0) [0|0] \"\" X",
            0, -2147483648.0, -2147483648.0 },
        { "beyond the data gives the offset", { 0x3C, 0xA1 },
            " SG_ S : 8|9@1+ (2,-5) [0|0] \"\" X", 0, 0, -5 },
        { "float", { 0, 0, 0x80, 0x3F }, " SG_ S : 0|32@1- (1,0) [0|0] \"\" X", 1, 1.0, 1.0 },
        { "double", { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }, " SG_ S : 0|64@1- (1,0) [0|0] \"\" X", 2,
            1.0, 1.0 },
        { "factor 0.1 in double", { 10 }, " SG_ S : 0|8@1+ (0.1,0) [0|0] \"\" X", 0, 10, 1.0 },
        { "start bit 300 of 64 bytes", wide, " SG_ S : 300|12@1+ (1,0) [0|0] \"\" X", 0, 0xAF,
            0xAF },
        { "start bit 300 of 8 bytes", { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
            " SG_ S : 300|12@1+ (1,3) [0|0] \"\" X", 0, 0, 3 },
        { "motorola 12 bits signed", { 0xC0, 0x06, 0xE0 }, " SG_ S : 0|12@0- (0.01,250) [0|0] \"\" X",
            0, 55, 250.55 },
        { "motorola signed negative", { 0x80, 0x01 }, " SG_ S : 7|9@0- (1,0) [0|0] \"\" X", 0,
            -256, -256 },
        { "motorola across three bytes", { 0x01, 0x23, 0x45 },
            " SG_ S : 3|16@0+ (1,0) [0|0] \"\" X", 0, 0x1234, 0x1234 },
        { "motorola beyond the data", { 0x01, 0x23 }, " SG_ S : 3|16@0+ (1,7) [0|0] \"\" X", 0,
            0, 7 },
        { "length 0", { 0xFF }, " SG_ S : 0|0@1+ (1,0) [0|0] \"\" X", 0, 0, 0 },
        { "length 65", std::vector<std::uint8_t>(16, 0xFF), " SG_ S : 0|65@1+ (1,0) [0|0] \"\" X",
            0, 0, 0 },
        { "unsigned 64 bits", std::vector<std::uint8_t>(8, 0xFF),
            " SG_ S : 0|64@1+ (1,0) [0|0] \"\" X", 0, 18446744073709551615.0,
            18446744073709551615.0 },
        { "signed 64 bits", std::vector<std::uint8_t>(8, 0xFF),
            " SG_ S : 0|64@1- (1,0) [0|0] \"\" X", 0, -1, -1 },
    };
    for (const DecodingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Builds the signal from the row's SG_ line and value type.
        const Signl s = signal(row.line, row.valueType);
        const CanDataBytes data = bytesOf(row.bytes);
        EXPECT_EQ(dRawValue(data, s), row.raw);
        // The physical value is factor times raw plus offset, so a raw 0 beyond the data still
        // yields the offset, as in the rows that expect -5, 3 and 7.
        EXPECT_EQ(dPhysicalValue(data, s), row.value);
        // The reference of the test reads the same.
        EXPECT_EQ(referenceRaw(row.bytes, s), row.raw);
    }
}

TEST(SignalDecoding, DbcFixtures)
{
    // These fixtures are optional; without them the test is skipped, not failed.
    if (!dbctest::haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << dbctest::fixtureFolder();
    const std::string folder = dbctest::fixtureFolder();

    {
        SCOPED_TRACE("motohawk");
        const Database database(folder + "/motohawk.dbc");
        const CanDataBytes data = bytesOf({ 0xC0, 0x06, 0xE0, 0, 0, 0, 0, 0 });
        // The same first three bytes as the table's motorola row, here read through the fixture's
        // own signal definition.
        EXPECT_DOUBLE_EQ(dPhysicalValue(data, *dbctest::signal(database, 496, "Temperature")),
            250.55);
        EXPECT_DOUBLE_EQ(dPhysicalValue(data, *dbctest::signal(database, 496, "AverageRadius")),
            3.2);
        EXPECT_EQ(dPhysicalValue(data, *dbctest::signal(database, 496, "Enable")), 1.0);
    }
    {
        // Every signed signal of 3 to 64 bits, either order, reads eight FF as -1.
        SCOPED_TRACE("signed");
        const Database database(folder + "/signed.dbc");
        const CanDataBytes data = bytesOf(std::vector<std::uint8_t>(8, 0xFF));
        int count = 0;
        for (const auto& message : database.getMessages()) {
            for (const auto& entry : message.second->getSignls()) {
                SCOPED_TRACE(entry.first);
                EXPECT_TRUE(entry.second->isSigned());
                EXPECT_EQ(dRawValue(data, *entry.second), -1.0);
                ++count;
            }
        }
        // Pins the number of signals visited, so a database that loads fewer signals fails instead
        // of passing with fewer checks.
        EXPECT_EQ(count, 18);
    }
    {
        SCOPED_TRACE("floating_point");
        const Database database(folder + "/floating_point.dbc");
        const CanDataBytes data = bytesOf({ 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40 });
        // Bytes 0 to 3 hold 1.0 and bytes 4 to 7 hold 0x40000000, the single-precision pattern of
        // 2.0.
        EXPECT_EQ(dPhysicalValue(data, *dbctest::signal(database, 1025, "Signal1")), 1.0);
        EXPECT_EQ(dPhysicalValue(data, *dbctest::signal(database, 1025, "Signal2")), 2.0);
    }
}

// Random frames over the signals of three DBC files, and over random layouts in frames of up to
// 64 bytes, against the bit-by-bit reading of the test.
std::vector<std::uint8_t> randomBytes(std::mt19937_64& random, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(SignalDecoding, FixtureSignalsOnRandomFramesAgainstReference)
{
    if (!dbctest::haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << dbctest::fixtureFolder();
    // A fixed seed makes every run draw the same frames, so a failing round can be repeated.
    std::mt19937_64 random(20240611);
    int compared = 0;
    for (const char* file : { "signed.dbc", "motohawk.dbc", "abs.dbc" }) {
        SCOPED_TRACE(file);
        const Database database(dbctest::fixtureFolder() + "/" + file);
        for (const auto& message : database.getMessages()) {
            for (int round = 0; round < 50; ++round) {
                const std::vector<std::uint8_t> bytes = randomBytes(random, 8);
                const CanDataBytes data = bytesOf(bytes);
                for (const auto& entry : message.second->getSignls()) {
                    const Signl& s = *entry.second;
                    ASSERT_EQ(dRawValue(data, s), referenceRaw(bytes, s))
                        << entry.first << " round " << round;
                    // The expected physical value is recomputed from the reference raw value, so
                    // scaling is checked apart from bit extraction.
                    ASSERT_EQ(dPhysicalValue(data, s),
                        s.getFactor() * referenceRaw(bytes, s) + s.getOffset());
                    ++compared;
                }
            }
        }
    }
    // Guards against fixtures with no messages or signals turning the loop into an empty pass.
    EXPECT_GT(compared, 0);
}

TEST(SignalDecoding, RandomBitsAgainstReference)
{
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        // Sizes 0 to 64 bytes, starts up to 529 bits (beyond 64 bytes' 512 bits) and lengths up to
        // 66 (beyond 64 bits) reach every edge: empty data, starts past the end and overlong
        // lengths.
        const std::size_t size = random() % 65;
        const std::vector<std::uint8_t> bytes = randomBytes(random, size);
        const unsigned start = static_cast<unsigned>(random() % 530);
        const unsigned length = static_cast<unsigned>(random() % 67);
        const bool motorola = random() % 2 == 0;
        const CanDataBytes data = bytesOf(bytes);
        ASSERT_EQ(uiExtractBits(data, start, length,
                      motorola ? AS::CAN::DbcLoader::Order::BigEndian
                               : AS::CAN::DbcLoader::Order::LittleEndian),
            referenceBits(bytes, start, length, motorola))
            << "size " << size << " start " << start << " length " << length << " motorola "
            << motorola;
    }
}

} // namespace
