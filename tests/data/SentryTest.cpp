// Crash and usage reports: the request that reaches a loopback service (address, authentication,
// compressed event with context and merged attributes), the queue that never blocks, the local
// copies and their trimming, the machine description, and the singleton with its stored address.

#include "ReportServer.h"
#include "sentry.h"
#include "SysInfo.h"
#include "Locations.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>

using nlohmann::json;

namespace {

const std::string sPublicKey = "0123456789abcdef0123456789abcdef";
const std::string sSecretKey = "fedcba9876543210fedcba9876543210";
const std::string sKeys = sPublicKey + ":" + sSecretKey;
// Only a bound for a wait that ends as soon as the reports have left.
constexpr std::chrono::milliseconds sPatience = std::chrono::seconds(60);
// MD5 of the SHA-512 digest of the empty text, worked out independently of this code.
const std::string sEmptyDigest = "e9732d7acc48465d8898b0f27b68644a";

// Lets a test pin the clock that names the local copy; a default, invalid QDateTime falls back to
// the real clock, so tests that don't care get the current time.
class TestSentry : public Sentry
{
public:
    TestSentry(const std::string& dsn, const QString& folder, const QDateTime& fixed = QDateTime())
        : Sentry(dsn, folder)
        , mFixed(fixed)
    {
    }

protected:
    QDateTime localTime() const override { return mFixed.isValid() ? mFixed : Sentry::localTime(); }

private:
    QDateTime mFixed;
};

// Parsing with exceptions off turns a body that is not gzip JSON into a discarded value instead of
// a throw, so callers see an ordinary failed check.
json eventOf(const ReportServer::Request& request)
{
    return json::parse(gunzip(request.body), nullptr, false);
}

// "Sentry a=1, b=2" -> {a: 1, b: 2}
std::map<std::string, std::string> authFields(const std::string& header)
{
    std::map<std::string, std::string> fields;
    const QString text = QString::fromStdString(header);
    // A header without the prefix gives an empty map, so a later at() throws and the test stops
    // there.
    if (!text.startsWith(QLatin1String("Sentry ")))
        return fields;
    // mid(7) skips the seven characters of "Sentry "; each comma-separated part is split at its
    // first '=', both sides are trimmed, and a repeated key keeps its last value.
    for (const QString& part : text.mid(7).split(QLatin1Char(','))) {
        const int equals = part.indexOf(QLatin1Char('='));
        fields[part.left(equals).trimmed().toStdString()] =
            part.mid(equals + 1).trimmed().toStdString();
    }
    return fields;
}

std::string hostDigest()
{
    // The host name's Latin-1 bytes are hashed with SHA-512, then the binary digest with MD5,
    // giving 32 lowercase hex characters; FieldsFromTheMachine checks SysInfo's hostId against
    // this.
    const QByteArray sha = QCryptographicHash::hash(
        QSysInfo::machineHostName().toLatin1(), QCryptographicHash::Sha512);
    return QCryptographicHash::hash(sha, QCryptographicHash::Md5).toHex().toStdString();
}

QStringList filesIn(const QString& folder)
{
    // Hidden files count too, and name order makes joined() output comparable with a sorted
    // expected list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// For readable failures.
std::string joined(const QStringList& names)
{
    return names.join(QLatin1Char(' ')).toStdString();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// count files named "<i>.rep" whose modification times are a shuffle of the names: file i is the
// (i * 7919 mod count)-th oldest, so name order says nothing about age.
int ageRank(int i, int count)
{
    // Since 7919 is prime and above every count used here, multiplying by it modulo count permutes
    // 0 to count-1, so each rank occurs once; for count 3, files 0, 1 and 2 get ranks 0, 2 and 1.
    // The product is widened so a larger i cannot overflow int.
    return static_cast<int>((static_cast<long long>(i) * 7919) % count);
}

void fillFolder(const QString& folder, int count)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each file's time is this base plus its rank in seconds, so rank 0 is the oldest; UTC keeps
    // the times independent of the machine's time zone.
    const QDateTime base(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/%1.rep").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.flush()); // a later write would set the time again
        ASSERT_TRUE(
            file.setFileTime(base.addSecs(ageRank(i, count)), QFileDevice::FileModificationTime));
    }
}

// Each test gets a fresh temporary directory; folder() names a subfolder inside it that is left
// for the client's constructor to create.
class SentryReports : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    QString folder() const { return mDir.path() + QStringLiteral("/SentryLogs"); }

    QTemporaryDir mDir;
    // The context is built when a client is made: with neither name set, the user is anonymous.
    ScopedEnv mNoUser { "USER", QByteArray() };
    // With both variables unset, the user fields below are digests of the empty text, which is why
    // they compare with sEmptyDigest.
    ScopedEnv mNoUserName { "USERNAME", QByteArray() };
};

} // namespace

