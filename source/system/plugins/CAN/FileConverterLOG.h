#pragma once

#include "FileConverterBase.h"
#include "TraceText.h"

#include <memory>
#include <vector>

// Converts a ".log" trace: a start line "***START DATE AND TIME d:m:yyyy h:m:s:x***" gives the
// date of the frame lines after it, each with its time of day; "t" starts at 0 at the first frame.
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
    // A start line's date, effective from a frame of a block on.
    struct sDateChange
    {
        std::size_t uiBlock = 0;
        std::size_t uiFramesBefore = 0;
        int iYear = 1970;
        int iMonth = 1;
        int iDay = 1;
    };

    void HandleComment(const std::string& line, std::size_t block, std::size_t framesBefore);
    void CalculateTimeStamps(std::size_t frames);

    // The frames read, block by block in file order, each with the kind of its line; kept until
    // the message threads have ended.
    std::vector<std::unique_ptr<TraceText::sTextBlock>> m_oFrames;
    std::vector<sDateChange> m_oDates;
};
