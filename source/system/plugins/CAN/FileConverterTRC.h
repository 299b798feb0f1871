#pragma once

#include "FileConverterBase.h"
#include "TextTraceReader.h"

#include <map>
#include <memory>
#include <vector>

// Converts a ".trc" trace of file version 1.1. Besides the DBC signals it gives ten Bool IOs that
// mark the bus warnings ("Warng" lines, by the value of their data) and the error frames
// ("Error" lines, by their identifier) at their samples.
class FileConverterTRC : public FileConverterBase
{
public:
    enum EIoWarning
    {
        Warning_Unknown = 0,
        Warning_Overrun = 2,
        Warning_BusLight = 4,
        Warning_BusHeavy = 8,
        Warning_BusOff = 16
    };
    enum EIoError
    {
        Error_Unknown = 0,
        Error_BitError = 1,
        Error_FormError = 2,
        Error_StuffError = 4,
        Error_OtherError = 8
    };
    // One value per sample (1.0 where the trace reports it) and the IO it fills; the IO is owned
    // until it is handed to the source.
    struct sIoWarning
    {
        std::vector<double> oValues;
        MyIO* poIo = nullptr;
    };
    struct sIoError
    {
        std::vector<double> oValues;
        MyIO* poIo = nullptr;
    };

    FileConverterTRC(DataPluginCAN* source, QString path, std::atomic<int>* progress,
        std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort = nullptr);
    ~FileConverterTRC() override;

    bool FilePreparation() override;
    bool Parse() override;
    // The message threads read the frames where they are; they are freed with the threads.
    bool DeleteThreads() override;
    bool CreateIo() override;
    // Besides starting the message threads, fills the ten warning and error IOs meanwhile.
    bool StartThreads() override;
    bool FillArraysCopyDataToIos() override;
    bool Cleanup() override;

protected:
    // The ten warning and error arrays.
    void CollectArrays(std::vector<std::vector<double>*>& arrays) override;

private:
    // A comment line: an information line, the file version or the start time.
    void HandleComment(const std::string& line);
    void CalculateTimeStamps(std::size_t frames);
    void FillWarningsAndErrors();
    // A frame that is no data frame: a warning or an error is counted and marked at its sample.
    void AddWarningOrError(int sample, const mdf::CANRecord& record, std::uint8_t kind);

    // The frames read, block by block in file order, each with the kind of its line; kept until
    // the message threads have ended.
    std::vector<std::unique_ptr<TextTraceReader::sTextBlock>> m_oFrames;
    std::map<EIoWarning, sIoWarning> m_oWarnings;
    std::map<EIoError, sIoError> m_oErrors;
    // The samples of the warning and error frames.
    std::vector<std::pair<int, EIoWarning>> m_oWarningSamples;
    std::vector<std::pair<int, EIoError>> m_oErrorSamples;
    int m_iVersionCode = 0;
    std::int64_t m_iStartOffset = 0;
};