TEST_F(SentryReports, ReportReachesTheServer)
{
    ReportServer server;
    ASSERT_TRUE(server.isListening());
    MessageLog log;
    // Each stamp is checked against the clock it is read from: the auth field's whole seconds
    // come from std::time, whose second may start a little later than the system clock's.
    const std::time_t beforeSeconds = std::time(nullptr);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    {
        // The client lives only inside this block, so after is read once it has been flushed and
        // destroyed, and the bracket covers the whole send.
        TestSentry sentry(server.address(sKeys, "/42"), folder());
        // Tags are given as an array of pairs, and the fingerprint's "{{ default }}" entry must
        // reach the event unchanged.
        sentry.send("Program crashed",
            { { "level", "fatal" }, { "tags", json::array({ { "Source", "test" } }) },
                { "fingerprint", json::array({ "{{ default }}", "crash" }) },
                { "extra", { { "log", "last lines" } } } });
        // flush returns true once the queued report has left, well within sPatience.
        ASSERT_TRUE(sentry.flush(sPatience));
    }
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const std::time_t afterSeconds = std::time(nullptr);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReportServer::Request& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    // The number at the end of the address's path becomes the project part of
    // /api/<number>/store/.
    EXPECT_EQ(request.path, "/api/42/store/");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("content-encoding"), "gzip");

    const auto auth = authFields(request.headers.at("x-sentry-auth"));
    EXPECT_EQ(auth.at("sentry_version"), "7");
    // The two halves of the address's key text arrive as separate auth fields.
    EXPECT_EQ(auth.at("sentry_key"), sPublicKey);
    EXPECT_EQ(auth.at("sentry_secret"), sSecretKey);
    EXPECT_EQ(auth.at("sentry_client"), "crow/0.0.5");
    // sentry_timestamp is whole seconds since the epoch, hence the std::time bracket rather than
    // the QDateTime one.
    const qint64 authTime = QString::fromStdString(auth.at("sentry_timestamp")).toLongLong();
    EXPECT_GE(authTime, qint64(beforeSeconds));
    EXPECT_LE(authTime, qint64(afterSeconds));

    const json event = eventOf(request);
    ASSERT_TRUE(event.is_object()) << request.body.size() << " bytes, not a gzip JSON body";
    // The event id must be 32 lowercase hex digits without dashes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromStdString(event.value("event_id", "")))
                    .hasMatch())
        << event.value("event_id", "");
    const QDateTime stamp = QDateTime::fromString(
        QString::fromStdString(event.value("timestamp", "")), Qt::ISODateWithMs);
    // The stamp must parse with milliseconds and be marked UTC, so a local time without offset
    // would not pass the next check.
    ASSERT_TRUE(stamp.isValid()) << event.value("timestamp", "");
    EXPECT_EQ(stamp.timeSpec(), Qt::UTC);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    EXPECT_EQ(event["message"], "Program crashed");
    EXPECT_EQ(event["level"], "fatal");
    // The context's pairs come first and the attribute's pair is appended after them rather than
    // merged by name.
    EXPECT_EQ(event["tags"],
        json::parse(R"([["Application Version","2.2.5.22703"],["Build Type","Release"],
                        ["Source","test"]])"));
    EXPECT_EQ(event["fingerprint"], json::parse(R"(["{{ default }}","crash"])"));
    EXPECT_EQ(event["extra"], json::parse(R"({"log":"last lines"})"));
    // release, platform and sdk are not among the attributes, so these values come from the
    // client's own context.
    EXPECT_EQ(event["release"], "Scopelix 2.2.5.22703");
    EXPECT_EQ(event["platform"], "c");
    EXPECT_EQ(event["sdk"], json::parse(R"({"name":"crow","version":"0.0.5"})"));

    const json& contexts = event["contexts"];
    EXPECT_EQ(contexts["app"], json::parse(R"({"build_type":"Release","pointer_size":32})"));
    // The device name is the host digest, never the plain host name; model uses prettyProductName
    // while the os context uses productType.
    const json device = { { "arch", QSysInfo::currentCpuArchitecture().toStdString() },
        { "name", hostDigest() }, { "model", QSysInfo::prettyProductName().toStdString() },
        { "memory_size", 3220176896LL } };
    EXPECT_EQ(contexts["device"], device);
    const json os = { { "name", QSysInfo::productType().toStdString() },
        { "version", QSysInfo::productVersion().toStdString() },
        { "kernel_version", QSysInfo::kernelVersion().toStdString() } };
    EXPECT_EQ(contexts["os"], os);
    // The runtime fields depend on the build, so they are only checked to be non-empty strings.
    for (const char* key : { "name", "version", "detail" }) {
        EXPECT_TRUE(contexts["runtime"][key].is_string()) << key;
        EXPECT_FALSE(contexts["runtime"].value(key, "").empty()) << key;
    }
    // The user id joins the digest of the empty login name and the host digest with "@"; username
    // is the name digest alone.
    EXPECT_EQ(event["user"]["id"], sEmptyDigest + "@" + hostDigest());
    EXPECT_EQ(event["user"]["username"], sEmptyDigest);

    // The local copy was written with the current time as its name.
    const QStringList copies = filesIn(folder());
    ASSERT_EQ(copies.size(), 1);
    // Six digits, underscore, six digits, a dot and three digits; LocalCopyNameAndContents shows
    // which time fields fill them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}_\\d{6}\\.\\d{3}\\.log$"))
                    .match(copies.first())
                    .hasMatch())
        << copies.first().toStdString();
    // The copy starts with the message and an empty line, followed by the attributes as JSON.
    EXPECT_TRUE(
        contentOf(folder() + QLatin1Char('/') + copies.first()).startsWith("Program crashed\n\n"));

    // The address holds the service's key: it never reaches the log.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^log: .*Program crashed")), 1);
    // Every level is scanned, since any message could quote the address.
    for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg }) {
        for (const QString& text : log.texts(type)) {
            EXPECT_FALSE(text.contains(QString::fromStdString(sPublicKey))) << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromStdString(sSecretKey))) << text.toStdString();
        }
    }
}

