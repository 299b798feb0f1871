#pragma once

#include "ScopelixV2DataExport.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class crow;

// Crash reports, error reports and usage events: each is kept as a local copy in the report-log
// folder and handed to the report client, which sends it to the crash-report service when the
// setting "reportDsn" names one. Whether the user allows a report is for the callers to check
// (crashEnabled, statEnabled); Sentry never reads those flags.
//
// Thread-safe: send() is called on the GUI thread, on the source-loading worker and in the crash
// callback; each call writes its own file and the client queues under its own lock.
class SCOPELIXV2DATA_EXPORT Sentry
{
public:
    static constexpr int maxLocalCopies = 1000;

    // Created on first use, never destroyed.
    static Sentry* getInstance();
    virtual ~Sentry();

    // Writes the local copy, logs the report and queues it for the service; never waits for the
    // network and reports no failure.
    void send(std::string message, nlohmann::json attributes);

    // Waits at most timeout for the queued reports to leave; true when none is left. The paths
    // that end the process call it first.
    bool flush(std::chrono::milliseconds timeout);

    // Removes the files of folder with the oldest modification times until at most
    // maxLocalCopies remain; subfolders are left alone.
    static void trimFolder(const QString& folder);

    // The user allows crash and error reports ("crashEnabled") / usage events ("statEnabled").
    std::atomic<bool> crashEnabled { false };
    std::atomic<bool> statEnabled { false };

protected:
    // dsn: the service's address, empty for local copies only. folder: the report-log folder,
    // created and trimmed here.
    Sentry(const std::string& dsn, const QString& folder);

    // The time that names a local copy.
    virtual QDateTime localTime() const;

private:
    std::unique_ptr<crow> mClient;
    QString mFolder;
};
