// The zipped export source: which CSV member it reads, which members are snapshots, a re-read
// after the archive changed, text the CSV member cannot give, and damaged members.

#include "DataCsv.h"
#include "DataZyvScopelix.h"
#include "Settings.h"
#include "TestSupport.h"
#include "ZipMember.h"

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Members = std::vector<std::pair<QString, QByteArray>>;

class ZyvArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::getInstance()->setViewType(ViewType::Auto);
        path = dir.filePath(QStringLiteral("trace.zyvscopelix"));
    }

    // How write stores the members: deflated, as they are, or deflated without compression (the
    // bytes in stored blocks of the deflate format, so that one of them can be changed in place),
    // or deflated and encrypted with a password (zip's traditional encryption).
    enum class Packing
    {
        Deflated,
        Stored,
        DeflatedUncompressed,
        Encrypted
    };

    // Writes the archive with members, in this order; its time stamp an hour back, so that no
    // reload waits for the file to settle.
    void write(const Members& members, Packing packing = Packing::Deflated)
    {
        QFile::remove(path);
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        for (const auto& [name, bytes] : members) {
            QuaZipFile member(&zip);
            const bool encrypted = packing == Packing::Encrypted;
            ASSERT_TRUE(member.open(QIODevice::WriteOnly, QuaZipNewInfo(name),
                encrypted ? "password" : nullptr, encrypted ? QuaCrc32().calculate(bytes) : 0,
                packing == Packing::Stored ? 0 : Z_DEFLATED,
                packing == Packing::DeflatedUncompressed ? Z_NO_COMPRESSION
                                                         : Z_DEFAULT_COMPRESSION));
            ASSERT_EQ(member.write(bytes), bytes.size());
            member.close();
        }
        zip.close();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    // Where the data of member begin in the archive's bytes, found through its local header:
    // signature "PK\3\4", method at 8, name length at 26 and extra length at 28 (little-endian),
    // the name at 30, the data right behind the extra field; -1 when there is none. method gets
    // the member's method.
    static int dataStart(const QByteArray& bytes, const QString& member, int* method = nullptr)
    {
        const QByteArray name = member.toUtf8();
        for (int at = bytes.indexOf("PK\3\4"); at >= 0; at = bytes.indexOf("PK\3\4", at + 1)) {
            if (at + 30 > bytes.size() || word(bytes, at + 26) != name.size()
                || bytes.mid(at + 30, name.size()) != name)
                continue;
            if (method != nullptr)
                *method = word(bytes, at + 8);
            return at + 30 + name.size() + word(bytes, at + 28);
        }
        return -1;
    }

    static int word(const QByteArray& bytes, int at)
    {
        return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8;
    }

    QByteArray archiveBytes()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void rewrite(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Flips the lowest bit of the byte at offset in the data of member (dataStart). Stored data
    // are the bytes themselves; deflated data must be stored blocks (RFC 1951: a header byte, the
    // length and its complement in two bytes each, then that many bytes).
    void damage(const QString& member, int offset)
    {
        QByteArray bytes = archiveBytes();
        int method = -1;
        int data = dataStart(bytes, member, &method);
        ASSERT_GE(data, 0) << "no local header of " << member.toStdString();
        if (method == Z_DEFLATED) {
            for (;;) {
                ASSERT_LT(data + 5, bytes.size());
                ASSERT_EQ(quint8(bytes[data]) >> 1 & 3, 0) << "not a stored block";
                const int length = word(bytes, data + 1);
                ASSERT_EQ(length ^ word(bytes, data + 3), 0xffff);
                data += 5;
                if (offset < length)
                    break;
                offset -= length;
                data += length;
            }
        } else {
            ASSERT_EQ(method, 0) << "the member is neither stored nor deflated";
        }
        ASSERT_LT(data + offset, bytes.size());
        bytes[data + offset] = char(bytes[data + offset] ^ 1);
        rewrite(bytes);
    }

    DataZyvScopelix& load(const Members& members)
    {
        write(members);
        source = std::make_unique<DataZyvScopelix>();
        partial.clear();
        try {
            source->init(path);
        } catch (const PartialRead& error) {
            // As the controller does: the source opens with what was read.
            partial = QString::fromLocal8Bit(error.what());
        }
        source->open(path);
        return *source;
    }

    QTemporaryDir dir;
    QString path;
    // The text of init's PartialRead, empty when it read the text whole.
    QString partial;
    std::unique_ptr<DataZyvScopelix> source;
};

// Stops its own load when the first chunk of text has been parsed.
class CancellingZyv : public DataZyvScopelix
{
protected:
    void chunkParsed(std::size_t) override { cancelLoad(); }
};

} // namespace

