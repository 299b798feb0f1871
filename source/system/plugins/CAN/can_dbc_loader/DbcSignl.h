#pragma once

#include "DbcBusNode.h"
#include "DbcObj.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace AS::CAN::DbcLoader {

// Byte order of a signal: "@0" Motorola (big-endian), "@1" Intel (little-endian).
enum class Order : unsigned char
{
    BigEndian = 0,
    LittleEndian = 1
};

// The multiplexer values from one to another (both included) of an "SG_MUL_VAL_" record.
struct MultiplexRange
{
    unsigned from = 0;
    unsigned to = 0;

    bool operator==(const MultiplexRange& other) const
    {
        return from == other.from && to == other.to;
    }
};

// A signal "SG_" of a message.
//
// Line grammar: "SG_ <name> [M|m<value>|m<value>M] : <start>|<length>@<order><sign>
// (<factor>,<offset>) [<min>|<max>] "<unit>" <receiver>[,<receiver>...]", the keyword after any
// leading white space. The name and the indicator end at white space or at the colon, which may
// follow them without a blank ("m0:"); the unit is the quoted text up to its closing quote and
// may hold blanks ("deg C"). An indicator "m" without a value is read as "M".
// Start bit and length are kept as read (CAN FD frames have bits 0 to 511); factor, offset and
// the range are doubles, so that fine factors keep their precision.
class Signl : public DbcObj, public AttrObj
{
public:
    // Reads the line; throws DbcParseException for a malformed position, scaling or range and
    // the standard conversion errors for malformed numbers.
    explicit Signl(std::string&& line);
    Signl(std::string&& name, bool isMultiplexDef, unsigned multiplexId, std::uint16_t startBit,
        std::uint16_t length, Order order, bool isSigned, double factor, double offset, double min,
        double max, std::string&& unit, std::vector<BusNode>&& receivers,
        std::map<unsigned, std::string>&& valueDescriptions);

    Signl(const Signl&) = default;
    Signl(Signl&&) = default;
    Signl& operator=(const Signl&) = default;
    Signl& operator=(Signl&&) = default;
    ~Signl() override;

    void generateText() override;
    void parse() override;

    std::string getName() const { return mName; }
    std::string getUnit() const { return mUnit; }
    bool isMultiplexDef() const { return mMultiplexer; }
    bool isSigned() const { return mSigned; }
    // Null when the signal is not multiplexed.
    const unsigned* getMultiplexId() const { return mMultiplexId ? &*mMultiplexId : nullptr; }
    // "m<value>M": multiplexed itself and the multiplexer of other signals of its message.
    bool isNestedMultiplexer() const { return mNestedMultiplexer; }
    // The signal of the same message whose value switches this one on; null when the signal is
    // not multiplexed or its message has no multiplexer for it. The database sets it once the
    // whole file is read.
    const std::string* getMultiplexerName() const
    {
        return mMultiplexerName ? &*mMultiplexerName : nullptr;
    }
    // The multiplexer values at which the signal is present, as its "SG_MUL_VAL_" record gives
    // them; empty without such a record, when its multiplex value alone switches it on.
    const std::vector<MultiplexRange>& getMultiplexRanges() const { return mMultiplexRanges; }
    std::uint16_t getStartBit() const { return mStartBit; }
    std::uint16_t getLength() const { return mLength; }
    Order getEndianness() const { return mOrder; }
    double getFactor() const { return mFactor; }
    double getOffset() const { return mOffset; }
    double getMinVal() const { return mMin; }
    double getMaxVal() const { return mMax; }
    std::vector<const BusNode*> getReceivingNodes() const;
    std::map<unsigned, const std::string*> getValueDescriptions() const;
    // 1: the raw bits are an IEEE 754 single, 2: a double, anything else: an integer.
    void setValueType(unsigned type) { mValueType = type; }
    unsigned getValueType() const { return mValueType; }
    // Null when the signal has no comment.
    const std::string* getComment() const { return mComment ? &*mComment : nullptr; }

private:
    friend class Database;

    std::string mName;
    bool mMultiplexer = false;
    std::optional<unsigned> mMultiplexId;
    std::uint16_t mStartBit = 0;
    std::uint16_t mLength = 0;
    Order mOrder = Order::BigEndian;
    bool mSigned = false;
    double mFactor = 0;
    double mOffset = 0;
    double mMin = 0;
    double mMax = 0;
    std::string mUnit;
    std::vector<BusNode> mReceivers;
    std::map<unsigned, std::string> mValueDescriptions;
    std::optional<std::string> mComment;
    unsigned mValueType = 0;
    bool mNestedMultiplexer = false;
    // The indicator was "m" alone (read as "M"); the database warns about the line.
    bool mBareIndicator = false;
    std::optional<std::string> mMultiplexerName;
    std::vector<MultiplexRange> mMultiplexRanges;
};

} // namespace AS::CAN::DbcLoader
