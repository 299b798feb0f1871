// The program as a user starts it: the built scopelix run as a child process, offscreen, with a
// fresh home folder each. The batch exports against text built here from the samples written,
// the exit statuses of failed batch runs, the command line, and what the start leaves in the
// log, report and crash folders and in the environment a formula's user script sees.

#include "libQ7Plc/ScopelixQ5Data.h"

#include "../libQ7Plc/TraceBytes.h"
#include "XDisplayListener.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <dirent.h>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using namespace NVirdak::NLibQ7Plc;

namespace {

const QString program = QStringLiteral(SCOPELIX_PROGRAM);

// A CAN trace of one frame, which the CAN plug-in's filter names ("*.trc").
const QByteArray canTrace =
    ";$FILEVERSION=1.1\n      1)           0.0  Rx  00000100  8  05 00 00 00 00 00 00 00 \n";

// A run that takes longer has hung: the bound only ends a stuck child.
constexpr int hangBoundMs = 180000;

struct Outcome
{
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A display of its own for runs that show their window (a window on the offscreen platform, which
// nobody sees, ends at once): a virtual X server, ended with the object. Its name is empty where
// Xvfb is not installed or did not start.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // The server picks a display number that is free and writes it to stdout once it takes
        // connections; what it says on stderr would fill a pipe nobody reads.
        mServer.setStandardErrorFile(QProcess::nullDevice());
        mServer.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24") });
        const QDeadlineTimer deadline(hangBoundMs);
        while (!mServer.canReadLine() && mServer.state() != QProcess::NotRunning
            && !deadline.hasExpired())
            mServer.waitForReadyRead(100);
        const QByteArray number = mServer.readLine().trimmed();
        if (!number.isEmpty())
            mName = QLatin1Char(':') + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        if (mServer.state() == QProcess::NotRunning)
            return;
        mServer.terminate();
        if (!mServer.waitForFinished(hangBoundMs)) {
            mServer.kill();
            mServer.waitForFinished();
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    QString name() const { return mName; }

private:
    QProcess mServer;
    QString mName;
};

// A display that takes connections and never answers them, as a stale forwarded X display does.
using SilentDisplay = XDisplayListener;

// The samples of the main road's trace: time in 0.1 s steps, then values that need each form of
// the 15-digit 'G' notation.
const std::vector<double> sampleTimes = [] {
    std::vector<double> times;
    for (int i = 0; i < 8; ++i)
        times.push_back(i * 0.1);
    return times;
}();
const std::vector<double> samplesA = { 1.5e-05, 1e16, -3.25, 1234567890123455.0, -0.1, 0.0,
    123456.789, -7e-20 };
const std::vector<double> samplesB = { 1.0, -2.0, 0.5, 1e-4, 99999999999999.9, -1e15, 2.0 / 3.0,
    42.0 };

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("tmp"));
        QDir(home.path()).mkpath(QStringLiteral("work"));
    }

    QString work(const QString& name) const { return home.filePath(QLatin1String("work/") + name); }

    QProcessEnvironment environment() const { return environmentIn(home.path()); }
    // The same with folder as the home folder.
    static QProcessEnvironment environmentIn(const QString& folder)
    {
        const QDir home(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("PYTHONPATH"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // The child's settings store, as the program reads it.
    QString settingsFile() const
    {
        return home.filePath(QStringLiteral(".config/VIRDAK/Scopelix.conf"));
    }
    void store(const QString& key, const QVariant& value) const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("V2/") + key, value);
    }

    Outcome run(const QStringList& arguments, const QString& executable = program,
        QProcessEnvironment env = QProcessEnvironment()) const
    {
        QProcess process;
        process.setProcessEnvironment(env.isEmpty() ? environment() : env);
        process.setWorkingDirectory(home.filePath(QStringLiteral("work")));
        process.start(executable, arguments);
        Outcome result;
        if (!process.waitForStarted(hangBoundMs))
            return result;
        lastPid = process.processId();
        process.closeWriteChannel();
        result.finished = process.waitForFinished(hangBoundMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // A run whose arguments may hold bytes that are no text: in each argument the escapes of
    // printf's "%b" ("\0326") become those bytes, as a shell hands them to the program.
    Outcome runWithBytes(const QStringList& arguments) const
    {
        return run(
            QStringList { QStringLiteral("-c"),
                QStringLiteral("p=$0; for a; do shift; set -- \"$@\" \"$(printf '%b' \"$a\")\"; "
                               "done; exec \"$p\" \"$@\""),
                program }
                + arguments,
            QStringLiteral("/bin/sh"));
    }

    // The log of the last run: the one its process id names, for a home keeps the logs of
    // other runs, whose ids may sort either way.
    QString logText() const { return logIn(home.path(), lastPid); }
    // The log of process pid with folder as the home folder.
    static QString logIn(const QString& folder, qint64 pid)
    {
        QFile file(
            QDir(folder).filePath(QStringLiteral("VIRDAK/Scopelix/Log/Log_%1.log").arg(pid)));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    static void writeTrace(const QString& path, const std::vector<double>& times,
        const std::vector<std::pair<std::string, std::vector<double>>>& ios)
    {
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = times;
        for (const auto& named : ios) {
            auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
            io->SetName(CScopelixQ5String(named.first));
            *io->poGetValues() = named.second;
            trace.Add(io);
        }
        trace.uiWrite(QFile::encodeName(path).toStdString());
    }

    static void writeText(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A zipped export of these members, stored uncompressed.
    static void writeArchive(
        const QString& path, const std::vector<std::pair<QString, QByteArray>>& members)
    {
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        for (const auto& [name, bytes] : members) {
            QuaZipFile member(&zip);
            ASSERT_TRUE(member.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, 0));
            ASSERT_EQ(member.write(bytes), bytes.size());
            member.close();
        }
        zip.close();
    }

    static QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The main road's trace and channel selection: two axes, a formula channel on the second.
    void writeMainFixtures()
    {
        writeTrace(
            work(QStringLiteral("f.pad")), sampleTimes, { { "a", samplesA }, { "b", samplesB } });
        writeText(work(QStringLiteral("v.chs")),
            "[YAXIS]\nYAxis1=a\nYAxis2=b$a*2//twice\n[XAXIS]\nName=t{0,0.7}\nFourier=0\n"
            "Histogram=0\nSynchronized=0\n");
    }

    // The CSV the main road must produce, built from the samples written: every value as
    // QString::number(v, 'G', 15), quoted, "," between fields, "\n" after every line.
    static QByteArray expectedCsv(
        const QStringList& names, const std::vector<std::vector<double>>& columns)
    {
        const auto quoted = [](const QString& text) {
            return QLatin1Char('"') + text + QLatin1Char('"');
        };
        QStringList header;
        for (const QString& name : names)
            header << quoted(name);
        QByteArray text = header.join(QLatin1Char(',')).toUtf8() + '\n';
        for (std::size_t row = 0; row < columns.front().size(); ++row) {
            QStringList fields;
            for (const std::vector<double>& column : columns)
                fields << quoted(QString::number(column[row], 'G', 15));
            text += fields.join(QLatin1Char(',')).toUtf8() + '\n';
        }
        return text;
    }

    static std::vector<double> twice(const std::vector<double>& values)
    {
        std::vector<double> result;
        for (double v : values)
            result.push_back(v * 2);
        return result;
    }

    // A run on f.pad and v.chs on the display of listener alone (no platform asked for), in a
    // home of its own, with --savePNG where picture names one (its path in *picturePath).
    Outcome runOnDisplay(const XDisplayListener& listener, const QTemporaryDir& rowHome,
        const char* picture, QString* picturePath)
    {
        QProcessEnvironment env = environmentIn(rowHome.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        env.insert(QStringLiteral("DISPLAY"), listener.name());
        QStringList arguments { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")) };
        picturePath->clear();
        if (picture) {
            *picturePath = work(QLatin1String(picture));
            arguments << QStringLiteral("--savePNG") << *picturePath;
        }
        return run(arguments, program, env);
    }

    QTemporaryDir home;
    // The process id of the last run.
    mutable qint64 lastPid = -1;
};

} // namespace

namespace {

// The long date of now in the default locale, as the picture's header shows it.
QString longDate()
{
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
}

// Whether the texts of a picture's header fit whole, by the header's layout: title and date
// from x 0, the logo (70 pixels high) flush with the right edge, the comment between them, the
// texts in the program's font at 1.5 times its size and at least an average character apart. A
// text that does not fit is cut short with an ellipsis.
void expectHeaderWhole(
    int pictureWidth, const QString& title, const QStringList& dates, const QString& comment)
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() * 1.5);
    const QPixmap device(1, 1);
    const QFontMetrics metrics(font, &device);
    const QImage logo(QStringLiteral(SCOPELIX_LOGO));
    ASSERT_FALSE(logo.isNull()) << SCOPELIX_LOGO;
    const int logoLeft = pictureWidth - logo.scaledToHeight(70, Qt::SmoothTransformation).width();
    const int gap = metrics.averageCharWidth();
    int textsRight = metrics.horizontalAdvance(title);
    EXPECT_LE(textsRight + gap, logoLeft) << "the title " << title.toStdString();
    for (const QString& date : dates) {
        EXPECT_LE(metrics.horizontalAdvance(date) + gap, logoLeft) << date.toStdString();
        textsRight = std::max(textsRight, metrics.horizontalAdvance(date));
    }
    EXPECT_LE(textsRight + gap + metrics.horizontalAdvance(comment) + gap, logoLeft)
        << "the comment " << comment.toStdString();
}

} // namespace

TEST_F(Program, MainRoadExportsPictureAndSamples)
{
    writeMainFixtures();
    // The picture's path as given (relative to the run's folder) is its header's comment: a
    // path of a length that does not depend on where the temporary folder lies.
    const QString pictureName = QStringLiteral("exports/main road, samples a and b.png");
    QDir(home.path()).mkpath(QStringLiteral("work/exports"));
    const QString before = longDate();
    const Outcome result = run(
        { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")), QStringLiteral("--savePNG"),
            pictureName, QStringLiteral("--saveCSV"), work(QStringLiteral("o.csv")) });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err.right(3000).toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();

    EXPECT_EQ(readBytes(work(QStringLiteral("o.csv"))),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"),
                        QStringLiteral("twice") },
            { sampleTimes, samplesA, samplesB, twice(samplesA) }));

    // The picture: the size the composition logged, 100 rows higher.
    const QString log = logText();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("getPixmap .*QSize\\((\\d+), (\\d+)\\)")).match(log);
    ASSERT_TRUE(size.hasMatch()) << log.right(3000).toStdString();
    const QImage picture(work(pictureName));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), size.captured(1).toInt());
    EXPECT_EQ(picture.height(), size.captured(2).toInt() + 100);
    // Without a display the view still gets a width that reads, and the header its texts whole.
    EXPECT_GE(picture.width(), 1000);
    EXPECT_GE(picture.height(), 600);
    expectHeaderWhole(
        picture.width(), QStringLiteral("f.pad"), { before, longDate() }, pictureName);
    const auto opaqueIn = [&picture](const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += picture.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(opaqueIn(QRect(picture.width() - 100, 15, 100, 70)), 0) << "the logo";
    EXPECT_GT(opaqueIn(QRect(0, 100, picture.width(), picture.height() - 100)), 0) << "the view";
    EXPECT_TRUE(log.contains(QLatin1String("Load Source "))) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("Load Chs ")));
}

