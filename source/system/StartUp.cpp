#include "StartUp.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace StartUp {

QString version()
{
    return QStringLiteral("%1.%2.%3.%4").arg(2).arg(2).arg(5).arg(22703);
}

QString pythonPath()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(program).absolutePath() + QLatin1String("/Lib");
}

QByteArray scaleFactor(const QVariant& stored)
{
    const QByteArray text = stored.toString().trimmed().toLatin1();
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (ok && scale >= Settings::minScale && scale <= Settings::maxScale)
        return text;
    return QByteArrayLiteral("1.0");
}

bool makePrivateFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString part = path; !QFileInfo::exists(part);) {
        missing.prepend(part);
        const QString parent = QFileInfo(part).path();
        if (parent == part)
            break;
        part = parent;
    }
    for (const QString& part : missing) {
        const QByteArray name = QFile::encodeName(part);
        if (::mkdir(name.constData(), S_IRWXU) != 0 && !QFileInfo(part).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

QStringList pruneCrashReports(const QString& folder, int maxReports)
{
    QDir dir(folder);
    QStringList names = dir.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    QStringList deleted;
    while (names.size() > maxReports) {
        const QString name = names.takeFirst();
        dir.remove(name);
        deleted.append(name);
    }
    return deleted;
}

} // namespace StartUp
