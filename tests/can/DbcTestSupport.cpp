/*
 * Helpers shared by the DBC tests. read() parses text through the Database stream constructor, and
 * message() and signal() look records up and throw std::runtime_error when absent, while
 * attribute() returns null instead. describe() flattens a whole database into sorted lines holding
 * every value read, so two databases can be compared line by line and a mismatch names the record
 * that differs. TempFolder creates a uniquely named folder in its constructor and deletes it, with
 * all its contents, in its destructor.
 */
#include "DbcTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace dbctest {

Database read(const std::string& text)
{
    std::istringstream stream(text);
    return Database(stream);
}

const Message* message(const Database& database, unsigned id)
{
    // auto without a reference copies the returned container; what is returned is the pointer
    // value stored in it.
    const auto messages = database.getMessages();
    const auto found = messages.find(id);
    // A null entry counts as missing, so a caller never receives null from here.
    if (found == messages.end() || found->second == nullptr)
        throw std::runtime_error("no message " + std::to_string(id) + " in the database");
    return found->second;
}

const Signl* signal(const Database& database, unsigned id, const std::string& name)
{
    // The lookup goes through message(), so a missing message throws before the signal is searched
    // for.
    const auto list = message(database, id)->getSignls();
    const auto found = list.find(name);
    if (found == list.end() || found->second == nullptr)
        throw std::runtime_error(
            "no signal " + name + " in message " + std::to_string(id) + " of the database");
    return found->second;
}

const Attribute* attribute(const Database& database, const std::string& name)
{
    // Linear search; if two definitions share a name, the first one is returned.
    for (const Attribute* definition : database.getAttributeDefinitions()) {
        if (definition->getName() == name)
            return definition;
    }
    return nullptr;
}

std::vector<std::string> signalNames(const Message& message)
{
    std::vector<std::string> names;
    for (const auto& entry : message.getSignls())
        names.push_back(entry.first);
    // Sorting makes the result independent of the order the signal container iterates in.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string text(const std::string* value)
{
    return value == nullptr ? std::string("<none>") : "\"" + *value + "\"";
}

template <typename T> std::string number(const T* value)
{
    if (value == nullptr)
        return "<none>";
    std::ostringstream out;
    // 17 significant digits tell any two doubles apart, so values that differ only in the last bit
    // still print differently.
    out.precision(17);
    out << *value;
    return out.str();
}

std::string describeAttribute(const Attribute& definition)
{
    std::ostringstream out;
    // 9 significant digits are enough to tell floats apart, which covers the float attribute's
    // range.
    out.precision(9);
    out << "BA_DEF " << definition.getName()
        << " kind=" << static_cast<int>(definition.getAttrType())
        << " object=" << static_cast<int>(definition.getDbcObjType());
    // Each static_cast relies on getAttrType matching the object's actual class.
    switch (definition.getAttrType()) {
    case AttributeType::Int: {
        const auto& typed = static_cast<const IntAttribute&>(definition);
        out << " range=" << typed.getMin() << ".." << typed.getMax()
            << " default=" << number(typed.getDefaultValue());
        break;
    }
    case AttributeType::Float: {
        const auto& typed = static_cast<const FloatAttribute&>(definition);
        out << " range=" << typed.getMin() << ".." << typed.getMax()
            << " default=" << number(typed.getDefaultValue());
        break;
    }
    case AttributeType::Enum: {
        const auto& typed = static_cast<const EnumAttribute&>(definition);
        out << " values=";
        for (const std::string* value : typed.getEnumValues())
            out << *value << ",";
        out << " default=" << text(typed.getDefaultValue());
        break;
    }
    case AttributeType::String:
        out << " default="
            << text(static_cast<const StringAttribute&>(definition).getDefaultValue());
        break;
    }
    return out.str();
}

} // namespace

std::vector<std::string> describe(const Database& database)
{
    std::vector<std::string> lines;
    lines.push_back("VERSION \"" + database.getVersion() + "\"");
    lines.push_back("BS \"" + database.getBusConfig() + "\"");
    const auto nodes = database.getBusNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        lines.push_back("BU " + std::to_string(i) + " " + nodes[i]->getName()
            + " comment=" + text(nodes[i]->getComment()));
    for (const auto& [id, owner] : database.getMessages()) {
        std::ostringstream out;
        out << "BO " << id << " extended=" << owner->isExtended() << " name=" << owner->getName()
            << " dlc=" << int(owner->getDlc())
            << " transmitter=" << owner->getTransmittingNode().getName()
            << " comment=" << text(owner->getComment());
        lines.push_back(out.str());
        for (const auto& [name, item] : owner->getSignls()) {
            std::ostringstream sg;
            sg.precision(17);
            // The label multiplexer appears twice: first with the flag from isMultiplexDef, later
            // with the multiplexer's name.
            sg << "SG " << id << " " << name << " multiplexer=" << item->isMultiplexDef()
               << " multiplex=" << number(item->getMultiplexId())
               << " start=" << item->getStartBit() << " length=" << item->getLength()
               << " order=" << int(item->getEndianness()) << " signed=" << item->isSigned()
               << " factor=" << item->getFactor() << " offset=" << item->getOffset()
               << " min=" << item->getMinVal() << " max=" << item->getMaxVal() << " unit=\""
               << item->getUnit() << "\" receivers=";
            for (const BusNode* node : item->getReceivingNodes())
                sg << node->getName() << ",";
            sg << " valueType=" << item->getValueType() << " comment=" << text(item->getComment())
               << " nested=" << item->isNestedMultiplexer()
               << " multiplexer=" << text(item->getMultiplexerName()) << " values=";
            // Each multiplex range is printed as from-to followed by a comma.
            for (const MultiplexRange& range : item->getMultiplexRanges())
                sg << range.from << "-" << range.to << ",";
            lines.push_back(sg.str());
        }
    }
    for (const Attribute* definition : database.getAttributeDefinitions())
        lines.push_back(describeAttribute(*definition));
    // Sorting makes the lines independent of the order in which messages, signals and definitions
    // are stored, so only records that really differ fail a comparison.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string fixtureFolder()
{
    // The root folder comes from the compile-time macro SCOPELIX_SHARED_FIXTURES.
    return std::string(SCOPELIX_SHARED_FIXTURES) + "/can/dbc";
}

bool haveFixtures()
{
    // Tests use this to skip, rather than fail, when the fixture folder is absent.
    return std::filesystem::is_directory(fixtureFolder());
}

std::string fileText(const std::string& path)
{
    // Binary mode keeps carriage returns, so a test can see whether the writer produced any.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TempFolder::TempFolder()
{
    // QTemporaryDir replaces XXXXXX with unique characters. Auto-removal is turned off so the
    // folder outlives this local object; the destructor deletes it instead.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/dbc-XXXXXX"));
    dir.setAutoRemove(false);
    mPath = dir.path().toStdString();
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a failure through error instead of throwing out of a
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(mPath, error);
}

std::vector<std::string> TempFolder::entries() const
{
    std::vector<std::string> names;
    // Only bare file names are kept, and they are sorted so comparisons do not depend on directory
    // order.
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& text)
{
    // trunc discards any earlier contents of the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

} // namespace dbctest
