#include "DbcDatabase.h"

#include "DbcComment.h"
#include "DbcExceptions.h"
#include "DbcText.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AS::CAN::DbcLoader {

using namespace detail;

namespace {

enum Keyword
{
    VERSION,
    BS,
    BU,
    BO,
    SG,
    CM,
    VAL,
    BA_DEF,
    BA_DEF_DEF,
    BA,
    SIG_VALTYPE,
    OTHER,
    SG_MUL_VAL
};

Keyword keywordOf(const std::string& token)
{
    for (std::size_t i = 0; i < PREAMBLES.size(); ++i) {
        if (token == PREAMBLES[i])
            return static_cast<Keyword>(i);
    }
    if (token == "SG_MUL_VAL_")
        return SG_MUL_VAL;
    return OTHER;
}

// The lines of a DBC text. A line ends at a line feed, with one carriage return before it
// dropped (Windows' text mode does the same; most DBC files have CRLF line ends), and at a
// carriage return of its own outside double quotes: files written on old Macs end lines so, and
// some tools leave a stray one (a "\r\rBO_" would otherwise join a message to the signal line
// before it). Inside quotes a lone carriage return breaks the text of a comment, not its record.
class LineSplitter
{
public:
    explicit LineSplitter(std::istream& stream)
        : mStream(stream)
    {
    }