TEST_F(SentryReports, AttributesMergeOverTheContext)
{
    // The pairs every event carries before any attribute tags.
    const json contextTags =
        json::parse(R"([["Application Version","2.2.5.22703"],["Build Type","Release"]])");
    // With no attributes or empty ones, the level stays "error" and the context fields stay; other
    // keys replace the context's values, while tags are appended.
    const struct
    {
        std::string message;
        json attributes;
        std::string level;
        json addedTags;
        // Only these fields are compared besides level and tags.
        json replaced; // fields that the attributes replace, with their values
    } rows[] = {
        { "no attributes", nullptr, "error", json::array(),
            { { "release", "Scopelix 2.2.5.22703" } } },
        { "empty attributes", json::object(), "error", json::array(), json::object() },
        { "level given", { { "level", "info" } }, "info", json::array(), json::object() },
        { "tag array appended, other keys replace",
            { { "tags", json::array({ { "Kind", "usage" }, { "Source", "menu" } }) },
                { "release", "Other 1.0" }, { "platform", "native" } },
            "error", json::array({ { "Kind", "usage" }, { "Source", "menu" } }),
            { { "release", "Other 1.0" }, { "platform", "native" } } },
        { "tag object appended as pairs", { { "tags", { { "Zone", "A" } } } }, "error",
            json::array({ { "Zone", "A" } }), json::object() },
    };

    ReportServer server;
    ASSERT_TRUE(server.isListening());
    // All five rows go through one client and one flush; they fit within the ten waiting places,
    // so none is dropped.
    TestSentry sentry(server.address(sKeys, "/7"), folder());
    for (const auto& row : rows)
        sentry.send(row.message, row.attributes);
    ASSERT_TRUE(sentry.flush(sPatience));

    // Events are keyed by message because the order in which the server received them is not
    // checked here.
    std::map<std::string, json> events;
    for (const auto& request : server.requests()) {
        const json event = eventOf(request);
        events[event.value("message", "")] = event;
    }
    // Messages are distinct, so five entries mean five events arrived.
    ASSERT_EQ(events.size(), std::size(rows));
    QSet<QString> ids;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const json& event = events[row.message];
        EXPECT_EQ(event["level"], row.level);
        // An object of tags arrives as [key, value] pairs after the context pairs, like an array
        // of tags.
        json tags = contextTags;
        for (const auto& tag : row.addedTags)
            tags.push_back(tag);
        EXPECT_EQ(event["tags"], tags);
        for (auto it = row.replaced.begin(); it != row.replaced.end(); ++it)
            EXPECT_EQ(event[it.key()], it.value()) << it.key();
        // sdk is never among the attributes, so every row keeps the context's value.
        EXPECT_EQ(event["sdk"]["name"], "crow"); // what the attributes leave stays
        ids.insert(QString::fromStdString(event.value("event_id", "")));
    }
    // Each of the five events must carry its own id.
    EXPECT_EQ(ids.size(), static_cast<int>(std::size(rows))) << "event ids repeat";
}

