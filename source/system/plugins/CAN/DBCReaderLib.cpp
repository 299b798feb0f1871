/*
 * Holds one loaded DBC database and logs what it contains. bLoadDBC replaces any earlier database,
 * logs object counts and the first warnings, and reports whether any messages were found. Before a
 * load there is no database, so the accessors return empty results and the deletes do nothing.
 */
#include "DBCReaderLib.h"

#include "CanText.h"

#include <QDebug>
#include <QFile>

using namespace AS::CAN::DbcLoader;

DBCReaderLib::DBCReaderLib() = default;

DBCReaderLib::~DBCReaderLib() = default;

bool DBCReaderLib::bLoadDBC(std::string path)
{
    // Frees the old database before the new one is built, so both never exist at once; if
    // construction throws, the reader keeps no database but does keep the new name.
    m_poDatabase.reset();
    m_strDbcFileName = std::move(path);
    m_poDatabase = std::make_unique<Database>(m_strDbcFileName);
    LogCounts();
    LogWarnings();
    // A file that parses but defines no messages counts as a failed load; its counts and warnings
    // are still logged.
    return !m_poDatabase->getMessages().empty();
}

void DBCReaderLib::LogCounts() const
{
    const std::vector<const BusNode*> nodes = m_poDatabase->getBusNodes();
    int iNodeComments = 0;
    for (const BusNode* node : nodes)
        iNodeComments += node->getComment() != nullptr ? 1 : 0;

    const auto messages = m_poDatabase->getMessages();
    int iMessageComments = 0;
    std::size_t uiSignals = 0;
    int iSignalComments = 0;
    for (const auto& entry : messages) {
        iMessageComments += entry.second->getComment() != nullptr ? 1 : 0;
        // A local copy of the message's signals; its size adds to the signal total.
        const auto signalMap = entry.second->getSignls();
        uiSignals += signalMap.size();
        for (const auto& signal : signalMap)
            iSignalComments += signal.second->getComment() != nullptr ? 1 : 0;
    }

    const std::vector<const Attribute*> attributes = m_poDatabase->getAttributeDefinitions();
    int iNodeAttributes = 0;
    int iMessageAttributes = 0;
    int iSignalAttributes = 0;
    int iDefaults = 0;
    for (const Attribute* attribute : attributes) {
        // Attributes for other object kinds count toward the total definitions but toward no
        // per-kind count, so the per-kind counts can sum to less than the total.
        switch (attribute->getDbcObjType()) {
        case DbcObjType::BusNode:
            ++iNodeAttributes;
            break;
        case DbcObjType::Message:
            ++iMessageAttributes;
            break;
        case DbcObjType::Signal:
            ++iSignalAttributes;
            break;
        default:
            break;
        }
        bool bHasDefault = false;
        // Each attribute type keeps its default in its own subclass, so the pointer is cast by the
        // reported type before its default is checked.
        switch (attribute->getAttrType()) {
        case AttributeType::Enum:
            bHasDefault =
                static_cast<const EnumAttribute*>(attribute)->getDefaultValue() != nullptr;
            break;
        case AttributeType::Float:
            bHasDefault =
                static_cast<const FloatAttribute*>(attribute)->getDefaultValue() != nullptr;
            break;
        case AttributeType::Int:
            bHasDefault = static_cast<const IntAttribute*>(attribute)->getDefaultValue() != nullptr;
            break;
        case AttributeType::String:
            bHasDefault =
                static_cast<const StringAttribute*>(attribute)->getDefaultValue() != nullptr;
            break;
        }
        iDefaults += bHasDefault ? 1 : 0;
    }

    qInfo() << "Found " << nodes.size() << " bus nodes.";
    qInfo() << "Found " << messages.size() << " messages.";
    qInfo() << "Found " << uiSignals << " signals.";
    qInfo() << "Found " << iNodeComments + iMessageComments + iSignalComments
            << " comments (Bus nodes: " << iNodeComments;
    qInfo() << ", Messages: " << iMessageComments << ", Signals: " << iSignalComments << ").";
    qInfo() << "Found " << attributes.size()
            << " attribute definitions (Bus nodes: " << iNodeAttributes;
    qInfo() << ", Messages: " << iMessageAttributes << ", Signals: " << iSignalAttributes << ").";
    qInfo() << "Found " << iDefaults << " attribute default values.";
}

void DBCReaderLib::LogWarnings() const
{
    // A generated file may repeat one oddity on every line; the first ones tell what it is.
    constexpr std::size_t uiLogged = 20;
    const std::vector<std::string> warnings = m_poDatabase->getWarnings();
    // The path is decoded with the local file-name encoding, while warning texts go through
    // strFromFileText because they come from the file's contents.
    const QString file = QFile::decodeName(QByteArray::fromStdString(m_strDbcFileName));
    // For example, 25 warnings give 20 lines followed by one line with 5 more warnings.
    for (std::size_t i = 0; i < warnings.size() && i < uiLogged; ++i)
        qWarning("DBC file '%s', %s", qUtf8Printable(file),
            qUtf8Printable(strFromFileText(warnings[i])));
    if (warnings.size() > uiLogged)
        qWarning(
            "DBC file '%s': %zu more warnings", qUtf8Printable(file), warnings.size() - uiLogged);
}

std::unordered_map<unsigned, const Message*> DBCReaderLib::oGetMessages() const
{
    return m_poDatabase ? m_poDatabase->getMessages()
                        : std::unordered_map<unsigned, const Message*>();
}

std::vector<Database::LeftOut> DBCReaderLib::oGetLeftOut() const
{
    return m_poDatabase ? m_poDatabase->getLeftOut() : std::vector<Database::LeftOut>();
}

const Message* DBCReaderLib::IdToMessage(unsigned id) const
{
    // Scans a copy of the message map linearly for the exact key, with no masking here. It returns
    // null when the key is absent or before any load.
    for (const auto& entry : oGetMessages()) {
        if (entry.first == id)
            return entry.second;
    }
    return nullptr;
}

void DBCReaderLib::deleteMessage(unsigned id)
{
    // Without a loaded database, deletes are skipped.
    if (m_poDatabase)
        m_poDatabase->deleteMessage(id);
}

void DBCReaderLib::deleteSignal(unsigned id, std::string name)
{
    if (m_poDatabase)
        m_poDatabase->deleteSignal(id, std::move(name));
}

std::string DBCReaderLib::strGetDbcFileName() const
{
    // Returns the path of the last load attempt, even when that attempt found no messages.
    return m_strDbcFileName;
}
