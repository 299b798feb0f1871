/*
 * Reads and writes DBC attribute definitions, each paired with its default line. Attribute::parse
 * reads the "BA_DEF_" line and hands what follows the value type to the subclass. If a default
 * line was given, it then asks the subclass to read that too. generateText goes the other way: it
 * builds the definition from the object kind, the name and the subclass text, then rebuilds the
 * default record. The enumeration, number and string classes differ only in these hooks; integers
 * and floats share one template over a traits struct.
 */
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
    // Takes off the quotes, so "\"On\";" gives On.
    return dropEnds(value, 1, 1);
}

} // namespace

// Keeps both lines as given. The subclass constructor calls parse, because a call from here would
// reach the pure virtual hooks.
Attribute::Attribute(std::string&& definition, std::string&& defaultLine)
    : DbcObj(std::move(definition))
    , mDefaultText(std::move(defaultLine))
{
}

// For attributes built from values; the subclass constructor composes the text.
Attribute::Attribute(std::string&& name, DbcObjType type)
    : mName(std::move(name))
    , mObjType(type)
{
}

Attribute::~Attribute() = default;

void Attribute::parse()
{
    // "BA_DEF_" and the blank after it.
    LineReader reader(mText, indentation(mText) + 8);
    std::string token = reader.token();
    if (token == "EV_") {
        mObjType = DbcObjType::EnvironmentVariable;
        return;
    }
    // With an object keyword, the name is the next token. Without one, mObjType keeps its Network
    // start value.
    if (token == "BO_" || token == "BU_" || token == "SG_") {
        mObjType = token == "BO_" ? DbcObjType::Message
            : token == "BU_"      ? DbcObjType::BusNode
                                  : DbcObjType::Signal;
        token = reader.token();
    }
    // Stores the name without quotes, so "\"Cycle\"" becomes Cycle; generateText and
    // setDefaultRecord add the quotes back.
    mName = dropEnds(token, 1, 1);
    // The value type chose the class already.
    reader.token();
    parseTypeSpecificValues(reader);
    // Without a default line, the subclass default stays unset.
    if (!mDefaultText.empty())
        parseDefaultValue();
}

void Attribute::generateText()
{
    std::string object;
    // Network and environment-variable definitions write no object keyword.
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
    // An integer message attribute Cycle with limits 0 and 1000 gives "BA_DEF_ BO_ \"Cycle\" INT 0
    // 1000;" and a line feed.
    mText = "BA_DEF_ " + object + quoted(mName) + " " + generateTypeSpecificText() + ";\n";
    // Runs after mText is set and changes only mDefaultText.
    generateDefaultValueText();
}

std::string Attribute::defaultValueToken() const
{
    // "BA_DEF_DEF_" and the blank after it, then the name, which nothing compares.
    LineReader reader(mDefaultText, indentation(mDefaultText) + 12);
    reader.token();
    const std::string first = reader.token();
    const std::string second = reader.token();
    // "BA_DEF_DEF_ \"X\" 5;" has no keyword, leaves second empty and yields "5;". "BA_DEF_DEF_
    // \"X\" INT 5;" yields the token after the keyword.
    const std::string value = second.empty() ? first : second;
    return value == ";" ? std::string() : value;
}

void Attribute::setDefaultRecord(const std::optional<std::string>& value)
{
    // The value brings its own leading blank, so " INT 5" gives "BA_DEF_DEF_ \"X\" INT 5;".
    mDefaultText = value ? "BA_DEF_DEF_ " + quoted(mName) + *value + ";\n" : std::string();
}

// Enumerations

EnumAttribute::EnumAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    // Reads here, where a virtual call reaches this class's overrides.
    parse();
}

