#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <functional>

// Start-up housekeeping of the per-user log and snapshot folders. Only regular files count
// (hidden ones too); links and folders are never touched. Files that cannot be deleted stay,
// without a report.

// Prunes the log folder before this process's log is started. A log is named "<prefix>_<process
// id>..." (the part before the first "." split at "_"). Deleted: a name without "_", the log of
// pid (a file left by an earlier process with the same id), and a log older than 24 hours whose
// process is not running any more. The log of another running instance stays, whatever its
// age; ids that are no number read as 0, and 0 or less never counts as running.
void clearLogs(QString folder, qint64 pid);

// Keeps the 10 most recently modified files of folder.
void clearDirectory(QString folder);

namespace LogFolders {

constexpr qint64 maxLogAgeMs = 24LL * 60 * 60 * 1000;
constexpr int keptSnapshots = 10;

// When a file came into being: its birth time where the file system keeps one, else its last
// modification.
QDateTime bornAt(const QFileInfo& file);
// Whether a process with this id runs (also one of another user).
bool isRunning(qint64 pid);

// clearLogs with the current time and the age reader given, for tests.
void clearLogs(const QString& folder, qint64 pid, const QDateTime& now,
    const std::function<QDateTime(const QFileInfo&)>& bornAt);

} // namespace LogFolders
