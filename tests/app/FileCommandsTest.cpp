// The File menu and its relatives: the Open dispatch and filter text, the suffix swap of the save
// proposals, the saves per filter, the channel-selection saves and the snapshot.

#include "WindowTestSupport.h"

#include "FileSource.h"
#include "Locations.h"
#include "FifoWatchdog.h"
#include "MessageCapture.h"
#include "MessageHandler.h"
#include "MyDockWidget.h"
#include "PlotCursors.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDesktopServices>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NVirdak::NLibQ7Plc;

namespace {

const QString baseFilter = QStringLiteral(
    "All Scopelix Files (*.pad *.dat *.csv *.txt *.chs *.zyvscopelix);;Q7 Scopelix Files (*.pad "
    "*.dat);;CSV File (*.csv);;TXT File (*.txt);;Channel Selection Files (*.chs);;ZYV Scopelix "
    "Files (*.zyvscopelix);;All Files (*.*)");

QString errorLine(const char* title, const QString& text)
{
    return QStringLiteral("^%1 %2$").arg(QLatin1String(title), QRegularExpression::escape(text));
}

class FileCommands : public WindowTest
{
protected:
    // A reload of source asked for with Ctrl+R on the window (keys), else the file watcher's:
    // its notice of a change of file and the reload its timer then runs.
    void reloadBy(bool keys, FileSource& source, const QString& file)
    {
        if (keys) {
            QApplication::setActiveWindow(window.get());
            QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
        } else {
            source.onFileChanged(file);
            ASSERT_EQ(source.scheduledReload(), FileSource::kRetryStep);
            source.reload();
        }
        QApplication::processEvents();
    }
};

// The real CAN plug-in, loaded for one case and unloaded with the object: the loader's list is
// as it was before. plugin() is null where it did not load.
class CanPlugin
{
public:
    CanPlugin()
        : mBefore(DataPluginLoader::getInstance()->getPlugins())
    {
        DataPluginLoader* loader = DataPluginLoader::getInstance();
        loader->loadPlugin(QStringLiteral(SCOPELIX_CAN_PLUGIN));
        if (loader->getPlugins().size() == mBefore.size() + 1)
            mPlugin = loader->getPlugins().back();
    }
    ~CanPlugin()
    {
        DataPluginLoader::getInstance()->getPlugins() = mBefore;
        delete mPlugin;
    }
    CanPlugin(const CanPlugin&) = delete;
    CanPlugin& operator=(const CanPlugin&) = delete;

    DataSource* plugin() const { return mPlugin; }

private:
    std::vector<DataSource*> mBefore;
    DataSource* mPlugin = nullptr;
};

} // namespace

TEST(SuffixSwap, FolderAndBaseNameStay)
{
    const struct
    {
        const char* file;
        const char* suffix;
        const char* expected;
    } rows[] = {
        { "C:/data/trace.dat", "pad", "C:/data/trace.pad" },
        { "C:/a.b/trace", "pad", "C:/a.b/trace.pad" },
        { "C:/data/x.tar.csv", "chs", "C:/data/x.chs" },
        { "/data/x", "chs", "/data/x.chs" },
        { "/data.d/x.y.z", "chs", "/data.d/x.chs" },
        { "Clipboard", "pad", "Clipboard.pad" },
        { "trace.dat", "png", "trace.png" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(MainWindow::swapSuffix(QLatin1String(row.file), QLatin1String(row.suffix)),
            QLatin1String(row.expected))
            << row.file;
}

TEST(OpenFilter, ExactTextWithAndWithoutPlugins)
{
    EXPECT_EQ(MainWindow::openFilter({}), baseFilter);
    EXPECT_EQ(MainWindow::openFilter({ QString(), QString() }), baseFilter);
    EXPECT_EQ(MainWindow::openFilter({ QStringLiteral("Traces (*.trc *.log)"), QString(),
                  QStringLiteral("MDF (*.mf4)") }),
        QStringLiteral("All Scopelix Files (*.pad *.dat *.csv *.txt *.chs *.zyvscopelix *.trc "
                       "*.log *.mf4);;Q7 Scopelix Files (*.pad *.dat);;CSV File (*.csv);;TXT "
                       "File (*.txt);;Channel Selection Files (*.chs);;ZYV Scopelix Files "
                       "(*.zyvscopelix);;Traces (*.trc *.log);;MDF (*.mf4);;All Files (*.*)"));
}

TEST_F(FileCommands, OpenDispatchesBySuffix)
{
    setPluginFilter(QStringLiteral("Trace (*.trc)"));
    bool blockedWhileOpening = false;
    useScriptedSources([&](ScriptedSource&) {
        blockedWhileOpening = controller()->chsSaveBlocked;
    });
    const QString chs = write(QStringLiteral("x.CHS"), "[YAXIS]\nYAxis1=a\n");
    const struct
    {
        const char* file;
        // What the controller is asked: "chs", "zyv", "plugin" or "file".
        const char* how;
    } rows[] = {
        { "x.CHS", "chs" },
        { "x.ZyvScopelix", "zyv" },
        { "x.trc", "plugin" },
        { "x.TRC", "plugin" },
        { "noSuffix", "file" },
        { "x.c", "file" },
        { "x.csv", "file" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString how = QLatin1String(row.how);
        const QString file = how == QLatin1String("chs") ? chs : write(QLatin1String(row.file), csv(3));
        MessageCapture messages;
        suffixes.clear();
        blockedWhileOpening = false;
        scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), file);
        if (how != QLatin1String("chs"))
            expectBusyDialog();
        action("actionOpen")->trigger();
        scriptedDialogs().verifyAndReset();
        EXPECT_FALSE(controller()->chsSaveBlocked);
        EXPECT_EQ(stored(QStringLiteral("path")), QFileInfo(file).absoluteFilePath());
        const QString quoted = QRegularExpression::escape(QLatin1Char('"') + file + QLatin1Char('"'));
        EXPECT_EQ(messages.count(QtInfoMsg, QStringLiteral("^openChs +") + quoted),
            how == QLatin1String("chs") ? 1 : 0);
        EXPECT_EQ(messages.count(QtInfoMsg, QStringLiteral("^openZyvScopelix +") + quoted),
            how == QLatin1String("zyv") ? 1 : 0);
        EXPECT_EQ(
            messages.count(QtInfoMsg, QStringLiteral("^showSourceProgress +") + quoted + QStringLiteral(" true true")),
            how == QLatin1String("plugin") ? 1 : 0);
        if (how == QLatin1String("file") || how == QLatin1String("zyv")) {
            EXPECT_EQ(suffixes, QStringList { QFileInfo(file).suffix() });
            EXPECT_TRUE(blockedWhileOpening);
            EXPECT_TRUE(sourceNames().contains(QFileInfo(file).fileName()));
        }
        if (how == QLatin1String("plugin")) {
            EXPECT_TRUE(sourceNames().contains(plugin()->getName())) << sourceNames().join(QLatin1Char(',')).toStdString();
        }
        for (const QString& name : sourceNames())
            controller()->closeSource(name);
    }
}

// The command line opens a file whose suffix a data plug-in's filter names through that plug-in,
// as File > Open does: here the real CAN plug-in (loaded for this case alone), whose DBC dialogs
// the seam answers, so that the trace is decoded instead of read as text.
TEST_F(FileCommands, TheCommandLineOpensAPluginsFileThroughThePlugin)
{
    const CanPlugin loaded;
    DataSource* can = loaded.plugin();
    ASSERT_TRUE(can);

    const QString dbc = write(QStringLiteral("motor.dbc"),
        "BU_: N\nBO_ 256 Motor: 8 N\n SG_ Speed : 0|8@1+ (1,0) [0|0] \"\" N\n");
    const QString trace = write(QStringLiteral("drive.trc"),
        ";$FILEVERSION=1.1\n"
        "      1)           0.0  Rx  00000100  8  05 00 00 00 00 00 00 00 \n"
        "      2)          10.0  Rx  00000100  8  07 00 00 00 00 00 00 00 \n");
    expectBusyDialog();
    scriptedDialogs().driveExec(QString(), QStringLiteral("^Dialog_SelectDBC$"), [](QDialog& shown) {
        ScriptedDialogs::pressButton(shown, QStringLiteral("pushButtonAdd"));
        return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
    });
    scriptedDialogs().answerOpenFiles(QString(), { dbc });
    scriptedDialogs().driveExec(QString(), QStringLiteral("^Dialog_DBC$"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    DataSource* source = window->openFile(trace, QString());
    scriptedDialogs().verifyAndReset();
    ASSERT_EQ(source, can);
    EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("drive.trc") });
    QSharedPointer<MyIO> speed;
    for (const QSharedPointer<MyIO>& io : source->getIOs(QString())) {
        if (io->getName() == QLatin1String("ID0x100_Speed"))
            speed = io;
    }
    ASSERT_TRUE(speed) << "the decoded signal";
    EXPECT_EQ(speed->getArray(), (std::vector<double> { 5, 7 }));
    controller()->closeSource(source->getName());
}

TEST_F(FileCommands, OpenFilterAndStartFolder)
{
    // No plug-in filter: the plain text, the first filter preselected, the start at "path".
    settings().setValue(QStringLiteral("V2/path"), path(QStringLiteral("last.csv")));
    scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), QString());
    action("actionOpen")->trigger();
    ASSERT_EQ(scriptedDialogs().requests().size(), 1u);
    EXPECT_EQ(scriptedDialogs().requests().back().text, baseFilter);
    EXPECT_EQ(scriptedDialogs().requests().back().directory, path(QStringLiteral("last.csv")));
    scriptedDialogs().verifyAndReset();

    setPluginFilter(QStringLiteral("Trace (*.trc)"));
    scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), QString());
    action("actionOpen")->trigger();
    ASSERT_EQ(scriptedDialogs().requests().size(), 1u);
    EXPECT_EQ(scriptedDialogs().requests().back().text,
        MainWindow::openFilter({ QStringLiteral("Trace (*.trc)") }));
    EXPECT_TRUE(scriptedDialogs().requests().back().text.startsWith(
        QLatin1String("All Scopelix Files (*.pad *.dat *.csv *.txt *.chs *.zyvscopelix *.trc);;")));
}

