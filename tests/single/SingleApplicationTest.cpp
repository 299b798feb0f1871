// The single-instance application without other processes: the block name, the block's
// checksum and layout, the connection message, and this process as the primary of a group of
// its own reading connections that the tests write byte by byte.

#include "SingleTestSupport.h"

#include "Locations.h"
#include "SingleApplication/SingleApplication.h"
#include "SingleApplication/SingleApplication_p.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cstddef>
#include <functional>
#include <vector>

using namespace single;

namespace {

// Casts without a check, so every test here needs the process's application object to be a
// SingleApplication.
SingleApplication* application()
{
    return static_cast<SingleApplication*>(QCoreApplication::instance());
}

// Each row's block name is computed twice, by SingleApplicationPrivate::blockName and by the
// support helper blockNameOf, and the two must agree; the mode is an int bit mask cast to
// SingleApplication::Options.
TEST(SingleBlockName, AgainstASecondComputation)
{
    struct Row
    {
        const char* name;
        SingleApplicationPrivate::NameParts parts;
        int mode;
    };
    const SingleApplicationPrivate::NameParts base { QStringLiteral("grpc://10.1.1.1:50051"),
        QStringLiteral("Scopelix"), QStringLiteral("VIRDAK"), QStringLiteral("virdak.com"),
        QStringLiteral("2.2.5.22703"), QStringLiteral("/Opt/Scopelix/scopelix"),
        QStringLiteral("root") };
    // Copies base and applies one change, so each row differs from base only in the fields its
    // lambda touches.
    auto with = [&base](const std::function<void(SingleApplicationPrivate::NameParts&)>& change) {
        SingleApplicationPrivate::NameParts parts = base;
        change(parts);
        return parts;
    };
    const std::vector<Row> rows {
        { "all parts", base, 0 },
        { "the program's mode", base, 1 | 4 | 16 },
        { "user scope", base, 1 },
        { "no version", base, 8 },
        { "no path", base, 16 },
        { "no version nor path, user", base, 1 | 8 | 16 },
        { "other key",
            with([](auto& p) { p.key = QStringLiteral("grpc://10.1.1.2:50051"); }), 1 | 4 | 16 },
        { "umlauts in key and user", with([](auto& p) {
              p.key = QStringLiteral("grpc://h\u00e4user");
              p.user = QStringLiteral("j\u00fcrgen");
          }),
            1 | 4 },
        { "empty key", with([](auto& p) { p.key.clear(); }), 0 },
        { "other version", with([](auto& p) { p.version = QStringLiteral("2.2.6.1"); }), 0 },
        { "path in other case", with([](auto& p) { p.filePath = p.filePath.toUpper(); }), 0 },
        { "empty user", with([](auto& p) { p.user.clear(); }), 1 },
    };
    // The expected name comes from the helper fed the same seven parts and mode, so the two
    // computations must agree on which parts enter the digest under each mode.
    for (const Row& row : rows) {
        const QString expected = blockNameOf(row.parts.key, row.parts.application,
            row.parts.organisation, row.parts.domain, row.parts.version, row.parts.filePath,
            row.parts.user, row.mode);
        const QString name = SingleApplicationPrivate::blockName(
            row.parts, SingleApplication::Options(row.mode));
        EXPECT_EQ(name, expected) << row.name;
        // A 32-byte SHA-256 digest in base64 is 44 characters, the last one '='.
        EXPECT_EQ(name.size(), 44) << row.name;
        // The name is appended to Locations::temp() as a socket path in connectClient, so a '/'
        // would point into another directory.
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << row.name;
    }

    // Digests taken with sha256sum and base64 from the concatenated texts.
    EXPECT_EQ(SingleApplicationPrivate::blockName(base, SingleApplication::Options(1 | 4 | 16)),
        QStringLiteral("0NYLgu1Po6xkWAGwnv8WlNEG4rFiOYmA72xhTSO8yD4="));
    // The file path here is in another case than base's, and mode 4 is used alone.
    EXPECT_EQ(SingleApplicationPrivate::blockName({ QStringLiteral("k"), QStringLiteral("App"),
                                                      QStringLiteral("Org"), QStringLiteral("dom"),
                                                      QStringLiteral("1.0"),
                                                      QStringLiteral("/OPT/Scopelix/bin/scopelix"),
                                                      QStringLiteral("nobody") },
                  SingleApplication::Options(4)),
        QStringLiteral("X96saTPZaLn2kC39mB9fo6Yeeeg7z2ax+RJgNGsVg2g="));

    // What does and does not tell groups apart.
    const auto nameOf = [](const SingleApplicationPrivate::NameParts& parts, int mode) {
        return SingleApplicationPrivate::blockName(parts, SingleApplication::Options(mode));
    };
    // With mode 0 the version enters the name, while mode 8 leaves it out.
    EXPECT_NE(nameOf(base, 0), nameOf(with([](auto& p) { p.version = QStringLiteral("3"); }), 0));
    EXPECT_EQ(nameOf(base, 8), nameOf(with([](auto& p) { p.version = QStringLiteral("3"); }), 8));
    // Mode 16 leaves the file path out, so a program moved elsewhere still finds the same group.
    EXPECT_EQ(nameOf(base, 16),
        nameOf(with([](auto& p) { p.filePath = QStringLiteral("/elsewhere/scopelix"); }), 16));
    // The user tells groups apart only when bit 1 is set.
    EXPECT_EQ(nameOf(base, 0), nameOf(with([](auto& p) { p.user = QStringLiteral("x"); }), 0));
    EXPECT_NE(nameOf(base, 1), nameOf(with([](auto& p) { p.user = QStringLiteral("x"); }), 1));
}

TEST(SingleBlockName, TheUserIsTheEffectiveUsersLoginName)
{
    // userName() must equal the support helper's loginName() and must not be empty, so a
    // user-scoped name always has a user part.
    EXPECT_EQ(SingleApplicationPrivate::userName(), loginName());
    EXPECT_FALSE(SingleApplicationPrivate::userName().isEmpty());
}

TEST(SingleBlock, ChecksumAndLayout)
{
    // 0x906E is the CRC-16/X-25 check value for "123456789", so Qt's qChecksum and the test's
    // crcX25 are the same CRC.
    EXPECT_EQ(qChecksum("123456789", 9), 0x906E);
    EXPECT_EQ(crcX25(QByteArrayLiteral("123456789")), 0x906E);

    // These offsets pin the layout: primary, secondary and primaryPid fill bytes 0 to 15, which
    // the checksum covers, then the 16-bit checksum sits at 16 and ready at 18.
    EXPECT_EQ(offsetof(InstanceBlock, primary), 0u);
    EXPECT_EQ(offsetof(InstanceBlock, secondary), 4u);
    EXPECT_EQ(offsetof(InstanceBlock, primaryPid), 8u);
    EXPECT_EQ(offsetof(InstanceBlock, checksum), 16u);
    EXPECT_EQ(offsetof(InstanceBlock, ready), 18u);

    InstanceBlock block {};
    block.primary = true;
    block.secondary = 0x01020304;
    block.primaryPid = 4242;
    block.ready = true;
    // The covered bytes are the raw first 16 bytes of the struct, everything before the checksum
    // field.
    const QByteArray covered(reinterpret_cast<const char*>(&block), 16);
    EXPECT_EQ(SingleApplicationPrivate::blockChecksum(block), crcX25(covered));
    const quint16 before = SingleApplicationPrivate::blockChecksum(block);
    // ready lies at byte 18, past the 16 covered bytes, so toggling it leaves the checksum as it
    // was.
    block.ready = false;
    EXPECT_EQ(SingleApplicationPrivate::blockChecksum(block), before) << "ready is not covered";
    // Any change inside the covered bytes must change the checksum.
    block.secondary += 1;
    EXPECT_NE(SingleApplicationPrivate::blockChecksum(block), before);
}

TEST(SingleConnectionMessage, BytesAsTabled)
{
    struct Row
    {
        QString name;
        SingleApplicationPrivate::ConnectionType type;
        quint32 instance;
    };
    const std::vector<Row> rows {
        { QStringLiteral("0NYLgu1Po6xkWAGwnv8WlNEG4rFiOYmA72xhTSO8yD4="),
            SingleApplicationPrivate::SecondaryStart, 1 },
        { QStringLiteral("X96saTPZaLn2kC39mB9fo6Yeeeg7z2ax+RJgNGsVg2g="),
            SingleApplicationPrivate::MessageDelivery, 0x01020304 },
        { QStringLiteral("n"), SingleApplicationPrivate::ExclusiveStart, 0xFFFFFFFF },
    };
    for (const Row& row : rows) {
        // The support helper builds the expected bytes from the Latin-1 name, the type as one byte
        // and the instance number.
        const QByteArray expected =
            connectionMessageOf(row.name.toLatin1(), quint8(row.type), row.instance);
        EXPECT_EQ(SingleApplicationPrivate::connectionMessage(row.name, row.type, row.instance)
                      .toHex(),
            expected.toHex())
            << row.name.toStdString();
        // 8 header bytes, then 4 + name + 1 + 4 + 2.
        EXPECT_EQ(expected.size(), 8 + 4 + row.name.size() + 1 + 4 + 2);
    }
    // frame() prefixes an 8-byte big-endian length, so "abc" becomes 00 00 00 00 00 00 00 03
    // followed by "abc", 11 bytes in all.
    EXPECT_EQ(SingleApplicationPrivate::frame(QByteArrayLiteral("abc")).toHex(),
        (bigEndian64(3) + QByteArrayLiteral("abc")).toHex());
}

// This process as the primary of a group of its own; clients are sockets of the test.
class SinglePrimary : public ::testing::Test
{
protected:
    // Runs once per suite; once this process is primary it stays so, and a second start is
    // skipped.
    static void SetUpTestSuite()
    {
        if (application()->isPrimary())
            return;
        // A random key gives this run a block name of its own, and the key is stored before name()
        // is first asked for it.
        key() = randomKey();
        application()->startSingle(true, key(), SingleApplication::Options(groupMode), 1000);
    }