    bool next(std::string& line)
    {
        if (mAt > mText.size()) {
            if (!std::getline(mStream, mText))
                return false;
            if (!mText.empty() && mText.back() == '\r')
                mText.pop_back();
            mAt = 0;
        }
        bool quoted = false;
        for (std::size_t i = mAt; i < mText.size(); ++i) {
            if (mText[i] == '"') {
                quoted = !quoted;
            } else if (mText[i] == '\r' && !quoted) {
                line.assign(mText, mAt, i - mAt);
                mAt = i + 1;
                return true;
            }
        }
        line.assign(mText, mAt, std::string::npos);
        mAt = std::string::npos;
        return true;
    }

private:
    std::istream& mStream;
    std::string mText;
    // Where the next line of mText starts; past its end when a new one is to be read.
    std::size_t mAt = std::string::npos;
};

// The tab-indented keyword list of the "NS_ :" block: a line whose only tab is its first
// character. Message and signal lines indented with a tab are read: the list names neither.
bool skipped(const std::string& line)
{
    if (line.empty())
        return true;
    if (line[0] != '\t' || line.find('\t', 1) != std::string::npos)
        return false;
    LineReader reader(line);
    const std::string keyword = reader.token();
    return keyword != PREAMBLES[SG] && keyword != PREAMBLES[BO];
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A text of decimal digits alone (white space around them aside) as an unsigned number.
bool wholeNumber(std::string_view text, unsigned& value)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The class a "BA_DEF_" value type selects; none for any other type.
std::optional<AttributeType> attributeKind(const std::string& valueType)
{
    if (valueType == "ENUM")
        return AttributeType::Enum;
    if (valueType == "FLOAT")
        return AttributeType::Float;
    if (valueType == "INT" || valueType == "HEX")
        return AttributeType::Int;
    if (valueType.compare(0, 6, "STRING") == 0)
        return AttributeType::String;
    return std::nullopt;
}

std::unique_ptr<Attribute> makeAttribute(
    AttributeType kind, std::string&& definition, std::string&& defaultLine)
{
    switch (kind) {
    case AttributeType::Enum:
        return std::make_unique<EnumAttribute>(std::move(definition), std::move(defaultLine));
    case AttributeType::Float:
        return std::make_unique<FloatAttribute>(std::move(definition), std::move(defaultLine));
    case AttributeType::Int:
        return std::make_unique<IntAttribute>(std::move(definition), std::move(defaultLine));
    case AttributeType::String:
        break;
    }
    return std::make_unique<StringAttribute>(std::move(definition), std::move(defaultLine));
}

const std::string_view NAMESPACE_KEYWORDS[] = { "NS_DESC_", "CM_", "BA_DEF_", "BA_", "VAL_",
    "CAT_DEF_", "CAT_", "FILTER", "BA_DEF_DEF_", "EV_DATA_", "ENVVAR_DATA_", "SGTYPE_",
    "SGTYPE_VAL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_", "SIG_TYPE_REF_", "VAL_TABLE_", "SIG_GROUP_",
    "SIG_VALTYPE_", "SIGTYPE_VALTYPE_", "BO_TX_BU_", "BA_DEF_REL_", "BA_REL_", "BA_DEF_DEF_REL_",
    "BU_SG_REL_", "BU_EV_REL_", "BU_BO_REL_", "SG_MUL_VAL_" };

void writeRecord(std::ostream& stream, const std::string& text)
{
    stream << text;
    if (text.empty() || text.back() != '\n')
        stream << '\n';
}

// Writes all of text to the descriptor; false on an error.
bool writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A file of our own beside the target, created with the usual permission bits; -1 on failure.
int createTemporary(const std::filesystem::path& target, std::string& temporary)
{
    static std::atomic<unsigned> counter { 0 };
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "%llx%x", tick, counter++);
        temporary = (folder / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Throws the exception being handled again, a malformed line's with the line's number and cause
// added (DbcLineError); any other as it is.
[[noreturn]] void rethrowAtLine(std::size_t line)
{
    try {
        throw;
    } catch (const DbcParseException& error) {
        throw DbcErrorAtLine<DbcParseException>(
            error, line, error.cause().empty() ? std::string("malformed record") : error.cause());
    } catch (const std::invalid_argument& error) {
        throw DbcErrorAtLine<std::invalid_argument>(error, line, error.what());
    } catch (const std::out_of_range& error) {
        throw DbcErrorAtLine<std::out_of_range>(error, line, error.what());
    }
}

} // namespace

// An "SG_MUL_VAL_" record: "SG_MUL_VAL_ <identifier> <signal> <multiplexer> <from>-<to>[,
// <from>-<to>...];", the identifier as written.
struct Database::MultiplexValues
{
    unsigned id = 0;
    std::string signal;
    std::string multiplexer;
    std::vector<MultiplexRange> ranges;
};

namespace {

// The record after its keyword and identifier; none when a field is missing or malformed.
std::optional<std::vector<MultiplexRange>> multiplexRanges(const std::string& rest)
{
    const std::string_view list = std::string_view(rest).substr(0, rest.find(';'));
    std::vector<MultiplexRange> ranges;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string_view part =
            list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t dash = part.find('-');
        MultiplexRange range;
        if (dash == std::string_view::npos || !wholeNumber(part.substr(0, dash), range.from)
            || !wholeNumber(part.substr(dash + 1), range.to))
            return std::nullopt;
        ranges.push_back(range);
        if (comma == std::string_view::npos)
            return ranges;
        start = comma + 1;
    }
}

} // namespace

Database::Database(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw DbcReadException(std::strerror(EISDIR));
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        const int cause = errno;
        throw DbcReadException(cause != 0 ? std::strerror(cause) : "cannot be opened");
    }
    parse(file);
}

Database::Database(std::istream& stream)
{
    parse(stream);
}

Database::Database(std::string&& version, std::string&& busConfig, std::vector<BusNode>&& nodes,
    std::unordered_map<unsigned, Message>&& messages, std::vector<Attribute*>&& attributes)
    : mVersion(std::move(version))
    , mBusConfig(std::move(busConfig))
    , mBusNodes(std::move(nodes))
{
    mAttributes.reserve(attributes.size());
    for (Attribute* attribute : attributes)
        mAttributes.emplace_back(attribute);
    attributes.clear();
    for (auto& entry : messages) {
        const unsigned id = entry.second.getId();
        mMessages.emplace(id, std::move(entry.second));
    }
}

Database::~Database() = default;

