// Groups of processes: the helper started two and three times with a fresh key per test (the
// test processes run in parallel), the messages between them, the ready byte as the other
// process sees it in the shared block, a primary killed with SIGKILL, another user, and the
// second instance's hand-over with its waits shortened.

#include "SingleTestSupport.h"

#include "Locations.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace single;

namespace {

// Runs each test against a group key from randomKey() in SetUp, so test processes running in
// parallel never meet in one shared block. Every member is started with that key and groupMode as
// its first two arguments.
class SingleGroup : public ::testing::Test
{
protected:
    void SetUp() override { key = randomKey(); }

    // Runs after the test body has returned, so every Member local to the test is destroyed by
    // then and the block should be gone.
    void TearDown() override
    {
        // Nothing of the group is left behind once its members have ended.
        QSharedMemory probe(helperBlockName(key, groupMode));
        EXPECT_FALSE(probe.attach()) << "the shared block outlived its group";
    }

    // Returns the member even if its "joined" line never came. EXPECT rather than ASSERT is needed
    // because gtest's ASSERT only works in functions returning void. An empty role turns the
    // expected text into "joined ", which matches any instance number and either role.
    std::unique_ptr<Member> join(const QString& role, const QStringList& more = {})
    {
        auto member = std::make_unique<Member>(
            QStringList { key, QString::number(groupMode) } + more);
        EXPECT_FALSE(member->waitFor(QStringLiteral("joined ") + role).isEmpty())
            << role.toStdString() << " " << member->errors().toStdString();
        return member;
    }

    // The 24 bytes of the group's block, read under its lock.
    QByteArray blockBytes() const
    {
        // Returns an empty array when no block can be attached. The callers' size check of 24
        // catches that case.
        QSharedMemory memory(helperBlockName(key, groupMode));
        if (!memory.attach(QSharedMemory::ReadOnly))
            return QByteArray();
        // Holding the block's lock keeps a member from rewriting it while the 24 bytes are copied.
        memory.lock();
        const QByteArray bytes(static_cast<const char*>(memory.constData()), 24);
        memory.unlock();
        memory.detach();
        return bytes;
    }

    // The payload travels base64-encoded because commands go one per line. The "sent 1|0" answer
    // is found by its prefix, so this only gives the right answer for a member's first send; later
    // sends must count "sent " lines instead.
    static QByteArray send(Member& member, const QByteArray& message, int timeoutMs = 5000)
    {
        member.tell("send " + QByteArray::number(timeoutMs) + ' ' + message.toBase64());
        return member.waitFor(QStringLiteral("sent ")).toLatin1();
    }

    // Returns the payloads in arrival order. Each line reads "message <instance> <base64>", so
    // section 2 is the payload and the sender's instance number is dropped.
    static QList<QByteArray> messagesOf(const Member& member)
    {
        QList<QByteArray> list;
        for (const QString& line : member.lines()) {
            if (line.startsWith(QLatin1String("message ")))
                list << QByteArray::fromBase64(line.section(QLatin1Char(' '), 2).toLatin1());
        }
        return list;
    }

    QString key;
};

// Instance numbers go 0, 1, 2 in joining order. The primary gets one instanceStarted for each
// later start, including the exclusive one, which makes three.
TEST_F(SingleGroup, InstanceNumbersAndStarts)
{
    auto primary = join(QStringLiteral("0 primary"));
    auto first = join(QStringLiteral("1 secondary"));
    auto second = join(QStringLiteral("2 secondary"));
    EXPECT_FALSE(primary->waitFor(QStringLiteral("instanceStarted")).isEmpty());
    // A single waitFor would be satisfied by the first instanceStarted line alone, so the count is
    // polled until the second one arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary->count(QStringLiteral("instanceStarted")) == 2; }, 10000));

    // Both secondaries read the primary's process id from the block.
    for (Member* member : { first.get(), second.get() }) {
        member->tell("pid");
        EXPECT_EQ(member->waitFor(QStringLiteral("pid ")),
            QStringLiteral("pid %1").arg(primary->pid()));
    }

    // An instance that may not run beside the primary tells it and ends with 0.
    Member exclusive({ key, QString::number(groupMode), QStringLiteral("exclusive") });
    EXPECT_EQ(exclusive.waitForExit(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary->count(QStringLiteral("instanceStarted")) == 3; }, 10000));

    EXPECT_EQ(second->quit(), 0);
    EXPECT_EQ(first->quit(), 0);
    EXPECT_EQ(primary->quit(), 0);
}

