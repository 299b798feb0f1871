#pragma once

// Small helpers several benchmarks share: a field of the process's status (resident sizes) and
// a count of the stores of the settings group "chs" that the controller logs.

#include "BenchStatus.h"

#include <QString>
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
