// The plug-in's wrapper of one loaded DBC file.

#include "DBCReaderLib.h"

#include "DbcTestSupport.h"
#include "MessageCapture.h"

using namespace dbctest;

namespace {

// The eight count lines of a load, each matching its phrase. The debug stream puts a blank after
// every item, so the phrases allow runs of blanks.
void expectLog(const MessageCapture& log, const char* const (&phrases)[8])
{
    // Phrases are matched by position, so the test relies on all() listing the eight count lines
    // in the order the load logged them, not merely containing them.
    const QStringList all = log.all();
    // ASSERT stops the helper before all[i] is indexed when fewer lines arrived, and on failure
    // prints every captured line joined by newlines.
    ASSERT_EQ(all.size(), 8) << all.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(phrases[i])).match(all[i]).hasMatch())
            << i << ": " << all[i].toStdString();
    }
    // Beyond the line total, this checks that all eight lines were logged at info level.
    EXPECT_EQ(log.count(QtInfoMsg), 8);
}

// The test is skipped rather than failed when the fixture folder lacks the DBC files, so machines
// without them still pass.
TEST(DBCReaderLib, LogsWhatMotohawkHolds)
{
    if (!haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << fixtureFolder();
    const std::string file = fixtureFolder() + "/motohawk.dbc";
    DBCReaderLib reader;
    // The capture exists before the load so that the count lines emitted during bLoadDBC land in
    // it.
    MessageCapture log;
    EXPECT_TRUE(reader.bLoadDBC(file));
    EXPECT_EQ(reader.strGetDbcFileName(), file);

    // Comments and attribute definitions each take two log lines: the total with the bus node
    // count, then the message and signal counts.
    const char* const phrases[] = {
        "^Found\\s+2\\s+bus nodes\\.$",
        "^Found\\s+1\\s+messages\\.$",
        "^Found\\s+3\\s+signals\\.$",
        "^Found\\s+1\\s+comments \\(Bus nodes:\\s+0$",
        "^, Messages:\\s+1\\s+, Signals:\\s+0\\s+\\)\\.$",
        "^Found\\s+1\\s+attribute definitions \\(Bus nodes:\\s+0$",
        "^, Messages:\\s+1\\s+, Signals:\\s+0\\s+\\)\\.$",
        "^Found\\s+1\\s+attribute default values\\.$",
    };
    expectLog(log, phrases);
}

TEST(DBCReaderLib, CountsByObjectTypeAndDefaults)
{
    TempFolder folder;
    const std::string file = folder.file("counts.dbc");
    // Node A is listed twice, and attributes are defined for nodes, signals, the network and an
    // environment variable; so the total of 5 definitions is 1 node plus 2 signals plus the
    // network-wide one plus the environment variable's, while only 3 of the 4 defaults are read.
    writeFile(file,
        "BU_: A B A\nCM_ BU_ A \"node\";\nBO_ 1 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" B\n"
        " SG_ T : 8|8@1+ (1,0) [0|0] \"\" B\nCM_ SG_ 1 S \"s\";\nCM_ SG_ 1 T \"t\";\n"
        "BA_DEF_ BU_ \"N\" INT 0 1;\nBA_DEF_ SG_ \"S1\" STRING ;\nBA_DEF_ SG_ \"S2\" ENUM "
        "\"a\",\"b\";\n"
        "BA_DEF_ \"Net\" FLOAT 0 1;\nBA_DEF_ EV_ \"Env\" INT 0 1;\n"
        "BA_DEF_DEF_ \"N\" 0;\nBA_DEF_DEF_ \"S2\" \"b\";\nBA_DEF_DEF_ \"Net\" 0.5;\nBA_DEF_DEF_ "
        "\"Env\" 1;\n");
    DBCReaderLib reader;
    MessageCapture log;
    ASSERT_TRUE(reader.bLoadDBC(file));
    const char* const phrases[] = {
        "^Found\\s+3\\s+bus nodes\\.$",
        "^Found\\s+1\\s+messages\\.$",
        "^Found\\s+2\\s+signals\\.$",
        // Both nodes named A carry the comment.
        "^Found\\s+4\\s+comments \\(Bus nodes:\\s+2$",
        "^, Messages:\\s+0\\s+, Signals:\\s+2\\s+\\)\\.$",
        // The network-wide and the environment variable's definitions count in the total only.
        "^Found\\s+5\\s+attribute definitions \\(Bus nodes:\\s+1$",
        "^, Messages:\\s+0\\s+, Signals:\\s+2\\s+\\)\\.$",
        // The environment variable's default is not read.
        "^Found\\s+3\\s+attribute default values\\.$",
    };
    expectLog(log, phrases);
}

// What the reader read otherwise than written reaches the log as warnings naming the file and
// the line; a file that repeats it on every line gets the first twenty and a count.
TEST(DBCReaderLib, LogsTheReadersWarnings)
{
    TempFolder folder;
    const std::string file = folder.file("bare.dbc");
    std::string text = "BO_ 1 M: 8 N\n SG_ Code m : 6|2@1+ (1,0) [0|3] \"\" X\n";
    for (int i = 0; i < 24; ++i)
        text += "SG_MUL_VAL_ 1 Code Code x;\n";
    writeFile(file, text);
    DBCReaderLib reader;
    MessageCapture log;
    ASSERT_TRUE(reader.bLoadDBC(file));
    // Of the 25 warnings, twenty are logged one by one and a single extra line reports the other
    // five, making 21.
    EXPECT_EQ(log.count(QtWarningMsg), 21);
    EXPECT_EQ(
        log.count(QtWarningMsg,
            QStringLiteral("bare\\.dbc.*line 2: multiplex indicator \"m\" without a value.* SG_ "
                           "Code m : 6\\|2@1\\+")),
        1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("line 3: multiplexer values not read")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("line 22: ")), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("bare\\.dbc.*\\b5 more warnings")), 1);
}

