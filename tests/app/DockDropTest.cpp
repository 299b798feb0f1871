// Files dropped on a view: local files as URLs and the shell's virtual files, the question about
// unsupported suffixes, and the descriptor records of virtual files built here byte by byte.

#include "AppTestSupport.h"
#include "FileDescriptor.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The end of the question's text after the file name; tests compare the whole text.
const QString sFormats =
    QStringLiteral("\nSupported formats are .pad .dat .csv .txt .chs .zyvscopelix\nContinue?");

// One 332-byte record of the shell's descriptor list: 72 bytes of fields (filled with a pattern,
// which the reader must skip), then the name in 260 bytes, zero-padded unless it fills them.
QByteArray record(const QByteArray& name)
{
    // 72 bytes of fields plus a 260-byte name field make the 332 bytes of one record.
    QByteArray bytes;
    for (int i = 0; i < 72; ++i)
        bytes.append(char(0x40 + i % 13));
    // Longer names are cut to 260 bytes; a name of exactly 260 bytes gets no zero byte at all.
    QByteArray field = name.left(260);
    field.append(QByteArray(260 - field.size(), '\0'));
    return bytes + field;
}

QByteArray descriptorList(quint32 count, const QList<QByteArray>& names)
{
    // A 4-byte little-endian count, then the records. The count need not match the number of
    // names, which lets tests craft mismatches.
    QByteArray bytes(4, '\0');
    qToLittleEndian(count, bytes.data());
    for (const QByteArray& name : names)
        bytes += record(name);
    return bytes;
}

QMimeData* virtualFiles(
    quint32 count, const QList<QByteArray>& names, const QList<QByteArray>& contents)
{
    // The caller owns the returned object; drop takes it over.
    auto* data = new QMimeData;
    data->setData(QLatin1String(fileGroupDescriptorFormat), descriptorList(count, names));
    // The content of record i sits under the contents format name followed by i.
    for (int i = 0; i < contents.size(); ++i)
        data->setData(QLatin1String(fileContentsFormat) + QString::number(i), contents[i]);
    return data;
}

class DockDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Parented to the dock, which deletes it. setPlot makes it the target both signals must
        // name.
        plot = new MyCustomPlot(&dock);
        dock.setPlot(plot);
        // Both overloads feed one list with a prefix each, so tests can check order across file
        // drops and data drops.
        QObject::connect(&dock,
            qOverload<MyCustomPlot*, const QString&>(&MyDockWidget::dockDropped),
            [this](MyCustomPlot* target, const QString& file) {
                EXPECT_EQ(target, plot);
                dropped << QStringLiteral("file:") + file;
            });
        QObject::connect(&dock,
            qOverload<MyCustomPlot*, const QByteArray&, const QString&>(&MyDockWidget::dockDropped),
            [this](MyCustomPlot* target, const QByteArray& data, const QString& name) {
                EXPECT_EQ(target, plot);
                dropped << QStringLiteral("data:") + name + QLatin1Char('=')
                        + QString::fromLatin1(data);
            });
    }

    // Fails for any scripted answer a test queued but never used, and clears the shared scripted
    // dialogs before the next test.
    void TearDown() override { scriptedDialogs().verifyAndReset(); }

    // Drops data on the dock, straight to its handler (the application routes drops only to
    // the target of a drag the window system runs); whether the drop was accepted.
    bool drop(QMimeData* data)
    {
        // The event does not take the mime data, so the scoped pointer deletes it once the handler
        // has returned.
        QScopedPointer<QMimeData> owned(data);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Starts as ignored so that isAccepted reflects what the handler did.
        event.ignore();
        // QWidget::event is protected; calling through QObject, where event is public, still
        // reaches the dock's override by virtual dispatch.
        static_cast<QObject&>(dock).event(&event);
        return event.isAccepted();
    }

    static QMimeData* urls(const QList<QUrl>& list)
    {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    }

    MyDockWidget dock { QStringLiteral("view") };
    MyCustomPlot* plot = nullptr;
    QStringList dropped;
};

} // namespace

