// The real DBC files of other projects (../shared/fixtures/can/dbc): each loads through the path
// constructor and holds what its own text defines. The expected counts are written below from
// the files' text and checked again against a plain line scan of each file written here, which
// shares nothing with the reader.

#include "DbcTestSupport.h"

#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <algorithm>
#include <set>
#include <sstream>

using namespace dbctest;

namespace {

// Seven totals that the plain scan and countsOf both produce, so one equality compares the
// reader's database with the file text, and a mismatch prints through operator<< in the failure
// message.
struct Counts
{
    std::size_t messages = 0;
    std::size_t signalCount = 0;
    // Listed nodes that carry a comment; a node listed twice counts twice, as scan counts each
    // listed name and countsOf each bus node.
    std::size_t nodeComments = 0;
    std::size_t messageComments = 0;
    std::size_t signalComments = 0;
    // Attribute definitions with a value type the reader stores; a later definition of the same
    // name replaces the earlier one and is not counted again.
    std::size_t definitions = 0;
    // Definitions among those that have a default, never counting one for environment variables.
    std::size_t defaults = 0;

    bool operator==(const Counts& other) const
    {
        return messages == other.messages && signalCount == other.signalCount
            && nodeComments == other.nodeComments && messageComments == other.messageComments
            && signalComments == other.signalComments && definitions == other.definitions
            && defaults == other.defaults;
    }
};

// Gives gtest a readable form of a Counts; the three comment totals print as
// nodes/messages/signals.
std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << "{messages " << c.messages << ", signals " << c.signalCount << ", comments "
               << c.nodeComments << "/" << c.messageComments << "/" << c.signalComments
               << ", definitions " << c.definitions << ", defaults " << c.defaults << "}";
}

// One fixture file with the totals its text defines.
struct FixtureCase
{
    const char* file;
    Counts counts;
    // Messages written with bit 31 set.
    std::size_t extended;
};

// Prints only the file name, so gtest shows a failing row by its file rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const FixtureCase& row)
{
    return out << row.file;
}

// Counted from the files' text (grep of "BO_ ", " SG_ ", "CM_ BU_ ", "CM_ BO_ ", "CM_ SG_ ",
// "BA_DEF_ " and "BA_DEF_DEF_ " lines; long_names.dbc's environment-variable definition has no
// default).
const FixtureCase FIXTURES[] = {
    { "abs.dbc", { 18, 89, 0, 0, 61, 3, 3 }, 0 },
    { "attributes.dbc", { 2, 2, 1, 0, 0, 23, 22 }, 1 },
    { "choices.dbc", { 1, 1, 0, 0, 0, 1, 1 }, 0 },
    { "cp1252.dbc", { 0, 0, 1, 0, 0, 1, 1 }, 0 },
    { "empty_ns.dbc", { 0, 0, 0, 0, 0, 0, 0 }, 0 },
    { "fd_test.dbc", { 4, 4, 0, 0, 0, 10, 10 }, 2 },
    { "floating_point.dbc", { 2, 3, 1, 0, 0, 1, 1 }, 0 },
    { "issue_163_newline.dbc", { 1, 0, 0, 0, 0, 7, 7 }, 0 },
    { "j1939.dbc", { 2, 2, 0, 0, 0, 33, 33 }, 2 },
    { "long_names.dbc", { 10, 13, 0, 0, 0, 5, 4 }, 0 },
    { "motohawk.dbc", { 1, 3, 0, 1, 0, 1, 1 }, 0 },
    { "multiplex.dbc", { 1, 12, 0, 0, 1, 8, 8 }, 1 },
    { "multiplex_2.dbc", { 4, 19, 0, 0, 0, 33, 33 }, 4 },
    { "signed.dbc", { 11, 18, 0, 0, 0, 1, 1 }, 0 },
    { "tp_uds.dbc", { 2, 7, 0, 0, 0, 2, 2 }, 0 },
};

