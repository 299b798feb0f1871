/*
 * Decodes the CAN frames of one message, on a worker thread, into a sample array per signal and a
 * cycle-time array. The free functions pull raw bits out of frame data in Intel or Motorola order.
 * Before the thread starts, frames come in through AddEntry, AddReference or ResizeReferences, and
 * the run's targets come in through AddData. run() calls Decode, which builds one sDecoder per
 * signal and feeds the work entries to ConvertData in order; it then pads every array to the
 * trace's sample count and appends the arrays to the message's IOs. run() frees the frames
 * whatever happened, sets the done flag and releases the finish semaphore when one was given.
 */
#include "DataConversionThread.h"

#include "LargeArrays.h"
#include "MyIO.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSemaphore>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

using AS::CAN::DbcLoader::Order;
using AS::CAN::DbcLoader::Signl;

namespace {

// The Intel ("@1") bit numbering: bit k of the value comes from position start + k.
std::uint64_t littleEndianBits(const CanDataBytes* data, unsigned start, unsigned length,
    bool* inside)
{
    std::uint64_t value = 0;
    const std::size_t bits = data->size() * 8;
    // The loop visits every position, even past the 64th, so that a field reaching beyond the data
    // still reports outside: start 60, length 8 on 8 bytes reaches position 64 and returns 0.
    for (unsigned k = 0; k < length; ++k) {
        const std::uint64_t position = std::uint64_t(start) + k;
        if (position >= bits) {
            *inside = false;
            return 0;
        }
        // Bits past the 64th are only checked against the data, not stored. Position 13 is bit 5
        // of byte 1.
        if (k < 64 && (((*data)[position / 8] >> (position % 8)) & 1u) != 0)
            value |= std::uint64_t(1) << k;
    }
    *inside = true;
    return value;
}

std::uint64_t lowMask(unsigned length)
{
    // The guard is needed because shifting a 64-bit one by 64 is undefined. Length 12 gives 0xFFF.
    return length >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << length) - 1;
}

std::int64_t signExtend(std::uint64_t raw, unsigned length)
{
    if (length >= 64)
        return static_cast<std::int64_t>(raw);
    // Needs a length above 0, as the shift by length - 1 shows; both callers check this.
    const std::uint64_t sign = std::uint64_t(1) << (length - 1);
    // XOR and subtract give the sign bit its two's complement weight: length 4, raw 14 gives sign
    // 8 and (14 ^ 8) - 8 = 6 - 8 = -2.
    return static_cast<std::int64_t>((raw ^ sign) - sign);
}

double fromBits(std::uint64_t raw, unsigned valueType, bool isSigned, unsigned length)
{
    // memcpy reinterprets the bits without breaking aliasing rules; value type 1 uses only the low
    // 32 bits of raw.
    if (valueType == 1) {
        const auto bits = static_cast<std::uint32_t>(raw);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }
    if (valueType == 2) {
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    // Any other value type is read as an integer, signed only for a length above 0.
    if (isSigned && length > 0)
        return static_cast<double>(signExtend(raw, length));
    return static_cast<double>(raw);
}

// Milliseconds between two time stamps, cut toward zero, in seconds.
double cycleTime(std::chrono::nanoseconds from, std::chrono::nanoseconds to)
{
    // 1,234,567,890 ns becomes 1234 ms, which is 1.234 s; a negative difference is also cut toward
    // zero.
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count())
        / 1000.0;
}

// Sets samples [from, to) to value; the array is complete up to from (at least).
void fillRange(std::vector<double>& array, std::size_t from, std::size_t to, double value)
{
    // An empty or reversed range changes nothing.
    if (to <= from)
        return;
    const std::size_t size = array.size();
    // The part inside the array is overwritten and the rest appended: with size 3, from 2 and to
    // 5, element 2 is set and two values are appended, giving size 5.
    if (from < size)
        std::fill(array.begin() + static_cast<std::ptrdiff_t>(from),
            array.begin() + static_cast<std::ptrdiff_t>(std::min(to, size)), value);
    if (to > size)
        array.insert(array.end(), to - size, value);
}

void setSample(std::vector<double>& array, std::size_t index, double value)
{
    if (index < array.size())
        array[index] = value;
    else {
        // Callers fill up to index first; anything else would leave a gap.
        array.resize(index, 0.0);
        array.push_back(value);
    }
}

} // namespace