TEST_F(Program, BatchFailures)
{
    writeMainFixtures();
    writeText(work(QStringLiteral("corrupt.pad")), "this is no trace file at all");
    writeText(work(QStringLiteral("trace.trc")), canTrace);
    writeText(work(QStringLiteral("00000001.MF4")), "MDF     4.11    ");
    writeText(work(QStringLiteral("long.csv")), "a," + QByteArray(4095, 'n') + "\n1,2\n");
    writeText(work(QStringLiteral("old.csv")), "old contents\n");
    QDir(home.path()).mkpath(QStringLiteral("work/folder"));
    // Files that do not open: a native trace cut after 100 bytes (inside its compressed data) and
    // an empty one, an empty CSV file, zipped exports that are no archive (empty, or text), and an
    // encrypted logger container (the generic container's header with type 0x11).
    writeText(
        work(QStringLiteral("cut.pad")), readBytes(QStringLiteral(SCOPELIX_DEMO_TRACE)).left(100));
    writeText(work(QStringLiteral("empty.pad")), QByteArray());
    // Native traces that end inside their samples: the demo trace cut at half its bytes (gzip;
    // four signals, no axes: a header of 6 + 4 * 22 bytes, records of 5 * 8 bytes), a trace of
    // one signal a (a header of 28 bytes, records of 16) as plain bytes, and one of 65,000
    // samples as gzip, each cut at half; the samples kept are the whole records of what zlib
    // inflates from the cut file. The demo trace cut after its samples: soon after them, inside
    // its extension (without its last 20 bytes), where its gzip trailer starts and inside the
    // trailer; every sample is kept. Then the demo trace with a byte changed in the middle
    // (gzip's own check says "crc error"): refused.
    const QByteArray demo = readBytes(QStringLiteral(SCOPELIX_DEMO_TRACE));
    const auto keptOf = [](const QByteArray& cut, int header, int record) {
        return int((inflatable(cut.constData(), std::size_t(cut.size())).bytes - header) / record);
    };
    writeText(work(QStringLiteral("half.pad")), demo.left(3997));
    const int keptDemo = keptOf(demo.left(3997), 6 + 4 * 22, 5 * 8);
    std::vector<double> oneTimes;
    std::vector<double> oneValues;
    for (int i = 0; i < 65000; ++i) {
        oneTimes.push_back(i * 0.001);
        oneValues.push_back((i * 7919) % 1000 * 0.25);
    }
    const auto first = [](const std::vector<double>& values, int n) {
        return std::vector<double>(values.begin(), values.begin() + n);
    };
    writeTrace(work(QStringLiteral("whole.dat")), first(oneTimes, 1001),
        { { "a", first(oneValues, 1001) } });
    const QByteArray plain = readBytes(work(QStringLiteral("whole.dat")));
    writeText(work(QStringLiteral("half.dat")), plain.left(plain.size() / 2));
    const int keptPlain = (plain.size() / 2 - 28) / 16;
    writeTrace(work(QStringLiteral("whole.pad")), oneTimes, { { "a", oneValues } });
    const QByteArray wholeLarge = readBytes(work(QStringLiteral("whole.pad")));
    const QByteArray large = wholeLarge.left(wholeLarge.size() / 2);
    writeText(work(QStringLiteral("large.pad")), large);
    const int keptLarge = keptOf(large, 28, 16);
    ASSERT_GT(keptDemo, 0);
    ASSERT_LT(keptLarge, 65000);
    QByteArray flipped = demo;
    flipped[3997] = char(flipped[3997] ^ 0xff);
    ASSERT_FALSE(inflatable(flipped.constData(), std::size_t(flipped.size())).whole);
    writeText(work(QStringLiteral("flipped.pad")), flipped);
    // The demo's samples end after 6 + 4 * 22 + 1001 * 5 * 8 bytes of its data: the shortest
    // start of the file from which zlib inflates them and a byte more.
    const std::size_t demoRecordsEnd = 6 + 4 * 22 + 1001 * 5 * 8;
    const std::size_t demoData = inflatable(demo.constData(), std::size_t(demo.size())).bytes;
    int afterSamples = 0;
    while (afterSamples < demo.size()
        && inflatable(demo.constData(), std::size_t(afterSamples)).bytes <= demoRecordsEnd)
        ++afterSamples;
    for (const int at : { afterSamples, demo.size() - 20 }) {
        const std::size_t inflated = inflatable(demo.constData(), std::size_t(at)).bytes;
        ASSERT_GT(inflated, demoRecordsEnd) << at;
        ASSERT_LT(inflated, demoData) << at;
    }
    ASSERT_EQ(inflatable(demo.constData(), std::size_t(demo.size() - 8)).bytes, demoData);
    writeText(work(QStringLiteral("early.pad")), demo.left(afterSamples));
    writeText(work(QStringLiteral("tail.pad")), demo.left(demo.size() - 20));
    writeText(work(QStringLiteral("trailer.pad")), demo.left(demo.size() - 8));
    writeText(work(QStringLiteral("crc.pad")), demo.left(demo.size() - 3));
    // The demo's data as a ".dat": cut inside its extension (which starts right after the
    // samples), before the length of the second full name; its extension's version set to 2; its
    // extension's bytes 4 to 63 (the comment's length and on) set to 0xFF. And its header and
    // samples alone, gzipped, cut inside the gzip trailer.
    const std::string demoPlain = inflatable(demo.constData(), std::size_t(demo.size())).text;
    ASSERT_GT(demoPlain.size(), demoRecordsEnd + 64);
    writeText(work(QStringLiteral("extension.dat")),
        QByteArray::fromStdString(demoPlain.substr(0, demoRecordsEnd + 26)));
    std::string demoBytes = demoPlain;
    demoBytes[demoRecordsEnd] = 2;
    writeText(work(QStringLiteral("v2.dat")), QByteArray::fromStdString(demoBytes));
    demoBytes = demoPlain;
    for (std::size_t i = 4; i < 64; ++i)
        demoBytes[demoRecordsEnd + i] = char(0xFF);
    writeText(work(QStringLiteral("damaged.dat")), QByteArray::fromStdString(demoBytes));
    // The demo's data with its last full name, Brake's (after the extension's version, the
    // comment's length, the label count and the three names before it), made 25 characters long,
    // the header's name its first 19 and the digit 3, and that name's length word set to 26.
    {
        const std::string name = "Bremspedal_Schalter_betae";
        const std::size_t headerName = 4 + 22 * 3 + 1;
        const std::size_t fullName = demoRecordsEnd + 12 + (4 + 2 * 5) + (4 + 2 * 13) + (4 + 2 * 4);
        ASSERT_EQ(demoPlain.substr(headerName, 7), std::string(1, '\x06') + "Brake3");
        ASSERT_EQ(demoPlain.substr(fullName, 4 + 2 * 5), TraceBytes().str("Brake").string());
        demoBytes = demoPlain;
        demoBytes.replace(
            headerName, 21, TraceBytes().nameField(name.substr(0, 19) + "3").string());
        TraceBytes longer = TraceBytes().u32(26);
        for (const char c : name)
            longer.u16(static_cast<unsigned char>(c));
        demoBytes.replace(fullName, 4 + 2 * 5, longer.string());
        writeText(work(QStringLiteral("longer.dat")), QByteArray::fromStdString(demoBytes));
    }
    const std::string bare = gzipped(demoPlain.substr(0, demoRecordsEnd));
    writeText(work(QStringLiteral("bare.pad")),
        QByteArray::fromStdString(bare.substr(0, bare.size() - 4)));
    writeText(work(QStringLiteral("speed.chs")), "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("pedal.chs")),
        "[YAXIS]\nYAxis1=Bremspedal_Schalter3\n[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("a.chs")), "[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t\n");
    // A cut ".pad" was not checked against its checksum, a ".dat" has none.
    const auto uncheckedIf = [](const char* file) {
        return QLatin1String(file).endsWith(QLatin1String(".pad"))
            ? QStringLiteral("; the samples kept could not be checked against the file's checksum")
            : QString();
    };
    const auto endsInside = [&uncheckedIf](
                                const char* file, int kept, int samples, const char* cause) {
        return QStringLiteral("ERROR: Read Error .*/%1: the trace ends inside sample %2 of %3; the "
                              "first %2 samples were read: %4%5$")
            .arg(QRegularExpression::escape(QLatin1String(file)))
            .arg(kept)
            .arg(samples)
            .arg(QLatin1String(cause), QRegularExpression::escape(uncheckedIf(file)))
            .toStdString();
    };
    // names: what the text says of the full names where the extension was not read whole.
    const auto endsAfter = [&uncheckedIf](
                               const char* file, bool extensionRead, const QString& names = {}) {
        return QStringLiteral("ERROR: Read Error .*/%1: the trace ends after its 1001 samples, "
                              "before its end%2: gzip error: unexpected end of file%3%4$")
            .arg(QRegularExpression::escape(QLatin1String(file)),
                extensionRead ? QString() : QStringLiteral("; its extension was not read whole"),
                names, QRegularExpression::escape(uncheckedIf(file)))
            .toStdString();
    };
    // Of the demo's data cut after `inflated` bytes: how many of its four full names (5, 13, 4
    // and 5 bytes, after the extension's version, the comment's length and the label count) the
    // signals took, those read whole; nothing where the extension's version was not read.
    const auto namesTaken = [demoRecordsEnd](std::size_t inflated) {
        if (inflated < demoRecordsEnd + 4)
            return QString();
        std::size_t end = demoRecordsEnd + 12;
        int taken = 0;
        for (const std::size_t length : { 5, 13, 4, 5 }) {
            end += 4 + 2 * length;
            taken += end <= inflated ? 1 : 0;
        }
        return QStringLiteral("; %1 of its 4 full names were taken").arg(taken);
    };
    const auto namesTakenAt = [&demo, &namesTaken](int at) {
        return namesTaken(inflatable(demo.constData(), std::size_t(at)).bytes);
    };
    writeText(work(QStringLiteral("empty.csv")), QByteArray());
    writeText(work(QStringLiteral("empty.zyvscopelix")), QByteArray());
    writeText(work(QStringLiteral("text.zyvscopelix")), "hello\n1,2\n");
    writeText(work(QStringLiteral("logger.mfm")),
        QByteArray("Generic File\0\0\x11\x01", 16) + QByteArray(64, '\x5a'));
    // The smallest one: the header alone, 20 bytes (magic, version 0, type 0x11, format byte 1,
    // a device id).
    writeText(work(QStringLiteral("logger.MFE")),
        QByteArray("Generic File\0\0\x11\x01\x12\x34\x56\x78", 20));
    // Names and entries with control characters: a selection entry that would colour and ring a
    // terminal, paths with a line feed, a vertical tab, U+0085 and an escape.
    writeText(work(QStringLiteral("control.chs")),
        "[YAXIS]\nYAxis1=a$Evil\x1b[31mRED\x1b[0m\x07"
        "bell\n[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("many\nviews.chs")),
        QByteArray("[PLOT]\n[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t\n").repeated(65));
    // Zipped exports (stored members): one whose channel selection had a byte changed after it
    // was written, one whose selection holds a view more than a selection may.
    const auto writeExport = [this](const QString& file, const QByteArray& selection) {
        writeArchive(work(file),
            { { QStringLiteral("Scopelix.txt"), "t,Speed\n0,1\n1,2\n" },
                { QStringLiteral("Scopelix.chs"), selection } });
    };
    // Zipped exports without a table: a channel selection alone, or beside an empty text.
    const QByteArray speedView = "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n";
    writeArchive(work(QStringLiteral("selection-only.zyvscopelix")),
        { { QStringLiteral("Scopelix.chs"), speedView } });
    writeArchive(work(QStringLiteral("empty-text.zyvscopelix")),
        { { QStringLiteral("Scopelix.txt"), QByteArray() },
            { QStringLiteral("Scopelix.chs"), speedView } });
    // Data files that are no regular files: a FIFO (which must never be opened, for that waits
    // for a writer), a socket, and a device.
    const QString fifo = work(QStringLiteral("fifo.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoChs = work(QStringLiteral("fifo.chs"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoChs).constData(), 0600), 0);
    const QString socketFile = work(QStringLiteral("socket.pad"));
    const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketHandle, 0);
    const auto closeSocket = qScopeGuard([socketHandle] { ::close(socketHandle); });
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketFile);
        ASSERT_LT(std::size_t(name.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        ASSERT_EQ(
            ::bind(socketHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    writeExport(QStringLiteral("views.zyvscopelix"),
        QByteArray("[PLOT]\n[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n").repeated(65));
    {
        writeExport(QStringLiteral("damaged.zyvscopelix"),
            "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t{0,1}\nFourier=0\nHistogram=0\n"
            "Synchronized=0\n");
        QByteArray archive = readBytes(work(QStringLiteral("damaged.zyvscopelix")));
        ASSERT_EQ(archive.count("YAxis1=Speed"), 1);
        archive.replace("YAxis1=Speed", "YAxis1=Xpeed");
        writeText(work(QStringLiteral("damaged.zyvscopelix")), archive);
    }
    // A deflated export whose end (the archive's directory) is cut off.
    {
        QuaZip zip(work(QStringLiteral("cut.zyvscopelix")));
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile member(&zip);
        ASSERT_TRUE(
            member.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("Scopelix.txt"))));
        member.write("t,Speed\n0,1\n1,2\n");
        member.close();
        zip.close();
        const QByteArray archive = readBytes(work(QStringLiteral("cut.zyvscopelix")));
        ASSERT_GT(archive.size(), 120);
        writeText(work(QStringLiteral("cut.zyvscopelix")), archive.left(archive.size() - 120));
    }
    // Selections one above each bound of a selection (16 MiB, 64 views, 256 axes, 2,048
    // channels).
    const QByteArray oneView = "[YAXIS]\nYAxis1=a\n[XAXIS]\nName=t\n";
    writeText(work(QStringLiteral("size.chs")),
        oneView + QByteArray(int((qint64(16) << 20) + 1 - oneView.size()), '\n'));
    writeText(work(QStringLiteral("views.chs")), QByteArray("[PLOT]\n" + oneView).repeated(65));
    QByteArray axes = "[YAXIS]\n";
    for (int k = 1; k <= 257; ++k)
        axes += "YAxis" + QByteArray::number(k) + "=a\n";
    writeText(work(QStringLiteral("axes.chs")), axes + "[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("channels.chs")),
        "[YAXIS]\nYAxis1=" + QByteArray("a$").repeated(2048) + "b\n[XAXIS]\nName=t\n");
    // One entry of 16 MiB; a custom name longer than the reader of trace text takes; a formula
    // whose own name is.
    writeText(
        work(QStringLiteral("entry.chs")), "[YAXIS]\nYAxis1=" + QByteArray(16777016, 'a') + '\n');
    writeText(work(QStringLiteral("name.chs")),
        "[YAXIS]\nYAxis1=a//" + QByteArray(5000, 'L') + "\n[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("formula.chs")),
        "[YAXIS]\nYAxis1=a" + QByteArray("+0*a").repeated(1100) + "\n[XAXIS]\nName=t\n");
    const QString pad = work(QStringLiteral("f.pad"));
    const QString chs = work(QStringLiteral("v.chs"));
    const QString csv = QStringLiteral("--saveCSV");
    const QString png = QStringLiteral("--savePNG");
    // The usage that follows the line of a command line with too many files: the help text.
    const QByteArray usage = run({ QStringLiteral("--help") }).out;
    ASSERT_FALSE(usage.isEmpty());
    const std::string noSpace = "^Failed to save /dev/full: "
        + QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOSPC))).toStdString()
        + "$";
    // Each failure is exactly one line on stderr, which names the file (before the read error's
    // own words where those do not), shows the control characters of names, entries and paths
    // escaped, and writes title and text of an error box as they are; stdout carries nothing.
    const struct
    {
        const char* name;
        QStringList arguments;
        int status;
        std::string line;
        bool withUsage;
    } rows[] = {
        { "missing source",
            { work(QStringLiteral("missing.pad")), chs, csv, work(QStringLiteral("o1.csv")) }, 2,
            "^Open .*/missing\\.pad failed: no such file$", false },
        { "corrupt trace",
            { work(QStringLiteral("corrupt.pad")), chs, csv, work(QStringLiteral("o2.csv")) }, 2,
            "ERROR: Read Error .*/corrupt\\.pad: Read error: ", false },
        { "trace cut inside its data",
            { work(QStringLiteral("cut.pad")), csv, work(QStringLiteral("o10.csv")) }, 2,
            "ERROR: Read Error .*/cut\\.pad: Read error: ", false },
        { "empty trace",
            { work(QStringLiteral("empty.pad")), csv, work(QStringLiteral("o11.csv")) }, 2,
            "ERROR: Read Error .*/empty\\.pad: Read error: ", false },
        // Read in part: the exports hold the samples read.
        { "trace cut inside its samples",
            { work(QStringLiteral("half.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o20.csv")) },
            2, endsInside("half.pad", keptDemo, 1001, "gzip error: unexpected end of file"),
            false },
        { "plain trace cut inside its samples",
            { work(QStringLiteral("half.dat")), work(QStringLiteral("a.chs")), csv,
                work(QStringLiteral("o21.csv")) },
            2, endsInside("half.dat", keptPlain, 1001, "unexpected end of file"), false },
        { "trace of 65,000 samples cut inside them",
            { work(QStringLiteral("large.pad")), work(QStringLiteral("a.chs")), csv,
                work(QStringLiteral("o22.csv")) },
            2, endsInside("large.pad", keptLarge, 65000, "gzip error: unexpected end of file"),
            false },
        { "trace with a byte changed",
            { work(QStringLiteral("flipped.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o24.csv")) },
            2,
            "ERROR: Read Error .*/flipped\\.pad: Read error: gzip error: the data do not match "
            "the CRC-32 of the gzip stream$",
            false },
        // Read in part after the samples: the exports hold every sample.
        { "trace cut soon after its samples",
            { work(QStringLiteral("early.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o32.csv")) },
            2, endsAfter("early.pad", false, namesTakenAt(afterSamples)), false },
        { "trace without its last 20 bytes",
            { work(QStringLiteral("tail.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o25.csv")) },
            2, endsAfter("tail.pad", false, namesTakenAt(demo.size() - 20)), false },
        { "trace cut where its gzip trailer starts",
            { work(QStringLiteral("trailer.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o33.csv")) },
            2, endsAfter("trailer.pad", true), false },
        { "trace cut inside its gzip trailer",
            { work(QStringLiteral("crc.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o34.csv")) },
            2, endsAfter("crc.pad", true), false },
        { "plain trace cut inside its extension",
            { work(QStringLiteral("extension.dat")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o38.csv")) },
            2,
            "ERROR: Read Error .*/extension\\.dat: the trace ends after its 1001 samples, "
            "before its end; its extension was not read whole: unexpected end of file; 1 of "
            "its 4 full names were taken$",
            false },
        { "trace whose extension is of version 2",
            { work(QStringLiteral("v2.dat")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o39.csv")) },
            2,
            "ERROR: Read Error .*/v2\\.dat: its extension \\(version 2\\) was not read: full "
            "names, labels and boolean IOs are missing$",
            false },
        { "trace whose extension is damaged",
            { work(QStringLiteral("damaged.dat")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o40.csv")) },
            2,
            "ERROR: Read Error .*/damaged\\.dat: its extension is damaged: 4294967295 "
            "characters of a text would take more bytes than the whole file holds; what "
            "follows the damage was not read; 0 of its 4 full names were taken$",
            false },
        // Read one character too long, the last full name ends in a zero of the boolean count,
        // which no short name shows: the header's name stands, and a selection finds it.
        { "trace whose last full name's length is one too long",
            { work(QStringLiteral("longer.dat")), work(QStringLiteral("pedal.chs")), csv,
                work(QStringLiteral("o43.csv")) },
            2,
            "ERROR: Read Error .*/longer\\.dat: its extension is damaged: .*; what follows the "
            "damage was not read; 3 of its 4 full names were taken$",
            false },
        { "trace without an extension cut inside its gzip trailer",
            { work(QStringLiteral("bare.pad")), work(QStringLiteral("speed.chs")), csv,
                work(QStringLiteral("o41.csv")) },
            2, endsAfter("bare.pad", true), false },
        { "empty CSV file",
            { work(QStringLiteral("empty.csv")), csv, work(QStringLiteral("o12.csv")) }, 2,
            "ERROR: No CSV Header [^ ]*/empty\\.csv$", false },
        { "zipped export cut before its directory",
            { work(QStringLiteral("cut.zyvscopelix")), csv, work(QStringLiteral("o13.csv")) }, 2,
            "ERROR: No CSV Header .*/cut\\.zyvscopelix: the archive is damaged or is no zipped "
            "export$",
            false },
        { "empty zipped export",
            { work(QStringLiteral("empty.zyvscopelix")), png, work(QStringLiteral("o14.png")) }, 2,
            "ERROR: No CSV Header .*/empty\\.zyvscopelix: the archive is damaged or is no zipped "
            "export$",
            false },
        { "zipped export that is text",
            { work(QStringLiteral("text.zyvscopelix")), csv, work(QStringLiteral("o15.csv")) }, 2,
            "ERROR: No CSV Header .*/text\\.zyvscopelix: the archive is damaged or is no zipped "
            "export$",
            false },
        { "encrypted logger container",
            { work(QStringLiteral("logger.mfm")), csv, work(QStringLiteral("o16.csv")) }, 2,
            "^Open .*/logger\\.mfm failed: encrypted logger containers are not read$", false },
        { "encrypted logger container of the other kind, its suffix in capitals",
            { work(QStringLiteral("logger.MFE")), png, work(QStringLiteral("o20.png")) }, 2,
            "^Open .*/logger\\.MFE failed: encrypted logger containers are not read$", false },
        { "selection entry with control characters",
            { pad, work(QStringLiteral("control.chs")), csv, work(QStringLiteral("o17.csv")) }, 0,
            "^Channel Evil\\\\x1b\\[31mRED\\\\x1b\\[0m\\\\x07bell of .*/control\\.chs not "
            "made: ",
            false },
        { "missing source, control characters in its path",
            { work(QStringLiteral("mis\nsing\v\u0085.pad")), csv, work(QStringLiteral("o18.csv")) },
            2, "^Open .*/mis\\\\x0asing\\\\x0b\\\\x85\\.pad failed: no such file$", false },
        { "selection refused, a line feed in its path",
            { pad, work(QStringLiteral("many\nviews.chs")), csv, work(QStringLiteral("o19.csv")) },
            3,
            "ERROR: File Error .*/many\\\\x0aviews\\.chs: The channel selection has more than 64 "
            "views and was not read\\.$",
            false },
        { "target under a missing folder with an escape in its name",
            { pad, chs, csv, work(QStringLiteral("no\x1bwhere/o.csv")) }, 4,
            "^Failed to save .*/no\\\\x1bwhere/o\\.csv: ", false },
        { "missing channel selection",
            { pad, work(QStringLiteral("missing.chs")), csv, work(QStringLiteral("old.csv")) }, 3,
            "^No Plot selected: .*/missing\\.chs does not exist$", false },
        { "no views, both exports",
            { pad, work(QStringLiteral("none.chs")), png, work(QStringLiteral("n.png")), csv,
                work(QStringLiteral("n.csv")) },
            3, "^No Plot selected: .*/none\\.chs does not exist$", false },
        { "damaged channel selection in a zipped export",
            { work(QStringLiteral("damaged.zyvscopelix")), csv, work(QStringLiteral("o8.csv")) }, 3,
            "ERROR: File Error Scopelix\\.chs in .*/damaged\\.zyvscopelix is damaged", false },
        { "target is a folder", { pad, chs, csv, work(QStringLiteral("folder")) }, 4,
            "^Save to .*/folder failed$", false },
        { "target under a missing folder", { pad, chs, csv, work(QStringLiteral("nowhere/o.csv")) },
            4, "^Failed to save .*/nowhere/o\\.csv: ", false },
        { "picture under a missing folder",
            { pad, chs, png, work(QStringLiteral("nowhere/o.png")) }, 4,
            "^Failed to save .*/nowhere/o\\.png: ", false },
        // An empty name is refused, not taken for no export; the other target is written.
        { "empty name for the samples", { pad, chs, csv, QString() }, 4,
            "^Failed to save: the option --saveCSV names no file$", false },
        { "empty name for the samples after '='", { pad, chs, QStringLiteral("--saveCSV=") }, 4,
            "^Failed to save: the option --saveCSV names no file$", false },
        { "empty name for the picture, then the samples",
            { pad, chs, png, QString(), csv, work(QStringLiteral("o42.csv")) }, 4,
            "^Failed to save: the option --savePNG names no file$", false },
        // A device that takes no byte: its own reason, for the picture as for the samples.
        { "samples into a full device", { pad, chs, csv, QStringLiteral("/dev/full") }, 4, noSpace,
            false },
        { "picture into a full device", { pad, chs, png, QStringLiteral("/dev/full") }, 4, noSpace,
            false },
        { "picture alone, missing source",
            { work(QStringLiteral("missing.pad")), png, work(QStringLiteral("o.png")) }, 2,
            "^Open .*/missing\\.pad failed: no such file$", false },
        { "picture into a folder, then the samples",
            { pad, chs, png, work(QStringLiteral("folder")), csv, work(QStringLiteral("o3.csv")) },
            4, "^Save to .*/folder failed$", false },
        { "selection above the size bound",
            { pad, work(QStringLiteral("size.chs")), csv, work(QStringLiteral("size.csv")) }, 3,
            "ERROR: File Error .*/size\\.chs: The channel selection is larger than 16 MiB and was "
            "not read\\.$",
            false },
        { "selection above the view bound",
            { pad, work(QStringLiteral("views.chs")), csv, work(QStringLiteral("views.csv")) }, 3,
            "ERROR: File Error .*/views\\.chs: The channel selection has more than 64 views and "
            "was not read\\.$",
            false },
        { "selection above the axis bound",
            { pad, work(QStringLiteral("axes.chs")), csv, work(QStringLiteral("axes.csv")) }, 3,
            "ERROR: File Error .*/axes\\.chs: The channel selection has more than 256 value axes "
            "in a view and was not read\\.$",
            false },
        { "selection above the channel bound",
            { pad, work(QStringLiteral("channels.chs")), csv,
                work(QStringLiteral("channels.csv")) },
            3,
            "ERROR: File Error .*/channels\\.chs: The channel selection has more than 2048 "
            "channels and was not read\\.$",
            false },
        { "selection of an entry above the entry bound",
            { pad, work(QStringLiteral("entry.chs")), csv, work(QStringLiteral("entry.csv")) }, 3,
            "ERROR: File Error .*/entry\\.chs: The channel selection has an entry of more than "
            "73728 characters and was not read\\.$",
            false },
        { "selection of a custom name above the name bound",
            { pad, work(QStringLiteral("name.chs")), csv, work(QStringLiteral("name.csv")) }, 3,
            "ERROR: File Error .*/name\\.chs: The channel selection has a channel name of more "
            "than 4094 bytes and was not read\\.$",
            false },
        { "column named after a formula above the name bound",
            { pad, work(QStringLiteral("formula.chs")), csv, work(QStringLiteral("formula.csv")) },
            4,
            "^Failed to save .*/formula\\.csv: the name of column 2 has 4401 bytes, more than the "
            "4094 a column name may have$",
            false },
        { "zipped export's selection above the view bound",
            { work(QStringLiteral("views.zyvscopelix")), csv, work(QStringLiteral("o9.csv")) }, 3,
            "ERROR: File Error .*/views\\.zyvscopelix: The channel selection has more than 64 "
            "views and was not read\\.$",
            false },
        { "three files",
            { pad, chs, work(QStringLiteral("extra.txt")), csv, work(QStringLiteral("o4.csv")) },
            254, "^Invalid use! More than two file arguments: .*/extra\\.txt$", true },
        { "CAN trace, whose DBC files no one chooses",
            { work(QStringLiteral("trace.trc")), csv, work(QStringLiteral("o5.csv")) }, 2,
            "^Open .*/trace\\.trc failed: the plug-in DataPluginCAN reads it with what its "
            "dialogs ask for, and a batch run shows no dialogs$",
            false },
        { "logger file, its suffix in capitals",
            { work(QStringLiteral("00000001.MF4")), png, work(QStringLiteral("o6.png")) }, 2,
            "^Open .*/00000001\\.MF4 failed: the plug-in DataPluginCAN ", false },
        // The text gave nothing to apply the archive's own selection to: the file's line alone.
        { "zipped export holding only its channel selection",
            { work(QStringLiteral("selection-only.zyvscopelix")), csv,
                work(QStringLiteral("o26.csv")) },
            2, "ERROR: No CSV Header [^ ]*/selection-only\\.zyvscopelix$", false },
        { "zipped export whose text is empty",
            { work(QStringLiteral("empty-text.zyvscopelix")), csv,
                work(QStringLiteral("o27.csv")) },
            2, "ERROR: No CSV Header [^ ]*/empty-text\\.zyvscopelix$", false },
        { "folder as the data file",
            { work(QStringLiteral("folder")), csv, work(QStringLiteral("o28.csv")) }, 2,
            "^Open .*/folder failed: is no regular file$", false },
        { "FIFO as the data file", { fifo, chs, csv, work(QStringLiteral("o29.csv")) }, 2,
            "^Open .*/fifo\\.csv failed: is no regular file$", false },
        { "socket as the data file", { socketFile, png, work(QStringLiteral("o30.png")) }, 2,
            "^Open .*/socket\\.pad failed: is no regular file$", false },
        { "device as the data file",
            { QStringLiteral("/dev/null"), csv, work(QStringLiteral("o31.csv")) }, 2,
            "^Open /dev/null failed: is no regular file$", false },
        // A selection that exists but is no regular file is not read, as a data file is not.
        { "FIFO as the channel selection", { pad, fifoChs, csv, work(QStringLiteral("o35.csv")) },
            3, "^No Plot selected: the channel selection file .*/fifo\\.chs is no regular file$",
            false },
        { "folder as the channel selection",
            { pad, work(QStringLiteral("folder")), csv, work(QStringLiteral("o36.csv")) }, 3,
            "^No Plot selected: the channel selection file .*/folder is no regular file$", false },
        { "device as the channel selection",
            { pad, QStringLiteral("/dev/null"), png, work(QStringLiteral("o37.png")) }, 3,
            "^No Plot selected: the channel selection file /dev/null is no regular file$", false },
        { "column name of 4,095 bytes",
            { work(QStringLiteral("long.csv")), csv, work(QStringLiteral("o7.csv")) }, 2,
            "ERROR: Read Error Read error: .*/long\\.csv: the name of column 2 has 4095 "
            "bytes, more than the 4094 a column name may have$",
            false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The log of this run alone.
        QDir(home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"))).removeRecursively();
        const Outcome result = run(row.arguments);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        QByteArray err = result.err;
        if (row.withUsage) {
            EXPECT_TRUE(err.endsWith(usage)) << err.toStdString();
            err.chop(usage.size());
        }
        const QStringList lines = QString::fromLocal8Bit(err).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2) << "one line and its end: " << err.toStdString();
        EXPECT_FALSE(
            lines.first().contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]"))))
            << "a control character: " << err.toStdString();
        EXPECT_TRUE(lines.last().isEmpty());
        EXPECT_TRUE(lines.first().contains(QRegularExpression(QString::fromStdString(row.line))))
            << lines.first().toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        // The same line is in the log.
        if (!row.withUsage) {
            EXPECT_TRUE(logText().contains(lines.first())) << logText().right(2000).toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o1.csv"))));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o2.csv"))));
    EXPECT_EQ(readBytes(work(QStringLiteral("old.csv"))), QByteArray("old contents\n"));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o.png"))));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o4.csv"))));
    for (const char* name : { "o5.csv", "o6.png", "o7.csv", "o8.csv", "o9.csv", "o10.csv",
             "o11.csv", "o12.csv", "o13.csv", "o14.png", "o15.csv", "o16.csv", "o18.csv", "o19.csv",
             "o20.png", "o26.csv", "o27.csv", "o28.csv", "o29.csv", "o30.png", "o31.csv", "o35.csv",
             "o36.csv", "o37.png" })
        EXPECT_FALSE(QFileInfo::exists(work(QLatin1String(name)))) << name;
    // The channel that could not be made reads 0; the export went on.
    EXPECT_TRUE(QFileInfo::exists(work(QStringLiteral("o17.csv"))));
    for (const char* refused : { "size.csv", "views.csv", "axes.csv", "channels.csv", "entry.csv",
             "name.csv", "formula.csv" })
        EXPECT_FALSE(QFileInfo::exists(work(QLatin1String(refused)))) << refused;
    // Both exports are tried: the samples were written after the failed picture.
    EXPECT_TRUE(QFileInfo::exists(work(QStringLiteral("o3.csv"))));
    EXPECT_TRUE(QFileInfo::exists(work(QStringLiteral("o42.csv"))));
    EXPECT_TRUE(QDir(work(QStringLiteral("folder"))).isEmpty());

    // A trace read in part is exported with the samples read, as the whole trace gives them; a
    // refused one is not exported.
    const Outcome whole = run({ QStringLiteral(SCOPELIX_DEMO_TRACE),
        work(QStringLiteral("speed.chs")), csv, work(QStringLiteral("whole.csv")) });
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    const QList<QByteArray> wholeRows = readBytes(work(QStringLiteral("whole.csv"))).split('\n');
    ASSERT_EQ(wholeRows.size(), 1001 + 2);
    EXPECT_EQ(readBytes(work(QStringLiteral("o20.csv"))),
        wholeRows.mid(0, keptDemo + 1).join('\n') + '\n');
    EXPECT_EQ(readBytes(work(QStringLiteral("o21.csv"))),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a") },
            { first(oneTimes, keptPlain), first(oneValues, keptPlain) }));
    EXPECT_EQ(readBytes(work(QStringLiteral("o22.csv"))),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a") },
            { first(oneTimes, keptLarge), first(oneValues, keptLarge) }));
    // A trace cut after its samples is exported whole.
    for (const char* name :
        { "o25.csv", "o32.csv", "o33.csv", "o34.csv", "o38.csv", "o39.csv", "o40.csv", "o41.csv" })
        EXPECT_EQ(
            readBytes(work(QLatin1String(name))), readBytes(work(QStringLiteral("whole.csv"))))
            << name;
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o24.csv"))));
}