// Checks that a 10-byte message and a 300 KiB message arrive once each and unchanged. Two more
// messages then come from two secondaries, one of them reusing its connection.
TEST_F(SingleGroup, MessagesArriveOnceAndEqual)
{
    auto primary = join(QStringLiteral("0 primary"));
    auto secondary = join(QStringLiteral("1 secondary"));
    auto third = join(QStringLiteral("2 secondary"));

    // Random bytes make it likely that any corruption, truncation or reordering of the 300 KiB
    // payload shows up as a mismatch.
    QByteArray big(300 * 1024, Qt::Uninitialized);
    for (char& c : big)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray small = QByteArrayLiteral("ten bytes!");
    ASSERT_EQ(small.size(), 10);

    EXPECT_EQ(send(*secondary, small), QByteArrayLiteral("sent 1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return messagesOf(*primary).size() == 1; }, 10000));
    // This is sent with a plain tell and a 10 s timeout because send() would return the earlier
    // "sent 1" line. Its answer is therefore awaited as the second "sent " line.
    secondary->tell("send 10000 " + big.toBase64());
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondary->count(QStringLiteral("sent ")) == 2; }, 20000));
    EXPECT_EQ(secondary->lines().filter(QStringLiteral("sent ")).value(1), QStringLiteral("sent 1"));
    // Two more on the same connection, one from another secondary.
    EXPECT_EQ(send(*third, QByteArrayLiteral("from two")), QByteArrayLiteral("sent 1"));
    // Again this goes through tell, since send() would pick up this member's first "sent 1".
    secondary->tell("send 5000 " + QByteArrayLiteral("again").toBase64());
    EXPECT_TRUE(QTest::qWaitFor([&] { return messagesOf(*primary).size() == 4; }, 10000));
    // A short extra wait gives any duplicate delivery time to show up before the count is checked
    // as exactly 4.
    QTest::qWait(200);

    const QList<QByteArray> messages = messagesOf(*primary);
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.at(0), small);
    EXPECT_TRUE(messages.at(1) == big) << "300 KiB message differs";
    const QStringList lines = primary->lines().filter(QStringLiteral("message "));
    EXPECT_TRUE(lines.at(0).startsWith(QLatin1String("message 1 ")));
    // The later two in either order, each from its sender.
    EXPECT_TRUE(lines.contains(QLatin1String("message 2 ") + QLatin1String(QByteArrayLiteral("from two").toBase64())));
    EXPECT_TRUE(lines.contains(QLatin1String("message 1 ") + QLatin1String(QByteArrayLiteral("again").toBase64())));

    // The primary sends nothing.
    EXPECT_EQ(send(*primary, QByteArrayLiteral("x")), QByteArrayLiteral("sent 0"));
    QTest::qWait(100);
    EXPECT_EQ(messagesOf(*primary).size(), 4);

    EXPECT_EQ(third->quit(), 0);
    EXPECT_EQ(secondary->quit(), 0);
    EXPECT_EQ(primary->quit(), 0);
}

