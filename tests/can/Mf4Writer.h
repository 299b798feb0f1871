#pragma once

// A small MF4 writer for the tests, benchmarks and fuzz seeds of the MDF reader: it writes CAN
// (and LIN) frames in the layouts that bus loggers and MDF tools produce, block by block from the
// format's tables, independently of the reader. It returns the offsets that damage tests patch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mf4test {

struct CanFrame
{
    // Nanoseconds since 1970-01-01.
    std::int64_t timeNs = 0;
    std::uint8_t bus = 1;
    std::uint32_t id = 0;
    bool ide = false;
    std::uint8_t dlc = 0;
    std::uint8_t dataLength = 0;
    bool dir = false;
    bool edl = false;
    bool brs = false;
    std::vector<std::uint8_t> data;
};

struct LinFrame
{
    std::int64_t timeNs = 0;
    std::uint8_t bus = 1;
    std::uint8_t id = 0;
    bool dir = false;
    std::vector<std::uint8_t> data;
};

enum class Layout {
    // The logger's unfinalised file ("UnFinMF ", flags 37): one data group with one-byte record
    // ids; each CAN record (master float64 ns, linear conversion 1e-9) is followed by the VLSD
    // record with its payload; LIN records in between; the DT block's length says 24.
    LoggerUnsorted,
    // A finalised file: one channel group per data group, error and remote frame groups first,
    // then the data frames with their payloads in an SD block, then the LIN frames.
    FinalisedSorted,
    // As FinalisedSorted, with the records in DT blocks and the payloads in SD blocks of
    // `blockSize` bytes each, listed by chains of two DL blocks (records straddle blocks).
    DataLists,
    // Unsorted, finalised, the payload as 64 bytes inside each CAN record (no VLSD).
    FixedBytes,
    // Unsorted, finalised, the members at other bit positions, in another order and case, and
    // an invalidation byte: a frame without bit rate switch has its BRS bit set but invalid.
    OtherPositions,
    // As LoggerUnsorted, with a uint64 master in nanoseconds (unit "ns") and no conversion.
    IntegerNsMaster,
    // The logger's files from firmware 01.07 on ("UnFinMF ", flags 37): one data group, one
    // channel group per bus, direction, identifier kind and frame kind ("CAN1_Rx", "CAN1_Tx_IDE",
    // "CAN9_Rx_FD_DLC_over_8", ...) with a 48-bit master counting microseconds (linear
    // conversion 1e-6, unit "s"); bus, IDE, direction and EDL are virtual data channels whose
    // linear conversion has factor 0 and the constant as offset; DataLength is DLC's bits with a
    // value-to-value conversion; payloads up to 8 bytes lie in the record, longer ones in a VLSD
    // group through a 32-bit offset. A remote frame group and the LIN frames come with them. The
    // records of each group are written in runs of `groupRun`, as the logger's buffers do, so the
    // file's order steps back in time where a run of another group follows.
    PerBusLogger,
};

struct Options
{
    Layout layout = Layout::LoggerUnsorted;
    std::int64_t startNs = 0;
    std::int16_t timezoneMinutes = 0;
    // The logger's metadata, written as its header and bus comments.
    unsigned session = 1;
    unsigned split = 1;
    std::uint32_t serial = 0x25674460;
    std::uint32_t deviceType = 0x1F;
    std::string firmware = "00.07.05";
    std::string hardware = "00.01";
    std::string comment;
    unsigned can1 = 250000, can2 = 250000, lin1 = 19200, lin2 = 19200;
    // Replaces the header comment when not empty.
    std::string headerXml;
    std::vector<LinFrame> lin;
    std::size_t blockSize = 97;
    std::size_t groupRun = 4;
};

struct Written
{
    std::vector<std::uint8_t> bytes;
    std::uint64_t firstDataGroup = 0;
    // The data group, channel group and composite channel of the CAN data frames.
    std::uint64_t canDataGroup = 0;
    std::uint64_t canChannelGroup = 0;
    std::uint64_t canComposite = 0;
    // The member channels by name ("ID", "DataBytes", ...) and the master channel.
    std::map<std::string, std::uint64_t> members;
    std::uint64_t master = 0;
    // The first DT (or DL) block of the CAN data group and where its records start.
    std::uint64_t dataBlock = 0;
    std::uint64_t dataStart = 0;
    // Unsorted layouts: the file offset past the last record frame k needs, and where its VLSD
    // record starts (0 without one).
    std::vector<std::uint64_t> frameEnd;
    std::vector<std::uint64_t> payloadRecord;
    // The frames' indices in the order of their records in the file.
    std::vector<std::size_t> fileOrder;
};

// The per-bus logger layout's DataLength for a DLC (its value-to-value table).
std::uint8_t dataLengthOfDlc(std::uint8_t dlc);

using FrameSource = std::function<CanFrame(std::size_t index)>;

Written write(std::size_t count, const FrameSource& frames, const Options& options);
Written write(const std::vector<CanFrame>& frames, const Options& options);

// The frames of multiple_CAN.csv (TimestampEpoch;BusChannel;ID;IDE;DLC;DataLength;Dir;EDL;BRS;
// DataBytes, hexadecimal identifier and bytes); empty when the file cannot be read.
std::vector<CanFrame> readFrameCsv(const std::string& path);

// Two buses, standard and extended identifiers, classic and FD frames of every length up to
// 64 bytes, with and without bit rate switch, both directions: for tests without the fixtures.
std::vector<CanFrame> syntheticFrames(std::int64_t startNs);

} // namespace mf4test