TEST_F(FileCommands, OpenOfAMissingFileSaysSoAndKeepsThePath)
{
    settings().setValue(QStringLiteral("V2/path"), QStringLiteral("/before"));
    MessageCapture messages;
    scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), path(QStringLiteral("gone.csv")));
    action("actionOpen")->trigger();
    EXPECT_EQ(messages.count(QtCriticalMsg, errorLine("File Error", QStringLiteral("File not found"))), 1)
        << messages.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("path")), QStringLiteral("/before"));
    EXPECT_TRUE(controller()->getSources().empty());
    EXPECT_FALSE(controller()->chsSaveBlocked);
}

// A native trace cut inside its samples opens with the samples before the cut, one cut after
// them with every sample, and its error box names the file and says where the trace ends (and
// for a ".pad" that its samples were not checked); one whose extension is of an unknown version
// or damaged opens with every sample, and its box says so; a ".pad" whose gzip stream is
// damaged opens nothing, and its box names it too.
TEST_F(FileCommands, TheBoxOfATraceCutOrDamagedNamesTheFile)
{
    // 100 samples of t and x: a header of 28 bytes, then 16 bytes a sample.
    CScopelixQ5Data trace;
    std::vector<double> time;
    for (int i = 0; i < 100; ++i)
        time.push_back(0.01 * i);
    *trace.poGetIoTime()->poGetValues() = time;
    auto* x = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
    x->SetName(CScopelixQ5String("x"));
    *x->poGetValues() = time;
    trace.Add(x);
    trace.uiWrite(QFile::encodeName(path(QStringLiteral("whole.dat"))).toStdString());
    trace.uiWrite(QFile::encodeName(path(QStringLiteral("whole.pad"))).toStdString());
    const QString cut = write(QStringLiteral("cut.dat"),
        readAll(path(QStringLiteral("whole.dat"))).left(28 + 40 * 16 + 5));
    QByteArray gz = readAll(path(QStringLiteral("whole.pad")));
    // Without the last 4 bytes of its gzip trailer (the length).
    const QString late = write(QStringLiteral("late.pad"), gz.left(gz.size() - 4));
    gz[gz.size() - 8] = char(gz[gz.size() - 8] ^ 0x01);
    const QString damaged = write(QStringLiteral("damaged.pad"), gz);
    // The extension after the samples: cut inside its label count; its version word set to 2;
    // its bytes 4 to 63 (the comment's length and on) set to 0xFF.
    const int extension = 28 + 100 * 16;
    const QByteArray plain = readAll(path(QStringLiteral("whole.dat")));
    ASSERT_GT(plain.size(), extension + 64);
    const QString inExtension = write(QStringLiteral("extension.dat"), plain.left(extension + 10));
    QByteArray bytes = plain;
    bytes[extension] = 2;
    const QString version2 = write(QStringLiteral("v2.dat"), bytes);
    bytes = plain;
    for (int i = 4; i < 64; ++i)
        bytes[extension + i] = char(0xFF);
    const QString broken = write(QStringLiteral("broken.dat"), bytes);

    // Criticals raise the window's error box, as in the program.
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const struct
    {
        QString file;
        QString error;
        // The samples it opens with; none: it does not open.
        int kept;
    } rows[] = {
        { cut,
            QStringLiteral("the trace ends inside sample 40 of 100; the first 40 samples were "
                           "read: unexpected end of file"),
            40 },
        { late,
            QStringLiteral("the trace ends after its 100 samples, before its end: gzip error: "
                           "unexpected end of file; the samples kept could not be checked "
                           "against the file's checksum"),
            100 },
        { damaged,
            QStringLiteral("Read error: gzip error: the data do not match the CRC-32 of the "
                           "gzip stream"),
            -1 },
        { inExtension,
            QStringLiteral("the trace ends after its 100 samples, before its end; its extension "
                           "was not read whole: unexpected end of file; its full name was not "
                           "taken"),
            100 },
        { version2,
            QStringLiteral("its extension (version 2) was not read: full names, labels and "
                           "boolean IOs are missing"),
            100 },
        { broken,
            QStringLiteral("its extension is damaged: 4294967295 characters of a text would take "
                           "more bytes than the whole file holds; what follows the damage was "
                           "not read; its full name was not taken"),
            100 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), row.file);
        expectBusyDialog();
        scriptedDialogs().answerMessage(
            ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(), QMessageBox::Ok);
        action("actionOpen")->trigger();
        QApplication::processEvents();
        QStringList boxes;
        for (const ScriptedDialogs::Request& request : scriptedDialogs().requests()) {
            if (request.title == QLatin1String("Scopelix Error"))
                boxes << request.informativeText;
        }
        EXPECT_EQ(boxes,
            QStringList { QStringLiteral("ERROR: Read Error ") + row.file + QStringLiteral(":\n")
                + row.error });
        scriptedDialogs().verifyAndReset();
        const QString name = QFileInfo(row.file).fileName();
        ASSERT_EQ(sourceNames().contains(name), row.kept >= 0);
        if (row.kept >= 0) {
            DataSource* source = controller()->getSources().back();
            EXPECT_EQ(found(source->getT(), "time IO")->getArray(),
                std::vector<double>(time.begin(), time.begin() + row.kept));
            controller()->closeSource(name);
        }
    }
}

