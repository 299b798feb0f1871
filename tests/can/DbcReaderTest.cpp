// The reader's rules over small DBC texts (stream constructor): one named row per rule that is
// easy to get wrong, with what the database holds afterwards or the exception that ends reading.

#include "DbcTestSupport.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>

using namespace dbctest;

namespace {

// What reading a row's text must end in: a database the row's check inspects, or one of three
// exception types; every exception outcome also requires the breaking line to be named.
enum class Outcome
{
    Loads,
    ParseError,
    InvalidArgument,
    OutOfRange
};

// One reader rule: a test name, the DBC text, the expected outcome and, for Loads, the checks run
// on the database; check is nullptr for rows that must throw.
struct ReaderCase
{
    const char* name;
    std::string text;
    Outcome outcome;
    std::function<void(const Database&)> check;
};

// Prints only the row's name in gtest messages, instead of the text and the std::function.
std::ostream& operator<<(std::ostream& out, const ReaderCase& row)
{
    return out << row.name;
}

// A plain signal line with the given name and start bit.
std::string sg(const std::string& name, int start = 0)
{
    // Every line from sg is the same unsigned 8-bit little-endian signal received by X; only the
    // name and start bit differ, so a duplicate can be told apart by its start bit.
    return " SG_ " + name + " : " + std::to_string(start) + "|8@1+ (1,0) [0|0] \"\" X\n";
}

// Turns a braced list of literals into the vector<string> that signalNames and multiplexing
// return, so EXPECT_EQ can compare them.
std::vector<std::string> names(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// Each signal of the message by name with its multiplexer and values: "Leaf <- Sub 4" (its
// multiplex value), "Leaf <- Sub 0-0,3-5" (the values of its record), "Top <none>".
std::vector<std::string> multiplexing(const Database& db, unsigned id)
{
    std::vector<std::string> lines;
    const Message* owner = message(db, id);
    // A message that is not stored gives an empty list, which fails any comparison with expected
    // lines.
    if (owner == nullptr)
        return lines;
    for (const auto& [name, item] : owner->getSignls()) {
        std::string line = name;
        if (item->getMultiplexerName() == nullptr) {
            line += " <none>";
        } else {
            line += " <- " + *item->getMultiplexerName() + " ";
            // A signal with a multiplexer but no SG_MUL_VAL_ ranges shows the value of its m
            // indicator, so it must carry a multiplex id, which is dereferenced here.
            if (item->getMultiplexRanges().empty())
                line += std::to_string(*item->getMultiplexId());
            for (std::size_t i = 0; i < item->getMultiplexRanges().size(); ++i) {
                const MultiplexRange& range = item->getMultiplexRanges()[i];
                // Each range prints as from-to, joined by commas: {0,0} and {3,5} become 0-0,3-5.
                line += (i > 0 ? "," : "") + std::to_string(range.from) + "-"
                    + std::to_string(range.to);
            }
        }
        lines.push_back(line);
    }
    // Sorting makes the result independent of the order getSignls keeps.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// 0x80000000 | 0x12345678 as a DBC writes it.
const std::string EXTENDED = "2452903544";
constexpr unsigned EXTENDED_ID = 0x12345678;

// Each row's name becomes its test name, so names must be unique and made of letters, digits and
// underscores.
const ReaderCase READER_CASES[] = {
    { "empty_input", "", Outcome::Loads,
        [](const Database& db) {
            // An empty text is a valid file: nothing is defined and nothing throws.
            EXPECT_EQ(db.getVersion(), "");
            EXPECT_EQ(db.getBusConfig(), "");
            EXPECT_TRUE(db.getBusNodes().empty());
            EXPECT_TRUE(db.getMessages().empty());
            EXPECT_TRUE(db.getAttributeDefinitions().empty());
        } },
    // The tab-indented keyword list is passed over, a signal line indented with a tab is not.
    { "tab_rule",
        "NS_ :\n\tCM_\n\tBA_DEF_\n\tSG_MUL_VAL_\n"
        "BO_ 1 M: 8 N\n"
        "\tSG_ Tabbed : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Blank : 8|8@1+ (1,0) [0|0] \"\" X\n"
        "\tSG_ TwoTabs : 16|8@1+ (1,0) [0|0] \"\"\tX\n",
        Outcome::Loads,
        [](const Database& db) {
            ASSERT_NE(message(db, 1), nullptr);
            EXPECT_EQ(signalNames(*message(db, 1)), names({ "Blank", "Tabbed", "TwoTabs" }));
            EXPECT_TRUE(db.getWarnings().empty());
            // A tab between the unit and the receiver separates them as a blank does, so TwoTabs
            // gets X as its one receiver.
            ASSERT_NE(signal(db, 1, "TwoTabs"), nullptr);
            ASSERT_EQ(signal(db, 1, "TwoTabs")->getReceivingNodes().size(), 1u);
            EXPECT_EQ(signal(db, 1, "TwoTabs")->getReceivingNodes()[0]->getName(), "X");
        } },
    { "only_first_version_bus_config_and_nodes",
        "VERSION \"1.2\"\nVERSION \"9.9\"\nBS_: 500\nBS_: 250\nBU_ Z\nBU_: N1 N2\nBU_: "
        "N3\nBU_:N4\n",
        Outcome::Loads,
        [](const Database& db) {
            // Only the first VERSION and the first BS_ count; BU_ without its colon is no node
            // list, and of the remaining lists only the first, N1 N2, is kept.
            EXPECT_EQ(db.getVersion(), "1.2");
            EXPECT_EQ(db.getBusConfig(), "500");
            const auto nodes = db.getBusNodes();
            ASSERT_EQ(nodes.size(), 2u);
            EXPECT_EQ(nodes[0]->getName(), "N1");
            EXPECT_EQ(nodes[1]->getName(), "N2");
        } },
    { "version_empty_quotes", "VERSION \"\"\n", Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(db.getVersion(), ""); } },
    { "version_one_character", "VERSION x\n", Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(db.getVersion(), ""); } },
    { "version_with_blank_keeps_first_part", "VERSION \"1.2 beta\"\n", Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(db.getVersion(), "1."); } },
    { "version_alone_fails", "VERSION\n", Outcome::OutOfRange, nullptr },
    { "signal_before_any_message", sg("A") + "BO_ 1 M: 8 N\n", Outcome::ParseError, nullptr },
    { "signal_after_comment_behind_last_signal",
        "BO_ 1 M: 8 N\n" + sg("A") + "CM_ BO_ 1 \"c\";\n" + sg("B", 8), Outcome::ParseError,
        nullptr },
    // The first stays; the one dropped is named, with its line, in a warning.
    { "duplicate_message_first_stays",
        "BO_ 5 First: 8 N\n" + sg("A") + "BO_ 5 Second: 4 N\n" + sg("B"), Outcome::Loads,
        [](const Database& db) {
            // The second BO_ 5 is dropped together with its signal B, so the kept message has the
            // first name, DLC 8, and only A.
            ASSERT_EQ(db.getMessages().size(), 1u);
            EXPECT_EQ(message(db, 5)->getName(), "First");
            EXPECT_EQ(message(db, 5)->getDlc(), 8);
            EXPECT_EQ(signalNames(*message(db, 5)), names({ "A" }));
            const std::vector<std::string> warnings = db.getWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            // The warning starts with the number of the dropped line and names both the dropped
            // message and the one kept.
            EXPECT_EQ(warnings[0].rfind("line 3: ", 0), 0u) << warnings[0];
            EXPECT_NE(warnings[0].find("message \"Second\" dropped"), std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find("\"First\""), std::string::npos) << warnings[0];
        } },
    { "duplicate_signal_first_stays", "BO_ 5 M: 8 N\n" + sg("A", 0) + sg("B", 8) + sg("A", 40),
        Outcome::Loads,
        [](const Database& db) {
            ASSERT_NE(signal(db, 5, "A"), nullptr);
            // Start bit 0 proves the first A stayed; the dropped one started at 40, and the
            // warning quotes its text.
            EXPECT_EQ(signal(db, 5, "A")->getStartBit(), 0);
            const std::vector<std::string> warnings = db.getWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("line 4: ", 0), 0u) << warnings[0];
            EXPECT_NE(warnings[0].find("signal \"A\" of message \"M\" dropped"), std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find("SG_ A : 40|8"), std::string::npos) << warnings[0];
        } },
    // Every later message of an identifier is named.
    { "duplicate_messages_each_named",
        "BO_ 7 A: 8 N\nBO_ 7 B: 8 N\n" + sg("S") + "BO_ 8 C: 8 N\nBO_ 7 D: 8 N\n", Outcome::Loads,
        [](const Database& db) {
            EXPECT_EQ(message(db, 7)->getName(), "A");
            const std::vector<std::string> warnings = db.getWarnings();
            ASSERT_EQ(warnings.size(), 2u);
            EXPECT_EQ(warnings[0].rfind("line 2: message \"B\"", 0), 0u) << warnings[0];
            EXPECT_EQ(warnings[1].rfind("line 5: message \"D\"", 0), 0u) << warnings[1];
        } },
    { "value_type_before_its_message_ignored",
        "SIG_VALTYPE_ 1 A : 1;\nBO_ 1 M: 8 N\n" + sg("A") + sg("B") + "SIG_VALTYPE_ 1 B : 2;\n"
            + "SIG_VALTYPE_ 1 Missing : 1;\nSIG_VALTYPE_ 9 A : 1;\n",
        Outcome::Loads,
        [](const Database& db) {
            // The record before the message line is not applied, so A keeps 0; records for a
            // missing signal or an unknown message are skipped without an exception.
            EXPECT_EQ(signal(db, 1, "A")->getValueType(), 0u);
            EXPECT_EQ(signal(db, 1, "B")->getValueType(), 2u);
        } },
    { "comments_and_defaults_linked_wherever_they_stand",
        "CM_ SG_ 1 A \"signal first\";\nCM_ BO_ 1 \"message first\";\n"
        "BA_DEF_DEF_  \"Cycle\" 100;\nCM_ BU_ ECU \"node first\";\nBU_: ECU\nBO_ 1 M: 8 ECU\n"
            + sg("A") + "BA_DEF_ BO_  \"Cycle\" INT 0 1000;\n",
        Outcome::Loads,
        [](const Database& db) {
            // The comments and the default stand before the node list, message and definition they
            // name, yet all of them are attached once reading ends.
            ASSERT_NE(db.getBusNodes()[0]->getComment(), nullptr);
            EXPECT_EQ(*db.getBusNodes()[0]->getComment(), "node first");
            ASSERT_NE(message(db, 1)->getComment(), nullptr);
            EXPECT_EQ(*message(db, 1)->getComment(), "message first");
            ASSERT_NE(signal(db, 1, "A")->getComment(), nullptr);
            EXPECT_EQ(*signal(db, 1, "A")->getComment(), "signal first");
            // dynamic_cast gives nullptr if Cycle were stored as another attribute type, which the
            // ASSERT below catches.
            const auto* cycle = dynamic_cast<const IntAttribute*>(attribute(db, "Cycle"));
            ASSERT_NE(cycle, nullptr);
            ASSERT_NE(cycle->getDefaultValue(), nullptr);
            EXPECT_EQ(*cycle->getDefaultValue(), 100);
        } },
    { "later_comment_replaces_earlier",
        "BU_: ECU\nCM_ BU_ ECU \"old\";\nCM_ BU_ ECU \"new\";\nCM_ BU_ Other \"dropped\";\n",
        Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(*db.getBusNodes()[0]->getComment(), "new"); } },
    { "node_listed_twice_gets_comment_twice", "BU_: ECU1 ECU2 ECU1\nCM_ BU_ ECU1 \"both\";\n",
        Outcome::Loads,
        [](const Database& db) {
            const auto nodes = db.getBusNodes();
            // The list keeps ECU1's repeat as a third node, and both ECU1 entries receive the one
            // comment while ECU2 gets none.
            ASSERT_EQ(nodes.size(), 3u);
            ASSERT_NE(nodes[0]->getComment(), nullptr);
            ASSERT_NE(nodes[2]->getComment(), nullptr);
            EXPECT_EQ(*nodes[0]->getComment(), "both");
            EXPECT_EQ(*nodes[2]->getComment(), "both");
            EXPECT_EQ(nodes[1]->getComment(), nullptr);
        } },
    { "multiplex_indicators",
        "BO_ 1 M: 8 N\n"
        " SG_ Mux M : 0|4@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Two m2 : 4|4@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Both m3M : 8|4@1+ (1,0) [0|0] \"\" X\n"
            + sg("Plain", 16),
        Outcome::Loads,
        [](const Database& db) {
            // Mux is the multiplexer and has no value, Two is switched at 2, Both (m3M) is
            // switched at 3 and keeps its start bit, and Plain has neither.
            const Signl* mux = signal(db, 1, "Mux");
            EXPECT_TRUE(mux->isMultiplexDef());
            EXPECT_EQ(mux->getMultiplexId(), nullptr);
            const Signl* two = signal(db, 1, "Two");
            EXPECT_FALSE(two->isMultiplexDef());
            ASSERT_NE(two->getMultiplexId(), nullptr);
            EXPECT_EQ(*two->getMultiplexId(), 2u);
            const Signl* both = signal(db, 1, "Both");
            ASSERT_NE(both->getMultiplexId(), nullptr);
            EXPECT_EQ(*both->getMultiplexId(), 3u);
            EXPECT_EQ(both->getStartBit(), 8);
            const Signl* plain = signal(db, 1, "Plain");
            EXPECT_FALSE(plain->isMultiplexDef());
            EXPECT_EQ(plain->getMultiplexId(), nullptr);
        } },
    // Read as the multiplexer, with a warning that names the line.
    { "indicator_m_alone",
        "BO_ 1 M: 8 N\n SG_ A m : 0|4@1+ (1,0) [0|0] \"\" X\n SG_ B m2 : 4|4@1+ (1,0) [0|0] \"\" "
        "X\n",
        Outcome::Loads,
        [](const Database& db) {
            EXPECT_TRUE(signal(db, 1, "A")->isMultiplexDef());
            EXPECT_EQ(signal(db, 1, "A")->getMultiplexId(), nullptr);
            ASSERT_NE(signal(db, 1, "B")->getMultiplexerName(), nullptr);
            EXPECT_EQ(*signal(db, 1, "B")->getMultiplexerName(), "A");
            const std::vector<std::string> warnings = db.getWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("line 2"), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(" SG_ A m : 0|4@1+"), std::string::npos) << warnings[0];
        } },
    { "byte_order_digit_2", "BO_ 1 M: 8 N\n SG_ A : 0|8@2+ (1,0) [0|0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "at_sign_ends_position", "BO_ 1 M: 8 N\n SG_ A : 0|8@ (1,0) [0|0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "sign_missing", "BO_ 1 M: 8 N\n SG_ A : 0|8@1 (1,0) [0|0] \"\" X\n", Outcome::ParseError,
        nullptr },
    { "position_without_bar", "BO_ 1 M: 8 N\n SG_ A : 0-8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "scaling_without_comma", "BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1;0) [0|0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "range_without_bar", "BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1,0) [0;0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "blank_after_scaling_comma", "BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1, 0) [0|0] \"\" X\n",
        Outcome::InvalidArgument, nullptr },
    { "signal_without_name", "BO_ 1 M: 8 N\n SG_ : 0|8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::ParseError, nullptr },
    { "indicator_without_number", "BO_ 1 M: 8 N\n SG_ A mx : 0|8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::InvalidArgument, nullptr },
    { "signal_line_cut_after_name", "BO_ 1 M: 8 N\n SG_ A\n", Outcome::ParseError, nullptr },
    { "signal_line_without_unit_and_receivers", "BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0]\n",
        Outcome::Loads,
        [](const Database& db) {
            // The unit and receivers may be left off: the unit is then empty and no receiver is
            // listed.
            EXPECT_EQ(signal(db, 1, "A")->getUnit(), "");
            EXPECT_TRUE(signal(db, 1, "A")->getReceivingNodes().empty());
        } },
    { "receivers",
        "BO_ 1 M: 8 N\n"
        " SG_ Two : 0|8@1+ (1,0) [0|0] \"\" A,B\n"
        " SG_ OneAndNone : 8|8@1+ (1,0) [0|0] \"\" A,Vector__XXX\n"
        " SG_ None : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n",
        Outcome::Loads,
        [](const Database& db) {
            // A,B gives two receivers, kept in the order written.
            const auto two = signal(db, 1, "Two")->getReceivingNodes();
            ASSERT_EQ(two.size(), 2u);
            EXPECT_EQ(two[0]->getName(), "A");
            EXPECT_EQ(two[1]->getName(), "B");
            // In OneAndNone the name written after A is dropped, while in None the same name
            // written alone stays as the one receiver.
            const auto one = signal(db, 1, "OneAndNone")->getReceivingNodes();
            ASSERT_EQ(one.size(), 1u);
            EXPECT_EQ(one[0]->getName(), "A");
            const auto none = signal(db, 1, "None")->getReceivingNodes();
            ASSERT_EQ(none.size(), 1u);
            EXPECT_EQ(none[0]->getName(), "Vector__XXX");
        } },
    { "signal_fields",
        "BO_ 1 M: 64 N\n"
        " SG_ Fine : 300|64@0- (1e-7,-210) [-3.4E+038|3.4E+038] \"degC\" X\n"
        " SG_ NoUnit : 0|1@1+ (0.5,+2) [0|1] \"\" X\n",
        Outcome::Loads,
        [](const Database& db) {
            const Signl* fine = signal(db, 1, "Fine");
            // Start bit 300 is kept as written, @0- gives big endian and signed, and the range
            // 3.4E+038 reads as 3.4e38.
            EXPECT_EQ(fine->getStartBit(), 300);
            EXPECT_EQ(fine->getLength(), 64);
            EXPECT_EQ(fine->getEndianness(), Order::BigEndian);
            EXPECT_TRUE(fine->isSigned());
            EXPECT_EQ(fine->getFactor(), 1e-7);
            EXPECT_EQ(fine->getOffset(), -210.0);
            EXPECT_EQ(fine->getMinVal(), -3.4e38);
            EXPECT_EQ(fine->getMaxVal(), 3.4e38);
            EXPECT_EQ(fine->getUnit(), "degC");
            const Signl* noUnit = signal(db, 1, "NoUnit");
            EXPECT_EQ(noUnit->getEndianness(), Order::LittleEndian);
            EXPECT_FALSE(noUnit->isSigned());
            // +2, written with its plus sign, reads as 2.
            EXPECT_EQ(noUnit->getOffset(), 2.0);
            EXPECT_EQ(noUnit->getUnit(), "");
            // The value type is 0 when no SIG_VALTYPE_ record names the signal.
            EXPECT_EQ(noUnit->getValueType(), 0u);
        } },
    { "start_bit_beyond_16_bits", "BO_ 1 M: 8 N\n SG_ A : 65536|8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::OutOfRange, nullptr },
    { "factor_beyond_double", "BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1e999,0) [0|0] \"\" X\n",
        Outcome::OutOfRange, nullptr },
    { "blank_line_between_signals", "BO_ 1 M: 8 N\n" + sg("A") + "\n\n" + sg("B", 8),
        Outcome::Loads,
        [](const Database& db) {
            EXPECT_EQ(signalNames(*message(db, 1)), names({ "A", "B" }));
        } },
    { "message_line_fields",
        "BO_ 256 Engine: 8 ECU\nBO_ 257 Gap : 8 ECU\nBO_ 258 Nine: 9 ECU\nBO_ 259 Fifteen: 15 ECU\n"
        "BO_ 260 Bytes: 64 ECU\nBO_ 261 Short: 0\n",
        Outcome::Loads,
        [](const Database& db) {
            // getDlc is the number written and getLength the number of bytes it stands for: up to
            // 8 the two agree, 9 gives 12, 15 gives 64, and 64 written directly stays 64.
            const Message* engine = message(db, 256);
            EXPECT_EQ(engine->getName(), "Engine");
            EXPECT_EQ(engine->getDlc(), 8);
            EXPECT_EQ(engine->getLength(), 8u);
            EXPECT_EQ(engine->getTransmittingNode().getName(), "ECU");
            EXPECT_FALSE(engine->isExtended());
            // The colon as a token of its own ends the name as well.
            const Message* gap = message(db, 257);
            EXPECT_EQ(gap->getName(), "Gap");
            EXPECT_EQ(gap->getDlc(), 8);
            EXPECT_EQ(gap->getTransmittingNode().getName(), "ECU");
            EXPECT_EQ(message(db, 258)->getLength(), 12u);
            EXPECT_EQ(message(db, 259)->getLength(), 64u);
            EXPECT_EQ(message(db, 260)->getLength(), 64u);
            // The transmitter may be missing.
            EXPECT_EQ(message(db, 261)->getName(), "Short");
            // Short has DLC 0 and no transmitter, so its transmitting node has an empty name.
            EXPECT_EQ(message(db, 261)->getDlc(), 0);
            EXPECT_EQ(message(db, 261)->getTransmittingNode().getName(), "");
            // All six lines give messages, including Gap with its colon standing alone.
            EXPECT_EQ(db.getMessages().size(), 6u);
        } },
    // A message line that does not read is refused, as a signal line is: never a message of
    // identifier 0 or without a name.
    { "message_identifier_no_number", "BU_: N\nBO_ 1 M: 8 N\nBO_ xyz MsgA: 8 ECU\n",
        Outcome::ParseError, nullptr },
    { "message_identifier_with_letters", "BO_ 256x MsgA: 8 ECU\n", Outcome::ParseError,
        nullptr },
    { "message_name_without_colon", "BU_: N\nBO_ 1 M: 8 N\nBO_ 256 MsgA 8 ECU\n",
        Outcome::ParseError, nullptr },
    { "message_without_name", "BO_ 256 : 8 ECU\n", Outcome::ParseError, nullptr },
    { "message_without_size", "BO_ 261 Short:\n", Outcome::ParseError, nullptr },
    { "message_size_no_number", "BO_ 261 Short: x8 N\n", Outcome::ParseError, nullptr },
    { "message_size_above_255", "BO_ 261 Long: 256 N\n", Outcome::ParseError, nullptr },
    { "message_keyword_alone", "BO_ 1 M: 8 N\nBO_\n", Outcome::ParseError, nullptr },
    { "comment_cut_at_first_semicolon", "BO_ 1 M: 8 N\nCM_ BO_ 1 \"ab;cd\";\n", Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(*message(db, 1)->getComment(), "a"); } },
    { "comment_continued_on_next_lines",
        "BO_ 1 M: 8 N\n" + sg("A") + "CM_ SG_ 1 A \"first line\nBO_ 2 Next: 8 N\nlast line\";\n",
        Outcome::Loads,
        [](const Database& db) {
            // The comment's first line, "first line", loses its last character; the next line, BO_
            // 2 Next, is read as a record of its own, and the line after it passes without error.
            EXPECT_EQ(*signal(db, 1, "A")->getComment(), "first lin");
            ASSERT_NE(message(db, 2), nullptr);
            EXPECT_EQ(message(db, 2)->getName(), "Next");
        } },
    { "comment_without_text", "BU_: ECU\nCM_ BU_ ECU\n", Outcome::OutOfRange, nullptr },
    { "comment_identifier_no_number", "BO_ 1 M: 8 N\nCM_ BO_ x \"c\";\n", Outcome::OutOfRange,
        nullptr },
    { "comment_keyword_cut_short", "CM_ BO_\n", Outcome::OutOfRange, nullptr },
    { "network_and_environment_comments_dropped",
        "BO_ 1 M: 8 N\nCM_ \"network\";\nCM_ EV_ Var \"variable\";\n", Outcome::Loads,
        [](const Database& db) { EXPECT_EQ(message(db, 1)->getComment(), nullptr); } },
    { "attribute_definitions",
        "BA_DEF_ BO_  \"Attached\" INT 0 65535;\n"
        "BA_DEF_ BO_  \"Detached\" INT 0 65535 ;\n"
        "BA_DEF_ BU_  \"Hex\" HEX 0 8;\n"
        "BA_DEF_ SG_  \"One\" ENUM  \"A\";\n"
        "BA_DEF_  \"Three\" ENUM  \"A\",\"B\",\"C\";\n"
        "BA_DEF_ BO_  \"Real\" FLOAT 0.5 2.5;\n"
        "BA_DEF_  \"Text\" STRING ;\n"
        "BA_DEF_DEF_  \"Text\" \"some\";\n"
        "BA_DEF_ BO_  \"Other\" BOOL 0 1;\n",
        Outcome::Loads,
        [](const Database& db) {
            ASSERT_EQ(db.getAttributeDefinitions().size(), 7u);
            const auto* attached = dynamic_cast<const IntAttribute*>(attribute(db, "Attached"));
            ASSERT_NE(attached, nullptr);
            EXPECT_EQ(attached->getDbcObjType(), DbcObjType::Message);
            EXPECT_EQ(attached->getMin(), 0);
            EXPECT_EQ(attached->getMax(), 65535);
            EXPECT_EQ(attached->getDefaultValue(), nullptr);
            EXPECT_EQ(attached->getDefaultValueDbcText(), "");
            EXPECT_EQ(static_cast<const IntAttribute*>(attribute(db, "Detached"))->getMax(), 6553);
            const Attribute* hex = attribute(db, "Hex");
            EXPECT_EQ(hex->getAttrType(), AttributeType::Int);
            EXPECT_EQ(hex->getDbcObjType(), DbcObjType::BusNode);
            const auto* one = dynamic_cast<const EnumAttribute*>(attribute(db, "One"));
            ASSERT_NE(one, nullptr);
            EXPECT_EQ(one->getDbcObjType(), DbcObjType::Signal);
            ASSERT_EQ(one->getEnumValues().size(), 1u);
            EXPECT_EQ(*one->getEnumValues()[0], "A");
            const auto* three = dynamic_cast<const EnumAttribute*>(attribute(db, "Three"));
            ASSERT_NE(three, nullptr);
            ASSERT_EQ(three->getEnumValues().size(), 3u);
            EXPECT_EQ(*three->getEnumValues()[0], "A");
            EXPECT_EQ(*three->getEnumValues()[1], "B");
            EXPECT_EQ(*three->getEnumValues()[2], "C");
            const auto* real = dynamic_cast<const FloatAttribute*>(attribute(db, "Real"));
            ASSERT_NE(real, nullptr);
            EXPECT_EQ(real->getMin(), 0.5f);
            EXPECT_EQ(real->getMax(), 2.5f);
            const auto* text = dynamic_cast<const StringAttribute*>(attribute(db, "Text"));
            ASSERT_NE(text, nullptr);
            for (const DbcObjType kind :
                { DbcObjType::BusNode, DbcObjType::Message, DbcObjType::Signal })
                EXPECT_NE(text->getDbcObjType(), kind);
            ASSERT_NE(text->getDefaultValue(), nullptr);
            EXPECT_EQ(*text->getDefaultValue(), "some");
            EXPECT_EQ(attribute(db, "Other"), nullptr);
        } },
    { "later_definition_replaces_earlier",
        "BA_DEF_ BO_  \"A\" INT 0 1;\nBA_DEF_ SG_  \"A\" FLOAT 0 2;\n", Outcome::Loads,
        [](const Database& db) {
            ASSERT_EQ(db.getAttributeDefinitions().size(), 1u);
            EXPECT_EQ(db.getAttributeDefinitions()[0]->getAttrType(), AttributeType::Float);
            EXPECT_EQ(db.getAttributeDefinitions()[0]->getDbcObjType(), DbcObjType::Signal);
        } },
    { "environment_variable_definition",
        "BA_DEF_ EV_  \"Var\" INT 0 10;\nBA_DEF_DEF_  \"Var\" 3;\n", Outcome::Loads,
        [](const Database& db) {
            ASSERT_EQ(db.getAttributeDefinitions().size(), 1u);
            const auto* var = dynamic_cast<const IntAttribute*>(db.getAttributeDefinitions()[0]);
            ASSERT_NE(var, nullptr);
            EXPECT_EQ(var->getName(), "");
            EXPECT_EQ(var->getDefaultValue(), nullptr);
            for (const DbcObjType kind :
                { DbcObjType::BusNode, DbcObjType::Message, DbcObjType::Signal })
                EXPECT_NE(var->getDbcObjType(), kind);
        } },
    { "int_default_with_and_without_keyword",
        "BA_DEF_ BO_  \"Bare\" INT 0 10;\nBA_DEF_ BO_  \"Typed\" INT 0 10;\n"
        "BA_DEF_DEF_  \"Bare\" 5;\nBA_DEF_DEF_  \"Typed\" INT 5;\nBA_DEF_DEF_  \"Orphan\" 1;\n",
        Outcome::Loads,
        [](const Database& db) {
            ASSERT_EQ(db.getAttributeDefinitions().size(), 2u);
            for (const char* name : { "Bare", "Typed" }) {
                const auto* definition = static_cast<const IntAttribute*>(attribute(db, name));
                ASSERT_NE(definition->getDefaultValue(), nullptr) << name;
                EXPECT_EQ(*definition->getDefaultValue(), 5) << name;
            }
        } },
    { "int_limit_no_number", "BA_DEF_ BO_  \"A\" INT x 10;\n", Outcome::InvalidArgument, nullptr },
    { "int_limit_beyond_32_bits", "BA_DEF_ BO_  \"A\" INT 0 4294967296;\n", Outcome::OutOfRange,
        nullptr },
    { "int_default_no_number", "BA_DEF_ BO_  \"A\" INT 0 1;\nBA_DEF_DEF_  \"A\" x;\n",
        Outcome::InvalidArgument, nullptr },
    { "crlf_line_ends",
        "VERSION \"1.0\"\r\nBO_ 1 M: 8 N\r\n SG_ A : 0|8@1+ (1,0) [0|0] \"V\" X\r\n"
        "CM_ BO_ 1 \"text\r\n",
        Outcome::Loads,
        [](const Database& db) {
            // Line texts keep no carriage return, so the message text and the receiver X read as
            // in a file with plain line feeds.
            EXPECT_EQ(db.getVersion(), "1.0");
            EXPECT_EQ(message(db, 1)->getDbcText(), "BO_ 1 M: 8 N");
            EXPECT_EQ(signal(db, 1, "A")->getReceivingNodes()[0]->getName(), "X");
            // The comment's last character is dropped as its closing quote: the carriage
            // return is gone, so that is the "t".
            EXPECT_EQ(*message(db, 1)->getComment(), "tex");
        } },
    // A carriage return of its own ends a line as a line feed does, except inside quotes, where it
    // breaks the text of a comment; a CRLF inside quotes still ends the comment's first line.
    { "lone_carriage_returns",
        "BO_ 1 M: 8 N\r SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\r\rBO_ 2 Next: 8 N\r" + sg("B", 8)
            + "CM_ SG_ 1 A \"two\rlines\";\rCM_ SG_ 2 B \"first\r\nsecond\";\r\n",
        Outcome::Loads,
        [](const Database& db) {
            // A lone CR ends a line, so BO_ 2 is a message of its own and the empty line between
            // the two CRs adds nothing; message 1 keeps only A.
            ASSERT_NE(message(db, 2), nullptr);
            EXPECT_EQ(message(db, 2)->getName(), "Next");
            EXPECT_EQ(message(db, 1)->getSignls().size(), 1u);
            EXPECT_EQ(signal(db, 2, "B")->getStartBit(), 8u);
            EXPECT_EQ(*signal(db, 1, "A")->getComment(), "two\rlines");
            // "first\r\nsecond" keeps only its first line, first, less its last character: firs.
            EXPECT_EQ(*signal(db, 2, "B")->getComment(), "firs");
        } },
    { "value_descriptions_and_attribute_values_not_read",
        "BO_ 1 M: 8 N\n" + sg("A") + "VAL_ 1 A 0 \"Off\" 1 \"On\" ;\nBA_ \"Cycle\" BO_ 1 10;\n",
        Outcome::Loads,
        [](const Database& db) {
            // VAL_ and BA_ records are skipped: no value descriptions are stored, and reading does
            // not fail.
            EXPECT_TRUE(signal(db, 1, "A")->getValueDescriptions().empty());
        } },
    { "value_type_not_a_number", "BO_ 1 M: 8 N\n" + sg("A") + "SIG_VALTYPE_ 1 A : x;\n",
        Outcome::InvalidArgument, nullptr },
    { "value_type_identifier_not_a_number", "SIG_VALTYPE_ x A : 1;\n", Outcome::InvalidArgument,
        nullptr },
    { "value_type_identifier_beyond_32_bits", "SIG_VALTYPE_ 4294967296 A : 1;\n",
        Outcome::OutOfRange, nullptr },

    // Extended identifiers, the decoding numbers, the blank-indented keyword list.
    { "extended_identifier",
        "BO_ " + EXTENDED + " Ext: 8 N\n" + sg("A") + "BO_ 2047 Std: 8 N\n" + sg("B"),
        Outcome::Loads,
        [](const Database& db) {
            // 2047 is 0x7FF, the largest 11-bit identifier; it stays a standard message beside the
            // extended one.
            ASSERT_EQ(db.getMessages().size(), 2u);
            const Message* ext = message(db, EXTENDED_ID);
            ASSERT_NE(ext, nullptr);
            EXPECT_TRUE(ext->isExtended());
            // getId gives the 29-bit identifier, and getDbcId gives the number as written, with
            // bit 31 set.
            EXPECT_EQ(ext->getId(), EXTENDED_ID);
            EXPECT_EQ(ext->getDbcId(), 0x80000000u | EXTENDED_ID);
            EXPECT_EQ(signalNames(*ext), names({ "A" }));
            const Message* standard = message(db, 0x7FF);
            ASSERT_NE(standard, nullptr);
            EXPECT_FALSE(standard->isExtended());
        } },
    // Not stored; the pseudo-message of the signals of no message quietly, any other message
    // with a warning naming it and its line.
    { "unassigned_and_oversized_identifiers_not_stored",
        "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + sg("A")
            + "CM_ SG_ 3221225472 A \"x\";\n" + sg("B", 8) + "BO_ 536870912 TooLarge: 8 N\n"
            + sg("C") + "CM_ BO_ 536870912 \"y\";\n" + sg("D", 8) + "BO_ 5 Kept: 8 N\n" + sg("E")
            + "BO_ 2684354560 MsgA: 8 ECU\n" + sg("F") + "BO_ 4294967295 Top: 8 ECU\n",
        Outcome::Loads,
        [](const Database& db) {
            // Of five BO_ lines only Kept stays: 3221225472 and 2684354560 have bit 31 but more
            // than 29 bits below it, 536870912 is 2^29, and 4294967295 has all 32 bits set. Signal
            // lines B and D stand after comment lines, yet unlike
            // signal_after_comment_behind_last_signal they do not fail reading here.
            ASSERT_EQ(db.getMessages().size(), 1u);
            ASSERT_NE(message(db, 5), nullptr);
            EXPECT_EQ(signalNames(*message(db, 5)), names({ "E" }));
            const std::string dropped = " dropped with its signals: its identifier ";
            const std::string bits = " has more than the 29 bits of a CAN identifier: ";
            EXPECT_EQ(db.getWarnings(),
                std::vector<std::string>({ "line 5: message \"TooLarge\"" + dropped + "536870912" + bits
                        + "BO_ 536870912 TooLarge: 8 N",
                    "line 11: message \"MsgA\"" + dropped + "2684354560" + bits
                        + "BO_ 2684354560 MsgA: 8 ECU",
                    "line 13: message \"Top\"" + dropped + "4294967295" + bits
                        + "BO_ 4294967295 Top: 8 ECU" }));
        } },
    { "records_with_bit_31_reach_extended_message",
        "BO_ " + EXTENDED + " Ext: 8 N\n" + sg("A") + "CM_ BO_ " + EXTENDED + " \"message\";\n"
            + "CM_ SG_ " + EXTENDED + " A \"signal\";\nSIG_VALTYPE_ " + EXTENDED + " A : 1;\n",
        Outcome::Loads,
        [](const Database& db) {
            // The comment and SIG_VALTYPE_ records write the identifier with bit 31 set and still
            // reach the message stored under 0x12345678.
            ASSERT_NE(message(db, EXTENDED_ID), nullptr);
            ASSERT_NE(message(db, EXTENDED_ID)->getComment(), nullptr);
            EXPECT_EQ(*message(db, EXTENDED_ID)->getComment(), "message");
            const Signl* a = signal(db, EXTENDED_ID, "A");
            ASSERT_NE(a->getComment(), nullptr);
            EXPECT_EQ(*a->getComment(), "signal");
            EXPECT_EQ(a->getValueType(), 1u);
        } },
    { "standard_then_extended_same_number",
        "BO_ 256 Std: 8 N\n" + sg("A") + "BO_ 2147483904 Ext: 8 N\n" + sg("B"), Outcome::Loads,
        [](const Database& db) {
            // 2147483904 is 0x80000100, whose 29-bit key 256 is already taken by Std, so the first
            // stays and Ext is dropped together with its signal B.
            ASSERT_EQ(db.getMessages().size(), 1u);
            EXPECT_EQ(message(db, 256)->getName(), "Std");
            EXPECT_FALSE(message(db, 256)->isExtended());
            EXPECT_EQ(signalNames(*message(db, 256)), names({ "A" }));
        } },
    // Records read from their keyword on, however far the file indents them.
    { "indented_records",
        "  BU_: ECU\n  BO_ 1 M: 8 ECU\n     SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "  CM_ BU_ ECU \"node\";\n \tCM_ BO_ 1 \"message\";\n    CM_ SG_ 1 A \"signal\";\n"
        "  BA_DEF_ BO_  \"Cycle\" INT 0 1000;\n  BA_DEF_DEF_  \"Cycle\" 100;\n",
        Outcome::Loads,
        [](const Database& db) {
            ASSERT_EQ(db.getBusNodes().size(), 1u);
            ASSERT_NE(db.getBusNodes()[0]->getComment(), nullptr);
            EXPECT_EQ(*db.getBusNodes()[0]->getComment(), "node");
            ASSERT_NE(message(db, 1), nullptr);
            ASSERT_NE(message(db, 1)->getComment(), nullptr);
            EXPECT_EQ(*message(db, 1)->getComment(), "message");
            ASSERT_NE(signal(db, 1, "A"), nullptr);
            ASSERT_NE(signal(db, 1, "A")->getComment(), nullptr);
            EXPECT_EQ(*signal(db, 1, "A")->getComment(), "signal");
            const auto* cycle = dynamic_cast<const IntAttribute*>(attribute(db, "Cycle"));
            ASSERT_NE(cycle, nullptr);
            EXPECT_EQ(cycle->getMax(), 1000);
            ASSERT_NE(cycle->getDefaultValue(), nullptr);
            EXPECT_EQ(*cycle->getDefaultValue(), 100);
        } },
    // Extended multiplexing: which multiplexer switches each multiplexed signal, and at which
    // of its values.
    { "multiplexer_values_records",
        "SG_MUL_VAL_ 100 S5 S0 1-1;\n"
        "BO_ 100 M: 8 N\n"
        " SG_ S0 M : 0|4@1- (1,0) [0|0] \"\" X\n"
        " SG_ S1 m0M : 4|4@1- (1,0) [0|0] \"\" X\n"
        " SG_ S2 m0 : 8|8@1- (1,0) [0|0] \"\" X\n"
        " SG_ S5 m1 : 16|8@1- (1,0) [0|0] \"\" X\n"
        "SG_MUL_VAL_ 100 S2 S1 0-0, 3-5;\n"
        "SG_MUL_VAL_ 100 S1 S0 0-0 ;\n",
        Outcome::Loads,
        [](const Database& db) {
            // S5's record stands before its message line and is still applied, unlike a
            // SIG_VALTYPE_ record; a blank after the comma and before the semicolon is accepted.
            EXPECT_EQ(multiplexing(db, 100),
                names({ "S0 <none>", "S1 <- S0 0-0", "S2 <- S1 0-0,3-5", "S5 <- S0 1-1" }));
            EXPECT_TRUE(db.getWarnings().empty());
        } },
    { "multiplexer_without_records",
        "BO_ 1 One: 8 N\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Sub m97M : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Plain : 24|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 2 Simple: 8 N\n"
        " SG_ B M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ A M : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 3 TwoSubs: 8 N\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ SubA m1M : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ SubB m2M : 16|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Leaf m4 : 24|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 4 NoMultiplexer: 8 N\n"
        " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::Loads,
        [](const Database& db) {
            // Below the one multiplexer that is multiplexed itself, never below the top one.
            EXPECT_EQ(multiplexing(db, 1),
                names({ "Leaf <- Sub 4", "Plain <none>", "Sub <- Top 97", "Top <none>" }));
            // The first "M" by name.
            EXPECT_EQ(multiplexing(db, 2), names({ "A <none>", "B <none>", "Leaf <- A 4" }));
            // With two nested multiplexers, Leaf is placed below Top rather than either of them,
            // while SubA and SubB keep their own m values.
            EXPECT_EQ(multiplexing(db, 3),
                names({ "Leaf <- Top 4", "SubA <- Top 1", "SubB <- Top 2", "Top <none>" }));
            // With no multiplexer in the message, m4 gives no multiplexer name.
            EXPECT_EQ(multiplexing(db, 4), names({ "Leaf <none>" }));
        } },
    { "multiplexer_values_that_belong_to_nothing",
        "BO_ 1 M: 8 N\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Plain : 24|8@1+ (1,0) [0|0] \"\" X\n"
        "SG_MUL_VAL_ 1 Leaf Top 4-6;\n"
        "SG_MUL_VAL_ 1 Leaf Top 9-9;\n"
        "SG_MUL_VAL_ 1 Plain Top 1-1;\n"
        "SG_MUL_VAL_ 1 Top Leaf 1-1;\n"
        "SG_MUL_VAL_ 1 Leaf Missing 1-1;\n"
        "SG_MUL_VAL_ 1 Missing Top 1-1;\n"
        "SG_MUL_VAL_ 2 Leaf Top 1-1;\n"
        "    SG_MUL_VAL_\n",
        Outcome::Loads,
        [](const Database& db) {
            // Only the first record for Leaf applies, 4-6, and 9-9 is skipped. Records that name a
            // plain signal, a non-multiplexer as multiplexer, a missing signal, another message,
            // or nothing at all are skipped without a warning.
            EXPECT_EQ(
                multiplexing(db, 1), names({ "Leaf <- Top 4-6", "Plain <none>", "Top <none>" }));
            EXPECT_TRUE(db.getWarnings().empty());
        } },
    { "unreadable_multiplexer_values",
        "BO_ 1 M: 8 N\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\n"
        "SG_MUL_VAL_ 1 Leaf Top 4-x;\n"
        "SG_MUL_VAL_ 1 Leaf Top;\n"
        "SG_MUL_VAL_ x Leaf Top 4-4;\n"
        "SG_MUL_VAL_ 1 Leaf Top 4-4,;\n"
        "SG_MUL_VAL_ 1 Leaf Top -4-4;\n"
        "SG_MUL_VAL_ 1 Leaf\n",
        Outcome::Loads,
        [](const Database& db) {
            EXPECT_EQ(multiplexing(db, 1), names({ "Leaf <- Top 4", "Top <none>" }));
            const std::vector<std::string> warnings = db.getWarnings();
            ASSERT_EQ(warnings.size(), 6u);
            EXPECT_NE(warnings[0].find("line 4"), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find("SG_MUL_VAL_ 1 Leaf Top 4-x;"), std::string::npos);
            EXPECT_NE(warnings[5].find("line 9"), std::string::npos) << warnings[5];
        } },
    { "multiplexer_values_of_extended_message",
        "BO_ " + EXTENDED
            + " Ext: 8 N\n SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
              " SG_ Leaf m4 : 16|8@1+ (1,0) [0|0] \"\" X\nSG_MUL_VAL_ "
            + EXTENDED + " Leaf Top 4-4, 7-8;\n",
        Outcome::Loads,
        [](const Database& db) {
            // Ranges 4-4 and 7-8 reach the extended message through an identifier written with bit
            // 31 set.
            EXPECT_EQ(
                multiplexing(db, EXTENDED_ID), names({ "Leaf <- Top 4-4,7-8", "Top <none>" }));
        } },
    // A record between signal lines leaves the message block open.
    { "multiplexer_values_inside_message_block",
        "BO_ 1 M: 8 N\n SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "SG_MUL_VAL_ 1 Leaf Top 2-3;\n SG_ Leaf m2 : 16|8@1+ (1,0) [0|0] \"\" X\n",
        Outcome::Loads,
        [](const Database& db) {
            // Leaf's line after the record is still a signal of message 1, and the record written
            // before it still applies.
            EXPECT_EQ(multiplexing(db, 1), names({ "Leaf <- Top 2-3", "Top <none>" }));
        } },
    { "blank_indented_keyword_list",
        "VERSION \"\"\n\nNS_ :\n    NS_DESC_\n    CM_\n    BA_DEF_\n    BA_\n    VAL_\n"
        "    BA_DEF_DEF_\n    SIG_VALTYPE_\n    SG_MUL_VAL_\n\nBS_:\n\nBU_: N\n\nBO_ 1 M: 8 N\n"
            + sg("A") + "SIG_VALTYPE_ 1 A : 2;\n",
        Outcome::Loads,
        [](const Database& db) {
            // The list's four-blank SIG_VALTYPE_ and BA_DEF_ lines are keywords, not records: they
            // raise no error and add no definition, while the record after the message sets type
            // 2.
            EXPECT_EQ(signal(db, 1, "A")->getValueType(), 2u);
            EXPECT_TRUE(db.getAttributeDefinitions().empty());
        } },
};

class ReaderRules : public ::testing::TestWithParam<ReaderCase>
{
};

// The first `count` lines of text, each with its line feed.
std::string firstLines(const std::string& text, std::size_t count)
{
    // end moves past each line feed in turn; if the text runs out before count lines, end is npos
    // and the whole text comes back. Example: firstLines("a\nb\nc", 2) gives "a\nb\n", and a count
    // of 0 gives an empty string.
    std::size_t end = 0;
    for (std::size_t i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos)
            ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

// A text that does not read names the line that breaks it, with a cause: the lines before it
// read, and with it they fail.
void expectBreakingLineNamed(const std::string& text)
{
    // line stays 0 when read throws nothing or throws anything other than DbcLineError, and the
    // ASSERT below then fails the row.
    std::size_t line = 0;
    std::string cause;
    try {
        read(text);
    } catch (const DbcLineError& error) {
        line = error.line();
        cause = error.cause();
    } catch (const std::exception&) {
    }
    ASSERT_GT(line, 0u) << "no line named";
    EXPECT_FALSE(cause.empty());
    EXPECT_NO_THROW(read(firstLines(text, line - 1))) << "line " << line;
    // With the breaking line added, reading must throw, so line() points at the first line that
    // fails rather than a later one.
    EXPECT_ANY_THROW(read(firstLines(text, line))) << "line " << line;
}

TEST_P(ReaderRules, ReadsAsTheRuleSays)
{
    const ReaderCase& row = GetParam();
    switch (row.outcome) {
    case Outcome::Loads: {
        const Database db = read(row.text);
        // A Loads row without a check would pass without testing anything, so the ASSERT refuses
        // it.
        ASSERT_TRUE(row.check);
        row.check(db);
        // Returns before the line check, which applies only to rows that throw.
        return;
    }
    case Outcome::ParseError:
        // Each failing outcome names one exception type, and any other type thrown fails the row.
        EXPECT_THROW(read(row.text), DbcParseException);
        break;
    case Outcome::InvalidArgument:
        EXPECT_THROW(read(row.text), std::invalid_argument);
        break;
    case Outcome::OutOfRange:
        EXPECT_THROW(read(row.text), std::out_of_range);
        break;
    }
    // Reads the text again: the exception must also be catchable as DbcLineError, with its line
    // and a cause.
    expectBreakingLineNamed(row.text);
}

// Names each instantiated test after its row, for example
// Dbc/ReaderRules.ReadsAsTheRuleSays/tab_rule.
INSTANTIATE_TEST_SUITE_P(Dbc, ReaderRules, ::testing::ValuesIn(READER_CASES),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// One signal line as the fields read from it: "name indicator start|length@order sign
// (factor,offset) [min|max] "unit" receivers", the indicator "-" for a plain signal.
std::string fields(const Signl& item)
{
    // Writes the signal back in the layout of a signal line, so one string comparison covers every
    // field. Numbers use the stream's default of six significant digits: 0.1 and 655.35 print as
    // written, but a value that needs more digits would print rounded.
    std::ostringstream out;
    out << item.getName() << ' ';
    // Sub m3M must print as m3M, so a nested multiplexer is not isMultiplexDef, and only
    // isNestedMultiplexer adds its M behind the value.
    if (item.isMultiplexDef())
        out << 'M';
    else if (item.getMultiplexId() != nullptr)
        out << 'm' << *item.getMultiplexId() << (item.isNestedMultiplexer() ? "M" : "");
    else
        out << '-';
    // Byte order prints 1 for little endian and 0 for big, and the sign prints - for signed and +
    // for unsigned, as a line writes them.
    out << ' ' << item.getStartBit() << '|' << item.getLength() << '@'
        << (item.getEndianness() == Order::LittleEndian ? '1' : '0')
        << (item.isSigned() ? '-' : '+') << " (" << item.getFactor() << ',' << item.getOffset()
        << ") [" << item.getMinVal() << '|' << item.getMaxVal() << "] \"" << item.getUnit()
        << "\" ";
    const auto receivers = item.getReceivingNodes();
    // Receivers join with commas and no blanks; a signal without receivers leaves nothing after
    // the unit's trailing blank.
    for (std::size_t i = 0; i < receivers.size(); ++i)
        out << (i > 0 ? "," : "") << receivers[i]->getName();
    return out.str();
}

// A signal line as written, the text fields() must produce for it, and how many warnings reading
// it must raise.
struct SpellingCase
{
    const char* name;
    const char* line;
    const char* fields;
    std::size_t warnings;
};

// Signal lines as real files write them, and as this reader has always read them; each is read
// as the only signal of a message, with the fields its text defines.
const SpellingCase SIGNAL_SPELLINGS[] = {
    { "one_blank", " SG_ Speed : 8|16@1+ (0.1,-5) [0|100] \"V\" N1",
        "Speed - 8|16@1+ (0.1,-5) [0|100] \"V\" N1", 0 },
    { "multiplexer", " SG_ Sel M : 0|2@1+ (1,0) [0|3] \"\" N1,N2",
        "Sel M 0|2@1+ (1,0) [0|3] \"\" N1,N2", 0 },
    { "multiplexed", " SG_ Low m2 : 8|8@0- (1,0) [0|0] \"\" Vector__XXX",
        "Low m2 8|8@0- (1,0) [0|0] \"\" Vector__XXX", 0 },
    { "multiplexed_multiplexer", " SG_ Sub m3M : 16|4@1+ (1,0) [0|0] \"\" N1",
        "Sub m3M 16|4@1+ (1,0) [0|0] \"\" N1", 0 },
    { "no_indent", "SG_ Speed : 8|16@1+ (1,0) [0|0] \"V\" N1",
        "Speed - 8|16@1+ (1,0) [0|0] \"V\" N1", 0 },
    { "three_blanks", "   SG_ Speed : 8|16@1+ (1,0) [0|0] \"V\" N1",
        "Speed - 8|16@1+ (1,0) [0|0] \"V\" N1", 0 },
    { "four_blanks", "    SG_ PACKAMPS : 16|16@1- (0.01,0) [0|0] \"A\" Vector__XXX",
        "PACKAMPS - 16|16@1- (0.01,0) [0|0] \"A\" Vector__XXX", 0 },
    { "one_tab", "\tSG_ Speed : 8|16@1+ (1,0) [0|0] \"V\" N1",
        "Speed - 8|16@1+ (1,0) [0|0] \"V\" N1", 0 },
    { "blanks_and_tabs", " \t \tSG_\tSpeed\t:\t8|16@1+\t(1,0)\t[0|0]\t\"V\"\tN1",
        "Speed - 8|16@1+ (1,0) [0|0] \"V\" N1", 0 },
    { "value_with_colon_attached", " SG_ VCLEFT_swcRightTiltLeft m1: 8|2@1+ (1,0) [0|3] \"\" das",
        "VCLEFT_swcRightTiltLeft m1 8|2@1+ (1,0) [0|3] \"\" das", 0 },
    { "multiplexer_with_colon_attached",
        " SG_ VCLEFT_switchStatusIndex M: 0|2@1+ (1,0) [0|2] \"\" X",
        "VCLEFT_switchStatusIndex M 0|2@1+ (1,0) [0|2] \"\" X", 0 },
    { "multiplexed_multiplexer_with_colon_attached", " SG_ Sub m3M: 16|4@1+ (1,0) [0|0] \"\" N1",
        "Sub m3M 16|4@1+ (1,0) [0|0] \"\" N1", 0 },
    { "colon_attached_on_both_sides", " SG_ A m0:8|8@1+ (1,0) [0|0] \"\" N1",
        "A m0 8|8@1+ (1,0) [0|0] \"\" N1", 0 },
    { "name_with_colon_attached", " SG_ A: 0|8@1+ (1,0) [0|0] \"\" N1",
        "A - 0|8@1+ (1,0) [0|0] \"\" N1", 0 },
    { "bare_m", " SG_ MO2_Mp_Code m : 6|2@1+ (1,0) [0|3] \"\" X",
        "MO2_Mp_Code M 6|2@1+ (1,0) [0|3] \"\" X", 1 },
    { "bare_m_with_colon_attached", " SG_ Code m: 6|2@1+ (1,0) [0|3] \"\" X",
        "Code M 6|2@1+ (1,0) [0|3] \"\" X", 1 },
    { "unit_with_blank", " SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"deg C\" N1",
        "Temp - 0|8@1+ (1,-40) [-40|215] \"deg C\" N1", 0 },
    { "unit_with_blanks_and_two_receivers", " SG_ V : 8|16@1+ (0.01,0) [0|655.35] \"km / h\" N1,N2",
        "V - 8|16@1+ (0.01,0) [0|655.35] \"km / h\" N1,N2", 0 },
    { "unit_of_blanks", " SG_ V : 8|16@1+ (1,0) [0|0] \"  \" N1",
        "V - 8|16@1+ (1,0) [0|0] \"  \" N1", 0 },
    { "unit_empty", " SG_ V : 8|16@1+ (1,0) [0|0] \"\" N1", "V - 8|16@1+ (1,0) [0|0] \"\" N1", 0 },
    { "unit_attached_to_receiver", " SG_ V : 8|16@1+ (1,0) [0|0] \"km h\"N1",
        "V - 8|16@1+ (1,0) [0|0] \"km h\" N1", 0 },
};

std::ostream& operator<<(std::ostream& out, const SpellingCase& row)
{
    return out << row.name;
}

class SignalSpellings : public ::testing::TestWithParam<SpellingCase>
{
};

TEST_P(SignalSpellings, ReadsTheFieldsWritten)
{
    const SpellingCase& row = GetParam();
    // Wraps the line in message 1, so the signal has a message to belong to.
    const Database db = read(std::string("BO_ 1 M: 8 N\n") + row.line + "\n");
    ASSERT_NE(message(db, 1), nullptr);
    const auto signalMap = message(db, 1)->getSignls();
    // Exactly one signal: a spelling misread as two signals or as none fails here.
    ASSERT_EQ(signalMap.size(), 1u);
    EXPECT_EQ(fields(*signalMap.begin()->second), row.fields);
    // Only the bare m spellings warn; the spellings with an attached colon read without a warning.
    EXPECT_EQ(db.getWarnings().size(), row.warnings);
    // The line is kept as read, for the writer.
    EXPECT_EQ(signalMap.begin()->second->getDbcText(), row.line);
}

INSTANTIATE_TEST_SUITE_P(Dbc, SignalSpellings, ::testing::ValuesIn(SIGNAL_SPELLINGS),
    [](const ::testing::TestParamInfo<SpellingCase>& info) {
        return std::string(info.param.name);
    });

// The numbers of a signal line in each form the C library's strtod reads: factor, offset,
// minimum and maximum written alike, the value each must hold from its closed form.
TEST(SignalNumbers, ReadInEveryFormTheCLibraryReads)
{
    struct Row
    {
        const char* name;
        const char* text;
        double value;
    };
    // Worked values: 0x1.8p1 is 1.5 times 2, which is 3; 0X.8 is 8/16, which is 0.5; 0x1p-2 is
    // 1/4; and 0x10 without an exponent is 16.
    const Row rows[] = {
        { "decimal", "2.5", 2.5 },
        { "negative decimal", "-40", -40.0 },
        { "exponent", "1.5e2", 150.0 },
        { "negative exponent", "-1E-3", -0.001 },
        { "hexadecimal", "0x1p3", 8.0 },
        { "hexadecimal fraction", "0x1.8p1", 3.0 },
        { "hexadecimal without exponent", "0x10", 16.0 },
        { "hexadecimal, upper case, point first", "0X.8", 0.5 },
        { "hexadecimal, negative exponent", "0x1p-2", 0.25 },
        { "negative hexadecimal", "-0x1p3", -8.0 },
        { "signed hexadecimal", "+0xAp0", 10.0 },
        { "no digit behind 0x: the 0 alone", "0x", 0.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = row.text;
        // The same text stands as factor, offset, minimum and maximum, so all four fields are read
        // by the same rule.
        const Database db = read("BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (" + text + "," + text + ") ["
            + text + "|" + text + "] \"\" X\n");
        ASSERT_NE(message(db, 1), nullptr);
        const auto signalMap = message(db, 1)->getSignls();
        ASSERT_EQ(signalMap.size(), 1u);
        const Signl& item = *signalMap.begin()->second;
        EXPECT_EQ(item.getFactor(), row.value);
        EXPECT_EQ(item.getOffset(), row.value);
        EXPECT_EQ(item.getMinVal(), row.value);
        EXPECT_EQ(item.getMaxVal(), row.value);
        // The x that 0x leaves unread raises no warning either.
        EXPECT_TRUE(db.getWarnings().empty());
    }
}

// Message lines: the colon attached to the name or standing alone, the keyword indented.
TEST(MessageSpellings, ReadsTheFieldsWritten)
{
    struct Row
    {
        const char* line;
        unsigned id;
        const char* name;
        unsigned dlc;
        const char* transmitter;
    };
    // Blanks and tabs may surround the colon and the DLC, and the keyword may be indented with
    // blanks or a tab.
    const Row rows[] = {
        { "BO_ 256 Engine: 8 ECU", 256, "Engine", 8, "ECU" },
        { "BO_ 869 DSU_CRUISE : 7 DSU", 869, "DSU_CRUISE", 7, "DSU" },
        { "BO_ 870 Tight:8 ECU", 870, "Tight", 8, "ECU" },
        { "BO_ 871 Spaced\t :  3  ECU", 871, "Spaced", 3, "ECU" },
        { "  BO_ 872 Indented: 8 ECU", 872, "Indented", 8, "ECU" },
        { "\t BO_ 873 Tabbed: 8 ECU", 873, "Tabbed", 8, "ECU" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Each line is read on its own, so the message found under row.id can only come from that
        // line.
        const Database db = read(std::string(row.line) + "\n");
        const Message* read = message(db, row.id);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getName(), row.name);
        EXPECT_EQ(read->getDlc(), row.dlc);
        EXPECT_EQ(read->getTransmittingNode().getName(), row.transmitter);
    }
}

// Every keyword of the "NS_ :" list, indented with blanks instead of tabs, changes nothing:
// the database equals the one read without the list.
TEST(ReaderRulesBareKeywords, BlankIndentedListChangesNothing)
{
    // The list includes CM_, BA_DEF_, BA_DEF_DEF_ and SIG_VALTYPE_, which the body also uses as
    // records.
    const char* keywords[] = { "NS_DESC_", "CM_", "BA_DEF_", "BA_", "VAL_", "CAT_DEF_", "CAT_",
        "FILTER", "BA_DEF_DEF_", "EV_DATA_", "ENVVAR_DATA_", "SGTYPE_", "SGTYPE_VAL_",
        "BA_DEF_SGTYPE_", "BA_SGTYPE_", "SIG_TYPE_REF_", "VAL_TABLE_", "SIG_GROUP_", "SIG_VALTYPE_",
        "SIGTYPE_VALTYPE_", "BO_TX_BU_", "BA_DEF_REL_", "BA_REL_", "BA_DEF_DEF_REL_", "BU_SG_REL_",
        "BU_EV_REL_", "BU_BO_REL_", "SG_MUL_VAL_" };
    // The body holds a comment, a definition, a default and a value type, so any keyword line read
    // as a record would change what describe shows.
    const std::string body = "BS_:\n\nBU_: N\n\nBO_ 1 M: 8 N\n" + sg("A")
        + "CM_ BO_ 1 \"c\";\nBA_DEF_ BO_  \"Cycle\" INT 0 100;\nBA_DEF_DEF_  \"Cycle\" 7;\n"
          "SIG_VALTYPE_ 1 A : 1;\n";
    std::string list = "NS_ :\n";
    for (const char* keyword : keywords)
        list += std::string("    ") + keyword + "\n";
    // The list stands between VERSION and the body, where a DBC file writes it.
    EXPECT_EQ(describe(read("VERSION \"v\"\n" + list + "\n" + body)),
        describe(read("VERSION \"v\"\n" + body)));
}

// A line ends at a line feed, with a carriage return before it, and at a carriage return of its
// own, also at the end of a file without a line feed.
TEST(ReaderLineEnds, CarriageReturnEndsALineAsALineFeedDoes)
{
    const Database withFeed = read("BO_ 1 M: 8 N\r\n");
    EXPECT_EQ(message(withFeed, 1)->getDbcText(), "BO_ 1 M: 8 N");
    const Database atEnd = read("BO_ 1 M: 8 N\r");
    EXPECT_EQ(message(atEnd, 1)->getDbcText(), "BO_ 1 M: 8 N");
    EXPECT_EQ(message(atEnd, 1)->getTransmittingNode().getName(), "N");
    // A carriage return of its own, then a CRLF: two line ends, the second line empty.
    const Database twoReturns = read("BO_ 1 M: 8 N\r\r\n");
    EXPECT_EQ(message(twoReturns, 1)->getDbcText(), "BO_ 1 M: 8 N");
}

} // namespace

namespace {

// A stream buffer that gives `text` and then fails, as a disk that stops answering does.
class BrokenBuffer : public std::streambuf
{
public:
    // The get area spans the whole text at once, so every character is handed out before underflow
    // is called.
    explicit BrokenBuffer(std::string text)
        : mText(std::move(text))
    {
        // setg points into mText, which the buffer owns, so the pointers stay valid for as long as
        // the buffer lives.
        setg(mText.data(), mText.data(), mText.data() + mText.size());
    }

protected:
    // Called once the get area is used up: instead of reporting end of file, it throws.
    int_type underflow() override { throw std::ios_base::failure("device gone"); }

private:
    std::string mText;
};

// A read error is no end of the file: what was read so far is not handed out as the database.
TEST(ReaderReadErrors, FailingStreamIsReadError)
{
    // Both lines of text read normally; only the attempt to read past them fails.
    BrokenBuffer buffer("BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n");
    // The stream is declared after the buffer, so it is destroyed first and never outlives it.
    std::istream stream(&buffer);
    // The failure must surface from the constructor as DbcReadException, not as a database holding
    // message 1.
    EXPECT_THROW(Database database(stream), DbcReadException);
}

} // namespace
