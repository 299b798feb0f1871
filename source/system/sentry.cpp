#include "sentry.h"

#include "Locations.h"
#include "ReportClient.h"
#include "SafeFile.h"
#include "Settings.h"
#include "SysInfo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

#if defined(__clang__)
const char* const sCompilerName = "clang";
const std::string sCompilerVersion = std::to_string(__clang_major__) + "."
    + std::to_string(__clang_minor__) + "." + std::to_string(__clang_patchlevel__);
const char* const sCompilerBanner = __VERSION__;
#elif defined(__GNUC__)
const char* const sCompilerName = "gcc";
const std::string sCompilerVersion = std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__)
    + "." + std::to_string(__GNUC_PATCHLEVEL__);
const char* const sCompilerBanner = "gcc " __VERSION__;
#else
const char* const sCompilerName = "unknown";
const std::string sCompilerVersion = "unknown";
const char* const sCompilerBanner = "unknown";
#endif

nlohmann::json reportContext()
{
    const SysInfo info;
    nlohmann::json context = {
        { "tags",
            nlohmann::json::array(
                { { "Application Version", info.appVersion }, { "Build Type", "Release" } }) },
        { "release", "Scopelix " + info.appVersion },
        { "platform", "c" },
        { "sdk", { { "name", "crow" }, { "version", "0.0.5" } } },
        { "contexts",
            {
                { "app", { { "build_type", "Release" }, { "pointer_size", 32 } } },
                { "device",
                    { { "arch", info.architecture }, { "name", info.hostId },
                        { "model", info.osName }, { "memory_size", 3220176896LL } } },
                { "os",
                    { { "name", info.osType }, { "version", info.osVersion },
                        { "kernel_version", info.kernelVersion } } },
                { "runtime",
                    { { "name", sCompilerName }, { "version", sCompilerVersion },
                        { "detail", sCompilerBanner } } },
            } },
    };
    if (!info.userId.empty())
        context["user"] = { { "id", info.userId + "@" + info.hostId },
            { "username", info.userId } };
    return context;
}

} // namespace

// The report client leaves its context to the system: this is what every report carries.
void crow::clear_context()
{
    nlohmann::json context = reportContext();
    std::lock_guard<std::mutex> lock(m_context_mutex);
    m_context = std::move(context);
}

Sentry* Sentry::getInstance()
{
    static Sentry* instance =
        new Sentry(Settings::getInstance()->getReportDsn().toStdString(), Locations::sentry());
    return instance;
}

Sentry::Sentry(const std::string& dsn, const QString& folder)
    : mClient(std::make_unique<crow>(dsn, nullptr))
    , mFolder(folder)
{
    QDir().mkpath(mFolder);
    trimFolder(mFolder);
}

Sentry::~Sentry() = default;

QDateTime Sentry::localTime() const
{
    return QDateTime::currentDateTime();
}

void Sentry::trimFolder(const QString& folder)
{
    QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    if (files.size() <= maxLocalCopies)
        return;
    std::vector<std::pair<qint64, QFileInfo>> byAge;
    byAge.reserve(static_cast<size_t>(files.size()));
    for (const QFileInfo& file : qAsConst(files))
        byAge.emplace_back(file.lastModified().toMSecsSinceEpoch(), file);
    // Equal times fall back to the name, so that the same folder always loses the same files.
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.fileName() < b.second.fileName();
    });
    const size_t excess = byAge.size() - static_cast<size_t>(maxLocalCopies);
    for (size_t i = 0; i < excess; ++i)
        QFile::remove(byAge[i].second.filePath());
}

void Sentry::send(std::string message, nlohmann::json attributes)
{
    // A text that is no valid UTF-8 must not make the report throw.
    const std::string text =
        attributes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    const QString path = mFolder + QLatin1Char('/')
        + localTime().toString(QStringLiteral("ddMMyy_hhmmss.zzz")) + QLatin1String(".log");
    // Two reports of the same millisecond share the name; writing through a temporary file makes
    // the later one replace the earlier whole, even when they are written at the same time.
    // A local copy that cannot be written is no reason to hold the report back.
    SafeFile::write(path,
        QByteArray::fromStdString(message) + QByteArrayLiteral("\n\n")
            + QByteArray::fromStdString(text));

    qDebug() << "log: " << QString::fromStdString(message + "\n") << QString::fromStdString(text);
    mClient->capture_message(message, attributes);
}

bool Sentry::flush(std::chrono::milliseconds timeout)
{
    return mClient->flush(timeout);
}
