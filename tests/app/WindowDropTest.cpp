// Files dropped on the main window: file URLs by kind with the question for unknown kinds, and
// the shell's virtual files built here from the descriptor's record layout.

#include "WindowTestSupport.h"

#include "FileDescriptor.h"
#include "Locations.h"
#include "MessageCapture.h"
#include "sentry.h"
#include "Found.h"

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QtEndian>

#include <memory>

namespace {

const QString unsupportedText = QStringLiteral(
    " does not have an supported Format.\nSupported formats are .pad .dat .csv .txt .chs "
    ".zyvscopelix\nContinue?");

// The descriptor list: a little-endian count, then one 332-byte record per name: 72 bytes of
// fields (a recognisable pattern, the program reads none of them), then the name in 260 bytes,
// zero-filled when it is shorter.
QByteArray descriptorList(quint32 count, const QList<QByteArray>& names)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(count, bytes.data());
    for (const QByteArray& name : names) {
        QByteArray record(332, '\0');
        for (int i = 0; i < 72; ++i)
            record[i] = char(0xA0 + i % 16);
        record.replace(72, name.size(), name);
        bytes += record;
    }
    return bytes;
}

std::unique_ptr<QMimeData> virtualFiles(
    quint32 count, const QList<QByteArray>& names, const QList<QByteArray>& contents)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(fileGroupDescriptorFormat), descriptorList(count, names));
    for (int i = 0; i < contents.size(); ++i)
        data->setData(QLatin1String(fileContentsFormat) + QString::number(i), contents[i]);
    return data;
}

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

// Every file below the folders, recursively.
QSet<QString> filesBelow(const QStringList& roots)
{
    QSet<QString> files;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(it.next());
    }
    return files;
}

class WindowDrop : public WindowTest
{
protected:
    // Straight to the window's handlers (the application routes drops only to the target of a
    // drag the window system runs); whether the event was accepted.
    bool drop(const std::unique_ptr<QMimeData>& data)
    {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        static_cast<QObject*>(window.get())->event(&event);
        return event.isAccepted();
    }
    bool enter(const std::unique_ptr<QMimeData>& data)
    {
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        static_cast<QObject*>(window.get())->event(&event);
        return event.isAccepted();
    }
};

} // namespace

TEST_F(WindowDrop, DragEnterTakesUrlsAndVirtualFilesOnly)
{
    EXPECT_TRUE(enter(urls({ QUrl::fromLocalFile(path(QStringLiteral("a.csv"))) })));
    EXPECT_TRUE(enter(virtualFiles(0, {}, {})));
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("a.csv"));
    EXPECT_FALSE(enter(text));
    EXPECT_FALSE(drop(text));
}

TEST_F(WindowDrop, TraceAndChannelSelectionInOneDrop)
{
    useScriptedSources();
    const QString pad = write(QStringLiteral("a.pad"), "scripted");
    const QString chs = write(QStringLiteral("b.chs"), "[YAXIS]\nYAxis1=a\n");
    expectBusyDialog();
    EXPECT_TRUE(drop(urls({ QUrl::fromLocalFile(pad), QUrl::fromLocalFile(chs) })));
    EXPECT_EQ(suffixes, QStringList { QStringLiteral("pad") });
    EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("a.pad") });
    // The first view of a.pad, then the view the channel selection made.
    EXPECT_EQ(controller()->getPlots().size(), 2u);
    EXPECT_EQ(stored(QStringLiteral("path")), chs);
    EXPECT_EQ(stored(QStringLiteral("suffix")), QStringLiteral("chs"));
}

