#include "DbcMessage.h"

#include "DbcText.h"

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
    setId(id);
    for (Signl& signal : signalList)
        addSignl(std::move(signal));
    generateText();
}

Message::~Message() = default;

unsigned Message::idFromDbc(unsigned written, bool* extended)
{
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

void Message::parse()
{
    // The keyword, after whatever white space stands before it.
    LineReader reader(mText);
    reader.token();
    std::uint32_t id = 0;
    if (!reader.number(id))
        return;
    setId(id);
    // The colon ends the name, attached to it or as a token of its own ("DSU_CRUISE : 7").
    mName = reader.tokenUntil(':');
    reader.skipChar(':');
    std::uint32_t dlc = 0;
    if (!reader.number(dlc))
        return;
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
    return mSignals.try_emplace(std::move(name), std::move(signal)).second;
}

} // namespace AS::CAN::DbcLoader
