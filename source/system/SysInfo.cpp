/*
 * Fills the report's machine description once, at construction, from QSysInfo and the environment;
 * the login and host names pass through anonymise, so only their digests are stored.
 */
#include "SysInfo.h"

#include <QCryptographicHash>
#include <QString>
#include <QSysInfo>

SysInfo::SysInfo()
    : userId(anonymise(loginName()))
    , hostId(anonymise(QSysInfo::machineHostName().toLatin1()))
    , osName(QSysInfo::prettyProductName().toStdString())
    , osType(QSysInfo::productType().toStdString())
    , osVersion(QSysInfo::productVersion().toStdString())
    , kernelVersion(QSysInfo::kernelVersion().toStdString())
    , architecture(QSysInfo::currentCpuArchitecture().toStdString())
    , appVersion(QStringLiteral("%1.%2.%3.%4").arg(2).arg(2).arg(5).arg(22703).toStdString())
{
}

std::string SysInfo::anonymise(const QByteArray& text)
{
    // The result is always 32 lower-case hex characters, the 16 MD5 bytes, whatever the length of
    // text.
    const QByteArray sha = QCryptographicHash::hash(text, QCryptographicHash::Sha512);
    return QCryptographicHash::hash(sha, QCryptographicHash::Md5).toHex().toStdString();
}

QByteArray SysInfo::loginName()
{
    // A USER that is set but empty counts as unset here, so USERNAME is tried next.
    if (!qEnvironmentVariableIsEmpty("USER"))
        return qgetenv("USER");
    return qgetenv("USERNAME");
}
