// Any bytes as a DBC file (stream constructor): reading either builds a database or ends in one
// of the reader's own exceptions; every database is written back as DBC text, and that text
// read again gives the same messages, signals, nodes and comments.

#include "can_dbc_loader/DbcLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

using namespace AS::CAN::DbcLoader;

namespace {

// Keeps what is written up to a limit and only counts the rest, so that a database whose text
// grows large (one comment shared by thousands of nodes of one name) is still written whole.
class BoundedBuffer : public std::streambuf
{
public:
    static constexpr std::size_t LIMIT = 1 << 22;

    bool complete() const { return mTotal <= LIMIT; }
    const std::string& text() const { return mText; }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        const std::size_t n = static_cast<std::size_t>(count);
        if (mTotal + n <= LIMIT)
            mText.append(data, n);
        mTotal += n;
        return count;
    }

private:
    std::string mText;
    std::size_t mTotal = 0;
};

std::uint64_t bits(double value)
{
    std::uint64_t result = 0;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

std::string comment(const std::string* text)
{
    return text == nullptr ? std::string("-") : "+" + *text;
}

// What writing keeps: version, bus configuration, nodes, messages and signals with every value
// of their lines and their multiplexers, and the comments. (Value types and attribute
// definitions are not written.)
std::vector<std::string> written(const Database& db)
{
    std::vector<std::string> lines;
    lines.push_back(db.getVersion());
    lines.push_back(db.getBusConfig());
    for (const BusNode* node : db.getBusNodes())
        lines.push_back("BU " + node->getName() + comment(node->getComment()));
    for (const auto& [id, message] : db.getMessages()) {
        std::ostringstream out;
        out << "BO " << id << ' ' << message->isExtended() << ' ' << message->getName() << ' '
            << int(message->getDlc()) << ' ' << message->getTransmittingNode().getName() << ' '
            << comment(message->getComment());
        lines.push_back(out.str());
        for (const auto& [name, item] : message->getSignls()) {
            std::ostringstream sg;
            sg << "SG " << id << ' ' << name << ' ' << item->isMultiplexDef() << ' '
               << (item->getMultiplexId() ? std::to_string(*item->getMultiplexId()) : "-") << ' '
               << item->getStartBit() << ' ' << item->getLength() << ' '
               << int(item->getEndianness()) << ' ' << item->isSigned() << ' '
               << bits(item->getFactor()) << ' ' << bits(item->getOffset()) << ' '
               << bits(item->getMinVal()) << ' ' << bits(item->getMaxVal()) << ' '
               << item->getUnit() << ' ';
            for (const BusNode* node : item->getReceivingNodes())
                sg << node->getName() << ',';
            sg << ' ' << comment(item->getComment()) << ' ' << item->isNestedMultiplexer() << ' '
               << comment(item->getMultiplexerName()) << ' ';
            for (const MultiplexRange& range : item->getMultiplexRanges())
                sg << range.from << '-' << range.to << ',';
            lines.push_back(sg.str());
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A comment that the text format can carry back: DBC text has no escape for a double quote, and
// a carriage return outside double quotes ends a line, so a comment holding a carriage return
// after an odd number of double quotes (which a reader can only take from a malformed comment
// line, one whose text does not begin with its quote) comes back cut there.
bool carriable(const std::string* text)
{
    if (text == nullptr)
        return true;
    bool quoted = true;
    for (char c : *text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '\r' && !quoted)
            return false;
    }
    return true;
}

bool carriable(const Database& db)
{
    for (const BusNode* node : db.getBusNodes()) {
        if (!carriable(node->getComment()))
            return false;
    }
    for (const auto& [id, message] : db.getMessages()) {
        if (!carriable(message->getComment()))
            return false;
        for (const auto& [name, item] : message->getSignls()) {
            if (!carriable(item->getComment()))
                return false;
        }
    }
    return true;
}

// Reads every value the getters give, so that the sanitizers see each of them.
void touch(Database& db)
{
    std::size_t sum = db.getVersion().size() + db.getBusConfig().size();
    for (const BusNode* node : db.getBusNodes())
        sum += node->getName().size() + (node->getComment() ? node->getComment()->size() : 0);
    for (const auto& [id, message] : db.getMessages()) {
        sum += id + message->getLength() + message->getDbcId();
        for (const auto& [name, item] : message->getSignls()) {
            sum += item->getStartBit() + item->getLength() + item->getValueType();
            sum += static_cast<std::size_t>(item->getFactor() != item->getOffset());
            sum += item->getReceivingNodes().size() + item->getUnit().size();
            if (item->getMultiplexId() != nullptr)
                sum += *item->getMultiplexId();
            if (item->getMultiplexerName() != nullptr)
                sum += item->getMultiplexerName()->size();
            for (const MultiplexRange& range : item->getMultiplexRanges())
                sum += range.to - range.from;
        }
    }
    for (const Attribute* attribute : db.getAttributeDefinitions())
        sum += attribute->getName().size() + attribute->getDefaultValueDbcText().size();
    for (const std::string& warning : db.getWarnings())
        sum += warning.size();
    for (auto& [id, transcoder] : db.getTranscoders()) {
        TranscodeError error(TranscodeErrorType::None, std::string());
        std::vector<std::uint8_t> bytes = transcoder.encode(&error);
        if (bytes.size() != transcoder.getMessageDef()->getLength())
            __builtin_trap();
        transcoder.decode(std::move(bytes), &error);
    }
    if (sum == 0x5EED)
        __builtin_trap();
}

bool expectedFailure(const std::exception& error)
{
    return dynamic_cast<const DbcParseException*>(&error) != nullptr
        || dynamic_cast<const DbcReadException*>(&error) != nullptr
        || dynamic_cast<const std::invalid_argument*>(&error) != nullptr
        || dynamic_cast<const std::out_of_range*>(&error) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::optional<Database> db;
    try {
        db.emplace(in);
    } catch (const std::exception& error) {
        if (!expectedFailure(error))
            __builtin_trap();
        return 0;
    }
    touch(*db);

    // Writing into a good stream and reading the text back never fails and gives what was
    // written, where the text can carry it (the rest of such a comment comes back as lines of
    // their own, which may well not read).
    if (!carriable(*db))
        return 0;
    try {
        BoundedBuffer buffer;
        std::ostream out(&buffer);
        db->writeDbcToStream(out);
        if (!buffer.complete())
            return 0;
        std::istringstream again(buffer.text());
        const Database back(again);
        if (written(back) != written(*db))
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