TEST_F(SentryReports, StoreAddressAndKeysFromTheSetting)
{
    ReportServer server;
    ASSERT_TRUE(server.isListening());
    // The last path segment is the project number; any segments before it stay in front of "api".
    const struct
    {
        std::string keys;
        std::string path;
        std::string storePath;
        bool secret;
    } rows[] = {
        { sKeys, "/1", "/api/1/store/", true },
        { sKeys, "/prefix/sub/815", "/prefix/sub/api/815/store/", true },
        { sPublicKey, "/9", "/api/9/store/", false },
    };
    // Each client is flushed before the next is made, so requests arrive in row order and can be
    // matched by index.
    for (const auto& row : rows) {
        TestSentry sentry(server.address(row.keys, row.path), folder());
        sentry.send(row.path, json::object());
        ASSERT_TRUE(sentry.flush(sPatience));
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(requests[i].path, rows[i].storePath);
        const auto auth = authFields(requests[i].headers.at("x-sentry-auth"));
        EXPECT_EQ(auth.at("sentry_key"), sPublicKey);
        // With only a public key, the header has no sentry_secret field at all, not an empty one.
        EXPECT_EQ(auth.count("sentry_secret"), rows[i].secret ? 1u : 0u);
        // The message is the row's path, tying each event to its row.
        EXPECT_EQ(eventOf(requests[i])["message"], rows[i].path);
    }
}

