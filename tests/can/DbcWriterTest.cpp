// Writing a database as DBC text, into streams and files, and the frame transcoders.

#include "DbcTestSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace dbctest;

namespace {

// Returns the whole text that writeDbcToStream produces for the database.
std::string written(const Database& db)
{
    std::ostringstream out;
    db.writeDbcToStream(out);
    return out.str();
}

// Splits the text at newlines and drops one trailing carriage return per line, so CRLF text yields
// the same lines; a final newline adds no empty line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

bool hasLine(const std::vector<std::string>& all, const std::string& line)
{
    // A line counts only if it matches a whole line exactly.
    return std::find(all.begin(), all.end(), line) != all.end();
}

// The layout of a written file's head: the version, two empty lines, the "NS_ :" keyword list,
// an empty line, the bus configuration, an empty line, the bus nodes and two empty lines.
std::string head(const std::string& version, const std::string& busConfig, const std::string& nodes)
{
    // The 28 keywords of the NS_ block, each written on its own line after a tab, in this order.
    const char* keywords[] = { "NS_DESC_", "CM_", "BA_DEF_", "BA_", "VAL_", "CAT_DEF_", "CAT_",
        "FILTER", "BA_DEF_DEF_", "EV_DATA_", "ENVVAR_DATA_", "SGTYPE_", "SGTYPE_VAL_",
        "BA_DEF_SGTYPE_", "BA_SGTYPE_", "SIG_TYPE_REF_", "VAL_TABLE_", "SIG_GROUP_", "SIG_VALTYPE_",
        "SIGTYPE_VALTYPE_", "BO_TX_BU_", "BA_DEF_REL_", "BA_REL_", "BA_DEF_DEF_REL_", "BU_SG_REL_",
        "BU_EV_REL_", "BU_BO_REL_", "SG_MUL_VAL_" };
    // Three newlines end the version line and leave two empty lines after it.
    std::string text = "VERSION \"" + version + "\"\n\n\nNS_ :\n";
    for (const char* keyword : keywords)
        text += std::string("\t") + keyword + "\n";
    // BS_: and BU_: keep their trailing space even when the configuration or node list is empty.
    return text + "\nBS_: " + busConfig + "\n\nBU_: " + nodes + "\n\n\n";
}

TEST(DbcWriter, EmptyDatabase)
{
    // Empty input yields the head alone, with an empty version, bus configuration and node list.
    const std::string text = written(read(""));
    EXPECT_EQ(text, head("", "", ""));
    // The "NS_ :" block: its line and 28 keyword lines.
    const auto all = lines(text);
    ASSERT_GE(all.size(), 32u);
    EXPECT_EQ(all[3], "NS_ :");
    // Index 0 is the version, 1 and 2 are empty and 3 is NS_ :, so the 28 keywords fill indices 4
    // to 31, the last being SG_MUL_VAL_.
    EXPECT_EQ(all[31], "\tSG_MUL_VAL_");
    EXPECT_EQ(all[32], "");
}

TEST(DbcWriter, HeadAndMessageBlocks)
{
    // The node list A B A is written back as read, duplicate included.
    const Database db = read("VERSION \"2.1\"\nBS_: 500\nBU_: A B A\nCM_ BU_ A \"node a\";\n"
                             "BO_ 7 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" B\n");
    const std::string text = written(db);
    // A blank line closes the message block and the comments follow; the expected text holds node
    // A's comment twice, once for each A in the node list.
    EXPECT_EQ(text,
        head("2.1", "500", "A B A") + "BO_ 7 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" B\n\n"
            + "CM_ BU_ A \"node a\";\nCM_ BU_ A \"node a\";\n");
}

TEST(DbcWriter, MotohawkReadBack)
{
    if (!haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << fixtureFolder();
    const std::string file = fixtureFolder() + "/motohawk.dbc";
    const auto original = lines(fileText(file));
    const Database db(file);
    TempFolder folder;
    db.writeDbcToFile(folder.file("out.dbc"));
    const std::string text = fileText(folder.file("out.dbc"));
    // The written file uses bare newlines only.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto out = lines(text);

    std::size_t records = 0;
    for (const std::string& line : original) {
        // rfind at position 0 tests for a prefix. Every message and signal line of the fixture
        // must reappear unchanged in the output, and the fixture holds four such lines.
        if (line.rfind("BO_ ", 0) == 0 || line.rfind(" SG_ ", 0) == 0) {
            EXPECT_TRUE(hasLine(out, line)) << line;
            ++records;
        }
    }
    EXPECT_EQ(records, 4u);
    EXPECT_TRUE(
        hasLine(out, "CM_ BO_ 496 \"Example message used as template in MotoHawk models.\";"));
    for (const std::string& line : out) {
        // No attribute or value-description line is written; the BA_ prefix also covers BA_DEF_
        // and BA_DEF_DEF_.
        EXPECT_NE(line.rfind("BA_", 0), 0u) << line;
        EXPECT_NE(line.rfind("VAL_", 0), 0u) << line;
    }

    // Read back: the same records without the attribute definitions.
    std::vector<std::string> expected;
    for (const std::string& line : describe(db)) {
        // Attribute definitions are left out of the expectation because the written file contains
        // none.
        if (line.rfind("BA_DEF", 0) != 0)
            expected.push_back(line);
    }
    EXPECT_EQ(describe(Database(folder.file("out.dbc"))), expected);
}

TEST(DbcWriter, ExtendedMessageFromValuesRoundTrips)
{
    std::vector<Signl> list;
    // The minimum 1234567 is written with six significant digits, so it reads back as 1.23457e+06;
    // that is the value the last check compares against, not the original.
    list.emplace_back("Speed", false, 0, 8, 16, Order::LittleEndian, false, 0.1, 1e-7, 1234567, 2e6,
        "km/h", std::vector<BusNode> { BusNode("ABS") }, std::map<unsigned, std::string>());
    std::unordered_map<unsigned, Message> messages;
    messages.emplace(
        0u, Message(0x80000000u | 0x0CF00400u, "EEC1", 8, BusNode("Engine"), std::move(list)));
    messages.emplace(1u, Message(0x123, "Std", 8, BusNode("Engine"), {}));
    const Database db("1.0", "", { BusNode("Engine"), BusNode("ABS") }, std::move(messages), {});
    // Kept under their own identifiers, whatever the keys they were handed under.
    ASSERT_NE(message(db, 0x0CF00400u), nullptr);
    ASSERT_NE(message(db, 0x123u), nullptr);

    const std::string text = written(db);
    const auto out = lines(text);
    EXPECT_TRUE(
        hasLine(out, "BO_ " + std::to_string(0x80000000u | 0x0CF00400u) + " EEC1: 8 Engine"));
    EXPECT_TRUE(
        hasLine(out, " SG_ Speed m0 : 8|16@1+ (0.1,1e-07) [1.23457e+06|2e+06] \"km/h\" ABS"));

    const Database back = read(text);
    const Message* eec1 = message(back, 0x0CF00400u);
    ASSERT_NE(eec1, nullptr);
    EXPECT_TRUE(eec1->isExtended());
    EXPECT_EQ(eec1->getName(), "EEC1");
    const Message* standard = message(back, 0x123u);
    ASSERT_NE(standard, nullptr);
    EXPECT_FALSE(standard->isExtended());
    const Signl* speed = signal(back, 0x0CF00400u, "Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->getFactor(), 0.1);
    EXPECT_EQ(speed->getOffset(), 1e-07);
    EXPECT_EQ(speed->getMinVal(), 1.23457e+06);
}

// Comments of an extended message and its signals are written with bit 31, so that they reach
// it again when the file is read.
TEST(DbcWriter, CommentsOfExtendedMessageReadBack)
{
    const Database db = read("BO_ 2566844926 Ext: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                             "CM_ BO_ 2566844926 \"message\";\nCM_ SG_ 2566844926 A \"signal\";\n");
    // Masking with 0x1FFFFFFF keeps the low 29 bits, the key under which the extended message is
    // looked up.
    const unsigned id = 2566844926u & 0x1FFFFFFFu;
    const auto out = lines(written(db));
    EXPECT_TRUE(hasLine(out, "CM_ BO_ 2566844926 \"message\";"));
    EXPECT_TRUE(hasLine(out, "CM_ SG_ 2566844926 A \"signal\";"));
    // Writing, reading and describing again must reproduce every value of the database first read,
    // comments included.
    EXPECT_EQ(describe(read(written(db))), describe(db));
    const Database back = read(written(db));
    const Message* kept = message(back, id);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->getComment(), nullptr);
    EXPECT_EQ(*kept->getComment(), "message");
}

// Lines in the spellings other writers use are written as read, and the multiplexer values
// of extended multiplexing as records of their own: what is read back is what was read.
TEST(DbcWriter, SpellingsAndMultiplexerValuesReadBack)
{
    const std::string extended = std::to_string(0x80000000u | 0x7BBu);
    // The input mixes spellings: a space before the colon, four-space and tab indents, a bare m,
    // m1: without a space, and m97M, a signal that is multiplexed by 97 and is itself a
    // multiplexer.
    const Database db = read("BO_ 869 DSU_CRUISE : 7 DSU\n"
                             "    SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"deg C\" N1\n"
                             "\tSG_ Code m : 8|2@1+ (1,0) [0|3] \"\" N1\n"
                             " SG_ Leaf m1: 16|8@1+ (1,0) [0|0] \"km / h\" N1,N2\n"
                             "BO_ "
        + extended
        + " Uds: 8 N\n"
          " SG_ Service M : 8|8@1+ (1,0) [0|0] \"\" X\n"
          " SG_ Response m97M : 16|8@1+ (1,0) [0|0] \"\" X\n"
          " SG_ Temp m4 : 40|8@1+ (1,0) [0|0] \"\" X\n"
          "SG_MUL_VAL_ "
        + extended
        + " Temp Response 4-4, 6-9;\n"
          "SG_MUL_VAL_ "
        + extended + " Response Service 97-97;\n");
    const std::string text = written(db);
    const auto out = lines(text);
    EXPECT_TRUE(hasLine(out, "BO_ 869 DSU_CRUISE : 7 DSU"));
    EXPECT_TRUE(hasLine(out, "    SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"deg C\" N1"));
    // The range list 4-4, 6-9 is written with its comma and space, exactly as read.
    EXPECT_TRUE(hasLine(out, "SG_MUL_VAL_ " + extended + " Temp Response 4-4, 6-9;"));
    EXPECT_TRUE(hasLine(out, "SG_MUL_VAL_ " + extended + " Response Service 97-97;"));
    // Each SG_MUL_VAL_ line that was read is written exactly once.
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                  [](const std::string& line) { return line.rfind("SG_MUL_VAL_ ", 0) == 0; }),
        2);
    // Reading the written text back gives exactly the records that were first read.
    EXPECT_EQ(describe(read(text)), describe(db));
}

TEST(DbcWriter, ReplacesFileKeepingItsPermissions)
{
    TempFolder folder;
    const std::string target = folder.file("net.dbc");
    writeFile(target, "old");
    // A distinct mode, 0640, is set so that keeping it across the write can be checked.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    read("BO_ 1 M: 8 N\n").writeDbcToFile(target);
    EXPECT_EQ(fileText(target), written(read("BO_ 1 M: 8 N\n")));
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 07777 masks the permission bits, including setuid, setgid and sticky; the replaced file
    // keeps 0640, and no other file remains in the folder.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "net.dbc" });
}

TEST(DbcWriter, FailuresChangeNothing)
{
    TempFolder folder;
    const Database db = read("BO_ 1 M: 8 N\n");
    // The parent folder does not exist, so the write throws and creates nothing.
    EXPECT_THROW(db.writeDbcToFile(folder.file("missing/out.dbc")), DbcWriteException);
    EXPECT_TRUE(folder.entries().empty());

    ASSERT_TRUE(std::filesystem::create_directory(folder.file("sub")));
    writeFile(folder.file("sub/keep.txt"), "keep");
    // The target is a directory, so the write throws, and the directory and the file inside it
    // stay untouched.
    EXPECT_THROW(db.writeDbcToFile(folder.file("sub")), DbcWriteException);
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "sub" });
    EXPECT_EQ(fileText(folder.file("sub/keep.txt")), "keep");
    // A trailing slash names the same directory and fails the same way.
    EXPECT_THROW(db.writeDbcToFile(folder.file("sub/")), DbcWriteException);
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "sub" });
}

