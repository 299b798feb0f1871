#pragma once

// The report client the system expects: message reports to a crash-report service that speaks the
// Sentry store protocol over HTTP. Reports leave on a worker thread of the client; no operation
// except flush() ever waits for the network.
//
// What the system relies on:
// - the constructor with the report address ("scheme://public[:secret]@host[:port][/path]/project",
//   scheme http or https) and an extra context merged over the report context (null for none).
//   An empty address sends nothing. An address that cannot be read sends nothing either and is
//   reported without its text, which holds the key. Every report is sent (no sampling), and the
//   client installs no crash handlers: the program has its own.
// - capture_message(message, attributes): one event made of the report context, the message, a
//   fresh event id and the time, with the attributes merged over it: their "tags" array is
//   appended to the context's, every other key replaces the context's; the level is "error" unless
//   the attributes give one. At most maxPending reports wait; a further one drops the oldest
//   waiting report and logs that.
// - flush(timeout): waits at most timeout until no report waits or is on its way.
// - clear_context(): empties the context under the context mutex and fills it with the system's
//   report context. The system defines it (the client only calls it from its constructor).

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class crow
{
public:
    static constexpr int maxPending = 10;

    explicit crow(const std::string& dsn, const nlohmann::json& context = nullptr);
    ~crow();
    crow(const crow&) = delete;
    crow& operator=(const crow&) = delete;

    void capture_message(const std::string& message, const nlohmann::json& attributes = nullptr);
    bool flush(std::chrono::milliseconds timeout);

    void clear_context();

private:
    struct Private;

    mutable std::mutex m_context_mutex;
    nlohmann::json m_context;
    std::unique_ptr<Private> d;
};
