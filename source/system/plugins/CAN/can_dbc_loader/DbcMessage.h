#pragma once

#include "DbcBusNode.h"
#include "DbcObj.h"
#include "DbcSignl.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace AS::CAN::DbcLoader {

// A message "BO_" with its signalList.
//
// Line grammar: "BO_ <identifier> <name>: <dlc> <transmitter>", the colon attached to the name or
// standing alone after it. The identifier is written as a DBC writes it: bit 31 set marks an
// extended identifier. Such a message is kept under its 29-bit number with the extended flag;
// every other identifier is kept as written.
class Message : public DbcObj, public AttrObj
{
public:
    // Reads the line: "BO_", the identifier, the name and its colon (attached or standing
    // alone), the size in bytes and the transmitting node (which may be missing). A line whose
    // identifier or size is no whole number (the size at most 255), whose name is missing or
    // has no colon after it throws DbcParseException naming the fault.
    explicit Message(std::string&& line);
    // `id` as a DBC writes it (bit 31 marks an extended identifier). Of two signalList with one
    // name the first stays.
    Message(unsigned id, std::string&& name, unsigned char dlc, BusNode&& transmitter,
        std::vector<Signl>&& signalList);

    Message(const Message&) = default;
    Message(Message&&) = default;
    Message& operator=(const Message&) = default;
    Message& operator=(Message&&) = default;
    ~Message() override;

    void generateText() override;
    void parse() override;

    // The identifier: the 29-bit number for an extended message.
    unsigned getId() const { return mId; }
    bool isExtended() const { return mExtended; }
    // The identifier as a DBC file writes it.
    unsigned getDbcId() const { return mExtended ? (mId | EXTENDED_ID_FLAG) : mId; }
    std::string getName() const { return mName; }
    unsigned char getDlc() const { return mDlc; }
    // The frame length in bytes.
    unsigned getLength() const { return dlcToLength(mDlc); }
    // The CAN FD length for the codes 0 to 15; CAN FD DBC files write larger sizes in bytes.
    static unsigned dlcToLength(const unsigned char& dlc);
    BusNode getTransmittingNode() const { return mTransmitter; }
    std::unordered_map<std::string, const Signl*> getSignls() const;
    // Null when the message has no comment.
    const std::string* getComment() const { return mComment ? &*mComment : nullptr; }
    void deleteSignl(std::string name);

    // The identifier under which a message written as `written` is kept, and whether it is an
    // extended one. Records that name a message by its written identifier use the same mapping.
    static unsigned idFromDbc(unsigned written, bool* extended = nullptr);

private:
    friend class Database;
    friend class MessageTranscoder;

    void setId(unsigned written);
    // False (and the signal dropped) when the message holds a signal of that name already.
    bool addSignl(Signl&& signal);

    unsigned mId = 0;
    bool mExtended = false;
    std::string mName;
    unsigned char mDlc = 0;
    BusNode mTransmitter { std::string() };
    std::unordered_map<std::string, Signl> mSignals;
    std::optional<std::string> mComment;
};

} // namespace AS::CAN::DbcLoader
