// The CAN plug-in's source: opening traces with the DBC dialogs (through the dialog seam), the
// "CAN" menu, close and open again, reload with its channels, and the statistic shown by itself.

#include "PluginTestSupport.h"

#include "CanConversionSupport.h"
#include "CanTestSupport.h"
#include "DataPluginCAN.h"
#include "DataPluginLoader.h"
#include "FifoWatchdog.h"
#include "Dialog_SelectDBC.h"
#include "FileStatistic.h"
#include "MessageCapture.h"
#include "Mf4Writer.h"
#include "TestSupport.h"
#include "Found.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using plugintest::ScriptedScope;

namespace {

const char* const kDbc = "BU_: N\n"
                         "BO_ 256 Hundred: 8 N\n"
                         " SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
                         "BO_ 512 TwoHundred: 8 N\n"
                         " SG_ B : 0|16@1+ (1,0) [0|0] \"\" N\n";

struct Frame
{
    int tenthsOfMs;
    unsigned id;
    unsigned byte0;
};

// A trace of file version 1.1: one line per frame, time in milliseconds.
std::string trc(const std::vector<Frame>& frames)
{
    std::string text = ";$FILEVERSION=1.1\n";
    char line[128];
    int number = 0;
    for (const Frame& frame : frames) {
        std::snprintf(line, sizeof line, "%7d) %11d.%d  Rx  %08X  8  %02X 00 00 00 00 00 00 00 \n",
            ++number, frame.tenthsOfMs / 10, frame.tenthsOfMs % 10, frame.id, frame.byte0 & 0xFF);
        text += line;
    }
    return text;
}

QStringList trcNames(const QStringList& messageIOs)
{
    QStringList names { QStringLiteral("t") };
    for (const char* name : { "Warning_Unknown", "Warning_Overrun", "Warning_BusLight",
             "Warning_BusHeavy", "Warning_BusOff", "Error_Unknown", "Error_BitError",
             "Error_FormError", "Error_StuffError", "Error_OtherError" })
        names << QString::fromLatin1(name);
    return names + messageIOs;
}

QStringList ioNames(DataSource& source)
{
    QStringList names;
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString()))
        names << io->getName();
    return names;
}

std::vector<double> samples(DataSource& source, const char* name)
{
    const QSharedPointer<MyIO> io = source.getIO(QString::fromLatin1(name));
    return io ? io->getArray() : std::vector<double>();
}

int canMenus()
{
    return plugintest::menuTitles().count(QStringLiteral("CAN"));
}

class CanSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::hostWindow();
        source->SetFinalPause(std::chrono::milliseconds(0));
    }

    QString file(const char* name) const { return QString::fromStdString(folder.file(name)); }
    QString write(const char* name, const std::string& text) const
    {
        dbctest::writeFile(folder.file(name), text);
        // Dated back: a reload reads it at once.
        setLastChange(file(name), QDateTime::currentDateTime().addSecs(-3600));
        return file(name);
    }

    // The first open's dialogs: the file list gets dbcs through its file dialog and OK, the
    // signal selection OK.
    // The file selection: "Add..." chooses `dbcs`, then OK.
    void scriptDbcFiles(const QStringList& dbcs)
    {
        dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC File Selection")),
            QStringLiteral("^Dialog_SelectDBC$"), [](QDialog& shown) {
                ScriptedDialogs::pressButton(shown, QStringLiteral("pushButtonAdd"));
                return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
            });
        dialogs.answerOpenFiles(ScriptedDialogs::exactly(QStringLiteral("Open DBC")), dbcs);
    }

    // The file selection as above, then the signal selection taken as it is.
    void scriptSelection(const QStringList& dbcs)
    {
        scriptDbcFiles(dbcs);
        dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC Signal Selection")),
            QStringLiteral("^Dialog_DBC$"), [](QDialog& shown) {
                return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
            });
    }

    // The DBC selection of the open source again, or the first open of trace with its selection.
    void chooseDbcFiles(const QString& trace)
    {
        if (source->isOpen())
            source->SelectDBC();
        else
            source->open(trace);
    }

    // Reads trace, opened the first time (first, then false) and reloaded after, and checks what
    // it told: the "Read Error" box of error where one is given, else none, and each of notes
    // once, nothing else.
    void readAndCheckTold(
        const QString& trace, bool& first, const QString& error, const QStringList& notes)
    {
        if (!error.isEmpty())
            dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Read Error")),
                ScriptedDialogs::exactly(trace + QStringLiteral(": ") + error), QMessageBox::Ok);
        MessageCapture messages;
        if (first)
            source->open(trace);
        else
            source->reload();
        first = false;
        EXPECT_EQ(dialogs.pending(), 0);
        int boxes = 0;
        for (const ScriptedDialogs::Request& request : dialogs.requests())
            boxes += request.kind == ScriptedDialogs::Kind::Message;
        EXPECT_EQ(boxes, error.isEmpty() ? 0 : 1);
        for (const QString& note : notes)
            EXPECT_EQ(messages.count(QtCriticalMsg,
                          ScriptedDialogs::exactly(trace + QStringLiteral(": ") + note)),
                1)
                << note.toStdString();
        EXPECT_EQ(messages.count(QtCriticalMsg), notes.size());
    }

    ScriptedScope dialogs;
    dbctest::TempFolder folder;
    MessageCapture log;
    std::unique_ptr<DataPluginCAN> source = std::make_unique<DataPluginCAN>();
};

} // namespace