void Database::saveMsg(std::optional<Message>& open, std::size_t line)
{
    if (!open || open->getId() > MAX_CAN_ID)
        return;
    const auto [stored, added] = mMessages.try_emplace(open->getId(), std::move(*open));
    if (!added) {
        // The first message of an identifier stays; the later one goes with its signals.
        mWarnings.push_back("line " + std::to_string(line) + ": message \"" + open->getName()
            + "\" dropped: identifier " + std::to_string(open->getDbcId())
            + " already defined by message \"" + stored->second.getName()
            + "\": " + open->getDbcText());
    }
    open.reset();
}

void Database::parse(std::istream& stream)
{
    try {
        std::optional<Message> open;
        // The line on which the open message begins.
        std::size_t openLine = 0;
        bool haveVersion = false;
        bool haveBusConfig = false;
        bool haveNodes = false;
        std::vector<BusNodeComment> nodeComments;
        std::vector<MessageComment> messageComments;
        std::vector<SignlComment> signalComments;
        // Definitions by name (as written, with its quotes), in the order the names first
        // appeared; a later definition of a name replaces the earlier one.
        struct Definition
        {
            AttributeType kind;
            std::string name;
            std::string line;
            std::size_t lineNumber;
        };
        struct Default
        {
            std::string line;
            std::size_t lineNumber;
        };
        std::vector<Definition> definitions;
        std::unordered_map<std::string, std::size_t> definitionIndex;
        std::unordered_map<std::string, Default> defaults;
        std::vector<MultiplexValues> multiplexValues;
        std::size_t lineNumber = 0;
        const auto warn = [this, &lineNumber](const char* what, const std::string& text) {
            mWarnings.push_back("line " + std::to_string(lineNumber) + ": " + what + ": " + text);
        };

        std::string line;
        LineSplitter lines(stream);
        while (lines.next(line)) {
            ++lineNumber;
            if (skipped(line))
                continue;
            try {
                LineReader reader(line);
                switch (keywordOf(reader.token())) {
                case VERSION:
                    if (!haveVersion) {
                        haveVersion = true;
                        mVersion = dropEnds(reader.token(), 1, 1);
                    }
                    break;
                case BS:
                    if (!haveBusConfig) {
                        haveBusConfig = true;
                        mBusConfig = reader.token();
                    }
                    break;
                case BU:
                    if (!haveNodes) {
                        haveNodes = true;
                        for (std::string name = reader.token(); !name.empty();
                             name = reader.token())
                            mBusNodes.emplace_back(std::move(name));
                    }
                    break;
                case BO:
                    saveMsg(open, openLine);
                    open.emplace(std::move(line));
                    openLine = lineNumber;
                    // Never stored (saveMsg). The pseudo-message that holds the signals of no
                    // message goes quietly; any other is a message the user may look for.
                    if (open->getId() > MAX_CAN_ID && open->getDbcId() != UNASSIGNED_SIGNALS_ID) {
                        const std::string what = "message \"" + open->getName()
                            + "\" dropped with its signals: its identifier "
                            + std::to_string(open->getDbcId())
                            + " has more than the 29 bits of a CAN identifier";
                        warn(what.c_str(), open->getDbcText());
                        mLeftOut.push_back({ open->getName(), open->getDbcId(), lineNumber });
                    }
                    break;
                case SG: {
                    if (!open)
                        throw DbcParseException("signal outside a message");
                    Signl signal(std::move(line));
                    if (signal.mBareIndicator)
                        warn("multiplex indicator \"m\" without a value read as the multiplexer "
                             "\"M\"",
                            signal.getDbcText());
                    const std::string name = signal.getName();
                    const std::string text = signal.getDbcText();
                    if (!open->addSignl(std::move(signal))) {
                        // The first signal of a name stays.
                        const std::string what = "signal \"" + name + "\" of message \""
                            + open->getName()
                            + "\" dropped: a signal of that name stands before it";
                        warn(what.c_str(), text);
                    }
                    break;
                }
                case CM: {
                    saveMsg(open, openLine);
                    const std::string object = reader.token();
                    if (object == "BU_")
                        nodeComments.emplace_back(std::move(line));
                    else if (object == "BO_")
                        messageComments.emplace_back(std::move(line));
                    else if (object == "SG_")
                        signalComments.emplace_back(std::move(line));
                    break;
                }
                case BA_DEF: {
                    saveMsg(open, openLine);
                    std::string name = reader.token();
                    if (name == "BU_" || name == "BO_" || name == "SG_" || name == "EV_")
                        name = reader.token();
                    const std::optional<AttributeType> kind = attributeKind(reader.token());
                    if (!kind)
                        break;
                    const auto [entry, added] =
                        definitionIndex.try_emplace(name, definitions.size());
                    if (added)
                        definitions.push_back(
                            { *kind, std::move(name), std::move(line), lineNumber });
                    else
                        definitions[entry->second] = { *kind, std::move(name), std::move(line),
                            lineNumber };
                    break;
                }
                case BA_DEF_DEF: {
                    saveMsg(open, openLine);
                    std::string name = reader.token();
                    if (!name.empty())
                        defaults[std::move(name)] = { std::move(line), lineNumber };
                    break;
                }
                case VAL:
                case BA:
                    saveMsg(open, openLine);
                    break;
                case SIG_VALTYPE: {
                    // A bare keyword, as in the keyword list of a blank-indented "NS_ :" block.
                    const std::string idText = reader.token();
                    if (idText.empty())
                        break;
                    saveMsg(open, openLine);
                    const unsigned id = Message::idFromDbc(toUnsigned(idText));
                    const std::string signal = reader.token();
                    reader.token();
                    const std::string rest = reader.rest();
                    const auto message = mMessages.find(id);
                    if (message == mMessages.end())
                        break;
                    const auto target = message->second.mSignals.find(signal);
                    if (target != message->second.mSignals.end())
                        target->second.setValueType(toUnsigned(rest.substr(0, rest.find(';'))));
                    break;
                }
                case SG_MUL_VAL: {
                    // A bare keyword, as in the keyword list of a blank-indented "NS_ :" block.
                    const std::string idText = reader.token();
                    if (idText.empty())
                        break;
                    MultiplexValues record;
                    record.signal = reader.token();
                    record.multiplexer = reader.token();
                    std::optional<std::vector<MultiplexRange>> ranges;
                    if (wholeNumber(idText, record.id) && !reader.failed())
                        ranges = multiplexRanges(reader.rest());
                    if (!ranges) {
                        // Files that only lack a readable extension of their multiplexing still
                        // load.
                        warn("multiplexer values not read", line);
                        break;
                    }
                    record.ranges = std::move(*ranges);
                    multiplexValues.push_back(std::move(record));
                    break;
                }
                case OTHER:
                    break;
                }
            } catch (...) {
                rethrowAtLine(lineNumber);
            }
        }
        saveMsg(open, openLine);
        if (stream.bad())
            throw DbcReadException("read error");
        linkMultiplexers(multiplexValues);

        // Comments and defaults may stand anywhere in the file: link them now.
        std::unordered_map<std::string, std::vector<BusNode*>> nodesByName;
        for (BusNode& node : mBusNodes)
            nodesByName[node.mName].push_back(&node);
        for (const BusNodeComment& comment : nodeComments) {
            const auto nodes = nodesByName.find(comment.getNodeName());
            if (nodes == nodesByName.end())
                continue;
            const auto text = std::make_shared<const std::string>(comment.getComment());
            for (BusNode* node : nodes->second)
                node->mComment = text;
        }
        for (const MessageComment& comment : messageComments) {
            const auto message = mMessages.find(Message::idFromDbc(comment.getMsgId()));
            if (message != mMessages.end())
                message->second.mComment = comment.getComment();
        }
        for (const SignlComment& comment : signalComments) {
            const auto message = mMessages.find(Message::idFromDbc(comment.getMsgId()));
            if (message == mMessages.end())
                continue;
            const auto signal = message->second.mSignals.find(comment.getSignlName());
            if (signal != message->second.mSignals.end())
                signal->second.mComment = comment.getComment();
        }
        mAttributes.reserve(definitions.size());
        for (Definition& definition : definitions) {
            const auto found = defaults.find(definition.name);
            std::string defaultLine = found == defaults.end() ? std::string() : found->second.line;
            try {
                mAttributes.push_back(makeAttribute(
                    definition.kind, std::string(definition.line), std::move(defaultLine)));
            } catch (...) {
                // The definition alone tells whose line it was.
                std::size_t at = definition.lineNumber;
                if (found != defaults.end()) {
                    try {
                        makeAttribute(definition.kind, std::move(definition.line), std::string());
                        at = found->second.lineNumber;
                    } catch (...) {
                    }
                }
                rethrowAtLine(at);
            }
        }
    } catch (const std::bad_alloc&) {
        throw DbcReadException("not enough memory");
    }
}

