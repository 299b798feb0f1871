/*
 * Reads and composes the comment records of bus nodes, messages and signals. A class built from a
 * whole line runs parse, which fills the node name, identifier or signal name and the text. A
 * class built from those fields runs generateText to compose the line. All three skip the leading
 * keywords by PREFIX_LENGTH and share commentText for the quoted part. The database links the
 * parsed comments to their objects only after the whole file is read.
 */
#include "DbcComment.h"

#include "DbcText.h"

namespace AS::CAN::DbcLoader {

using namespace detail;

namespace {

// "CM_ BO_ " and the like.
constexpr std::size_t PREFIX_LENGTH = 8;

// The quoted text of the rest of a comment line: up to the first ";", blanks at its start
// skipped, without its first and last characters.
std::string commentText(const LineReader& reader)
{
    const std::string rest = reader.rest();
    // " \"Engine speed\";" becomes Engine speed once blanks and quotes are gone.
    const std::string upToSemicolon = rest.substr(0, rest.find(';'));
    std::size_t start = 0;
    while (start < upToSemicolon.size()
        && (upToSemicolon[start] == ' ' || upToSemicolon[start] == '\t'))
        ++start;
    return dropEnds(upToSemicolon.substr(start), 1, 1);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

BusNodeComment::BusNodeComment(std::string&& line)
    : DbcObj(std::move(line))
{
    parse();
}

BusNodeComment::BusNodeComment(std::string&& nodeName, std::string&& comment)
    : Comment(std::move(comment))
    , mNodeName(std::move(nodeName))
{
    generateText();
}

void BusNodeComment::parse()
{
    // Skips "CM_ BU_ ", so the next token is the node name.
    LineReader reader(mText, indentation(mText) + PREFIX_LENGTH);
    mNodeName = reader.token();
    mComment = commentText(reader);
}

void BusNodeComment::generateText()
{
    mText = "CM_ BU_ " + mNodeName + " " + quoted(mComment) + ";\n";
}

MessageComment::MessageComment(std::string&& line)
    : DbcObj(std::move(line))
{
    parse();
}

MessageComment::MessageComment(unsigned id, std::string&& comment)
    : Comment(std::move(comment))
    , mMsgId(id)
{
    generateText();
}

void MessageComment::parse()
{
    LineReader reader(mText, indentation(mText) + PREFIX_LENGTH);
    std::uint32_t id = 0;
    // mMsgId changes only when number reports success, so otherwise it keeps 0.
    if (reader.number(id))
        mMsgId = id;
    mComment = commentText(reader);
}

void MessageComment::generateText()
{
    // Writes the identifier as given; the database passes a message's DBC identifier here.
    mText = "CM_ BO_ " + std::to_string(mMsgId) + " " + quoted(mComment) + ";\n";
}

SignlComment::SignlComment(std::string&& line)
    : DbcObj(std::move(line))
{
    parse();
}

SignlComment::SignlComment(unsigned id, std::string&& signalName, std::string&& comment)
    : Comment(std::move(comment))
    , mMsgId(id)
    , mSignlName(std::move(signalName))
{
    generateText();
}

void SignlComment::parse()
{
    LineReader reader(mText, indentation(mText) + PREFIX_LENGTH);
    std::uint32_t id = 0;
    if (reader.number(id))
        mMsgId = id;
    mSignlName = reader.token();
    mComment = commentText(reader);
}

void SignlComment::generateText()
{
    // Same layout as the message comment, with the signal name between identifier and text.
    mText = "CM_ SG_ " + std::to_string(mMsgId) + " " + mSignlName + " " + quoted(mComment) + ";\n";
}

} // namespace AS::CAN::DbcLoader