// A text file read in part opens with the rows read, and its error box names the file and says
// where the reading stopped; one whose reading made values 0 opens whole, and its box says how
// many, and where the first is; one read whole and unchanged shows no box.
TEST_F(FileCommands, TheBoxOfATextSaysWhatItDidNotRead)
{
    const QString rowError =
        write(QStringLiteral("rowerr.csv"), "t,a,b\n0,0,0\n1,2,3\n2,4,6\n3,6\n4,8,12\n");
    const QString units = write(QStringLiteral("units.csv"), "t,a,b\ns,V,A\n0,1,2\n1,2,3\n");
    const QString whole = write(QStringLiteral("whole.csv"), "t,a,b\n0,1,2\n1,2,3\n");

    // Criticals raise the window's error box, as in the program.
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const struct
    {
        QString file;
        QStringList boxes;
        std::vector<double> time;
    } rows[] = {
        { rowError,
            { QStringLiteral("ERROR: Read Error ") + rowError
                + QStringLiteral(":\nLine 5: the row has 2 fields, the header 3; the first 3 rows "
                                 "were read") },
            { 0, 1, 2 } },
        { units,
            { QStringLiteral("ERROR: ") + units
                + QStringLiteral(":\n3 values are no number and were read as 0, the first at "
                                 "line 2, column \"t\"") },
            { 0, 0, 1 } },
        { whole, {}, { 0, 1 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), row.file);
        expectBusyDialog();
        if (!row.boxes.isEmpty())
            scriptedDialogs().answerMessage(
                ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(),
                QMessageBox::Ok);
        action("actionOpen")->trigger();
        QApplication::processEvents();
        QStringList boxes;
        for (const ScriptedDialogs::Request& request : scriptedDialogs().requests()) {
            if (request.title == QLatin1String("Scopelix Error"))
                boxes << request.informativeText;
        }
        EXPECT_EQ(boxes, row.boxes);
        scriptedDialogs().verifyAndReset();
        const QString name = QFileInfo(row.file).fileName();
        ASSERT_TRUE(sourceNames().contains(name));
        DataSource* source = controller()->getSources().back();
        EXPECT_EQ(found(source->getT(), "time IO")->getArray(), row.time);
        controller()->closeSource(name);
    }
}

// Whatever way a file comes in (chosen, remembered, listed, dropped on the window or on a view,
// pasted), a path that names no regular file is refused before anything opens it, with the same
// words in the box: a FIFO (which a reader would wait on for ever), a folder, a device.
TEST_F(FileCommands, EveryWayInRefusesWhatIsNoRegularFile)
{
    // FIFOs of each kind the ways in read differently: text, a selection, a native trace.
    QStringList fifos;
    for (const char* name : { "pipe.csv", "pipe.chs", "pipe.pad" }) {
        fifos << path(QLatin1String(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifos.back()).constData(), 0600), 0);
    }
    const QString folder = path(QStringLiteral("folder.pad"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(openCsvView(QStringLiteral("shown.csv")));
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    MyCustomPlot* const view = controller()->getPlots().front();
    settings().setValue(QStringLiteral("V2/path"), QStringLiteral("/before"));
    const ClipboardKeeper clipboard;

    const struct
    {
        const char* name;
        std::function<void(const QString&)> open;
    } ways[] = {
        { "Open",
            [this](const QString& file) {
                scriptedDialogs().answerOpenFile(QStringLiteral("^Open File$"), file);
                action("actionOpen")->trigger();
            } },
        { "Recent",
            [this](const QString& file) {
                settings().setValue(QStringLiteral("V2/Sources/1/Type"), QStringLiteral("DataCsv"));
                settings().setValue(QStringLiteral("V2/Sources/1/FileName"), file);
                settings().sync();
                window->on_actionRecent_triggered(1);
            } },
        { "Quick Load",
            [this](const QString& file) {
                QAction entry(file, nullptr);
                window->on_QuickLoad_triggered(&entry);
            } },
        { "dropped on the window",
            [this](const QString& file) {
                QMimeData data;
                data.setUrls({ QUrl::fromLocalFile(file) });
                QDropEvent event(
                    QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                static_cast<QObject*>(window.get())->event(&event);
            } },
        { "dropped on a view",
            [this, view](const QString& file) { controller()->dockDropped(view, file); } },
        // A file manager's copy: the clipboard holds the file's address as "text/uri-list".
        { "pasted",
            [this](const QString& file) {
                auto* data = new QMimeData;
                data->setUrls({ QUrl::fromLocalFile(file) });
                QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
                action("actionPaste")->trigger();
            } },
    };
    for (const auto& way : ways) {
        for (const QString& file : fifos + QStringList { folder, QStringLiteral("/dev/null") }) {
            SCOPED_TRACE(way.name + (" " + file.toStdString()));
            MessageCapture messages;
            FifoWatchdog watchdog(fifos);
            way.open(file);
            EXPECT_EQ(watchdog.stop(), 0) << way.name << " opened a FIFO to read it and waited "
                                          << "for a writer until the test freed it";
            scriptedDialogs().verifyAndReset();
            EXPECT_EQ(messages.count(QtCriticalMsg,
                          errorLine("File Error",
                              QStringLiteral("Open %1 failed: is no regular file").arg(file))),
                1)
                << messages.all().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(messages.count(QtCriticalMsg), 1);
            EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("shown.csv") });
            EXPECT_EQ(stored(QStringLiteral("path")), QStringLiteral("/before"));
        }
    }
}

