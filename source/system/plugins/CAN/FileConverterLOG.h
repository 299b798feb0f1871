#pragma once

#include "FileConverterBase.h"
#include "TextTraceReader.h"

#include <memory>
#include <vector>

// Converts a ".log" trace: a start line "***START DATE AND TIME d:m:yyyy h:m:s:ms***" gives the
// date and the start of the frame lines after it; "t" starts at 0 at the first frame. A frame's
// time field is its time of day ("***SYSTEM MODE***", also without a mode line), its time since
// the start ("***ABSOLUTE MODE***") or since the frame before ("***RELATIVE MODE***"); numbers
// are hexadecimal unless a line "***DEC***" says decimal.
class FileConverterLOG : public FileConverterBase
{
public:
    FileConverterLOG(DataPluginCAN* source, QString path, std::atomic<int>* progress,
        std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort = nullptr);
    ~FileConverterLOG() override;

    bool FilePreparation() override;
    bool Parse() override;
    // The message threads read the frames where they are; they are freed with the threads.
    bool DeleteThreads() override;
    bool Cleanup() override;

private:
    // What a frame's time field means.
    enum class ETimeMode
    {
        System,
        Absolute,
        Relative
    };
    // A start line's date and time, or a mode line, effective from a frame of a block on.
    struct sHeaderChange
    {
        std::size_t uiBlock = 0;
        std::size_t uiFramesBefore = 0;
        bool bStart = true;
        int iYear = 1970;
        int iMonth = 1;
        int iDay = 1;
        // The start's time of day.
        std::int64_t iStartOfDay = 0;
        ETimeMode eMode = ETimeMode::System;
    };

    void HandleComment(const std::string& line, std::size_t block, std::size_t framesBefore);
    void CalculateTimeStamps(std::size_t frames);

    // The frames read, block by block in file order, each with the kind of its line; kept until
    // the message threads have ended.
    std::vector<std::unique_ptr<TextTraceReader::sTextBlock>> m_oFrames;
    std::vector<sHeaderChange> m_oHeader;
};