void Database::linkMultiplexers(const std::vector<MultiplexValues>& records)
{
    // A record names the multiplexer and the values that switch a multiplexed signal on; the
    // first record of a signal counts, and one that names what its message does not hold, or
    // a signal that has no multiplex value, belongs to nothing.
    for (const MultiplexValues& record : records) {
        const auto message = mMessages.find(Message::idFromDbc(record.id));
        if (message == mMessages.end())
            continue;
        auto& signalMap = message->second.mSignals;
        const auto signal = signalMap.find(record.signal);
        if (signal == signalMap.end() || !signal->second.mMultiplexId
            || !signal->second.mMultiplexRanges.empty() || record.multiplexer == record.signal
            || signalMap.count(record.multiplexer) == 0)
            continue;
        signal->second.mMultiplexerName = record.multiplexer;
        signal->second.mMultiplexRanges = record.ranges;
    }

    // Without a record a multiplexed signal belongs to the message's multiplexer "M" (the first
    // by name), unless the message has exactly one multiplexer that is multiplexed itself
    // ("m<value>M"): the signals below such a one are switched by its value, never by the
    // top one's.
    for (auto& entry : mMessages) {
        auto& signalMap = entry.second.mSignals;
        const std::string* top = nullptr;
        const std::string* nested = nullptr;
        std::size_t nestedCount = 0;
        for (const auto& [name, signal] : signalMap) {
            if (signal.mMultiplexer && (top == nullptr || name < *top))
                top = &name;
            if (signal.mNestedMultiplexer) {
                nested = &name;
                ++nestedCount;
            }
        }
        for (auto& [name, signal] : signalMap) {
            if (!signal.mMultiplexId || !signal.mMultiplexRanges.empty())
                continue;
            if (!signal.mNestedMultiplexer && nestedCount == 1)
                signal.mMultiplexerName = *nested;
            else if (top != nullptr)
                signal.mMultiplexerName = *top;
        }
    }
}

