#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP server on 127.0.0.1 for the report tests. It answers every request with 200 and
// keeps what it received. A held server accepts nothing until released: clients connect into its
// listen queue and wait there for an answer. It stops with its owner, and after maxRequests.
class ReportServer
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    static constexpr int maxRequests = 64;

    explicit ReportServer(bool held = false);
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    bool isListening() const { return mPort != 0; }
    int port() const { return mPort; }
    // "http://<publicKey>:<secretKey>@127.0.0.1:<port><path>"
    std::string address(const std::string& keys, const std::string& path) const;
    void release();
    std::vector<Request> requests() const;

private:
    void run();
    void serve(int connection);

    int mListen = -1;
    int mPort = 0;
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    bool mHeld;
    bool mStopping = false;
    std::vector<Request> mRequests;
    std::thread mThread;
};

// The body of a gzip-compressed request; empty when it is no complete gzip stream.
std::string gunzip(const std::string& data);