TEST_F(CanSource, FirstOpenAsksForDbcFilesThenConvertsWithThem)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc",
        trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 }, { 200, 0x100, 2 }, { 300, 0x100, 3 } }));
    scriptSelection({ dbc });
    source->open(trace);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(source->getName(), QStringLiteral("first.trc"));
    EXPECT_EQ(source->getFileName(), trace);
    EXPECT_TRUE(source->isOpen());
    EXPECT_EQ(ioNames(*source),
        trcNames({ QStringLiteral("CycleTime_ID0x100"), QStringLiteral("ID0x100_A"),
            QStringLiteral("CycleTime_ID0x200"), QStringLiteral("ID0x200_B") }));
    EXPECT_EQ(samples(*source, "t"), (std::vector<double> { 0.0, 0.01, 0.02, 0.03 }));
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1, 1, 2, 3 }));
    EXPECT_EQ(canMenus(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Found IO: 256$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Found IO: 512$")), 1);
    // The menu holds its two entries, both enabled after the conversion.
    QMenu* menu = source->oGetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Select DBC"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Statistic"));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    const std::size_t asked = dialogs.requests().size();

    // A second trace, with a suffix in capitals, converts without dialogs into the same source.
    const QString second = write("second.TRC", trc({ { 0, 0x200, 9 }, { 50, 0x200, 8 } }));
    source->open(second);
    EXPECT_EQ(dialogs.requests().size(), asked);
    EXPECT_EQ(source->getName(), QStringLiteral("second.TRC"));
    EXPECT_EQ(ioNames(*source),
        trcNames({ QStringLiteral("CycleTime_ID0x200"), QStringLiteral("ID0x200_B") }));
    EXPECT_EQ(samples(*source, "ID0x200_B"), (std::vector<double> { 9, 8 }));
    EXPECT_EQ(canMenus(), 1);

    // Closed: no menu, no IO; open again: no dialog, one menu.
    source->close();
    EXPECT_EQ(canMenus(), 0);
    EXPECT_EQ(source->getIOCount(), 0);
    EXPECT_FALSE(source->getT());
    EXPECT_FALSE(source->isOpen());
    source->open(trace);
    EXPECT_EQ(dialogs.requests().size(), asked);
    EXPECT_EQ(canMenus(), 1);
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1, 1, 2, 3 }));
    // The loader finds it by its class name though it is named after its trace.
    EXPECT_NE(source->getName(), QStringLiteral("DataPluginCAN"));
}

TEST_F(CanSource, ACancelledFileDialogLeavesAnOpenSourceWithoutIOs)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    dialogs.driveExec(QString(), QStringLiteral("^Dialog_SelectDBC$"), [](QDialog& shown) {
        return ScriptedDialogs::pressButton(shown, QStringLiteral("Cancel"));
    });
    source->open(trace);
    EXPECT_TRUE(source->isOpen());
    EXPECT_EQ(source->getIOCount(), 0);
    EXPECT_FALSE(source->getT());
    EXPECT_EQ(canMenus(), 1);

    // "Select DBC" from the menu converts the open file, once the menu is done with the click.
    scriptSelection({ dbc });
    source->oGetMenu()->actions()[0]->trigger();
    EXPECT_EQ(dialogs.pending(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(samples(*source, "ID0x200_B"), (std::vector<double> { 0, 7 }));
}

// "Add..." of the DBC file list proposes the DBC file of the trace beside it however the trace was
// opened: a command-line open leaves the last file of the main window's file dialogs ("path")
// unset or naming another file. Then "Select DBC" of the CAN menu proposes it again.
TEST_F(CanSource, TheTracesOwnDbcFileIsProposed)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("run1.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    const QString proposed = file("run1.dbc");
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2"));
    const QVariant before = settings.value(QStringLiteral("path"));
    const auto restore = qScopeGuard([&settings, &before] {
        if (before.isValid())
            settings.setValue(QStringLiteral("path"), before);
        else
            settings.remove(QStringLiteral("path"));
    });
    const QString other = file("other.csv");
    for (const QString& path : { QString(), other }) {
        SCOPED_TRACE(path.toStdString());
        if (path.isEmpty())
            settings.remove(QStringLiteral("path"));
        else
            settings.setValue(QStringLiteral("path"), path);
        settings.sync();
        auto opened = std::make_unique<DataPluginCAN>();
        opened->SetFinalPause(std::chrono::milliseconds(0));
        scriptSelection({ dbc });
        opened->open(trace);
        EXPECT_EQ(dialogs.pending(), 0);
        scriptSelection({ dbc });
        opened->oGetMenu()->actions()[0]->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.pending(), 0);
        QStringList directories;
        for (const ScriptedDialogs::Request& request : dialogs.requests())
            if (request.kind == ScriptedDialogs::Kind::OpenFiles)
                directories << request.directory;
        EXPECT_EQ(directories, QStringList({ proposed, proposed }));
        EXPECT_EQ(samples(*opened, "ID0x200_B"), (std::vector<double> { 0, 7 }));
        opened->close();
        dialogs.reset();
    }
}