namespace {

// The names in folder as the file system holds them, bytes and all, in order.
std::vector<std::string> entriesOf(const QString& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A file named by the bytes of path.
void writeNamed(const QByteArray& path, const QByteArray& bytes)
{
    std::FILE* file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr) << path.toStdString();
    EXPECT_EQ(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file),
        std::size_t(bytes.size()));
    std::fclose(file);
}

} // namespace

// A name given as bytes that are no text of the system's encoding (a Latin-1 name where the
// system writes UTF-8) decodes into a text that names another file (U+FFFD's bytes in place of
// each byte that did not decode). Such a file is refused with the status of its kind, in one line
// that shows its bytes escaped ("\xd6"), and nothing is opened or written under another name,
// not even where a file of that name is there. A name in the encoding (an umlaut in UTF-8)
// opens as before.
TEST_F(Program, ANameTheSystemsEncodingDoesNotHoldIsRefused)
{
    writeMainFixtures();
    const QByteArray folder = QFile::encodeName(work(QString()));
    // The temporary folder's own removal decodes the names it lists: these go by their bytes.
    const auto removeNamed = qScopeGuard([&folder] {
        for (const std::string& name : entriesOf(QFile::decodeName(folder)))
            ::unlink((folder + QByteArray::fromStdString(name)).constData());
    });
    const QByteArray trace = readBytes(work(QStringLiteral("f.pad")));
    const QByteArray selection = readBytes(work(QStringLiteral("v.chs")));
    writeNamed(folder + "d\xd6l.pad", trace);
    writeNamed(folder + "d\xef\xbf\xbdl.pad", trace);
    writeNamed(folder + "s\xd6l.chs", selection);
    writeNamed(folder + "s\xef\xbf\xbdl.chs", selection);
    writeNamed(folder + "d\xc3\xa4l.pad", trace);
    const QString pad = work(QStringLiteral("f.pad"));
    const QString chs = work(QStringLiteral("v.chs"));
    const QString csv = QStringLiteral("--saveCSV");
    const std::string refused = ": the name is not valid in the system's encoding$";
    const struct
    {
        const char* name;
        QStringList arguments;
        int status;
        std::string line; // empty: none
        const char* written; // the target written, if any
    } rows[] = {
        { "data file",
            { work(QStringLiteral("d\\0326l.pad")), chs, csv, work(QStringLiteral("o1.csv")) }, 2,
            "^Open .*/d\\\\xd6l\\.pad failed" + refused, nullptr },
        { "data file, a picture alone",
            { work(QStringLiteral("d\\0326l.pad")), QStringLiteral("--savePNG"),
                work(QStringLiteral("o2.png")) },
            2, "^Open .*/d\\\\xd6l\\.pad failed" + refused, nullptr },
        { "channel selection",
            { pad, work(QStringLiteral("s\\0326l.chs")), csv, work(QStringLiteral("o3.csv")) }, 3,
            "^No Plot selected: the channel selection file .*/s\\\\xd6l\\.chs" + refused, nullptr },
        { "channel selection by its option, the value after '='",
            { pad,
                QStringLiteral("--channel-selection-file=") + work(QStringLiteral("s\\0326l.chs")),
                csv, work(QStringLiteral("o4.csv")) },
            3, "^No Plot selected: the channel selection file .*/s\\\\xd6l\\.chs" + refused,
            nullptr },
        { "samples target", { pad, chs, csv, work(QStringLiteral("t\\0326x.csv")) }, 4,
            "^Failed to save .*/t\\\\xd6x\\.csv" + refused, nullptr },
        { "picture target after '=', the samples written",
            { pad, chs, QStringLiteral("--savePNG=") + work(QStringLiteral("p\\0326.png")), csv,
                work(QStringLiteral("o5.csv")) },
            4, "^Failed to save .*/p\\\\xd6\\.png" + refused, "o5.csv" },
        { "a name in the encoding",
            { work(QStringLiteral("d\u00e4l.pad")), chs, csv, work(QStringLiteral("o6.csv")) }, 0,
            "", "o6.csv" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"))).removeRecursively();
        std::vector<std::string> expected = entriesOf(work(QString()));
        if (row.written)
            expected.push_back(row.written);
        std::sort(expected.begin(), expected.end());
        const Outcome result = runWithBytes(row.arguments);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.left(200).toStdString();
        if (row.line.empty()) {
            EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        } else {
            const QStringList lines = QString::fromLocal8Bit(result.err).split(QLatin1Char('\n'));
            EXPECT_EQ(lines.size(), 2) << "one line and its end: " << result.err.toStdString();
            EXPECT_TRUE(
                lines.first().contains(QRegularExpression(QString::fromStdString(row.line))))
                << lines.first().toStdString();
            EXPECT_TRUE(logText().contains(lines.first())) << logText().right(2000).toStdString();
        }
        // No other file, under any name.
        EXPECT_EQ(entriesOf(work(QString())), expected);
    }
    // The picture refused, the samples are those of the files named.
    const QByteArray samples = expectedCsv(
        { QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("twice") },
        { sampleTimes, samplesA, samplesB, twice(samplesA) });
    EXPECT_EQ(readBytes(work(QStringLiteral("o5.csv"))), samples);
    EXPECT_EQ(readBytes(work(QStringLiteral("o6.csv"))), samples);
}

// A zipped export brings its own channel selection: one named beside it is not used, which the
// run says in one line, and ends 0 with the archive's view. A named selection is checked as for
// every other kind of file: one that does not exist leaves no view (status 3); one beside an
// archive without a selection of its own is applied.
TEST_F(Program, AZippedExportAndASelectionNamedBesideIt)
{
    const QByteArray text = "t,Speed,Other\n0,1,5\n1,2,6\n";
    writeArchive(work(QStringLiteral("own.zyvscopelix")),
        { { QStringLiteral("Scopelix.txt"), text },
            { QStringLiteral("Scopelix.chs"), "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n" } });
    writeArchive(work(QStringLiteral("text-only.zyvscopelix")),
        { { QStringLiteral("Scopelix.txt"), text } });
    const QString named = work(QStringLiteral("other.chs"));
    writeText(named, "[YAXIS]\nYAxis1=Other\n[XAXIS]\nName=t\n");
    const QString missing = work(QStringLiteral("missing.chs"));
    const QByteArray speed =
        expectedCsv({ QStringLiteral("t"), QStringLiteral("Speed") }, { { 0, 1 }, { 1, 2 } });
    const QByteArray other =
        expectedCsv({ QStringLiteral("t"), QStringLiteral("Other") }, { { 0, 1 }, { 5, 6 } });
    const QString noView =
        QStringLiteral("No Plot selected: the channel selection file %1 does not exist")
            .arg(missing);

    const struct
    {
        const char* name;
        const char* archive;
        QString selection;
        int status;
        QString line; // the one line on stderr, none when empty
        QByteArray csv; // none written when empty
    } rows[] = {
        { "the archive's own selection over an existing one", "own.zyvscopelix", named, 0,
            QStringLiteral("%1 is not used: %2 brings its own channel selection")
                .arg(named, work(QStringLiteral("own.zyvscopelix"))),
            speed },
        { "a missing one beside the archive's own", "own.zyvscopelix", missing, 3, noView, {} },
        { "an existing one beside an archive without a selection", "text-only.zyvscopelix", named,
            0, QString(), other },
        { "a missing one beside an archive without a selection", "text-only.zyvscopelix", missing,
            3, noView, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"))).removeRecursively();
        const QString target = work(QStringLiteral("zipped.csv"));
        QFile::remove(target);
        const Outcome result = run({ work(QLatin1String(row.archive)), row.selection,
            QStringLiteral("--saveCSV"), target });
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(result.err),
            row.line.isEmpty() ? QString() : row.line + QLatin1Char('\n'));
        if (!row.line.isEmpty()) {
            EXPECT_TRUE(logText().contains(row.line)) << logText().right(2000).toStdString();
        }
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        if (row.csv.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            EXPECT_EQ(readBytes(target), row.csv);
        }
    }
}

// A logger's encrypted container, as a logger writes it, is refused by a batch run with its reason
// (status 2, one line that names it), not read as text.
TEST_F(Program, BatchRunRefusesAnEncryptedLoggerContainer)
{
    const QString fixture =
        QStringLiteral(SCOPELIX_SHARED_FIXTURES "/can/mdf/single_can_bus_1.MFE");
    if (!QFileInfo(fixture).isFile())
        GTEST_SKIP() << "CAN fixtures not found in " << SCOPELIX_SHARED_FIXTURES;
    const QString copy = work(QStringLiteral("single_can_bus_1.MFE"));
    ASSERT_TRUE(QFile::copy(fixture, copy));
    const Outcome result =
        run({ copy, QStringLiteral("--saveCSV"), work(QStringLiteral("o.csv")) });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
        QStringLiteral("Open %1 failed: encrypted logger containers are not read\n").arg(copy));
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("o.csv"))));
}

