/*
 * Reads a signal line "SG_" into its name, multiplex role, bit position, scaling, range, unit and
 * receivers, or composes that line from the values. parse takes the fields in line order, each
 * from the next token of one LineReader, and throws DbcParseException at the first field out of
 * form. The getters return pointers into the signal's own members.
 */
#include "DbcSignl.h"

#include "DbcExceptions.h"
#include "DbcText.h"

namespace AS::CAN::DbcLoader {

using namespace detail;

namespace {

// Node name written when a signal has no receivers, and skipped inside a comma-separated receiver
// list.
const char* const NO_NODE = "Vector__XXX";

} // namespace

Signl::Signl(std::string&& line)
    : DbcObj(std::move(line))
{
    parse();
}

Signl::Signl(std::string&& name, bool isMultiplexDef, unsigned multiplexId, std::uint16_t startBit,
    std::uint16_t length, Order order, bool isSigned, double factor, double offset, double min,
    double max, std::string&& unit, std::vector<BusNode>&& receivers,
    std::map<unsigned, std::string>&& valueDescriptions)
    : mName(std::move(name))
    , mMultiplexer(isMultiplexDef)
    , mMultiplexId(multiplexId)
    , mStartBit(startBit)
    , mLength(length)
    , mOrder(order)
    , mSigned(isSigned)
    , mFactor(factor)
    , mOffset(offset)
    , mMin(min)
    , mMax(max)
    , mUnit(std::move(unit))
    , mReceivers(std::move(receivers))
    , mValueDescriptions(std::move(valueDescriptions))
{
    generateText();
}

Signl::~Signl() = default;

void Signl::parse()
{
    // The keyword, after whatever white space the file indents it with.
    LineReader reader(mText);
    reader.token();
    mName = reader.tokenUntil(':');
    if (mName.empty())
        throw DbcParseException("signal without a name");

    // The token before the colon is empty when the colon follows the name, "M" for the
    // multiplexer, or "m" with a value, as in "m12" (multiplex id 12). A longer one ending in "M",
    // such as "m3M", also marks a nested multiplexer.
    const std::string indicator = reader.tokenUntil(':');
    if (indicator == "M") {
        mMultiplexer = true;
    } else if (indicator == "m") {
        // Some files mark the multiplexer so; nothing else can be meant without a value.
        mMultiplexer = true;
        mBareIndicator = true;
    } else if (!indicator.empty()) {
        mMultiplexId = toUnsigned(dropEnds(indicator, 1, 0));
        mNestedMultiplexer = indicator.size() > 2 && indicator.back() == 'M';
    }
    reader.skipChar(':');

    const std::string position = reader.token();
    const std::size_t bar = position.find('|');
    // For "8|16@1-", bar is 1 and at is 4, so the start bit is "8" and the length "16"; then "1"
    // gives little endian and "-" gives signed. The '@' is looked for only after the bar.
    const std::size_t at = bar == std::string::npos ? bar : position.find('@', bar + 1);
    if (at == std::string::npos)
        throw DbcParseException("signal position not of the form start|length@order");
    mStartBit = toUnsigned16(position.substr(0, bar));
    mLength = toUnsigned16(position.substr(bar + 1, at - bar - 1));
    // The size checks keep a position that ends at '@' from being read past its end.
    if (at + 1 >= position.size() || (position[at + 1] != '0' && position[at + 1] != '1'))
        throw DbcParseException("signal byte order neither 0 nor 1");
    mOrder = position[at + 1] == '1' ? Order::LittleEndian : Order::BigEndian;
    if (at + 2 >= position.size() || (position[at + 2] != '+' && position[at + 2] != '-'))
        throw DbcParseException("signal sign neither + nor -");
    mSigned = position[at + 2] == '-';

    const std::string scaling = reader.token();
    const std::size_t comma = scaling.find(',');
    if (comma == std::string::npos)
        throw DbcParseException("signal scaling not of the form (factor,offset)");
    // For "(0.5,-40)" the comma is at 4, so the factor is "0.5" from after the parenthesis and the
    // offset is "-40" with the closing parenthesis dropped; the comma > 0 test keeps comma - 1
    // from wrapping.
    mFactor = toDouble(comma > 0 ? scaling.substr(1, comma - 1) : std::string());
    mOffset = toDouble(dropLast(scaling.substr(comma + 1)));

    const std::string range = reader.token();
    const std::size_t separator = range.find('|');
    if (separator == std::string::npos)
        throw DbcParseException("signal range not of the form [minimum|maximum]");
    // A range such as "[0|100]" splits the same way at the bar, with its brackets dropped.
    mMin = toDouble(separator > 0 ? range.substr(1, separator - 1) : std::string());
    mMax = toDouble(dropLast(range.substr(separator + 1)));

    // When the unit is not a quoted text, the bare token loses its first and last characters, and
    // a token of two characters or fewer gives an empty unit.
    if (!reader.quoted(mUnit)) {
        const std::string unit = reader.token();
        mUnit = unit.size() > 2 ? dropEnds(unit, 1, 1) : std::string();
    }

    const std::string receivers = reader.token();
    if (receivers.empty())
        return;
    // A single name is kept as written, without being compared with the placeholder.
    if (receivers.find(',') == std::string::npos) {
        mReceivers.emplace_back(std::string(receivers));
        return;
    }
    // For "ECU1,Vector__XXX,ECU2" the loop keeps ECU1 and ECU2; npos as the length takes the last
    // part.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = receivers.find(',', start);
        std::string part = receivers.substr(start, end == std::string::npos ? end : end - start);
        if (part != NO_NODE)
            mReceivers.emplace_back(std::move(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void Signl::generateText()
{
    std::string text = " SG_ " + mName;
    // A multiplexer is written as "M" whatever indicator it was read with, so a bare "m" comes
    // back as "M"; otherwise a multiplex id gives "m" and its value.
    if (mMultiplexer)
        text += " M";
    else if (mMultiplexId)
        text += " m" + std::to_string(*mMultiplexId);
    text += " : " + std::to_string(mStartBit) + "|" + std::to_string(mLength) + "@"
        + (mOrder == Order::LittleEndian ? "1" : "0") + (mSigned ? "-" : "+");
    text += " (" + formatNumber(mFactor) + "," + formatNumber(mOffset) + ") [" + formatNumber(mMin)
        + "|" + formatNumber(mMax) + "] \"" + mUnit + "\" ";
    if (mReceivers.empty()) {
        text += NO_NODE;
    } else {
        for (std::size_t i = 0; i < mReceivers.size(); ++i)
            text += (i > 0 ? "," : "") + mReceivers[i].getName();
    }
    text += "\n";
    mText = std::move(text);
}

std::vector<const BusNode*> Signl::getReceivingNodes() const
{
    // The pointers stay valid while this signal lives and its receivers are not changed.
    std::vector<const BusNode*> nodes;
    nodes.reserve(mReceivers.size());
    for (const BusNode& node : mReceivers)
        nodes.push_back(&node);
    return nodes;
}

std::map<unsigned, const std::string*> Signl::getValueDescriptions() const
{
    std::map<unsigned, const std::string*> descriptions;
    for (const auto& [value, text] : mValueDescriptions)
        descriptions.emplace(value, &text);
    return descriptions;
}

} // namespace AS::CAN::DbcLoader