TEST_F(ZyvArchive, WhichCsvMemberIsRead)
{
    struct Case
    {
        const char* name;
        Members members;
        QStringList ios;
        int critical;
    };
    const QByteArray fpga = "t;f\n0;9\n";
    const QByteArray main = "t,s\n0,1\n1,2\n";
    const std::vector<Case> cases {
        { "both: the first one named wins",
            { { QStringLiteral("Fpga_Scopelix.txt"), fpga },
                { QStringLiteral("Scopelix.txt"), main } },
            { QStringLiteral("t=0,1"), QStringLiteral("s=1,2") }, 0 },
        { "only the second name", { { QStringLiteral("Fpga_Scopelix.txt"), fpga } },
            { QStringLiteral("t=0"), QStringLiteral("f=9") }, 0 },
        { "names are compared with case", { { QStringLiteral("scopelix.txt"), main } },
            { QStringLiteral("t=") }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        DataZyvScopelix& zyv = load(c.members);
        EXPECT_EQ(describeIOs(zyv), c.ios);
        EXPECT_EQ(zyv.getName(), QStringLiteral("trace.zyvscopelix"));
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^No CSV Header .*trace\\.zyvscopelix$")),
            c.critical);
    }
}

TEST_F(ZyvArchive, SnapshotsAreTheZyvcfgMembers)
{
    DataZyvScopelix& zyv = load({ { QStringLiteral("Scopelix.txt"), "t,x\n0,1\n" },
        { QStringLiteral("Scopelix.zyvcfg"), "main" },
        { QStringLiteral("Fpga_Scopelix.zyvcfg"), "fpga" },
        { QStringLiteral("b.zyvcfg"), "second" },
        { QStringLiteral("a.zyvcfg"), QByteArray("fi\0rst", 6) },
        { QStringLiteral("old.zyvcfg.bak"), "backup" }, { QStringLiteral("notes.txt"), "none" } });
    EXPECT_EQ(zyv.getSnapshotFiles(),
        (QStringList { QStringLiteral("a.zyvcfg"), QStringLiteral("b.zyvcfg"),
            QStringLiteral("old.zyvcfg.bak") }));
    EXPECT_EQ(zyv.getSnapshot(QStringLiteral("a.zyvcfg")), QByteArray("fi\0rst", 6));
    EXPECT_EQ(zyv.getSnapshot(QStringLiteral("old.zyvcfg.bak")), QByteArray("backup"));
    EXPECT_TRUE(zyv.getSnapshot(QStringLiteral("unknown.zyvcfg")).isEmpty());
    EXPECT_TRUE(zyv.getSnapshot(QStringLiteral("Scopelix.zyvcfg")).isEmpty());
}

TEST_F(ZyvArchive, RereadAfterTheArchiveChanged)
{
    RecordingEvaluator evaluator;
    DataZyvScopelix& zyv = load({ { QStringLiteral("Scopelix.txt"), "t,x\n0,1\n" },
        { QStringLiteral("a.zyvcfg"), "a" }, { QStringLiteral("b.zyvcfg"), "b" } });
    ASSERT_EQ(zyv.getSnapshotFiles().size(), 2);
    auto channel = QSharedPointer<MyChannel>::create(zyv.getIOs(QString()).at(1));
    zyv.addChannel(channel, false);

    write({ { QStringLiteral("Scopelix.txt"), "t,x\n0,5\n1,6\n" },
        { QStringLiteral("a.zyvcfg"), "a2" } });
    QSignalSpy reloaded(&zyv, &DataSource::sourceReloaded);
    zyv.reload();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(zyv.getSnapshotFiles(), QStringList { QStringLiteral("a.zyvcfg") });
    EXPECT_EQ(zyv.getSnapshot(QStringLiteral("a.zyvcfg")), QByteArray("a2"));
    EXPECT_EQ(describeIOs(zyv), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("x=5,6") }));
    // The same channel, bound to the new column x and registered again; still no formula.
    ASSERT_EQ(zyv.getChannels().size(), 1);
    EXPECT_EQ(zyv.getChannels().front(), channel);
    EXPECT_EQ(channel->getArray(), (std::vector<double> { 5, 6 }));
    EXPECT_TRUE(channel->getFunction().isEmpty());
    EXPECT_TRUE(evaluator.evaluated.isEmpty());
}