// The plain scan: what the well-formed lines of a file define, with DBC's identifier rules
// (bit 31 marks an extended identifier; larger numbers are no message; the first of two
// messages or signals with one identifier or name stays).
struct Scan
{
    Counts counts;
    // Each BO_ number written with bit 31 set whose key is in range, kept as written, so the test
    // can look up its message by the low 29 bits and compare getDbcId with it.
    std::vector<std::uint64_t> extendedWritten;
};

// Maps a written identifier to the key a message is stored under, or nothing when it is no
// message. With bit 31 set, the low 31 bits must fit in 29: 2147483904 (0x80000100) gives 256,
// while 2684354560 (0xA0000000) leaves 0x20000000 and gives nothing. Without bit 31 the number
// itself must fit: 2047 stays, and 536870912 (0x20000000) gives nothing.
std::optional<std::uint64_t> storedKey(std::uint64_t written)
{
    if ((written & 0x80000000u) != 0 && (written & 0x7FFFFFFFu) <= 0x1FFFFFFFu)
        return written & 0x1FFFFFFFu;
    if (written <= 0x1FFFFFFFu)
        return written;
    return std::nullopt;
}

// rfind from position 0 can only match at the start, so a prefix that appears later in the line
// does not count.
bool startsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

// The blank-separated words of line after its first `skip` words.
std::vector<std::string> words(const std::string& line, std::size_t skip)
{
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    // min keeps the erase inside the vector when a line has fewer words than skip, and the result
    // is then empty.
    result.erase(result.begin(), result.begin() + static_cast<long>(std::min(skip, result.size())));
    return result;
}

// The quoted name in a definition or default line, with the object keyword in front of it.
std::pair<std::string, std::string> objectAndName(const std::vector<std::string>& rest)
{
    // An empty rest gives two empty strings, and so does an object keyword with nothing behind it;
    // callers then file an empty name.
    if (rest.empty())
        return {};
    const bool object =
        rest[0] == "BU_" || rest[0] == "BO_" || rest[0] == "SG_" || rest[0] == "EV_";
    if (object && rest.size() < 2)
        return {};
    std::string name = object ? rest[1] : rest[0];
    // Strips the quotes only when both ends have one; a name written without quotes stays as it
    // is.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    // Example: the words BO_ "Cycle" INT 0 1000 give {BO_, Cycle}, and "Text" STRING gives {empty,
    // Text}.
    return { object ? rest[0] : std::string(), name };
}

