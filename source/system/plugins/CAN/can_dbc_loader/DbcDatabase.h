#pragma once

#include "DbcAttribute.h"
#include "DbcBusNode.h"
#include "DbcMessage.h"
#include "DbcTranscoder.h"

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace AS::CAN::DbcLoader {

// What one DBC file defines: version, bus configuration, bus nodes, messages with their signals,
// comments, attribute definitions with their defaults, and which multiplexer switches each
// multiplexed signal ("SG_MUL_VAL_", extended multiplexing). Value descriptions ("VAL_") and
// attribute values ("BA_") are not read.
//
// The pointers the getters hand out stay valid until that object is deleted through
// deleteMessage or deleteSignal, or the database is destroyed. Several threads may read a
// database at once; deleteMessage and deleteSignal must not run meanwhile.
class Database
{
public:
    // Reads the file; throws DbcReadException when it cannot be opened, and what the records
    // throw for malformed lines (DbcParseException, std::invalid_argument, std::out_of_range).
    explicit Database(const std::string& path);
    // Reads the stream to its end; throws as the file constructor does.
    explicit Database(std::istream& stream);
    // Identifiers as a DBC writes them; messages are kept under their getId(). Takes ownership
    // of the attribute definitions.
    Database(std::string&& version, std::string&& busConfig, std::vector<BusNode>&& nodes,
        std::unordered_map<unsigned, Message>&& messages, std::vector<Attribute*>&& attributes);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) = default;
    Database& operator=(Database&&) = default;

    std::string getVersion() const { return mVersion; }
    std::string getBusConfig() const { return mBusConfig; }
    std::vector<const BusNode*> getBusNodes() const;
    std::unordered_map<unsigned, const Message*> getMessages() const;
    std::vector<const Attribute*> getAttributeDefinitions() const;

    // What the reader passed over or read otherwise than written, one text per case, naming
    // the line by its number and its text.
    std::vector<std::string> getWarnings() const { return mWarnings; }

    // A message left out with its signals because its identifier is no CAN identifier (more
    // than 29 bits), other than the pseudo-message that holds the signals of no message.
    struct LeftOut
    {
        std::string name;
        unsigned dbcId;
        std::size_t line;
    };
    // The messages left out, in the order of their lines.
    std::vector<LeftOut> getLeftOut() const { return mLeftOut; }

    void deleteMessage(unsigned id);
    void deleteSignal(unsigned id, std::string name);

    // Writes the database as a DBC file: a temporary file in the target's folder, renamed over
    // the target once written and synced. Throws DbcWriteException when that fails; the old
    // file then stays as it was.
    void writeDbcToFile(const std::string& path) const;
    // Throws DbcWriteException when the stream has failed.
    void writeDbcToStream(std::ostream& stream) const;
    std::unordered_map<unsigned, MessageTranscoder> getTranscoders();

private:
    void parse(std::istream& stream);
    struct MultiplexValues;

    // Stores the open message, begun on line `line`, unless its identifier is taken (a warning).
    void saveMsg(std::optional<Message>& open, std::size_t line);
    void linkMultiplexers(const std::vector<MultiplexValues>& records);
    void generate(std::ostream& stream) const;

    std::string mVersion;
    std::string mBusConfig;
    std::vector<BusNode> mBusNodes;
    std::unordered_map<unsigned, Message> mMessages;
    std::vector<std::unique_ptr<Attribute>> mAttributes;
    std::vector<std::string> mWarnings;
    std::vector<LeftOut> mLeftOut;
};

} // namespace AS::CAN::DbcLoader