// Outside the data littleEndianBits already returns 0, so the flag is not needed here.
std::int32_t iExtractData(const CanDataBytes* data, unsigned start, unsigned length)
{
    bool inside = false;
    const std::uint64_t value = littleEndianBits(data, start, length, &inside);
    // Only the low 32 bits are kept.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

float fExtractData(const CanDataBytes* data, unsigned start, unsigned length)
{
    bool inside = false;
    const auto bits = static_cast<std::uint32_t>(littleEndianBits(data, start, length, &inside));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return inside ? value : 0.0f;
}

double dExtractData(const CanDataBytes* data, unsigned start, unsigned length)
{
    bool inside = false;
    const std::uint64_t bits = littleEndianBits(data, start, length, &inside);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return inside ? value : 0.0;
}

std::size_t uiBytesNeeded(unsigned start, unsigned length, Order order)
{
    // Such lengths make uiExtractBits return 0 without reading, so no byte is needed.
    if (length == 0 || length > 64)
        return 0;
    // The byte of the signal's last position in the numbering that uiExtractBits reads.
    const std::uint64_t begin = order == Order::LittleEndian
        ? std::uint64_t(start)
        : std::uint64_t(start / 8) * 8 + (7 - start % 8);
    // Intel start 12, length 8 ends at position 19, in byte 2, so 3 bytes. Motorola start 7,
    // length 16 begins at 0 and ends at 15, so 2 bytes.
    return static_cast<std::size_t>((begin + length - 1) / 8 + 1);
}

std::uint64_t uiExtractBits(const CanDataBytes& data, unsigned start, unsigned length, Order order)
{
    if (length == 0 || length > 64)
        return 0;
    const std::size_t size = data.size();
    // 128 bits hold up to nine bytes; a 64-bit signal that does not start on a byte boundary spans
    // nine.
    unsigned __int128 word = 0;
    if (order == Order::LittleEndian) {
        const std::uint64_t first = start / 8;
        const std::uint64_t last = (std::uint64_t(start) + length - 1) / 8;
        if (last >= size)
            return 0;
        // Going from the last byte down makes the highest byte the most significant. For start 12,
        // length 8 the word is data[2] << 8 | data[1], shifted by 4 and masked to 0xFF, which
        // gives positions 12..19.
        for (std::uint64_t byte = last + 1; byte-- > first;)
            word = (word << 8) | data[byte];
        return static_cast<std::uint64_t>(word >> (start % 8)) & lowMask(length);
    }
    // Motorola: in the big-endian numbering of the bits (byte by byte, most significant bit
    // first) the signal's positions are consecutive, from the start bit's on.
    const std::uint64_t begin = std::uint64_t(start / 8) * 8 + (7 - start % 8);
    const std::uint64_t first = begin / 8;
    const std::uint64_t last = (begin + length - 1) / 8;
    if (last >= size)
        return 0;
    for (std::uint64_t byte = first; byte <= last; ++byte)
        word = (word << 8) | data[byte];
    const std::uint64_t bits = (last - first + 1) * 8;
    // The shift drops the bits after the signal's last position. Start 3, length 4 gives begin 4
    // and one byte, so the shift is 8 - 4 - 4 = 0, which leaves bits 3..0 of byte 0.
    const std::uint64_t shift = bits - (begin - first * 8) - length;
    return static_cast<std::uint64_t>(word >> shift) & lowMask(length);
}

// Decodes the same way as ConvertData, but takes its parameters from the Signl instead of a
// prepared sDecoder.
double dRawValue(const CanDataBytes& data, const Signl& signal)
{
    const unsigned length = signal.getLength();
    const std::uint64_t raw = uiExtractBits(data, signal.getStartBit(), length,
        signal.getEndianness());
    return fromBits(raw, signal.getValueType(), signal.isSigned(), length);
}

double dPhysicalValue(const CanDataBytes& data, const Signl& signal)
{
    return signal.getFactor() * dRawValue(data, signal) + signal.getOffset();
}

// One signal as the thread decodes it.
struct DataConversionThread::sDecoder
{
    // Points at the signal's value array in the message's signal map, the array the IO later
    // takes.
    std::vector<double>* poValues = nullptr;
    unsigned uiStart = 0;
    unsigned uiLength = 0;
    Order eOrder = Order::LittleEndian;
    bool bSigned = false;
    unsigned uiValueType = 0;
    double dFactor = 1.0;
    double dOffset = 0.0;
    // The data bytes a frame must have to hold the signal's bits; 0 for a length that reads
    // nothing.
    std::size_t uiBytesNeeded = 0;
    // Written only from frames in which the signal is present: the decoder at iMultiplexer
    // carries one of the values, and, with bFollowsMultiplexer, is present itself.
    bool bMultiplexed = false;
    // Index into m_oDecoders, which matches the position in oSignals because decoders are pushed
    // in map order. It stays -1 when the multiplexer name is missing or not found, and then the
    // signal is never present.
    int iMultiplexer = -1;
    bool bFollowsMultiplexer = false;
    // Inclusive ranges of multiplexer values for which the signal is present.
    std::vector<AS::CAN::DbcLoader::MultiplexRange> oValues;
};

DataConversionThread::DataConversionThread(QString name, QObject* parent)
    : QThread(parent)
    , m_strThreadName(std::move(name))
{
    qInfo().noquote() << QStringLiteral("Create new thread for: ") + m_strThreadName;
}

DataConversionThread::~DataConversionThread()
{
    qInfo().noquote() << QStringLiteral("Delete finished thread for: ") + m_strThreadName;
}

void DataConversionThread::AddEntry(mdf::CANRecord&& record, int sample)
{
    // A deque keeps its elements in place on push_back, so the pointers stored in m_oWork stay
    // valid.
    m_oOwnRecords.push_back(std::move(record));
    m_oWork.push_back(sWorkEntry { &m_oOwnRecords.back(), sample });
}

void DataConversionThread::AddReference(const mdf::CANRecord* record, int sample)
{
    // The caller keeps the record alive until the run has ended.
    m_oWork.push_back(sWorkEntry { record, sample });
}

void DataConversionThread::ReserveEntries(std::size_t count)
{
    ReserveLarge(m_oWork, count);
}

sWorkEntry* DataConversionThread::ResizeReferences(std::size_t count)
{
    m_oWork.resize(count);
    // The pointer is invalidated by any later call that grows m_oWork.
    return m_oWork.data();
}

bool DataConversionThread::bHasWorkToDo() const
{
    return !m_oWork.empty();
}

void DataConversionThread::AddData(const sRun& run)
{
    m_sRun = run;
}

void DataConversionThread::RunHere()
{
    // Same run() path, so the done flag and the semaphore behave as on the thread.
    run();
}

bool DataConversionThread::bDone() const
{
    return m_bDone.load();
}

bool DataConversionThread::bSucceeded() const
{
    return m_bSucceeded.load();
}

const QString& DataConversionThread::strName() const
{
    return m_strThreadName;
}

void DataConversionThread::run()
{
    QElapsedTimer timer;
    timer.start();
    qInfo("Thread entrys %d", static_cast<int>(m_oWork.size()));
    try {
        // Either exception leaves m_bSucceeded false. bad_alloc is caught first because it also
        // derives from std::exception.
        Decode();
    } catch (const std::bad_alloc&) {
        qCritical().noquote() << QStringLiteral("Not enough memory to convert the frames of ")
                + m_strThreadName.trimmed() + QStringLiteral(". Deselect signals in the DBC signal selection.");
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Conversion failed: ")
                + QString::fromLocal8Bit(error.what());
    }
    // The frames are not needed any more, whatever happened.
    std::vector<sWorkEntry>().swap(m_oWork);
    std::deque<mdf::CANRecord>().swap(m_oOwnRecords);
    qInfo().noquote() << QStringLiteral("Thread time: %1 ms").arg(timer.elapsed());
    // Set before the release, so a waiter woken by the semaphore sees the run as done.
    m_bDone = true;
    if (m_sRun.poFinished != nullptr)
        m_sRun.poFinished->release();
}

void DataConversionThread::Decode()
{
    // Without work or targets nothing is written and the run counts as failed.
    if (m_oWork.empty() || m_sRun.poMessages == nullptr || m_sRun.poSeenIds == nullptr)
        return;
    // All frames of a thread belong to one message, so the first frame's masked identifier keys
    // both maps. at() throws std::out_of_range for a missing key, which run() logs as a failed
    // conversion.
    const unsigned key = m_oWork.front().poRecord->ID & CAN_ID_MASK;
    sMessageIo& message = m_sRun.poMessages->at(key);
    sIdInfo& info = m_sRun.poSeenIds->at(key);

    // The signals in name order (the map's).
    m_oDecoders.clear();
    m_oPresence.clear();
    for (auto& entry : message.oSignals) {
        const Signl& signal = *entry.second.poSignal;
        sDecoder decoder;
        decoder.poValues = &entry.second.oValues;
        decoder.uiStart = signal.getStartBit();
        decoder.uiLength = signal.getLength();
        decoder.eOrder = signal.getEndianness();
        decoder.bSigned = signal.isSigned();
        decoder.uiValueType = signal.getValueType();
        decoder.dFactor = signal.getFactor();
        decoder.dOffset = signal.getOffset();
        decoder.uiBytesNeeded = uiBytesNeeded(decoder.uiStart, decoder.uiLength, decoder.eOrder);
        if (signal.getMultiplexId() != nullptr) {
            decoder.bMultiplexed = true;
            const std::string* multiplexer = signal.getMultiplexerName();
            const auto found = multiplexer != nullptr ? message.oSignals.find(*multiplexer)
                                                      : message.oSignals.end();
            // An unknown multiplexer name leaves iMultiplexer at -1.
            if (found != message.oSignals.end())
                decoder.iMultiplexer =
                    static_cast<int>(std::distance(message.oSignals.begin(), found));
            decoder.oValues = signal.getMultiplexRanges();
            // A record's values hold below a multiplexer that is present; the multiplex value of
            // the line alone asks for nothing more.
            decoder.bFollowsMultiplexer = !decoder.oValues.empty();
            // The line's own multiplex value becomes a one-value range, for example m3 becomes [3,
            // 3].
            if (decoder.oValues.empty())
                decoder.oValues.push_back({ *signal.getMultiplexId(), *signal.getMultiplexId() });
            // Sized only when some signal is multiplexed; for other messages it stays empty and
            // bPresent is never called.
            m_oPresence.assign(message.oSignals.size(), -1);
        }
        m_oDecoders.push_back(decoder);
    }
    m_poCycleTimes = &message.oCycleTimes;
    // When the identifier cell holds a last sample and time stamp, decoding continues from them,
    // and they are written back after the frames.
    m_iLastSample = info.piLastSampleIndex ? *info.piLastSampleIndex : 0;
    m_oLastTimeStamp
        = info.poLastTimeStamp ? *info.poLastTimeStamp : m_oWork.front().poRecord->TimeStamp;
    // Makes the first frame's cycle time 0.
    m_bFirst = true;
    m_iShortFrames = 0;

    const std::size_t count = m_oWork.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The abort flag is checked every 4096 frames. Returning here leaves the arrays incomplete
        // and m_bSucceeded false.
        if ((i & 4095u) == 0 && m_sRun.pbAbort != nullptr && m_sRun.pbAbort->load())
            return;
        ConvertData(m_oWork[i]);
    }
    // Freed before the padding, so the frames are not held while the arrays grow to the full
    // sample count.
    std::vector<sWorkEntry>().swap(m_oWork);
    std::deque<mdf::CANRecord>().swap(m_oOwnRecords);

    // Up to the trace's end the values hold, and the cycle time is the time to the last frame.
    const auto end = static_cast<std::size_t>(std::max(m_sRun.iSampleCount, 0));
    const std::size_t last = static_cast<std::size_t>(m_iLastSample);
    fillRange(*m_poCycleTimes, last, end, cycleTime(m_oLastTimeStamp, m_sRun.oEndTime));
    // Also trims arrays that reach past the sample count.
    m_poCycleTimes->resize(end, 0.0);
    for (sDecoder& decoder : m_oDecoders) {
        std::vector<double>& values = *decoder.poValues;
        // The last frame's value holds; a message whose arrays never reached that sample pads with
        // 0.
        const double held = last < values.size() ? values[last] : 0.0;
        fillRange(values, last, end, held);
        values.resize(end, 0.0);
    }
    if (info.piLastSampleIndex)
        *info.piLastSampleIndex = m_iLastSample;
    if (info.poLastTimeStamp)
        *info.poLastTimeStamp = m_oLastTimeStamp;
    // Only set when all frames were decoded.
    message.iShortFrames = m_iShortFrames;
    // An abort after the padding still writes no IO.
    if (m_sRun.pbAbort != nullptr && m_sRun.pbAbort->load())
        return;

    // Each IO takes its samples here, so that their minimum and maximum are found in parallel.
    message.poCycleTimeIo->append(std::move(message.oCycleTimes));
    for (auto& entry : message.oSignals)
        entry.second.poIo->append(std::move(entry.second.oValues));
    m_bSucceeded = true;
}