EnumAttribute::EnumAttribute(std::string&& name, DbcObjType&& type,
    std::vector<std::string>&& values, std::string* defaultValue)
    : Attribute(std::move(name), type)
    , mValues(std::move(values))
{
    // The default is copied; a null pointer leaves none.
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

std::vector<const std::string*> EnumAttribute::getEnumValues() const
{
    std::vector<const std::string*> values;
    values.reserve(mValues.size());
    // The pointers point into mValues and stay valid while this attribute lives and its values are
    // unchanged.
    for (const std::string& value : mValues)
        values.push_back(&value);
    return values;
}

void EnumAttribute::parseTypeSpecificValues(LineReader& reader)
{
    // The whole value list is read as one token, as "\"A\",\"B\";".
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
        // Each part loses a ";" and its quotes: "\"A\",\"B\";" gives A, then B from "\"B\";". An
        // empty part, as between two commas, stays an empty value.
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

// Integers and floats

namespace {

// What differs between the two kinds of numbers: the keyword, reading and writing a value.
template <typename T> struct NumberKind;

template <> struct NumberKind<float>
{
    // What getAttrType reports for this number type.
    static constexpr AttributeType kind = AttributeType::Float;
    static constexpr const char* keyword = "FLOAT";
    static float read(const std::string& text) { return toFloat(text); }
    static std::string write(float value) { return formatNumber(value); }
};

template <> struct NumberKind<std::int32_t>
{
    static constexpr AttributeType kind = AttributeType::Int;
    static constexpr const char* keyword = "INT";
    static std::int32_t read(const std::string& text) { return toInt(text); }
    static std::string write(std::int32_t value) { return std::to_string(value); }
};

} // namespace

template <typename T>
NumberAttribute<T>::NumberAttribute(std::string&& definition, std::string&& defaultLine)
    : Attribute(std::move(definition), std::move(defaultLine))
{
    parse();
}

template <typename T>
NumberAttribute<T>::NumberAttribute(
    std::string&& name, DbcObjType type, T min, T max, T* defaultValue)
    : Attribute(std::move(name), type)
    , mMin(min)
    , mMax(max)
{
    if (defaultValue != nullptr)
        mDefault = *defaultValue;
    generateText();
}

template <typename T> AttributeType NumberAttribute<T>::getAttrType() const
{
    return NumberKind<T>::kind;
}

template <typename T> void NumberAttribute<T>::parseTypeSpecificValues(LineReader& reader)
{
    mMin = NumberKind<T>::read(reader.token());
    // The maximum is the token that ends the record, "1000;" in "INT 0 1000;".
    mMax = NumberKind<T>::read(dropLast(reader.token()));
}

template <typename T> void NumberAttribute<T>::parseDefaultValue()
{
    const std::string value = defaultValueToken();
    // An empty token, from a missing value or a bare ";", leaves the default unset.
    if (!value.empty())
        mDefault = NumberKind<T>::read(value);
}

template <typename T> std::string NumberAttribute<T>::generateTypeSpecificText() const
{
    return std::string(NumberKind<T>::keyword) + " " + NumberKind<T>::write(mMin) + " "
        + NumberKind<T>::write(mMax);
}

template <typename T> void NumberAttribute<T>::generateDefaultValueText()
{
    // Gives " INT 5", so the default record reads "BA_DEF_DEF_ \"X\" INT 5;".
    setDefaultRecord(mDefault ? std::optional<std::string>(" " + std::string(NumberKind<T>::keyword)
                         + " " + NumberKind<T>::write(*mDefault))
                              : std::nullopt);
}

// The template members are defined only in this file, so both instantiations are made here for the
// float and integer classes to link against.
template class NumberAttribute<float>;
template class NumberAttribute<std::int32_t>;

FloatAttribute::FloatAttribute(std::string&& definition, std::string&& defaultLine)
    : NumberAttribute(std::move(definition), std::move(defaultLine))
{
}

FloatAttribute::FloatAttribute(
    std::string&& name, DbcObjType&& type, float min, float max, float* defaultValue)
    : NumberAttribute(std::move(name), type, min, max, defaultValue)
{
}

IntAttribute::IntAttribute(std::string&& definition, std::string&& defaultLine)
    : NumberAttribute(std::move(definition), std::move(defaultLine))
{
}

IntAttribute::IntAttribute(
    std::string&& name, DbcObjType&& type, int min, int max, int* defaultValue)
    : NumberAttribute(std::move(name), type, min, max, defaultValue)
{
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

// A STRING definition has no values after its type.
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
    // Gives "BA_DEF_DEF_ \"X\" \"text\";", the form without a keyword.
    setDefaultRecord(mDefault ? std::optional<std::string>(" " + quoted(*mDefault)) : std::nullopt);
}

} // namespace AS::CAN::DbcLoader
