// Records built from values, the records they compose, copies, and deleting signals.

#include "DbcTestSupport.h"

using namespace dbctest;

namespace {

// Builds a signal fixed at start bit 8, length 16, little-endian, signed and in "km/h", so the
// cases below differ only in scaling, range, receivers and multiplexing; the final empty braces
// are the value descriptions.
Signl valueSignal(std::string name, double factor, double offset, double min, double max,
    std::vector<BusNode> receivers = {}, bool multiplexer = false, unsigned multiplexId = 0)
{
    return Signl(std::move(name), multiplexer, multiplexId, 8, 16, Order::LittleEndian, true,
        factor, offset, min, max, "km/h", std::move(receivers), {});
}

TEST(DbcRecords, SignalComposesItsRecord)
{
    struct Row
    {
        const char* name;
        Signl signal;
        std::string text;
    };
    // Each row pairs a signal with its expected SG_ line. Numbers print in general notation with
    // six significant digits: 1234567 becomes 1.23457e+06 and -0.0000123 becomes -1.23e-05. An
    // empty receiver list is written as Vector__XXX.
    const Row rows[] = {
        { "numbers_in_general_notation", valueSignal("S", 0.1, 1e-7, 1234567, -0.0000123),
            " SG_ S m0 : 8|16@1- (0.1,1e-07) [1.23457e+06|-1.23e-05] \"km/h\" Vector__XXX\n" },
        { "two_receivers", valueSignal("S", 1, 0, 0, 100, { BusNode("A"), BusNode("B") }),
            " SG_ S m0 : 8|16@1- (1,0) [0|100] \"km/h\" A,B\n" },
        { "multiplexer", valueSignal("S", 2.5, -40, 0, 0, {}, true, 3),
            " SG_ S M : 8|16@1- (2.5,-40) [0|0] \"km/h\" Vector__XXX\n" },
        { "multiplexed", valueSignal("S", 1, 0, 0, 0, {}, false, 7),
            " SG_ S m7 : 8|16@1- (1,0) [0|0] \"km/h\" Vector__XXX\n" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.signal.getDbcText(), row.text) << row.name;

    // Big-endian and unsigned.
    const Signl motorola("M", false, 0, 7, 12, Order::BigEndian, false, 1, 0, 0, 4095, "", {}, {});
    // @0 marks big-endian and + marks unsigned; with 12 bits the largest raw value is 4095, the
    // maximum given here.
    EXPECT_EQ(motorola.getDbcText(), " SG_ M m0 : 7|12@0+ (1,0) [0|4095] \"\" Vector__XXX\n");
}

TEST(DbcRecords, SignalFromValuesRecordsItsMultiplexValue)
{
    const Signl zero = valueSignal("S", 1, 0, 0, 0);
    // Even with value 0 and no multiplexer flag, a signal built from values has a multiplex value
    // set, so the pointer is not null.
    ASSERT_NE(zero.getMultiplexId(), nullptr);
    EXPECT_EQ(*zero.getMultiplexId(), 0u);
    EXPECT_FALSE(zero.isMultiplexDef());
    // A signal built this way reports value type 0, and its start bit and length are the 8 and 16
    // that valueSignal passes.
    EXPECT_EQ(zero.getValueType(), 0u);
    EXPECT_EQ(zero.getStartBit(), 8);
    EXPECT_EQ(zero.getLength(), 16);

    // The last argument maps raw values to their descriptions; the list read back has one entry
    // per pair.
    const Signl described("D", false, 0, 0, 2, Order::LittleEndian, false, 1, 0, 0, 3, "", {},
        { { 0, "Off" }, { 1, "On" } });
    const auto descriptions = described.getValueDescriptions();
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(*descriptions.at(1), "On");
}

TEST(DbcRecords, MessageFromValues)
{
    // Two signals share the name A. The first, with factor 1, is kept and the second, with factor
    // 2, is dropped, so only A and B remain.
    std::vector<Signl> list;
    list.push_back(valueSignal("A", 1, 0, 0, 1));
    list.push_back(valueSignal("A", 2, 0, 0, 1));
    list.push_back(valueSignal("B", 1, 0, 0, 1));
    const Message message(0x100, "Engine", 8, BusNode("ECU"), std::move(list));
    // 0x100 is written in decimal as 256, followed by the name, the byte count and the
    // transmitter.
    EXPECT_EQ(message.getDbcText(), "BO_ 256 Engine: 8 ECU\n");
    EXPECT_EQ(message.getId(), 0x100u);
    EXPECT_FALSE(message.isExtended());
    EXPECT_EQ(message.getLength(), 8u);
    EXPECT_EQ(signalNames(message), (std::vector<std::string> { "A", "B" }));
    // Of two signals with one name the first stays.
    EXPECT_EQ(message.getSignls().at("A")->getFactor(), 1.0);

    // Bit 31 marks an extended identifier: getId strips it to 0x18FEF100 and isExtended reports
    // it, while the DBC text keeps the full value 2566844672.
    const Message extended(0x80000000u | 0x18FEF100u, "J", 64, BusNode("N"), {});
    EXPECT_EQ(extended.getId(), 0x18FEF100u);
    EXPECT_TRUE(extended.isExtended());
    EXPECT_EQ(
        extended.getDbcText(), "BO_ " + std::to_string(0x80000000u | 0x18FEF100u) + " J: 64 N\n");
    EXPECT_EQ(extended.getLength(), 64u);
}

TEST(DbcRecords, DlcToLength)
{
    // The CAN FD table for 0 to 15; beyond it the DBC's byte count.
    const unsigned expected[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64 };
    // Codes 0 to 8 are byte counts; 9 to 15 step through 12, 16, 20, 24, 32, 48 and 64, so code 13
    // gives 32.
    for (unsigned dlc = 0; dlc < 16; ++dlc)
        EXPECT_EQ(Message::dlcToLength(static_cast<unsigned char>(dlc)), expected[dlc]) << dlc;
    // Values above 15 pass through unchanged, so a DBC that writes 64 directly keeps 64; 255, the
    // largest unsigned char, does too.
    for (unsigned dlc : { 16u, 20u, 54u, 62u, 64u, 255u })
        EXPECT_EQ(Message::dlcToLength(static_cast<unsigned char>(dlc)), dlc);
}

TEST(DbcRecords, CommentsComposeTheirRecords)
{
    // Each comment record names its object kind (BU_, BO_ or SG_), then the object's key and the
    // quoted text, and ends in a semicolon and a newline.
    EXPECT_EQ(BusNodeComment("ECU", "Engine unit").getDbcText(), "CM_ BU_ ECU \"Engine unit\";\n");
    EXPECT_EQ(MessageComment(100, "Engine data").getDbcText(), "CM_ BO_ 100 \"Engine data\";\n");
    EXPECT_EQ(SignlComment(100, "Speed", "km").getDbcText(), "CM_ SG_ 100 Speed \"km\";\n");

    // The parsing constructors take a single line without its trailing newline.
    const MessageComment read("CM_ BO_ 100 \"Engine data\";");
    EXPECT_EQ(read.getMsgId(), 100u);
    EXPECT_EQ(read.getComment(), "Engine data");
    // The run of spaces before the quoted text is accepted, and an identifier above 2^31 comes
    // back unchanged rather than masked.
    const SignlComment signal("CM_ SG_ 2452903544 Speed   \"fast\";");
    EXPECT_EQ(signal.getMsgId(), 2452903544u);
    EXPECT_EQ(signal.getSignlName(), "Speed");
    EXPECT_EQ(signal.getComment(), "fast");
    // An empty quoted text reads back as an empty string.
    const BusNodeComment node("CM_ BU_ ECU \"\";");
    EXPECT_EQ(node.getNodeName(), "ECU");
    EXPECT_EQ(node.getComment(), "");
}

TEST(DbcRecords, AttributesComposeDefinitionAndDefault)
{
    // Defaults are passed by pointer; a null pointer means no default, as the last case shows.
    int five = 5;
    const IntAttribute integer("Limit", DbcObjType::Signal, 0, 100, &five);
    // After BA_DEF_ the object kind is written as SG_, BO_ or BU_, while a Network attribute gets
    // no kind keyword at all.
    EXPECT_EQ(integer.getDbcText(), "BA_DEF_ SG_ \"Limit\" INT 0 100;\n");
    EXPECT_EQ(integer.getDefaultValueDbcText(), "BA_DEF_DEF_ \"Limit\" INT 5;\n");

    float half = 0.5f;
    const FloatAttribute real("Gain", DbcObjType::Message, 0.1f, 1234567.0f, &half);
    // Float bounds print with six significant digits, so 1234567.0f is written as 1.23457e+06.
    EXPECT_EQ(real.getDbcText(), "BA_DEF_ BO_ \"Gain\" FLOAT 0.1 1.23457e+06;\n");
    EXPECT_EQ(real.getDefaultValueDbcText(), "BA_DEF_DEF_ \"Gain\" FLOAT 0.5;\n");

    std::string bus = "CAN";
    const StringAttribute text("BusType", DbcObjType::Network, &bus);
    EXPECT_EQ(text.getDbcText(), "BA_DEF_ \"BusType\" STRING;\n");
    // A string default is quoted after the name with no type keyword, while an enum default keeps
    // the ENUM keyword and quotes the chosen value.
    EXPECT_EQ(text.getDefaultValueDbcText(), "BA_DEF_DEF_ \"BusType\" \"CAN\";\n");

    std::string yes = "Yes";
    const EnumAttribute choice("Flag", DbcObjType::BusNode, { "No", "Yes" }, &yes);
    EXPECT_EQ(choice.getDbcText(), "BA_DEF_ BU_ \"Flag\" ENUM \"No\",\"Yes\";\n");
    EXPECT_EQ(choice.getDefaultValueDbcText(), "BA_DEF_DEF_ \"Flag\" ENUM \"Yes\";\n");

    const IntAttribute none("Bare", DbcObjType::Message, -1, 1, nullptr);
    EXPECT_EQ(none.getDefaultValueDbcText(), "");
    EXPECT_EQ(none.getDefaultValue(), nullptr);
}

// A composed definition and default read back give the values they were composed from.
TEST(DbcRecords, ComposedAttributesReadBack)
{
    // Drops the newline that ends every composed text, since the parsing constructors take a line
    // without it; the text is never empty here.
    const auto strip = [](std::string text) {
        text.pop_back();
        return text;
    };
    int minus = -7;
    // Negative bounds and a negative default check that signs survive composing and parsing.
    const IntAttribute integer("Limit", DbcObjType::Signal, -100, 100, &minus);
    const IntAttribute integerBack(
        strip(integer.getDbcText()), strip(integer.getDefaultValueDbcText()));
    EXPECT_EQ(integerBack.getName(), "Limit");
    EXPECT_EQ(integerBack.getDbcObjType(), DbcObjType::Signal);
    EXPECT_EQ(integerBack.getMin(), -100);
    EXPECT_EQ(integerBack.getMax(), 100);
    ASSERT_NE(integerBack.getDefaultValue(), nullptr);
    EXPECT_EQ(*integerBack.getDefaultValue(), -7);

    float quarter = 0.25f;
    // -1.5, 2.5 and 0.25 are exact in binary floating point, so exact equality holds after
    // printing and parsing.
    const FloatAttribute real("Gain", DbcObjType::Message, -1.5f, 2.5f, &quarter);
    const FloatAttribute realBack(strip(real.getDbcText()), strip(real.getDefaultValueDbcText()));
    EXPECT_EQ(realBack.getMin(), -1.5f);
    EXPECT_EQ(realBack.getMax(), 2.5f);
    EXPECT_EQ(*realBack.getDefaultValue(), 0.25f);

    std::string second = "B";
    const EnumAttribute choice("Flag", DbcObjType::BusNode, { "A", "B", "C" }, &second);
    const EnumAttribute choiceBack(
        strip(choice.getDbcText()), strip(choice.getDefaultValueDbcText()));
    // The three enum values come back in their written order, with C last.
    ASSERT_EQ(choiceBack.getEnumValues().size(), 3u);
    EXPECT_EQ(*choiceBack.getEnumValues()[2], "C");
    EXPECT_EQ(*choiceBack.getDefaultValue(), "B");

    std::string bus = "CAN";
    const StringAttribute text("BusType", DbcObjType::Network, &bus);
    const StringAttribute textBack(strip(text.getDbcText()), strip(text.getDefaultValueDbcText()));
    EXPECT_EQ(textBack.getName(), "BusType");
    EXPECT_EQ(*textBack.getDefaultValue(), "CAN");
}

TEST(DbcRecords, CopiesCarryEverything)
{
    const Database db = read("BU_: ECU\nCM_ BU_ ECU \"node\";\nBO_ 1 M: 8 ECU\n"
                             " SG_ A : 0|8@1+ (0.5,1) [0|10] \"V\" ECU\n"
                             " SG_ B : 8|8@1+ (1,0) [0|0] \"\" ECU\nCM_ BO_ 1 \"message\";\n"
                             "CM_ SG_ 1 A \"signal\";\n");
    // Copies the message out of the database, together with its comment and signals.
    const Message copy = *message(db, 1);
    EXPECT_EQ(copy.getDbcText(), message(db, 1)->getDbcText());
    ASSERT_NE(copy.getComment(), nullptr);
    EXPECT_EQ(*copy.getComment(), "message");
    ASSERT_EQ(copy.getSignls().size(), 2u);
    const Signl* a = copy.getSignls().at("A");
    // The copy's signal is a different object from the database's, yet it writes the same text and
    // keeps the factor and the comment.
    EXPECT_NE(a, signal(db, 1, "A"));
    EXPECT_EQ(a->getDbcText(), signal(db, 1, "A")->getDbcText());
    EXPECT_EQ(a->getFactor(), 0.5);
    EXPECT_EQ(*a->getComment(), "signal");

    Message assigned(2, "Other", 1, BusNode("X"), {});
    // After assignment the target carries the source's name and both of its signals.
    assigned = copy;
    EXPECT_EQ(assigned.getName(), "M");
    EXPECT_EQ(assigned.getSignls().size(), 2u);

    // A node copied out of the node list keeps its comment.
    const BusNode node = *db.getBusNodes()[0];
    ASSERT_NE(node.getComment(), nullptr);
    EXPECT_EQ(*node.getComment(), "node");
}

TEST(DbcRecords, DeletingSignals)
{
    // The message is copied out of a temporary database that ends with this statement, so the
    // signals checked below belong to the copy alone.
    Message held = *message(read("BO_ 1 M: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"), 1);
    // Deleting a name that is not present leaves the signals as they were and throws nothing.
    held.deleteSignl("Missing");
    EXPECT_EQ(signalNames(held), std::vector<std::string> { "A" });
    held.deleteSignl("A");
    EXPECT_TRUE(held.getSignls().empty());
}

} // namespace
