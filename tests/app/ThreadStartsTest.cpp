// The places of the program that start threads, where the system starts none of them or only the
// first (as under a small process limit, through common/ThreadStarts.cpp): each does its work on
// the threads that did start or on its caller's and gives what it gives with every thread, and
// none ends the process or waits for ever. Qt's own pool waits for ever for a thread that did not
// start: the pictures the program draws and writes never reach it.

#include "AppTestSupport.h"
#include "ThreadStarts.h"

#include "ComposedPicture.h"
#include "Controller.h"
#include "DataCsv.h"
#include "SideBySide.h"
#include "TraceText.h"
#include "WorkerRun.h"
#include "sentry.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// The rows of the samples below: a trace text of them takes several blocks of formatting, and a
// delimited text of them several chunks of parsing.
constexpr int kRows = 300000;

double column(int k, int row)
{
    return k == 0 ? row : k == 1 ? row % 100 : row % 7;
}

// Lines "i,i % 100,i % 7" under the header "t,Speed,Current", with each field in quote when
// quoted, as integers read and written.
QByteArray rowsText(bool quoted, const char* header)
{
    QByteArray text(header);
    const QByteArray quote = quoted ? QByteArray("\"") : QByteArray();
    for (int i = 0; i < kRows; ++i) {
        for (int k = 0; k < 3; ++k) {
            text += quote + QByteArray::number(qlonglong(column(k, i))) + quote;
            text += k < 2 ? ',' : '\n';
        }
    }
    return text;
}

// A client whose reports go nowhere: its address is valid, its service never listens.
class NowhereSentry : public Sentry
{
public:
    explicit NowhereSentry(const QString& folder)
        : Sentry("http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1", folder)
    {
    }
};

struct Place
{
    const char* name;
    // Does the work of the place and checks what it gives.
    std::function<void()> run;
    // The threads the work asks for at once, each time it runs; 0 where one of the process may
    // serve it already.
    int asks;
};

void writeTraceTextOnWorkers()
{
    TraceColumns columns;
    columns.names << QStringLiteral("t") << QStringLiteral("Speed") << QStringLiteral("Current");
    for (int k = 0; k < 3; ++k) {
        std::vector<double> values(kRows);
        for (int i = 0; i < kRows; ++i)
            values[std::size_t(i)] = column(k, i);
        columns.values.push_back(std::make_shared<const std::vector<double>>(std::move(values)));
    }
    columns.endRow = kRows;
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    writeTraceText(buffer, columns, TraceFormat {}, 4);
    const QByteArray expected = rowsText(true, "\"t\",\"Speed\",\"Current\"\n");
    EXPECT_TRUE(buffer.data() == expected)
        << buffer.data().size() << " bytes, " << expected.size() << " expected";
}

void partsSideBySide()
{
    std::vector<std::atomic<int>> done(64);
    runSideBySide(done.size(), [&](std::size_t i) { ++done[i]; });
    for (std::size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i].load(), 1) << i;
}

void readDelimitedText()
{
    const std::string text = rowsText(false, "t,Speed,Current\n").toStdString();
    std::istringstream stream(text);
    DataCsv csv;
    csv.setParseThreads(4);
    MessageLog log;
    csv.init(&stream);
    csv.open(QStringLiteral("rows"));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty())
        << log.texts(QtCriticalMsg).join(QLatin1Char('\n')).toStdString();
    const char* names[] = { "t", "Speed", "Current" };
    for (int k = 0; k < 3; ++k) {
        const QSharedPointer<MyIO> io = csv.getIO(QLatin1String(names[k]));
        ASSERT_TRUE(io) << names[k];
        const std::vector<double> values = io->getArray();
        ASSERT_EQ(values.size(), std::size_t(kRows)) << names[k];
        int wrong = 0;
        for (int i = 0; i < kRows; ++i)
            wrong += values[std::size_t(i)] == column(k, i) ? 0 : 1;
        EXPECT_EQ(wrong, 0) << names[k];
    }
}