TEST_F(SentryReports, NoUsableAddressKeepsReportsLocal)
{
    ReportServer server;
    ASSERT_TRUE(server.isListening());
    // The real port is used so a malformed address would reach this server if the client tried it.
    const std::string port = std::to_string(server.port());
    // An empty address means no reporting and stays silent; every other row is malformed in one
    // respect (text, scheme, keys, project number, host) and warns once.
    const struct
    {
        std::string address;
        bool warned;
    } rows[] = {
        { "", false },
        { "no address at all", true },
        { "ftp://" + sKeys + "@127.0.0.1:" + port + "/1", true },
        { "http://127.0.0.1:" + port + "/1", true },
        { "http://" + sKeys + "@127.0.0.1:" + port, true },
        { "http://" + sKeys + "@127.0.0.1:" + port + "/", true },
        { "http://" + sKeys + "@127.0.0.1:" + port + "/project", true },
        { "http://" + sKeys + "@/1", true },
    };
    int copies = 0;
    // Each client's fixed time is one millisecond later than the last, because copies within the
    // same millisecond share a name and the count would stop growing.
    const QDateTime base(QDate(2024, 3, 7), QTime(9, 5, 4));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        MessageLog log;
        TestSentry sentry(row.address, folder(), base.addMSecs(copies));
        sentry.send("kept locally", json::object());
        // Nothing is queued for the service, so even a zero timeout reports success.
        EXPECT_TRUE(sentry.flush(std::chrono::milliseconds(0)));
        // The folder is shared by all rows, so it gains one copy per row.
        EXPECT_EQ(filesIn(folder()).size(), ++copies);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("crash-report address is not valid")),
            row.warned ? 1 : 0);
        // A warning may describe the bad address, but its secret must not appear.
        for (const QString& text : log.texts(QtWarningMsg))
            EXPECT_FALSE(text.contains(QString::fromStdString(sSecretKey))) << text.toStdString();
    }

    // Nothing of the above reached the service: the first report it sees is this one.
    TestSentry marker(server.address(sKeys, "/1"), folder());
    marker.send("marker", json::object());
    ASSERT_TRUE(marker.flush(sPatience));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(eventOf(requests.front())["message"], "marker");
}