// A DBC file that does not read is named with its fault and line in an error box in front of the
// window; the signal selection does not show and nothing converts until a selection loads.
TEST_F(CanSource, ADbcFileThatDoesNotReadIsSaidInABox)
{
    const QString broken = write("broken.dbc",
        "VERSION \"\"\nBO_ 256 Hundred: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
        " SG_ B : 8|8@2+ (1,0) [0|0] \"\" N\n");
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    scriptDbcFiles({ broken });
    dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Read Error")),
        ScriptedDialogs::exactly(QStringLiteral("DBC file %1 not read: signal byte order neither 0 "
                                                "nor 1 at line 4")
                                     .arg(broken)),
        QMessageBox::Ok);
    source->open(trace);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().back().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.requests().back().parent.data(), plugintest::hostWindow()->menuBar());
    EXPECT_TRUE(source->isOpen());
    EXPECT_EQ(source->getIOCount(), 0);

    // The file mended, "Select DBC" with the file still listed converts.
    write("broken.dbc", kDbc);
    dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC File Selection")),
        QStringLiteral("^Dialog_SelectDBC$"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC Signal Selection")),
        QStringLiteral("^Dialog_DBC$"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    source->oGetMenu()->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(samples(*source, "ID0x200_B"), (std::vector<double> { 0, 7 }));
}

// A message line that does not read is refused as a signal line is, with its line.
TEST_F(CanSource, AMalformedMessageLineIsSaidInABox)
{
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 } }));
    const struct
    {
        const char* line;
        const char* cause;
    } rows[] = {
        { "BO_ 256 MsgA 8 ECU", "message name not followed by a colon" },
        { "BO_ xyz MsgA: 8 ECU", "message identifier not a number" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const QString broken = write("broken.dbc",
            std::string("BU_: ECU\nBO_ 1 First: 8 ECU\n") + row.line + "\n"
                + " SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n");
        scriptDbcFiles({ broken });
        dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Read Error")),
            ScriptedDialogs::exactly(QStringLiteral("DBC file %1 not read: %2 at line 3")
                                         .arg(broken, QLatin1String(row.cause))),
            QMessageBox::Ok);
        chooseDbcFiles(trace);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_FALSE(source->bDbcLoaded());
        EXPECT_EQ(source->getIOCount(), 0);
        dialogs.verifyAndReset();
    }
}

// A message whose identifier no frame can carry (more than the 29 bits of an extended one, bit 31
// being the DBC mark of an extended identifier) is left out with its signals and told in a note
// naming it and its line; the pseudo-message of the signals of no message goes quietly.
TEST_F(CanSource, AMessageNoFrameCanCarryIsLeftOutWithANote)
{
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 } }));
    const std::string head = "BU_: ECU\nBO_ 256 First: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n";
    const std::string signal = " SG_ S : 0|8@1+ (1,0) [0|0] \"\" ECU\n";
    const QString tail = QStringLiteral(
        ": its identifier 2684354560 has more than the 29 bits of a CAN identifier");
    const struct
    {
        const char* name;
        std::string text;
        QString note;
    } rows[] = {
        { "one, above the extended range", head + "BO_ 2684354560 MsgA: 8 ECU\n" + signal,
            QStringLiteral("message \"MsgA\" at line 4 was left out with its signals") + tail },
        { "three", head + "BO_ 2684354560 MsgA: 8 ECU\n" + signal + "BO_ 4294967295 Top: 8 ECU\n"
                + "BO_ 3000000000 Mid: 8 ECU\n" + signal,
            QStringLiteral("message \"MsgA\" at line 4 was left out with its signals") + tail
                + QStringLiteral("; 2 more messages were left out for the same reason") },
        { "the pseudo-message of the signals of no message",
            head + "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + signal,
            QString() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString dbc = write("wide.dbc", row.text);
        scriptSelection({ dbc });
        MessageCapture messages;
        chooseDbcFiles(trace);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_TRUE(source->bDbcLoaded());
        EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1 }));
        if (row.note.isEmpty()) {
            EXPECT_EQ(messages.count(QtCriticalMsg), 0);
        } else {
            EXPECT_EQ(messages.count(QtCriticalMsg,
                          ScriptedDialogs::exactly(
                              QStringLiteral("DBC file %1: %2").arg(dbc, row.note))),
                1);
        }
        dialogs.verifyAndReset();
    }
}