// Walks the text line by line with plain prefix tests and mirrors the reader's rules. Only the
// first BU_: list counts, a key keeps its first BO_, and a repeated signal name in one message
// counts once. Comments count only when their node, message or signal exists, definitions only
// when their value type is known, and defaults only for a matching definition.
Scan scan(const std::string& bytes)
{
    Scan result;
    std::vector<std::string> nodes;
    // Set by the first BU_: line, even an empty one, so any later list is skipped.
    bool haveNodes = false;
    // Key to the names of its signals: the map's size is the message count, and the sizes of its
    // sets add up to the signal count.
    std::map<std::uint64_t, std::set<std::string>> messages;
    // The message that the following SG_ lines belong to. It is empty after a BO_ that gives no
    // key or repeats one, so that message's signals are not counted.
    std::optional<std::uint64_t> current;
    std::set<std::string> commentedNodes;
    std::set<std::uint64_t> commentedMessages;
    std::set<std::pair<std::uint64_t, std::string>> commentedSignals;
    // Definition name to whether it is for environment variables; those are counted as definitions
    // but never as having a default.
    std::map<std::string, bool> definitions;
    std::set<std::string> defaultNames;
    const std::set<std::string> valueTypes { "INT", "HEX", "FLOAT", "ENUM", "STRING" };

    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of a CRLF line, so prefixes and words match as they do in
        // files with plain line feeds.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (startsWith(line, "BU_:")) {
            if (!haveNodes)
                nodes = words(line, 1);
            haveNodes = true;
        } else if (startsWith(line, "BO_ ")) {
            // at(0) throws when BO_ has no number, and stoull throws on a word that does not start
            // with a digit; either one fails the test instead of giving a wrong count.
            const std::uint64_t written = std::stoull(words(line, 1).at(0));
            current = storedKey(written);
            // Only a written bit 31 whose key fits is recorded; 3221225472 has bit 31 but gives no
            // key, so it is neither counted nor looked up.
            if ((written & 0x80000000u) != 0 && current)
                result.extendedWritten.push_back(written);
            // emplace fails on a key already held; resetting current then drops the later
            // message's signals, because the first message of a key stays.
            if (current && !messages.emplace(*current, std::set<std::string>()).second)
                current.reset();
        } else if (startsWith(line, " SG_ ")) {
            // Only lines that start with exactly one blank before SG_ count here; a signal line
            // with other indentation is not seen by the scan.
            if (current)
                messages[*current].insert(words(line, 1).at(0));
        } else if (startsWith(line, "CM_ BU_ ")) {
            // Skips CM_ and BU_; the node name is the next word, and it is matched against the
            // list only when the totals are added up.
            commentedNodes.insert(words(line, 2).at(0));
        } else if (startsWith(line, "CM_ BO_ ")) {
            // messages holds only the BO_ lines read so far, so a message comment counts only when
            // it stands after its message line.
            const auto key = storedKey(std::stoull(words(line, 2).at(0)));
            if (key && messages.count(*key) != 0)
                commentedMessages.insert(*key);
        } else if (startsWith(line, "CM_ SG_ ")) {
            const auto rest = words(line, 2);
            const auto key = storedKey(std::stoull(rest.at(0)));
            // The signal must belong to the message as the scan kept it, so comments on the
            // signals of a dropped duplicate are not counted.
            if (key && messages.count(*key) != 0 && messages[*key].count(rest.at(1)) != 0)
                commentedSignals.emplace(*key, rest.at(1));
        } else if (startsWith(line, "BA_DEF_ ")) {
            // BA_DEF_DEF_ lines never reach this branch: after BA_DEF_ they go on with D, not a
            // blank.
            const auto rest = words(line, 1);
            const auto [object, name] = objectAndName(rest);
            // typeAt is the word behind the quoted name; it moves one word to the right when an
            // object keyword comes first.
            const std::size_t typeAt = object.empty() ? 1 : 2;
            // A definition with a type outside the five listed, such as BOOL, is not counted, just
            // as the reader stores none.
            if (rest.size() > typeAt && valueTypes.count(rest[typeAt]) != 0)
                definitions[name] = object == "EV_";
        } else if (startsWith(line, "BA_DEF_DEF_ ")) {
            // A default counts whether it stands before or after its definition, because names are
            // matched only once the whole file has been read.
            defaultNames.insert(objectAndName(words(line, 1)).second);
        }
    }

    Counts& c = result.counts;
    c.messages = messages.size();
    for (const auto& entry : messages)
        c.signalCount += entry.second.size();
    // commentedNodes is a set, so count gives 0 or 1 for each listed name; a name listed twice and
    // commented once adds 2.
    for (const std::string& node : nodes)
        c.nodeComments += commentedNodes.count(node);
    c.messageComments = commentedMessages.size();
    c.signalComments = commentedSignals.size();
    c.definitions = definitions.size();
    // Example: long_names.dbc has 5 definitions and 4 defaults, because its environment-variable
    // definition adds nothing here; a default whose name has no definition adds nothing either.
    for (const auto& [name, environment] : definitions)
        c.defaults += !environment && defaultNames.count(name) != 0 ? 1 : 0;
    return result;
}

// Reads the default through the concrete class that getAttrType names, so the static_cast needs
// the two to agree; a HEX definition, stored as an Int attribute, goes through the Int case. A
// type outside the four cases gives false.
bool hasDefault(const Attribute& definition)
{
    switch (definition.getAttrType()) {
    case AttributeType::Enum:
        return static_cast<const EnumAttribute&>(definition).getDefaultValue() != nullptr;
    case AttributeType::Float:
        return static_cast<const FloatAttribute&>(definition).getDefaultValue() != nullptr;
    case AttributeType::Int:
        return static_cast<const IntAttribute&>(definition).getDefaultValue() != nullptr;
    case AttributeType::String:
        return static_cast<const StringAttribute&>(definition).getDefaultValue() != nullptr;
    }
    return false;
}