// Where memory runs out while a file is read or its signals are built, the file is refused as one
// that does not read: one line that names it, status 2, nothing written; where it runs out while
// the view of the selection is built, the selection is refused: one line that names it, status
// 3. The program runs with an operator new that refuses beyond 192 MiB live
// (tests/data/NewBudget.cpp, preloaded).
TEST_F(Program, BatchRunsOutOfMemory)
{
    // 16 digital IOs of 65,000 samples (8 MB) with 64 derived booleans each: 508 MiB of derived
    // IOs, within their bound of 512 MiB.
    {
        CScopelixQ5Data trace;
        std::vector<double>& times = *trace.poGetIoTime()->poGetValues();
        for (int i = 0; i < 65000; ++i)
            times.push_back(i * 0.001);
        for (int k = 0; k < 16; ++k) {
            auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeDigital);
            io->SetName(CScopelixQ5String("d" + std::to_string(k)));
            io->poGetValues()->assign(times.size(), 0.0);
            trace.Add(io);
            for (int j = 0; j < 64; ++j) {
                trace.poGetBooleanList()->push_back(
                    CBooleanListEntry("b" + std::to_string(k) + "_" + std::to_string(j),
                        "d" + std::to_string(k), std::uint32_t(j % 32), j >= 32));
            }
        }
        trace.uiWrite(QFile::encodeName(work(QStringLiteral("booleans.pad"))).toStdString());
    }
    // A zipped export whose text member of 80 MB (a few hundred kilobytes zipped) holds 40
    // million samples, 320 MB.
    {
        QuaZip zip(work(QStringLiteral("large.zyvscopelix")));
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile member(&zip);
        ASSERT_TRUE(
            member.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("Scopelix.txt"))));
        member.write("x\n");
        const QByteArray block = QByteArray("1\n").repeated(1 << 19);
        for (int i = 0; i < 80; ++i)
            ASSERT_EQ(member.write(block), block.size());
        member.close();
        zip.close();
    }
    writeText(work(QStringLiteral("d0.chs")), "[YAXIS]\nYAxis1=d0\n[XAXIS]\nName=t\n");
    writeText(work(QStringLiteral("x.chs")), "[YAXIS]\nYAxis1=x\n[XAXIS]\nName=t\n");
    // A text of 200,000 rows (5 MB of samples) and a selection of 2,048 formulas over it, 3 GB
    // of samples in all.
    {
        QByteArray rows = "t,Speed,Current\n";
        for (int i = 0; i < 200000; ++i) {
            rows += QByteArray::number(i) + ',' + QByteArray::number(i % 100) + ','
                + QByteArray::number(i % 7) + '\n';
        }
        writeText(work(QStringLiteral("rows.csv")), rows);
        QByteArray formulas = "[YAXIS]\nYAxis1=Speed*1";
        for (int k = 2; k <= 2048; ++k)
            formulas += "$Speed*" + QByteArray::number(k);
        writeText(work(QStringLiteral("formulas.chs")), formulas + "\n[XAXIS]\nName=t\n");
    }

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SCOPELIX_NEW_BUDGET));
    env.insert(QStringLiteral("SCOPELIX_NEW_BUDGET_MB"), QStringLiteral("192"));
    // The sanitizer's runtime then no longer comes first among the libraries.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    const struct
    {
        const char* name;
        const char* file;
        const char* chs;
        const char* line;
        int status;
    } rows[] = {
        { "native trace whose derived booleans do not fit", "booleans.pad", "d0.chs",
            "ERROR: File Error .*/booleans\\.pad: Read error: not enough memory for "
            ".*/booleans\\.pad$",
            2 },
        { "zipped export whose text does not fit", "large.zyvscopelix", "x.chs",
            "ERROR: Read Error Read error: not enough memory for .*/large\\.zyvscopelix$", 2 },
        // The view cannot be built: the selection is refused, and no view is left to export.
        { "selection whose formulas do not fit", "rows.csv", "formulas.chs",
            "ERROR: File Error .*/formulas\\.chs: Not enough memory to read the channel selection$",
            3 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString target = work(QStringLiteral("memory.csv"));
        const Outcome result = run({ work(QLatin1String(row.file)), work(QLatin1String(row.chs)),
                                       QStringLiteral("--saveCSV"), target },
            program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        const QStringList lines = QString::fromLocal8Bit(result.err).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2) << "one line and its end: " << result.err.toStdString();
        EXPECT_TRUE(lines.first().contains(QRegularExpression(QString::fromStdString(row.line))))
            << lines.first().toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// A batch run under a small process limit, as in a container with a small limit of processes:
// with no thread but the run's own, or only a few, the run ends with the whole export, as with
// every thread (the text read on the threads it gets, the formula on the run's own thread, the
// picture drawn and written without Qt's pool of threads). The limit binds a user other than
// root only: the run is that of "nobody" (65534), as setpriv and prlimit start it.
TEST_F(Program, BatchRunsUnderAProcessLimit)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (geteuid() != 0 || setpriv.isEmpty() || prlimit.isEmpty())
        GTEST_SKIP() << "runs the program as another user under a process limit: needs root, "
                        "setpriv and prlimit";
    constexpr uid_t nobody = 65534;
    // A home of that user's own, where it can reach it.
    QTemporaryDir other(QStringLiteral("/tmp/scopelix-nproc-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    for (const char* folder : { "runtime", "tmp", "work" })
        ASSERT_TRUE(QDir(other.path()).mkpath(QLatin1String(folder)));
    // 100,000 rows: a text of several chunks to read, a trace text of several blocks to write.
    std::vector<double> times, speeds;
    QByteArray rows = "t,Speed\n";
    for (int i = 0; i < 100000; ++i) {
        times.push_back(i);
        speeds.push_back(i % 100);
        rows += QByteArray::number(i) + ',' + QByteArray::number(i % 100) + '\n';
    }
    const QString csv = other.filePath(QStringLiteral("work/rows.csv"));
    const QString chs = other.filePath(QStringLiteral("work/view.chs"));
    writeText(csv, rows);
    writeText(chs, "[YAXIS]\nYAxis1=Speed$Speed*2//twice\n[XAXIS]\nName=t\n");
    const auto handOver = [&](const QString& path) {
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), nobody, nobody), 0)
            << path.toStdString();
    };
    handOver(other.path());
    for (QDirIterator it(
             other.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        handOver(it.next());
    QFile::setPermissions(other.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = environmentIn(other.path());
    // The leak check at the end runs on a thread of its own, which the limit does not leave.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

    for (const int processes : { 1, 3 }) {
        SCOPED_TRACE(testing::Message() << "processes: " << processes);
        const QString target = other.filePath(QStringLiteral("work/view%1.csv").arg(processes));
        const QString picture = other.filePath(QStringLiteral("work/view%1.png").arg(processes));
        const Outcome result =
            run({ QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), prlimit,
                    QStringLiteral("--nproc=%1").arg(processes), program, csv, chs,
                    QStringLiteral("--saveCSV"), target, QStringLiteral("--savePNG"), picture },
                setpriv, env);
        if (result.err.startsWith("setpriv:") || result.err.startsWith("prlimit:"))
            GTEST_SKIP() << "the user cannot be changed here: " << result.err.toStdString();
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
        EXPECT_TRUE(result.err.isEmpty()) << result.err.right(2000).toStdString();
        EXPECT_TRUE(readBytes(target)
            == expectedCsv(
                { QStringLiteral("t"), QStringLiteral("Speed"), QStringLiteral("twice") },
                { times, speeds, twice(speeds) }))
            << readBytes(target).left(300).toStdString();
        const QImage image(picture);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1000);
        EXPECT_GE(image.height(), 600);
    }
}

TEST_F(Program, CsvToStandardOutput)
{
    writeMainFixtures();
    const Outcome result = run({ work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")),
        QStringLiteral("--saveCSV"), QStringLiteral("/dev/stdout") });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
    EXPECT_EQ(result.out,
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"),
                        QStringLiteral("twice") },
            { sampleTimes, samplesA, samplesB, twice(samplesA) }));
}