std::vector<const BusNode*> Database::getBusNodes() const
{
    std::vector<const BusNode*> nodes;
    nodes.reserve(mBusNodes.size());
    for (const BusNode& node : mBusNodes)
        nodes.push_back(&node);
    return nodes;
}

std::unordered_map<unsigned, const Message*> Database::getMessages() const
{
    std::unordered_map<unsigned, const Message*> messages;
    messages.reserve(mMessages.size());
    for (const auto& [id, message] : mMessages)
        messages.emplace(id, &message);
    return messages;
}

std::vector<const Attribute*> Database::getAttributeDefinitions() const
{
    std::vector<const Attribute*> attributes;
    attributes.reserve(mAttributes.size());
    for (const auto& attribute : mAttributes)
        attributes.push_back(attribute.get());
    return attributes;
}

void Database::deleteMessage(unsigned id)
{
    mMessages.erase(id);
}

void Database::deleteSignal(unsigned id, std::string name)
{
    const auto message = mMessages.find(id);
    if (message != mMessages.end())
        message->second.deleteSignl(std::move(name));
}

std::unordered_map<unsigned, MessageTranscoder> Database::getTranscoders()
{
    std::unordered_map<unsigned, MessageTranscoder> transcoders;
    for (auto& [id, message] : mMessages)
        transcoders.emplace(id, MessageTranscoder(&message));
    return transcoders;
}