TEST_F(ZyvArchive, BadRowsAndTextThatIsNoArchive)
{
    MessageLog log;
    QByteArray text = "t,x\n";
    for (int line = 2; line <= 9; ++line)
        text += line == 6 ? "4\t5,6,7\n" : QByteArray::number(line) + ",1\n";
    DataZyvScopelix& zyv = load({ { QStringLiteral("Scopelix.txt"), text } });
    EXPECT_EQ(zyv.getT()->getArray(), (std::vector<double> { 2, 3, 4, 5 }));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Line 6:")), 1);
    EXPECT_EQ(partial,
        QStringLiteral("Line 6: the row has 3 fields, the header 2; the first 4 rows were read"));

    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plain.write("t,x\n0,1\n");
    plain.close();
    log.clear();
    DataZyvScopelix notZip;
    notZip.init(path);
    notZip.open(path);
    EXPECT_EQ(describeIOs(notZip), QStringList { QStringLiteral("t=") });
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^No CSV Header ")), 1);

    // Over a stream: no header is no error there, and the source still opens.
    log.clear();
    DataZyvScopelix stream;
    std::istringstream empty("");
    stream.init(&empty);
    stream.open(QStringLiteral("stream"));
    EXPECT_EQ(describeIOs(stream), QStringList { QStringLiteral("t=") });
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^No CSV Header$")), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);

    DataZyvScopelix clipboard;
    clipboard.fromClipboard(QStringLiteral("a|b\n1|2\n"));
    EXPECT_EQ(clipboard.getName(), QStringLiteral("Clipboard"));
    EXPECT_EQ(describeIOs(clipboard),
        (QStringList { QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("t=1") }));
}

// An archive that does not open says why, under the file's name with its control characters
// escaped, and opens as an empty "t" that reads as no text (which a batch run refuses); one that
// opens without a text member reads as no text too.
TEST_F(ZyvArchive, AnArchiveThatDoesNotOpenIsNoText)
{
    write({ { QStringLiteral("Scopelix.txt"), "t,x\n0,1\n1,2\n2,3\n" } });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray archive = file.readAll();
    file.close();
    ASSERT_GT(archive.size(), 120);
    const QString reason = QStringLiteral(": the archive is damaged or is no zipped export$");
    struct Case
    {
        const char* name;
        QString file;
        QByteArray bytes;
        // The critical line, a regular expression; empty for an archive that reads.
        QString critical;
        bool textRead;
    };
    const std::vector<Case> cases {
        { "whole", QStringLiteral("whole.zyvscopelix"), archive, QString(), true },
        { "its directory cut off", QStringLiteral("cut.zyvscopelix"),
            archive.left(archive.size() - 120),
            QStringLiteral("^No CSV Header .*/cut\\.zyvscopelix") + reason, false },
        { "empty", QStringLiteral("empty.zyvscopelix"), QByteArray(),
            QStringLiteral("^No CSV Header .*/empty\\.zyvscopelix") + reason, false },
        { "text, named with an escape and a line feed", QStringLiteral("te\x1bx\nt.zyvscopelix"),
            "hello\n1,2\n",
            QStringLiteral("^No CSV Header .*/te\\\\x1bx\\\\x0at\\.zyvscopelix") + reason, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = dir.filePath(c.file);
        QFile out(where);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(c.bytes), c.bytes.size());
        out.close();
        MessageLog log;
        DataZyvScopelix zyv;
        zyv.init(where);
        zyv.open(where);
        EXPECT_EQ(zyv.textRead(), c.textRead);
        if (c.critical.isEmpty()) {
            EXPECT_EQ(describeIOs(zyv),
                (QStringList { QStringLiteral("t=0,1,2"), QStringLiteral("x=1,2,3") }));
            EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);
        } else {
            EXPECT_EQ(describeIOs(zyv), QStringList { QStringLiteral("t=") });
            EXPECT_EQ(log.count(QtCriticalMsg, c.critical), 1)
                << log.texts(QtCriticalMsg).join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(log.count(QtCriticalMsg, QString()), 1);
        }
    }

    // An archive without a text member.
    MessageLog log;
    DataZyvScopelix& none = load({ { QStringLiteral("notes.txt"), "t,x\n0,1\n" } });
    EXPECT_FALSE(none.textRead());
    EXPECT_EQ(
        log.count(QtCriticalMsg, QStringLiteral("^No CSV Header .*/trace\\.zyvscopelix$")), 1);
}