// A file that defines no message because all of its messages were left out says why in its
// failure, in the note's own words, for no note is shown behind the failure; a file without any
// message, or with the pseudo-message of the signals of no message alone, only says that it
// defines none.
TEST_F(CanSource, AFileWhoseMessagesWereAllLeftOutSaysWhyItDefinesNone)
{
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 } }));
    const std::string signal = " SG_ S : 0|8@1+ (1,0) [0|0] \"\" ECU\n";
    const struct
    {
        const char* name;
        std::string text;
        QString why; // after "defines no message"
    } rows[] = {
        { "its only message out of range", "BO_ 2684354560 OnlyBad: 8 ECU\n",
            QStringLiteral(": message \"OnlyBad\" at line 1 was left out with its signals: its "
                           "identifier 2684354560 has more than the 29 bits of a CAN identifier") },
        { "two out of range, with signals",
            "BU_: ECU\nBO_ 3000000000 Mid: 8 ECU\n" + signal + "BO_ 4294967295 Top: 8 ECU\n"
                + signal,
            QStringLiteral(": message \"Mid\" at line 2 was left out with its signals: its "
                           "identifier 3000000000 has more than the 29 bits of a CAN identifier; "
                           "1 more message was left out for the same reason") },
        { "the pseudo-message alone",
            "BU_: ECU\nBO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + signal,
            QString() },
        { "no message", "BU_: ECU\n", QString() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString dbc = write("none.dbc", row.text);
        scriptDbcFiles({ dbc });
        dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Read Error")),
            ScriptedDialogs::exactly(
                QStringLiteral("DBC file %1 defines no message").arg(dbc) + row.why),
            QMessageBox::Ok);
        MessageCapture messages;
        chooseDbcFiles(trace);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_FALSE(source->bDbcLoaded());
        EXPECT_EQ(source->getIOCount(), 0);
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QStringLiteral("^DBC file ") + QRegularExpression::escape(dbc)
                          + QStringLiteral(": message ")),
            0)
            << "a note behind the failure";
        dialogs.verifyAndReset();
    }
}

namespace {

// A trace of version 1.1 with the frame lines given, numbered from 1, at 1 ms apart.
std::string trcLines(const std::vector<std::string>& frames)
{
    std::string text = ";$FILEVERSION=1.1\n;$STARTTIME=44000.5\n";
    for (std::size_t i = 0; i < frames.size(); ++i)
        text += " " + std::to_string(i + 1) + ") " + std::to_string(i + 1) + ".0 Rx 100 "
            + frames[i] + "\n";
    return text;
}

} // namespace

// After the conversion the source says, once, where its reading stopped before the end of the
// data (the "Read Error" box; the frames before it are converted) and, in one note each, the
// lines that were no frame and the frames too short for their message's signals. Remote requests
// alone are no news.
TEST_F(CanSource, AReadingThatStopsOrPassesLinesOverIsTold)
{
    const QString dbc = write("m.dbc", "BU_: N\nBO_ 256 M: 8 N\n SG_ S : 16|8@1+ (1,5) [0|0] \"\" N\n");
    // 1,000 frames of 3 bytes, the last line cut inside its bytes.
    std::vector<std::string> cut(1000, "3 01 02 03");
    cut.back() = "8 01 02";
    // 300 frames of 3 bytes, 500 lines with a CAN FD count, 100 frames of 2 bytes (S lies in the
    // third byte), and remote requests.
    std::vector<std::string> passed(300, "3 01 02 03");
    passed.insert(passed.end(), 500, "12 00 00 00 00 00 00 00 00 00 00 00 00");
    passed.insert(passed.end(), 100, "2 01 02");
    passed.insert(passed.end(), 3, "1 RTR");
    std::vector<std::string> requests(4, "3 01 02 03");
    requests.insert(requests.begin() + 2, "1 RTR");
    const struct
    {
        const char* name;
        std::string text;
        QString error;
        QStringList notes;
        int samples;
    } rows[] = {
        { "the last line cut inside its bytes", trcLines(cut),
            QStringLiteral("Line 1002: the frame has 2 data bytes, its count says 8; the first 999 "
                           "frames were converted"),
            {}, 999 },
        { "lines that are no frame, short frames", trcLines(passed), QString(),
            { QStringLiteral("500 lines were not read as frames, the first at line 303"),
                QStringLiteral("100 frames of 0x100 'M' are shorter than its signals, which read "
                               "as their offset there") },
            400 },
        { "remote requests", trcLines(requests), QString(), {}, 4 },
    };
    scriptSelection({ dbc });
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString trace = write("trace.trc", row.text);
        readAndCheckTold(trace, first, row.error, row.notes);
        EXPECT_EQ(source->getT()->size(), row.samples);
        dialogs.reset();
    }
}