TEST(DBCReaderLib, NodesAndUnassignedSignalsOnlyIsNoDatabase)
{
    TempFolder folder;
    const std::string file = folder.file("nodes.dbc");
    // Apart from the node list, the file's only message is the one that collects signals not
    // assigned to any message; the load returns false without throwing, and that message is not
    // kept.
    writeFile(file,
        "BU_: A B\nBO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
        " SG_ Loose : 0|8@1+ (1,0) [0|0] \"\" A\n");
    DBCReaderLib reader;
    bool loaded = true;
    EXPECT_NO_THROW(loaded = reader.bLoadDBC(file));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(reader.oGetMessages().empty());
}

TEST(DBCReaderLib, MissingFileThrowsAndKeepsName)
{
    TempFolder folder;
    const std::string good = folder.file("good.dbc");
    writeFile(good, "BO_ 1 M: 8 N\n");
    DBCReaderLib reader;
    ASSERT_TRUE(reader.bLoadDBC(good));
    const std::string missing = folder.file("missing.dbc");
    // A failed load still records the requested name and drops the database of the earlier good
    // load.
    EXPECT_THROW(reader.bLoadDBC(missing), AS::CAN::DbcLoader::DbcReadException);
    EXPECT_EQ(reader.strGetDbcFileName(), missing);
    // The old database is gone with it.
    EXPECT_TRUE(reader.oGetMessages().empty());
    EXPECT_EQ(reader.IdToMessage(1), nullptr);
    // A folder path is rejected with the same exception as a missing file.
    EXPECT_THROW(reader.bLoadDBC(folder.path()), AS::CAN::DbcLoader::DbcReadException);
}