// A batch run's stderr carries its failures alone: what a selection holds that the reader does
// not know goes to the log, once per kind, and each channel the selection names that the trace
// lacks is one line naming it, the selection file and the reason; the export goes on without
// them and the run ends 0.
TEST_F(Program, StderrCarriesTheFailuresAlone)
{
    writeMainFixtures();
    const QStringList missing { QStringLiteral("Speed"), QStringLiteral("Gear"),
        QStringLiteral("Brake") };
    QByteArray chs = "[YAXIS]\nYAxis1=a{0,1,zz}$Speed$b{0,1,yy}\nYAxis2=Gear$Brake{,,qq}\n"
                     "YAxis3=a{0,1,gn"
        + QByteArray(",x").repeated(1000) + "}\n";
    for (int i = 0; i < 5000; ++i)
        chs += "Unknown" + QByteArray::number(i) + "=x\n";
    chs += "[XAXIS]\nName=t\n";
    writeText(work(QStringLiteral("m.chs")), chs);

    const Outcome result = run({ work(QStringLiteral("f.pad")), work(QStringLiteral("m.chs")),
        QStringLiteral("--saveCSV"), work(QStringLiteral("m.csv")) });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    const QByteArray csv = readBytes(work(QStringLiteral("m.csv")));
    EXPECT_TRUE(csv.startsWith("\"t\",\"a\",")) << csv.left(200).toStdString();
    EXPECT_EQ(csv.count('\n'), int(sampleTimes.size()) + 1);

    QStringList lines = QString::fromLocal8Bit(result.err).split(QLatin1Char('\n'));
    ASSERT_TRUE(lines.last().isEmpty()) << result.err.toStdString();
    lines.removeLast();
    QStringList named;
    const QRegularExpression failure(QStringLiteral("^Channel (\\w+) of (.*) not made: (.+)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = failure.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(2), work(QStringLiteral("m.chs")));
        named << match.captured(1);
    }
    named.sort();
    QStringList expected = missing;
    expected.sort();
    EXPECT_EQ(named, expected) << result.err.toStdString();

    const QString log = logText();
    EXPECT_EQ(log.count(QLatin1String("Unknown key")), 1);
    EXPECT_TRUE(log.contains(QLatin1String("Unknown key \"Unknown0\" and 4999 more")));
    EXPECT_EQ(log.count(QLatin1String("Unknown Parameter")), 1);
    EXPECT_TRUE(log.contains(QLatin1String("Unknown Parameter \"x\" and 999 more")));
    EXPECT_EQ(log.count(QLatin1String("Unknown color")), 1);
    EXPECT_TRUE(log.contains(QLatin1String("Unknown color \"zz\" and 2 more")));
}

// A text that was read in part, or whose reading changed what it holds, says so: read in part,
// the run fails as for a file read in part and exports the rows read; values read as 0 and rows
// skipped, a header below line 1 and a quoted field over line ends are one line each in a run
// that ends 0. UTF-16 and UTF-32 text is refused and nothing written.
TEST_F(Program, ATextSaysWhatItDidNotRead)
{
    QByteArray rows = "t,a,b\n";
    for (int i = 0; i <= 9; ++i) {
        rows += i == 3 ? QByteArray("3,6")
                       : QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ','
                + QByteArray::number(3 * i);
        rows += '\n';
    }
    writeText(work(QStringLiteral("rowerr.csv")), rows);
    writeText(work(QStringLiteral("units.csv")), "t,a,b\ns,V,A\n0,1,2\n1,2,3\n");
    writeText(work(QStringLiteral("single.csv")), "t,a,b\n0,1,2\n5\n2,3,4\n");
    writeText(work(QStringLiteral("trailing.csv")), "t,a,b\n0,1,2,\n1,2,3,\n2,3,4,\n");
    writeText(work(QStringLiteral("preamble.csv")), "# logger 7\nt,a,b\n0,1,2,\n1,2,3,\n2,3,4,\n");
    writeText(work(QStringLiteral("span.csv")), "t,a,b\n0,1,2\n1,2,\"3\n\n\"\n2,3,4\n");
    writeText(work(QStringLiteral("quote.csv")), "t,a,b\n0,0,0\n1,2,3\n2,4,6\n3,6,\"9\n4,8,12\n");
    // t, a = 2t and b = 3t over 300 kB, then a row of two fields: within the first stream buffer
    // of the file.
    QByteArray window = "t,a,b\n";
    std::vector<std::vector<double>> windowColumns(3);
    for (int i = 0; window.size() < 300000; ++i) {
        window += QByteArray::number(i) + ',' + QByteArray::number(2 * i) + ','
            + QByteArray::number(3 * i) + '\n';
        for (int k = 0; k < 3; ++k)
            windowColumns[std::size_t(k)].push_back(double((k + 1) * i));
    }
    const std::size_t windowRows = windowColumns[0].size();
    window += "1,2\n3,4,5\n";
    writeText(work(QStringLiteral("window.csv")), window);
    QByteArray utf16 = "\xFF\xFE";
    QByteArray utf32 = QByteArray("\xFF\xFE\0\0", 4);
    for (const char c : QByteArray("t\ta\tb\n0\t1\t2\n")) {
        utf16 += c + QByteArray(1, '\0');
        utf32 += c + QByteArray(3, '\0');
    }
    writeText(work(QStringLiteral("unicode.txt")), utf16);
    writeText(work(QStringLiteral("utf32.txt")), utf32);
    writeText(work(QStringLiteral("sel.chs")), "[YAXIS]\nYAxis1=a\nYAxis2=b\n[XAXIS]\nName=t\n");
    const QStringList names { QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b") };

    const struct
    {
        const char* file;
        int status;
        // The one line on stderr, empty for none.
        QString line;
        // The rows exported, none: no export.
        std::vector<std::vector<double>> columns;
    } cases[] = {
        { "rowerr.csv", 2,
            QStringLiteral("ERROR: Read Error .*/rowerr\\.csv: Line 5: the row has 2 fields, the "
                           "header 3; the first 3 rows were read$"),
            { { 0, 1, 2 }, { 0, 2, 4 }, { 0, 3, 6 } } },
        { "units.csv", 0,
            QStringLiteral("^.*/units\\.csv: 3 values are no number and were read as 0, the first "
                           "at line 2, column \"t\"$"),
            { { 0, 0, 1 }, { 0, 1, 2 }, { 0, 2, 3 } } },
        { "single.csv", 0,
            QStringLiteral(
                "^.*/single\\.csv: 1 row of one field was skipped, the first at line 3$"),
            { { 0, 2 }, { 1, 3 }, { 2, 4 } } },
        { "trailing.csv", 0, QString(), { { 0, 1, 2 }, { 1, 2, 3 }, { 2, 3, 4 } } },
        { "preamble.csv", 0,
            QStringLiteral("^.*/preamble\\.csv: line 2 is taken as the header; the 1 line before "
                           "it was not read$"),
            { { 0, 1, 2 }, { 1, 2, 3 }, { 2, 3, 4 } } },
        { "span.csv", 0,
            QStringLiteral("^.*/span\\.csv: the quoted field at line 3, column \"b\", runs over 2 "
                           "line ends to line 5$"),
            { { 0, 1, 2 }, { 1, 2, 3 }, { 2, 3, 4 } } },
        { "quote.csv", 2,
            QStringLiteral("ERROR: Read Error .*/quote\\.csv: Line 5: a quote is not closed; the "
                           "first 3 rows were read$"),
            { { 0, 1, 2 }, { 0, 2, 4 }, { 0, 3, 6 } } },
        { "window.csv", 2,
            QStringLiteral("ERROR: Read Error .*/window\\.csv: Line %1: the row has 2 fields, the "
                           "header 3; the first %2 rows were read$")
                .arg(windowRows + 2)
                .arg(windowRows),
            windowColumns },
        { "unicode.txt", 2,
            QStringLiteral("ERROR: Read Error Read error: .*/unicode\\.txt is UTF-16 text, which "
                           "is not read$"),
            {} },
        { "utf32.txt", 2,
            QStringLiteral("ERROR: Read Error Read error: .*/utf32\\.txt is UTF-32 text, which "
                           "is not read$"),
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = work(QLatin1String(c.file) + QStringLiteral(".out.csv"));
        const Outcome result = run({ work(QLatin1String(c.file)), work(QStringLiteral("sel.chs")),
            QStringLiteral("--saveCSV"), target });
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = QString::fromLocal8Bit(result.err).split(QLatin1Char('\n'));
        if (c.line.isEmpty()) {
            EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        } else {
            ASSERT_EQ(lines.size(), 2) << "one line and its end: " << result.err.toStdString();
            EXPECT_TRUE(lines.first().contains(QRegularExpression(c.line)))
                << lines.first().toStdString();
        }
        if (c.columns.empty())
            EXPECT_FALSE(QFileInfo::exists(target));
        else
            EXPECT_EQ(readBytes(target), expectedCsv(names, c.columns));
    }
}

// A data file read in part that leaves no view to export, beside a selection that is not there
// or without a selection (where no views are stored): both are said, one line each, and the run
// ends with the status of the first, writing nothing.
TEST_F(Program, AReadInPartThatLeavesNoViewSaysBoth)
{
    QByteArray text = "t,a\n";
    for (int i = 0; i < 10; ++i)
        text += i == 4 ? QByteArray("4,8,1\n")
                       : QByteArray::number(i) + ',' + QByteArray::number(2 * i) + '\n';
    writeText(work(QStringLiteral("part.csv")), text);
    const QByteArray demo = readBytes(QStringLiteral(SCOPELIX_DEMO_TRACE));
    writeText(work(QStringLiteral("part.pad")), demo.left(demo.size() / 2));
    const QString missing = work(QStringLiteral("missing.chs"));
    const QString missingLine =
        QStringLiteral("No Plot selected: the channel selection file %1 does not exist")
            .arg(missing);
    const struct
    {
        const char* file;
        QString chs; // empty: none named
        const char* readInPart;
        const char* target;
        QString noView;
    } rows[] = {
        { "part.csv", missing, "ERROR: Read Error .*/part\\.csv: Line 6: ", "part1.csv",
            missingLine },
        { "part.pad", missing, "ERROR: Read Error .*/part\\.pad: the trace ends inside sample ",
            "part2.png", missingLine },
        { "part.csv", QString(), "ERROR: Read Error .*/part\\.csv: Line 6: ", "part3.csv",
            QStringLiteral("No Plot selected") },
        { "part.pad", QString(), "ERROR: Read Error .*/part\\.pad: the trace ends inside sample ",
            "part4.png", QStringLiteral("No Plot selected") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.chs.isEmpty() ? ", no selection" : ""));
        const QString target = work(QLatin1String(row.target));
        QStringList arguments { work(QLatin1String(row.file)) };
        if (!row.chs.isEmpty())
            arguments << row.chs;
        const Outcome result = run(arguments
            + QStringList { target.endsWith(QLatin1String(".png")) ? QStringLiteral("--savePNG")
                                                                   : QStringLiteral("--saveCSV"),
                target });
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 2) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = QString::fromLocal8Bit(result.err).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << "two lines and their ends: " << result.err.toStdString();
        EXPECT_TRUE(lines.at(0).contains(QRegularExpression(QLatin1String(row.readInPart))))
            << lines.at(0).toStdString();
        EXPECT_EQ(lines.at(1), row.noView);
        EXPECT_TRUE(lines.at(2).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// An online IO that the trace lacks is one line naming it and the trace, as a channel of a
// selection that the trace lacks; the view holds the others, in the order named, and the run
// ends 0.
TEST_F(Program, AnOnlineIOTheTraceLacksIsNamed)
{
    writeMainFixtures();
    const QString pad = work(QStringLiteral("f.pad"));
    const QString target = work(QStringLiteral("lacks.csv"));
    const Outcome result = run({ pad, QStringLiteral("--showOnlineIO"), QStringLiteral("b,Nope,a"),
        QStringLiteral("--saveCSV"), target });
    ASSERT_TRUE(result.finished) << "hung";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
        QStringLiteral("Channel Nope of %1 not made: IO Nope does not exist\n").arg(pad));
    EXPECT_EQ(readBytes(target),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a") },
            { sampleTimes, samplesB, samplesA }));
    EXPECT_TRUE(logText().contains(QString::fromLocal8Bit(result.err.trimmed())));
}

// The online IOs and a channel selection both name the view's channels: a selection given as the
// second file is used and the online IOs are not, the online IOs are used and the selection
// given by the option is not. What is not used is said in one line, and the run ends 0.
TEST_F(Program, OnlineIOsBesideASelectionAreSaidNotUsed)
{
    writeMainFixtures();
    writeText(work(QStringLiteral("other.chs")),
        "[YAXIS]\nYAxis1=b\n[XAXIS]\nName=t{0,0.7}\nFourier=0\nHistogram=0\nSynchronized=0\n");
    const QString pad = work(QStringLiteral("f.pad"));
    const QString online = QStringLiteral("--showOnlineIO");
    // Zipped exports with a selection of their own (which holds) and without one (whose text
    // shows the IOs asked for).
    const QByteArray table = "t,Speed,Load\n0,1,5\n1,2,6\n";
    writeArchive(work(QStringLiteral("own.zyvscopelix")),
        { { QStringLiteral("Scopelix.txt"), table },
            { QStringLiteral("Scopelix.chs"), "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\n" } });
    writeArchive(
        work(QStringLiteral("bare.zyvscopelix")), { { QStringLiteral("Scopelix.txt"), table } });
    // The view that --restore rebuilds for f.pad: "a" over "t".
    store(QStringLiteral("chs/FileName"), pad);
    store(QStringLiteral("chs/0_f/XAxis/channel"), QStringLiteral("t"));
    store(QStringLiteral("chs/0_f/XAxis/function"), QString());
    store(QStringLiteral("chs/0_f/0_YAxis/1_Channel/channel"), QStringLiteral("a"));
    store(QStringLiteral("chs/0_f/0_YAxis/1_Channel/function"), QString());
    store(QStringLiteral("chs/0_f/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
    const struct
    {
        const char* name;
        QStringList arguments;
        QString line;
        QByteArray header;
    } rows[] = {
        { "the second file", { pad, work(QStringLiteral("v.chs")), online, QStringLiteral("b,a") },
            QStringLiteral("--showOnlineIO is not used: %1 names the channels")
                .arg(work(QStringLiteral("v.chs"))),
            "\"t\",\"a\",\"b\",\"twice\"\n" },
        { "the option's file",
            { pad, QStringLiteral("--channel-selection-file"), work(QStringLiteral("other.chs")),
                online, QStringLiteral("b,a") },
            QStringLiteral("%1 is not used: --showOnlineIO names the channels")
                .arg(work(QStringLiteral("other.chs"))),
            "\"t\",\"b\",\"a\"\n" },
        { "--restore", { QStringLiteral("--restore"), online, QStringLiteral("b") },
            QStringLiteral("--showOnlineIO is not used: --restore rebuilds the stored views"),
            "\"t\",\"a\"\n" },
        { "a zipped export with its own selection",
            { work(QStringLiteral("own.zyvscopelix")), online, QStringLiteral("Load") },
            QStringLiteral("--showOnlineIO is not used: %1 brings its own channel selection")
                .arg(work(QStringLiteral("own.zyvscopelix"))),
            "\"t\",\"Speed\"\n" },
        { "a zipped export without one", { work(QStringLiteral("bare.zyvscopelix")), online,
                                                QStringLiteral("Load") },
            QString(), "\"t\",\"Load\"\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString target = work(QStringLiteral("online.csv"));
        QFile::remove(target);
        const Outcome result =
            run(row.arguments + QStringList { QStringLiteral("--saveCSV"), target });
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(QString::fromLocal8Bit(result.err),
            row.line.isEmpty() ? QString() : row.line + QLatin1Char('\n'));
        EXPECT_TRUE(readBytes(target).startsWith(row.header))
            << readBytes(target).left(200).toStdString();
        if (!row.line.isEmpty()) {
            EXPECT_TRUE(logText().contains(row.line));
        }
    }
}

// A script's run that finds no display, whether none is set or the one set cannot be opened,
// exports offscreen and ends; Qt's own words about it (and about a missing XDG_RUNTIME_DIR) go to
// the log, not to stderr. A picture alone, which a display keeps open for its user, ends there
// too, for nobody could close it. A run that ends after its export (the samples) shows no window
// and so never connects to a display, not even to one that never answers: its picture is the one
// a run without a display makes.
TEST_F(Program, ARunWithoutADisplayExportsAndEnds)
{
    writeMainFixtures();
    const SilentDisplay silent;
    ASSERT_FALSE(silent.name().isEmpty()) << "no free port for a display";
    const QString silentName = silent.name();
    const QByteArray silentDisplay = silentName.toLatin1();
    const QString csv = QStringLiteral("--saveCSV");
    const QString png = QStringLiteral("--savePNG");
    const struct
    {
        const char* name;
        const char* display; // null: none set
        QStringList targets; // option and name, each of them written
    } rows[] = {
        { "no display set", nullptr, { csv, work(QStringLiteral("nd1.csv")) } },
        { "a display that cannot be opened", ":4177", { csv, work(QStringLiteral("nd2.csv")) } },
        { "a picture alone", nullptr, { png, work(QStringLiteral("nd3.png")) } },
        { "a picture alone, the display not opened", ":4177",
            { png, work(QStringLiteral("nd4.png")) } },
        { "a display that never answers", silentDisplay.constData(),
            { csv, work(QStringLiteral("nd5.csv")) } },
        { "a picture and the samples, a display that never answers", silentDisplay.constData(),
            { png, work(QStringLiteral("nd6.png")), csv, work(QStringLiteral("nd6.csv")) } },
        { "a picture and the samples, the display given on the command line", nullptr,
            { QStringLiteral("-display"), silentName, png, work(QStringLiteral("nd7.png")), csv,
                work(QStringLiteral("nd7.csv")) } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A home of its own, as a first start finds it.
        const QTemporaryDir rowHome;
        QProcessEnvironment env = environmentIn(rowHome.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (row.display)
            env.insert(QStringLiteral("DISPLAY"), QLatin1String(row.display));
        const Outcome result =
            run(QStringList { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")) }
                    + row.targets,
                program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, QByteArray());
        EXPECT_TRUE(result.out.isEmpty());
        for (int i = 1; i < row.targets.size(); i += 2) {
            if (row.targets.at(i - 1).startsWith(QLatin1String("--save"))) {
                EXPECT_GT(QFileInfo(row.targets.at(i)).size(), 0)
                    << row.targets.at(i).toStdString();
            }
        }
        const QString log = logIn(rowHome.path(), lastPid);
        if (row.targets.contains(csv)) {
            EXPECT_TRUE(log.contains(QLatin1String(
                "The run ends after its export: it shows no window and opens no display")));
            EXPECT_FALSE(log.contains(QLatin1String("could not connect to display")))
                << "no display is tried: " << log.left(2000).toStdString();
            continue;
        }
        EXPECT_TRUE(log.contains(
            QLatin1String("No display could be opened: the batch run goes on without it")));
        if (row.display) {
            EXPECT_TRUE(log.contains(QLatin1String("could not connect to display"))) << row.display;
        }
    }
    // The view of a full-HD window, not of the offscreen screen's 800 x 600, with the samples
    // too, whatever display was named.
    const QSize withoutDisplay = QImage(work(QStringLiteral("nd3.png"))).size();
    EXPECT_GE(withoutDisplay.width(), 1000);
    EXPECT_EQ(QImage(work(QStringLiteral("nd6.png"))).size(), withoutDisplay);
    EXPECT_EQ(QImage(work(QStringLiteral("nd7.png"))).size(), withoutDisplay);
}

// A picture alone stays open on its display for its user. A display that takes the connection
// and never answers it (a stale forwarding) gets a bounded time to answer the connection setup;
// then the run makes its picture as a run without a display does, ends, and fails with one line
// that names the display. The local socket and TCP, the display named by DISPLAY or by Qt's
// option on the command line.
TEST_F(Program, APictureAloneDoesNotWaitForADisplayThatNeverAnswers)
{
    writeMainFixtures();
    const SilentDisplay tcp;
    const SilentDisplay local(SilentDisplay::Local);
    ASSERT_FALSE(tcp.name().isEmpty()) << "no free port for a display";
    ASSERT_FALSE(local.name().isEmpty()) << "no free local socket for a display";
    const struct
    {
        const char* name;
        QString display; // DISPLAY, empty: none set
        QStringList options;
        QString named; // the display the line names
        const char* picture;
    } rows[] = {
        { "TCP", tcp.name(), {}, tcp.name(), "silent1.png" },
        { "the local socket", local.name(), {}, local.name(), "silent2.png" },
        { "named on the command line", QString(), { QStringLiteral("-display"), local.name() },
            local.name(), "silent3.png" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QTemporaryDir rowHome;
        QProcessEnvironment env = environmentIn(rowHome.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        if (!row.display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), row.display);
        const QString picture = work(QLatin1String(row.picture));
        const Outcome result = run(row.options
                + QStringList { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")),
                    QStringLiteral("--savePNG"), picture },
            program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(QString::fromLocal8Bit(result.err),
            QStringLiteral("Scopelix cannot show its window: the display %1 did not answer "
                           "within 5 seconds; the picture is made without it\n")
                .arg(row.named));
        EXPECT_TRUE(result.out.isEmpty());
        // The view of a full-HD window, as a run without a display draws it.
        EXPECT_GE(QImage(picture).width(), 1000) << picture.toStdString();
        const QString log = logIn(rowHome.path(), lastPid);
        EXPECT_TRUE(log.contains(QStringLiteral("The display %1 did not answer within 5 seconds: "
                                                "the batch run goes on without it")
                                     .arg(row.named)))
            << log.left(2000).toStdString();
    }
}

// A display is waited for until its answer is whole, and no longer than the bound: one that
// sends a byte of its answer and then nothing is a display that did not answer; so is one that
// answers the program's first connection (the probe's) with a refusal and then holds the next
// one, Qt's own, without an answer. A picture alone is then made as a run without a display makes
// it, and a window run ends; both fail with the line that names the display. Each run is bounded
// by the fixture: a run that waits for ever fails its row.
TEST_F(Program, ADisplayThatAnswersInPartOrHoldsQtsConnectionIsNotWaitedFor)
{
    writeMainFixtures();
    using Listener = XDisplayListener;
    const QList<QByteArray> oneByte { QByteArray("\x01") };
    const QList<QByteArray> refusedThenHeld { Listener::refusal() };
    const struct
    {
        const char* name;
        Listener::Kind kind;
        QList<QByteArray> answers;
        Listener::After after;
        const char* picture; // null: a window run
    } rows[] = {
        { "one byte over TCP, a picture alone", Listener::Tcp, oneByte, Listener::KeepOpen,
            "part1.png" },
        { "one byte over TCP, a window", Listener::Tcp, oneByte, Listener::KeepOpen, nullptr },
        { "one byte on the local socket, a window", Listener::Local, oneByte, Listener::KeepOpen,
            nullptr },
        { "Qt's connection held over TCP, a picture alone", Listener::Tcp, refusedThenHeld,
            Listener::Close, "held1.png" },
        { "Qt's connection held over TCP, a window", Listener::Tcp, refusedThenHeld,
            Listener::Close, nullptr },
        { "Qt's connection held on the local socket, a picture alone", Listener::Local,
            refusedThenHeld, Listener::Close, "held2.png" },
        { "Qt's connection held on the local socket, a window", Listener::Local, refusedThenHeld,
            Listener::Close, nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Listener display(row.kind, row.answers, row.after);
        ASSERT_FALSE(display.name().isEmpty()) << "no display number free";
        const QTemporaryDir rowHome;
        QString picture;
        const Outcome result = runOnDisplay(display, rowHome, row.picture, &picture);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(QString::fromLocal8Bit(result.err),
            QStringLiteral("Scopelix cannot show its window: the display %1 did not answer "
                           "within 5 seconds%2\n")
                .arg(display.name(),
                    row.picture ? QStringLiteral("; the picture is made without it") : QString()));
        EXPECT_TRUE(result.out.isEmpty());
        if (row.picture) {
            // The view of a full-HD window, as a run without a display draws it.
            EXPECT_GE(QImage(picture).width(), 1000) << picture.toStdString();
        }
        const QString log = logIn(rowHome.path(), lastPid);
        EXPECT_TRUE(
            log.contains(QStringLiteral("The display %1 did not answer within 5 seconds: %2")
                             .arg(display.name(),
                                 row.picture ? QStringLiteral("the batch run goes on without it")
                                             : QStringLiteral("the run shows no window"))))
            << log.left(2000).toStdString();
    }
}

// A display whose answer begins with a byte that begins none of the X protocol's answers (0
// refused, 1 accepted, 2 authenticate) is no X display, whatever follows: a peer that sends that
// one byte and then waits is said at once as a display that cannot be opened, never waited for
// as one that did not answer (whose line would name it). A window run ends with its line; a
// picture alone is made as a run without a display makes it.
TEST_F(Program, ADisplayWhoseFirstByteIsNoXDisplaysIsSaidAtOnce)
{
    writeMainFixtures();
    using Listener = XDisplayListener;
    const QByteArray noWindow = "Scopelix cannot show its window: no display could be opened\n";
    const struct
    {
        const char* name;
        Listener::Kind kind;
        QByteArray first;
        const char* picture; // null: a window run
    } rows[] = {
        { "a bell over TCP, a window", Listener::Tcp, "\x07", nullptr },
        { "ETX on the local socket, a window", Listener::Local, "\x03", nullptr },
        { "a bell over TCP, a picture alone", Listener::Tcp, "\x07", "first1.png" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Listener display(row.kind, { row.first }, Listener::KeepOpen);
        ASSERT_FALSE(display.name().isEmpty()) << "no display number free";
        const QTemporaryDir rowHome;
        QString picture;
        const Outcome result = runOnDisplay(display, rowHome, row.picture, &picture);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(QString::fromLocal8Bit(result.err),
            QString::fromLatin1(row.picture ? QByteArray() : noWindow));
        EXPECT_EQ(result.status, row.picture ? 0 : 2);
        EXPECT_TRUE(result.out.isEmpty());
        if (row.picture) {
            // The view of a full-HD window, as a run without a display draws it.
            EXPECT_GE(QImage(picture).width(), 1000) << picture.toStdString();
        }
        const QString logged =
            QStringLiteral("The display %1 answered as no X display does: %2")
                .arg(display.name(),
                    row.picture ? QStringLiteral("the batch run goes on without it")
                                : QStringLiteral("the run shows no window"));
        const QString log = logIn(rowHome.path(), lastPid);
        EXPECT_TRUE(log.contains(logged))
            << logged.toStdString() << " not in " << log.left(2000).toStdString();
    }
}

// The platform's libraries write some words to stderr themselves, past Qt's messages: Xlib says
// of a display whose setup answer is all zeros (accepted, 400 bytes of data) that it is invalid.
// A run whose stderr carries its own lines alone keeps them out of it: they go to the log as a
// warning, as Qt's words about the display do. A picture alone is made without the display and
// ends 0; a window run ends with its one line.
TEST_F(Program, ThePlatformsOwnWordsOnStderrGoToTheLog)
{
    writeMainFixtures();
    using Listener = XDisplayListener;
    const QByteArray zeros = QByteArray("\x01\0\x0b\0\0\0\x64\0", 8) + QByteArray(400, '\0');
    const struct
    {
        const char* name;
        const char* picture; // null: a window run
        int status;
        QByteArray err;
    } rows[] = {
        { "a picture alone", "zeros1.png", 0, QByteArray() },
        { "a window", nullptr, 2, "Scopelix cannot show its window: no display could be opened\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The probe's connection, Qt's, and one to spare.
        const Listener display(Listener::Tcp, { zeros, zeros, zeros }, Listener::Close);
        ASSERT_FALSE(display.name().isEmpty()) << "no display number free";
        const QTemporaryDir rowHome;
        QString picture;
        const Outcome result = runOnDisplay(display, rowHome, row.picture, &picture);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, row.status);
        EXPECT_TRUE(result.out.isEmpty());
        if (row.picture) {
            EXPECT_GE(QImage(picture).width(), 1000) << picture.toStdString();
        }
        const QString log = logIn(rowHome.path(), lastPid);
        EXPECT_TRUE(log.contains(QRegularExpression(
            QStringLiteral("\\[WARN \\] Xlib: connection to \"%1\" invalid setup")
                .arg(QRegularExpression::escape(display.name())))))
            << log.left(3000).toStdString();
    }
}

// A selection whose time channel is missing names its file in its line; the export goes on.
// A view whose time channel is missing or cannot be made is still exported (its time reads 0),
// and the selection's file is named in one line, as for any channel that is not made.
TEST_F(Program, ASelectionWithoutItsTimeChannelIsNamed)
{
    writeMainFixtures();
    const QString chs = work(QStringLiteral("not.chs"));
    const struct
    {
        const char* what;
        QByteArray text;
        QString line;
    } rows[] = {
        { "no time channel", "[YAXIS]\nYAxis1=a\n[XAXIS]\nSynchronized=0\n",
            QLatin1String("T Channel Error ") + chs + QLatin1String(": t Channel not found") },
        { "a time channel the trace lacks", "[YAXIS]\nYAxis1=a\n[XAXIS]\nName=zz{0,1}\n",
            QLatin1String("Channel zz of ") + chs + QLatin1String(" not made: ") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeText(chs, row.text);
        QFile::remove(work(QStringLiteral("not.csv")));
        const Outcome result = run({ work(QStringLiteral("f.pad")), chs,
            QStringLiteral("--saveCSV"), work(QStringLiteral("not.csv")) });
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(result.err).contains(row.line))
            << result.err.toStdString();
        EXPECT_TRUE(readBytes(work(QStringLiteral("not.csv"))).contains("\"a\"\n"));
    }
}

TEST_F(Program, CommandLine)
{
    writeMainFixtures();
    writeText(work(QStringLiteral("other.chs")),
        "[YAXIS]\nYAxis1=b\n[XAXIS]\nName=t{0,0.7}\nFourier=0\nHistogram=0\nSynchronized=0\n");
    const QString pad = work(QStringLiteral("f.pad"));

    const Outcome help = run({ QStringLiteral("--help") });
    EXPECT_EQ(help.status, 0);
    const QString helpText = QString::fromUtf8(help.out);
    for (const char* phrase : { "Source file", "Channel selection file",
             "--showOnlineIO <\"io1,io2,...\">", "Which I/Os should be showed",
             "--ZyvConfigConnection <\"grpc://host\">", "Connection String to ZyvConfig",
             "--channel-selection-file <\"filename\">", "Open Channel selection file",
             "--saveCSV <\"filename\">", "Save the selection as CSV and exits",
             "--savePNG <\"filename\">", "Save the plot as PNG", "--restore", "Restore last file" })
        EXPECT_TRUE(helpText.contains(QLatin1String(phrase))) << phrase;
    EXPECT_LT(helpText.indexOf(QLatin1String("--showOnlineIO")),
        helpText.indexOf(QLatin1String("--ZyvConfigConnection")));
    EXPECT_LT(
        helpText.indexOf(QLatin1String("--savePNG")), helpText.indexOf(QLatin1String("--restore")));

    const Outcome version = run({ QStringLiteral("--version") });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(QString::fromUtf8(version.out).trimmed(), QStringLiteral("Scopelix 2.2.5.22703"));

    const Outcome unknown = run({ QStringLiteral("--bogus") });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains("bogus"));

    const Outcome three = run({ pad, QStringLiteral("x.chs"), QStringLiteral("extra") });
    EXPECT_EQ(three.status, 254);
    EXPECT_TRUE(QString::fromUtf8(three.out).contains(QLatin1String("Source file")));
    EXPECT_TRUE(logText().contains(QLatin1String("Invalid use!")));
    EXPECT_FALSE(logText().contains(QLatin1String("ScreenGeometry"))) << "no window";

    // Two positionals and the option: the second positional is the channel selection.
    const Outcome second = run({ pad, work(QStringLiteral("v.chs")),
        QStringLiteral("--channel-selection-file"), work(QStringLiteral("other.chs")),
        QStringLiteral("--saveCSV"), work(QStringLiteral("two.csv")) });
    EXPECT_EQ(second.status, 0) << second.err.right(2000).toStdString();
    EXPECT_TRUE(
        readBytes(work(QStringLiteral("two.csv"))).startsWith("\"t\",\"a\",\"b\",\"twice\"\n"));

    // One positional and the option: the option's file.
    const Outcome option =
        run({ pad, QStringLiteral("--channel-selection-file"), work(QStringLiteral("other.chs")),
            QStringLiteral("--saveCSV"), work(QStringLiteral("one.csv")) });
    EXPECT_EQ(option.status, 0) << option.err.right(2000).toStdString();
    EXPECT_EQ(readBytes(work(QStringLiteral("one.csv"))),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("b") }, { sampleTimes, samplesB }));

    // One positional and the online IOs: one view of those IOs, in the order named.
    const Outcome online = run({ pad, QStringLiteral("--showOnlineIO"), QStringLiteral("b,a"),
        QStringLiteral("--saveCSV"), work(QStringLiteral("online.csv")) });
    EXPECT_EQ(online.status, 0) << online.err.right(2000).toStdString();
    EXPECT_EQ(readBytes(work(QStringLiteral("online.csv"))),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("a") },
            { sampleTimes, samplesB, samplesA }));
}

// Without a display, none set, one set that cannot be opened or one that never answers, the
// command line answers all the same: the usage and the version (0), the parser's own text for an
// option it does not know (1), at once and without connecting to any display; a run that would
// show its window says in one line that it cannot (2), and what Qt said of the display goes to
// the log. A display that takes the connection and never answers it (a stale forwarding, over TCP
// or the local socket) gets a bounded time to answer, and the window run's line names it.
TEST_F(Program, TheCommandLineAnswersWithoutADisplay)
{
    writeMainFixtures();
    const SilentDisplay silent;
    const SilentDisplay silentLocal(SilentDisplay::Local);
    ASSERT_FALSE(silent.name().isEmpty()) << "no free port for a display";
    ASSERT_FALSE(silentLocal.name().isEmpty()) << "no free local socket for a display";
    const auto notAnswered = [](const QString& display) {
        return QStringLiteral("Scopelix cannot show its window: the display %1 did not answer "
                              "within 5 seconds\n")
            .arg(display)
            .toLatin1();
    };
    const QString unopened = QStringLiteral(":4177");
    // The usage as a run on the platform it was given prints it.
    const QByteArray usage = run({ QStringLiteral("--help") }).out;
    ASSERT_TRUE(usage.startsWith("Usage: ")) << usage.toStdString();
    const QByteArray usageAll = run({ QStringLiteral("--help-all") }).out;
    ASSERT_TRUE(usageAll.startsWith(usage.left(usage.indexOf('\n')))) << usageAll.toStdString();
    const QByteArray noWindow = "Scopelix cannot show its window: no display could be opened\n";
    const struct
    {
        const char* name;
        QStringList arguments;
        QString display; // empty: none set
        int status;
        QByteArray out;
        QByteArray err;
        // Without XDG_RUNTIME_DIR, of which Qt's platform says a word while the run starts.
        bool noRuntimeFolder = false;
    } rows[] = {
        { "help", { QStringLiteral("--help") }, QString(), 0, usage, QByteArray() },
        { "help, no runtime folder", { QStringLiteral("--help") }, QString(), 0, usage,
            QByteArray(), true },
        { "version, no runtime folder", { QStringLiteral("--version") }, QString(), 0,
            "Scopelix 2.2.5.22703\n", QByteArray(), true },
        { "a mistyped option, no runtime folder", { QStringLiteral("--saveCsv") }, QString(), 1,
            QByteArray(), "Scopelix: Unknown option 'saveCsv'.\n", true },
        { "help, a display that cannot be opened", { QStringLiteral("-h") }, unopened, 0, usage,
            QByteArray() },
        { "help, a display that never answers", { QStringLiteral("--help") }, silent.name(), 0,
            usage, QByteArray() },
        { "help with Qt's options, a display that never answers", { QStringLiteral("--help-all") },
            silent.name(), 0, usageAll, QByteArray() },
        { "version", { QStringLiteral("--version") }, QString(), 0, "Scopelix 2.2.5.22703\n",
            QByteArray() },
        { "version, a display that never answers", { QStringLiteral("--version") }, silent.name(),
            0, "Scopelix 2.2.5.22703\n", QByteArray() },
        { "version, Qt's option naming a display that is not there",
            { QStringLiteral("-display"), unopened, QStringLiteral("--version") }, QString(), 0,
            "Scopelix 2.2.5.22703\n", QByteArray() },
        { "a mistyped option", { QStringLiteral("--saveCsv"), QStringLiteral("out.csv") },
            QString(), 1, QByteArray(), "Scopelix: Unknown option 'saveCsv'.\n" },
        { "a mistyped option, a display that never answers",
            { QStringLiteral("--saveCsv"), QStringLiteral("out.csv") }, silent.name(), 1,
            QByteArray(), "Scopelix: Unknown option 'saveCsv'.\n" },
        { "a window", { work(QStringLiteral("f.pad")) }, QString(), 2, QByteArray(), noWindow },
        { "a window, a display that cannot be opened",
            { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")) }, unopened, 2,
            QByteArray(), noWindow },
        { "a window, a display that never answers over TCP", { work(QStringLiteral("f.pad")) },
            silent.name(), 2, QByteArray(), notAnswered(silent.name()) },
        { "a window, a display that never answers on the local socket",
            { work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")) }, silentLocal.name(), 2,
            QByteArray(), notAnswered(silentLocal.name()) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        if (!row.display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), row.display);
        if (row.noRuntimeFolder)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const Outcome result = run(row.arguments, program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
        const QString log = logText();
        ASSERT_TRUE(log.contains(QLatin1String("] Args:"))) << log.left(2000).toStdString();
        if (row.status == 2) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(row.err.trimmed())));
        }
        if (row.err == noWindow) {
            EXPECT_TRUE(log.contains(QLatin1String("could not connect to display")))
                << log.left(2000).toStdString();
        } else {
            EXPECT_FALSE(log.contains(QLatin1String("could not connect to display")))
                << "an answer tries no display: " << log.left(2000).toStdString();
        }
    }
}

// A run that would show its window on a platform without a display (offscreen or minimal, from
// the environment or the command line) ends as one that finds no display: nobody would see the
// window, nor close it. A picture alone, which a display keeps open for its user, ends once it is
// written.
TEST_F(Program, AWindowNobodyCanSeeIsNotShown)
{
    writeMainFixtures();
    const QByteArray noWindow = "Scopelix cannot show its window: no display could be opened\n";
    const QString pad = work(QStringLiteral("f.pad"));
    const QString chs = work(QStringLiteral("v.chs"));
    const QString picture = work(QStringLiteral("alone.png"));
    const struct
    {
        const char* name;
        QStringList arguments;
        const char* platform; // QT_QPA_PLATFORM; null: not set
        int status;
        QByteArray err;
    } rows[] = {
        { "offscreen", { pad }, "offscreen", 2, noWindow },
        { "minimal", { pad, chs }, "minimal", 2, noWindow },
        { "offscreen on the command line",
            { QStringLiteral("-platform"), QStringLiteral("offscreen"), pad }, nullptr, 2,
            noWindow },
        { "minimal on the command line with two dashes",
            { pad, QStringLiteral("--platform"), QStringLiteral("minimal") }, nullptr, 2,
            noWindow },
        { "nothing to open, offscreen", {}, "offscreen", 2, noWindow },
        { "a picture alone, offscreen", { pad, chs, QStringLiteral("--savePNG"), picture },
            "offscreen", 0, QByteArray() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (row.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(row.platform));
        const Outcome result = run(row.arguments, program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        EXPECT_EQ(result.err, row.err);
        EXPECT_TRUE(result.out.isEmpty());
        if (!row.err.isEmpty()) {
            EXPECT_TRUE(logText().contains(QString::fromLatin1(row.err.trimmed())))
                << logText().right(2000).toStdString();
        }
    }
    EXPECT_GE(QImage(picture).width(), 1000);
}

// What Qt calls an error while the application is made, in a run that then goes on and exports
// (a Wayland platform tried first that finds no compositor, a runtime folder that cannot be
// made), is no failure of the run: the run ends 0 with its whole export and nothing on stderr,
// and the words go to the log as warnings. The platforms are tried by a picture alone, which
// stays open on a display; a run that ends after its samples tries none.
TEST_F(Program, QtsErrorsAtTheStartOfARunThatGoesOnAreWarnings)
{
    writeMainFixtures();
    const QString missingRuntime = home.filePath(QStringLiteral("no/such/runtime"));
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, QString>> set; // the environment's changes
        const char* logged; // what a warning of the log says
        bool picture = false; // a picture alone, else the samples
    } rows[] = {
        { "a Wayland session without a compositor",
            { { "XDG_SESSION_TYPE", QStringLiteral("wayland") }, { "QT_QPA_PLATFORM", QString() } },
            "wayland|wl_display", true },
        { "the Wayland platform asked for without a compositor",
            { { "QT_QPA_PLATFORM", QStringLiteral("wayland") } }, "wayland|wl_display", true },
        { "a runtime folder that cannot be made", { { "XDG_RUNTIME_DIR", missingRuntime } },
            "QStandardPaths: error creating runtime directory" },
        { "a runtime folder that cannot be made, no display",
            { { "XDG_RUNTIME_DIR", missingRuntime }, { "QT_QPA_PLATFORM", QString() } },
            "QStandardPaths: error creating runtime directory" },
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        for (const auto& [name, value] : row.set) {
            if (value.isEmpty())
                env.remove(QLatin1String(name));
            else
                env.insert(QLatin1String(name), value);
        }
        const QString target = work(QStringLiteral("goes-on%1.%2")
                                        .arg(++index)
                                        .arg(QLatin1String(row.picture ? "png" : "csv")));
        const Outcome result =
            run({ work(QStringLiteral("f.pad")), work(QStringLiteral("v.chs")),
                    QLatin1String(row.picture ? "--savePNG" : "--saveCSV"), target },
                program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
        EXPECT_EQ(result.err, QByteArray());
        if (row.picture) {
            EXPECT_GE(QImage(target).width(), 1000);
        } else {
            EXPECT_EQ(readBytes(target),
                expectedCsv({ QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"),
                                QStringLiteral("twice") },
                    { sampleTimes, samplesA, samplesB, twice(samplesA) }));
        }
        const QString log = logText();
        EXPECT_TRUE(log.contains(QRegularExpression(
            QStringLiteral("\\[WARN \\] [^\\n]*(%1)").arg(QLatin1String(row.logged)))))
            << log.left(3000).toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("[ERROR]"))) << log.left(3000).toStdString();
    }
}

// A run that only answers shows no window, and its stderr carries its answer alone, not the log's
// copy that a window run's terminal gets: nothing for the usage and the version, the parser's
// line for a command line it does not understand, one line for more than two files.
TEST_F(Program, ARunThatOnlyAnswersWritesItsAnswerAlone)
{
    const QString a = work(QStringLiteral("a.pad"));
    const QString b = work(QStringLiteral("b.chs"));
    const QString c = work(QStringLiteral("c"));
    const struct
    {
        const char* name;
        QStringList arguments;
        int status;
        const char* out; // what stdout starts with
        QByteArray err;
    } rows[] = {
        { "help", { QStringLiteral("--help") }, 0, "Usage: ", QByteArray() },
        { "help with Qt's options", { QStringLiteral("--help-all") }, 0, "Usage: ", QByteArray() },
        { "version", { QStringLiteral("--version") }, 0, "Scopelix 2.2.5.22703\n", QByteArray() },
        { "an unknown option", { QStringLiteral("--bogus") }, 1, "",
            "Scopelix: Unknown option 'bogus'.\n" },
        { "an option without its value", { a, QStringLiteral("--saveCSV") }, 1, "",
            "Scopelix: Missing value after '--saveCSV'.\n" },
        // What the user typed is shown as the failure lines show names: escaped.
        { "an unknown option with a terminal's escape sequence",
            { QStringLiteral("--save\x1b[31mRED"), a }, 1, "",
            "Scopelix: Unknown option 'save\\x1b[31mRED'.\n" },
        { "unknown options with a bell, a carriage return, a line feed and U+0085",
            { QStringLiteral("--a\x07"
                             "b\r\nc"),
                QStringLiteral("--d\u0085e") },
            1, "", "Scopelix: Unknown options: a\\x07b\\x0d\\x0ac, d\\x85e.\n" },
        { "three files", { a, b, c }, 254, "Usage: ",
            (QStringLiteral("Invalid use! More than two file arguments: ") + a + QLatin1Char(' ')
                + b + QLatin1Char(' ') + c + QLatin1Char('\n'))
                .toLocal8Bit() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = run(row.arguments);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status);
        EXPECT_TRUE(result.out.startsWith(row.out)) << result.out.left(200).toStdString();
        EXPECT_EQ(result.err, row.err);
        // The log has the run all the same.
        EXPECT_TRUE(logText().contains(QLatin1String("] Args:"))) << row.name;
    }
}

// What a user names on the command line reaches the log as the failure lines show it: every
// character that is not printable escaped ("\x1b", "\x85"), so that reading the log neither
// clears a terminal nor finds an entry split into lines without a time stamp. The entry "Args:"
// gives each argument a line of its own, indented.
TEST_F(Program, TheLogShowsTheCommandLineEscaped)
{
    // ESC [2J, BEL, DEL, U+0085, CR and a line feed.
    const QString hostile = QStringLiteral("a\x1b[2Jb\x07"
                                           "c\x7f\u0085d\re\nf");
    const QString shown = QStringLiteral("a\\x1b[2Jb\\x07c\\x7f\\x85d\\x0de\\x0af");
    const auto arguments = [this](const QString& name) {
        return QStringList { work(name + QStringLiteral(".pad")),
            QStringLiteral("--channel-selection-file"), work(name + QStringLiteral(".chs")),
            QStringLiteral("--showOnlineIO"), name + QStringLiteral(",b"),
            QStringLiteral("--saveCSV"), work(QStringLiteral("o.csv")) };
    };
    const Outcome result = run(arguments(hostile));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 2) << "no such source: " << result.err.toStdString();

    const QStringList shownArguments = arguments(shown);
    const QString log = logText();
    ASSERT_FALSE(log.isEmpty());
    const QString argumentLines =
        QStringLiteral("\n  ") + shownArguments.join(QStringLiteral("\n  "));
    EXPECT_TRUE(log.contains(QStringLiteral("] Args:") + argumentLines + QStringLiteral(" (main ")))
        << log.left(3000).toStdString();
    // The entries of the source, the selection and the online IOs.
    for (const int at : { 0, 2, 4 }) {
        EXPECT_TRUE(log.contains(
            QStringLiteral("[DEBUG] ") + shownArguments.at(at) + QStringLiteral(" (main ")))
            << shownArguments.at(at).toStdString();
    }
    // Every line but the arguments of "Args:" begins with its time stamp, and none holds a
    // character that is not printable.
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\["));
    QStringList lines = QString(log).remove(argumentLines).split(QLatin1Char('\n'));
    ASSERT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    for (const QString& line : lines) {
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]"))))
            << line.toStdString();
    }
}

// Text a user typed never makes an entry of the log that the program did not write: an argument
// shaped like an entry is one of the indented lines of "Args:", and a connection with a line feed
// reaches every message that names it escaped. The run's line on stderr holds no control
// character either.
TEST_F(Program, TheLogHasNoEntryAUserForged)
{
    writeMainFixtures();
    const QString entry = QStringLiteral("2026-12-16 19:05:51.737 [ERROR] forged entry");
    const struct
    {
        const char* name;
        QStringList arguments;
        int status;
    } rows[] = {
        { "an argument shaped like an entry",
            { work(QStringLiteral("f.pad")), entry, QStringLiteral("--saveCSV"),
                work(QStringLiteral("o.csv")) },
            3 },
        // No plug-in of that name: its failure names the connection.
        { "a connection with a line feed before an entry",
            { QStringLiteral("--ZyvConfigConnection"), QLatin1String("x\n") + entry,
                QStringLiteral("--saveCSV"), work(QStringLiteral("o.csv")) },
            2 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = run(row.arguments);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, row.status) << result.err.right(2000).toStdString();
        const QString log = logText();
        ASSERT_TRUE(log.contains(QLatin1String("forged entry"))) << log.left(3000).toStdString();
        EXPECT_FALSE(log.startsWith(entry) || log.contains(QLatin1Char('\n') + entry))
            << log.left(5000).toStdString();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        EXPECT_FALSE(QString::fromLocal8Bit(result.err)
                         .chopped(1)
                         .contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]"))))
            << result.err.toStdString();
    }
}

// A file's name reaches the log inside the messages about the file ("Bad row in " + its path):
// a name that holds a line break before text shaped like an entry still makes no line of the
// log that begins with a time stamp the program did not write. Lines are split as readers of
// text split them (CR as well as LF); every line is an entry's first, with its time stamp, or
// begins with a blank.
TEST_F(Program, AFilesNameForgesNoEntryOfTheLog)
{
    const QString entry = QStringLiteral("2031-01-01 11:11:11.111 [ERROR] forged");
    const struct
    {
        const char* name;
        QString file;
    } rows[] = {
        { "line feed", QStringLiteral("z\n") + entry + QStringLiteral("\n.csv") },
        { "carriage return", QStringLiteral("z\r") + entry + QStringLiteral("\r.csv") },
        { "tab", QStringLiteral("z\t") + entry + QStringLiteral("\t.csv") },
    };
    const QRegularExpression lineBreak(
        QStringLiteral("\r\n|[\n\r\x0b\x0c\x1c-\x1e\u0085\u2028\u2029]"));
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\["));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The third row has a field too many: the two before it are kept.
        writeText(work(row.file), "t,a\n0,1\n1,2\n2,3,4\n");
        const QString started =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const Outcome result =
            run({ work(row.file), QStringLiteral("--saveCSV"), work(QStringLiteral("o.csv")) });
        ASSERT_TRUE(result.finished) << "hung";
        const QString ended =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString log = logText();
        ASSERT_TRUE(log.contains(QLatin1String("Bad row in "))) << log.right(3000).toStdString();
        ASSERT_TRUE(log.contains(QLatin1String("forged"))) << log.right(3000).toStdString();
        QStringList lines = log.split(lineBreak);
        ASSERT_TRUE(lines.last().isEmpty());
        lines.removeLast();
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t')))
                continue;
            ASSERT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
            // Written during the run: its time stamp lies between the run's start and end.
            const QString stamp = line.left(23);
            EXPECT_TRUE(stamp >= started && stamp <= ended) << line.toStdString();
        }
        QFile::remove(work(row.file));
    }
}

// "--restore" reopens the file last stored. A stored file that is gone is a file that did not
// open (2); with nothing stored no file was named, and what the run lacks is a view (3), as for
// the stored file when no views were stored with it.
TEST_F(Program, RestoreReopensTheLastFile)
{
    writeMainFixtures();
    const struct
    {
        const char* name;
        QString stored;
        int status;
        const char* line;
        bool opened;
    } rows[] = {
        { "the file last stored", work(QStringLiteral("f.pad")), 3, "^No Plot selected\n$", true },
        { "a stored file that is gone", work(QStringLiteral("gone.pad")), 2,
            "^Open .*/gone\\.pad failed: no such file\n$", false },
        { "nothing stored", QString(), 3, "^No Plot selected\n$", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(settingsFile());
        if (!row.stored.isEmpty())
            store(QStringLiteral("chs/FileName"), row.stored);
        const Outcome restored = run({ QStringLiteral("--restore"), QStringLiteral("--saveCSV"),
            work(QStringLiteral("r.csv")) });
        ASSERT_TRUE(restored.finished);
        EXPECT_EQ(restored.status, row.status) << restored.err.right(2000).toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(restored.err)
                        .contains(QRegularExpression(QLatin1String(row.line))))
            << restored.err.right(2000).toStdString();
        EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("r.csv"))));
        const QString log = logText();
        EXPECT_EQ(log.contains(QLatin1String("Load Source ")), row.opened)
            << log.right(2000).toStdString();
        if (row.opened) {
            EXPECT_TRUE(log.contains(row.stored));
        }
    }
}

TEST_F(Program, StartLinesInOrder)
{
    const Outcome result = run({ QStringLiteral("--saveCSV"), QStringLiteral("/dev/null") });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 3) << "no view to export";
    const QString log = logText();
    const QStringList phrases { QStringLiteral("Scopelix v2.2.5.22703"), QStringLiteral("PID: "),
        QStringLiteral("Args:\n  --saveCSV\n  /dev/null"), QStringLiteral("Fonts:"),
        QStringLiteral("ScreenGeometry: "), QStringLiteral("WindowFont: "),
        QStringLiteral("No Plot selected"), QStringLiteral("closeEvent") };
    int at = 0;
    for (const QString& phrase : phrases) {
        const int found = log.indexOf(phrase, at);
        EXPECT_GE(found, 0) << phrase.toStdString() << " after " << at;
        if (found >= 0)
            at = found;
    }
    // The font line follows "Fonts:" and ends with ", ".
    const QRegularExpressionMatch fonts =
        QRegularExpression(QStringLiteral("Fonts:[^\n]*\n[^\n]*?([^\n]*, )[^\n]*main")).match(log);
    EXPECT_TRUE(fonts.hasMatch()) << log.left(3000).toStdString();
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"))).isDir());
    EXPECT_EQ(QFileInfo(home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"))).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("VIRDAK/Scopelix/Snapshots"))).isDir());
}

TEST_F(Program, ProgramStartReport)
{
    const struct
    {
        const char* name;
        const char* stat;
        QStringList arguments;
        int reports;
    } rows[] = {
        { "enabled", "enabled", { QStringLiteral("--saveCSV"), QStringLiteral("/dev/null") }, 1 },
        { "enabled, help only", "enabled", { QStringLiteral("--help") }, 1 },
        { "other case", "Enabled", { QStringLiteral("--help") }, 0 },
        { "undecided", nullptr, { QStringLiteral("--help") }, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(home.filePath(QStringLiteral("VIRDAK/Scopelix/SentryLogs"))).removeRecursively();
        QFile::remove(settingsFile());
        if (row.stat)
            store(QStringLiteral("statEnabled"), QString::fromLatin1(row.stat));
        const Outcome result = run(row.arguments);
        ASSERT_TRUE(result.finished);
        int reports = 0;
        QDirIterator it(home.filePath(QStringLiteral("VIRDAK/Scopelix/SentryLogs")), QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Program start"))
                ++reports;
        }
        EXPECT_EQ(reports, row.reports);
    }
}

TEST_F(Program, CrashFolderKeepsAHundred)
{
    const QString folder = home.filePath(QStringLiteral("VIRDAK/Scopelix/Crash Reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // 101 files; by case-insensitive name "a000" comes first, though "B..." sorts before it by
    // byte value.
    QStringList names { QStringLiteral("B-first-by-bytes.log") };
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("a%1.log").arg(i, 3, 10, QLatin1Char('0'));
    for (const QString& name : names)
        writeText(QDir(folder).filePath(name), "crash\n");
    const Outcome result = run({ QStringLiteral("--version") });
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("a000.log"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("B-first-by-bytes.log"))));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 100);

    // A hundred stay as they are.
    const Outcome again = run({ QStringLiteral("--version") });
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 100);
}

TEST_F(Program, EnvironmentAsAUserScriptSeesIt)
{
    // A user script that writes what the interpreter's process sees, called by a formula.
    const QString scripts = home.filePath(QStringLiteral("VIRDAK/Scopelix/Scripts"));
    ASSERT_TRUE(QDir().mkpath(scripts));
    const QString probe = home.filePath(QStringLiteral("probe.txt"));
    writeText(QDir(scripts).filePath(QStringLiteral("probe.py")),
        QByteArray("import os\n\n\ndef probe(x):\n    with open(") + "'" + probe.toUtf8() + "'"
            + ", 'w') as f:\n        f.write(os.environ.get('PYTHONPATH', '') + '\\n' + "
              "os.environ.get('QT_SCALE_FACTOR', '') + '\\n')\n    return x\n");
    writeTrace(work(QStringLiteral("f.pad")), sampleTimes, { { "a", samplesA } });
    writeText(work(QStringLiteral("p.chs")),
        "[YAXIS]\nYAxis1=probe(a)//probed\n[XAXIS]\nName=t{0,0.7}\nFourier=0\nHistogram=0\n"
        "Synchronized=0\n");

    // Started by a bare name through a link in PATH: the program's own folder counts.
    const QString bin = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::link(program, QDir(bin).filePath(QStringLiteral("scopelix-link"))));
    const QString expectedPath = QFileInfo(program).canonicalPath() + QLatin1String("/Lib");

    const struct
    {
        const char* name;
        const char* scale;
        const char* factor;
    } rows[] = {
        { "absent", nullptr, "1.0" },
        { "two", "2.0", "2.0" },
        { "beyond the accepted range", "9.0", "1.0" },
        { "no number", "big", "1.0" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(settingsFile());
        QFile::remove(probe);
        if (row.scale)
            store(QStringLiteral("scale"), QString::fromLatin1(row.scale));
        QProcessEnvironment env = environment();
        env.insert(
            QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const Outcome result =
            run({ QStringLiteral("-c"),
                    QStringLiteral("exec scopelix-link \"$0\" \"$1\" --saveCSV /dev/null"),
                    work(QStringLiteral("f.pad")), work(QStringLiteral("p.chs")) },
                QStringLiteral("/bin/sh"), env);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
        const QStringList seen = QString::fromUtf8(readBytes(probe)).split(QLatin1Char('\n'));
        ASSERT_GE(seen.size(), 2) << "the formula ran";
        EXPECT_EQ(seen[0], expectedPath);
        EXPECT_EQ(seen[1], QLatin1String(row.factor));
    }
}

TEST_F(Program, DemoTraceRegeneratesByteForByte)
{
    const QString regenerated = work(QStringLiteral("demo.pad"));
    const Outcome result = run({ regenerated }, QStringLiteral(SCOPELIX_DEMO_GENERATOR));
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QByteArray shipped = readBytes(QStringLiteral(SCOPELIX_DEMO_TRACE));
    ASSERT_FALSE(shipped.isEmpty()) << "samples/demo.pad";
    EXPECT_LT(shipped.size(), 100 * 1024);
    EXPECT_TRUE(readBytes(regenerated) == shipped);
}

TEST_F(Program, LoadsBothDataPluginsAndABatchRunConvertsNoCanTrace)
{
    // Without a user no DBC file can be chosen: the trace is refused before it is read (neither
    // through the plug-in nor as text), and there is nothing to export.
    writeText(work(QStringLiteral("trace.trc")), canTrace);
    const Outcome result = run({ work(QStringLiteral("trace.trc")), QStringLiteral("--saveCSV"),
        work(QStringLiteral("can.csv")) });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 2) << result.err.right(2000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("can.csv"))));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("\"libcanplugin.so\"  loaded")))
        << log.left(3000).toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("\"libtestplugin.so\"  loaded")));
}