// An MF4 whose records stop at an unknown record id, or at a payload record longer than any
// frame's payload: the frames before it are converted, and the box names the record's byte. A
// frame whose payload record is missing (one was read after it) is left out with a note.
TEST_F(CanSource, AnMf4ReadingThatStopsIsTold)
{
    const QString dbc = write("messages.dbc", kDbc);
    std::vector<mf4test::CanFrame> frames;
    for (int i = 0; i < 6; ++i) {
        mf4test::CanFrame f;
        f.timeNs = 1600000000LL * 1000000000LL + i * 1000000LL;
        f.id = 0x100;
        f.dlc = 1;
        f.dataLength = 1;
        f.data = { std::uint8_t(i + 1) };
        frames.push_back(f);
    }
    const mf4test::Written written = mf4test::write(frames, mf4test::Options());
    const std::uint64_t afterFour = written.frameEnd[3];
    const std::uint64_t thirdPayload = written.payloadRecord[2];
    const std::uint64_t lastOffset = written.frameEnd[4] + 1 + 14;
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> patch;
        QString error;
        QStringList notes;
        std::vector<double> values;
    } rows[] = {
        { "unknown record id", [afterFour](std::vector<std::uint8_t>& b) { b[afterFour] = 200; },
            QStringLiteral("Byte %1: a record of the unknown id 200; what follows it in its data "
                           "group was not read; 4 frames were converted")
                .arg(afterFour),
            {}, { 1, 2, 3, 4 } },
        { "payload record of 65 bytes",
            [thirdPayload](std::vector<std::uint8_t>& b) { b[thirdPayload + 1] = 65; },
            QStringLiteral("Byte %1: the data end inside the record; what follows it in its data "
                           "group was not read; 2 frames were converted")
                .arg(thirdPayload),
            { QStringLiteral("1 frame was not read: its data record is missing") }, { 1, 2 } },
        { "last frame's payload offset past the payloads",
            [lastOffset](std::vector<std::uint8_t>& b) { b[lastOffset + 3] = 1; }, QString(),
            { QStringLiteral("1 frame was not read: its data record is missing") },
            { 1, 2, 3, 4, 5 } },
    };
    scriptSelection({ dbc });
    const QString trace = file("damaged.mf4");
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes = written.bytes;
        row.patch(bytes);
        cantest::writeBytes(trace.toStdString(), bytes);
        setLastChange(trace, QDateTime::currentDateTime().addSecs(-3600));
        readAndCheckTold(trace, first, row.error, row.notes);
        EXPECT_EQ(samples(*source, "ID0x100_A"), row.values);
        dialogs.reset();
    }
}

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// A trace whose file cannot be read to its end: read() fails with an input/output error once so
// many of its bytes were read (FailingRead.cpp, preloaded into a child process that opens it). A
// text trace keeps the frames of its whole lines before the failure and says so in one box, or
// is refused naming the cause where not one line could be read; a logger's container, which is
// unpacked whole before it is read, is refused naming the cause.
TEST_F(CanSource, AFileThatCannotBeReadToItsEndIsTold)
{
    const QString dbc = write("messages.dbc", kDbc);
    const std::string text = trcLines(std::vector<std::string>(1500, "1 07"));
    // The bytes up to the end of frame line 1000 (after the two header lines).
    std::size_t thousand = 0;
    for (int line = 0; line < 1002; ++line)
        thousand = text.find('\n', thousand) + 1;
    std::vector<mf4test::CanFrame> frames(200);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].timeNs = 1600000000LL * 1000000000LL + std::int64_t(i) * 1000000LL;
        frames[i].id = 0x100;
        frames[i].dlc = 1;
        frames[i].dataLength = 1;
        frames[i].data = { std::uint8_t(i) };
    }
    const std::string container = [&frames] {
        const std::vector<std::uint8_t> bytes
            = cantest::compressed(mf4test::write(frames, mf4test::Options()).bytes);
        return std::string(bytes.begin(), bytes.end());
    }();
    const struct
    {
        const char* name;
        const char* file;
        std::string bytes;
        std::size_t failAfter;
        // What the user is told: in the "Read Error" box, after "<file>: ", or in the log (a
        // pattern, "%1" standing for the file).
        QString box;
        QString logged;
        int samples;
    } rows[] = {
        { "a trace failing inside frame line 1001", "trace.trc", text, thousand + 5,
            QStringLiteral("the trace cannot be read to its end: Input/output error; the first "
                           "1000 frames were converted"),
            QString(), 1000 },
        { "a trace failing inside its first line", "trace.trc", text, 5, QString(),
            QStringLiteral("Read error: %1: Input/output error"), 0 },
        // The user's file, not the one it is unpacked to (of the same name).
        { "a container failing after 100 bytes", "trace.mfc", container, 100, QString(),
            QStringLiteral("Decompression failed for file: '%1': cannot read the container: "
                           "Input/output error"),
            0 },
    };
    ASSERT_GT(container.size(), 200u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString trace = write(row.file, row.bytes);
        int exitCode = -1;
        const QStringList output = QString::fromUtf8(
            runChild(QStringLiteral("CanSource.DISABLED_OpenInAChild"), exitCode,
                { { QStringLiteral("SCOPELIX_CAN_CHILD_TRACE"), trace },
                    { QStringLiteral("SCOPELIX_CAN_CHILD_DBC"), dbc },
                    { QStringLiteral("SCOPELIX_CAN_CHILD_BOX"), QLatin1String(row.box.isEmpty() ? "0" : "1") },
                    { QStringLiteral("LD_PRELOAD"), QStringLiteral(SCOPELIX_FAILING_READ) },
                    { QStringLiteral("SCOPELIX_FAIL_READ_FILE"), trace },
                    { QStringLiteral("SCOPELIX_FAIL_READ_AFTER"), QString::number(row.failAfter) },
                    { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0") } }))
                                       .split(QLatin1Char('\n'));
        ASSERT_EQ(exitCode, 0) << output.join(QLatin1Char('\n')).toStdString();
        const QStringList boxes = output.filter(QRegularExpression(QStringLiteral("^box: ")));
        EXPECT_EQ(boxes,
            row.box.isEmpty()
                ? QStringList()
                : QStringList(QStringLiteral("box: Read Error: %1: %2").arg(trace, row.box)));
        if (!row.logged.isEmpty()) {
            const QRegularExpression logged(QStringLiteral("^log: ")
                + row.logged.arg(QRegularExpression::escape(trace)) + QLatin1Char('$'));
            EXPECT_EQ(output.filter(logged).size(), 1) << output.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(output.contains(QStringLiteral("samples: %1").arg(row.samples)))
            << output.join(QLatin1Char('\n')).toStdString();
    }
}

// The child of AFileThatCannotBeReadToItsEndIsTold: opens the trace SCOPELIX_CAN_CHILD_TRACE
// with the DBC file SCOPELIX_CAN_CHILD_DBC and says what the user was told, one line each:
// "box: <title>: <text>", "log: <message>", and "samples: <samples of t>". A box is expected
// where SCOPELIX_CAN_CHILD_BOX is 1, else the statistic that a conversion which failed shows.
TEST_F(CanSource, DISABLED_OpenInAChild)
{
    const QString trace = qEnvironmentVariable("SCOPELIX_CAN_CHILD_TRACE");
    if (trace.isEmpty())
        GTEST_SKIP() << "run by AFileThatCannotBeReadToItsEndIsTold";
    scriptSelection({ qEnvironmentVariable("SCOPELIX_CAN_CHILD_DBC") });
    if (qEnvironmentVariable("SCOPELIX_CAN_CHILD_BOX") == QLatin1String("1"))
        dialogs.answerMessage(QString(), QString(), QMessageBox::Ok);
    else
        dialogs.answerExec(ScriptedDialogs::exactly(QStringLiteral("CAN-Trace / DBC - Statistic")),
            QStringLiteral("^Dialog_Statistic$"), QDialog::Accepted);
    source->open(trace);
    EXPECT_EQ(dialogs.pending(), 0);
    for (const ScriptedDialogs::Request& request : dialogs.requests()) {
        if (request.kind == ScriptedDialogs::Kind::Message)
            say(QStringLiteral("box: %1: %2").arg(request.title, request.text));
    }
    for (const QString& message : log.all())
        say(QStringLiteral("log: ") + message);
    say(QStringLiteral("samples: %1").arg(source->getT() ? source->getT()->size() : 0));
}

TEST_F(CanSource, AMenuEntryClickedRunsOnceTheMenuIsDoneWithTheClick)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    scriptSelection({ dbc });
    source->open(trace);
    ASSERT_EQ(dialogs.pending(), 0);

    // The entry's dialog lets events through: the source is closed meanwhile, which takes the
    // menu away. The menu's own handling of the click must be over by then.
    dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC File Selection")),
        QStringLiteral("^Dialog_SelectDBC$"), [this](QDialog& shown) {
            source->close();
            return ScriptedDialogs::pressButton(shown, QStringLiteral("Cancel"));
        });
    const QPointer<QMenu> menu = source->oGetMenu();
    ASSERT_TRUE(menu);
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(menu->isVisible());
    QAction* entry = menu->actions().value(0);
    ASSERT_TRUE(entry && entry->text() == QLatin1String("Select DBC"));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_FALSE(menu);
    EXPECT_FALSE(source->isOpen());
    EXPECT_EQ(canMenus(), 0);
}

TEST_F(CanSource, ADbcMatchingNothingShowsTheStatisticByItself)
{
    const QString dbc =
        write("other.dbc", "BU_: N\nBO_ 1024 Other: 8 N\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" N\n");
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    scriptSelection({ dbc });
    dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("CAN-Trace / DBC - Statistic")),
        QStringLiteral("^Dialog_Statistic$"), [](QDialog& shown) {
            return ScriptedDialogs::pressButton(shown, QStringLiteral("Close"));
        });
    source->open(trace);
    EXPECT_EQ(dialogs.pending(), 0);
    for (const char* id : { "256", "512", "1024" })
        EXPECT_EQ(
            log.count(QtInfoMsg, QStringLiteral("^Invalid IO: %1$").arg(QLatin1String(id))), 1)
            << id;
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Found IO")), 0);
    EXPECT_EQ(ioNames(*source), trcNames({}));
}

TEST_F(CanSource, AnUnsupportedSuffixLeavesAnEmptyTime)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString text = write("x.txt", "nothing\n");
    scriptSelection({ dbc });
    // No identifier at all: the statistic (still empty) shows by itself.
    dialogs.answerExec(QString(), QStringLiteral("^Dialog_Statistic$"), QDialog::Rejected);
    source->open(text);
    EXPECT_EQ(ioNames(*source), QStringList({ QStringLiteral("t") }));
    EXPECT_EQ(source->getT()->size(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^File type not supported: '.*x\\.txt'$")), 1);
}

TEST_F(CanSource, StatisticFromTheMenuShowsTheLastConversion)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x300, 7 } }));
    scriptSelection({ dbc });
    source->open(trace);
    QStringList shown;
    dialogs.driveExec(QString(), QStringLiteral("^Dialog_Statistic$"), [&](QDialog& dialog) {
        QAbstractItemModel* model =
            found(dialog.findChild<QAbstractItemView*>(), "statistics table")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->data(model->index(row, 0)).toString() + QLatin1Char(' ')
                    + model->data(model->index(row, 1)).toString();
        return int(QDialog::Rejected);
    });
    source->oGetMenu()->actions()[1]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown,
        QStringList(
            { QStringLiteral("0x100 1"), QStringLiteral("0x200 0"), QStringLiteral("0x300 1") }));
}