TEST_F(WindowDrop, UnknownKindIsAskedFor)
{
    useScriptedSources();
    const QString xyz = write(QStringLiteral("x.xyz"), "scripted");
    settings().setValue(QStringLiteral("V2/path"), QStringLiteral("/before"));

    // No: nothing opened, nothing stored, the drop ignored.
    scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
        ScriptedDialogs::exactly(QStringLiteral("x.xyz") + unsupportedText), QMessageBox::No);
    EXPECT_FALSE(drop(urls({ QUrl::fromLocalFile(xyz) })));
    EXPECT_TRUE(controller()->getSources().empty());
    EXPECT_EQ(stored(QStringLiteral("path")), QStringLiteral("/before"));
    scriptedDialogs().verifyAndReset();

    // Yes: opened as the controller opens any file of that suffix.
    scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
        ScriptedDialogs::exactly(QStringLiteral("x.xyz") + unsupportedText), QMessageBox::Yes);
    expectBusyDialog();
    EXPECT_TRUE(drop(urls({ QUrl::fromLocalFile(xyz) })));
    EXPECT_EQ(suffixes, QStringList { QStringLiteral("xyz") });
    EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("x.xyz") });
    EXPECT_EQ(stored(QStringLiteral("suffix")), QStringLiteral("xyz"));
}

TEST_F(WindowDrop, OtherSchemesAreSkipped)
{
    useScriptedSources();
    EXPECT_TRUE(drop(urls({ QUrl(QStringLiteral("https://example.com/a.csv")) })));
    EXPECT_TRUE(controller()->getSources().empty());
    EXPECT_TRUE(suffixes.isEmpty());
}

TEST_F(WindowDrop, APluginsFileGoesToThePlugin)
{
    setPluginFilter(QStringLiteral("Trace (*.trc)"));
    useScriptedSources();
    const QString trc = write(QStringLiteral("x.trc"), "trace");
    expectBusyDialog();
    EXPECT_TRUE(drop(urls({ QUrl::fromLocalFile(trc) })));
    EXPECT_TRUE(suffixes.isEmpty());
    ASSERT_EQ(controller()->getSources().size(), 1u);
    EXPECT_EQ(controller()->getSources().front(), plugin());
    EXPECT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("suffix")), QStringLiteral("trc"));
}

TEST_F(WindowDrop, VirtualFilesAsAnnouncedOrLess)
{
    // Three announced, two there: both open and the drop is accepted.
    expectBusyDialog();
    expectBusyDialog();
    EXPECT_TRUE(drop(virtualFiles(3, { "a.csv", "b.csv" }, { csv(3), csv(4) })));
    ASSERT_EQ(sourceNames(), (QStringList { QStringLiteral("a.csv"), QStringLiteral("b.csv") }));
    EXPECT_EQ(found(controller()->getSources().back()->getIO(QStringLiteral("a")), "IO a")->size(), 4u);
    EXPECT_EQ(controller()->getPlots().size(), 2u);
    // Virtual files change neither "path" nor "suffix".
    EXPECT_TRUE(stored(QStringLiteral("path")).isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("suffix")).isEmpty());
}

TEST_F(WindowDrop, VirtualFileNameWithoutAZeroByte)
{
    const QByteArray name = QByteArray(256, 'n') + ".csv";
    ASSERT_EQ(name.size(), 260);
    expectBusyDialog();
    EXPECT_TRUE(drop(virtualFiles(1, { name }, { csv(3) })));
    EXPECT_EQ(sourceNames(), QStringList { QString::fromLatin1(name) });
}

TEST_F(WindowDrop, VirtualFileNamesNeverReachOutside)
{
    // The zipped export goes through a file: a scripted source stands in for its reader.
    controller()->setSourceFactory([this](const QString& suffix) -> DataSource* {
        if (suffix != QLatin1String("zyvscopelix"))
            return Controller::makeFileSource(suffix);
        auto* source = new ScriptedSource(QStringLiteral("unnamed"));
        source->setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 11));
        source->deleteOnClose = true;
        source->namedByPath = true;
        made.emplace_back(source);
        return source;
    });
    Sentry::getInstance();
    const QStringList roots { QDir::tempPath(), QDir::homePath(),
        qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::currentPath() };
    const QSet<QString> before = filesBelow(roots);

    MessageCapture messages;
    for (int i = 0; i < 4; ++i)
        expectBusyDialog();
    EXPECT_TRUE(drop(virtualFiles(6,
        { "..\\..\\x.zyvscopelix", "../../x.csv", "/abs/y.csv", "C:\\Users\\u\\t.csv", "", ".." },
        { "zip bytes", csv(3), csv(3), csv(3), csv(3), csv(3) })));
    EXPECT_EQ(sourceNames(),
        (QStringList { QStringLiteral("x.zyvscopelix"), QStringLiteral("x.csv"),
            QStringLiteral("y.csv"), QStringLiteral("t.csv") }));
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("skipped: no file name")), 2);

    // The temporary root may be shared with other programs: only files named like a dropped
    // one count.
    const QString temp = Locations::temp();
    const QStringList dropped { QStringLiteral("x.zyvscopelix"), QStringLiteral("x.csv"),
        QStringLiteral("y.csv"), QStringLiteral("t.csv") };
    for (const QString& file : filesBelow(roots) - before) {
        if (dropped.contains(QFileInfo(file).fileName())) {
            EXPECT_TRUE(file.startsWith(temp)) << file.toStdString();
        }
    }
    EXPECT_EQ(readAll(temp + QLatin1String("x.zyvscopelix")), QByteArray("zip bytes"));
}

