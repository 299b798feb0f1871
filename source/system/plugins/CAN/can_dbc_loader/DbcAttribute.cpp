#include "DbcAttribute.h"

#include "DbcText.h"

namespace AS::CAN::DbcLoader {

using namespace detail;

namespace {

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A quoted text value with an optional ";" attached, without its quotes; none for a bare ";".
std::optional<std::string> quotedValue(const std::string& token)
{
    const std::string value = dropSemicolon(token);
    if (value.empty())
        return std::nullopt;
    return dropEnds(value, 1, 1);
}

} // namespace

Attribute::Attribute(std::string&& definition, std::string&& defaultLine)
    : DbcObj(std::move(definition))
    , mDefaultText(std::move(defaultLine))
{
}

Attribute::Attribute(std::string&& name, DbcObjType type)
    : mName(std::move(name))
    , mObjType(type)
{
}

Attribute::~Attribute() = default;

void Attribute::parse()
{
    // "BA_DEF_" and the blank after it.
    LineReader reader(mText, 8);
    std::string token = reader.token();
    if (token == "EV_") {
        mObjType = DbcObjType::EnvironmentVariable;
        return;
    }
    if (token == "BO_" || token == "BU_" || token == "SG_") {
        mObjType = token == "BO_" ? DbcObjType::Message
            : token == "BU_"      ? DbcObjType::BusNode
                                  : DbcObjType::Signal;
        token = reader.token();
    }
    mName = dropEnds(token, 1, 1);
    // The value type chose the class already.
    reader.token();
    parseTypeSpecificValues(reader);
    if (!mDefaultText.empty())
        parseDefaultValue();
}

void Attribute::generateText()
{
    std::string object;
    switch (mObjType) {
    case DbcObjType::Message:
        object = "BO_ ";
        break;
    case DbcObjType::Signal:
        object = "SG_ ";
        break;
    case DbcObjType::BusNode:
        object = "BU_ ";
        break;
    default:
        break;
    }
    mText = "BA_DEF_ " + object + quoted(mName) + " " + generateTypeSpecificText() + ";\n";
    generateDefaultValueText();
}

std::string Attribute::defaultValueToken() const
{
    // "BA_DEF_DEF_" and the blank after it, then the name, which nothing compares.
    LineReader reader(mDefaultText, 12);
    reader.token();
    const std::string first = reader.token();
    const std::string second = reader.token();
    const std::string value = second.empty() ? first : second;
    return value == ";" ? std::string() : value;
}

void Attribute::setDefaultRecord(const std::optional<std::string>& value)
{
    mDefaultText = value ? "BA_DEF_DEF_ " + quoted(mName) + *value + ";\n" : std::string();
}

// Enumerations

EnumAttribute::EnumAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    parse();
}

EnumAttribute::EnumAttribute(std::string&& name, DbcObjType&& type,
    std::vector<std::string>&& values, std::string* defaultValue)
    : Attribute(std::move(name), type)
    , mValues(std::move(values))
{
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

std::vector<const std::string*> EnumAttribute::getEnumValues() const
{
    std::vector<const std::string*> values;
    values.reserve(mValues.size());
    for (const std::string& value : mValues)
        values.push_back(&value);
    return values;
}

void EnumAttribute::parseTypeSpecificValues(LineReader& reader)
{
    const std::string list = reader.token();
    if (list.empty())
        return;
    if (list.find(',') == std::string::npos) {
        // The opening quote, and the closing quote with ";".
        mValues.push_back(dropEnds(list, 1, 2));
        return;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(',', start);
        const std::string part =
            dropSemicolon(list.substr(start, end == std::string::npos ? end : end - start));
        mValues.push_back(part.empty() ? part : dropEnds(part, 1, 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void EnumAttribute::parseDefaultValue()
{
    mDefault = quotedValue(defaultValueToken());
}

std::string EnumAttribute::generateTypeSpecificText() const
{
    std::string text = "ENUM ";
    for (std::size_t i = 0; i < mValues.size(); ++i)
        text += (i > 0 ? "," : "") + quoted(mValues[i]);
    return text;
}

void EnumAttribute::generateDefaultValueText()
{
    setDefaultRecord(
        mDefault ? std::optional<std::string>(" ENUM " + quoted(*mDefault)) : std::nullopt);
}

// Floats

FloatAttribute::FloatAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    parse();
}

FloatAttribute::FloatAttribute(
    std::string&& name, DbcObjType&& type, float min, float max, float* defaultValue)
    : Attribute(std::move(name), type)
    , mMin(min)
    , mMax(max)
{
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

void FloatAttribute::parseTypeSpecificValues(LineReader& reader)
{
    mMin = toFloat(reader.token());
    mMax = toFloat(dropLast(reader.token()));
}

void FloatAttribute::parseDefaultValue()
{
    const std::string value = defaultValueToken();
    if (!value.empty())
        mDefault = toFloat(value);
}

std::string FloatAttribute::generateTypeSpecificText() const
{
    return "FLOAT " + formatNumber(mMin) + " " + formatNumber(mMax);
}

void FloatAttribute::generateDefaultValueText()
{
    setDefaultRecord(
        mDefault ? std::optional<std::string>(" FLOAT " + formatNumber(*mDefault)) : std::nullopt);
}

// Integers

IntAttribute::IntAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    parse();
}

IntAttribute::IntAttribute(
    std::string&& name, DbcObjType&& type, int min, int max, int* defaultValue)
    : Attribute(std::move(name), type)
    , mMin(min)
    , mMax(max)
{
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

void IntAttribute::parseTypeSpecificValues(LineReader& reader)
{
    mMin = toInt(reader.token());
    mMax = toInt(dropLast(reader.token()));
}

void IntAttribute::parseDefaultValue()
{
    const std::string value = defaultValueToken();
    if (!value.empty())
        mDefault = toInt(value);
}

std::string IntAttribute::generateTypeSpecificText() const
{
    return "INT " + std::to_string(mMin) + " " + std::to_string(mMax);
}

void IntAttribute::generateDefaultValueText()
{
    setDefaultRecord(
        mDefault ? std::optional<std::string>(" INT " + std::to_string(*mDefault)) : std::nullopt);
}

// Strings

StringAttribute::StringAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    parse();
}

StringAttribute::StringAttribute(std::string&& name, DbcObjType&& type, std::string* defaultValue)
    : Attribute(std::move(name), type)
{
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

void StringAttribute::parseTypeSpecificValues(LineReader&) { }

void StringAttribute::parseDefaultValue()
{
    mDefault = quotedValue(defaultValueToken());
}

std::string StringAttribute::generateTypeSpecificText() const
{
    return "STRING";
}

void StringAttribute::generateDefaultValueText()
{
    setDefaultRecord(mDefault ? std::optional<std::string>(" " + quoted(*mDefault)) : std::nullopt);
}

} // namespace AS::CAN::DbcLoader