TEST_F(CanSource, ReloadConvertsAgainAndKeepsTheChannels)
{
    RecordingEvaluator evaluator;
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 100, 0x200, 7 } }));
    scriptSelection({ dbc });
    source->open(trace);
    auto plain = QSharedPointer<MyChannel>::create(source->getIO(QStringLiteral("ID0x200_B")));
    source->addChannel(plain, false);
    auto formula =
        QSharedPointer<MyChannel>::create(source.get(), QStringLiteral("ID0x100_A*2//twice"));
    source->addChannel(formula, false);
    evaluator.evaluated.clear();

    write("first.trc", trc({ { 0, 0x200, 3 }, { 100, 0x100, 4 }, { 200, 0x200, 5 } }));
    QStringList order;
    QObject::connect(
        source.get(), &DataSource::dataChanged, [&] { order << QStringLiteral("dataChanged"); });
    QObject::connect(source.get(), &DataSource::sourceReloaded,
        [&] { order << QStringLiteral("sourceReloaded"); });
    source->reload();
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("dataChanged"), QStringLiteral("sourceReloaded"),
            QStringLiteral("dataChanged"), QStringLiteral("sourceReloaded") }));
    const QList<QSharedPointer<MyChannel>> channels = source->getChannels();
    EXPECT_TRUE(channels.contains(plain));
    EXPECT_TRUE(channels.contains(formula));
    EXPECT_EQ(channels.size(), 2);
    EXPECT_EQ(plain->getArray(), (std::vector<double> { 3, 3, 5 }));
    EXPECT_TRUE(plain->getFunction().isEmpty());
    // The formula was evaluated once over the new IOs, the plain channel not at all.
    EXPECT_EQ(evaluator.evaluated, QStringList({ formula->getFunction() }));
}

