/*
 * Binds a message definition to a frame's bytes and builds one SignlTranscoder per signal of that
 * message. Decoding only stores the bytes, and encoding returns them unchanged; neither touches
 * the error argument.
 */
#include "DbcTranscoder.h"

namespace AS::CAN::DbcLoader {

TranscodeError::TranscodeError(TranscodeErrorType type, std::string message)
    : mType(type)
    , mMessage(std::move(message))
{
}

SignlTranscoder::SignlTranscoder(Signl* signal)
    : mSignal(signal)
{
}

MessageTranscoder::MessageTranscoder(Message* message)
    : mMessage(message)
    , mData(message->getLength(), 0)
{
    // Each entry points at the signal inside the message's own container, so that container must
    // not drop or move its signals while the transcoder is in use.
    for (auto& [name, signal] : message->mSignals)
        mSignals.emplace(name, SignlTranscoder(&signal));
}

void MessageTranscoder::decode(std::vector<std::uint8_t>&& data, TranscodeError* error)
{
    // The new bytes replace the old ones whatever their length; the length the constructor set is
    // not enforced here.
    mData = std::move(data);
    decodeRawData(error);
}

void MessageTranscoder::decodeRawData(TranscodeError*)
{
    // The plug-in decodes frames in its own conversion threads; nothing is computed here.
}

std::vector<std::uint8_t> MessageTranscoder::encode(TranscodeError*) const
{
    return mData;
}

} // namespace AS::CAN::DbcLoader