// A Recent entry of a plug-in whose filter takes the remembered file opens that path: it is refused
// as every other way in refuses a path, before the plug-in's dialogs and before anything reads it.
TEST_F(FileCommands, RecentRefusesAPlugInsFileThatIsNoRegularFile)
{
    const CanPlugin loaded;
    DataSource* can = loaded.plugin();
    ASSERT_TRUE(can);
    const QString type = QLatin1String(can->metaObject()->className());
    ASSERT_TRUE(Controller::filterTakesFile(can->getFileFilter(), QStringLiteral("x.trc")));

    const QString fifo = path(QStringLiteral("pipe.trc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path(QStringLiteral("folder.trc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QString file;
        QString text;
    } rows[] = {
        { fifo, QStringLiteral("Open %1 failed: is no regular file").arg(fifo) },
        { folder, QStringLiteral("Open %1 failed: is no regular file").arg(folder) },
        { path(QStringLiteral("gone.trc")), QStringLiteral("File not found") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        settings().setValue(QStringLiteral("V2/Sources/1/Type"), type);
        settings().setValue(QStringLiteral("V2/Sources/1/FileName"), row.file);
        settings().sync();
        MessageCapture messages;
        FifoWatchdog watchdog({ fifo });
        window->on_actionRecent_triggered(1);
        EXPECT_EQ(watchdog.stop(), 0) << "the plug-in opened the FIFO to read it";
        EXPECT_TRUE(scriptedDialogs().requests().empty()) << "no dialog of the plug-in";
        scriptedDialogs().verifyAndReset();
        EXPECT_EQ(messages.count(QtCriticalMsg, errorLine("File Error", row.text)), 1)
            << messages.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(messages.count(QtCriticalMsg), 1);
        EXPECT_TRUE(sourceNames().isEmpty());
    }
    settings().remove(QStringLiteral("V2/Sources"));
}

// A zipped export named with a channel selection opens with its own selection in the window too;
// that the named one is not used is said as the window says warnings: in the log, no box.
TEST_F(FileCommands, AZippedExportKeepsItsOwnSelectionOverANamedOne)
{
    const QString zipped = path(QStringLiteral("export.zyvscopelix"));
    ASSERT_TRUE(writeZip(zipped,
        { { QStringLiteral("Scopelix.txt"), "t,Speed,Other\n0,1,5\n1,2,6\n" },
            { QStringLiteral("Scopelix.chs"), "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n" } }));
    const QString named =
        write(QStringLiteral("other.chs"), "[YAXIS]\nYAxis1=Other\n[XAXIS]\nName=t\n");
    MessageCapture messages;
    expectBusyDialog();
    ASSERT_TRUE(window->openFile(zipped, named));
    scriptedDialogs().verifyAndReset();
    EXPECT_EQ(messages.count(QtWarningMsg,
                  QStringLiteral("^%1 is not used: %2 brings its own channel selection$")
                      .arg(QRegularExpression::escape(named), QRegularExpression::escape(zipped))),
        1)
        << messages.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.count(QtCriticalMsg), 0) << "no box";
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    QStringList shown;
    for (const QWeakPointer<MyChannel>& channel : controller()->getPlots().front()->getIOs())
        shown << channel.toStrongRef()->getName();
    EXPECT_EQ(shown, QStringList { QStringLiteral("Speed") });
}

TEST_F(FileCommands, SaveAsWritesOneFilePerFilter)
{
    DataSource* source = openCsvView(QStringLiteral("trace.dat.csv"));
    ASSERT_TRUE(source);
    const struct
    {
        const char* name;
        const char* filter;
        bool view;
        // Expected: the first bytes, or a separator between "0.1" and "2" on the row of i = 1.
        const char* check;
    } rows[] = {
        { "whole.pad", "Q7 Scopelix Files (*.pad *.dat)", false, "\x1f\x8b" },
        { "intl.csv", "CSV International Standard (*.csv)", false, "\"0.1\",\"2\"" },
        { "tabs.txt", "TXT File (*.txt)", false, "\"0.1\"\t\"2\"" },
        { "excel.csv", "CSV Excel (*.csv)", false, "" },
        { "any.dat", "All Files (*.*)", false, "" },
        { "view.pad", "Q7 Scopelix Files (*.pad *.dat)", true, "\x1f\x8b" },
        { "view-intl.csv", "CSV International Standard (*.csv)", true, "\"0.1\",\"2\"" },
        { "view.txt", "TXT File (*.txt)", true, "\"0.1\"\t\"2\"" },
        { "view.chs", "CHS File (*.chs)", true, "[YAXIS]" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(QLatin1String(row.name));
        scriptedDialogs().answerSaveFiles(
            QStringLiteral("^Save File$"), { file }, QLatin1String(row.filter));
        (row.view ? action("actionSave_view_as") : action("actionSave_as"))->trigger();
        scriptedDialogs().verifyAndReset();
        const QByteArray written = readAll(file);
        ASSERT_FALSE(written.isEmpty());
        const QByteArray check(row.check);
        if (check.startsWith('\x1f'))
            EXPECT_TRUE(written.startsWith(check));
        else
            EXPECT_TRUE(written.contains(check)) << written.left(200).toStdString();
        EXPECT_EQ(stored(QStringLiteral("path")), file);
    }
}

TEST_F(FileCommands, SaveDialogsProposeTheSourceFileWithAnotherSuffix)
{
    // No view: "path" as it is.
    settings().setValue(QStringLiteral("V2/path"), QStringLiteral("/somewhere/else.csv"));
    scriptedDialogs().answerSaveFiles(QStringLiteral("^Save File$"), {}, QString());
    action("actionSave_as")->trigger();
    ASSERT_EQ(scriptedDialogs().requests().size(), 1u);
    EXPECT_EQ(scriptedDialogs().requests().back().directory, QStringLiteral("/somewhere/else.csv"));
    scriptedDialogs().verifyAndReset();

    ASSERT_TRUE(openCsvView(QStringLiteral("x.tar.csv")));
    const struct
    {
        QAction* action;
        bool many;
        const char* proposal;
    } rows[] = {
        { action("actionSave_as"), true, "x.pad" },
        { action("actionSave_view_as"), true, "x.pad" },
        { action("actionSave_channel_selection_as"), false, "x.chs" },
        { action("actionSave_Multi_Channel_Selection_as"), false, "x.chs" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action->objectName().toStdString());
        if (row.many)
            scriptedDialogs().answerSaveFiles(QStringLiteral("^Save File$"), {}, QString());
        else
            scriptedDialogs().answerSaveFile(QStringLiteral("^Save File$"), QString());
        row.action->trigger();
        ASSERT_EQ(scriptedDialogs().requests().size(), 1u);
        EXPECT_EQ(scriptedDialogs().requests().back().directory, path(QLatin1String(row.proposal)));
        scriptedDialogs().verifyAndReset();
    }
    // A cancelled dialog changes nothing.
    EXPECT_EQ(stored(QStringLiteral("path")), QStringLiteral("/somewhere/else.csv"));
}

TEST_F(FileCommands, ChannelSelectionSaves)
{
    ASSERT_TRUE(openCsvView(QStringLiteral("sel.csv")));
    const QString single = path(QStringLiteral("one.chs"));
    scriptedDialogs().answerSaveFile(QStringLiteral("^Save File$"), single);
    action("actionSave_channel_selection_as")->trigger();
    EXPECT_EQ(scriptedDialogs().requests().back().text, QStringLiteral("CHS File (*.chs)"));
    EXPECT_TRUE(readAll(single).startsWith("[YAXIS]\n"));
    EXPECT_EQ(stored(QStringLiteral("path")), single);

    const QString multi = path(QStringLiteral("all.chs"));
    scriptedDialogs().answerSaveFile(QStringLiteral("^Save File$"), multi);
    action("actionSave_Multi_Channel_Selection_as")->trigger();
    EXPECT_TRUE(readAll(multi).startsWith("[PLOT]\n"));
    EXPECT_EQ(stored(QStringLiteral("path")), multi);
}

TEST_F(FileCommands, NewFileFromSelectionStoresTheFolderAndWritesTabs)
{
    ASSERT_TRUE(openCsvView(QStringLiteral("cut.csv")));
    const QString file = path(QStringLiteral("out/part.csv"));
    QDir().mkpath(path(QStringLiteral("out")));
    scriptedDialogs().answerSaveFile(QStringLiteral("^Save File$"), file);
    action("actionNew_File_from_Selection")->trigger();
    EXPECT_EQ(scriptedDialogs().requests().back().text,
        QStringLiteral("Scopelix Files (*.pad *.dat);;CSV File (*.csv);;All Files (*.*)"));
    EXPECT_EQ(stored(QStringLiteral("path")), path(QStringLiteral("out")));
    const QByteArray written = readAll(file);
    EXPECT_TRUE(written.contains("\"0.1\"\t\"2\"")) << written.left(200).toStdString();
    EXPECT_FALSE(written.contains(','));
}

TEST(Snapshot, TakenNamesGetANumber)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime time(QDate(2026, 12, 14), QTime(20, 15, 7));
    const QString first = folder.path() + QLatin1String("/20261214_201507.csv");
    EXPECT_EQ(MainWindow::snapshotPath(folder.path(), time), first);
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = folder.path() + QLatin1String("/20261214_201507_2.csv");
    EXPECT_EQ(MainWindow::snapshotPath(folder.path(), time), second);
    QFile(second).open(QIODevice::WriteOnly);
    EXPECT_EQ(MainWindow::snapshotPath(folder.path(), time),
        folder.path() + QLatin1String("/20261214_201507_3.csv"));
}

TEST_F(FileCommands, SnapshotWritesTheViewAndNeverReplacesOne)
{
    const QString folder = Locations::snapshot();
    ASSERT_TRUE(folder.startsWith(QDir::homePath()));
    QDir(folder).removeRecursively();

    // No view: an error and no box.
    {
        MessageCapture messages;
        window->on_actionSnapshot_triggered();
        EXPECT_EQ(
            messages.count(QtCriticalMsg, QStringLiteral("^File Error Snapshot not saved: ")), 1);
        EXPECT_TRUE(scriptedDialogs().requests().empty());
    }

    ASSERT_TRUE(openCsvView(QStringLiteral("snap.csv"), 4));
    // Names for this second and the next ones are taken: the snapshot gets "_2" and replaces none.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int s = 0; s < 5; ++s) {
        const QString name = folder + QLatin1Char('/')
            + now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1String(".csv");
        QDir().mkpath(folder);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        taken << name;
    }
    const QString link = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    scriptedDialogs().answerMessage(QStringLiteral("^Snapshot saved$"),
        QStringLiteral("^") + QRegularExpression::escape(QLatin1String("Snapshot saved to<br><a href=\"") + link + QLatin1String("\">")),
        QMessageBox::Ok);
    window->on_actionSnapshot_triggered();
    for (const QString& name : taken)
        EXPECT_EQ(readAll(name), QByteArray("old"));
    const QStringList numbered =
        QDir(folder).entryList({ QStringLiteral("*_2.csv") }, QDir::Files);
    ASSERT_EQ(numbered.size(), 1);
    const QString written = folder + QLatin1Char('/') + numbered.front();
    EXPECT_EQ(scriptedDialogs().requests().back().text,
        QLatin1String("Snapshot saved to<br><a href=\"") + link + QLatin1String("\">")
            + written.toHtmlEscaped() + QLatin1String("</a>"));
    EXPECT_EQ(scriptedDialogs().requests().back().textFormat, Qt::RichText);
    // The view's samples, "," between columns and "." as decimal point.
    const QList<QByteArray> lines = readAll(written).split('\n');
    ASSERT_GE(lines.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i + 1],
            '"' + QByteArray::number(i / 10.0) + "\",\"" + QByteArray::number(2 * i) + '"');
}

