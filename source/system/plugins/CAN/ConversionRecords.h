#pragma once

// The records that the conversion pipeline, the trace converters and the message threads share.

#include "can_dbc_loader/DbcMessage.h"

#include "mdf4/CANRecord.h"

#include <chrono>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataConversionThread;
class MyIO;

// The payload type of a frame record.
using CanDataBytes = decltype(mdf::CANRecord::DataBytes);

// One frame of a message thread's work list with its sample of the common time base. The record
// is the thread's own copy or one that its reader keeps until the threads have ended.
struct sWorkEntry
{
    const mdf::CANRecord* poRecord = nullptr;
    int iSample = 0;
};

// One DBC signal in the conversion. The IO is owned by the converter until it is handed to the
// source.
struct sIoSignal
{
    // One value per sample; built by the message thread, then moved into the IO.
    std::vector<double> oValues;
    MyIO* poIo = nullptr;
    const AS::CAN::DbcLoader::Signl* poSignal = nullptr;
};

// One DBC message in the conversion; its IOs and its thread are owned by the converter until they
// are handed over or deleted.
struct sMessageIo
{
    std::map<std::string, sIoSignal> oSignals;
    MyIO* poCycleTimeIo = nullptr;
    std::vector<double> oCycleTimes;
    const AS::CAN::DbcLoader::Message* poMessage = nullptr;
    DataConversionThread* poThread = nullptr;
    // Frames whose data bytes end before the bits of a signal decoded from them (the signal then
    // reads as its offset); counted by the message's thread.
    int iShortFrames = 0;
};

// One identifier seen in the trace. The cells are shared by every copy and by the identifier's
// message thread, and freed with the last copy.
struct sIdInfo
{
    bool bDefinedInDbc = false;
    std::shared_ptr<int> piFrameCounter;
    std::shared_ptr<int> piLastSampleIndex;
    std::shared_ptr<std::chrono::nanoseconds> poLastTimeStamp;
};

// Frames match DBC messages by their 29-bit identifier: a DBC keeps extended messages under it,
// and traces may write the extended flag into bit 31.
constexpr std::uint32_t CAN_ID_MASK = 0x1FFFFFFFu;