TEST_F(CanSource, AReloadOfAFileJustChangedIsPutOff)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 } }));
    scriptSelection({ dbc });
    source->open(trace);
    write("first.trc", trc({ { 0, 0x100, 2 }, { 10, 0x100, 3 } }));
    setLastChange(trace, QDateTime::currentDateTime());
    QSignalSpy reloaded(source.get(), &DataSource::sourceReloaded);
    source->reload();
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1 }));
    // Settled: the next try (100 ms later) converts.
    setLastChange(trace, QDateTime::currentDateTime().addSecs(-3600));
    EXPECT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 2, 3 }));
}

// A trace that has become a FIFO is not opened again by a reload (that open would wait for a
// writer): the log says why, and the signals converted before stay.
TEST_F(CanSource, AReloadRefusesATraceThatBecameAFifo)
{
    const QString dbc = write("messages.dbc", kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 1 }, { 10, 0x100, 2 } }));
    scriptSelection({ dbc });
    source->open(trace);
    ASSERT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1, 2 }));
    const std::string name = QFile::encodeName(trace).toStdString();
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);

    QSignalSpy reloaded(source.get(), &DataSource::sourceReloaded);
    MessageCapture messages;
    FifoWatchdog watchdog({ trace });
    source->reload();
    EXPECT_EQ(watchdog.stop(), 0) << "the reload opened the FIFO and waited for a writer";
    EXPECT_EQ(messages.count(QtWarningMsg,
                  QStringLiteral("^Open %1 failed: is no regular file$")
                      .arg(QRegularExpression::escape(trace))),
        1);
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 1, 2 }));
}

namespace {

// The logger's files beside the checkout.
class CanSourceFixtures : public CanSource
{
protected:
    void SetUp() override
    {
        if (!cantest::haveCanFixtures())
            GTEST_SKIP() << "CAN fixtures not found in " << cantest::canFixtures();
        CanSource::SetUp();
    }

    static QString fixture(const char* name)
    {
        return QString::fromStdString(cantest::canFixtures() + "/" + name);
    }
};

} // namespace

TEST_F(CanSourceFixtures, AnMf4TraceOfTheLoggerWithItsDbc)
{
    scriptSelection({ fixture("dbc/tp_uds.dbc") });
    source->open(fixture("mdf/uds_00000170.MF4"));
    EXPECT_EQ(dialogs.pending(), 0);
    const QStringList expected = { QStringLiteral("t"), QStringLiteral("CycleTime_ID0x7bb"),
        QStringLiteral("ID0x7bb_M_SID_0x220100_IndoorTemp"),
        QStringLiteral("ID0x7bb_M_SID_0x220100_OutdoorTemp"), QStringLiteral("ID0x7bb_response"),
        QStringLiteral("ID0x7bb_service"), QStringLiteral("CycleTime_ID0x7ec"),
        QStringLiteral("ID0x7ec_M_SID_0x220101_StateOfChargeBMS"),
        QStringLiteral("ID0x7ec_response"), QStringLiteral("ID0x7ec_service") };
    EXPECT_EQ(ioNames(*source), expected);
    for (const QSharedPointer<MyIO>& io : source->getIOs(QString()))
        EXPECT_EQ(io->size(), 2010) << io->getName().toStdString();
    const std::vector<double> time = samples(*source, "t");
    ASSERT_FALSE(time.empty());
    EXPECT_DOUBLE_EQ(time.front(), 0.0);
    EXPECT_DOUBLE_EQ(time.back(), 299.016);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Found IO: 1979$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Found IO: 2028$")), 1);
    EXPECT_EQ(canMenus(), 1);
}