void DataConversionThread::ConvertData(const sWorkEntry& entry)
{
    const auto sample = static_cast<std::size_t>(entry.iSample);
    const auto last = static_cast<std::size_t>(m_iLastSample);
    const std::chrono::nanoseconds stamp = entry.poRecord->TimeStamp;
    // The time since the previous frame covers the samples from the previous frame's sample up to
    // this one. Previous at sample 10 and 1.000 s, this frame at sample 14 and 1.020 s: samples
    // 10..13 get 0.020. Sample 14 waits for the next frame or the end.
    const double cycle = m_bFirst ? 0.0 : cycleTime(m_oLastTimeStamp, stamp);
    fillRange(*m_poCycleTimes, last, sample, cycle);

    const CanDataBytes& data = entry.poRecord->DataBytes;
    // Presence depends on this frame's data, so the cache starts again for every frame.
    std::fill(m_oPresence.begin(), m_oPresence.end(), -1);
    bool shortFrame = false;
    for (std::size_t i = 0; i < m_oDecoders.size(); ++i) {
        sDecoder& decoder = m_oDecoders[i];
        std::vector<double>& values = *decoder.poValues;
        // The value at the previous frame's sample fills the gap; with no sample written yet it is
        // 0.
        const double held = last < values.size() ? values[last] : 0.0;
        fillRange(values, last, sample, held);
        double value = held;
        if (!decoder.bMultiplexed || bPresent(i, data)) {
            // A frame counts once however many of its signals it is too short for. uiExtractBits
            // then returns 0, so such a signal reads as its offset.
            shortFrame = shortFrame || data.size() < decoder.uiBytesNeeded;
            const std::uint64_t raw = uiExtractBits(data, decoder.uiStart, decoder.uiLength,
                decoder.eOrder);
            value = decoder.dFactor
                    * fromBits(raw, decoder.uiValueType, decoder.bSigned, decoder.uiLength)
                + decoder.dOffset;
        }
        // fillRange has filled up to the sample just before, so setSample leaves no gap.
        setSample(values, sample, value);
    }
    m_iShortFrames += shortFrame ? 1 : 0;
    m_iLastSample = entry.iSample;
    m_oLastTimeStamp = stamp;
    m_bFirst = false;
}