    // A function-local static keeps the key shared between the static suite setup and every test.
    static QString& key()
    {
        static QString value;
        return value;
    }

    // Recomputes the primary's block name from the parts the application is expected to use, with
    // an empty file path; if these disagree with the running application, connectClient finds no
    // server.
    static QString name()
    {
        return blockNameOf(key(), QStringLiteral("SingleTest"), QStringLiteral("VIRDAK"),
            QStringLiteral("virdak.com"), QStringLiteral("1.0"), QString(), loginName(),
            groupMode);
    }

    void SetUp() override
    {
        ASSERT_TRUE(application()->isPrimary());
        // Fresh spies for each test, so counts start at zero and signals from earlier tests do not
        // leak in.
        started = std::make_unique<QSignalSpy>(application(), &SingleApplication::instanceStarted);
        received = std::make_unique<QSignalSpy>(application(), &SingleApplication::receivedMessage);
    }

    std::unique_ptr<QLocalSocket> connectClient()
    {
        auto socket = std::make_unique<QLocalSocket>();
        // The primary listens under the temp location plus the block name.
        socket->connectToServer(Locations::temp() + name());
        EXPECT_TRUE(socket->waitForConnected(5000)) << socket->errorString().toStdString();
        return socket;
    }

    static void write(QLocalSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
        // The server reads on this thread: its events have to run while the bytes go.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.bytesToWrite() == 0; }, 10000))
            << "the bytes did not go out";
        // Let the server take them.
        QTest::qWait(30);
    }