namespace {

// Waits until done() holds, at most the hang bound.
template <typename Done> bool waitUntil(Done done)
{
    const QDeadlineTimer deadline(hangBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

TEST_F(Program, SecondInstanceHandsOverToTheFirst)
{
    // The server's socket lies in the runtime folder; a short one keeps its path within the
    // system's limit.
    QTemporaryDir runtime(QStringLiteral("/tmp/scopelix-run-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString withStandIn = QStringLiteral(SCOPELIX_PROGRAM_WITH_STANDIN);
    ASSERT_TRUE(QFileInfo(withStandIn).isExecutable()) << withStandIn.toStdString();
    // The instances that stay show their window, which needs a display; those that end (a hand
    // over, an export) run offscreen.
    const VirtualDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "the first instances show their windows on a virtual display: needs Xvfb";
    QProcessEnvironment windowEnv = env;
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    windowEnv.insert(QStringLiteral("DISPLAY"), display.name());
    // The X keyboard library hands strndup a name without its terminating zero, which is fine for
    // strndup but not for the sanitizer's strict string checks.
    windowEnv.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));

    std::vector<std::unique_ptr<QProcess>> running;
    std::map<QProcess*, qint64> pids;
    const auto startIn = [&](const QProcessEnvironment& processEnv, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(processEnv);
        process->setWorkingDirectory(home.filePath(QStringLiteral("work")));
        process->start(withStandIn, arguments);
        EXPECT_TRUE(process->waitForStarted(hangBoundMs));
        pids[process.get()] = process->processId();
        running.push_back(std::move(process));
        return running.back().get();
    };
    const auto start = [&](const QStringList& arguments, bool window = true) {
        return startIn(window ? windowEnv : env, arguments);
    };
    // Each process's log is named by its id, which QProcess forgets once it has ended.
    const auto logOf = [this, &pids](QProcess* process) {
        QFile file(
            home.filePath(QStringLiteral("VIRDAK/Scopelix/Log/Log_%1.log").arg(pids[process])));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto opened = [&](QProcess* process, const QString& connection) {
        return waitUntil([&] {
            return logOf(process).contains(QRegularExpression(QStringLiteral("openPlugin .*")
                + QRegularExpression::escape(connection) + QStringLiteral(".* finished")));
        });
    };

    // An instance without a connection joins no group.
    QProcess* plain = start({});
    ASSERT_TRUE(waitUntil([&] { return logOf(plain).contains(QLatin1String("ScreenGeometry")); }))
        << logOf(plain).toStdString();

    QProcess* first =
        start({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://one") });
    ASSERT_TRUE(opened(first, QStringLiteral("grpc://one"))) << logOf(first).toStdString();

    // A second instance of the same connection hands over and ends without a window.
    const QStringList secondArguments { QStringLiteral("--ZyvConfigConnection"),
        QStringLiteral("grpc://one"), QStringLiteral("--showOnlineIO"), QStringLiteral("t"),
        QStringLiteral("a file.pad") };
    QProcess* second = start(secondArguments, false);
    ASSERT_TRUE(second->waitForFinished(hangBoundMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().right(3000).toStdString();
    const QString handedOver = logOf(second);
    EXPECT_TRUE(handedOver.contains(QLatin1String("Send Message : ") + withStandIn
        + QLatin1Char(' ') + secondArguments.join(QLatin1Char(' '))))
        << handedOver.toStdString();
    EXPECT_FALSE(handedOver.contains(QLatin1String("ScreenGeometry"))) << "no window";
    EXPECT_FALSE(handedOver.contains(QLatin1String("openPlugin")));

    EXPECT_TRUE(waitUntil([&] {
        return logOf(first).contains(QLatin1String("receivedMessage "))
            && logOf(first).contains(QLatin1String("addOnlineIOs "));
    })) << logOf(first).toStdString();
    const QString firstLog = logOf(first);
    EXPECT_TRUE(
        firstLog.contains(withStandIn + QLatin1Char(' ') + secondArguments.join(QLatin1Char(' '))))
        << firstLog.toStdString();
    EXPECT_TRUE(
        firstLog.contains(QRegularExpression(QStringLiteral("addOnlineIOs .*grpc://one.*\\bt\\b"))))
        << firstLog.toStdString();

    // A run that exports with the same connection does its export itself and ends with its
    // status: it hands nothing over, and the first instance stays the group's first, to which the
    // next second instance hands over.
    const QString exported = work(QStringLiteral("connection.csv"));
    QProcess* exporting = start({ QStringLiteral("--ZyvConfigConnection"),
                                    QStringLiteral("grpc://one"), QStringLiteral("--showOnlineIO"),
                                    QStringLiteral("t"), QStringLiteral("--saveCSV"), exported },
        false);
    ASSERT_TRUE(exporting->waitForFinished(hangBoundMs));
    EXPECT_EQ(exporting->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporting->exitCode(), 0)
        << exporting->readAllStandardError().right(3000).toStdString();
    EXPECT_TRUE(exporting->readAllStandardError().isEmpty());
    // The connection's view: the stand-in's time IO "t", without samples, as the quoted header.
    EXPECT_EQ(readBytes(exported), QByteArray("\"t\"\n"));
    EXPECT_FALSE(logOf(exporting).contains(QLatin1String("Send Message")));
    EXPECT_FALSE(logOf(exporting).contains(QLatin1String("Wait for Server")));
    QProcess* third = start({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://one"),
                                QStringLiteral("--showOnlineIO"), QStringLiteral("third") },
        false);
    ASSERT_TRUE(third->waitForFinished(hangBoundMs));
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().right(3000).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return logOf(first).contains(QLatin1String("--showOnlineIO third"));
    })) << logOf(first).toStdString();
    EXPECT_EQ(logOf(first).count(QLatin1String("receivedMessage ")), 2)
        << "the second instance's and the third's: " << logOf(first).toStdString();

    // A second instance on the display hands over as well and shows no window: its terminal gets
    // nothing, and its log stays in its file.
    QProcess* onDisplay = start({ QStringLiteral("--ZyvConfigConnection"),
        QStringLiteral("grpc://one"), QStringLiteral("--showOnlineIO"), QStringLiteral("fourth") });
    ASSERT_TRUE(onDisplay->waitForFinished(hangBoundMs));
    EXPECT_EQ(onDisplay->exitCode(), 0);
    EXPECT_EQ(onDisplay->readAllStandardError(), QByteArray());
    EXPECT_TRUE(logOf(onDisplay).contains(QLatin1String("Send Message : ")))
        << logOf(onDisplay).toStdString();
    EXPECT_FALSE(logOf(onDisplay).contains(QLatin1String("ScreenGeometry"))) << "no window";
    EXPECT_TRUE(waitUntil([&] {
        return logOf(first).contains(QLatin1String("--showOnlineIO fourth"));
    })) << logOf(first).toStdString();

    // A second instance whose display takes the connection and never answers it (a stale
    // forwarding) hands over all the same once the display's time to answer is over: a hand-over
    // needs no display.
    const SilentDisplay silent;
    ASSERT_FALSE(silent.name().isEmpty()) << "no free port for a display";
    QProcessEnvironment silentEnv = windowEnv;
    silentEnv.insert(QStringLiteral("DISPLAY"), silent.name());
    QProcess* unanswered = startIn(silentEnv,
        { QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://one"),
            QStringLiteral("--showOnlineIO"), QStringLiteral("fifth") });
    ASSERT_TRUE(unanswered->waitForFinished(hangBoundMs));
    EXPECT_EQ(unanswered->exitCode(), 0);
    EXPECT_EQ(unanswered->readAllStandardError(), QByteArray());
    EXPECT_TRUE(logOf(unanswered).contains(QLatin1String("Send Message : ")))
        << logOf(unanswered).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return logOf(first).contains(QLatin1String("--showOnlineIO fifth"));
    })) << logOf(first).toStdString();

    // A run that exports with a connection no instance has: its export, as with any other.
    const QString alone = work(QStringLiteral("alone.csv"));
    QProcess* exportingAlone =
        start({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://three"),
                  QStringLiteral("--saveCSV"), alone },
            false);
    ASSERT_TRUE(exportingAlone->waitForFinished(hangBoundMs));
    EXPECT_EQ(exportingAlone->exitCode(), 0)
        << exportingAlone->readAllStandardError().right(3000).toStdString();
    EXPECT_EQ(readBytes(alone), QByteArray("\"t\"\n"));

    // Another connection makes a first instance of its own.
    QProcess* other =
        start({ QStringLiteral("--ZyvConfigConnection"), QStringLiteral("grpc://two") });
    ASSERT_TRUE(opened(other, QStringLiteral("grpc://two"))) << logOf(other).toStdString();
    EXPECT_FALSE(logOf(other).contains(QLatin1String("Wait for Server")));
    for (QProcess* process : { plain, first, other })
        EXPECT_EQ(process->state(), QProcess::Running);

    // The instances are killed: their groups' blocks are removed as the next start would, by
    // attaching once. Qt names the block by the group and the temporary folder.
    const QString version =
        QRegularExpression(QStringLiteral("Scopelix v(\\S+)")).match(firstLog).captured(1);
    ASSERT_FALSE(version.isEmpty());
    for (auto& process : running) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(hangBoundMs);
        }
    }
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(env.value(QStringLiteral("TMPDIR"))));
    for (const char* connection : { "grpc://one", "grpc://two" }) {
        const QByteArray parts = QByteArrayLiteral("SingleApplication") + connection
            + "ScopelixVIRDAKvirdak.com" + version.toUtf8() + QByteArray(user->pw_name);
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(parts, QCryptographicHash::Sha256)
                                    .toBase64()
                                    .replace('/', '_'));
        QSharedMemory block(name);
        EXPECT_TRUE(block.attach()) << "the group of " << connection << " had a block";
        block.detach();
        QSharedMemory gone(name);
        EXPECT_FALSE(gone.attach()) << connection;
    }
    qputenv("TMPDIR", savedTemp);
    // A killed process also leaves the semaphore of its block's lock, which Qt removes only in
    // the process that made it; the killed ones made them (key files "qipc_systemsem_*").
    const QDir temp(env.value(QStringLiteral("TMPDIR")));
    for (const QString& file :
        temp.entryList({ QStringLiteral("qipc_systemsem_*") }, QDir::Files)) {
        const key_t semaphoreKey = ::ftok(QFile::encodeName(temp.filePath(file)).constData(), 'Q');
        const int semaphore = semaphoreKey == -1 ? -1 : ::semget(semaphoreKey, 0, 0);
        if (semaphore != -1)
            ::semctl(semaphore, 0, IPC_RMID);
        QFile::remove(temp.filePath(file));
    }
}