TEST_F(FileCommands, ScriptsFolderIsMadeAndShown)
{
    UrlCatcher catcher;
    QDir(Locations::scripts()).removeRecursively();
    action("actionShow_Modules_Directory")->trigger();
    EXPECT_TRUE(QFileInfo(Locations::scripts()).isDir());
    EXPECT_EQ(catcher.urls, QList<QUrl> { QUrl::fromLocalFile(Locations::scripts()) });
}

TEST_F(FileCommands, ManualsOpenOrAreReportedMissing)
{
    UrlCatcher catcher;
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1String("/Documentation");
    QDir(folder).removeRecursively();
    {
        MessageCapture messages;
        action("actionScopelix_de")->trigger();
        action("actionScopelix_Manual_EN")->trigger();
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QStringLiteral("^File Error .*")
                          + QRegularExpression::escape(folder + QLatin1String("/Scopelix_DE.pdf"))),
            1);
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QStringLiteral("^File Error .*")
                          + QRegularExpression::escape(folder + QLatin1String("/Scopelix_EN.pdf"))),
            1);
        EXPECT_TRUE(catcher.urls.isEmpty());
    }
    QDir().mkpath(folder);
    for (const char* name : { "/Scopelix_DE.pdf", "/Scopelix_EN.pdf" })
        QFile(folder + QLatin1String(name)).open(QIODevice::WriteOnly);
    action("actionScopelix_de")->trigger();
    action("actionScopelix_Manual_EN")->trigger();
    EXPECT_EQ(catcher.urls,
        (QList<QUrl> { QUrl::fromLocalFile(folder + QLatin1String("/Scopelix_DE.pdf")),
            QUrl::fromLocalFile(folder + QLatin1String("/Scopelix_EN.pdf")) }));
    QDir(folder).removeRecursively();
}