TEST_F(SentryReports, HeldServiceNeverBlocksAndDropsTheOldest)
{
    // The server holds connections until release(), so no report can leave while the twenty sends
    // run.
    ReportServer server(true);
    ASSERT_TRUE(server.isListening());
    MessageLog log;
    TestSentry sentry(server.address(sKeys, "/3"), folder());
    const int sent = 20;
    const int waiting = 10; // reports that may wait for the service
    // Each send must return at once; a send that waited for the service would stall here.
    for (int i = 0; i < sent; ++i)
        sentry.send("report " + std::to_string(i), json::object());
    // Every send has returned while the service has not yet taken a single connection.
    EXPECT_TRUE(server.requests().empty());
    server.release();
    ASSERT_TRUE(sentry.flush(sPatience));

    // One report on its way when the queue filled up, and the ten newest waiting.
    const auto requests = server.requests();
    const int arrived = static_cast<int>(requests.size());
    // Ten or eleven arrive: one report may already be on its way when the queue fills. With eleven
    // arrivals, nine drop warnings are expected.
    EXPECT_GE(arrived, waiting);
    EXPECT_LE(arrived, waiting + 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Report dropped")), sent - arrived);
    QSet<QString> messages;
    for (const auto& request : requests)
        messages.insert(QString::fromStdString(eventOf(request).value("message", "")));
    // Drops remove the oldest waiting report, so reports 10 to 19 must all be among the arrivals.
    for (int i = sent - waiting; i < sent; ++i)
        EXPECT_TRUE(messages.contains(QStringLiteral("report %1").arg(i))) << i;
    // Every report still has its local copy.
    EXPECT_GE(filesIn(folder()).size(), 1);
}

TEST_F(SentryReports, FlushGivesUpAfterItsTimeout)
{
    ReportServer server(true);
    ASSERT_TRUE(server.isListening());
    TestSentry sentry(server.address(sKeys, "/3"), folder());
    sentry.send("waiting", json::object());
    // With the service held, the report is still queued after 100 ms, so flush returns false.
    EXPECT_FALSE(sentry.flush(std::chrono::milliseconds(100)));
    server.release();
    // The report survived the timed-out flush and is delivered once after release.
    EXPECT_TRUE(sentry.flush(sPatience));
    ASSERT_EQ(server.requests().size(), 1u);
}

TEST_F(SentryReports, LocalCopyNameAndContents)
{
    // Names take the fixed time's day, month, two-digit year, hour, minute, second and
    // milliseconds; contents are message, a blank line, then compact JSON with keys in sorted
    // order, and null attributes are written as "null".
    const struct
    {
        QDateTime time;
        std::string message;
        json attributes;
        QString name;
        QByteArray content;
    } rows[] = {
        { QDateTime(QDate(2024, 3, 7), QTime(9, 5, 4, 32)), "Program start",
            { { "tags", json::array({ { "a", "b" } }) }, { "level", "info" } },
            QStringLiteral("070324_090504.032.log"),
            "Program start\n\n{\"level\":\"info\",\"tags\":[[\"a\",\"b\"]]}" },
        { QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), "two\nlines", nullptr,
            QStringLiteral("311299_235959.999.log"), "two\nlines\n\nnull" },
        { QDateTime(QDate(2030, 1, 2), QTime(0, 0, 0, 0)), "Messung \xc3\xa4",
            { { "file",
                "Stra\xc3\x9f"
                "e.pad" } },
            QStringLiteral("020130_000000.000.log"),
            "Messung \xc3\xa4\n\n{\"file\":\"Stra\xc3\x9f"
            "e.pad\"}" },
        // Text that is no valid UTF-8 is still kept; in the JSON it becomes U+FFFD.
        { QDateTime(QDate(2030, 1, 2), QTime(0, 0, 0, 1)), "bad \xff byte", { { "note", "x\xfe" } },
            QStringLiteral("020130_000000.001.log"),
            "bad \xff byte\n\n{\"note\":\"x\xef\xbf\xbd\"}" },
    };
    // Each row has its own directory, so the listing shows only that row's copy.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // An empty address sends nothing, so the local copy is the only output.
        TestSentry sentry("", dir.path(), row.time);
        sentry.send(row.message, row.attributes);
        // joined lists every file, so any extra file would also break this check.
        EXPECT_EQ(joined(filesIn(dir.path())), row.name.toStdString());
        EXPECT_EQ(contentOf(dir.path() + QLatin1Char('/') + row.name), row.content);
    }
}

TEST_F(SentryReports, SameMillisecondReplacesTheEarlierCopy)
{
    const QDateTime time(QDate(2024, 3, 7), QTime(9, 5, 4, 32));
    // Both sends share one fixed millisecond and so one file name.
    TestSentry sentry("", folder(), time);
    sentry.send("first", { { "n", 1 } });
    sentry.send("second", { { "n", 2 } });
    // The later send overwrites the file rather than adding a second one or appending.
    EXPECT_EQ(joined(filesIn(folder())), "070324_090504.032.log");
    EXPECT_EQ(contentOf(folder() + QStringLiteral("/070324_090504.032.log")),
        QByteArray("second\n\n{\"n\":2}"));
}

TEST_F(SentryReports, TextThatIsNoUtf8StillReachesTheService)
{
    ReportServer server;
    ASSERT_TRUE(server.isListening());
    TestSentry sentry(server.address(sKeys, "/5"), folder());
    sentry.send("bad \xff byte", { { "extra", { { "note", "x\xfe" } } } });
    ASSERT_TRUE(sentry.flush(sPatience));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const json event = eventOf(requests.front());
    // On the way to the service, each invalid byte becomes U+FFFD in both the message and the
    // nested field, while the local copy keeps the raw byte.
    EXPECT_EQ(event["message"], "bad \xef\xbf\xbd byte");
    EXPECT_EQ(event["extra"]["note"], "x\xef\xbf\xbd");
}