TEST_F(Program, AnOpenWithoutSelectionExportsTheStoredViews)
{
    // The group "chs" as a run that changed its view left it (stored for another file): the
    // value axis with "a" and "b" over "t". A run given no channel selection rebuilds it for the
    // file it opens, so the batch export has a view.
    writeMainFixtures();
    const QString view = QStringLiteral("chs/0_other/");
    store(QStringLiteral("chs/FileName"), work(QStringLiteral("f.pad")));
    store(view + QStringLiteral("XAxis/channel"), QStringLiteral("t"));
    store(view + QStringLiteral("XAxis/function"), QString());
    store(view + QStringLiteral("XAxis/upper"), 0.7);
    store(view + QStringLiteral("XAxis/lower"), 0.0);
    store(view + QStringLiteral("0_YAxis/1_Channel/channel"), QStringLiteral("a"));
    store(view + QStringLiteral("0_YAxis/1_Channel/function"), QString());
    store(view + QStringLiteral("0_YAxis/1_Channel/color"), QStringLiteral("-1"));
    store(view + QStringLiteral("0_YAxis/2_Channel/channel"), QStringLiteral("b"));
    store(view + QStringLiteral("0_YAxis/2_Channel/function"), QString());
    store(view + QStringLiteral("0_YAxis/2_Channel/color"), QStringLiteral("#00ff00"));
    const QByteArray expected =
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b") },
            { sampleTimes, samplesA, samplesB });

    const struct
    {
        const char* name;
        QStringList arguments;
        QString target;
    } rows[] = {
        { "source alone",
            { work(QStringLiteral("f.pad")), QStringLiteral("--saveCSV"),
                work(QStringLiteral("one.csv")) },
            work(QStringLiteral("one.csv")) },
        { "restore",
            { QStringLiteral("--restore"), QStringLiteral("--saveCSV"),
                work(QStringLiteral("two.csv")) },
            work(QStringLiteral("two.csv")) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = run(row.arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.status, 0) << result.err.right(2000).toStdString();
        EXPECT_EQ(readBytes(row.target), expected);
    }
}

