#pragma once

#include "DbcMessage.h"
#include "DbcSignl.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace AS::CAN::DbcLoader {

enum class TranscodeErrorType
{
    None,
    DataLength,
    SignalRange
};

// What went wrong while a frame was transcoded.
class TranscodeError
{
public:
    TranscodeError(TranscodeErrorType type, std::string message);

    TranscodeErrorType getType() const { return mType; }
    std::string getMessage() const { return mMessage; }

private:
    TranscodeErrorType mType;
    std::string mMessage;
};

// Pairs one signal definition with the frames of its message.
class SignlTranscoder
{
public:
    explicit SignlTranscoder(Signl* signal);

    Signl* getSignlDef() const { return mSignal; }

private:
    Signl* mSignal;
};

// Pairs one message definition with the data bytes of one frame. The definitions belong to the
// database the transcoder was taken from.
class MessageTranscoder
{
public:
    // Starts with as many zero bytes as the message is long.
    explicit MessageTranscoder(Message* message);

    Message* getMessageDef() const { return mMessage; }
    // Takes the frame's bytes; the error is left as it is.
    void decode(std::vector<std::uint8_t>&& data, TranscodeError* error);
    void decodeRawData(TranscodeError* error);
    // The frame's bytes; the error is left as it is.
    std::vector<std::uint8_t> encode(TranscodeError* error) const;

private:
    Message* mMessage;
    std::vector<std::uint8_t> mData;
    std::unordered_map<std::string, SignlTranscoder> mSignals;
};

} // namespace AS::CAN::DbcLoader
