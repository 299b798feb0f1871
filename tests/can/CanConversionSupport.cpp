/*
 * Implements the conversion tests' helpers: a CAN source that converts its set file on a worker
 * thread or on the calling thread and then takes the converted IOs, a converter that feeds frames
 * built in the test through the shared time-stamp pass and frame registration, and a reference
 * decoder that reads signal bits one at a time to build a message's expected arrays.
 * ConversionTest strings these together: useDbc loads the DBC, convertFile sets the file, clears
 * the source and converts, and values and expectMessages compare the source's IOs with what
 * reference gives. TimeZone swaps TZ for a test's span, failingAfter wraps read to fail past a
 * byte count, and threadCount counts the process's threads.
 */
#include "CanConversionSupport.h"

#include "DBCReaderLib.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace cantest {

TestSource::TestSource()
{
    // A zero final pause, so conversions in tests do not wait at their end.
    SetFinalPause(std::chrono::milliseconds(0));
}

void TestSource::setFile(const QString& path)
{
    mFileName = path;
    // The name is the file name without its folder, e.g. "/tmp/x/trace.asc" gives "trace.asc".
    mName = QFileInfo(path).fileName();
}

void TestSource::clear()
{
    // Drops the IOs and the time IO, so a second conversion on the same source does not see the
    // first one's data.
    clearIOs();
    mT.reset();
}

void TestSource::addTime()
{
    // Earlier converted IOs are dropped, and a new empty "t" in seconds becomes the first
    // converted IO, for a converter run by the test to fill.
    m_oConvertedIos.clear();
    m_oConvertedTime.reset(new MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}));
    m_oConvertedIos.push_back(m_oConvertedTime);
}

std::unique_ptr<FileConverterBase> TestSource::oCreateConverter(const QString& suffix,
    std::atomic<int>* progress)
{
    // A set factory wins for every suffix, and blockSize and readCall are then not applied to its
    // converter.
    if (factory)
        return factory(this, progress);
    std::unique_ptr<FileConverterBase> converter = DataPluginCAN::oCreateConverter(suffix, progress);
    // The base may give no converter (null) for a suffix, hence the checks; a blockSize of 0
    // leaves the converter's own block size.
    if (converter && blockSize > 0)
        converter->SetBlockSize(blockSize);
    if (converter && readCall)
        converter->SetReadCall(readCall);
    return converter;
}

void TestSource::convertOnWorker(std::atomic<int>* progress)
{
    std::atomic<int> local { 0 };
    // Without a caller's counter, a local one takes the progress, so Convert always gets a valid
    // pointer.
    std::atomic<int>* value = progress != nullptr ? progress : &local;
    // The flag makes the worker's end visible to race detectors (Qt's own waiting is not).
    std::atomic<bool> done { false };
    // done lives on this stack; the wait below keeps it alive until the worker has ended.
    QThread* worker = QThread::create([this, value, &done] {
        Convert(value);
        done.store(true, std::memory_order_release);
    });
    worker->start();
    worker->wait();
    // Deleted only after wait has returned, when the thread has finished.
    delete worker;
    // The acquire load pairs with the worker's release store and orders its writes before what
    // follows; the value itself is not needed.
    done.load(std::memory_order_acquire);
    // Runs on the calling thread, only after the worker has ended.
    TakeConvertedIos();
}

void TestSource::convertHere()
{
    std::atomic<int> progress { 0 };
    Convert(&progress);
    TakeConvertedIos();
}

const std::atomic<bool>* TestSource::cancelFlag() const
{
    // Has the type of FrameConverter's abort argument, so a test can hand it on.
    return &m_bCancel;
}

QSharedPointer<MyIO> TestSource::io(const QString& name) const
{
    // Linear search; with duplicate names the first IO wins, and null comes back when none
    // matches.
    for (const QSharedPointer<MyIO>& candidate : mIOs) {
        if (candidate->getName() == name)
            return candidate;
    }
    return nullptr;
}