// A write that fails half-way (the file-size limit of the process) leaves the old file as it
// was and no temporary file behind.
TEST(DbcWriter, FailedWriteKeepsOldFile)
{
    TempFolder folder;
    const std::string target = folder.file("net.dbc");
    writeFile(target, "previous contents");
    const Database db = read("BO_ 1 M: 8 N\n");

    struct rlimit old;
    // Saves the current file-size limit so it can be restored afterwards.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process; with the signal
    // ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // 100 bytes is less than the head of the written text alone, so the write fails part-way
    // through.
    limit.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool threw = false;
    try {
        db.writeDbcToFile(target);
    } catch (const DbcWriteException& error) {
        threw = true;
        EXPECT_STREQ(error.what(), "Exception when writing DBC file to disk.");
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(threw);
    // The old contents remain, and no temporary file is left next to the target.
    EXPECT_EQ(fileText(target), "previous contents");
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "net.dbc" });
}

// A stream buffer that takes `capacity` characters and then fails.
class FailingBuffer : public std::streambuf
{
public:
    // capacity is the number of characters accepted before every further write fails.
    explicit FailingBuffer(std::size_t capacity)
        : mCapacity(capacity)
    {
    }

protected:
    // With no put area set, every character reaches overflow. Past the capacity it returns eof,
    // which the stream reports as a failure; otherwise not_eof keeps a character equal to eof from
    // looking like one.
    int_type overflow(int_type c) override
    {
        if (mTaken >= mCapacity)
            return traits_type::eof();
        ++mTaken;
        return traits_type::not_eof(c);
    }

private:
    std::size_t mCapacity;
    std::size_t mTaken = 0;
};

