#include "ReportClient.h"

#include <QDebug>

#include <curl/curl.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <random>
#include <thread>

namespace {

const char* const sClientName = "crow/0.0.5";
// Generous for a loopback or LAN service, short enough that a hanging service never keeps the
// worker (and a flush at exit) for long.
constexpr long sConnectTimeoutSeconds = 3;
constexpr long sTransferTimeoutSeconds = 8;

struct Address
{
    bool valid = false;
    std::string storeUrl;
    std::string publicKey;
    std::string secretKey;
};

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "scheme://public[:secret]@host[:port][/path]/project" -> the store URL and the keys.
Address parseAddress(const std::string& dsn)
{
    Address address;
    const std::string::size_type schemeEnd = dsn.find("://");
    if (schemeEnd == std::string::npos)
        return address;
    const std::string scheme = dsn.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return address;
    const std::string rest = dsn.substr(schemeEnd + 3);
    const std::string::size_type at = rest.rfind('@');
    const std::string::size_type firstSlash = rest.find('/');
    if (at == std::string::npos || (firstSlash != std::string::npos && firstSlash < at))
        return address;
    const std::string keys = rest.substr(0, at);
    const std::string::size_type colon = keys.find(':');
    address.publicKey = keys.substr(0, colon);
    if (colon != std::string::npos)
        address.secretKey = keys.substr(colon + 1);
    const std::string location = rest.substr(at + 1);
    const std::string::size_type hostEnd = location.find('/');
    const std::string::size_type projectStart = location.rfind('/');
    if (address.publicKey.empty() || hostEnd == std::string::npos || hostEnd == 0)
        return address;
    const std::string project = location.substr(projectStart + 1);
    if (!allDigits(project))
        return address;
    // Everything between the host and the project is a path prefix of the service.
    address.storeUrl =
        scheme + "://" + location.substr(0, projectStart) + "/api/" + project + "/store/";
    address.valid = true;
    return address;
}

std::string gzip(const std::string& text)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return std::string();
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

std::string isoTime(std::chrono::system_clock::time_point when)
{
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(
        text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds % 1000));
    return text;
}

// Tag lists are arrays of [key, value] pairs; an object of tags is turned into such pairs.
nlohmann::json tagPairs(const nlohmann::json& tags)
{
    if (tags.is_array())
        return tags;
    nlohmann::json pairs = nlohmann::json::array();
    if (tags.is_object()) {
        for (auto it = tags.begin(); it != tags.end(); ++it)
            pairs.push_back({ it.key(), it.value() });
    }
    return pairs;
}

size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

struct crow::Private
{
    Address address;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::string> pending; // serialised events, oldest first
    bool inFlight = false;
    std::atomic<bool> stopping { false };
    std::mt19937_64 random { std::random_device {}() };
    std::thread worker;

    void run();
    void post(CURL* curl, const std::string& event);
    std::string eventId();
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

crow::crow(const std::string& dsn, const nlohmann::json& context)
    : d(std::make_unique<Private>())
{
    clear_context();
    if (context.is_object()) {
        std::lock_guard<std::mutex> lock(m_context_mutex);
        m_context.update(context);
    }
    if (dsn.empty())
        return;
    d->address = parseAddress(dsn);
    if (!d->address.valid) {
        qWarning() << "The crash-report address is not valid: reports are kept locally only";
        return;
    }
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    try {
        d->worker = std::thread([this] { d->run(); });
    } catch (const std::exception&) {
        // No thread left to the process, or no memory for one: nothing would ever send.
        qWarning() << "No thread could be started to send reports: they are kept locally only";
        d->address.valid = false;
    }
}

crow::~crow()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

void crow::capture_message(const std::string& message, const nlohmann::json& attributes)
{
    if (!d->address.valid)
        return;

    nlohmann::json event;
    {
        std::lock_guard<std::mutex> lock(m_context_mutex);
        event = m_context;
    }
    if (!event.is_object())
        event = nlohmann::json::object();
    event["message"] = message;
    event["level"] = "error";
    if (attributes.is_object()) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (it.key() == "tags") {
                nlohmann::json tags = tagPairs(event.value("tags", nlohmann::json::array()));
                for (const auto& tag : tagPairs(it.value()))
                    tags.push_back(tag);
                event["tags"] = tags;
            } else {
                event[it.key()] = it.value();
            }
        }
    }
    event["timestamp"] = isoTime(std::chrono::system_clock::now());

    {
        std::lock_guard<std::mutex> lock(d->mutex);
        event["event_id"] = d->eventId();
    }
    // A message or attribute that is no valid UTF-8 must not cost the report.
    std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->pending.size() >= static_cast<size_t>(maxPending)) {
            d->pending.pop_front();
            dropped = true;
        }
        d->pending.push_back(std::move(text));
    }
    d->wake.notify_one();
    if (dropped)
        qWarning() << "Report dropped: more than" << maxPending << "reports pending";
}

bool crow::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->idle.wait_for(lock, timeout, [this] { return d->pending.empty() && !d->inFlight; });
}

// A version 4 UUID in 32 lower-case hex digits, as the store protocol wants it. Called under the
// queue mutex, which guards the generator.
std::string crow::Private::eventId()
{
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t value = random();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : bytes) {
        id += digits[byte >> 4];
        id += digits[byte & 0x0f];
    }
    return id;
}

void crow::Private::run()
{
    CURL* curl = curl_easy_init();
    for (;;) {
        std::string event;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping)
                break;
            event = std::move(pending.front());
            pending.pop_front();
            inFlight = true;
        }
        post(curl, event);
        {
            std::lock_guard<std::mutex> lock(mutex);
            inFlight = false;
        }
        idle.notify_all();
    }
    if (curl)
        curl_easy_cleanup(curl);
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.clear();
        inFlight = false;
    }
    idle.notify_all();
}

// Lets a client that is being destroyed end a transfer to a service that does not answer.
int crow::Private::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Private*>(self)->stopping ? 1 : 0;
}

void crow::Private::post(CURL* curl, const std::string& event)
{
    if (!curl) {
        qWarning() << "Report not sent: the HTTP client could not be created";
        return;
    }
    const std::string body = gzip(event);
    if (body.empty()) {
        qWarning() << "Report not sent: compression failed";
        return;
    }
    std::string auth = "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=";
    auth += sClientName;
    auth += ", sentry_timestamp=" + std::to_string(std::time(nullptr));
    auth += ", sentry_key=" + address.publicKey;
    if (!address.secretKey.empty())
        auth += ", sentry_secret=" + address.secretKey;

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Content-Encoding: gzip");
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.storeUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, sClientName);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, sConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, sTransferTimeoutSeconds);
    // Reports go straight to the service: a proxy of the environment must not see them, and
    // timeouts must not use signals on this thread.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);

    // curl's own error texts can name the service; its short code texts do not.
    if (code != CURLE_OK) {
        if (!stopping)
            qWarning() << "Report not sent:" << curl_easy_strerror(code);
    } else if (status < 200 || status >= 300) {
        qWarning() << "Report not accepted by the service, HTTP status" << status;
    }
}
