#pragma once

#include "ConversionRecords.h"
#include "FileStatistic.h"
#include "TextTraceReader.h"

#include <QString>

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

class DataPluginCAN;
class DBCReaderLib;
class QSemaphore;

// The time base of a conversion: for every time stamp the sample of the first frame that has it.
// Time stamps are integer nanoseconds (as doubles, stamps under 256 ns apart could merge). While
// the stamps do not decrease, equal stamps can only follow each other and no lookup is needed.
class TimeMap
{
public:
    // The sample of the first frame with this stamp; a new stamp is entered with `sample`.
    int iSample(std::chrono::nanoseconds stamp, int sample);
    void Reserve(std::size_t frames);
    void Clear();

private:
    // While the stamps do not decrease, the stamp of every sample (so a stamp's first sample is
    // where it first occurs in the list).
    std::vector<std::int64_t> m_oAscending;
    // Stamps first seen after the first decrease.
    std::unordered_map<std::int64_t, int> m_oLater;
    // The first sample of the last stamp while ascending.
    int m_iRunStart = 0;
    bool m_bAscending = true;
};

// Converts one CAN trace into IOs of the CAN source: the concrete converter reads its format
// (FilePreparation, Parse, Cleanup); the base makes one IO per DBC signal and a cycle-time IO per
// DBC message, decodes each message on a thread of its own over one time base ("t": a sample per
// frame) and hands the IOs of the messages that occur to the source.
//
// Threading: every step runs on the conversion worker; the message threads run between
// StartThreads and the end of WaitForThreads, at most a thread limit of them at once. A set abort
// flag ends the conversion at the next check (between steps, every few thousand lines or frames):
// the threads are joined, nothing more is handed over and everything not handed over is freed.
class FileConverterBase
{
public:
    FileConverterBase(DataPluginCAN* source, QString path, std::atomic<int>* progress,
        std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort = nullptr);
    virtual ~FileConverterBase();
    FileConverterBase(const FileConverterBase&) = delete;
    FileConverterBase& operator=(const FileConverterBase&) = delete;

    // Runs the steps while each succeeds; true when all did. An exception of a step is logged
    // ("Conversion failed: ") and fails it.
    virtual bool Convert();
    virtual bool FilePreparation() = 0;
    virtual bool Parse() = 0;
    virtual bool CreateIo();
    virtual bool StartThreads();
    virtual bool WaitForThreads();
    virtual bool DeleteThreads();
    virtual bool FillArraysCopyDataToIos();
    virtual bool Statistics();
    virtual bool Cleanup() = 0;

    sFileStatistic sGetFileStatistic() const;
    // How the reading of the trace ended (Parse sets it).
    const sReadEnd& sGetReadEnd() const;

    // The pause after a conversion, during which the progress shows 100 (one second).
    void SetFinalPause(std::chrono::milliseconds pause);
    // Threads used for reading and decoding at once (QThread::idealThreadCount()).
    void SetThreadLimit(int threads);
    // Text traces are read in blocks of this many bytes (4 MB), through `read` (::read when
    // empty).
    void SetBlockSize(std::size_t bytes);
    void SetReadCall(TextTraceReader::ReadCall read);
    // The bytes of memory available: MemAvailable of /proc/meminfo, or less where the process's
    // address space is limited (RLIMIT_AS) to less than its size and that.
    void SetMemoryProbe(std::function<std::uint64_t()> probe);
    static std::uint64_t uiMemAvailable();

    // Values (samples of all IOs) that make one more thread worth its start: 16 MB of values to
    // write, a few milliseconds of work and as many fresh pages, which outweigh a thread's start.
    // A trace of a few thousand frames stays on the conversion thread; one of 10,000 frames and
    // 750 IOs (7.5 million values) takes four, and with them about 17 ms against 15 to 63 ms on
    // one thread, the spread being whether the system hands out fresh pages.
    static constexpr std::uint64_t VALUES_PER_THREAD = 2u << 20;
    // The values per thread (VALUES_PER_THREAD); tests take small ones to run small traces on
    // several threads.
    void SetValuesPerThread(std::uint64_t values);
    // The threads a conversion that writes `values` values uses at once: one per values per
    // thread, at least one, at most the thread limit.
    int iThreadsFor(std::uint64_t values) const;
    // The threads this conversion uses at once, once its work is known (the thread limit before).
    int iWorkThreads() const;

protected:
    bool bAborted() const;
    int iThreadLimit() const;
    const std::atomic<bool>* pbAbortFlag() const;