TEST_F(FileCommands, CloseReloadAndAutomaticReload)
{
    action("actionAutomatically_reload")->setEnabled(true);
    ASSERT_TRUE(openCsvView(QStringLiteral("one.csv")));
    QSignalSpy reloadChanged(controller()->getSources().front(), &DataSource::reloadChanged);
    action("actionAutomatically_reload")->toggle();
    action("actionAutomatically_reload")->toggle();
    ASSERT_EQ(reloadChanged.size(), 2);
    EXPECT_TRUE(reloadChanged[0][0].toBool());
    EXPECT_FALSE(reloadChanged[1][0].toBool());
    action("actionClose")->setText(QStringLiteral("Close one.csv"));
    action("actionClose")->setEnabled(true);
    action("actionClose")->trigger();
    EXPECT_TRUE(controller()->getSources().empty());
}

// A followed file is followed at every change. A reload takes the source's branch out of the IO
// tree and puts it back, and the tree has no item in between: that must leave the switch and the
// source's automatic reload as they were. Switched on through the File menu as a user does,
// three changes of the file are three reloads (forced, not waited for), and Ctrl+R leaves the
// switch on too.
TEST_F(FileCommands, AutomaticReloadFollowsEveryChange)
{
    auto* source = dynamic_cast<FileSource*>(openCsvView(QStringLiteral("ar.csv"), 2));
    ASSERT_TRUE(source);
    const QString file = path(QStringLiteral("ar.csv"));
    // The file looks old enough to be read at once: no reload waits for a writer to finish.
    source->setClock([] { return QDateTime::currentDateTime().addDays(1); });
    QAction* automatic = action("actionAutomatically_reload");
    ASSERT_TRUE(automatic->isEnabled());
    ASSERT_FALSE(automatic->isChecked());

    // File > Automatically reload, clicked in the menu the menu bar opens.
    clickMenuEntry("menuFile", automatic);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(automatic->isChecked());
    ASSERT_TRUE(source->getAutoReload());

    const auto samples = [source] { return found(source->getT(), "time IO")->getArray().size(); };
    for (int rows = 3; rows <= 5; ++rows) {
        SCOPED_TRACE(rows);
        write(QStringLiteral("ar.csv"), csv(rows));
        // What the watcher's notification does; its timer then runs the reload.
        source->onFileChanged(file);
        ASSERT_EQ(source->scheduledReload(), FileSource::kRetryStep)
            << "the change is not followed";
        source->reload();
        QApplication::processEvents();
        EXPECT_EQ(samples(), std::size_t(rows));
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_TRUE(source->getAutoReload());
        EXPECT_EQ(sourceNames(), QStringList { QStringLiteral("ar.csv") });
    }

    write(QStringLiteral("ar.csv"), csv(7));
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(samples(), 7u);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_TRUE(source->getAutoReload());
    EXPECT_TRUE(automatic->isEnabled());
    automatic->setChecked(false);
}

// A source whose file has become a FIFO is not read again, neither by Ctrl+R nor by the
// automatic reload: opening the FIFO would wait for a writer (the window would hang at every
// retry). The reload says so in the log once, schedules no retry, and the data shown stay.
TEST_F(FileCommands, AReloadRefusesAFileThatBecameAFifo)
{
    // 20 samples of t and x = 3 t.
    std::vector<double> time;
    std::vector<double> x;
    for (int i = 0; i < 20; ++i) {
        time.push_back(0.5 * i);
        x.push_back(1.5 * i);
    }
    const QString file = path(QStringLiteral("r.pad"));
    const std::string name = QFile::encodeName(file).toStdString();

    const struct
    {
        const char* name;
        std::function<void(FileSource&)> reload;
    } ways[] = {
        { "Ctrl+R",
            [this](FileSource&) {
                QApplication::setActiveWindow(window.get());
                QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
            } },
        // The watcher's notification schedules a reload; its timer then runs it.
        { "automatic reload",
            [this, file](FileSource& source) {
                action("actionAutomatically_reload")->setEnabled(true);
                action("actionAutomatically_reload")->setChecked(true);
                source.onFileChanged(file);
                ASSERT_EQ(source.scheduledReload(), FileSource::kRetryStep);
                source.reload();
            } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = time;
        auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
        io->SetName(CScopelixQ5String("x"));
        *io->poGetValues() = x;
        trace.Add(io);
        trace.uiWrite(name);
        expectBusyDialog();
        auto* source =
            dynamic_cast<FileSource*>(controller()->showSourceProgress(file, false, true));
        ASSERT_TRUE(source);
        controller()->addToPlot(QStringLiteral("r.pad_x"));
        QApplication::processEvents();
        scriptedDialogs().verifyAndReset();
        ASSERT_EQ(controller()->getPlots().size(), 1u);
        // The FIFO looks old enough to be read at once: no reload waits for a writer to finish.
        source->setClock([] { return QDateTime::currentDateTime().addDays(1); });
        ASSERT_EQ(::unlink(name.c_str()), 0);
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);

        MessageCapture messages;
        FifoWatchdog watchdog({ file });
        way.reload(*source);
        EXPECT_EQ(watchdog.stop(), 0) << "the reload opened the FIFO and waited for a writer "
                                      << "until the test freed it";
        EXPECT_EQ(messages.count(QtWarningMsg,
                      QStringLiteral("^Open %1 failed: is no regular file$")
                          .arg(QRegularExpression::escape(file))),
            1)
            << messages.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(messages.count(QtCriticalMsg), 0);
        EXPECT_EQ(source->scheduledReload(), -1) << "a retry is scheduled";
        EXPECT_FALSE(source->isReloadPending());
        ASSERT_EQ(sourceNames(), QStringList { QStringLiteral("r.pad") });
        EXPECT_EQ(found(source->getT(), "time IO")->getArray(), time);
        EXPECT_EQ(found(source->getIO(QStringLiteral("x")), "IO x")->getArray(), x);
        EXPECT_EQ(controller()->getPlots().size(), 1u);

        action("actionAutomatically_reload")->setChecked(false);
        controller()->closeSource(QStringLiteral("r.pad"));
        ASSERT_EQ(::unlink(name.c_str()), 0);
    }
}

