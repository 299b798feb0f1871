#pragma once

#include "can_dbc_loader/DbcDatabase.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One loaded DBC file of the CAN source: owns its database, logs what the file holds, hands out
// its messages and deletes the messages and signals the user deselects.
class DBCReaderLib
{
public:
    DBCReaderLib();
    ~DBCReaderLib();
    DBCReaderLib(const DBCReaderLib&) = delete;
    DBCReaderLib& operator=(const DBCReaderLib&) = delete;

    // Loads the file in place of the one before and logs its counts and the reader's warnings;
    // true when it holds at least one message. Throws what the DBC reader throws (all
    // std::exception); the wrapper then holds no database and keeps the new file name.
    bool bLoadDBC(std::string path);
    // The messages by identifier (the 29-bit number for extended ones); empty without a
    // database.
    std::unordered_map<unsigned, const AS::CAN::DbcLoader::Message*> oGetMessages() const;
    // Null when the file defines no message with that identifier.
    const AS::CAN::DbcLoader::Message* IdToMessage(unsigned id) const;
    void deleteMessage(unsigned id);
    void deleteSignal(unsigned id, std::string name);
    std::string strGetDbcFileName() const;
    // The messages the file defines with an identifier of more than 29 bits, which are left
    // out; empty without a database.
    std::vector<AS::CAN::DbcLoader::Database::LeftOut> oGetLeftOut() const;

private:
    void LogCounts() const;
    // What the reader passed over or read otherwise than written.
    void LogWarnings() const;

    std::unique_ptr<AS::CAN::DbcLoader::Database> m_poDatabase;
    std::string m_strDbcFileName;
};