    // Per frame, in file order: enters the frame into the time base and its time in seconds into
    // "t" (appended to the time IO in one piece after a successful Parse), counts the sample and
    // returns the frame's sample: that of the first frame with its time stamp.
    int iAddTimeSample(std::chrono::nanoseconds stamp, double seconds);
    void ReserveTimeSamples(std::size_t frames);

    // Registers a data frame (counts it, enters its identifier, hands it to its message's
    // thread). A DBC message's arrays are reserved for `capacity` samples at its first frame;
    // with `checkMemory` that first frame fails (false) when they do not fit into memory (with
    // the thread's copies of `capacity` frames).
    bool RegisterDataFrame(mdf::CANRecord&& record, int sample, std::size_t capacity,
        bool checkMemory = false);
    // The same for a frame that the reader keeps, unchanged, until the threads have ended.
    void RegisterDataFrame(const mdf::CANRecord* record, int sample, std::size_t capacity);
    // The IOs and the thread of the DBC message of this identifier, made at its first use; null
    // when no DBC defines it.
    sMessageIo* psPrepareMessage(unsigned id);
    // Room in the work list for the frames of an identifier known before registration.
    void ReserveFrames(unsigned id, std::size_t count);
    // The value arrays of the DBC message of this identifier (signals and cycle time); 0 when
    // no DBC defines it.
    std::size_t uiArrayCount(unsigned id) const;
    // "Not enough memory to convert '<path>'...": a step or a message thread ran out of memory.
    QString strNotEnoughMemory() const;
    // False, with the critical message, when `bytes` more do not fit into the available memory.
    bool bCheckMemory(std::uint64_t bytes);
    // Reads a text trace (".trc", ".log") into `blocks` and checks it: hands each comment line to
    // `comment` in file order (with its block and the frames of the block before it), lets
    // `frameLine` refuse the trace (reporting why) at the first frame line after the start or a
    // comment, ends the reading at a line whose data bytes do not number its count or at a
    // read failure (the stop of the read end; the frames of the whole lines before it are kept),
    // counts the lines that are no frame, refuses a trace without frames, one whose reading fails
    // before the end of its first line and one whose value arrays do not fit into memory
    // (`arrays` per frame besides those of the DBC messages), and reserves the message threads'
    // work. False: the step fails.
    using CommentHandler
        = std::function<void(const std::string& line, std::size_t block, std::size_t framesBefore)>;
    bool ReadTextTrace(const TextTraceReader::sTextFormat& format,
        std::vector<std::unique_ptr<TextTraceReader::sTextBlock>>& blocks,
        const CommentHandler& comment, const std::function<bool()>& frameLine, std::uint64_t arrays,
        std::size_t* frames);
    // Once the trace's frames per identifier are known (`counts`, `frames` in all): prepares the
    // messages that occur, refuses the trace when its value arrays (`arrays` per frame besides
    // those of the DBC messages) and `copiedFrameBytes` for each frame of a DBC message do not fit
    // into memory, chooses the threads by the work, reserves the message threads' work and sizes
    // the value arrays on helper threads while the frames are registered. False: the step fails.
    bool PrepareKnownFrames(const std::map<std::uint32_t, std::size_t>& counts, std::size_t frames,
        std::uint64_t arrays, std::uint64_t copiedFrameBytes);
    // Further value arrays of the concrete converter that ReadTextTrace prepares with those of the
    // DBC messages (one value per frame each).
    virtual void CollectArrays(std::vector<std::vector<double>*>& arrays);
    // The arrays of ReadTextTrace are ready: their helper threads have ended. Rethrows a helper's
    // failure.
    void FinishArrays();
    // The time-stamp pass and the registration of the data frames of a text trace read by
    // ReadTextTrace, on several threads, where the frame-by-frame pass would give the same: the
    // time stamps never decrease (so a frame's sample is the first of its run of equal stamps)
    // and every frame has a kind. "t" gets each stamp minus `origin`, in whole milliseconds, in
    // seconds. The frames other than "Rx" and "Tx" come back with their samples, in file order.
    // False when it does not apply (or with one thread): nothing is changed then.
    struct sOtherFrame
    {
        int iSample = 0;
        const mdf::CANRecord* poRecord = nullptr;
        std::uint8_t uiKind = 0;
    };
    bool RegisterTextFrames(std::vector<std::unique_ptr<TextTraceReader::sTextBlock>>& blocks,
        std::size_t frames, std::chrono::nanoseconds origin, std::vector<sOtherFrame>* others);
    // A comment line of the trace: logged ("Comment %s") while only a few have been; the rest
    // are counted in one line when the reading ends.
    void LogComment(const std::string& line);
    // A line of the trace's information for the statistic, while it holds fewer than
    // INFORMATION_LINES; the rest are counted in a last line.
    void AddInformationLine(QString line);
    static constexpr int LOGGED_COMMENTS = 20;
    static constexpr int INFORMATION_LINES = 1000;