TEST_F(WindowDrop, EmptyVirtualFileIsNotReadFromTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    write(QStringLiteral("e.csv"), csv(3));
    MessageCapture messages;
    drop(virtualFiles(1, { "e.csv" }, { QByteArray() }));
    QDir::setCurrent(before);
    EXPECT_TRUE(controller()->getSources().empty());
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("skipped: no contents")), 1);
}

TEST_F(WindowDrop, UnknownVirtualFileIsAskedFor)
{
    scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
        ScriptedDialogs::exactly(QStringLiteral("mail.eml") + unsupportedText), QMessageBox::No);
    EXPECT_FALSE(drop(virtualFiles(2, { "mail.eml", "a.csv" }, { "m", csv(3) })));
    EXPECT_TRUE(controller()->getSources().empty());
}

// A file manager's drag carries a file's name as its bytes, percent-encoded ("d%D6l.csv"). A name
// whose bytes the system's encoding does not hold is refused in the words of paste and the
// command line, its bytes shown escaped, and neither it nor the file that the decoded name would
// name (U+FFFD's bytes in place of the byte) is opened. A name in the encoding opens.
TEST_F(WindowDrop, ANameTheSystemsEncodingDoesNotHoldIsRefused)
{
    const QByteArray latin1 = "d\xd6l.csv";
    if (QFile::encodeName(QFile::decodeName(latin1)) == latin1)
        GTEST_SKIP() << "the system's encoding holds the byte 0xd6: run in a UTF-8 locale";
    useScriptedSources();
    // The name, the one the decoded name would give (U+FFFD's bytes in place of the byte) and
    // one the encoding holds.
    const FilesNamedByBytes files(
        dir.path(), { latin1, "d\xef\xbf\xbdl.csv", "d\xc3\xa4l.csv" }, "scripted");
    ASSERT_TRUE(files.written());
    const QString address = QString::fromLatin1(QUrl::fromLocalFile(dir.path()).toEncoded());
    const struct
    {
        const char* name;
        const char* file;
        QString error; // the error line, empty for none
        QStringList sources;
    } rows[] = {
        { "a byte the encoding does not hold", "d%D6l.csv",
            QStringLiteral("File Error Open %1/d\\xd6l.csv failed: the name is not valid in the "
                           "system's encoding")
                .arg(dir.path()),
            {} },
        { "an umlaut in the encoding", "d%C3%A4l.csv", QString(),
            { QStringLiteral("d\u00e4l.csv") } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = QUrl::fromEncoded(address.toLatin1() + '/' + row.file);
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        if (!row.sources.isEmpty())
            expectBusyDialog();
        MessageCapture log;
        EXPECT_TRUE(drop(urls({ url })));
        EXPECT_EQ(log.count(QtCriticalMsg), row.error.isEmpty() ? 0 : 1)
            << log.all().join(QLatin1Char('\n')).toStdString();
        if (!row.error.isEmpty()) {
            EXPECT_TRUE(log.all().contains(row.error))
                << log.all().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(sourceNames(), row.sources);
        for (const QString& source : sourceNames())
            controller()->closeSource(source);
        scriptedDialogs().verifyAndReset();
    }
}