// The same totals taken from a loaded Database: a comment counts when its pointer is set, every
// signal of every stored message counts once, and each definition counts once, with hasDefault
// deciding its default.
Counts countsOf(const Database& db)
{
    Counts c;
    for (const BusNode* node : db.getBusNodes())
        c.nodeComments += node->getComment() != nullptr ? 1 : 0;
    const auto messages = db.getMessages();
    // getMessages is keyed by the 29-bit identifier, so its size is the number of distinct stored
    // messages.
    c.messages = messages.size();
    for (const auto& entry : messages) {
        c.messageComments += entry.second->getComment() != nullptr ? 1 : 0;
        for (const auto& item : entry.second->getSignls()) {
            ++c.signalCount;
            c.signalComments += item.second->getComment() != nullptr ? 1 : 0;
        }
    }
    const auto definitions = db.getAttributeDefinitions();
    c.definitions = definitions.size();
    for (const Attribute* definition : definitions)
        c.defaults += hasDefault(*definition) ? 1 : 0;
    return c;
}

std::string path(const std::string& file)
{
    return fixtureFolder() + "/" + file;
}

// A test name from the row's file name.
template <typename Case> std::string fileTestName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.file;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Ends the test through GTEST_SKIP, which returns from the test body, when haveFixtures() reports
// false; the message names the folder that was searched.
#define SKIP_WITHOUT_FIXTURES()                                                                    \
    if (!haveFixtures())                                                                           \
    GTEST_SKIP() << "DBC fixtures not found in " << fixtureFolder()

class DbcFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

