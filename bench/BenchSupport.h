#pragma once

// Small helpers several benchmarks share: a field of the process's status (resident sizes) and
// a count of the stores of the settings group "chs" that the controller logs.

#include "BenchStatus.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

// Counts the controller's "saveChs" log lines (one per store of the group "chs") while it is
// installed as the message handler; warnings and worse go on to the handler it replaced.
class StoreCounter
{
public:
    static int& stores()
    {
        static int count = 0;
        return count;
    }
    static void install() { previous() = qInstallMessageHandler(handle); }

private:
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtInfoMsg && text.startsWith(QLatin1String("saveChs")))
            ++stores();
        else if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            && previous())
            previous()(type, context, text);
    }
};

// A fresh home folder for a child process (a first start as far as settings and caches go):
// config, data, cache, runtime (owner only) and tmp below it, and the environment that points
// there, on the offscreen platform without a display.
class ChildHome
{
public:
    ChildHome()
    {
        const QDir folder(mHome.path());
        for (const char* sub : { "config", "data", "cache", "runtime", "tmp" })
            folder.mkpath(QLatin1String(sub));
        QFile::setPermissions(path("runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path(const char* sub) const { return QDir(mHome.path()).filePath(QLatin1String(sub)); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), mHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

private:
    QTemporaryDir mHome;
};