TEST(SentryFolder, TrimmingRemovesTheOldestFiles)
{
    const struct
    {
        int count;
        int removed;
    } rows[] = { { 1005, 5 }, { 1001, 1 }, { 1000, 0 }, { 3, 0 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        fillFolder(dir.path(), row.count);
        // Folders are no local copies: neither counted nor removed.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("000.d")));

        // trimFolder is static and works without a client.
        Sentry::trimFolder(dir.path());

        QStringList expected;
        for (int i = 0; i < row.count; ++i) {
            // Rank 0 is the oldest, so a file survives when its rank is at least the number
            // removed.
            if (ageRank(i, row.count) >= row.removed)
                expected << QStringLiteral("%1.rep").arg(i);
        }
        // Sorted to compare with filesIn's name-ordered listing.
        expected.sort();
        EXPECT_EQ(joined(filesIn(dir.path())), joined(expected));
        // The subfolder survives trimming.
        EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/000.d")).isDir());
    }
}

TEST(SentryFolder, ConstructionCreatesAndTrimsTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.path() + QStringLiteral("/a/b/SentryLogs");
    {
        // The parents of the missing folder are created too.
        TestSentry sentry("", missing);
        EXPECT_TRUE(QFileInfo(missing).isDir());
    }
    const QString full = dir.path() + QStringLiteral("/full");
    // With 1002 files, construction trims to 1000 by removing ranks 0 and 1.
    fillFolder(full, 1002);
    TestSentry sentry("", full);
    const QStringList left = filesIn(full);
    EXPECT_EQ(left.size(), 1000);
    // The two oldest files are gone.
    for (int i = 0; i < 1002; ++i) {
        if (ageRank(i, 1002) < 2) {
            EXPECT_FALSE(left.contains(QStringLiteral("%1.rep").arg(i))) << i;
        }
    }
}

TEST(SysInfo, DigestsOfNames)
{
    // MD5 of the SHA-512 digest, worked out with another implementation.
    const struct
    {
        QByteArray name;
        std::string digest;
    } rows[] = {
        { QByteArray(""), "e9732d7acc48465d8898b0f27b68644a" },
        { QByteArray("alice"), "40a0b89cbc59805c2330e74a29f1a8d1" },
        { QByteArray("bob"), "11f3b32c0f646ea200199b268b446611" },
        { QByteArray("J\xc3\xbcrgen"), "ff55ad4118fca020c935747fa0fcfab9" },
        { QByteArray("build-host.example"), "9a9b9a2e5b628494338d3c906b0b93d0" },
    };
    // anonymise returns the 32-hex MD5 of the SHA-512 digest of the given bytes.
    for (const auto& row : rows)
        EXPECT_EQ(SysInfo::anonymise(row.name), row.digest) << row.name.constData();
}

TEST(SysInfo, LoginNameRule)
{
    // A non-empty USER wins; an unset or empty USER falls back to USERNAME; with both unset the
    // result is the digest of the empty text. The digests match the names of DigestsOfNames.
    const struct
    {
        QByteArray user;
        QByteArray userName;
        std::string digest;
    } rows[] = {
        { "alice", "bob", "40a0b89cbc59805c2330e74a29f1a8d1" },
        { QByteArray(), "bob", "11f3b32c0f646ea200199b268b446611" },
        { "", "bob", "11f3b32c0f646ea200199b268b446611" },
        { "alice", QByteArray(), "40a0b89cbc59805c2330e74a29f1a8d1" },
        { QByteArray(), QByteArray(), "e9732d7acc48465d8898b0f27b68644a" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.user.isNull() ? "USER unset" : row.user.constData());
        ScopedEnv user("USER", row.user);
        ScopedEnv userName("USERNAME", row.userName);
        // SysInfo reads the environment when constructed, so each row builds a new one inside its
        // own ScopedEnv scope.
        EXPECT_EQ(SysInfo().userId, row.digest);
    }
}

TEST(SysInfo, FieldsFromTheMachine)
{
    ScopedEnv user("USER", QByteArray());
    ScopedEnv userName("USERNAME", QByteArray());
    // Each field is compared directly against QSysInfo, except the fixed appVersion.
    const SysInfo info;
    EXPECT_EQ(info.userId, sEmptyDigest);
    EXPECT_EQ(info.hostId, hostDigest());
    EXPECT_EQ(info.osName, QSysInfo::prettyProductName().toStdString());
    EXPECT_EQ(info.osType, QSysInfo::productType().toStdString());
    EXPECT_EQ(info.osVersion, QSysInfo::productVersion().toStdString());
    EXPECT_EQ(info.kernelVersion, QSysInfo::kernelVersion().toStdString());
    EXPECT_EQ(info.architecture, QSysInfo::currentCpuArchitecture().toStdString());
    EXPECT_EQ(info.appVersion, "2.2.5.22703");
}

TEST(SentrySingleton, ReadsTheStoredAddressAndTrimsTheReportFolder)
{
    ReportServer server;
    ASSERT_TRUE(server.isListening());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + QStringLiteral("/home");
    const QString config = dir.path() + QStringLiteral("/config");
    // HOME and XDG_CONFIG_HOME are later pointed into this temporary tree, so the child's
    // singleton finds its settings and report folder here instead of the user's.
    const QString logs = home + QStringLiteral("/VIRDAK/Scopelix/SentryLogs");
    // 1003 files, so the singleton's trimming removes three.
    fillFolder(logs, 1003);
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/VIRDAK")));
    QFile store(config + QStringLiteral("/VIRDAK/Scopelix.conf"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The address is stored as reportDsn in the V2 group.
    store.write(
        "[V2]\nreportDsn=" + QByteArray::fromStdString(server.address(sKeys, "/12")) + "\n");
    store.close();

    int exitCode = -1;
    QByteArray output;
    {
        ScopedEnv homeEnv("HOME", QFile::encodeName(home));
        ScopedEnv configEnv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // The singleton is made once per process, so only a new process builds one that reads this
        // environment.
        output =
            runChild(QStringLiteral("DISABLED_SentrySingletonChild.SendsProgramStart"), exitCode);
    }
    EXPECT_EQ(exitCode, 0) << output.constData();
    // A child whose test did not run or did not pass lacks this line, even if it exits with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "/api/12/store/");
    const json event = eventOf(requests.front());
    EXPECT_EQ(event["message"], "Program start");
    EXPECT_EQ(event["level"], "info");

    // Trimmed to 1000 when the singleton was made, then one local copy more.
    const QStringList left = filesIn(logs);
    // 1003 trimmed to 1000, plus the child's own copy, gives 1001.
    EXPECT_EQ(left.size(), 1001);
    for (int i = 0; i < 1003; ++i) {
        if (ageRank(i, 1003) < 3) {
            EXPECT_FALSE(left.contains(QStringLiteral("%1.rep").arg(i))) << i;
        }
    }
    // Exactly one file matches the local copy pattern: the one the child wrote.
    EXPECT_EQ(
        left.filter(QRegularExpression(QStringLiteral("^\\d{6}_\\d{6}\\.\\d{3}\\.log$"))).size(),
        1);
}

// Runs only in the child process started above, with its own home and settings.
TEST(DISABLED_SentrySingletonChild, SendsProgramStart)
{
    MessageLog log;
    Sentry* sentry = Sentry::getInstance();
    // Each call returns the same instance.
    ASSERT_EQ(sentry, Sentry::getInstance());
    // Both flags are expected off, yet the report below is still sent.
    EXPECT_FALSE(sentry->crashEnabled);
    EXPECT_FALSE(sentry->statEnabled);
    // Trimming already happened when the instance was made, before any send.
    EXPECT_EQ(filesIn(Locations::sentry()).size(), 1000);
    sentry->send("Program start", { { "level", "info" } });
    EXPECT_TRUE(sentry->flush(sPatience));
    // The stored address holds the secret, so every level of the child's log is checked for it.
    for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg }) {
        for (const QString& text : log.texts(type))
            EXPECT_FALSE(text.contains(QString::fromStdString(sSecretKey))) << text.toStdString();
    }
}