// Each row checks three sources against each other: the numbers written in FIXTURES, the plain
// scan of the file text, and the database the reader builds from the path.
TEST_P(DbcFixtures, LoadsWhatItsTextDefines)
{
    SKIP_WITHOUT_FIXTURES();
    const FixtureCase& row = GetParam();
    const Scan scanned = scan(fileText(path(row.file)));
    // The written numbers and the scan agree, so neither is a slip of the other.
    EXPECT_EQ(scanned.counts, row.counts);
    EXPECT_EQ(scanned.extendedWritten.size(), row.extended);

    const Database db(path(row.file));
    // The reader's database must give the same totals; since both equal row.counts, the scan and
    // the reader also agree with each other.
    EXPECT_EQ(countsOf(db), row.counts);

    std::size_t extended = 0;
    for (const auto& entry : db.getMessages()) {
        // The map key and the message's own identifier must be the same 29-bit number, never the
        // written one with bit 31 set.
        EXPECT_EQ(entry.first, entry.second->getId());
        extended += entry.second->isExtended() ? 1 : 0;
    }
    EXPECT_EQ(extended, row.extended);
    // Each number written with bit 31 must find its message under the low 29 bits, flagged as
    // extended and giving back the written number from getDbcId.
    for (const std::uint64_t written : scanned.extendedWritten) {
        const Message* kept = message(db, static_cast<unsigned>(written & 0x1FFFFFFFu));
        // ASSERT ends the test before kept is dereferenced; streaming written names the identifier
        // that was not found.
        ASSERT_NE(kept, nullptr) << written;
        EXPECT_TRUE(kept->isExtended()) << written;
        EXPECT_EQ(kept->getDbcId(), written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dbc, DbcFixtures, ::testing::ValuesIn(FIXTURES), fileTestName<FixtureCase>);

TEST(DbcFixtureDetails, ValueTypesOfExtendedMessage)
{
    SKIP_WITHOUT_FIXTURES();
    const Database db(path("multiplex_2.dbc"));
    // Masking with 0x1FFFFFFF turns the number written with bit 31 into the key the message is
    // stored under.
    const unsigned id = 2349072126u & 0x1FFFFFFFu;
    ASSERT_NE(message(db, id), nullptr);
    EXPECT_EQ(message(db, id)->getName(), "ExtendedTypes");
    // getValueType gives the type set by a SIG_VALTYPE_ record and 0 for a signal without one, as
    // value_type_before_its_message_ignored in the reader tests shows.
    EXPECT_EQ(signal(db, id, "S9")->getValueType(), 1u);
    EXPECT_EQ(signal(db, id, "S10")->getValueType(), 1u);
    EXPECT_EQ(signal(db, id, "S0")->getValueType(), 0u);
    EXPECT_EQ(signal(db, id, "S11")->getValueType(), 0u);
    // "m3M" gives the multiplex value 3; "S10" has the range [-3.4E+038|3.4E+038].
    EXPECT_EQ(*signal(db, id, "S0")->getMultiplexId(), 3u);
    // 3.4E+038 and the literal 3.4e38 name the same decimal value, so an exact comparison of the
    // doubles holds.
    EXPECT_EQ(signal(db, id, "S10")->getMaxVal(), 3.4e38);
}

// The "SG_MUL_VAL_" records of the file, each with its multiplexer and values.
TEST(DbcFixtureDetails, MultiplexerValues)
{
    SKIP_WITHOUT_FIXTURES();
    const Database db(path("multiplex_2.dbc"));
    // Three extended messages of the file, each found through its written identifier masked to 29
    // bits.
    const unsigned extended = 2348875518u & 0x1FFFFFFFu;
    const unsigned shared = 2349006590u & 0x1FFFFFFFu;
    const unsigned types = 2349072126u & 0x1FFFFFFFu;
    using Ranges = std::vector<MultiplexRange>;
    // One SG_MUL_VAL_ record: the signal, the multiplexer it names, and its value ranges in the
    // order they are written.
    struct Row
    {
        unsigned id;
        const char* signal;
        const char* multiplexer;
        Ranges ranges;
    };
    const Row rows[] = {
        { extended, "S1", "S0", Ranges { { 0, 0 } } },
        { extended, "S2", "S1", Ranges { { 0, 0 } } },
        { extended, "S3", "S1", Ranges { { 0, 0 } } },
        { extended, "S4", "S1", Ranges { { 2, 2 } } },
        { extended, "S5", "S0", Ranges { { 1, 1 } } },
        { extended, "S7", "S6", Ranges { { 1, 1 } } },
        { extended, "S8", "S6", Ranges { { 2, 2 } } },
        { shared, "S1", "S0", Ranges { { 1, 1 }, { 3, 3 } } },
        { shared, "S2", "S0", Ranges { { 2, 5 } } },
        { types, "S9", "S11", Ranges { { 5, 5 } } },
        { types, "S10", "S0", Ranges { { 0, 0 } } },
        { types, "S0", "S11", Ranges { { 3, 3 } } },
    };
    for (const Row& row : rows) {
        // All rows share one set of checks, so the trace names the signal and message in any
        // failure inside the loop.
        SCOPED_TRACE(std::string(row.signal) + " of " + std::to_string(row.id));
        const Signl* read = signal(db, row.id, row.signal);
        ASSERT_NE(read, nullptr);
        // A signal with no multiplexer name would otherwise be dereferenced on the next line.
        ASSERT_NE(read->getMultiplexerName(), nullptr);
        EXPECT_EQ(*read->getMultiplexerName(), row.multiplexer);
        // The vectors compare element by element, so the ranges must come back in the order
        // written, as from and to pairs.
        EXPECT_EQ(read->getMultiplexRanges(), row.ranges);
    }
    // S0 of the third message is multiplexed by S11 and is also a multiplexer, so it is nested; S0
    // and S6 of the first message are top-level multiplexers with no multiplexer name.
    EXPECT_TRUE(signal(db, types, "S0")->isNestedMultiplexer());
    EXPECT_EQ(signal(db, extended, "S0")->getMultiplexerName(), nullptr);
    EXPECT_EQ(signal(db, extended, "S6")->getMultiplexerName(), nullptr);
}

TEST(DbcFixtureDetails, FloatingPointValueTypes)
{
    SKIP_WITHOUT_FIXTURES();
    const Database db(path("floating_point.dbc"));
    // Signal1 occurs in two messages, and signal looks it up through each message's key, so their
    // value types are checked separately.
    EXPECT_EQ(signal(db, 1024, "Signal1")->getValueType(), 2u);
    EXPECT_EQ(signal(db, 1025, "Signal1")->getValueType(), 1u);
    EXPECT_EQ(signal(db, 1025, "Signal2")->getValueType(), 1u);
    EXPECT_EQ(signal(db, 1024, "Signal1")->getLength(), 64);
}

TEST(DbcFixtureDetails, FilesWithoutMessages)
{
    SKIP_WITHOUT_FIXTURES();
    const Database cp1252(path("cp1252.dbc"));
    EXPECT_TRUE(cp1252.getMessages().empty());
    // One node and no message: a node comment is still attached when the file has no BO_ line.
    ASSERT_EQ(cp1252.getBusNodes().size(), 1u);
    // The comment holds every printable character; it ends at its ";".
    ASSERT_NE(cp1252.getBusNodes()[0]->getComment(), nullptr);
    EXPECT_EQ(*cp1252.getBusNodes()[0]->getComment(), " !#$%&'()*+,-./0123456789");

    // empty_ns.dbc has neither messages nor nodes and must still load without throwing.
    const Database empty(path("empty_ns.dbc"));
    EXPECT_TRUE(empty.getMessages().empty());
    EXPECT_TRUE(empty.getBusNodes().empty());
}

TEST(DbcFixtureDetails, CommentsOverSeveralLines)
{
    SKIP_WITHOUT_FIXTURES();
    const Database db(path("abs.dbc"));
    // Only the first line is read; its last character goes as the closing quote.
    EXPECT_EQ(*signal(db, 1472, "Diag_FL")->getComment(),
        "Value to show faults related to the wheel speed sensor.");
    EXPECT_EQ(*signal(db, 834, "WheelQuality_FL")->getComment(), "Bit matri");
    EXPECT_EQ(*signal(db, 1346, "Mplx_SW_Info")->getComment(), "1=SW versio");
}

TEST(DbcFixtureDetails, ByteCountDlcOfCanFd)
{
    SKIP_WITHOUT_FIXTURES();
    const Database db(path("tp_uds.dbc"));
    // getLength gives 62 and 54 bytes here; neither number is a DLC code from 9 to 15, whose
    // lengths message_line_fields in the reader tests maps to 12 and 64.
    EXPECT_EQ(message(db, 2028)->getLength(), 62u);
    EXPECT_EQ(message(db, 1979)->getLength(), 54u);
    // Multiplex values above 255 are kept whole, here 257.
    EXPECT_EQ(*signal(db, 2028, "M_SID_0x220101_StateOfChargeBMS")->getMultiplexId(), 257u);
}

TEST(DbcFixtureDetails, BlankIndentedKeywordListLoadsTheSame)
{
    SKIP_WITHOUT_FIXTURES();
    const std::string original = fileText(path("motohawk.dbc"));
    std::string reindented;
    std::istringstream in(original);
    // getline keeps the carriage return, so each rewritten line still ends in CRLF once the line
    // feed is put back; only the first tab of a line becomes four blanks.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '\t')
            line = "    " + line.substr(1);
        reindented += line + "\n";
    }
    // Proves the rewrite reached the keyword list; without a tab-indented SIG_VALTYPE_ line, the
    // comparisons below would test nothing.
    ASSERT_NE(reindented.find("    SIG_VALTYPE_\r\n"), std::string::npos);
    const Database fromFile(path("motohawk.dbc"));
    // describe renders a whole database, so equal texts mean the blank-indented list changed
    // nothing; the original text read through the stream constructor must also match the path
    // constructor.
    EXPECT_EQ(describe(read(reindented)), describe(fromFile));
    EXPECT_EQ(describe(read(original)), describe(fromFile));
}

} // namespace