void runJobBehindItsDialog(int allowed)
{
    WorkerRun::Options options;
    options.label = QStringLiteral("Working");
    options.cancelText = QStringLiteral("Abort");
    WorkerRun run(options);
    std::atomic<int> runs { 0 };
    QThread* ranOn = nullptr;
    const WorkerRun::Outcome outcome = run.run([&] {
        ++runs;
        ranOn = QThread::currentThread();
    });
    EXPECT_EQ(outcome, WorkerRun::Outcome::Finished);
    EXPECT_EQ(runs.load(), 1);
    // Without a thread of its own the job ran on the caller's.
    EXPECT_EQ(ranOn == QThread::currentThread(), allowed == 0);
    EXPECT_FALSE(run.isRunning());
}

void sendAReport()
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    NowhereSentry sentry(folder.path());
    sentry.send("a report", nlohmann::json::object());
    // Kept locally whatever becomes of sending it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

// Qt's pool would take the conversions and scalings of large images on threads of its own: a
// thread of it that did not start is waited for without end. The pool starts empty here, so a
// picture that reached it would ask for a thread. (Writing the picture: the batch run under a
// process limit, in the program's tests.)
void composeAPicture()
{
    QThreadPool::globalInstance()->waitForDone();
    QPixmap view(1920, 1080);
    view.fill(Qt::darkCyan);
    const QPixmap picture = ComposedPicture::compose({ view }, QStringLiteral("Title"),
        QStringLiteral("Date"), QStringLiteral("comment"), QFont());
    ASSERT_EQ(picture.size(), QSize(1920, 1080 + 100));
    const QImage image = picture.toImage();
    // The logo, 70 high, at the right edge of the header.
    int opaque = 0;
    for (int y = 15; y < 85; ++y) {
        for (int x = 1920 - 200; x < 1920; ++x)
            opaque += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(image.pixelColor(0, 100 + 540), QColor(Qt::darkCyan));
}

// The empty plot area shows the logo through its style sheet.
void drawTheLogoOfTheEmptyPlotArea()
{
    QThreadPool::globalInstance()->waitForDone();
    QPixmapCache::clear();
    QWidget area;
    area.setStyleSheet(Controller::logoStyleSheet());
    area.resize(600, 400);
    const QImage image = area.grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    int logo = 0;
    for (int y = 120; y < 280; ++y) {
        for (int x = 140; x < 460; ++x)
            logo += image.pixelColor(x, y) != background ? 1 : 0;
    }
    EXPECT_GT(logo, 0);
}

} // namespace

TEST(ThreadStarts, EveryPlaceWorksWithTheThreadsItGets)
{
    // Each place takes seconds, also under the sanitizers and with no thread of its own.
    ThreadStarts::Watch watch(std::chrono::minutes(5));
    for (const int allowed : { 0, 1 }) {
        const std::vector<Place> places = {
            { "trace text formatted on workers", writeTraceTextOnWorkers, 4 },
            { "parts side by side", partsSideBySide, QThread::idealThreadCount() - 1 },
            { "delimited text parsed on helpers", readDelimitedText, 4 },
            { "a job behind its dialog", [allowed] { runJobBehindItsDialog(allowed); }, 1 },
            { "a report to send", sendAReport, 1 },
            { "a picture composed", composeAPicture, 0 },
            { "the logo of the empty plot area", drawTheLogoOfTheEmptyPlotArea, 0 },
        };
        for (const Place& place : places) {
            const std::string name =
                std::string(place.name) + ", threads allowed: " + std::to_string(allowed);
            SCOPED_TRACE(name);
            const ThreadStarts::Watch::Running running = watch.place(name);
            const ThreadStarts::Limit limit(allowed);
            place.run();
            if (place.asks > allowed) {
                EXPECT_GT(limit.refused(), 0) << "no thread was refused";
            }
        }
    }
}