bool DataConversionThread::bPresent(std::size_t index, const CanDataBytes& data)
{
    // The answer is cached per frame in m_oPresence.
    if (m_oPresence[index] >= 0)
        return m_oPresence[index] != 0;
    // Multiplexers that switch each other in a circle are never present.
    m_oPresence[index] = 0;
    const sDecoder& decoder = m_oDecoders[index];
    if (decoder.iMultiplexer < 0)
        return false;
    const auto switchIndex = static_cast<std::size_t>(decoder.iMultiplexer);
    const sDecoder& multiplexer = m_oDecoders[switchIndex];
    const std::uint64_t raw
        = uiExtractBits(data, multiplexer.uiStart, multiplexer.uiLength, multiplexer.eOrder);
    // The multiplexer's raw integer is compared; its factor, offset and value type are ignored.
    const std::int64_t value = multiplexer.bSigned && multiplexer.uiLength > 0
        ? signExtend(raw, multiplexer.uiLength)
        : static_cast<std::int64_t>(raw);
    bool present = std::any_of(decoder.oValues.begin(), decoder.oValues.end(),
        [value](const AS::CAN::DbcLoader::MultiplexRange& range) {
            return value >= static_cast<std::int64_t>(range.from)
                && value <= static_cast<std::int64_t>(range.to);
        });
    // Only signals with "SG_MUL_VAL_" ranges also need their multiplexer to be present. Marking
    // the entry 0 before this recursion ends any cycle.
    if (present && decoder.bFollowsMultiplexer && multiplexer.bMultiplexed)
        present = bPresent(switchIndex, data);
    m_oPresence[index] = present ? 1 : 0;
    return present;
}