// Stored views that name a channel the file opened lacks (they were stored for another file):
// its column reads 0, as a selection file's channel that is not made does, and the run says so.
TEST_F(Program, AStoredViewsChannelThatIsNotMadeIsSaid)
{
    writeMainFixtures();
    const QString view = QStringLiteral("chs/0_other/");
    store(QStringLiteral("chs/FileName"), work(QStringLiteral("other.pad")));
    store(view + QStringLiteral("XAxis/channel"), QStringLiteral("t"));
    store(view + QStringLiteral("XAxis/function"), QString());
    store(view + QStringLiteral("0_YAxis/1_Channel/channel"), QStringLiteral("a"));
    store(view + QStringLiteral("0_YAxis/1_Channel/function"), QString());
    store(view + QStringLiteral("0_YAxis/1_Channel/color"), QStringLiteral("-1"));
    store(view + QStringLiteral("0_YAxis/2_Channel/channel"), QStringLiteral("Gear"));
    store(view + QStringLiteral("0_YAxis/2_Channel/function"), QString());
    store(view + QStringLiteral("0_YAxis/2_Channel/color"), QStringLiteral("-1"));
    const QString target = work(QStringLiteral("stored.csv"));
    const Outcome result =
        run({ work(QStringLiteral("f.pad")), QStringLiteral("--saveCSV"), target });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
        QStringLiteral("Channel Gear of the stored views not made: Message: name 'Gear' is not "
                       "defined\n"));
    EXPECT_EQ(readBytes(target),
        expectedCsv({ QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("Gear") },
            { sampleTimes, samplesA, std::vector<double>(sampleTimes.size(), 0.0) }));
}

TEST_F(Program, ACrashIsLoggedOnceAndReportedByAProcessOfItsOwn)
{
    // A user script that breaks the process the way native code does: a read through a null
    // pointer, and a heap freed twice.
    const QString scripts = home.filePath(QStringLiteral("VIRDAK/Scopelix/Scripts"));
    ASSERT_TRUE(QDir().mkpath(scripts));
    writeText(QDir(scripts).filePath(QStringLiteral("breaker.py")),
        "import ctypes\n\n\n"
        "def nullread(x):\n    ctypes.string_at(0)\n    return x\n\n\n"
        "def freetwice(x):\n    libc = ctypes.CDLL(None)\n    libc.malloc.restype = "
        "ctypes.c_void_p\n"
        "    libc.free.argtypes = [ctypes.c_void_p]\n    block = libc.malloc(48)\n"
        "    libc.free(block)\n    libc.free(block)\n    return x\n");
    writeTrace(work(QStringLiteral("f.pad")), sampleTimes, { { "a", samplesA } });
    const QString crashFolder = home.filePath(QStringLiteral("VIRDAK/Scopelix/Crash Reports"));
    const QString logFolder = home.filePath(QStringLiteral("VIRDAK/Scopelix/Log"));

    const struct
    {
        const char* name;
        const char* function;
        const char* reason;
    } rows[] = {
        { "null pointer", "nullread", "SIGSEGV: Segmentation fault" },
        { "double free", "freetwice", "SIGABRT: Aborted" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(crashFolder).removeRecursively();
        QDir(logFolder).removeRecursively();
        const QString chs = work(QStringLiteral("crash.chs"));
        writeText(chs,
            QByteArray("[YAXIS]\nYAxis1=") + row.function
                + "(a)//broken\n[XAXIS]\nName=t{0,0.7}\nFourier=0\nHistogram=0\n"
                  "Synchronized=0\n");
        QProcessEnvironment env = environment();
        // The sanitizer reports the double free and aborts; the crash handler sees the abort.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
            env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":abort_on_error=1"));
        const Outcome result = run({ work(QStringLiteral("f.pad")), chs,
                                       QStringLiteral("--saveCSV"), work(QStringLiteral("x.csv")) },
            program, env);
        ASSERT_TRUE(result.finished) << "hung";
        EXPECT_EQ(result.status, -1)
            << "ended by its signal: " << result.err.right(2000).toStdString();

        const QStringList logs = QDir(crashFolder).entryList(QDir::Files);
        ASSERT_EQ(logs.size(), 1) << result.err.right(3000).toStdString();
        const QString crashLog = QDir(crashFolder).filePath(logs[0]);
        const QStringList lines = QString::fromUtf8(readBytes(crashLog)).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 5);
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("Scopelix v")));
        EXPECT_EQ(lines[3], QLatin1String(row.reason));

        // The reporting process told the batch run's stderr what the box would say, and wrote
        // its lines into the crashed process's log.
        const QString err = QString::fromLocal8Bit(result.err);
        EXPECT_TRUE(err.contains(QLatin1String("Scopelix Crashed: Sorry, Scopelix has crashed. "
                                               "A log file was written to:  ")
            + crashLog))
            << result.err.right(3000).toStdString();
        const QStringList processLogs =
            QDir(logFolder).entryList({ QStringLiteral("Log_*.log") }, QDir::Files);
        ASSERT_EQ(processLogs.size(), 1) << processLogs.join(QLatin1Char(' ')).toStdString();
        const QString log = logText();
        EXPECT_TRUE(
            log.contains(QLatin1String("[FATAL] Scopelix Crashed\n  Sorry, Scopelix has crashed.")))
            << log.right(3000).toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("openFile ")));
    }
}