// A reload that reads a text only in part says so as the open does, in the "Read Error" box,
// once for each result: a reload that reads the same part again says nothing, nor does one whose
// bad row is the last line with no line end after it (a logger still writing it). The view shows
// the rows read each time.
TEST_F(FileCommands, AReloadThatReadsATextInPartSaysSoOncePerResult)
{
    // "t,a,b" over the rows i, 2 i, 3 i for i below count; line bad (i = bad - 2) written with
    // two fields, and with no line end after it where it is the last line and unended is set.
    const auto text = [](int count, int bad = 0, bool unended = false) {
        QByteArray bytes = "t,a,b\n";
        for (int i = 0; i < count; ++i) {
            bytes += i + 2 == bad ? QByteArray::number(i) + ',' + QByteArray::number(i)
                                  : QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ','
                    + QByteArray::number(3 * i);
            if (!(unended && i + 1 == count))
                bytes += '\n';
        }
        return bytes;
    };
    const auto times = [](int count) {
        std::vector<double> t;
        for (int i = 0; i < count; ++i)
            t.push_back(i);
        return t;
    };
    const QString file = write(QStringLiteral("live.csv"), text(100));
    expectBusyDialog();
    auto* source = dynamic_cast<FileSource*>(controller()->showSourceProgress(file, false, true));
    ASSERT_TRUE(source);
    controller()->addToPlot(QStringLiteral("live.csv_a"));
    QApplication::processEvents();
    scriptedDialogs().verifyAndReset();
    // Every version of the file is old enough to be read at once.
    source->setClock([] { return QDateTime::currentDateTime().addDays(1); });

    // Criticals raise the window's error box, as in the program.
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const QString told = QStringLiteral("ERROR: Read Error ") + file + QStringLiteral(":\n");
    const struct
    {
        const char* name;
        QByteArray text;
        // The reload asked for with Ctrl+R, else the file watcher's.
        bool keys;
        QString box;
        int rows;
    } steps[] = {
        { "a bad row followed by whole lines", text(200, 122), true,
            told
                + QStringLiteral("Line 122: the row has 2 fields, the header 3; the first 120 "
                                 "rows were read"),
            120 },
        { "the same file again", text(200, 122), true, QString(), 120 },
        { "more lines behind the same bad row", text(300, 122), false, QString(), 120 },
        { "a bad last line without its line end", text(151, 152, true), true, QString(), 150 },
        { "the bad row followed by whole lines again", text(200, 122), false,
            told
                + QStringLiteral("Line 122: the row has 2 fields, the header 3; the first 120 "
                                 "rows were read"),
            120 },
        { "the whole file", text(200), true, QString(), 200 },
        { "a bad last line with its line end", text(151, 152), true,
            told
                + QStringLiteral("Line 152: the row has 2 fields, the header 3; the first 150 "
                                 "rows were read"),
            150 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        write(QStringLiteral("live.csv"), step.text);
        if (!step.box.isEmpty())
            scriptedDialogs().answerMessage(
                ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(),
                QMessageBox::Ok);
        reloadBy(step.keys, *source, file);
        QStringList boxes;
        for (const ScriptedDialogs::Request& request : scriptedDialogs().requests()) {
            if (request.title == QLatin1String("Scopelix Error"))
                boxes << request.informativeText;
        }
        EXPECT_EQ(boxes, step.box.isEmpty() ? QStringList() : QStringList { step.box });
        scriptedDialogs().verifyAndReset();
        ASSERT_EQ(sourceNames(), QStringList { QStringLiteral("live.csv") });
        EXPECT_EQ(found(source->getT(), "time IO")->getArray(), times(step.rows));
    }
}

// A reload keeps each placed cursor at its time, whether the file watcher or Ctrl+R asks for it:
// "t,a,b" of rows i * 0.01, i % 50, i % 70 (rows 0 to 999) with the cursors at 3.64 s and
// 4.66 s; the file grows three times by 400 rows, then loses its oldest rows as a logger that
// keeps a window does; a cursor whose time has left the file goes to the nearest end.
TEST_F(FileCommands, AReloadKeepsTheCursorsAtTheirTimes)
{
    const auto rows = [](int from, int to) {
        QByteArray text = "t,a,b\n";
        for (int i = from; i < to; ++i)
            text += QByteArray::number(i * 0.01) + ',' + QByteArray::number(i % 50) + ','
                + QByteArray::number(i % 70) + '\n';
        return text;
    };
    const struct
    {
        const char* name;
        std::function<void(FileSource&, const QString&)> reload;
    } ways[] = {
        // The watcher's notification schedules a reload; its timer then runs it.
        { "automatic reload",
            [](FileSource& source, const QString& file) {
                source.onFileChanged(file);
                ASSERT_EQ(source.scheduledReload(), FileSource::kRetryStep);
                source.reload();
            } },
        { "Ctrl+R",
            [this](FileSource&, const QString&) {
                QApplication::setActiveWindow(window.get());
                QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
            } },
    };
    const struct
    {
        const char* name;
        int first; // the rows the file holds
        int end;
        double key0; // where the cursors stand then
        double key1;
    } steps[] = {
        { "400 rows appended", 0, 1400, 3.64, 4.66 },
        { "400 more", 0, 1800, 3.64, 4.66 },
        { "400 more again", 0, 2200, 3.64, 4.66 },
        { "the oldest 200 rows gone, 400 appended", 200, 2600, 3.64, 4.66 },
        { "the rows before 4 s gone", 400, 2600, 4.0, 4.66 },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const QString file = write(QStringLiteral("grow.csv"), rows(0, 1000));
        expectBusyDialog();
        auto* source =
            dynamic_cast<FileSource*>(controller()->showSourceProgress(file, false, true));
        ASSERT_TRUE(source);
        controller()->addToPlot(QStringLiteral("grow.csv_a"));
        QApplication::processEvents();
        scriptedDialogs().verifyAndReset();
        // Every version of the file is old enough to be read at once.
        source->setClock([] { return QDateTime::currentDateTime().addDays(1); });
        action("actionAutomatically_reload")->setChecked(true);
        ASSERT_TRUE(source->getAutoReload());
        ASSERT_EQ(controller()->getPlots().size(), 1u);
        MyCustomPlot* plot = controller()->getPlots().front();
        // Placed as the keys place them: on the centre, then moved to their samples.
        for (const int n : { 0, 1 }) {
            plot->setPlotCursor(n);
            plot->movePlotCursorTo(n, n == 0 ? 364 : 466);
        }

        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            write(QStringLiteral("grow.csv"), rows(step.first, step.end));
            way.reload(*source, file);
            QApplication::processEvents();
            ASSERT_EQ(found(source->getT(), "time IO")->getArray().size(),
                std::size_t(step.end - step.first));
            const auto& cursors = plot->cursors().points();
            EXPECT_DOUBLE_EQ(cursors[0].key, step.key0);
            EXPECT_DOUBLE_EQ(cursors[1].key, step.key1);
            EXPECT_EQ(cursors[0].index, qRound(step.key0 * 100) - step.first);
            EXPECT_EQ(cursors[1].index, qRound(step.key1 * 100) - step.first);
        }
        action("actionAutomatically_reload")->setChecked(false);
        controller()->closeSource(QStringLiteral("grow.csv"));
    }
}