    // Closed by the primary: the client sees the end of the connection.
    static bool closedByPrimary(QLocalSocket& socket)
    {
        return QTest::qWaitFor(
            [&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000);
    }

    // Argument 1 of receivedMessage is the payload; argument 0 holds the sender's instance number,
    // checked in MessagesArriveWholeAndInOrder.
    QList<QByteArray> messages() const
    {
        QList<QByteArray> list;
        for (const QList<QVariant>& arguments : *received)
            list << arguments.at(1).toByteArray();
        return list;
    }

    std::unique_ptr<QSignalSpy> started;
    std::unique_ptr<QSignalSpy> received;
};

TEST_F(SinglePrimary, ItsOwnState)
{
    EXPECT_FALSE(application()->isSecondary());
    EXPECT_EQ(application()->instanceId(), 0u);
    EXPECT_EQ(application()->primaryPid(), QCoreApplication::applicationPid());
    EXPECT_FALSE(application()->sendMessage(QByteArrayLiteral("to myself"), 100));
    const bool was = application()->isReady();
    application()->setReady(true);
    EXPECT_TRUE(application()->isReady());
    application()->setReady(false);
    EXPECT_FALSE(application()->isReady());
    application()->setReady(was);
}

TEST_F(SinglePrimary, CraftedConnectionMessages)
{
    const QByteArray valid =
        connectionMessageOf(name().toLatin1(), SingleApplicationPrivate::SecondaryStart, 7);
    QByteArray badChecksum = valid;
    // Flips the lowest bit of the last byte, which the row below calls a wrong checksum.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x01);
    // Appending 'x' to the key gives another group's block name in an otherwise well-formed
    // message.
    const QByteArray otherGroup = connectionMessageOf(
        blockNameOf(key() + QLatin1Char('x'), QStringLiteral("SingleTest"), QStringLiteral("VIRDAK"),
            QStringLiteral("virdak.com"), QStringLiteral("1.0"), QString(), loginName(), groupMode)
            .toLatin1(),
        SingleApplicationPrivate::SecondaryStart, 7);
    struct Row
    {
        const char* name;
        std::vector<QByteArray> pieces;
        bool accepted;
    };
    // Split rows check that the primary buffers partial headers and bodies; the two length rows
    // check the announced length is rejected before the body is read.
    const std::vector<Row> rows {
        { "valid", { valid }, true },
        { "wrong checksum", { badChecksum }, false },
        { "another group's name", { otherGroup }, false },
        { "header first, body later", { valid.left(8), valid.mid(8) }, true },
        { "header in pieces", { valid.left(3), valid.mid(3, 5), valid.mid(8) }, true },
        { "body in three pieces",
            { valid.left(8), valid.mid(8, 10), valid.mid(18, 20), valid.mid(38) }, true },
        { "announced length 2^40", { bigEndian64(quint64(1) << 40) + valid.mid(8) }, false },
        { "announced length just over 1 KiB",
            { bigEndian64(1025) + valid.mid(8) + QByteArray(1025 - (valid.size() - 8), 'x') },
            false },
        { "body shorter than its fields", { bigEndian64(3) + QByteArrayLiteral("abc") }, false },
    };
    for (const Row& row : rows) {
        started->clear();
        auto socket = connectClient();
        for (const QByteArray& piece : row.pieces)
            write(*socket, piece);
        // An accepted start raises instanceStarted once and the connection stays open; a rejected
        // one is closed by the primary without a start.
        if (row.accepted) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return started->count() == 1; }, 5000)) << row.name;
            QTest::qWait(50);
            EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState) << row.name;
        } else {
            EXPECT_TRUE(closedByPrimary(*socket)) << row.name;
            EXPECT_EQ(started->count(), 0) << row.name;
        }
        // No row sends a message frame, so receivedMessage must stay silent either way.
        EXPECT_EQ(received->count(), 0) << row.name;
    }

    // An instance that may not run beside the primary is announced whatever the options.
    started->clear();
    auto exclusive = connectClient();
    write(*exclusive,
        connectionMessageOf(name().toLatin1(), SingleApplicationPrivate::ExclusiveStart, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return started->count() == 1; }, 5000));
    // A message delivery is no start.
    started->clear();
    // A delivery connection raises no start and is kept open for the message frames that follow.
    auto delivery = connectClient();
    write(*delivery,
        connectionMessageOf(name().toLatin1(), SingleApplicationPrivate::MessageDelivery, 3));
    QTest::qWait(100);
    EXPECT_EQ(started->count(), 0);
    EXPECT_EQ(delivery->state(), QLocalSocket::ConnectedState);
}

