/*
 * Prunes the log and snapshot folders at start-up. Log names are parsed for a process id that
 * decides whether a file goes at once, stays while its process runs, or goes once it is older than
 * maxLogAgeMs. Snapshots are cut to the keptSnapshots newest files by modification time.
 */
#include "LogFolders.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>

#include <signal.h>

namespace {

QFileInfoList regularFiles(const QString& folder, QDir::SortFlags sort)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, sort);
}

} // namespace

namespace LogFolders {

QDateTime bornAt(const QFileInfo& file)
{
    const QDateTime birth = file.birthTime();
    return birth.isValid() ? birth : file.lastModified();
}

bool isRunning(qint64 pid)
{
    // kill(0, ...) and negative ids address process groups, not one process.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 only probes and sends nothing; EPERM means the process exists but belongs to
    // another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void clearLogs(const QString& folder, qint64 pid, const QDateTime& now,
    const std::function<QDateTime(const QFileInfo&)>& bornAt)
{
    const QFileInfoList files = regularFiles(folder, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // Example: "Scopelix_1234_2.log" gives "Scopelix_1234_2", then the pieces Scopelix, 1234
        // and 2, so id 1234. A name without "." is used whole, because indexOf returns -1.
        const QStringList pieces =
            name.left(name.indexOf(QLatin1Char('.'))).split(QLatin1Char('_'));
        bool remove = false;
        if (pieces.size() < 2) {
            remove = true;
        } else {
            const qint64 id = pieces[1].toLongLong();
            if (id == pid)
                remove = true;
            // Linux, unlike Windows, would let us unlink the open log of a running instance.
            else if (!isRunning(id))
                remove = bornAt(file).msecsTo(now) > maxLogAgeMs;
        }
        if (remove)
            QFile::remove(file.filePath());
    }
}

} // namespace LogFolders

void clearLogs(QString folder, qint64 pid)
{
    LogFolders::clearLogs(folder, pid, QDateTime::currentDateTime(), &LogFolders::bornAt);
}

void clearDirectory(QString folder)
{
    const QFileInfoList files = regularFiles(folder, QDir::Time);
    // QDir::Time puts the newest first, so every file from index 10 on is older than the kept
    // ones.
    for (int i = LogFolders::keptSnapshots; i < files.size(); ++i)
        QFile::remove(files[i].filePath());
}
