#pragma once

#include "DbcObj.h"

#include <string>

namespace AS::CAN::DbcLoader {

// The text of a comment record.
class Comment
{
public:
    std::string getComment() const { return mComment; }

protected:
    Comment() = default;
    explicit Comment(std::string&& comment)
        : mComment(std::move(comment))
    {
    }

    std::string mComment;
};

// Comment lines: "CM_ BU_ <node> "<text>";", "CM_ BO_ <identifier> "<text>";" and
// "CM_ SG_ <identifier> <signal> "<text>";". The text ends at the line's first ";" (or its end),
// so of a comment that goes on over several lines only the first line is read.
// The identifier stays as written; the database maps it to the message it names.

class BusNodeComment : public Comment, public DbcObj
{
public:
    // Throws std::out_of_range when nothing follows the node name.
    explicit BusNodeComment(std::string&& line);
    BusNodeComment(std::string&& nodeName, std::string&& comment);

    void generateText() override;
    void parse() override;

    std::string getNodeName() const { return mNodeName; }

private:
    std::string mNodeName;
};

class MessageComment : public Comment, public DbcObj
{
public:
    // Throws std::out_of_range when the identifier is no number or nothing follows it.
    explicit MessageComment(std::string&& line);
    MessageComment(unsigned id, std::string&& comment);

    void generateText() override;
    void parse() override;

    unsigned getMsgId() const { return mMsgId; }

private:
    unsigned mMsgId = 0;
};

class SignlComment : public Comment, public DbcObj
{
public:
    // Throws std::out_of_range when the identifier is no number or nothing follows the name.
    explicit SignlComment(std::string&& line);
    SignlComment(unsigned id, std::string&& signalName, std::string&& comment);

    void generateText() override;
    void parse() override;

    unsigned getMsgId() const { return mMsgId; }
    std::string getSignlName() const { return mSignlName; }

private:
    unsigned mMsgId = 0;
    std::string mSignlName;
};

} // namespace AS::CAN::DbcLoader