TEST(DBCReaderLib, SecondLoadReplacesDatabaseAndName)
{
    TempFolder folder;
    writeFile(folder.file("a.dbc"), "BO_ 1 First: 8 N\n");
    writeFile(folder.file("b.dbc"), "BO_ 2 Second: 8 N\nBO_ 3 Third: 8 N\n");
    DBCReaderLib reader;
    ASSERT_TRUE(reader.bLoadDBC(folder.file("a.dbc")));
    ASSERT_TRUE(reader.bLoadDBC(folder.file("b.dbc")));
    EXPECT_EQ(reader.strGetDbcFileName(), folder.file("b.dbc"));
    // Only ids 2 and 3 remain; nothing from the first file is merged in.
    const auto messages = reader.oGetMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.count(1), 0u);
    EXPECT_EQ(reader.IdToMessage(2)->getName(), "Second");
    EXPECT_EQ(reader.IdToMessage(1), nullptr);
    EXPECT_EQ(reader.IdToMessage(0x7FF), nullptr);
}

TEST(DBCReaderLib, ExtendedMessageFoundByItsNumber)
{
    TempFolder folder;
    writeFile(folder.file("j.dbc"), "BO_ 2364539904 EEC1: 8 N\n");
    DBCReaderLib reader;
    ASSERT_TRUE(reader.bLoadDBC(folder.file("j.dbc")));
    // The file's id 2364539904 is 0x8CF00400; lookup uses the 29-bit id 0x0CF00400, while the raw
    // value with its high flag bit finds nothing.
    const auto* eec1 = reader.IdToMessage(2364539904u & 0x1FFFFFFFu);
    ASSERT_NE(eec1, nullptr);
    EXPECT_TRUE(eec1->isExtended());
    EXPECT_EQ(reader.IdToMessage(2364539904u), nullptr);
}

// Pointers to what stays are still valid after other messages and signals are deleted (the
// address sanitizer watches the reads).
TEST(DBCReaderLib, DeletingKeepsOtherPointers)
{
    // There are 40 messages, each with eight 8-bit signals starting at bits 0, 8, …, 56, so S7
    // starts at 56.
    std::string text;
    for (int id = 1; id <= 40; ++id) {
        text += "BO_ " + std::to_string(id) + " M" + std::to_string(id) + ": 8 N\n";
        for (int s = 0; s < 8; ++s)
            text += " SG_ S" + std::to_string(s) + " : " + std::to_string(s * 8)
                + "|8@1+ (1,0) [0|0] \"\" X\n";
    }
    TempFolder folder;
    writeFile(folder.file("many.dbc"), text);
    DBCReaderLib reader;
    ASSERT_TRUE(reader.bLoadDBC(folder.file("many.dbc")));

    const auto* kept = reader.IdToMessage(40);
    // The signal map and pointers are taken before any deletion and read only afterwards, so stale
    // storage would show up under the sanitizer.
    const auto keptSignals = kept->getSignls();
    const auto* keptSignal = keptSignals.at("S7");
    const auto* sibling = reader.IdToMessage(39)->getSignls().at("S0");
    // Deleting ids 1 to 38 leaves 39 and 40; the loop below then leaves only S0 in message 39.
    for (int id = 1; id < 39; ++id)
        reader.deleteMessage(static_cast<unsigned>(id));
    for (int s = 1; s < 8; ++s)
        reader.deleteSignal(39, "S" + std::to_string(s));
    // Deleting an unknown signal name, a signal of an unknown id, or an unknown message changes
    // nothing, as the counts below confirm.
    reader.deleteSignal(39, "Missing");
    reader.deleteSignal(1000, "S0");
    reader.deleteMessage(1000);

    EXPECT_EQ(reader.oGetMessages().size(), 2u);
    EXPECT_EQ(kept->getName(), "M40");
    EXPECT_EQ(keptSignal->getName(), "S7");
    EXPECT_EQ(keptSignal->getStartBit(), 56);
    // Every signal of message 40, reached through the map taken before the deletions, still reads
    // its length of 8.
    for (const auto& entry : keptSignals)
        EXPECT_EQ(entry.second->getLength(), 8);
    EXPECT_EQ(sibling->getName(), "S0");
    EXPECT_EQ(reader.IdToMessage(39)->getSignls().size(), 1u);
}

} // namespace
