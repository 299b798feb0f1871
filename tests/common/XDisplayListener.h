#pragma once

// A listening socket where a program looks for an X display: TCP on the loopback at the port
// 6000 + its number ("127.0.0.1:<number>"), or the abstract local socket "/tmp/.X11-unix/X<number>"
// that Qt's xcb library tries first for ":<number>" (no file is made). Silent, it never takes a
// connection (the kernel completes them) nor reads, as a stale forwarded display does. Scripted,
// a thread takes the first connections one by one, reads each one's connection setup request
// and writes it the answer given for it; then it closes that connection, or keeps it open without
// another word until the listener ends. The connections after those are never taken. Answering,
// the first connection gets the 8 bytes of a refusal and is closed: the next is held, as by a
// forwarding that stalls on its second connection. Its name is empty where no number was free.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class XDisplayListener
{
public:
    enum Kind
    {
        Tcp,
        Local
    };
    // What becomes of a scripted connection once its answer is written.
    enum After
    {
        Close,
        KeepOpen
    };

    // "Failed" (byte 0), protocol 11.0, no reason and no data: the setup is refused, which is an
    // answer too.
    static QByteArray refusal() { return QByteArray("\0\0\x0b\0\0\0\0\0", 8); }

    explicit XDisplayListener(Kind kind = Tcp, bool answers = false)
        : XDisplayListener(
            kind, answers ? QList<QByteArray> { refusal() } : QList<QByteArray>(), Close)
    {
    }

    XDisplayListener(Kind kind, const QList<QByteArray>& answers, After after)
    {
        mSocket = ::socket(kind == Tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mSocket < 0)
            return;
        for (int number = 150; number < 1000 && mName.isEmpty(); ++number) {
            int bound = -1;
            if (kind == Tcp) {
                sockaddr_in address {};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(quint16(6000 + number));
                bound =
                    ::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            } else {
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
                std::memcpy(address.sun_path + 1, path.constData(), std::size_t(path.size()));
                bound = ::bind(mSocket, reinterpret_cast<const sockaddr*>(&address),
                    socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(path.size())));
            }
            if (bound == 0 && ::listen(mSocket, 16) == 0) {
                mNumber = number;
                mName = (kind == Tcp ? QStringLiteral("127.0.0.1:%1") : QStringLiteral(":%1"))
                            .arg(number);
            }
        }
        if (mName.isEmpty() || answers.isEmpty())
            return;
        mAnswering = std::thread([this, answers, after] {
            for (const QByteArray& answer : answers) {
                const int connection = ::accept(mSocket, nullptr, nullptr);
                if (connection < 0)
                    return;
                char request[12];
                std::size_t got = 0;
                while (got < sizeof request) {
                    const ssize_t n = ::read(connection, request + got, sizeof request - got);
                    if (n <= 0)
                        break;
                    got += std::size_t(n);
                }
                (void)!::write(connection, answer.constData(), std::size_t(answer.size()));
                if (after == Close) {
                    ::close(connection);
                } else {
                    // Read by the destructor once this thread is joined.
                    mKept.push_back(connection);
                }
            }
        });
    }
    ~XDisplayListener()
    {
        // A thread still waiting to accept is woken by the shutdown.
        if (mSocket >= 0)
            ::shutdown(mSocket, SHUT_RDWR);
        if (mAnswering.joinable())
            mAnswering.join();
        for (const int connection : mKept)
            ::close(connection);
        if (mSocket >= 0)
            ::close(mSocket);
    }
    XDisplayListener(const XDisplayListener&) = delete;
    XDisplayListener& operator=(const XDisplayListener&) = delete;

    // The display number, -1 where none was free, and the display's name.
    int number() const { return mNumber; }
    QString name() const { return mName; }

private:
    int mSocket = -1;
    int mNumber = -1;
    QString mName;
    std::vector<int> mKept;
    std::thread mAnswering;
};
