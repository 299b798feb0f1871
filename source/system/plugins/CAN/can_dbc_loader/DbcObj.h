#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace AS::CAN::DbcLoader {

// The record keywords, compared exactly with the first token of a line.
inline constexpr std::array<std::string_view, 11> PREAMBLES { "VERSION", "BS_:", "BU_:", "BO_",
    "SG_", "CM_", "VAL_", "BA_DEF_", "BA_DEF_DEF_", "BA_", "SIG_VALTYPE_" };

// The largest 29-bit identifier; a message with a larger identifier is not stored.
inline constexpr unsigned MAX_CAN_ID = 0x1FFFFFFF;

// DBC files mark an extended (29-bit) identifier by setting this bit of the written number.
inline constexpr unsigned EXTENDED_ID_FLAG = 0x80000000;

// The written identifier of the pseudo-message "VECTOR__INDEPENDENT_SIG_MSG" that DBC tools put
// the signals of no message under: no message of the bus.
inline constexpr unsigned UNASSIGNED_SIGNALS_ID = 0xC0000000;

// Frame length in bytes for the data length codes 0 to 15 (the CAN FD coding).
inline constexpr std::array<unsigned char, 16> DLC_LENGTH { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20,
    24, 32, 48, 64 };

// Base of every DBC record: the record's text, either the line it was read from (without its
// line end) or the record composed from its values (ending with a line end).
class DbcObj
{
public:
    virtual ~DbcObj();

    // Composes the record from the values and keeps it as the text.
    virtual void generateText() = 0;
    // Reads the values from the text.
    virtual void parse() = 0;

    const std::string& getDbcText() const { return mText; }

protected:
    DbcObj() = default;
    explicit DbcObj(std::string&& text)
        : mText(std::move(text))
    {
    }
    DbcObj(const DbcObj&) = default;
    DbcObj(DbcObj&&) = default;
    DbcObj& operator=(const DbcObj&) = default;
    DbcObj& operator=(DbcObj&&) = default;

    std::string mText;
};

// Attribute values by name, for the records that can carry them. Attribute values ("BA_") are
// not read, so nothing fills it.
class AttrObj
{
protected:
    std::unordered_map<std::string, std::string> mAttributes;
};

} // namespace AS::CAN::DbcLoader