QStringList TestSource::ioNames() const
{
    QStringList names;
    for (const QSharedPointer<MyIO>& candidate : mIOs)
        names << candidate->getName();
    return names;
}

FrameConverter::FrameConverter(TestSource* source, std::list<DBCReaderLib*>* dbcs,
    const std::atomic<bool>* abort, std::atomic<int>* progress)
    : FileConverterBase(source, QStringLiteral("frames"), progress, dbcs, abort)
{
    SetFinalPause(std::chrono::milliseconds(0));
}

bool FrameConverter::Parse()
{
    // Lets a test see how a throw from Parse is handled.
    if (throwInParse)
        throw std::runtime_error("parse failed here");
    m_iSampleCounter = 0;
    for (mdf::CANRecord& record : frames) {
        // While the sample counter is still 0 the record sets the start time; the end time follows
        // every record, so it ends at the last one.
        if (m_iSampleCounter == 0)
            m_oStartTime = record.TimeStamp;
        m_oEndTime = record.TimeStamp;
        // Seconds are cut to whole milliseconds: 1234567891 ns gives 1234 ms, then 1.234 s.
        const double seconds = static_cast<double>(
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       record.TimeStamp)
                                       .count())
            / 1000.0;
        const int sample = iAddTimeSample(record.TimeStamp, seconds);
        // The record is moved out, so frames holds moved-from records after Parse; frames.size()
        // is passed as the total.
        RegisterDataFrame(std::move(record), sample, frames.size());
    }
    return true;
}

mdf::CANRecord frame(std::uint32_t id, std::vector<std::uint8_t> bytes, std::int64_t nanoseconds)
{
    mdf::CANRecord record;
    record.ID = id;
    record.TimeStamp = std::chrono::nanoseconds(nanoseconds);
    record.DataLength = static_cast<std::uint8_t>(bytes.size());
    record.DataBytes.assign(bytes.begin(), bytes.end());
    return record;
}

DBCReaderLib* loadDbc(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    dbctest::writeFile(path, text);
    auto* reader = new DBCReaderLib();
    // The load's result is not checked; the caller owns the returned reader.
    reader->bLoadDBC(path);
    return reader;
}

AS::CAN::DbcLoader::Signl signal(const std::string& line, unsigned valueType)
{
    AS::CAN::DbcLoader::Signl result { std::string(line) };
    result.setValueType(valueType);
    return result;
}

std::uint64_t referenceBits(const std::vector<std::uint8_t>& data, unsigned start, unsigned length,
    bool motorola)
{
    // Lengths outside 1..64 read as 0.
    if (length == 0 || length > 64)
        return 0;
    std::uint64_t raw = 0;
    long position = start;
    // Intel order puts the bit at start + k into bit k of the result; Motorola starts at the most
    // significant bit, moves down within a byte and jumps from bit 0 to bit 7 of the next byte
    // (+15), e.g. start 7, length 12 reads positions 7..0, then 15..12.
    for (unsigned k = 0; k < length; ++k) {
        // Any bit beyond the data makes the whole value 0.
        if (position < 0 || static_cast<std::size_t>(position / 8) >= data.size())
            return 0;
        const unsigned bit = (data[static_cast<std::size_t>(position / 8)] >> (position % 8)) & 1u;
        if (motorola) {
            // Most significant bit first.
            raw = (raw << 1) | bit;
            position = position % 8 == 0 ? position + 15 : position - 1;
        } else {
            raw |= std::uint64_t(bit) << k;
            ++position;
        }
    }
    return raw;
}