    // Hands an IO over to the source: into the source's thread and the conversion's IO list (the
    // source takes it on its own thread when the conversion has ended); clears `io`.
    void HandOver(MyIO*& io);
    // Joins and deletes every message thread that is left (a converter whose threads read its
    // frames calls it before it frees them).
    void JoinThreads();

    DataPluginCAN* m_poSource;
    boost::filesystem::path m_oInputPath;
    std::atomic<int>* m_piProgress;
    std::list<DBCReaderLib*>* m_poDbcs;
    // The messages of the DBC files by identifier (the first file's where several define one),
    // and those prepared for decoding: the ones the trace carries.
    std::map<unsigned, const AS::CAN::DbcLoader::Message*> m_oDefined;
    std::map<unsigned, sMessageIo> m_oMessages;
    std::map<unsigned, sIdInfo> m_oSeenIds;
    sFileStatistic m_sFileStatistic;
    sReadEnd m_sReadEnd;
    TimeMap m_oTimeMap;
    int m_iSampleCounter = 0;
    // The first frame's time stamp and the trace's end: the latest time stamp (iAddTimeSample
    // keeps both).
    std::chrono::nanoseconds m_oStartTime { 0 };
    std::chrono::nanoseconds m_oEndTime { 0 };
    // Added to the two for the statistic (a trace's start time when its stamps are offsets).
    std::chrono::nanoseconds m_oStatisticOffset { 0 };

private:
    using Step = bool (FileConverterBase::*)();
    bool RunStep(Step step);
    void SetProgress(int value);
    void StartNextThread();
    void FlushTimeSamples();
    // Sizes the value arrays of the DBC messages in `counts` (and CollectArrays') to `frames`
    // zeros on helper threads, while the conversion worker goes on with the time-stamp pass.
    void PrepareArrays(const std::map<std::uint32_t, std::size_t>& counts, std::size_t frames);
    void JoinArrayHelpers();
    // Finds or enters the frame's identifier and counts the frame; its message's thread, or null.
    DataConversionThread* poRegister(const mdf::CANRecord& record, std::size_t capacity,
        bool checkMemory, bool* fits);
    static void FreeMessage(sMessageIo& message);
    // Enters an identifier at its first frame (the first half of registering a frame).
    void EnterIdentifier(unsigned key, const mdf::CANRecord& record, std::size_t capacity);
    // Runs task(0) ... task(count - 1) on up to the thread limit of threads, this one among
    // them; rethrows the first failure.
    void ForEachParallel(std::size_t count, const std::function<void(std::size_t)>& task);

    const std::atomic<bool>* m_pbAbort;
    std::chrono::milliseconds m_oFinalPause { 1000 };
    int m_iThreadLimit;
    // Chosen by the work; 0 until it is known.
    int m_iWorkThreads = 0;
    std::uint64_t m_uiValuesPerThread = VALUES_PER_THREAD;
    std::function<std::uint64_t()> m_oMemoryProbe;
    std::vector<double> m_oTimeSamples;
    std::chrono::nanoseconds m_oLatestStamp { 0 };
    std::int64_t m_iLoggedComments = 0;
    std::int64_t m_iDroppedInformation = 0;
    // Preparing the value arrays: the helper threads (the failures of each), and whether the
    // arrays of the messages that occur have their full length before their first frame is
    // registered.
    std::vector<std::thread> m_oArrayHelpers;
    std::vector<std::exception_ptr> m_oArrayFailures;
    bool m_bArraysPrepared = false;
    std::size_t m_uiBlockSize = 4u << 20;
    TextTraceReader::ReadCall m_oReadCall;
    // The threads with work in identifier order, how many of them were started, and the
    // semaphore that each releases when it ends.
    std::vector<DataConversionThread*> m_oQueue;
    std::size_t m_uiStarted = 0;
    std::unique_ptr<QSemaphore> m_poFinished;
    // The last registered identifier's records, for the next frame of the same identifier.
    unsigned m_uiLastId = 0;
    sIdInfo* m_psLastInfo = nullptr;
    DbcTraceInformation* m_psLastEntry = nullptr;
    DataConversionThread* m_poLastThread = nullptr;
};