TEST(DbcWriter, FailedStreamThrows)
{
    const Database db = read("BO_ 1 M: 8 N\n");
    // 0 fails on the first character, 10 on the first line and 300 inside the NS_ keyword list;
    // each is shorter than the whole text, so each write must throw.
    for (const std::size_t capacity : { std::size_t(0), std::size_t(10), std::size_t(300) }) {
        FailingBuffer buffer(capacity);
        std::ostream out(&buffer);
        EXPECT_THROW(db.writeDbcToStream(out), DbcWriteException) << capacity;
    }
    std::ostringstream broken;
    // A stream already in a bad state must make the write throw as well.
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(db.writeDbcToStream(broken), DbcWriteException);
}

TEST(DbcTranscoders, HoldTheFrameBytes)
{
    Database db = read("BO_ 1 Classic: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 2 Fd: 64 N\nBO_ 3 Short: 3 N\n");
    // Transcoders are looked up by message identifier, one for each of the three messages.
    auto transcoders = db.getTranscoders();
    ASSERT_EQ(transcoders.size(), 3u);
    // The error starts as None with a marker text, so the checks can see whether encode or decode
    // overwrote it.
    TranscodeError error(TranscodeErrorType::None, "untouched");
    // Before any decode, encode returns zero bytes of each message's length: 8, 64 and 3.
    EXPECT_EQ(transcoders.at(1).encode(&error), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(transcoders.at(2).encode(&error), std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(transcoders.at(3).encode(&error), std::vector<std::uint8_t>(3, 0));
    // The transcoder refers to the database's own message record.
    EXPECT_EQ(transcoders.at(1).getMessageDef(), message(db, 1));

    const std::vector<std::uint8_t> frame { 0x3C, 0xA1, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40 };
    // Decoding a full frame and encoding again returns the same eight bytes, and the error keeps
    // its marker.
    transcoders.at(1).decode(std::vector<std::uint8_t>(frame), &error);
    EXPECT_EQ(transcoders.at(1).encode(&error), frame);
    EXPECT_EQ(error.getType(), TranscodeErrorType::None);
    EXPECT_EQ(error.getMessage(), "untouched");
}

} // namespace