double referenceRaw(const std::vector<std::uint8_t>& data, const AS::CAN::DbcLoader::Signl& signal)
{
    const unsigned length = signal.getLength();
    const std::uint64_t raw = referenceBits(data, signal.getStartBit(), length,
        signal.getEndianness() == AS::CAN::DbcLoader::Order::BigEndian);
    // Value type 1 reads the low 32 bits as a float, type 2 all 64 bits as a double, others as an
    // integer.
    if (signal.getValueType() == 1) {
        const auto bits = static_cast<std::uint32_t>(raw);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    if (signal.getValueType() == 2) {
        double value;
        std::memcpy(&value, &raw, 8);
        return value;
    }
    // E.g. length 8 with raw 0xFF gives 255 - 256 = -1.
    if (signal.isSigned() && length > 0 && ((raw >> (length - 1)) & 1u) != 0) {
        // Two's complement: raw - 2^length.
        return static_cast<double>(static_cast<long double>(raw)
            - static_cast<long double>(std::ldexp(1.0L, static_cast<int>(length))));
    }
    return static_cast<double>(raw);
}

Reference reference(
    const std::vector<mdf::CANRecord>& frames, const AS::CAN::DbcLoader::Message& message)
{
    const std::size_t n = frames.size();
    std::vector<std::size_t> sampleOf(n);
    // Frames with equal time stamps share the sample of the first such frame, e.g. stamps 0, 5, 5
    // give samples 0, 1, 1.
    for (std::size_t i = 0; i < n; ++i) {
        sampleOf[i] = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (frames[j].TimeStamp == frames[i].TimeStamp) {
                sampleOf[i] = j;
                break;
            }
        }
    }
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < n; ++i) {
        // Bits above the 29-bit identifier are dropped before comparing with the message id.
        if ((frames[i].ID & 0x1FFFFFFF) == message.getId())
            own.push_back(i);
    }
    const auto signalMap = message.getSignls();
    // A multiplexed signal is carried by the frames in which its own multiplexer holds one of its
    // values (its record's, else its multiplex value), and, with a record, is carried itself.
    std::function<bool(
        const AS::CAN::DbcLoader::Signl&, const std::vector<std::uint8_t>&, std::size_t)>
        present = [&](const AS::CAN::DbcLoader::Signl& signal,
                      const std::vector<std::uint8_t>& bytes, std::size_t depth) {
            if (signal.getMultiplexId() == nullptr)
                return true;
            // The depth bound ends the walk when multiplexers name each other in a cycle.
            if (signal.getMultiplexerName() == nullptr || depth > signalMap.size())
                return false;
            const auto found = signalMap.find(*signal.getMultiplexerName());
            if (found == signalMap.end())
                return false;
            const double value = referenceRaw(bytes, *found->second);
            std::vector<AS::CAN::DbcLoader::MultiplexRange> ranges = signal.getMultiplexRanges();
            // Without ranges the single multiplex value serves as a one-value range.
            if (ranges.empty())
                ranges.push_back({ *signal.getMultiplexId(), *signal.getMultiplexId() });
            bool inside = false;
            for (const auto& range : ranges)
                inside = inside || (value >= range.from && value <= range.to);
            // Only a signal with ranges also needs its multiplexer itself carried, checked one
            // level deeper.
            if (!inside || signal.getMultiplexRanges().empty())
                return inside;
            return present(*found->second, bytes, depth + 1);
        };
    auto carries = [&](const AS::CAN::DbcLoader::Signl& signal, const mdf::CANRecord& record) {
        const std::vector<std::uint8_t> bytes(record.DataBytes.begin(), record.DataBytes.end());
        return present(signal, bytes, 0);
    };
    Reference result;
    result.cycle.assign(n, 0.0);
    for (const auto& entry : signalMap)
        result.values[entry.first].assign(n, 0.0);
    for (std::size_t sample = 0; sample < n; ++sample) {
        // The message's last frame (file order) whose sample is at or before this one.
        long last = -1;
        for (std::size_t k = 0; k < own.size(); ++k) {
            if (sampleOf[own[k]] <= sample)
                last = static_cast<long>(k);
        }
        if (last < 0)
            continue;
        const mdf::CANRecord& frame = frames[own[static_cast<std::size_t>(last)]];
        // The message's next frame's stamp, or the trace's last frame's stamp when this is its
        // last frame.
        const std::int64_t next = static_cast<std::size_t>(last) + 1 < own.size()
            ? frames[own[static_cast<std::size_t>(last) + 1]].TimeStamp.count()
            : frames.back().TimeStamp.count();
        // Integer division cuts to whole milliseconds first: 15600000 ns gives 15 ms, then 0.015
        // s.
        result.cycle[sample] = static_cast<double>((next - frame.TimeStamp.count()) / 1000000) / 1000.0;
        for (const auto& entry : signalMap) {
            // Walks back from the current frame to the last one that carries the signal; if none
            // does, the value stays 0.
            for (long k = last; k >= 0; --k) {
                const mdf::CANRecord& record = frames[own[static_cast<std::size_t>(k)]];
                if (carries(*entry.second, record)) {
                    const std::vector<std::uint8_t> bytes(record.DataBytes.begin(), record.DataBytes.end());
                    result.values[entry.first][sample] = entry.second->getFactor()
                            * referenceRaw(bytes, *entry.second)
                        + entry.second->getOffset();
                    break;
                }
            }
        }
    }
    return result;
}