// The first reload after a view is made keeps its cursors at their times as every later reload
// does, whether the file watcher or Ctrl+R asks for it. "t,a,b" of rows i * 0.01, i % 50,
// i % 70 (rows 0 to 999), opened without a view as the command line opens it and shown whole as
// a double click on the source shows it; the cursors placed where the mouse puts them (Control
// with the left button near 3.64 s, with the right button near 3.12 s), which is a place on the
// screen until the data change. The file then grows by 400 rows; a second view made after that
// gets its cursors near 2.5 s and 12.5 s, and the next change (the file cut after 3.49 s) is its
// own first reload: a cursor whose time has left the file goes to the last time it holds.
TEST_F(FileCommands, TheFirstReloadOfAViewKeepsTheCursorsAtTheirTimes)
{
    const auto rows = [](int end) {
        QByteArray text = "t,a,b\n";
        for (int i = 0; i < end; ++i)
            text += QByteArray::number(i * 0.01) + ',' + QByteArray::number(i % 50) + ','
                + QByteArray::number(i % 70) + '\n';
        return text;
    };
    const struct
    {
        const char* name;
        bool keys; // Ctrl+R, else the watcher's notification with the reload its timer runs
    } ways[] = { { "automatic reload", false }, { "Ctrl+R", true } };
    // The times the two cursors of a view were placed at.
    struct Placed
    {
        double key[2];
    };
    const auto place = [](MyCustomPlot* plot, double first, double second) {
        const int y = plot->axisRect()->center().y();
        const auto at = [plot, y](double key) {
            return QPoint(qRound(plot->xAxis->coordToPixel(key)), y);
        };
        QTest::mouseClick(plot, Qt::LeftButton, Qt::ControlModifier, at(first));
        QTest::mouseClick(plot, Qt::RightButton, Qt::ControlModifier, at(second));
        const auto& cursors = plot->cursors().points();
        // On the sample nearest to the pixel: within a pixel's time of the time aimed at.
        const double pixel = plot->xAxis->range().size() / plot->axisRect()->width();
        EXPECT_NEAR(cursors[0].key, first, pixel + 0.005);
        EXPECT_NEAR(cursors[1].key, second, pixel + 0.005);
        return Placed { { cursors[0].key, cursors[1].key } };
    };
    // The cursors stand at these times, on the samples of them (a row's time is its number / 100).
    const auto expectAt = [](MyCustomPlot* plot, const char* view, double key0, double key1) {
        SCOPED_TRACE(view);
        const auto& cursors = plot->cursors().points();
        EXPECT_DOUBLE_EQ(cursors[0].key, key0);
        EXPECT_DOUBLE_EQ(cursors[1].key, key1);
        EXPECT_EQ(cursors[0].index, qRound(key0 * 100));
        EXPECT_EQ(cursors[1].index, qRound(key1 * 100));
    };

    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const QString file = write(QStringLiteral("first.csv"), rows(1000));
        expectBusyDialog();
        auto* source =
            dynamic_cast<FileSource*>(controller()->showSourceProgress(file, false, false));
        ASSERT_TRUE(source);
        scriptedDialogs().verifyAndReset();
        ASSERT_TRUE(controller()->getPlots().empty());
        controller()->addToPlot(QStringLiteral("first.csv"));
        QApplication::processEvents();
        ASSERT_EQ(controller()->getPlots().size(), 1u);
        const QPointer<MyCustomPlot> first = controller()->getPlots().front();
        // A curve for each column, the time's own among them.
        ASSERT_EQ(first->plottableCount(), 3);
        // Every version of the file is old enough to be read at once.
        source->setClock([] { return QDateTime::currentDateTime().addDays(1); });
        if (!way.keys) {
            action("actionAutomatically_reload")->setChecked(true);
            ASSERT_TRUE(source->getAutoReload());
        }
        const auto reload = [&] { reloadBy(way.keys, *source, file); };

        const Placed inFirst = place(first, 3.64, 3.12);
        write(QStringLiteral("first.csv"), rows(1400));
        reload();
        ASSERT_EQ(found(source->getT(), "time IO")->getArray().size(), 1400u);
        expectAt(first, "first view", inFirst.key[0], inFirst.key[1]);

        action("actionView")->trigger();
        QApplication::processEvents();
        ASSERT_EQ(controller()->getPlots().size(), 2u);
        const QPointer<MyCustomPlot> second = controller()->getPlots().back();
        controller()->addToPlot(QStringLiteral("first.csv"));
        QApplication::processEvents();
        ASSERT_EQ(second->plottableCount(), 3);
        const Placed inSecond = place(second, 2.5, 12.5);
        expectAt(first, "first view, the second placed", inFirst.key[0], inFirst.key[1]);

        write(QStringLiteral("first.csv"), rows(350));
        reload();
        ASSERT_EQ(found(source->getT(), "time IO")->getArray().size(), 350u);
        // Near 3.64 s and near 12.5 s the file has no time left: those cursors go to its last.
        const double last = 349 * 0.01;
        expectAt(first, "first view", last, inFirst.key[1]);
        expectAt(second, "second view", inSecond.key[0], last);

        action("actionAutomatically_reload")->setChecked(false);
        controller()->closeSource(QStringLiteral("first.csv"));
    }
}
