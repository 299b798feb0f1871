#pragma once

// Helpers of the conversion tests: a CAN source the tests can drive without the plug-in's
// dialogs, a converter over frames built in the test, a reference decoder that reads a signal bit
// by bit, and the time zone of a test.

#include "DataPluginCAN.h"
#include "FileConverterBase.h"
#include "MyIO.h"

#include "DbcTestSupport.h"

#include "can_dbc_loader/DbcLoader.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cantest {

// The conversion half of the CAN source with the plug-in's own operations left empty.
class TestSource : public DataPluginCAN
{
public:
    TestSource();

    using DataPluginCAN::LoadDbcFiles;

    // The trace to convert (the file name and the name as open sets them).
    void setFile(const QString& path);
    // Empties the source as a new conversion does.
    void clear();
    // The time IO "t" as Convert creates it, for converters run by the test itself.
    void addTime();
    // Replaces the converter for every suffix when set.
    std::function<std::unique_ptr<FileConverterBase>(TestSource*, std::atomic<int>*)> factory;
    // Text traces are read in blocks of this many bytes when set, and through this call when set.
    std::size_t blockSize = 0;
    TextTraceReader::ReadCall readCall;
    const std::atomic<bool>* cancelFlag() const;
    // Convert on a worker thread of its own, as the source runs it; the progress values seen by
    // the end are in `progress`.
    void convertOnWorker(std::atomic<int>* progress = nullptr);
    // Convert on the calling thread (where no other thread may be had), then the IOs taken.
    void convertHere();

    void open(const QString&) override { }
    void close() override { }
    void reload() override { }

    // The IO named so, or null.
    QSharedPointer<MyIO> io(const QString& name) const;
    QStringList ioNames() const;

protected:
    std::unique_ptr<FileConverterBase> oCreateConverter(const QString& suffix,
        std::atomic<int>* progress) override;
};

// A converter that feeds frames built in the test through the shared time-stamp pass and frame
// registration ("t" in seconds from the stamps, cut to milliseconds).
class FrameConverter : public FileConverterBase
{
public:
    FrameConverter(TestSource* source, std::list<DBCReaderLib*>* dbcs,
        const std::atomic<bool>* abort = nullptr, std::atomic<int>* progress = nullptr);

    std::vector<mdf::CANRecord> frames;
    bool throwInParse = false;

    bool FilePreparation() override { return true; }
    bool Parse() override;
    bool Cleanup() override { return true; }
};

mdf::CANRecord frame(std::uint32_t id, std::vector<std::uint8_t> bytes, std::int64_t nanoseconds);

// The DBC text written to a file in the folder, loaded into a new reader.
DBCReaderLib* loadDbc(const std::string& folder, const std::string& name, const std::string& text);

// A signal read from its DBC line (" SG_ ..."), with a value type.
AS::CAN::DbcLoader::Signl signal(const std::string& line, unsigned valueType = 0);

// The decision's reading of a signal, bit by bit: the raw bits (0 beyond the data or for a length
// outside 1..64) and the value as a number.
std::uint64_t referenceBits(const std::vector<std::uint8_t>& data, unsigned start, unsigned length,
    bool motorola);
double referenceRaw(const std::vector<std::uint8_t>& data, const AS::CAN::DbcLoader::Signl& signal);

// The expected arrays of one message: for each sample the values of the message's last frame at
// or before it (multiplexed signals from the last frame that carried them), 0 before its first
// frame; the cycle time from that frame to the message's next one, or to the trace's last frame.
struct Reference
{
    std::vector<double> cycle;
    std::map<std::string, std::vector<double>> values;
};

Reference reference(
    const std::vector<mdf::CANRecord>& frames, const AS::CAN::DbcLoader::Message& message);

// A source with the test's DBC loaded, converting files of a folder of its own.
class ConversionTest : public ::testing::Test
{
protected:
    // Writes the DBC text as "messages.dbc" and loads it.
    void useDbc(const std::string& text);
    // Writes the trace text to the file and converts it.
    void convertText(const std::string& text, const char* name);
    void convertFile(const std::string& path, std::atomic<int>* progress = nullptr);
    // The samples of the IO named so; empty when there is none.
    std::vector<double> values(const char* name) const;
    // The IOs of the DBC messages ids (as reader defines them) hold what reference gives for
    // frames.
    void expectMessages(const std::vector<mdf::CANRecord>& frames, const DBCReaderLib& reader,
        const std::vector<unsigned>& ids) const;

    dbctest::TempFolder folder;
    std::string dbcPath;
    TestSource source;
};

// Sets TZ for the object's life.
class TimeZone
{
public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    bool mHad = false;
    std::string mOld;
};

// The number of threads of this process.
int threadCount();

// A read of a text trace that delivers the file's first `bytes` bytes, then fails with an
// input/output error, as a disk that cannot read the rest does.
TextTraceReader::ReadCall failingAfter(std::int64_t bytes);

} // namespace cantest
