#pragma once

#include "DbcObj.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AS::CAN::DbcLoader {

namespace detail {
class LineReader;
}

// The kind of an attribute definition.
enum class AttributeType : int
{
    Enum = 0,
    Float = 1,
    Int = 3,
    String = 4
};

// What an attribute definition applies to.
enum class DbcObjType : int
{
    Network = 0,
    EnvironmentVariable = 1,
    BusNode = 2,
    Message = 3,
    Signal = 4
};

// An attribute definition "BA_DEF_ [BU_|BO_|SG_|EV_] "<name>" <type> <values>;" together with
// its default "BA_DEF_DEF_ "<name>" <value>;". A definition for environment variables keeps only
// its kind: no name, values or default are read for it.
class Attribute : public DbcObj
{
public:
    ~Attribute() override;

    // Composes the definition record, then the default record.
    void generateText() override;
    // Reads the definition line, then the default line.
    void parse() override;

    virtual std::string getDefaultValueDbcText() const { return mDefaultText; }
    virtual std::string getName() const { return mName; }
    virtual DbcObjType getDbcObjType() const { return mObjType; }
    virtual AttributeType getAttrType() const = 0;

protected:
    Attribute(std::string&& definition, std::string&& defaultLine);
    Attribute(std::string&& name, DbcObjType type);
    Attribute(const Attribute&) = default;
    Attribute(Attribute&&) = default;
    Attribute& operator=(const Attribute&) = default;
    Attribute& operator=(Attribute&&) = default;

    virtual void generateDefaultValueText() = 0;
    // The part of the definition record after the name.
    virtual std::string generateTypeSpecificText() const = 0;
    virtual void parseDefaultValue() = 0;
    // Reads what follows the value type.
    virtual void parseTypeSpecificValues(detail::LineReader& reader) = 0;

    // The value written in the default line, "" when it holds none.
    std::string defaultValueToken() const;
    // Sets the default record to the name and `value`, or to "" without a value.
    void setDefaultRecord(const std::optional<std::string>& value);

    std::string mDefaultText;
    std::string mName;
    DbcObjType mObjType = DbcObjType::Network;
};

class EnumAttribute final : public Attribute
{
public:
    EnumAttribute(std::string&& definition, std::string&& defaultLine);
    EnumAttribute(std::string&& name, DbcObjType&& type, std::vector<std::string>&& values,
        std::string* defaultValue);

    AttributeType getAttrType() const override { return AttributeType::Enum; }
    std::vector<const std::string*> getEnumValues() const;
    const std::string* getDefaultValue() const { return mDefault ? &*mDefault : nullptr; }

protected:
    void generateDefaultValueText() override;
    std::string generateTypeSpecificText() const override;
    void parseDefaultValue() override;
    void parseTypeSpecificValues(detail::LineReader& reader) override;

private:
    std::vector<std::string> mValues;
    std::optional<std::string> mDefault;
};

// The integer and float definitions: limits and an optional default of type T.
template <typename T> class NumberAttribute : public Attribute
{
public:
    AttributeType getAttrType() const override;
    T getMin() const { return mMin; }
    T getMax() const { return mMax; }
    const T* getDefaultValue() const { return mDefault ? &*mDefault : nullptr; }

protected:
    NumberAttribute(std::string&& definition, std::string&& defaultLine);
    NumberAttribute(std::string&& name, DbcObjType type, T min, T max, T* defaultValue);

    void generateDefaultValueText() override;
    std::string generateTypeSpecificText() const override;
    void parseDefaultValue() override;
    void parseTypeSpecificValues(detail::LineReader& reader) override;

private:
    T mMin = 0;
    T mMax = 0;
    std::optional<T> mDefault;
};

class FloatAttribute final : public NumberAttribute<float>
{
public:
    FloatAttribute(std::string&& definition, std::string&& defaultLine);
    FloatAttribute(
        std::string&& name, DbcObjType&& type, float min, float max, float* defaultValue);
};

// "INT" and "HEX" definitions.
class IntAttribute final : public NumberAttribute<std::int32_t>
{
public:
    IntAttribute(std::string&& definition, std::string&& defaultLine);
    IntAttribute(std::string&& name, DbcObjType&& type, int min, int max, int* defaultValue);
};

class StringAttribute final : public Attribute
{
public:
    StringAttribute(std::string&& definition, std::string&& defaultLine);
    StringAttribute(std::string&& name, DbcObjType&& type, std::string* defaultValue);

    AttributeType getAttrType() const override { return AttributeType::String; }
    const std::string* getDefaultValue() const { return mDefault ? &*mDefault : nullptr; }

protected:
    void generateDefaultValueText() override;
    std::string generateTypeSpecificText() const override;
    void parseDefaultValue() override;
    void parseTypeSpecificValues(detail::LineReader& reader) override;

private:
    std::optional<std::string> mDefault;
};

} // namespace AS::CAN::DbcLoader