TEST_F(SingleGroup, AMessageCutByTheSendersDeathIsDropped)
{
    auto primary = join(QStringLiteral("0 primary"));
    auto sender = join(QStringLiteral("1 secondary"));
    // The header announces 1000 bytes but only 40 follow. The primary is left waiting in the
    // middle of a message when the sender is killed.
    sender->tell("cut 1000 " + QByteArray(40, 'c').toBase64());
    ASSERT_FALSE(sender->waitFor(QStringLiteral("written")).isEmpty()) << sender->errors().toStdString();
    sender->kill9();
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary->errors().contains("dropped"); }, 10000))
        << primary->errors().toStdString();
    // The partial message must not be emitted at all, neither truncated nor padded.
    EXPECT_TRUE(messagesOf(*primary).isEmpty());

    // The group goes on.
    auto next = join(QStringLiteral("2 secondary"));
    EXPECT_EQ(send(*next, QByteArrayLiteral("after")), QByteArrayLiteral("sent 1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return messagesOf(*primary).size() == 1; }, 10000));
    EXPECT_EQ(messagesOf(*primary).value(0), QByteArrayLiteral("after"));
    EXPECT_EQ(next->quit(), 0);
    EXPECT_EQ(primary->quit(), 0);
}

// The test's reads fix the block layout. Byte 0 is the presence flag and bytes 8 to 15 hold the
// primary's pid. Bytes 16 and 17 hold a crcX25 over bytes 0 to 15, and byte 18 is the ready flag.
TEST_F(SingleGroup, ReadyIsSeenByTheOtherProcessAndLeavesTheChecksum)
{
    auto primary = join(QStringLiteral("0 primary"));
    auto secondary = join(QStringLiteral("1 secondary"));

    const QByteArray before = blockBytes();
    ASSERT_EQ(before.size(), 24);
    const auto checksumOf = [](const QByteArray& bytes) {
        // The checksum and pid are copied in host byte order, the same order the member itself
        // wrote them in.
        quint16 value;
        std::memcpy(&value, bytes.constData() + 16, 2);
        return value;
    };
    EXPECT_EQ(before.at(0), 1) << "primary present";
    EXPECT_EQ(checksumOf(before), crcX25(before.left(16)));
    qint64 pid;
    std::memcpy(&pid, before.constData() + 8, 8);
    EXPECT_EQ(pid, primary->pid());
    EXPECT_EQ(before.at(18), 0) << "a new primary is not ready";

    secondary->tell("isready");
    EXPECT_EQ(secondary->waitFor(QStringLiteral("ready ")), QStringLiteral("ready 0"));
    primary->tell("ready 1");
    ASSERT_FALSE(primary->waitFor(QStringLiteral("ok")).isEmpty());
    secondary->tell("isready");
    // The first "ready 0" answer is still in the output, so the test waits for a second "ready "
    // line and reads that one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondary->count(QStringLiteral("ready ")) == 2; }, 10000));
    EXPECT_EQ(secondary->lines().filter(QStringLiteral("ready ")).value(1), QStringLiteral("ready 1"));

    const QByteArray after = blockBytes();
    EXPECT_EQ(after.at(18), 1);
    // Setting ready changes byte 18 only. Bytes 0 to 17 stay identical, so ready lies outside what
    // the checksum covers.
    EXPECT_EQ(after.left(18).toHex(), before.left(18).toHex()) << "covered bytes and checksum unchanged";

    EXPECT_EQ(secondary->quit(), 0);
    EXPECT_EQ(primary->quit(), 0);
}

TEST_F(SingleGroup, DifferentKeysMakeTwoPrimaries)
{
    auto primary = join(QStringLiteral("0 primary"));
    const QString otherKey = randomKey();
    Member other({ otherKey, QString::number(groupMode) });
    EXPECT_FALSE(other.waitFor(QStringLiteral("joined 0 primary")).isEmpty());
    // TearDown checks only the fixture's key, so the second key's block is checked here after its
    // primary has quit.
    EXPECT_EQ(other.quit(), 0);
    EXPECT_EQ(primary->quit(), 0);
    QSharedMemory probe(helperBlockName(otherKey, groupMode));
    EXPECT_FALSE(probe.attach());
}

TEST_F(SingleGroup, AServerThatCannotListenIsReported)
{
    // A runtime folder so deep that the socket's path exceeds what the system takes.
    QTemporaryDir deep(QStringLiteral("/tmp/single-deep-XXXXXX"));
    ASSERT_TRUE(deep.isValid());
    // The 60-character folder name pushes the socket path past the local socket address limit. The
    // member still becomes primary but reports that it cannot listen.
    const QString runtime = deep.path() + QLatin1Char('/') + QString(60, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Owner-only permissions on the runtime folder.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    Member primary({ key, QString::number(groupMode) }, env);
    EXPECT_FALSE(primary.waitFor(QStringLiteral("joined 0 primary")).isEmpty());
    EXPECT_TRUE(primary.errors().contains("SingleApplication: cannot listen")) << primary.errors().toStdString();
    Member secondary({ key, QString::number(groupMode) }, env);
    EXPECT_FALSE(secondary.waitFor(QStringLiteral("joined 1 secondary")).isEmpty());
    // The 500 ms timeout keeps the failed send short; with no server listening it answers "sent
    // 0".
    EXPECT_EQ(send(secondary, QByteArrayLiteral("nobody listens"), 500), QByteArrayLiteral("sent 0"));
    EXPECT_EQ(secondary.quit(), 0);
    EXPECT_EQ(primary.quit(), 0);
}

TEST_F(SingleGroup, AKilledPrimaryIsTakenOver)
{
    // The same take-over runs twice: once with no other member attached and once with a secondary
    // still holding the block.
    for (const bool withSecondary : { false, true }) {
        SCOPED_TRACE(withSecondary ? "a secondary still attached" : "nobody attached");
        auto primary = join(QStringLiteral("0 primary"));
        primary->tell("ready 1");
        ASSERT_FALSE(primary->waitFor(QStringLiteral("ok")).isEmpty());
        std::unique_ptr<Member> secondary;
        if (withSecondary)
            secondary = join(QStringLiteral("1 secondary"));
        const qint64 deadPid = primary->pid();
        primary->kill9();

        // After the SIGKILL, the next member to join must become primary (instance 0) and start
        // out not ready, whatever state the dead primary left behind.
        auto next = join(QStringLiteral("0 primary"));
        next->tell("isready");
        EXPECT_EQ(next->waitFor(QStringLiteral("ready ")), QStringLiteral("ready 0"));
        if (withSecondary) {
            // The take-over message naming the dead pid is required only in the pass where a
            // secondary is still attached.
            EXPECT_TRUE(next->errors().contains(
                QStringLiteral("SingleApplication: primary instance %1 is gone, taking over.")
                    .arg(deadPid)
                    .toUtf8()))
                << next->errors().toStdString();
        }
        // The new primary takes messages once it says so.
        next->tell("ready 1");
        ASSERT_FALSE(next->waitFor(QStringLiteral("ok")).isEmpty());
        // An empty role is used because the late member's instance number depends on whether a
        // secondary joined in this pass.
        auto late = join(QStringLiteral(""));
        late->tell("isready");
        EXPECT_EQ(late->waitFor(QStringLiteral("ready ")), QStringLiteral("ready 1"));
        EXPECT_EQ(send(*late, QByteArrayLiteral("to the new one")), QByteArrayLiteral("sent 1"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return messagesOf(*next).size() == 1; }, 10000));

        EXPECT_EQ(late->quit(), 0);
        if (secondary) {
            EXPECT_EQ(secondary->quit(), 0);
        }
        EXPECT_EQ(next->quit(), 0);
    }
}

// The primary never calls setReady. With waits, interval and pause of 3, 10 and 0, the hand-off
// logs "Wait for Server " three times, then one timeout, sends nothing and exits with 1.
TEST_F(SingleGroup, HandOffNeverReady)
{
    auto primary = join(QStringLiteral("0 primary"));
    Member second({ key, QString::number(groupMode), QStringLiteral("handoff"), QStringLiteral("3"),
        QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("--ZyvConfigConnection"),
        QStringLiteral("grpc://x") });
    EXPECT_EQ(second.waitForExit(), 1);
    const QStringList log = second.lines().filter(QRegularExpression(QStringLiteral("^log ")));
    EXPECT_EQ(log.filter(QStringLiteral("Wait for Server ")).size(), 3) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Timeout waiting for Server")).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("Send Message")).isEmpty());
    QTest::qWait(100);
    EXPECT_TRUE(messagesOf(*primary).isEmpty());
    EXPECT_EQ(primary->quit(), 0);
}

TEST_F(SingleGroup, HandOffDeliversTheArgumentsWhole)
{
    auto primary = join(QStringLiteral("0 primary"));
    primary->tell("ready 1");
    ASSERT_FALSE(primary->waitFor(QStringLiteral("ok")).isEmpty());
    // The list covers a comma with blanks, quotes, an empty string, non-ASCII letters and runs of
    // blanks, each of which must survive the hand-off as its own element.
    const QStringList arguments { key, QString::number(groupMode), QStringLiteral("handoff"),
        QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("0"),
        QStringLiteral("--showOnlineIO"), QStringLiteral("a b,c"), QStringLiteral("\"quoted\""),
        QString(), QStringLiteral("Gr\u00fc\u00dfe \u00e4\u00f6\u00fc"),
        QStringLiteral("  two  blanks  ") };
    Member second(arguments);
    EXPECT_EQ(second.waitForExit(), 0) << second.errors().toStdString();
    const QStringList log = second.lines().filter(QRegularExpression(QStringLiteral("^log ")));
    EXPECT_EQ(log.filter(QStringLiteral("Send Message : ")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Timeout")).isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return messagesOf(*primary).size() == 1; }, 10000));
    // The message is read back as one QStringList with stream version Qt_5_6, and the stream must
    // end without error.
    QDataStream stream(messagesOf(*primary).value(0));
    stream.setVersion(QDataStream::Qt_5_6);
    QStringList delivered;
    stream >> delivered;
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    // The helper hands over QCoreApplication::arguments() whole, so the program path comes first,
    // followed by every argument including the key and mode.
    EXPECT_EQ(delivered, QStringList { helperPath() } + arguments);
    EXPECT_EQ(primary->quit(), 0);
}

TEST_F(SingleGroup, AnotherUsersConnectionIsClosed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a member as another user";
    // In both halves of the test, this user ID runs the members that are meant to differ from the
    // current user.
    constexpr int nobody = 65534;

    // A child dropped to another user does not reach this user's primary.
    auto primary = join(QStringLiteral("0 primary"));
    // Raw mode connects straight to the given server path and sends a valid connection message and
    // frame. "reached 0" means the connection failed or was closed.
    Member dropped({ QStringLiteral("--uid"), QString::number(nobody), QStringLiteral("raw"),
        Locations::temp() + helperBlockName(key, groupMode), helperBlockName(key, groupMode),
        QString::fromLatin1(QByteArrayLiteral("hello").toBase64()) });
    EXPECT_EQ(dropped.waitFor(QStringLiteral("reached ")), QStringLiteral("reached 0"))
        << dropped.errors().toStdString();
    EXPECT_TRUE(messagesOf(*primary).isEmpty());
    EXPECT_EQ(primary->quit(), 0);

    // The other way round, where the folder does not keep the stranger out (root passes it),
    // the primary's check of the peer does: a primary run as that user closes this user's
    // connection.
    QTemporaryDir home(QStringLiteral("/tmp/single-nobody-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    // Each folder is created 0700 and given to the other user, so only that user can use it.
    // Afterwards the top folder is opened to 0755 so that user can traverse into it.
    for (const char* sub : { "", "/run", "/tmp", "/home" }) {
        const QByteArray path = QFile::encodeName(home.path()) + sub;
        ::mkdir(path.constData(), 0700);
        ASSERT_EQ(::chown(path.constData(), nobody, nobody), 0);
    }
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), home.path() + QStringLiteral("/home"));
    // The leak checker reads its suppressions when the helper ends, as that user: a checkout in
    // a private folder is out of its reach, so it gets a copy it can read.
    const QString leakOptions = env.value(QStringLiteral("LSAN_OPTIONS"));
    // For example, "suppressions=/a/s.supp:x=1" gives from just after the '=' and end at the ':',
    // so original is "/a/s.supp". Without a ':', mid(from, -1) takes the rest of the string.
    const int at = leakOptions.indexOf(QLatin1String("suppressions="));
    if (at >= 0) {
        const int from = at + int(qstrlen("suppressions="));
        const int end = leakOptions.indexOf(QLatin1Char(':'), from);
        const QString original = leakOptions.mid(from, end < 0 ? -1 : end - from);
        const QString copy = home.path() + QStringLiteral("/lsan.supp");
        ASSERT_TRUE(QFile::copy(original, copy)) << original.toStdString();
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther | QFileDevice::WriteOwner);
        QString options = leakOptions;
        options.replace(from, original.size(), copy);
        env.insert(QStringLiteral("LSAN_OPTIONS"), options);
    }
    const QString strangerKey = randomKey();
    Member stranger({ QStringLiteral("--uid"), QString::number(nobody), strangerKey,
                        QString::number(groupMode) },
        env);
    ASSERT_FALSE(stranger.waitFor(QStringLiteral("joined 0 primary")).isEmpty())
        << stranger.errors().toStdString();

    // This is the stranger's server name; the socket is reached inside the runtime folder set up
    // above.
    const QString name = helperBlockName(strangerKey, groupMode, QStringLiteral("nobody"));
    QLocalSocket socket;
    socket.connectToServer(home.path() + QStringLiteral("/run/VIRDAK/Scopelix/") + name);
    ASSERT_TRUE(socket.waitForConnected(5000)) << socket.errorString().toStdString();
    // The frame is built by hand as a connection message, an 8-byte big-endian length of 5, and
    // then "hello". It would be a well-formed message if the peer were accepted.
    socket.write(connectionMessageOf(name.toLatin1(), 3, 1) + bigEndian64(5) + "hello");
    socket.flush();
    // The stranger closes this connection because it comes from another user, logs "another user",
    // and emits no message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stranger.errors().contains("another user"); }, 5000))
        << stranger.errors().toStdString();
    EXPECT_TRUE(messagesOf(stranger).isEmpty());
    EXPECT_EQ(stranger.quit(), 0) << stranger.errors().toStdString();
}

} // namespace
