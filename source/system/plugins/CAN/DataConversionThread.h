#pragma once

#include "ConversionRecords.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <map>
#include <vector>

class QSemaphore;

// Raw bits of a frame as the conversion reads them (all built in unsigned 64 bits): bit position
// p is bit p mod 8 of byte p div 8, and the value is assembled least significant bit first from
// position start on. A position beyond the data gives 0 for the whole value.
// The signed 32-bit cut of the value (a 32-bit value with its top bit set is negative).
std::int32_t iExtractData(const CanDataBytes* data, unsigned start, unsigned length);
// The low 32 bits read as an IEEE 754 single.
float fExtractData(const CanDataBytes* data, unsigned start, unsigned length);
// 64 bits read as an IEEE 754 double.
double dExtractData(const CanDataBytes* data, unsigned start, unsigned length);

// The raw bits of a DBC signal: "@1" (Intel) takes the positions start, start + 1, ... least
// significant bit first; "@0" (Motorola) starts with the most significant bit at the start bit,
// and position p is followed by p - 1, or by p + 15 when p mod 8 is 0. A length of 0 or above
// 64, or a position beyond the data, gives 0.
std::uint64_t uiExtractBits(const CanDataBytes& data, unsigned start, unsigned length,
    AS::CAN::DbcLoader::Order order);
// The number of data bytes a frame needs for uiExtractBits to read the bits; 0 for a length of 0
// or above 64, which reads nothing.
std::size_t uiBytesNeeded(unsigned start, unsigned length, AS::CAN::DbcLoader::Order order);
// The raw value of a signal as a number: its bits read as a single (value type 1) or a double
// (value type 2), sign-extended from its length when it is signed ("-"), else unsigned.
double dRawValue(const CanDataBytes& data, const AS::CAN::DbcLoader::Signl& signal);
// factor x raw + offset.
double dPhysicalValue(const CanDataBytes& data, const AS::CAN::DbcLoader::Signl& signal);

// Decodes the frames of one DBC message into the value arrays of its signals and its cycle time
// over the time base that all IOs of the conversion share. The frames are handed over before the
// thread starts; while it runs it writes only its own message's arrays, IOs, short-frame count and identifier
// cells.
// The values before the message's first frame are 0; between two frames they hold. A multiplexed
// signal is written only from frames in which it is present, and holds otherwise: its own
// multiplexer (as the DBC database found it) carries its multiplex value, or one of the values of
// its "SG_MUL_VAL_" record, and then that multiplexer must be present itself.
class DataConversionThread : public QThread
{
public:
    // What the thread needs of its conversion; the pointers outlive the thread's run.
    struct sRun
    {
        std::map<unsigned, sIdInfo>* poSeenIds = nullptr;
        std::map<unsigned, sMessageIo>* poMessages = nullptr;
        // The samples of the time base and the last frame's time stamp of the trace: the
        // message's values and its time to the trace's end hold up to there.
        int iSampleCount = 0;
        std::chrono::nanoseconds oEndTime { 0 };
        // Checked every few thousand frames; a set flag ends the run without result.
        const std::atomic<bool>* pbAbort = nullptr;
        // Released once when the run ends, however it ends.
        QSemaphore* poFinished = nullptr;
    };

    explicit DataConversionThread(QString name, QObject* parent = nullptr);
    ~DataConversionThread() override;

    // Before the thread starts: a frame for the thread to keep, or one that stays where it is
    // until the thread has ended.
    void AddEntry(mdf::CANRecord&& record, int sample);
    void AddReference(const mdf::CANRecord* record, int sample);
    void ReserveEntries(std::size_t count);
    // Room for `count` frames that stay where they are, to be filled by index (by several threads
    // at once, each its own entries) before the thread starts.
    sWorkEntry* ResizeReferences(std::size_t count);
    bool bHasWorkToDo() const;
    void AddData(const sRun& run);

    // Runs the decoding on the calling thread instead (a conversion limited to one thread).
    void RunHere();
    // The run has ended, on this thread or another.
    bool bDone() const;
    // After the run: the arrays are complete and moved into the message's IOs.
    bool bSucceeded() const;
    const QString& strName() const;

protected:
    void run() override;

private:
    struct sDecoder;

    void Decode();
    void ConvertData(const sWorkEntry& entry);
    bool bPresent(std::size_t decoder, const CanDataBytes& data);

    sRun m_sRun;
    std::vector<sWorkEntry> m_oWork;
    std::deque<mdf::CANRecord> m_oOwnRecords;
    QString m_strThreadName;
    std::vector<sDecoder> m_oDecoders;
    std::vector<double>* m_poCycleTimes = nullptr;
    // Per decoder while a frame is decoded: -1 not known yet, 0 absent, 1 present; empty when
    // the message has no multiplexed signal.
    std::vector<signed char> m_oPresence;
    int m_iLastSample = 0;
    std::chrono::nanoseconds m_oLastTimeStamp { 0 };
    bool m_bFirst = true;
    // Frames too short for one of the signals decoded from them.
    int m_iShortFrames = 0;
    std::atomic<bool> m_bSucceeded { false };
    std::atomic<bool> m_bDone { false };
};
