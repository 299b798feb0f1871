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

// How a conversion's reading of its trace ended, for the source to tell the user: at the end of
// the data (strStop empty), or stopped before it at a line ("Line 1002") or a byte of the file
// ("Byte 1689724"), or by a failure to read the file ("the trace cannot be read to its end"),
// for a cause, the frames read before it converted; and the lines passed over that were no
// frame (remote requests not counted), with the first of them, and the frames of an MDF file
// passed over for want of their data record.
struct sReadEnd
{
    QString strStop;
    QString strCause;
    // The frames converted are the trace's first ones (a text trace, read up to the stop); false
    // where reading went on after it (the other data groups of an MDF file).
    bool bFirstFrames = true;
    long long iUnreadLines = 0;
    // 1-based; 0 when there is none.
    long long iFirstUnreadLine = 0;
    long long iFramesWithoutData = 0;
};

// t cut to whole seconds, read as an unsigned 32-bit count of seconds since 1970-01-01 00:00 UTC
// and shown in local time as "yyyy.MM.dd hh:mm:ss".
QString strFormatTime(std::chrono::nanoseconds t);