TEST_F(ZyvArchive, DamagedMembersAreNotLoaded)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QString damaged;
        int offset;
        // Empty when the file is refused.
        QStringList ios;
        QStringList snapshots;
        int warning;
        Packing packing = Packing::Stored;
    };
    const QString textMember = QStringLiteral("Scopelix.txt");
    const QString snapshot = QStringLiteral("b.zyvcfg");
    const QByteArray text = "t,x\n0,1\n1,2\n";
    const QStringList both { QStringLiteral("a.zyvcfg"), snapshot };
    const QStringList ios { QStringLiteral("t=0,1"), QStringLiteral("x=1,2") };
    // A text far longer than the reader's first piece of 64 KiB: a sample past that piece, then a
    // zero byte, then more than another piece. Its sample is checked as every byte of the member
    // is, wherever the text reader stops.
    QByteArray longText = "t,x\n";
    int sample = -1;
    for (int row = 0; longText.size() < 70000; ++row) {
        if (sample < 0 && longText.size() > 66000)
            sample = longText.size() + QByteArray::number(row).size() + 1;
        longText += QByteArray::number(row) + ",1\n";
    }
    longText += '\0';
    while (longText.size() < 200000)
        longText += "9,9\n";
    // Each flip turns a character into another of its kind: a digit into a digit, a letter into a
    // letter.
    const std::vector<Case> cases {
        { "no damage", text, QString(), 0, ios, both, 0 },
        { "a sample of the text", text, textMember, 6, {}, {}, 0 },
        { "the text behind its zero byte",
            QByteArray("t,x\n0,1\n\0"
                       "5\n",
                11),
            textMember, 9, {}, {}, 0 },
        { "a snapshot", text, snapshot, 2, ios, { QStringLiteral("a.zyvcfg") }, 1 },
        { "a sample past 64 KiB, stored", longText, textMember, sample, {}, {}, 0 },
        { "a sample past 64 KiB, deflated", longText, textMember, sample, {}, {}, 0,
            Packing::DeflatedUncompressed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { textMember, c.text }, { QStringLiteral("a.zyvcfg"), "first" },
                  { snapshot, "second" } },
            c.packing);
        if (!c.damaged.isEmpty())
            damage(c.damaged, c.offset);
        MessageLog log;
        DataZyvScopelix zyv;
        if (c.ios.isEmpty()) {
            try {
                zyv.init(path);
                ADD_FAILURE() << "the damaged file was not refused";
            } catch (const std::runtime_error& error) {
                EXPECT_TRUE(QString::fromLocal8Bit(error.what())
                                .contains(QRegularExpression(QStringLiteral(
                                    "^Read error: Scopelix\\.txt in .*trace\\.zyvscopelix is "
                                    "damaged"))))
                    << error.what();
            }
        } else {
            zyv.init(path);
            zyv.open(path);
            EXPECT_EQ(describeIOs(zyv), c.ios);
            EXPECT_EQ(zyv.getSnapshot(QStringLiteral("a.zyvcfg")), QByteArray("first"));
        }
        EXPECT_EQ(zyv.getSnapshotFiles(), c.snapshots);
        EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);
        EXPECT_EQ(log.count(QtWarningMsg,
                      QStringLiteral("^Snapshot b\\.zyvcfg left out: b\\.zyvcfg in "
                                     ".*trace\\.zyvscopelix is damaged")),
            c.warning);
    }
}