TEST_F(DockDrop, SuffixesTheViewTakesAndTheQuestionForOthers)
{
    struct Case
    {
        const char* path;
        bool asks;
    };
    // Suffixes match whatever their case. Only the last suffix counts, so x.tar.gz and a.csv.bak
    // ask, and so does a name with no suffix.
    const std::vector<Case> cases = { { "/d/a.PAD", false }, { "/d/a.Dat", false },
        { "/d/a.csv", false }, { "/d/a.TXT", false }, { "/d/a.chs", false },
        { "/d/a.ZyvScopelix", false }, { "/d/x.tar.gz", true }, { "/d/noSuffix", true },
        { "/d/a.csv.bak", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dropped.clear();
        const QString path = QString::fromLatin1(c.path);
        if (c.asks) {
            // Answering Yes lets the file through, so even the cases that ask still drop it.
            scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
                ScriptedDialogs::exactly(QUrl::fromLocalFile(path).fileName()
                    + QLatin1String(" does not have an supported Format.") + sFormats),
                QMessageBox::Yes);
        }
        EXPECT_TRUE(drop(urls({ QUrl::fromLocalFile(path) })));
        EXPECT_EQ(dropped, QStringList { QStringLiteral("file:") + path });
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        if (c.asks && !scriptedDialogs().requests().empty()) {
            const ScriptedDialogs::Request& asked = scriptedDialogs().requests().back();
            EXPECT_EQ(asked.icon, QMessageBox::Warning);
            EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(asked.defaultButton, QMessageBox::NoButton);
            // The question is parented to the dock itself and offers Yes and No with no default.
            EXPECT_EQ(asked.parent, &dock);
        }
    }
}

TEST_F(DockDrop, NoEndsTheDropYesKeepsTheOrder)
{
    const QList<QUrl> list = { QUrl::fromLocalFile(QStringLiteral("/d/x.xyz")),
        QUrl::fromLocalFile(QStringLiteral("/d/a.pad")) };
    scriptedDialogs().answerMessage(
        QStringLiteral("Unsupported Format"), QStringLiteral("^x.xyz "), QMessageBox::No);
    // No ends the whole drop: a.pad after it is not dropped either, and the drop is refused.
    EXPECT_FALSE(drop(urls(list)));
    EXPECT_TRUE(dropped.isEmpty());

    scriptedDialogs().answerMessage(
        QStringLiteral("Unsupported Format"), QStringLiteral("^x.xyz "), QMessageBox::Yes);
    // Yes keeps every file, in the order of the URL list.
    EXPECT_TRUE(drop(urls(list)));
    EXPECT_EQ(dropped,
        (QStringList { QStringLiteral("file:/d/x.xyz"), QStringLiteral("file:/d/a.pad") }));
}

TEST_F(DockDrop, WebAddressesAreSkippedAndTheDropAccepted)
{
    // The web address is skipped without a question; the local file is dropped and the drop
    // accepted.
    EXPECT_TRUE(drop(urls({ QUrl(QStringLiteral("https://example.com/a.csv")),
        QUrl::fromLocalFile(QStringLiteral("/d/b.csv")) })));
    EXPECT_EQ(dropped, QStringList { QStringLiteral("file:/d/b.csv") });
}