void Database::generate(std::ostream& stream) const
{
    stream << "VERSION \"" << mVersion << "\"\n\n\n";
    stream << "NS_ :\n";
    for (const std::string_view keyword : NAMESPACE_KEYWORDS)
        stream << '\t' << keyword << '\n';
    stream << '\n';
    stream << "BS_: " << mBusConfig << "\n\n";
    stream << "BU_: ";
    for (std::size_t i = 0; i < mBusNodes.size(); ++i)
        stream << (i > 0 ? " " : "") << mBusNodes[i].getName();
    stream << "\n\n\n";

    for (const auto& entry : mMessages) {
        const Message& message = entry.second;
        writeRecord(stream, message.getDbcText());
        for (const auto& signal : message.mSignals)
            writeRecord(stream, signal.second.getDbcText());
        stream << '\n';
    }

    // The comments are composed one at a time, in the order the nodes and messages were
    // written: a comment shared by many nodes of one name is never held many times over.
    for (const BusNode& node : mBusNodes) {
        if (node.getComment() != nullptr)
            writeRecord(stream,
                BusNodeComment(node.getName(), std::string(*node.getComment())).getDbcText());
    }
    for (const auto& entry : mMessages) {
        const Message& message = entry.second;
        if (message.getComment() != nullptr)
            writeRecord(stream,
                MessageComment(message.getDbcId(), std::string(*message.getComment()))
                    .getDbcText());
    }
    for (const auto& entry : mMessages) {
        const Message& message = entry.second;
        for (const auto& [name, signal] : message.mSignals) {
            if (signal.getComment() != nullptr)
                writeRecord(stream,
                    SignlComment(
                        message.getDbcId(), std::string(name), std::string(*signal.getComment()))
                        .getDbcText());
        }
    }

    // The multiplexer values as read, so that extended multiplexing survives writing.
    for (const auto& entry : mMessages) {
        const Message& message = entry.second;
        for (const auto& [name, signal] : message.mSignals) {
            if (signal.mMultiplexRanges.empty() || !signal.mMultiplexerName)
                continue;
            stream << "SG_MUL_VAL_ " << message.getDbcId() << ' ' << name << ' '
                   << *signal.mMultiplexerName << ' ';
            for (std::size_t i = 0; i < signal.mMultiplexRanges.size(); ++i)
                stream << (i > 0 ? ", " : "") << signal.mMultiplexRanges[i].from << '-'
                       << signal.mMultiplexRanges[i].to;
            stream << ";\n";
        }
    }
}

void Database::writeDbcToStream(std::ostream& stream) const
{
    if (!stream)
        throw DbcWriteException();
    generate(stream);
    stream.flush();
    if (!stream)
        throw DbcWriteException();
}

void Database::writeDbcToFile(const std::string& path) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target(path);
    // A link stays a link: the file it points to is replaced.
    if (fs::is_symlink(target, error)) {
        const fs::path resolved = fs::canonical(target, error);
        if (!error)
            target = resolved;
    }
    if (!target.has_filename() || fs::is_directory(target, error))
        throw DbcWriteException();

    std::ostringstream text;
    generate(text);

    std::string temporary;
    int fd = createTemporary(target, temporary);
    if (fd < 0)
        throw DbcWriteException();
    const auto fail = [&]() {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw DbcWriteException();
    };
    if (!writeAll(fd, text.str()))
        fail();
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        fail();
    if (::fsync(fd) != 0)
        fail();
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        fail();
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail();
}

} // namespace AS::CAN::DbcLoader