namespace {

// Real files that spell their lines as other writers do: signal lines indented by four blanks
// (bms.dbc), multiplex indicators with the colon attached, "m0:" and "M:"
// (tesla_model3_vehicle.dbc). The expected values were read with another DBC reader, Debian's
// python3-canmatrix 0.9.5~github-3 (frames, their signals by multiplex value, sizes,
// transmitters, units, and the fields of single signals).
struct MessageFacts
{
    unsigned id;
    const char* name;
    unsigned dlc;
    const char* transmitter;
    // Signals that are neither a multiplexer nor multiplexed.
    std::size_t plain;
    // Multiplex value to the number of signals switched at it.
    std::map<unsigned, std::size_t> multiplexed;
    // Signals flagged as a multiplexer.
    std::size_t multiplexers;
};

// One real file: its messages and the set of every unit written in it, the empty unit included.
struct RealFileCase
{
    const char* file;
    std::vector<MessageFacts> messages;
    std::set<std::string> units;
};

std::ostream& operator<<(std::ostream& out, const RealFileCase& row)
{
    return out << row.file;
}

// Example: message 962 has no plain signal, one multiplexer, 40 signals at value 0 and 12 at value
// 1, which is 53 signals in all.
const RealFileCase REAL_FILES[] = {
    { "bms.dbc",
        {
            { 516, "INVERTER_CTRL", 8, "GEVCU", 3, {}, 0 },
            { 521, "SYS_STATUS", 8, "INVERTER", 4, {}, 0 },
            { 1542, "BMS_STATUS", 8, "EVTVBMS", 11, {}, 0 },
            { 1543, "BMS_QUADVOLTS", 8, "EVTVBMS", 4, {}, 0 },
            { 1544, "BMS_CELLVOLTS", 8, "EVTVBMS", 4, {}, 0 },
            { 1545, "BMS_TEMPS", 8, "EVTVBMS", 4, {}, 0 },
        },
        { "", "%", "A", "C", "Nm", "RPM", "V" } },
    { "tesla_model3_vehicle.dbc",
        {
            { 258, "VCLEFT_doorStatus", 8, "VEH", 20, {}, 0 },
            { 259, "VCRIGHT_doorStatus", 8, "VEH", 21, {}, 0 },
            { 280, "DI_systemStatus", 8, "VEH", 13, {}, 0 },
            { 297, "SCCM_steeringAngleSensor", 8, "VEH", 10, {}, 0 },
            { 553, "SCCM_rightStalk", 3, "VEH", 6, {}, 0 },
            { 568, "STW_ACTN_RQ", 8, "STW", 31, {}, 0 },
            { 585, "SCCM_leftStalk", 3, "VEH", 6, {}, 0 },
            { 835, "VCRIGHT_status", 8, "VEH", 10, {}, 0 },
            { 962, "VCLEFT_switchStatus", 8, "VEH", 0, { { 0, 40 }, { 1, 12 } }, 1 },
            { 1001, "DAS_bodyControls", 8, "VEH", 11, {}, 0 },
            { 1013, "ID3F5VCFRONT_lighting", 8, "VEH", 28, {}, 0 },
        },
        { "", "%", "V", "deg", "deg/s", "degC", "mA" } },
};

class RealDbcFiles : public ::testing::TestWithParam<RealFileCase>
{
};

TEST_P(RealDbcFiles, LoadWhatAnotherReaderReads)
{
    SKIP_WITHOUT_FIXTURES();
    const RealFileCase& row = GetParam();
    const Database db(path(row.file));
    // No warnings: four-blank indentation and colons attached to indicators must read as ordinary
    // spellings, unlike the bare m, which warns.
    EXPECT_TRUE(db.getWarnings().empty());
    // Equal counts, together with a lookup of each expected identifier below, mean no extra
    // message is stored.
    ASSERT_EQ(db.getMessages().size(), row.messages.size());
    std::set<std::string> units;
    for (const MessageFacts& facts : row.messages) {
        SCOPED_TRACE(facts.name);
        const Message* read = message(db, facts.id);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getName(), facts.name);
        EXPECT_EQ(read->getDlc(), facts.dlc);
        EXPECT_EQ(read->getTransmittingNode().getName(), facts.transmitter);
        std::size_t plain = 0;
        std::size_t multiplexers = 0;
        std::map<unsigned, std::size_t> multiplexed;
        for (const auto& [name, item] : read->getSignls()) {
            // Units from all messages go into one set, so each unit is compared once per file,
            // whichever message writes it.
            units.insert(item->getUnit());
            // isMultiplexDef is tested first, so a signal flagged as a multiplexer is never also
            // counted as multiplexed or plain.
            if (item->isMultiplexDef())
                ++multiplexers;
            else if (item->getMultiplexId() != nullptr)
                ++multiplexed[*item->getMultiplexId()];
            else
                ++plain;
        }
        EXPECT_EQ(plain, facts.plain);
        EXPECT_EQ(multiplexers, facts.multiplexers);
        EXPECT_EQ(multiplexed, facts.multiplexed);
    }
    EXPECT_EQ(units, row.units);
}

