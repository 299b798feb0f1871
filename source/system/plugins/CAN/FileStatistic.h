#pragma once

#include <QString>

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <list>
#include <map>

// One CAN identifier of a conversion's statistic: where a DBC defines it and how often the trace
// holds it.
struct DbcTraceInformation
{
    QString strDbcFileName;
    QString strMessageName = QStringLiteral("No DBC information");
    bool bDefinedInDbc = false;
    bool bReceived = false;
    int iFrameCount = 0;
    // Frames too short for a signal of the message: that signal read as its offset there.
    int iShortFrameCount = 0;
};

// What one conversion of a CAN trace found; the statistic dialog shows it.
struct sFileStatistic
{
    // The trace's header or comment texts.
    std::list<QString> oInformationLines;
    // One entry per identifier defined in a DBC or seen in the trace.
    std::map<unsigned, DbcTraceInformation> oEntries;
    // Nanoseconds since 1970-01-01: the first and the last frame.
    std::chrono::nanoseconds oStartTime { 0 };
    std::chrono::nanoseconds oEndTime { 0 };
    boost::filesystem::path oFilePath;
    int iSampleCount = 0;
    // Bus warnings and error frames (".trc" files only).
    int iWarningCount = 0;
    int iErrorCount = 0;
};

// t cut to whole seconds, read as an unsigned 32-bit count of seconds since 1970-01-01 00:00 UTC
// and shown in local time as "yyyy.MM.dd hh:mm:ss".
QString strFormatTime(std::chrono::nanoseconds t);