TEST_F(SinglePrimary, MessagesArriveWholeAndInOrder)
{
    // 300 KiB of random bytes is far larger than one socket read, so the primary must gather the
    // message across many reads.
    QByteArray big(300 * 1024, Qt::Uninitialized);
    for (char& c : big)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray hello = QByteArrayLiteral("0123456789");
    // Every row uses instance 5, which each receivedMessage must carry.
    const QByteArray connection =
        connectionMessageOf(name().toLatin1(), SingleApplicationPrivate::MessageDelivery, 5);

    struct Row
    {
        const char* name;
        // The bytes after the connection message, written piece by piece.
        std::vector<QByteArray> pieces;
        QList<QByteArray> expected;
    };
    const QByteArray twoMessages = bigEndian64(10) + hello + bigEndian64(3) + QByteArrayLiteral("end");
    const std::vector<Row> rows {
        { "10 bytes with the connection message", { bigEndian64(10) + hello }, { hello } },
        { "300 KiB", { bigEndian64(quint64(big.size())) + big }, { big } },
        { "two messages at once", { twoMessages }, { hello, QByteArrayLiteral("end") } },
        { "two messages byte by byte",
            [&] {
                std::vector<QByteArray> bytes;
                for (char c : twoMessages)
                    bytes.emplace_back(1, c);
                return bytes;
            }(),
            { hello, QByteArrayLiteral("end") } },
        { "an empty message", { bigEndian64(0) }, { QByteArray() } },
        { "exactly 1 MiB",
            { bigEndian64(1024 * 1024) + QByteArray(1024 * 1024, 'm') },
            { QByteArray(1024 * 1024, 'm') } },
    };
    for (const Row& row : rows) {
        received->clear();
        auto socket = connectClient();
        // The first piece goes out together with the connection message, so the primary must split
        // the two out of one read.
        QByteArray first = connection + row.pieces.front();
        write(*socket, first);
        for (std::size_t i = 1; i < row.pieces.size(); ++i) {
            socket->write(row.pieces[i]);
            socket->flush();
            // Later pieces are not waited for one by one; processing events lets the server read
            // between writes.
            QCoreApplication::processEvents();
        }
        // Waits for at least as many messages as expected, then a pause lets any surplus arrive
        // before the lists are compared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return received->count() >= row.expected.size(); }, 10000))
            << row.name;
        QTest::qWait(50);
        EXPECT_EQ(messages(), row.expected) << row.name;
        for (const QList<QVariant>& arguments : *received)
            EXPECT_EQ(arguments.at(0).toUInt(), 5u) << row.name;
    }
}

