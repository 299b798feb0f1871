/*
 * Reads a message line "BO_" into identifier, name, size and transmitter, or composes that line
 * from the values, and keeps the message's signals by name. Every identifier passes through
 * idFromDbc, so the message holds the number without the extended flag, and getDbcId puts the flag
 * back for writing.
 */
#include "DbcMessage.h"

#include "DbcExceptions.h"
#include "DbcText.h"

#include <charconv>

namespace AS::CAN::DbcLoader {

using namespace detail;

Message::Message(std::string&& line)
    : DbcObj(std::move(line))
{
    parse();
}

Message::Message(unsigned id, std::string&& name, unsigned char dlc, BusNode&& transmitter,
    std::vector<Signl>&& signalList)
    : mName(std::move(name))
    , mDlc(dlc)
    , mTransmitter(std::move(transmitter))
{
    // setId runs before generateText because generateText writes getDbcId, which needs the split
    // identifier.
    setId(id);
    for (Signl& signal : signalList)
        addSignl(std::move(signal));
    generateText();
}

Message::~Message() = default;

unsigned Message::idFromDbc(unsigned written, bool* extended)
{
    // 0x80000123 has the flag and 0x123 fits 29 bits, so it is extended and kept as 0x123;
    // 0xC0000000 leaves 0x40000000, more than 29 bits, so it is not extended and is kept as
    // written.
    const bool isExtended =
        (written & EXTENDED_ID_FLAG) != 0 && (written & ~EXTENDED_ID_FLAG) <= MAX_CAN_ID;
    if (extended != nullptr)
        *extended = isExtended;
    return isExtended ? (written & MAX_CAN_ID) : written;
}

void Message::setId(unsigned written)
{
    mId = idFromDbc(written, &mExtended);
}

namespace {

// A token of decimal digits alone as an unsigned 32-bit number.
bool wholeToken(const std::string& token, std::uint32_t& value)
{
    if (token.empty())
        return false;
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    // from_chars takes no sign for an unsigned value and stops at a non-digit, so "-1", "+1",
    // "12a" and numbers above 32 bits all fail.
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

void Message::parse()
{
    // The keyword, after whatever white space stands before it.
    LineReader reader(mText);
    reader.token();
    std::uint32_t id = 0;
    if (!wholeToken(reader.token(), id))
        throw DbcParseException("message identifier not a number");
    setId(id);
    // The colon ends the name, attached to it or as a token of its own ("DSU_CRUISE : 7").
    mName = reader.tokenUntil(':');
    if (mName.empty())
        throw DbcParseException("message without a name");
    if (!reader.skipChar(':'))
        throw DbcParseException("message name not followed by a colon");
    std::uint32_t dlc = 0;
    // The size must fit mDlc, an unsigned char.
    if (!wholeToken(reader.token(), dlc) || dlc > 255)
        throw DbcParseException("message size not a number from 0 to 255");
    mDlc = static_cast<unsigned char>(dlc);
    mTransmitter = BusNode(reader.token());
}

void Message::generateText()
{
    mText = "BO_ " + std::to_string(getDbcId()) + " " + mName + ": " + std::to_string(mDlc) + " "
        + mTransmitter.getName() + "\n";
}

unsigned Message::dlcToLength(const unsigned char& dlc)
{
    // Code 9 gives 12 bytes; 64, past the table, stays 64.
    return dlc < DLC_LENGTH.size() ? DLC_LENGTH[dlc] : dlc;
}

std::unordered_map<std::string, const Signl*> Message::getSignls() const
{
    std::unordered_map<std::string, const Signl*> signalList;
    signalList.reserve(mSignals.size());
    for (const auto& [name, signal] : mSignals)
        signalList.emplace(name, &signal);
    return signalList;
}

void Message::deleteSignl(std::string name)
{
    mSignals.erase(name);
}

bool Message::addSignl(Signl&& signal)
{
    std::string name = signal.getName();
    // try_emplace leaves the signal unmoved when the name is taken, so the first signal of a name
    // stays.
    return mSignals.try_emplace(std::move(name), std::move(signal)).second;
}

} // namespace AS::CAN::DbcLoader
