#pragma once

// A listening socket where a program looks for an X display: TCP on the loopback at the port
// 6000 + its number ("127.0.0.1:<number>"), or the abstract local socket "/tmp/.X11-unix/X<number>"
// that Qt's xcb library tries first for ":<number>" (no file is made). Silent, it never takes a
// connection (the kernel completes them) nor reads, as a stale forwarded display does; answering,
// a thread takes the first connection, reads the connection setup request and answers it with
// the 8 bytes of a refusal. Its name is empty where no number was free.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <thread>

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

    explicit XDisplayListener(Kind kind = Tcp, bool answers = false)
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
        if (mName.isEmpty() || !answers)
            return;
        mAnswering = std::thread([fd = mSocket] {
            const int connection = ::accept(fd, nullptr, nullptr);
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
            // "Failed" (byte 0), protocol 11.0: the setup is refused, which is an answer too.
            const char answer[8] = { 0, 0, 11, 0, 0, 0, 0, 0 };
            (void)!::write(connection, answer, sizeof answer);
            ::close(connection);
        });
    }
    ~XDisplayListener()
    {
        // A thread still waiting to accept is woken by the shutdown.
        if (mSocket >= 0)
            ::shutdown(mSocket, SHUT_RDWR);
        if (mAnswering.joinable())
            mAnswering.join();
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
    std::thread mAnswering;
};