TEST_F(CanSourceFixtures, ACompressedLoggerFile)
{
    // The one frame of the file (expected/..._CAN.csv): identifier 0x123, bytes 12 34 56 78.
    const QString dbc = write("one.dbc",
        "BU_: N\nBO_ 291 OneTwoThree: 4 N\n"
        " SG_ Low : 0|16@1+ (1,0) [0|0] \"\" N\n"
        " SG_ Third : 16|8@1+ (1,0) [0|0] \"\" N\n");
    scriptSelection({ dbc });
    source->open(fixture("mdf/single_message_can_bus_1_256_window.MFC"));
    EXPECT_EQ(samples(*source, "ID0x123_Low"), (std::vector<double> { 0x3412 }));
    EXPECT_EQ(samples(*source, "ID0x123_Third"), (std::vector<double> { 0x56 }));
}

TEST_F(CanSource, DbcPathsWithUmlautsLoad)
{
    const std::string name = "M\xc3\xa4rz.dbc";
    dbctest::writeFile(folder.file(name), kDbc);
    const QString trace = write("first.trc", trc({ { 0, 0x100, 4 } }));
    scriptSelection({ QString::fromStdString(folder.file(name)) });
    source->open(trace);
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 4 }));
}

TEST_F(CanSource, WithoutAMenuBarThereIsNoMenuAndDialogsOfAGoneParentAreMadeAnew)
{
    DataPluginLoader* loader = DataPluginLoader::getInstance();
    QWidget* host = loader->getWidget();
    auto* bar = new QMenuBar();
    loader->setWidget(bar);
    Dialog_SelectDBC* first = source->oSelectDbcDialog();
    EXPECT_EQ(first->parentWidget(), bar);
    delete bar;
    loader->setWidget(nullptr);
    Dialog_SelectDBC* second = source->oSelectDbcDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentWidget(), nullptr);

    const QString dbc = write("messages.dbc", kDbc);
    scriptSelection({ dbc });
    source->open(write("first.trc", trc({ { 0, 0x100, 4 } })));
    EXPECT_EQ(source->oGetMenu(), nullptr);
    EXPECT_EQ(samples(*source, "ID0x100_A"), (std::vector<double> { 4 }));
    source->close();
    loader->setWidget(host);
}

TEST_F(CanSourceFixtures, ReloadOfAnotherLoggerFileKeepsTheChannelObjects)
{
    RecordingEvaluator evaluator;
    const QString trace = file("uds.MF4");
    cantest::writeBytes(
        trace.toStdString(), cantest::readBytes(cantest::canFixtures() + "/mdf/uds_00000170.MF4"));
    scriptSelection({ fixture("dbc/tp_uds.dbc") });
    source->open(trace);
    ASSERT_NE(source->getIO(QStringLiteral("ID0x7bb_service")), nullptr);
    auto plain =
        QSharedPointer<MyChannel>::create(source->getIO(QStringLiteral("ID0x7bb_service")));
    source->addChannel(plain, false);
    auto formula =
        QSharedPointer<MyChannel>::create(source.get(), QStringLiteral("ID0x7ec_service+1//next"));
    source->addChannel(formula, false);
    evaluator.evaluated.clear();

    // Another recording in its place: three frames of each message, service bytes of our own.
    std::vector<mf4test::CanFrame> frames;
    for (int i = 0; i < 6; ++i) {
        mf4test::CanFrame f;
        f.timeNs = 1600000000LL * 1000000000LL + i * 1000000LL;
        f.id = i % 2 == 0 ? 0x7bb : 0x7ec;
        f.dlc = 8;
        f.dataLength = 8;
        f.data = { 0x10, std::uint8_t(0x60 + i), 0x22, 0x01, 0x00, 0, 0, 0 };
        frames.push_back(f);
    }
    cantest::writeBytes(trace.toStdString(), mf4test::write(frames, mf4test::Options()).bytes);
    setLastChange(trace, QDateTime::currentDateTime().addSecs(-3600));
    source->reload();

    const QList<QSharedPointer<MyChannel>> channels = source->getChannels();
    EXPECT_TRUE(channels.contains(plain));
    EXPECT_TRUE(channels.contains(formula));
    ASSERT_NE(source->getIO(QStringLiteral("ID0x7bb_service")), nullptr);
    EXPECT_EQ(source->getT()->size(), 6);
    EXPECT_EQ(plain->getArray(), source->getIO(QStringLiteral("ID0x7bb_service"))->getArray());
    EXPECT_EQ(plain->getArray().size(), 6u);
    EXPECT_EQ(evaluator.evaluated, QStringList({ formula->getFunction() }));
}
