// A member of a single-instance group for the tests, started as a child process:
//
//   single_helper [--uid N] <key> <options> [exclusive]
//       joins the group of key (options: the mode bits) and says on stdout, one line each,
//       "joined <instance> <primary|secondary>", then "instanceStarted" and
//       "message <instance> <base64>" as the primary's signals come. Commands on stdin, one a
//       line: "send <timeout> <base64>" (answer "sent 1|0"), "ready 0|1" ("ok"), "isready"
//       ("ready 0|1"), "pid" ("pid <n>"), "cut <announced length> <base64>" (a message whose
//       header announces more than follows; "written"), "quit". With "exclusive" it joins as an
//       instance that may not run beside a primary.
//   single_helper [--uid N] <key> <options> handoff <waits> <interval ms> <pause ms> [args...]
//       joins and, as a second instance, hands its arguments over as the program does; prints
//       "log <line>" for each log line and exits with the hand-off's status (2 when primary).
//   single_helper [--uid N] raw <server path> <block name> <base64>
//       connects to the server path itself and sends a valid connection message and the
//       message; prints "reached 0|1".
//
// --uid N drops to that user and group before anything else (root only).

#include "SingleApplication/SingleApplication.h"
#include "SingleApplication/SingleApplication_p.h"
#include "StartUp.h"

#include <SimpleQtLogger.h>

#include <QByteArray>
#include <QDir>
#include <QLocalSocket>
#include <QMetaObject>
#include <QStringList>
#include <QtEndian>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <grp.h>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool writeAll(QLocalSocket& socket, const QByteArray& bytes)
{
    socket.write(bytes);
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(5000))
            return false;
    }
    return true;
}

void command(SingleApplication& app, const QString& key, SingleApplication::Options options,
    const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    const QByteArray& verb = words.value(0);
    if (verb == "send") {
        const bool sent =
            app.sendMessage(QByteArray::fromBase64(words.value(2)), words.value(1).toInt());
        say(sent ? "sent 1" : "sent 0");
    } else if (verb == "ready") {
        app.setReady(words.value(1) == "1");
        say("ok");
    } else if (verb == "isready") {
        say(app.isReady() ? "ready 1" : "ready 0");
    } else if (verb == "pid") {
        say("pid " + QByteArray::number(app.primaryPid()));
    } else if (verb == "cut") {
        static QLocalSocket raw;
        const QString name = SingleApplicationPrivate::blockName(
            SingleApplicationPrivate::currentNameParts(key), options);
        raw.connectToServer(SingleApplicationPrivate::serverPath(name));
        if (!raw.waitForConnected(5000)) {
            say("unreachable");
            return;
        }
        QByteArray bytes = SingleApplicationPrivate::connectionMessage(
            name, SingleApplicationPrivate::MessageDelivery, app.instanceId());
        const QByteArray partial = QByteArray::fromBase64(words.value(2));
        QByteArray header(8, '\0');
        qToBigEndian<quint64>(words.value(1).toULongLong(), header.data());
        bytes += header + partial;
        say(writeAll(raw, bytes) ? "written" : "not written");
    } else if (verb == "quit") {
        QCoreApplication::quit();
    }
}

int raw(const QStringList& args)
{
    QLocalSocket socket;
    socket.connectToServer(args.value(0));
    if (!socket.waitForConnected(5000)) {
        say("reached 0");
        return 0;
    }
    const QByteArray bytes = SingleApplicationPrivate::connectionMessage(
                                 args.value(1), SingleApplicationPrivate::MessageDelivery, 1)
        + SingleApplicationPrivate::frame(QByteArray::fromBase64(args.value(2).toLatin1()));
    const bool written = writeAll(socket, bytes);
    // A server that refuses the connection closes it.
    socket.waitForDisconnected(2000);
    say(written && socket.state() == QLocalSocket::ConnectedState ? "reached 1" : "reached 0");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--uid") {
        const auto id = static_cast<uid_t>(std::atoi(argv[2]));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
            std::perror("single_helper: cannot drop to the user");
            return 3;
        }
        first = 3;
    }
    SingleApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("VIRDAK"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("virdak.com"));
    QCoreApplication::setApplicationName(QStringLiteral("SingleHelper"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    const QStringList args = QCoreApplication::arguments().mid(first);
    if (args.value(0) == QLatin1String("raw"))
        return raw(args.mid(1));

    const QString key = args.value(0);
    const SingleApplication::Options options(args.value(1).toInt());
    const QString mode = args.value(2);

    if (mode == QLatin1String("handoff")) {
        app.startSingle(true, key, options, 1000);
        if (app.isPrimary()) {
            say("joined 0 primary");
            return 2;
        }
        using namespace simpleqtlogger;
        SimpleQtLogger::createInstance(&app);
        SimpleQtLogger::getInstance()->setLogFileName(QDir::tempPath()
                + QStringLiteral("/handoff-%1.log").arg(QCoreApplication::applicationPid()),
            0, 1);
        SimpleQtLogger::getInstance()->setLogLevels_file(ENABLE_LOG_LEVELS);
        const int status = StartUp::handOff(app, QCoreApplication::arguments(),
            args.value(3).toInt(), args.value(4).toInt(), args.value(5).toInt());
        for (const QString& line : SimpleQtLogger::getInstance()->getLastLogs())
            say("log " + line.toUtf8());
        QFile::remove(QDir::tempPath()
            + QStringLiteral("/handoff-%1.log").arg(QCoreApplication::applicationPid()));
        return status;
    }

    QObject::connect(&app, &SingleApplication::instanceStarted, [] { say("instanceStarted"); });
    QObject::connect(&app, &SingleApplication::receivedMessage,
        [](quint32 instance, const QByteArray& message) {
            say("message " + QByteArray::number(instance) + ' ' + message.toBase64());
        });
    app.startSingle(mode != QLatin1String("exclusive"), key, options, 1000);
    say("joined " + QByteArray::number(app.instanceId())
        + (app.isPrimary() ? " primary" : " secondary"));

    // Commands come on a thread of their own and are run on the application's thread.
    std::thread([&app, key, options] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(
                &app, [&app, key, options, bytes] { command(app, key, options, bytes); },
                Qt::QueuedConnection);
        }
    }).detach();
    return app.exec();
}