TEST_F(DockDrop, DragEnterTakesFilesAndVirtualFilesOnly)
{
    // Same ownership and ignore-first pattern as drop, for the drag-enter event.
    const auto enter = [this](QMimeData* data) {
        QScopedPointer<QMimeData> owned(data);
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        static_cast<QObject&>(dock).event(&event);
        return event.isAccepted();
    };
    EXPECT_TRUE(enter(urls({ QUrl::fromLocalFile(QStringLiteral("/d/a.csv")) })));
    // The descriptor format alone is enough to enter, even with a count of 0.
    EXPECT_TRUE(enter(virtualFiles(0, {}, {})));
    MessageLog log;
    auto* text = new QMimeData;
    text->setText(QStringLiteral("a.csv"));
    // Plain text is refused, with one debug line naming the format.
    EXPECT_FALSE(enter(text));
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("Unknown mime format.*text/plain")), 1);
    auto* nothing = new QMimeData;
    // Empty mime data is neither accepted nor dropped.
    EXPECT_FALSE(drop(nothing));
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(DockDrop, VirtualFilesFromCraftedDescriptors)
{
    // 256 + 4 = 260 bytes, filling the name field with no zero byte.
    const QByteArray full = QByteArray(256, 'n') + ".csv";
    struct Case
    {
        const char* name;
        quint32 count;
        QList<QByteArray> names;
        QList<QByteArray> contents;
        QStringList expected;
        int warnings;
    };
    // Traced: count 0 drops nothing despite a record; count 5 stops at the two records given; only
    // the last path component is kept with either separator; "..", an empty name and "dir/." are
    // each skipped with a warning, 3 in all; empty contents are skipped with one warning; a
    // cut-short record yields only the full one before it.
    const std::vector<Case> cases = {
        { "count 0", 0, { "a.csv" }, { "1" }, {}, 0 },
        { "two records", 2, { "a.csv", "b.chs" }, { "1,2", "x" },
            { QStringLiteral("data:a.csv=1,2"), QStringLiteral("data:b.chs=x") }, 0 },
        { "a name without zero byte", 1, { full }, { "z" },
            { QStringLiteral("data:") + QString::fromLatin1(full) + QStringLiteral("=z") }, 0 },
        { "count 5 with two records", 5, { "a.csv", "b.csv" }, { "1", "2" },
            { QStringLiteral("data:a.csv=1"), QStringLiteral("data:b.csv=2") }, 0 },
        { "names with folders", 4,
            { "..\\..\\x.zyvscopelix", "../../y.csv", "/abs/z.csv", "C:\\Users\\u\\t.csv" },
            { "1", "2", "3", "4" },
            { QStringLiteral("data:x.zyvscopelix=1"), QStringLiteral("data:y.csv=2"),
                QStringLiteral("data:z.csv=3"), QStringLiteral("data:t.csv=4") },
            0 },
        { "names refused", 4, { "..", "", "dir/.", "k.csv" }, { "1", "2", "3", "4" },
            { QStringLiteral("data:k.csv=4") }, 3 },
        { "empty contents", 2, { "e.csv", "f.csv" }, { "", "6" },
            { QStringLiteral("data:f.csv=6") }, 1 },
        { "a record cut short", 2, { "g.csv" }, { "7", "8" }, { QStringLiteral("data:g.csv=7") },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropped.clear();
        MessageLog log;
        QMimeData* data = virtualFiles(c.count, c.names, c.contents);
        if (QLatin1String(c.name) == QLatin1String("a record cut short")) {
            QByteArray list = data->data(QLatin1String(fileGroupDescriptorFormat));
            // Appends 100 bytes of a second record after the one full record, so the count of 2
            // promises more than the list holds.
            list += record("h.csv").left(100);
            data->setData(QLatin1String(fileGroupDescriptorFormat), list);
        }
        EXPECT_TRUE(drop(data));
        EXPECT_EQ(dropped, c.expected);
        // Warnings are counted by the word "skipped" only.
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("skipped")), c.warnings);
    }
}

TEST_F(DockDrop, VirtualFileOfAnUnsupportedKindAsksWithItsName)
{
    scriptedDialogs().answerMessage(QStringLiteral("Unsupported Format"),
        ScriptedDialogs::exactly(
            QStringLiteral("mail.eml does not have an supported Format.") + sFormats),
        QMessageBox::No);
    // The question names the virtual file; No ends the drop before a.csv.
    EXPECT_FALSE(drop(virtualFiles(2, { "mail.eml", "a.csv" }, { "m", "1" })));
    EXPECT_TRUE(dropped.isEmpty());
}

TEST(FileDescriptor, RecordFieldsInTheStreamsByteOrder)
{
    QByteArray bytes;
    // 18 words of -i*1000 make the 72 field bytes, so each value tells its word: dwFlags is word
    // 1, clsid[3] word 5, pointl[1] word 9, ftLastWriteTime[1] word 16 and nFileSizeLow word 18.
    for (qint32 i = 1; i <= 18; ++i) {
        char word[4];
        qToLittleEndian(-i * 1000, word);
        bytes.append(word, 4);
    }
    // 10 name bytes plus 250 zeros fill the 260-byte field; the first byte is above 0x7F and is
    // read with the local 8-bit encoding.
    bytes += QByteArray("\xe4pfel.csv", 10) + QByteArray(250, '\0');
    QDataStream stream(bytes);
    stream.setByteOrder(QDataStream::LittleEndian);
    FileDescriptor record;
    stream >> record;
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_EQ(record.dwFlags, -1000);
    EXPECT_EQ(record.clsid[3], -5000);
    EXPECT_EQ(record.pointl[1], -9000);
    EXPECT_EQ(record.ftLastWriteTime[1], -16000);
    EXPECT_EQ(record.nFileSizeLow, -18000);
    EXPECT_EQ(record.fileName(), QString::fromLocal8Bit("\xe4pfel.csv"));
    // Exactly 332 bytes were consumed.
    EXPECT_TRUE(stream.atEnd());

    FileDescriptor cut;
    // 300 bytes are fewer than one 332-byte record, so the stream reports a failed read.
    QDataStream shortStream(bytes.left(300));
    shortStream.setByteOrder(QDataStream::LittleEndian);
    shortStream >> cut;
    EXPECT_NE(shortStream.status(), QDataStream::Ok);
}
