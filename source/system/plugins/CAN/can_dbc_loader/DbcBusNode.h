#pragma once

#include "DbcObj.h"

#include <memory>
#include <string>

namespace AS::CAN::DbcLoader {

// A node of the bus: a bus node of the database, the transmitter of a message or a receiver of a
// signal.
class BusNode : public AttrObj
{
public:
    explicit BusNode(std::string&& name);

    std::string getName() const { return mName; }
    // Null when the node has no comment.
    const std::string* getComment() const { return mComment.get(); }

private:
    friend class Database;

    std::string mName;
    // Shared, since one comment reaches every node of its name and every copy of them.
    std::shared_ptr<const std::string> mComment;
};

} // namespace AS::CAN::DbcLoader