TEST_F(SinglePrimary, CutAndOversizedMessagesAreDropped)
{
    const QByteArray connection =
        connectionMessageOf(name().toLatin1(), SingleApplicationPrivate::MessageDelivery, 2);
    struct Row
    {
        const char* name;
        QByteArray bytes;
        bool closedByPrimary;
    };
    // A cut message is kept waiting for more bytes, so the client aborts it itself; an announced
    // length over 1 MiB makes the primary close the connection at once.
    const std::vector<Row> rows {
        { "cut inside the message", bigEndian64(100) + QByteArray(40, 'c'), false },
        { "cut inside the length", bigEndian64(100).left(5), false },
        { "over 1 MiB announced", bigEndian64(1024 * 1024 + 1) + QByteArray(10, 'o'), true },
        { "2^63 announced", bigEndian64(quint64(1) << 63), true },
    };
    for (const Row& row : rows) {
        received->clear();
        auto socket = connectClient();
        write(*socket, connection + row.bytes);
        if (row.closedByPrimary) {
            EXPECT_TRUE(closedByPrimary(*socket)) << row.name;
        } else {
            socket->abort();
            QTest::qWait(100);
        }
        EXPECT_EQ(received->count(), 0) << row.name;
    }

    // A whole message before the cut one still arrives.
    received->clear();
    auto socket = connectClient();
    // "ok" is whole; the second frame announces 9 bytes but sends 3, so only "ok" may be delivered
    // after the abort.
    write(*socket, connection + bigEndian64(2) + QByteArrayLiteral("ok") + bigEndian64(9) + "cut");
    socket->abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return received->count() == 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(messages(), QList<QByteArray> { QByteArrayLiteral("ok") });
}

} // namespace