// Every way the reading of the text member ends, and what the user sees: only the end of its data
// is quiet. Where the text reader stops before it, or changes what it read, the user is told as for
// the same bytes in a file; a read of the archive that fails keeps the rows before it and names
// the cause; data that do not decode, or do not give their CRC-32, refuse the file; an archive
// without a text that opens has no text.
TEST_F(ZyvArchive, EveryWayItsTextEnds)
{
    using Stop = DataZyvScopelix::TextEnd::Stop;
    const QString member = QStringLiteral("Scopelix.txt");
    const auto rows = [](int n, int odd = -1, const QByteArray& oddLine = QByteArray()) {
        QByteArray text = "t,x\n";
        for (int i = 0; i < n; ++i)
            text +=
                i == odd ? oddLine : QByteArray::number(i) + ',' + QByteArray::number(2 * i) + '\n';
        return text;
    };
    // In the reader's pieces of 64 KiB and zip's of 16 KiB, rows beyond the first piece: data that
    // stop decoding there stop the text reader's columns, not its head.
    const QByteArray longText = rows(100000);
    ASSERT_GT(longText.size(), 1 << 20);

    // Spoilers of the archive written.
    const auto notOpening = [&] {
        // The central directory's method of the member ("PK\1\2", method at 10, name at 46):
        // one zip does not read.
        QByteArray bytes = archiveBytes();
        const int at = bytes.indexOf("PK\1\2");
        ASSERT_GE(at, 0);
        ASSERT_EQ(bytes.mid(at + 46, member.size()), member.toUtf8());
        bytes[at + 10] = char(99);
        rewrite(bytes);
    };
    const auto undecodable = [&](int block) {
        // The header of a stored block (RFC 1951) whose length and complement do not match.
        QByteArray bytes = archiveBytes();
        int data = dataStart(bytes, member);
        ASSERT_GE(data, 0);
        for (int k = 0; k < block; ++k)
            data += 5 + word(bytes, data + 1);
        ASSERT_LT(data + 5, bytes.size());
        bytes[data + 3] = char(bytes[data + 3] ^ 1);
        rewrite(bytes);
    };

    enum class Word
    {
        // Nothing: the text was read whole.
        None,
        // init throws PartialRead with words; the rows read open.
        Partial,
        // init throws std::runtime_error with words: the file does not open.
        Refused,
        // A critical line: the source opens as an empty "t".
        Critical,
        // readNote() says what the reading changed.
        Note
    };
    struct Case
    {
        const char* name;
        QByteArray text;
        Packing packing;
        std::function<void()> spoil;
        // Once this many bytes of the archive have been read, its reads fail; -1 never.
        int failAt;
        bool cancel;
        // Rows that open; -1 when the file does not open.
        int rows;
        Word word;
        // The words, a regular expression; "file" for what DataCsv says of the same bytes in a
        // file.
        QString words;
        // In process only: the end, and its offset (-1 not checked).
        Stop stop;
        qint64 offset;
        // In a process of its own: the text member's header cannot be read, every other byte of
        // the archive reads.
        bool badHeader = false;
    };
    // The size of a small archive but for its last 4 bytes, in the end of its directory.
    write({ { member, rows(3) } }, Packing::Stored);
    const int shortOfTheEnd = int(archiveBytes().size()) - 4;
    ASSERT_LT(shortOfTheEnd, 4096);
    const QByteArray badRow = rows(8, 4, "4\t5,6,7\n");
    const QByteArray zeroByte = rows(10, 4, QByteArray("4,\0\n", 4));
    const std::vector<Case> cases {
        { "the end of its data", rows(3), Packing::Deflated, {}, -1, false, 3, Word::None, {},
            Stop::EndOfData, rows(3).size() },
        { "a bad row", badRow, Packing::Deflated, {}, -1, false, 4, Word::Partial,
            QStringLiteral("file"), Stop::EndOfData, badRow.size() },
        { "a zero byte is text", zeroByte, Packing::Deflated, {}, -1, false, 10, Word::Note,
            QStringLiteral("file"), Stop::EndOfData, zeroByte.size() },
        { "no text member", {}, Packing::Deflated, {}, -1, false, 0, Word::Critical,
            QStringLiteral("^No CSV Header .*/trace\\.zyvscopelix$"), Stop::NoText, -1 },
        { "a text member that does not open", rows(3), Packing::Stored, notOpening, -1, false, 0,
            Word::Critical,
            QStringLiteral("^No CSV Header .*/trace\\.zyvscopelix: Scopelix\\.txt does not open: "
                           "its entry is damaged"),
            Stop::NoText, -1 },
        { "compressed data that do not decode", longText, Packing::DeflatedUncompressed,
            [&] { undecodable(0); }, -1, false, -1, Word::Refused,
            QStringLiteral("^Scopelix\\.txt is damaged: its compressed data do not decode$"),
            Stop::Undecodable, 0 },
        { "compressed data that stop decoding", longText, Packing::DeflatedUncompressed,
            [&] { undecodable(3); }, -1, false, -1, Word::Refused,
            QStringLiteral("^Scopelix\\.txt is damaged: its compressed data do not decode$"),
            Stop::Undecodable, -1 },
        { "bytes that do not give the CRC-32", rows(3), Packing::Stored, [&] { damage(member, 6); },
            -1, false, -1, Word::Refused,
            QStringLiteral("^Read error: Scopelix\\.txt in .*/trace\\.zyvscopelix is damaged: "
                           "its CRC-32 does not match the archive's directory$"),
            Stop::Damaged, -1 },
        { "a read of the archive that fails", longText, Packing::Stored, {}, 300000, false, -2,
            Word::Partial,
            QStringLiteral("^the text cannot be read to its end: Input/output error; the first "
                           "(\\d+) rows were read$"),
            Stop::ReadFailed, -1 },
        { "an encrypted text member", rows(3), Packing::Encrypted, {}, -1, false, -1,
            Word::Refused,
            QStringLiteral("^Read error: Scopelix\\.txt in .*/trace\\.zyvscopelix is encrypted, "
                           "which is not read$"),
            Stop::Encrypted, 0 },
        { "a read that fails in the archive's directory", rows(3), Packing::Stored, {},
            shortOfTheEnd, false, -1, Word::Refused,
            QStringLiteral("^Read error: .*/trace\\.zyvscopelix: Input/output error$"),
            Stop::ReadFailed, 0 },
        { "a read that fails in the text member's header", longText, Packing::Stored, {}, -1,
            false, -1, Word::Refused,
            QStringLiteral("^Read error: .*/trace\\.zyvscopelix: Input/output error$"),
            Stop::ReadFailed, 0, true },
        { "cancelled", longText, Packing::Stored, {}, -1, true, 0, Word::None, {}, Stop::Cancelled,
            -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text.isNull() ? Members { { QStringLiteral("notes.txt"), "t,x\n0,1\n" } }
                              : Members { { member, c.text } },
            c.packing);
        if (c.spoil)
            c.spoil();
        int rowsOpened = -1;
        QString words;
        QStringList critical;
        QString note;
        if (c.failAt >= 0 || c.badHeader) {
            // In a process of its own, its reads of the archive failing: once failAt bytes of it
            // have been read, or where they take in the signature of the text member's header
            // (the first member's, 1 MB before the directory).
            QList<QPair<QString, QString>> failing;
            if (c.badHeader) {
                const QByteArray bytes = archiveBytes();
                ASSERT_EQ(bytes.indexOf("PK\3\4"), 0);
                ASSERT_GT(bytes.indexOf("PK\1\2"), 1 << 20);
                failing = { { QStringLiteral("SCOPELIX_FAIL_READ_AT"), QStringLiteral("0") } };
            } else {
                failing = { { QStringLiteral("SCOPELIX_FAIL_READ_IN_ALL"), QStringLiteral("1") },
                    { QStringLiteral("SCOPELIX_FAIL_READ_AFTER"), QString::number(c.failAt) } };
            }
            int exitCode = -1;
            QList<QPair<QString, QString>> environment {
                { QStringLiteral("SCOPELIX_HOSTILE_KIND"), QStringLiteral("zyv") },
                { QStringLiteral("SCOPELIX_HOSTILE_FILE"), path },
                { QStringLiteral("LD_PRELOAD"), QStringLiteral(SCOPELIX_FAILING_READ) },
                { QStringLiteral("SCOPELIX_FAIL_READ_FILE"), path },
                { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0") }
            };
            environment += failing;
            const QByteArray output =
                runChild(QStringLiteral("HostileReaderChild.DISABLED_Load"), exitCode, environment);
            ASSERT_EQ(exitCode, 0) << output.toStdString();
            for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("init: partial: ")))
                    words = line.mid(15);
                else if (line.startsWith(QLatin1String("init: runtime_error: ")))
                    words = line.mid(21);
                else if (line.startsWith(QLatin1String("critical: ")))
                    critical << line.mid(10);
                else if (line.startsWith(QLatin1String("ios: t=")))
                    rowsOpened = line.section(QLatin1Char(' '), 1, 1).mid(2).toInt();
            }
        } else {
            MessageLog log;
            std::unique_ptr<DataZyvScopelix> zyv =
                c.cancel ? std::make_unique<CancellingZyv>() : std::make_unique<DataZyvScopelix>();
            bool opens = true;
            try {
                zyv->init(path);
            } catch (const PartialRead& error) {
                words = QString::fromLocal8Bit(error.what());
            } catch (const std::runtime_error& error) {
                words = QString::fromLocal8Bit(error.what());
                opens = false;
            }
            if (opens) {
                zyv->open(path);
                rowsOpened = int(zyv->getT()->size());
                note = zyv->readNote();
            }
            critical = log.texts(QtCriticalMsg);
            EXPECT_EQ(zyv->textEnd().stop, c.stop);
            if (c.offset >= 0) {
                EXPECT_EQ(zyv->textEnd().offset, c.offset);
            }
        }
        if (c.word == Word::Note)
            words = note;
        else
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        if (c.word == Word::Critical) {
            ASSERT_EQ(critical.size(), 1) << critical.join(QLatin1Char('\n')).toStdString();
            words = critical.front();
        } else {
            EXPECT_TRUE(critical.isEmpty()) << critical.join(QLatin1Char('\n')).toStdString();
        }

        if (c.words == QLatin1String("file")) {
            // The same bytes in a file, read by the delimited text source.
            const QString file = dir.filePath(QStringLiteral("text.csv"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.text);
            out.close();
            DataCsv csv;
            QString fileWords;
            try {
                csv.init(file);
            } catch (const PartialRead& error) {
                fileWords = QString::fromLocal8Bit(error.what());
            }
            csv.open(file);
            if (c.word == Word::Note)
                fileWords = csv.readNote();
            EXPECT_FALSE(fileWords.isEmpty());
            EXPECT_EQ(words, fileWords);
            EXPECT_EQ(rowsOpened, int(csv.getT()->size()));
        } else if (c.words.isEmpty()) {
            EXPECT_TRUE(words.isEmpty()) << words.toStdString();
        } else {
            const QRegularExpressionMatch match = QRegularExpression(c.words).match(words);
            EXPECT_TRUE(match.hasMatch()) << words.toStdString();
            if (c.rows == -2 && match.hasMatch()) {
                // As many rows as were told: the lines that end within the bytes read, but for
                // the archive's directory and the last few pieces of reading (of 64 KiB at most)
                // in flight at the failure.
                EXPECT_EQ(rowsOpened, match.captured(1).toInt());
                const int upper = int(c.text.left(c.failAt).count('\n')) - 1;
                const int lower = int(c.text.left(c.failAt - 4 * 65536).count('\n')) - 1;
                EXPECT_LE(rowsOpened, upper);
                EXPECT_GE(rowsOpened, lower);
            }
        }
        if (c.rows != -2) {
            EXPECT_EQ(rowsOpened, c.rows);
        }
    }
}