void ConversionTest::useDbc(const std::string& text)
{
    dbcPath = folder.file("messages.dbc");
    dbctest::writeFile(dbcPath, text);
    // A failed ASSERT returns only from this helper, so the calling test goes on unless it checks
    // for fatal failures.
    ASSERT_TRUE(source.LoadDbcFiles({ QString::fromStdString(dbcPath) }));
}

void ConversionTest::convertText(const std::string& text, const char* name)
{
    const std::string path = folder.file(name);
    dbctest::writeFile(path, text);
    convertFile(path);
}

void ConversionTest::convertFile(const std::string& path, std::atomic<int>* progress)
{
    // The file is set before clear, and clear drops the previous conversion's IOs.
    source.setFile(QString::fromStdString(path));
    source.clear();
    source.convertOnWorker(progress);
}

std::vector<double> ConversionTest::values(const char* name) const
{
    const QSharedPointer<MyIO> io = source.io(QString::fromLatin1(name));
    return io ? io->getArray() : std::vector<double>();
}

void ConversionTest::expectMessages(const std::vector<mdf::CANRecord>& frames,
    const DBCReaderLib& reader, const std::vector<unsigned>& ids) const
{
    for (const unsigned id : ids) {
        const Reference expected = reference(frames, *reader.IdToMessage(id));
        // The hex is lowercase, e.g. id 0x1A0 gives "CycleTime_ID0x1a0" and "ID0x1a0_<signal>".
        const QString prefix = QStringLiteral("ID0x%1").arg(id, 0, 16);
        EXPECT_EQ(values(qPrintable(QStringLiteral("CycleTime_") + prefix)), expected.cycle);
        for (const auto& entry : expected.values) {
            EXPECT_EQ(
                values(qPrintable(prefix + QLatin1Char('_') + QString::fromStdString(entry.first))),
                entry.second)
                << entry.first;
        }
    }
}

TimeZone::TimeZone(const char* zone)
{
    // Remembers whether TZ was set at all, so the destructor can either restore it or unset it.
    if (const char* old = std::getenv("TZ")) {
        mHad = true;
        mOld = old;
    }
    setenv("TZ", zone, 1);
    // tzset makes the C time functions pick up the new TZ.
    tzset();
}

TimeZone::~TimeZone()
{
    if (mHad)
        setenv("TZ", mOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TextTraceReader::ReadCall failingAfter(std::int64_t bytes)
{
    return [bytes](int fd, char* data, std::size_t size) -> ssize_t {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        // A failed lseek returns -1 with the errno lseek set.
        if (at < 0)
            return -1;
        if (at >= bytes) {
            errno = EIO;
            return -1;
        }
        // The read is clipped to the limit: with bytes 100, at 90 and size 64 it asks for 10.
        return ::read(fd, data, std::min<std::size_t>(size, static_cast<std::size_t>(bytes - at)));
    };
}

int threadCount()
{
    // Each entry of /proc/self/task is one thread, so this works only on Linux.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

} // namespace cantest