INSTANTIATE_TEST_SUITE_P(
    Dbc, RealDbcFiles, ::testing::ValuesIn(REAL_FILES), fileTestName<RealFileCase>);

TEST(RealDbcFileDetails, SignalFields)
{
    SKIP_WITHOUT_FIXTURES();
    const Database bms(path("bms.dbc"));
    const Signl* amps = signal(bms, 1542, "PACKAMPS");
    ASSERT_NE(amps, nullptr);
    EXPECT_EQ(amps->getStartBit(), 16);
    EXPECT_EQ(amps->getLength(), 16);
    // @1 reads as LittleEndian and @0 as BigEndian, as signal_fields in the reader tests shows.
    EXPECT_EQ(amps->getEndianness(), Order::LittleEndian);
    EXPECT_TRUE(amps->isSigned());
    EXPECT_EQ(amps->getFactor(), 0.01);
    EXPECT_EQ(amps->getUnit(), "A");
    const Signl* torque = signal(bms, 516, "TORQUECMD");
    ASSERT_NE(torque, nullptr);
    // A negative offset on an unsigned signal: the offset's sign and the signal's signedness are
    // read independently.
    EXPECT_EQ(torque->getOffset(), -3212.8);
    EXPECT_FALSE(torque->isSigned());
    const Signl* charge = signal(bms, 1542, "STATEOFCHARGE");
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->getEndianness(), Order::BigEndian);
    EXPECT_EQ(charge->getFactor(), 0.392);

    const Database tesla(path("tesla_model3_vehicle.dbc"));
    const Signl* index = signal(tesla, 962, "VCLEFT_switchStatusIndex");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->isMultiplexDef());
    EXPECT_EQ(index->getStartBit(), 0);
    EXPECT_EQ(index->getLength(), 2);
    // Two bits could hold up to 3, but the maximum is the one written in the range, not derived
    // from the length.
    EXPECT_EQ(index->getMaxVal(), 2.0);
    const Signl* ticks = signal(tesla, 962, "VCLEFT_swcLeftScrollTicks");
    ASSERT_NE(ticks, nullptr);
    ASSERT_NE(ticks->getMultiplexId(), nullptr);
    EXPECT_EQ(*ticks->getMultiplexId(), 1u);
    ASSERT_NE(ticks->getMultiplexerName(), nullptr);
    EXPECT_EQ(*ticks->getMultiplexerName(), "VCLEFT_switchStatusIndex");
    EXPECT_EQ(ticks->getStartBit(), 16);
    EXPECT_EQ(ticks->getLength(), 6);
    EXPECT_TRUE(ticks->isSigned());
    // -32 and 31 are the limits of a signed 6-bit value: 2^5 below zero and 2^5 - 1 above it.
    EXPECT_EQ(ticks->getMinVal(), -32.0);
    EXPECT_EQ(ticks->getMaxVal(), 31.0);
    ASSERT_EQ(ticks->getReceivingNodes().size(), 1u);
    EXPECT_EQ(ticks->getReceivingNodes()[0]->getName(), "das");
}

} // namespace
