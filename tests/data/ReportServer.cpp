/*
 * Runs a loopback HTTP server on a background thread. The constructor binds a port the kernel
 * picks and starts run(), which waits while the server is held, then accepts up to maxRequests
 * connections one after another and hands each to serve(). serve() reads up to the blank line,
 * parses the request line and headers, reads the body up to Content-Length, stores the request and
 * sends a fixed 200 answer with an empty JSON object. The mutex guards mHeld, mStopping and
 * mRequests, which the test thread and the server thread share; release() and the destructor wake
 * a held thread through the condition variable.
 */
#include "ReportServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // The length runs from the first to the last non-blank character, so "  text/plain \t" gives
    // first 2, last 11 and substr(2, 10), which is "text/plain".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

ReportServer::ReportServer(bool held)
    : mHeld(held)
{
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListen < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname reads back which one it chose. On
    // any failure mPort stays 0, so isListening() reports false.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(mListen, maxRequests) != 0
        || ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(mListen);
        mListen = -1;
        return;
    }
    mPort = ntohs(address.sin_port);
    // The thread starts only after mListen and mPort are set, because run() accepts on mListen.
    mThread = std::thread([this] { run(); });
}

ReportServer::~ReportServer()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // mHeld is cleared together with mStopping so that a run() still waiting on the condition
        // variable can leave its wait and reach the stop checks.
        mStopping = true;
        mHeld = false;
    }
    mReleased.notify_all();
    if (mListen >= 0)
        ::shutdown(mListen, SHUT_RDWR); // ends a waiting accept()
    if (mThread.joinable())
        mThread.join();
    // The descriptor is closed only after the join, so the server thread never uses a closed
    // socket.
    if (mListen >= 0)
        ::close(mListen);
}

std::string ReportServer::address(const std::string& keys, const std::string& path) const
{
    return "http://" + keys + "@127.0.0.1:" + std::to_string(mPort) + path;
}

void ReportServer::release()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = false;
    }
    mReleased.notify_all();
}

std::vector<ReportServer::Request> ReportServer::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void ReportServer::run()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate also covers a release() that happens before the wait begins, and any
        // spurious wakeup.
        mReleased.wait(lock, [this] { return !mHeld; });
    }
    // After maxRequests connections the thread returns, but the socket still listens until
    // destruction, so any later client waits unanswered.
    for (int served = 0; served < maxRequests; ++served) {
        const int connection = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping) {
                ::close(connection);
                return;
            }
        }
        serve(connection);
        ::close(connection);
    }
}

void ReportServer::serve(int connection)
{
    // A client that stops talking must not keep the server (and the test) waiting.
    timeval timeout {};
    timeout.tv_sec = 10;
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    std::string data;
    char buffer[4096];
    std::string::size_type headerEnd = std::string::npos;
    // Body bytes that arrive in the same recv as the headers stay in data after headerEnd.
    while (headerEnd == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<size_t>(n));
        headerEnd = data.find("\r\n\r\n");
    }

    Request request;
    std::string::size_type lineStart = 0;
    bool first = true;
    while (lineStart < headerEnd) {
        const std::string::size_type lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        // A line end is always found before headerEnd, because headerEnd itself begins with
        // "\r\n".
        lineStart = lineEnd + 2;
        if (first) {
            // For "POST /api/1/envelope/ HTTP/1.1" this gives the method "POST" and the path
            // "/api/1/envelope/".
            const auto space = line.find(' ');
            const auto secondSpace = line.find(' ', space + 1);
            request.method = line.substr(0, space);
            request.path = line.substr(space + 1, secondSpace - space - 1);
            first = false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }

    size_t contentLength = 0;
    const auto length = request.headers.find("content-length");
    if (length != request.headers.end())
        contentLength = std::stoul(length->second);
    request.body = data.substr(headerEnd + 4);
    // If the client closes or times out before the whole body arrives, it gets no answer and its
    // request is not kept.
    while (request.body.size() < contentLength) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.body.append(buffer, static_cast<size_t>(n));
    }

    // Kept before answering: once the client has its answer, the request is here.
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(request);
    }
    static const char answer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
        "Connection: close\r\n\r\n{}";
    ::send(connection, answer, sizeof answer - 1, MSG_NOSIGNAL);
}

std::string gunzip(const std::string& data)
{
    z_stream stream {};
    // The window bits 15 + 16 make zlib expect a gzip header and trailer rather than a raw zlib
    // stream.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::string();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int result = Z_OK;
    // The loop goes on while inflate returns Z_OK. Truncated or corrupt input ends it with another
    // code, and the result is then empty.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}
