/*
 * Finds the per-user folders. The fixed ones are names below home; temp builds a two-level private
 * folder under the runtime or temporary folder. It checks each level with privateFolder and
 * switches to a fallback made with mkdtemp at the first level that fails. The fallback is kept
 * once per process under a mutex and checked again on every call.
 */
#include "Locations.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString home()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

// Creates path as a folder of mode 0700 unless it exists; true when it is then a real folder of
// the current user (not a symbolic link), with its mode tightened to 0700.
bool privateFolder(const QString& path, QString& problem)
{
    // encodeName gives the file-system encoding the POSIX calls expect.
    const QByteArray native = QFile::encodeName(path);
    // With EEXIST the path goes on to the checks below, as it may be a file or a link.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        problem = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    struct stat info
    {
    };
    // lstat, not stat, so a link itself is seen rather than its target.
    if (::lstat(native.constData(), &info) != 0) {
        problem = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        problem = QStringLiteral("is a symbolic link");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        problem = QStringLiteral("is no folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        problem = QStringLiteral("belongs to another user");
        return false;
    }
    // Masking with 07777 includes the setuid, setgid and sticky bits; example: 0755 is changed to
    // 0700, while 0700 is left alone.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        problem = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

// One fallback folder per process, made again when it has gone.
QString fallbackFolder()
{
    static QMutex mutex;
    static QString folder;
    QMutexLocker lock(&mutex);
    QString problem;
    // Checked on every call, so a fallback that was removed or changed is replaced by a new one.
    if (!folder.isEmpty() && QFileInfo::exists(folder) && privateFolder(folder, problem))
        return folder + QLatin1Char('/');
    QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QLatin1String("/VIRDAK-Scopelix-XXXXXX"));
    // mkdtemp replaces XXXXXX in place and creates the folder with mode 0700; on failure it
    // returns null.
    if (!::mkdtemp(pattern.data())) {
        qCritical() << "Cannot create a private temporary folder:"
                    << QString::fromLocal8Bit(strerror(errno));
        folder.clear();
        // Callers then get an empty string, not "/".
        return QString();
    }
    folder = QFile::decodeName(pattern);
    return folder + QLatin1Char('/');
}

} // namespace

QString Locations::temp()
{
    QStringList levels;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        levels << runtime + QLatin1String("/VIRDAK");
    } else {
        levels << QDir::tempPath() + QLatin1String("/VIRDAK-") + QString::number(::geteuid());
    }
    // Example: with a runtime folder of /run/user/1000 the levels are /run/user/1000/VIRDAK and
    // /run/user/1000/VIRDAK/Scopelix.
    levels << levels.first() + QLatin1String("/Scopelix");

    // The outer level is checked first, so the inner one is created inside a folder already known
    // to be private.
    for (const QString& level : qAsConst(levels)) {
        QString problem;
        if (!privateFolder(level, problem)) {
            const QString fallback = fallbackFolder();
            qCritical() << "Temporary folder" << level << "is not private (" << problem
                        << "), using" << fallback;
            return fallback;
        }
    }
    return levels.last() + QLatin1Char('/');
}

QString Locations::log()
{
    return home() + QLatin1String("/VIRDAK/Scopelix/Log");
}

QString Locations::snapshot()
{
    return home() + QLatin1String("/VIRDAK/Scopelix/Snapshots");
}

QString Locations::crashReport()
{
    return home() + QLatin1String("/VIRDAK/Scopelix/Crash Reports");
}

QString Locations::scripts()
{
    return home() + QLatin1String("/VIRDAK/Scopelix/Scripts");
}

QString Locations::sentry()
{
    return home() + QLatin1String("/VIRDAK/Scopelix/SentryLogs");
}