namespace {

// The bytes of an archive, of which every read that takes in the byte at failFrom fails, as a disk
// that cannot read a sector does.
class ArchiveFailingFrom : public QBuffer
{
public:
    ArchiveFailingFrom(const QByteArray& bytes, qint64 failFrom)
        : mFailFrom(failFrom)
    {
        setData(bytes);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (pos() <= mFailFrom && pos() + maxSize > mFailFrom) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    qint64 mFailFrom;
};

} // namespace

// Every way a member read whole and checked (a snapshot, the channel selection) can end, and the
// words each gives: a read of the archive that fails is no damage of the member, and names its
// cause.
TEST_F(ZyvArchive, AMemberReadCheckedSaysWhyItWasNotRead)
{
    using ZipMember::Read;
    const QString member = QStringLiteral("a.zyvcfg");
    QByteArray content;
    for (int i = 0; content.size() < 100000; ++i)
        content += "line " + QByteArray::number(i) + '\n';
    struct Case
    {
        const char* name;
        Packing packing;
        // -1: no damage; else the offset in the member's data whose lowest bit is flipped.
        int flip;
        // never: every read succeeds; else the offset from the member's data start (from its
        // header's start with inHeader) where reading the archive fails.
        int failAt;
        qint64 limit;
        Read read;
        QString text;
        bool inHeader = false;
    };
    const int never = std::numeric_limits<int>::min();
    const QString where = QStringLiteral("a.zyvcfg in x.zyvscopelix ");
    const std::vector<Case> cases {
        { "read whole", Packing::Deflated, -1, never, 1 << 20, Read::Done, QString() },
        { "larger than the limit", Packing::Deflated, -1, never, 1000, Read::TooLarge, QString() },
        { "a byte changed", Packing::Stored, 500, never, 1 << 20, Read::Damaged,
            where
                + QStringLiteral("is damaged: its CRC-32 does not match the archive's directory") },
        { "data that do not decode", Packing::DeflatedUncompressed, 0, never, 1 << 20,
            Read::Undecodable,
            where + QStringLiteral("is damaged: its compressed data do not decode") },
        { "the archive cannot be read", Packing::Stored, -1, 40000, 1 << 20, Read::ReadFailed,
            where + QStringLiteral("cannot be read: Input/output error") },
        // The member's header: its signature, and the length of its name at byte 26.
        { "the member's header cannot be read", Packing::Stored, -1, 0, 1 << 20, Read::ReadFailed,
            where + QStringLiteral("cannot be read: Input/output error"), true },
        { "its name's length cannot be read", Packing::Stored, -1, 26, 1 << 20, Read::ReadFailed,
            where + QStringLiteral("cannot be read: Input/output error"), true },
        { "encrypted", Packing::Encrypted, -1, never, 1 << 20, Read::Encrypted,
            where + QStringLiteral("is encrypted, which is not read") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { member, content } }, c.packing);
        QByteArray bytes = archiveBytes();
        const int data = dataStart(bytes, member);
        ASSERT_GE(data, 0);
        if (c.flip >= 0) {
            // Deflated into stored blocks, the first byte is the first block's header (RFC
            // 1951): its bits 1 and 2 set give the reserved block type, which does not decode.
            // A stored member's byte is a byte of the member.
            bytes[data + c.flip] = char(bytes[data + c.flip] ^ (c.flip == 0 ? 0x06 : 0x01));
        }
        const int from = c.inHeader ? int(bytes.indexOf("PK\3\4")) : data;
        ArchiveFailingFrom archive(bytes, c.failAt == never ? bytes.size() + 1 : from + c.failAt);
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QuaZip zip(&archive);
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        ASSERT_TRUE(zip.setCurrentFile(member));
        QByteArray read;
        QString cause;
        const Read result = ZipMember::readChecked(zip, c.limit, read, &cause);
        EXPECT_EQ(int(result), int(c.read));
        EXPECT_EQ(read, c.read == Read::Done ? content : QByteArray());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(ZipMember::unreadText(result, member, QStringLiteral("x.zyvscopelix"), cause),
                c.text);
        }
        zip.close();
    }
}
