/*
 * Converts a CAN trace into per-signal IOs using the DBC definitions. Convert runs a fixed series
 * of steps through RunStep, which turns exceptions into a logged failure: file preparation, IO
 * creation, parsing, starting, waiting for and deleting the per-message DataConversionThreads,
 * handing the IOs over, statistics and cleanup. During parsing, frames are registered by
 * identifier. The first frame of a DBC identifier builds its IOs and thread, and later frames are
 * queued to that thread together with a sample index from TimeMap, which gives equal time stamps
 * the same index. Memory is checked before large arrays are reserved, and helper threads can touch
 * those arrays in parallel. The threads share m_oMessages and m_oSeenIds.
 */
#include "FileConverterBase.h"

#include "CanText.h"
#include "DBCReaderLib.h"
#include "DataConversionThread.h"
#include "DataPluginCAN.h"
#include "LargeArrays.h"
#include "MyIO.h"
#include "ShownText.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <exception>
#include <fstream>
#include <new>
#include <limits>
#include <map>
#include <thread>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using AS::CAN::DbcLoader::Message;
using AS::CAN::DbcLoader::Signl;

// Gives equal time stamps one shared sample index. While stamps never decrease they are appended
// to a sorted vector, so an index is a position in that vector. A larger stamp starts a new run at
// its own position, and an equal stamp reuses the start of the current run. Example: stamps 10,
// 10, 20 give 0, 0, 2. The first smaller stamp ends this mode and the vector stops growing.
int TimeMap::iSample(std::chrono::nanoseconds stamp, int sample)
{
    const std::int64_t t = stamp.count();
    if (m_bAscending) {
        if (m_oAscending.empty() || t > m_oAscending.back()) {
            m_iRunStart = static_cast<int>(m_oAscending.size());
            m_oAscending.push_back(t);
            return m_iRunStart;
        }
        if (t == m_oAscending.back()) {
            m_oAscending.push_back(t);
            return m_iRunStart;
        }
        m_bAscending = false;
    }
    // lower_bound finds the first copy of a stamp, which is where its run starts, so a stamp seen
    // during the ascending phase gets the same index again later.
    const auto it = std::lower_bound(m_oAscending.begin(), m_oAscending.end(), t);
    if (it != m_oAscending.end() && *it == t)
        return static_cast<int>(it - m_oAscending.begin());
    // emplace keeps an existing entry, so the first sight of a new stamp fixes its index to the
    // caller's sample, and every repeat of that stamp returns the same index.
    return m_oLater.emplace(t, sample).first->second;
}

void TimeMap::Reserve(std::size_t frames)
{
    ReserveLarge(m_oAscending, frames);
}

void TimeMap::Clear()
{
    // Swapping with empty containers also gives back their capacity, which clear() would keep.
    std::vector<std::int64_t>().swap(m_oAscending);
    std::unordered_map<std::int64_t, int>().swap(m_oLater);
    m_iRunStart = 0;
    m_bAscending = true;
}

FileConverterBase::FileConverterBase(DataPluginCAN* source, QString path,
    std::atomic<int>* progress, std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort)
    : m_poSource(source)
    , m_oInputPath(QFile::encodeName(path).toStdString())
    , m_piProgress(progress)
    , m_poDbcs(dbcs)
    , m_pbAbort(abort)
    , m_iThreadLimit(std::max(1, QThread::idealThreadCount()))
    , m_oMemoryProbe(&FileConverterBase::uiMemAvailable)
{
}

FileConverterBase::~FileConverterBase()
{
    // The threads are joined before the messages are freed, so no thread can still write into IOs
    // that are being deleted.
    JoinThreads();
    for (auto& entry : m_oMessages)
        FreeMessage(entry.second);
}

void FileConverterBase::SetFinalPause(std::chrono::milliseconds pause)
{
    m_oFinalPause = pause;
}

void FileConverterBase::SetThreadLimit(int threads)
{
    m_iThreadLimit = std::max(1, threads);
}

void FileConverterBase::SetMemoryProbe(std::function<std::uint64_t()> probe)
{
    // An empty function falls back to the /proc-based probe, so m_oMemoryProbe can always be
    // called.
    m_oMemoryProbe = probe ? std::move(probe) : &FileConverterBase::uiMemAvailable;
}

// Starts from MemAvailable in /proc/meminfo, which is given in kB and converted to bytes. If that
// key cannot be read the result is the maximum value, meaning no known limit. If an address-space
// limit is set, the room left under it is the limit minus the process's current size from
// /proc/self/statm (pages times page size). Example: a 4 GiB limit with 1,000,000 pages of 4096
// bytes in use leaves about 190 MiB.
std::uint64_t FileConverterBase::uiMemAvailable()
{
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        // Consumes the rest of the line (the unit) so the next extraction starts at the next key.
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            available = value * 1024;
            break;
        }
    }
    // The process may be allowed less address space than the system has memory free.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        if (statm >> pages) {
            const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
            const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
            // Saturates at 0 when the process is already above its limit, instead of wrapping
            // around.
            available = std::min(available, cap > used ? cap - used : 0);
        }
    }
    return available;
}

bool FileConverterBase::bAborted() const
{
    // Only a flag is polled here, so a relaxed load is enough; without an abort flag the
    // conversion is never aborted.
    return m_pbAbort != nullptr && m_pbAbort->load(std::memory_order_relaxed);
}

int FileConverterBase::iThreadLimit() const
{
    return m_iThreadLimit;
}

void FileConverterBase::SetValuesPerThread(std::uint64_t values)
{
    m_uiValuesPerThread = std::max<std::uint64_t>(values, 1);
}

// One thread per m_uiValuesPerThread values, at least one and at most the thread limit. Example:
// with 1,000,000 values per thread and a limit of 8, 3,500,000 values give 3 threads and
// 20,000,000 give 8.
int FileConverterBase::iThreadsFor(std::uint64_t values) const
{
    const std::uint64_t threads = values / m_uiValuesPerThread;
    return static_cast<int>(std::max<std::uint64_t>(1,
        std::min<std::uint64_t>(threads, static_cast<std::uint64_t>(m_iThreadLimit))));
}

int FileConverterBase::iWorkThreads() const
{
    // 0 means the count has not been decided yet, by PrepareKnownFrames or StartThreads; until
    // then the limit applies.
    return m_iWorkThreads > 0 ? m_iWorkThreads : m_iThreadLimit;
}

const std::atomic<bool>* FileConverterBase::pbAbortFlag() const
{
    return m_pbAbort;
}

sFileStatistic FileConverterBase::sGetFileStatistic() const
{
    return m_sFileStatistic;
}

const sReadEnd& FileConverterBase::sGetReadEnd() const
{
    return m_sReadEnd;
}

void FileConverterBase::SetProgress(int value)
{
    if (m_piProgress != nullptr)
        m_piProgress->store(value);
}

// Allocation failures are reported with the advice to deselect signals, and other standard
// exceptions with their text; exceptions of any other type are not caught here.
bool FileConverterBase::RunStep(Step step)
{
    try {
        return (this->*step)();
    } catch (const std::bad_alloc&) {
        qCritical().noquote() << strNotEnoughMemory();
        return false;
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Conversion failed: ")
                + QString::fromLocal8Bit(error.what());
        return false;
    }
}

bool FileConverterBase::Convert()
{
    QElapsedTimer timer;
    timer.start();
    // Each step comes with the progress value set after it, whether or not the step ran.
    static const std::pair<Step, int> steps[] = {
        { &FileConverterBase::FilePreparation, 10 },
        { &FileConverterBase::CreateIo, 20 },
        { &FileConverterBase::Parse, 30 },
        { &FileConverterBase::StartThreads, 40 },
        { &FileConverterBase::WaitForThreads, 50 },
        { &FileConverterBase::DeleteThreads, 60 },
        { &FileConverterBase::FillArraysCopyDataToIos, 70 },
        { &FileConverterBase::Statistics, 80 },
        { &FileConverterBase::Cleanup, 90 },
    };
    bool result = true;
    for (const auto& step : steps) {
        if (result && !bAborted()) {
            result = RunStep(step.first) && result;
            // Only after a successful, unaborted Parse are the collected time samples moved into
            // the time IO.
            if (step.first == &FileConverterBase::Parse && result && !bAborted()) {
                FlushTimeSamples();
                // A trace not in time order ends at its latest time stamp, not its last line's:
                // the time from a message's last frame to the end is never negative.
                if (m_iSampleCounter > 0)
                    m_oEndTime = m_oLatestStamp;
            }
        }
        // Progress advances even for skipped steps, so the bar still reaches 90 and then 100 after
        // a failure.
        SetProgress(step.second);
    }
    const bool aborted = bAborted();
    // After a failure or an abort no thread may outlive the step that stopped.
    JoinThreads();
    qInfo("Whole file conversion time: %lld ms", static_cast<long long>(timer.elapsed()));
    SetProgress(100);
    if (!aborted) {
        QElapsedTimer pause;
        pause.start();
        // Keeps the finished progress visible for the configured pause, sleeping at most 20 ms at
        // a time so an abort cuts it short.
        while (pause.elapsed() < m_oFinalPause.count() && !bAborted())
            QThread::msleep(static_cast<unsigned long>(
                std::min<qint64>(20, m_oFinalPause.count() - pause.elapsed())));
    }
    return result && !aborted;
}

void FileConverterBase::FlushTimeSamples()
{
    // Without a source or a time IO the samples are simply dropped; in both cases the swap below
    // frees their storage.
    const QSharedPointer<MyIO> time = m_poSource != nullptr ? m_poSource->GetTimeIo() : nullptr;
    if (time)
        time->append(std::move(m_oTimeSamples));
    std::vector<double>().swap(m_oTimeSamples);
}

// Enters every message of every DBC into the statistic as defined but not yet received, and into
// m_oDefined, which later tells which identifiers get IOs. The DBC readers in the list are only
// read; null entries are skipped.
bool FileConverterBase::CreateIo()
{
    // Only the messages that the trace carries get IOs and a thread (when their first frame is
    // registered): a DBC may define thousands. The log summarises each DBC.
    qInfo("Messages/Singals defined in DBCs:");
    if (m_poDbcs == nullptr)
        return true;
    for (const DBCReaderLib* reader : *m_poDbcs) {
        if (reader == nullptr)
            continue;
        const QString dbcName = QFile::decodeName(QByteArray::fromStdString(
            reader->strGetDbcFileName()));
        qInfo("DBC-FileName: %s", qUtf8Printable(dbcName));
        qInfo("-------------------------");
        const auto messages = reader->oGetMessages();
        std::size_t signalCount = 0;
        for (const auto& entry : messages) {
            const Message& message = *entry.second;
            const unsigned id = message.getId();
            // Used for the log summary only.
            signalCount += message.getSignls().size();
            DbcTraceInformation information;
            information.strDbcFileName = dbcName;
            information.strMessageName = strFromFileText(message.getName());
            information.bDefinedInDbc = true;
            m_sFileStatistic.oEntries.emplace(id, std::move(information));
            // A second DBC defining the identifier again takes no part.
            m_oDefined.emplace(id, &message);
        }
        qInfo("    %llu messages, %llu signals", static_cast<unsigned long long>(messages.size()),
            static_cast<unsigned long long>(signalCount));
        qInfo("-------------------------");
    }
    return true;
}

// Returns the IO set of an identifier, building it on first use. Identifiers that no DBC defines
// give nullptr. Otherwise it creates a cycle-time IO "CycleTime_ID0x<id>", a conversion thread,
// and one IO per signal, for example "ID0x123_Speed". The signals are copied into a std::map so
// that the IOs are created and logged in name order.
sMessageIo* FileConverterBase::psPrepareMessage(unsigned id)
{
    const auto prepared = m_oMessages.find(id);
    if (prepared != m_oMessages.end())
        return &prepared->second;
    const auto defined = m_oDefined.find(id);
    if (defined == m_oDefined.end())
        return nullptr;
    const Message& message = *defined->second;
    const QString line
        = QStringLiteral("    0x%1 '%2'").arg(id, 0, 16).arg(strFromFileText(message.getName()));
    qInfo("%s", qUtf8Printable(line));
    const QString prefix = QStringLiteral("ID0x%1").arg(id, 0, 16);
    sMessageIo messageIo;
    try {
        messageIo.poMessage = &message;
        messageIo.poCycleTimeIo = new MyIO(m_poSource, QStringLiteral("CycleTime_%1").arg(prefix),
            IOType::Double, QStringLiteral("s"), {});
        messageIo.poThread = new DataConversionThread(line);
        const auto unorderedSignals = message.getSignls();
        const std::map<std::string, const Signl*> signalMap(
            unorderedSignals.begin(), unorderedSignals.end());
        for (const auto& signalEntry : signalMap) {
            const Signl& signal = *signalEntry.second;
            qInfo("        %s", qUtf8Printable(strFromFileText(signalEntry.first)));
            qInfo("type %d", static_cast<int>(signal.getValueType()));
            // Only a 1-bit signal with the range 0 to 1 becomes a Bool IO; every other signal
            // becomes a Double IO.
            const bool isBool = signal.getLength() == 1 && signal.getMinVal() == 0.0
                && signal.getMaxVal() == 1.0;
            sIoSignal ioSignal;
            ioSignal.poSignal = &signal;
            ioSignal.poIo = new MyIO(m_poSource,
                QStringLiteral("%1_%2").arg(prefix, strFromFileText(signalEntry.first)),
                isBool ? IOType::Bool : IOType::Double, strFromFileText(signal.getUnit()), {});
            messageIo.oSignals.emplace(signalEntry.first, std::move(ioSignal));
        }
    } catch (...) {
        FreeMessage(messageIo);
        throw;
    }
    // The entry only enters m_oMessages once it is complete, and the returned pointer points into
    // the map.
    return &m_oMessages.emplace(id, std::move(messageIo)).first->second;
}

// The first sample sets both the start and the latest stamp; after that only a larger stamp raises
// the latest, so m_oLatestStamp is the maximum even for traces out of order. A time value is
// appended for every frame, even when its index is shared with earlier frames.
int FileConverterBase::iAddTimeSample(std::chrono::nanoseconds stamp, double seconds)
{
    if (m_iSampleCounter == 0) {
        m_oStartTime = stamp;
        m_oLatestStamp = stamp;
    } else if (stamp > m_oLatestStamp) {
        m_oLatestStamp = stamp;
    }
    const int sample = m_oTimeMap.iSample(stamp, m_iSampleCounter);
    m_oTimeSamples.push_back(seconds);
    ++m_iSampleCounter;
    return sample;
}

void FileConverterBase::ReserveTimeSamples(std::size_t frames)
{
    ReserveLarge(m_oTimeSamples, frames);
    m_oTimeMap.Reserve(frames);
}

// Returns false only when the memory check refused the first frame of a new DBC identifier; that
// record is then not queued. Frames of identifiers without a thread are counted but not queued.
bool FileConverterBase::RegisterDataFrame(mdf::CANRecord&& record, int sample,
    std::size_t capacity, bool checkMemory)
{
    bool fits = true;
    DataConversionThread* thread = poRegister(record, capacity, checkMemory, &fits);
    if (thread != nullptr)
        thread->AddEntry(std::move(record), sample);
    return fits;
}

// The thread keeps only a pointer to the record, so the caller's record must stay alive until the
// threads are done. No memory check is made on this path.
void FileConverterBase::RegisterDataFrame(const mdf::CANRecord* record, int sample,
    std::size_t capacity)
{
    bool fits = true;
    DataConversionThread* thread = poRegister(*record, capacity, false, &fits);
    if (thread != nullptr)
        thread->AddReference(record, sample);
}

DataConversionThread* FileConverterBase::poRegister(const mdf::CANRecord& record,
    std::size_t capacity, bool checkMemory, bool* fits)
{
    const unsigned key = record.ID & CAN_ID_MASK;
    // Consecutive frames of the same identifier reuse the cached info, statistic entry and thread,
    // skipping the map lookups.
    if (m_psLastInfo == nullptr || key != m_uiLastId) {
        auto seen = m_oSeenIds.find(key);
        if (seen == m_oSeenIds.end()) {
            // Only DBC identifiers are checked, because only they get arrays. Example: 3 signals
            // give 4 arrays, so a capacity of 1,000,000 needs 32,000,000 bytes of doubles plus
            // 1,000,000 work entries and records.
            if (checkMemory && m_oDefined.count(key) != 0
                && !bCheckMemory(uiArrayCount(key) * capacity * sizeof(double)
                    + capacity * (sizeof(sWorkEntry) + sizeof(mdf::CANRecord)))) {
                *fits = false;
                return nullptr;
            }
            EnterIdentifier(key, record, capacity);
            seen = m_oSeenIds.find(key);
        }
        m_uiLastId = key;
        m_psLastInfo = &seen->second;
        m_psLastEntry = &m_sFileStatistic.oEntries[key];
        const auto message = m_oMessages.find(key);
        m_poLastThread = message != m_oMessages.end() ? message->second.poThread : nullptr;
    }
    // The counters grow even for identifiers without a thread, so unknown identifiers still appear
    // in the statistic with their counts.
    ++*m_psLastInfo->piFrameCounter;
    ++m_psLastEntry->iFrameCount;
    return m_poLastThread;
}

// Sets up the bookkeeping for an identifier on its first frame. A DBC identifier gets its IOs and
// thread, and array capacity unless helpers are already sizing the arrays. An unknown identifier
// gets a statistic entry as received but not defined.
void FileConverterBase::EnterIdentifier(unsigned key, const mdf::CANRecord& record,
    std::size_t capacity)
{
    sMessageIo* prepared = psPrepareMessage(key);
    const bool defined = prepared != nullptr;
    qInfo("Got new ID: 0x%s. DBC: %s", qUtf8Printable(QString::number(key, 16)),
        defined ? qUtf8Printable(strFromFileText(prepared->poMessage->getName()))
                : "No information / unknown data");
    if (defined) {
        sMessageIo& messageIo = *prepared;
        // Prepared arrays are being mapped by their helpers meanwhile.
        if (!m_bArraysPrepared) {
            ReserveLarge(messageIo.oCycleTimes, capacity);
            for (auto& signal : messageIo.oSignals)
                ReserveLarge(signal.second.oValues, capacity);
        }
        m_sFileStatistic.oEntries[key].bReceived = true;
    } else {
        DbcTraceInformation information;
        information.bReceived = true;
        m_sFileStatistic.oEntries.emplace(key, information);
    }
    sIdInfo info;
    info.bDefinedInDbc = defined;
    // These counters are released again in Statistics.
    info.piFrameCounter = std::make_shared<int>(0);
    info.piLastSampleIndex = std::make_shared<int>(0);
    // The last time stamp starts at the identifier's first frame.
    info.poLastTimeStamp = std::make_shared<std::chrono::nanoseconds>(record.TimeStamp);
    m_oSeenIds.emplace(key, std::move(info));
}

void FileConverterBase::SetBlockSize(std::size_t bytes)
{
    // Forced to at least one byte.
    m_uiBlockSize = std::max<std::size_t>(bytes, 1);
}

void FileConverterBase::SetReadCall(TextTraceReader::ReadCall read)
{
    m_oReadCall = std::move(read);
}

// Runs task(i) for every i below count on up to iWorkThreads() threads, the calling thread acting
// as worker 0. Indices are handed out from a shared atomic counter. A failing task stores its
// exception and sets the counter to count, so the other workers stop after their current task.
// After the join, the first stored exception in worker order is rethrown. A count of 0 runs
// nothing.
void FileConverterBase::ForEachParallel(std::size_t count,
    const std::function<void(std::size_t)>& task)
{
    std::atomic<std::size_t> next { 0 };
    std::vector<std::exception_ptr> failures(
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max(iWorkThreads(), 1))));
    auto work = [&](std::size_t worker) {
        try {
            for (std::size_t i = next++; i < count; i = next++)
                task(i);
        } catch (...) {
            failures[worker] = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(failures.size());
    try {
        for (std::size_t worker = 1; worker < failures.size(); ++worker)
            threads.emplace_back(work, worker);
    } catch (const std::exception&) {
        // A thread that does not start (none left to the process, no memory for its state):
        // this one and those started share the tasks.
    }
    // The calling thread always works too, so the tasks still run if no extra thread could start.
    if (!failures.empty())
        work(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

bool FileConverterBase::RegisterTextFrames(
    std::vector<std::unique_ptr<TextTraceReader::sTextBlock>>& blocks, std::size_t frames,
    std::chrono::nanoseconds origin, std::vector<sOtherFrame>* others)
{
    using TextTraceReader::sTextBlock;
    // Registers all parsed blocks at once and in parallel. This applies only with at least two
    // work threads, some frames, and nothing registered yet. It returns false without changing any
    // state if a block holds a frame of another kind, if the stamps decrease anywhere, or if the
    // block sizes do not add up to frames. The sample indices it assigns match what TimeMap gives
    // for time-ordered stamps.
    if (iWorkThreads() < 2 || frames == 0 || !m_oSeenIds.empty() || m_iSampleCounter != 0)
        return false;
    const std::size_t count = blocks.size();
    // Per block: whether its stamps never decrease and its frames all have a kind, and where its
    // last run of equal stamps starts.
    struct sBlockRun
    {
        bool bApplies = true;
        std::size_t uiLastRun = 0;
    };
    std::vector<sBlockRun> runs(count);
    ForEachParallel(count, [&](std::size_t b) {
        const sTextBlock& block = *blocks[b];
        sBlockRun& run = runs[b];
        for (std::size_t i = 0; i < block.oFrames.size(); ++i) {
            if (block.oKinds[i] == TextTraceReader::Kind_Other) {
                run.bApplies = false;
                return;
            }
            // Example: stamps 5, 5, 7, 7 give a last run starting at 2; a block whose stamps are
            // all equal keeps 0.
            if (i > 0 && block.oFrames[i].TimeStamp != block.oFrames[i - 1].TimeStamp) {
                if (block.oFrames[i].TimeStamp < block.oFrames[i - 1].TimeStamp) {
                    run.bApplies = false;
                    return;
                }
                run.uiLastRun = i;
            }
        }
    });
    // Where each block's samples start, and the sample and stamp of the run that goes on into it.
    std::vector<std::size_t> firstSample(count, 0);
    std::vector<int> runSample(count, 0);
    std::vector<std::chrono::nanoseconds> runStamp(count);
    std::vector<bool> runGoesOn(count, false);
    {
        std::size_t sample = 0;
        bool havePrevious = false;
        std::chrono::nanoseconds previousStamp { 0 };
        int previousRun = 0;
        // In file order, works out each block's first sample and the run that continues into it.
        // Example: block A has stamps 1, 2, 2 (samples 0 to 2, last run starting at 1) and block B
        // has stamps 2, 3. B starts in A's run, so B's first frame gets sample 1.
        for (std::size_t b = 0; b < count; ++b) {
            const sTextBlock& block = *blocks[b];
            if (!runs[b].bApplies)
                return false;
            firstSample[b] = sample;
            if (block.oFrames.empty())
                continue;
            if (havePrevious) {
                if (block.oFrames.front().TimeStamp < previousStamp)
                    return false;
                runGoesOn[b] = block.oFrames.front().TimeStamp == previousStamp;
                runSample[b] = previousRun;
                runStamp[b] = previousStamp;
            }
            // A block that is a single run continuing the earlier one passes that earlier run
            // start on to the next block.
            previousRun = runGoesOn[b] && runs[b].uiLastRun == 0
                ? previousRun
                : static_cast<int>(sample + runs[b].uiLastRun);
            previousStamp = block.oFrames.back().TimeStamp;
            havePrevious = true;
            sample += block.oFrames.size();
        }
        if (sample != frames)
            return false;
    }

    // The identifiers in the order of their first frames, with their frame counts.
    std::map<std::uint32_t, std::size_t> totals;
    for (const auto& block : blocks) {
        for (const auto& idCount : block->oIdCounts)
            totals[idCount.first] += idCount.second;
    }
    qInfo("Calculate TimeStamps");
    bool first = true;
    // Stops once every counted identifier has been entered. Only received and transmitted frames
    // create identifiers, each reserved for the whole trace's frame count.
    for (std::size_t b = 0; b < count && m_oSeenIds.size() < totals.size(); ++b) {
        const sTextBlock& block = *blocks[b];
        for (std::size_t i = 0; i < block.oFrames.size() && m_oSeenIds.size() < totals.size();
             ++i) {
            const std::uint8_t kind = block.oKinds[i];
            if (kind != TextTraceReader::Kind_Rx && kind != TextTraceReader::Kind_Tx)
                continue;
            const unsigned key = block.oFrames[i].ID & CAN_ID_MASK;
            if (m_oSeenIds.count(key) == 0)
                EnterIdentifier(key, block.oFrames[i], frames);
        }
    }
    // Each counter is set once from the totals instead of being increased per frame.
    for (const auto& total : totals) {
        const int frameCount = static_cast<int>(total.second);
        *m_oSeenIds.at(total.first).piFrameCounter = frameCount;
        m_sFileStatistic.oEntries[total.first].iFrameCount = frameCount;
    }
    // The start is the first stamp of the first non-empty block and the end is the last stamp of
    // the last non-empty block; the validation above makes these the extremes.
    for (const auto& block : blocks) {
        if (block->oFrames.empty())
            continue;
        if (first)
            m_oStartTime = block->oFrames.front().TimeStamp;
        first = false;
        // The stamps never decrease here.
        m_oEndTime = block->oFrames.back().TimeStamp;
        m_oLatestStamp = m_oEndTime;
    }

    // Room for every sample and every message's frames, then each block writes its own part.
    std::vector<DataConversionThread*> threads;
    std::vector<std::size_t> sizes;
    std::vector<sWorkEntry*> work;
    std::map<std::uint32_t, std::size_t> slot;
    // One slot per identifier that has a thread, numbered in identifier order, so each block can
    // address the threads' arrays by slot.
    for (const auto& total : totals) {
        const auto message = m_oMessages.find(total.first);
        if (message == m_oMessages.end() || message->second.poThread == nullptr)
            continue;
        slot[total.first] = threads.size();
        threads.push_back(message->second.poThread);
        sizes.push_back(total.second);
    }
    work.assign(threads.size(), nullptr);
    ReserveLarge(m_oTimeSamples, frames);
    // The extra index sizes the time samples at the same time as the threads size their reference
    // arrays.
    ForEachParallel(threads.size() + 1, [&](std::size_t i) {
        if (i == threads.size())
            m_oTimeSamples.resize(frames);
        else
            work[i] = threads[i]->ResizeReferences(sizes[i]);
    });
    // Each message's frames of the blocks before.
    std::vector<std::vector<std::size_t>> offsets(
        count, std::vector<std::size_t>(threads.size(), 0));
    // Running sums: offsets[b][s] is the number of frames of slot s in the blocks before b. Each
    // block therefore writes its own disjoint range without locks. Example: 3 frames of a slot in
    // block 0 make block 1 start writing that slot at index 3.
    for (std::size_t b = 1; b < count; ++b) {
        offsets[b] = offsets[b - 1];
        for (const auto& idCount : blocks[b - 1]->oIdCounts) {
            const auto at = slot.find(idCount.first);
            if (at != slot.end())
                offsets[b][at->second] += idCount.second;
        }
    }
    std::vector<std::vector<sOtherFrame>> blockOthers(count);
    ForEachParallel(count, [&](std::size_t b) {
        const sTextBlock& block = *blocks[b];
        std::vector<std::size_t>& next = offsets[b];
        std::size_t sample = firstSample[b];
        int run = runSample[b];
        std::chrono::nanoseconds stamp = runStamp[b];
        bool inRun = runGoesOn[b];
        std::uint32_t lastKey = 0;
        std::size_t lastSlot = static_cast<std::size_t>(-1);
        bool haveLast = false;
        for (std::size_t i = 0; i < block.oFrames.size(); ++i, ++sample) {
            // The abort flag is checked every 4096 frames.
            if ((i & 4095) == 0 && bAborted())
                return;
            const mdf::CANRecord& record = block.oFrames[i];
            if (!inRun || record.TimeStamp != stamp) {
                run = static_cast<int>(sample);
                stamp = record.TimeStamp;
                inRun = true;
            }
            // The time is cut to whole milliseconds before it is turned into seconds:
            // 1,234,567,890 ns after the origin becomes 1.234 s.
            m_oTimeSamples[sample] = static_cast<double>(
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             record.TimeStamp - origin)
                                             .count())
                / 1000.0;
            const std::uint8_t kind = block.oKinds[i];
            if (kind != TextTraceReader::Kind_Rx && kind != TextTraceReader::Kind_Tx) {
                // Other frames are collected per block and appended in block order afterwards, so
                // their order follows the file.
                blockOthers[b].push_back(sOtherFrame { run, &record, kind });
                continue;
            }
            const std::uint32_t key = record.ID & CAN_ID_MASK;
            if (!haveLast || key != lastKey) {
                const auto at = slot.find(key);
                // The largest size_t value marks identifiers without a thread; their frames are
                // only timed.
                lastSlot = at == slot.end() ? static_cast<std::size_t>(-1) : at->second;
                lastKey = key;
                haveLast = true;
            }
            if (lastSlot != static_cast<std::size_t>(-1))
                work[lastSlot][next[lastSlot]++] = sWorkEntry { &record, run };
        }
    });
    // Set once to the total, which is the same number that frame-by-frame registration would have
    // reached.
    m_iSampleCounter = static_cast<int>(frames);
    for (auto& list : blockOthers)
        others->insert(others->end(), list.begin(), list.end());
    return true;
}

void FileConverterBase::ReserveFrames(unsigned id, std::size_t count)
{
    const auto message = m_oMessages.find(id & CAN_ID_MASK);
    if (message != m_oMessages.end() && message->second.poThread != nullptr)
        message->second.poThread->ReserveEntries(count);
}

// One array per signal plus one for the cycle times, for example 4 for a message with 3 signals; 0
// for identifiers no DBC defines.
std::size_t FileConverterBase::uiArrayCount(unsigned id) const
{
    const auto message = m_oDefined.find(id & CAN_ID_MASK);
    return message == m_oDefined.end() ? 0 : message->second->getSignls().size() + 1;
}

QString FileConverterBase::strNotEnoughMemory() const
{
    return QStringLiteral("Not enough memory to convert '%1'. Deselect signals in the DBC signal "
                          "selection.")
        .arg(QFile::decodeName(QByteArray::fromStdString(m_oInputPath.string())));
}

// Compares the request with the probe. On refusal it logs the need rounded up to whole MB and the
// available memory rounded down: 10,485,761 bytes count as 11 MB needed.
bool FileConverterBase::bCheckMemory(std::uint64_t bytes)
{
    const std::uint64_t available = m_oMemoryProbe();
    if (bytes <= available)
        return true;
    constexpr std::uint64_t mb = 1024 * 1024;
    qCritical().noquote()
        << QStringLiteral("Not enough memory to convert '%1': %2 MB needed, %3 MB available. "
                          "Deselect signals in the DBC signal selection.")
               .arg(QFile::decodeName(QByteArray::fromStdString(m_oInputPath.string())))
               .arg(bytes / mb + (bytes % mb != 0 ? 1 : 0))
               .arg(available / mb);
    return false;
}

void FileConverterBase::LogComment(const std::string& line)
{
    // Every comment is counted, but only the first LOGGED_COMMENTS are logged.
    if (m_iLoggedComments++ < LOGGED_COMMENTS)
        qInfo("Comment %s", qUtf8Printable(strFromFileText(line)));
}

void FileConverterBase::AddInformationLine(QString line)
{
    // Lines beyond INFORMATION_LINES are only counted; the summary at the end of ReadTextTrace
    // reports how many.
    if (m_sFileStatistic.oInformationLines.size() < static_cast<std::size_t>(INFORMATION_LINES))
        m_sFileStatistic.oInformationLines.push_back(std::move(line));
    else
        ++m_iDroppedInformation;
}

// Reads the file into blocks, then replays each block's events in order. Comments go to the
// handler with the block index and the frames before them. The first frame line calls frameLine,
// which can stop the read. A frame whose data disagree with its count ends the read after that
// block. Line numbers are made file-wide by adding up the blocks' line counts. Identifier counts
// are summed and passed to PrepareKnownFrames.
bool FileConverterBase::ReadTextTrace(const TextTraceReader::sTextFormat& format,
    std::vector<std::unique_ptr<TextTraceReader::sTextBlock>>& blocks,
    const CommentHandler& comment, const std::function<bool()>& frameLine, std::uint64_t arrays,
    std::size_t* frames)
{
    using TextTraceReader::sTextEvent;
    const QString path = QFile::decodeName(QByteArray::fromStdString(m_oInputPath.string()));
    m_sFileStatistic.oFilePath = m_oInputPath;
    const TextTraceReader::sFileRead read = TextTraceReader::sReadTextFile(
        m_oInputPath, format, m_iThreadLimit, m_pbAbort, blocks, m_uiBlockSize, m_oReadCall);
    if (!read.bOpened) {
        qCritical("Invalid input file: '%s'", qUtf8Printable(path));
        return false;
    }
    if (bAborted())
        return false;
    // An empty cause means the whole file was read.
    const QString failure = QString::fromLocal8Bit(read.strCause.c_str());
    if (!failure.isEmpty()) {
        // Not one whole line was read: nothing to keep.
        if (blocks.empty()) {
            qCritical().noquote()
                << QStringLiteral("Read error: %1: %2").arg(ShownText::escaped(path), failure);
            return false;
        }
        qWarning().noquote()
            << QStringLiteral("The trace cannot be read to its end: %1").arg(failure);
    }

    std::int64_t lineBase = 0;
    std::int64_t rtr = 0;
    std::int64_t unreadable = 0;
    std::int64_t firstSkipped = -1;
    std::int64_t firstUnreadable = -1;
    std::int64_t comments = 0;
    std::int64_t unkept = 0;
    // However the reading ends: what the comment lines left out.
    struct CommentSummary
    {
        FileConverterBase* poConverter;
        const std::int64_t* piComments;
        const std::int64_t* piUnkept;
        // The destructor runs on every return below, including the early ones, so the comment
        // summary is always written.
        ~CommentSummary()
        {
            FileConverterBase& c = *poConverter;
            if (*piComments > c.m_iLoggedComments || *piUnkept > 0)
                qInfo("%lld comment lines, the first %lld of them logged",
                    static_cast<long long>(*piComments),
                    static_cast<long long>(std::min<std::int64_t>(c.m_iLoggedComments, LOGGED_COMMENTS)));
            const std::int64_t dropped = c.m_iDroppedInformation + *piUnkept;
            if (dropped > 0)
                c.m_sFileStatistic.oInformationLines.push_back(
                    QStringLiteral("(%1 more comment lines not kept)").arg(dropped));
        }
    } summary { this, &comments, &unkept };
    *frames = 0;
    std::map<std::uint32_t, std::size_t> counts;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const TextTraceReader::sTextBlock& block = *blocks[b];
        bool mismatch = false;
        for (const sTextEvent& event : block.oEvents) {
            switch (event.eType) {
            case sTextEvent::EType::Comment:
                comment(event.strText, b, event.uiFramesBefore);
                break;
            case sTextEvent::EType::FirstFrameLine:
                if (!frameLine())
                    return false;
                break;
            case sTextEvent::EType::Mismatch: {
                // The reading ends here; the frames before the line are converted.
                const long long line = static_cast<long long>(lineBase + event.iLine + 1);
                m_sReadEnd.strStop = QStringLiteral("Line %1").arg(line);
                m_sReadEnd.strCause
                    = QStringLiteral("the frame has %1 data %2, its count says %3")
                          .arg(event.oMismatch.uiBytes)
                          .arg(event.oMismatch.uiBytes == 1 ? QStringLiteral("byte")
                                                            : QStringLiteral("bytes"))
                          .arg(event.oMismatch.uiCount);
                qWarning("Line %lld: %s: '%s'", line, qUtf8Printable(m_sReadEnd.strCause),
                    qUtf8Printable(strFromFileText(event.strText)));
                mismatch = true;
                break;
            }
            }
        }
        comments += block.iComments;
        unkept += block.iComments - block.iKeptComments;
        // A block that stopped for any reason other than a mismatch fails the whole read.
        if (block.bStopped && !mismatch)
            return false;
        if (firstSkipped < 0 && block.iFirstSkippedLine >= 0)
            firstSkipped = lineBase + block.iFirstSkippedLine + 1;
        if (firstUnreadable < 0 && block.iFirstUnreadableLine >= 0)
            firstUnreadable = lineBase + block.iFirstUnreadableLine + 1;
        rtr += block.iRtrLines;
        unreadable += block.iUnreadableLines;
        lineBase += block.iLines;
        *frames += block.oFrames.size();
        for (const auto& count : block.oIdCounts)
            counts[count.first] += count.second;
        if (mismatch) {
            // What was read after the line is not converted.
            blocks.resize(b + 1);
            break;
        }
    }
    // A read failure after the lines converted ends the reading there, unless a line before it
    // has ended it already.
    if (!failure.isEmpty() && m_sReadEnd.strStop.isEmpty()) {
        m_sReadEnd.strStop = QStringLiteral("the trace cannot be read to its end");
        m_sReadEnd.strCause = failure;
    }
    if (rtr + unreadable > 0)
        qWarning("Skipped %lld lines (%lld remote requests, %lld unreadable), the first at line "
                 "%lld",
            static_cast<long long>(rtr + unreadable), static_cast<long long>(rtr),
            static_cast<long long>(unreadable), static_cast<long long>(firstSkipped));
    m_sReadEnd.iUnreadLines = unreadable;
    m_sReadEnd.iFirstUnreadLine = unreadable > 0 ? firstUnreadable : 0;
    // No frames means failure, whether the file was empty or the read stopped before the first
    // frame.
    if (*frames == 0) {
        // A stop at the first frame line is the read end's to tell.
        if (m_sReadEnd.strStop.isEmpty())
            qCritical("Empty input file: '%s'", qUtf8Printable(path));
        return false;
    }
    return PrepareKnownFrames(counts, *frames, arrays, 0);
}

// Adds each identifier's arrays to the caller's count, prepares IOs for the DBC identifiers found,
// and checks memory: arrays times frames times 8 bytes, 16 bytes per frame, plus the copied frame
// bytes. Example: arrays 0 on entry and identifiers with 4 and 3 arrays over 1,000,000 frames need
// 56,000,000 + 16,000,000 bytes. The IOs are created before the check is made.
bool FileConverterBase::PrepareKnownFrames(const std::map<std::uint32_t, std::size_t>& counts,
    std::size_t frames, std::uint64_t arrays, std::uint64_t copiedFrameBytes)
{
    std::uint64_t copies = 0;
    for (const auto& count : counts) {
        const std::size_t perFrame = uiArrayCount(count.first);
        arrays += perFrame;
        if (perFrame != 0)
            copies += count.second * copiedFrameBytes;
        psPrepareMessage(count.first);
    }
    // The time base takes 16 bytes per frame at most.
    if (frames >= static_cast<std::size_t>(std::numeric_limits<int>::max())
        || !bCheckMemory(arrays * frames * sizeof(double) + frames * 16 + copies))
        return false;
    // The work thread count follows the total number of values to decode.
    m_iWorkThreads = iThreadsFor(arrays * frames);
    for (const auto& count : counts)
        ReserveFrames(count.first, count.second);
    PrepareArrays(counts, frames);
    return true;
}

// Adds no arrays here; PrepareArrays passes its list through this call before starting the
// helpers.
void FileConverterBase::CollectArrays(std::vector<std::vector<double>*>&)
{
}

void FileConverterBase::PrepareArrays(const std::map<std::uint32_t, std::size_t>& counts,
    std::size_t frames)
{
    // Limited to one thread, the message threads' own writing maps the pages as well as anything.
    if (iWorkThreads() < 2 || !m_oArrayHelpers.empty())
        return;
    // The list and the counter are held by shared pointers, so the helper lambdas keep them alive
    // after this function returns.
    auto arrays = std::make_shared<std::vector<std::vector<double>*>>();
    for (const auto& count : counts) {
        const auto message = m_oMessages.find(count.first & CAN_ID_MASK);
        if (message == m_oMessages.end())
            continue;
        arrays->push_back(&message->second.oCycleTimes);
        for (auto& signal : message->second.oSignals)
            arrays->push_back(&signal.second.oValues);
    }
    CollectArrays(*arrays);
    if (arrays->empty())
        return;
    // Getting hundreds of megabytes of fresh pages from the kernel costs more than decoding into
    // them; here it takes the cores that the time-stamp pass leaves idle, evenly, and the message
    // threads then only write. Small pages here: fresh huge ones cost the kernel several times the
    // time whenever it has none at hand, and the faults of small ones are spread over the
    // helpers. (Asking the kernel to map the pages without writing them,
    // madvise(MADV_POPULATE_WRITE), holds the address space's lock for the whole range and stalls
    // every thread start and allocation of the other threads meanwhile.)
    m_bArraysPrepared = true;
    // One thread is left for the caller. Example: 6 work threads and 20 arrays give 5 helpers.
    const auto helpers = std::min<std::size_t>(arrays->size(),
        static_cast<std::size_t>(iWorkThreads() - 1));
    m_oArrayFailures.assign(helpers, nullptr);
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    m_oArrayHelpers.reserve(helpers);
    try {
        for (std::size_t h = 0; h < helpers; ++h) {
            m_oArrayHelpers.emplace_back([this, arrays, next, frames, h] {
                try {
                    for (std::size_t i = (*next)++; i < arrays->size() && !bAborted();
                         i = (*next)++) {
                        std::vector<double>& array = *(*arrays)[i];
                        // Resizing with zeros writes every element, which maps every page of the
                        // array.
                        array.reserve(frames);
                        array.resize(frames, 0.0);
                    }
                } catch (...) {
                    // Each helper writes only its own slot, so no lock is needed; FinishArrays
                    // rethrows the first failure.
                    m_oArrayFailures[h] = std::current_exception();
                }
            });
        }
    } catch (const std::exception&) {
        // A helper that does not start (no thread left to the process, no memory for its
        // state) leaves its arrays to those started; without any, the message threads map
        // their pages as they write them.
    }
}

void FileConverterBase::JoinArrayHelpers()
{
    // Every helper is joined before the list is cleared, since destroying a joinable std::thread
    // ends the program.
    for (std::thread& helper : m_oArrayHelpers)
        helper.join();
    m_oArrayHelpers.clear();
}

void FileConverterBase::FinishArrays()
{
    JoinArrayHelpers();
    for (std::exception_ptr& failure : m_oArrayFailures) {
        if (failure) {
            const std::exception_ptr first = failure;
            // The failures are cleared before the rethrow, so a later call does not report the
            // same failure again.
            m_oArrayFailures.clear();
            std::rethrow_exception(first);
        }
    }
    m_oArrayFailures.clear();
}

// Waits for the array helpers, deletes threads with no work, fixes the work thread count if none
// was set, and starts up to that many threads. The others start one by one in WaitForThreads as
// running ones finish. Each finished thread is counted through the semaphore handed over in run.
bool FileConverterBase::StartThreads()
{
    FinishArrays();
    qInfo("Start Conversion");
    m_poFinished = std::make_unique<QSemaphore>(0);
    DataConversionThread::sRun run;
    run.poSeenIds = &m_oSeenIds;
    run.poMessages = &m_oMessages;
    run.iSampleCount = m_iSampleCounter;
    run.oEndTime = m_oEndTime;
    run.pbAbort = m_pbAbort;
    run.poFinished = m_poFinished.get();
    m_oQueue.clear();
    m_uiStarted = 0;
    for (auto& entry : m_oMessages) {
        DataConversionThread*& thread = entry.second.poThread;
        if (thread == nullptr)
            continue;
        if (thread->bHasWorkToDo()) {
            thread->AddData(run);
            m_oQueue.push_back(thread);
        } else {
            qInfo("Thread has nothing to do. Delete it.");
            delete thread;
            thread = nullptr;
        }
    }
    if (m_iWorkThreads == 0) {
        std::uint64_t arrays = 0;
        for (const auto& entry : m_oMessages)
            arrays += entry.second.poThread != nullptr ? entry.second.oSignals.size() + 1 : 0;
        // Example: two messages with 3 and 5 signals give 4 + 6 = 10 arrays, and these times the
        // sample count decide the thread count.
        m_iWorkThreads = iThreadsFor(arrays * static_cast<std::uint64_t>(std::max(m_iSampleCounter, 0)));
    }
    // With one thread, the conversion worker decodes the messages itself (WaitForThreads).
    const int threads = iWorkThreads();
    while (threads > 1 && m_uiStarted < m_oQueue.size()
        && m_uiStarted < static_cast<std::size_t>(threads) && !bAborted())
        StartNextThread();
    return true;
}

void FileConverterBase::StartNextThread()
{
    DataConversionThread* thread = m_oQueue[m_uiStarted++];
    // The priority of the calling thread is passed on.
    thread->start(QThread::InheritPriority);
    // A thread that did not start (none left to the process) is neither running nor finished,
    // and would never release its place: this thread decodes the message instead.
    if (!thread->isRunning() && !thread->isFinished())
        thread->RunHere();
}

// With one work thread, each queued thread's work runs here in queue order. Otherwise each
// semaphore count is one finished thread, after which the next queued thread starts, so at most
// the chosen number run at once. After an abort some threads never start, so m_uiStarted stays
// below the queue size and the result is false.
bool FileConverterBase::WaitForThreads()
{
    if (iWorkThreads() == 1) {
        bool result = true;
        for (DataConversionThread* thread : m_oQueue) {
            if (bAborted())
                return false;
            thread->RunHere();
            m_poFinished->acquire();
            result = result && thread->bSucceeded();
        }
        return result && !bAborted();
    }
    std::size_t finished = 0;
    while (finished < m_uiStarted) {
        m_poFinished->acquire();
        ++finished;
        if (m_uiStarted < m_oQueue.size() && !bAborted())
            StartNextThread();
    }
    bool result = m_uiStarted == m_oQueue.size();
    for (std::size_t i = 0; i < m_uiStarted; ++i) {
        // The semaphore can be released before the thread has fully exited; wait() makes sure it
        // has.
        m_oQueue[i]->wait();
        result = result && m_oQueue[i]->bSucceeded();
    }
    return result && !bAborted();
}

// Deletes only the threads that are done and no longer running; any others are left for
// JoinThreads.
bool FileConverterBase::DeleteThreads()
{
    for (auto& entry : m_oMessages) {
        DataConversionThread*& thread = entry.second.poThread;
        if (thread != nullptr && thread->bDone() && !thread->isRunning()) {
            delete thread;
            thread = nullptr;
        }
    }
    m_oQueue.clear();
    m_uiStarted = 0;
    return true;
}

// Deleted threads are set to nullptr, so a second call, for example from the destructor after
// Convert, only finds nothing left to do.
void FileConverterBase::JoinThreads()
{
    JoinArrayHelpers();
    for (auto& entry : m_oMessages) {
        DataConversionThread*& thread = entry.second.poThread;
        if (thread == nullptr)
            continue;
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    m_oQueue.clear();
    m_uiStarted = 0;
}

// The pointers are set to nullptr, so a second call on the same message deletes nothing again.
void FileConverterBase::FreeMessage(sMessageIo& message)
{
    delete message.poThread;
    message.poThread = nullptr;
    delete message.poCycleTimeIo;
    message.poCycleTimeIo = nullptr;
    for (auto& signal : message.oSignals) {
        delete signal.second.poIo;
        signal.second.poIo = nullptr;
    }
}

// Ownership passes to a QSharedPointer in the source's IO list, and the IO is moved to the
// source's thread first. Without a source the shared pointer deletes the IO when this function
// returns.
void FileConverterBase::HandOver(MyIO*& io)
{
    if (io == nullptr)
        return;
    if (m_poSource != nullptr)
        io->moveToThread(m_poSource->thread());
    QSharedPointer<MyIO> shared(io);
    io = nullptr;
    if (m_poSource != nullptr)
        m_poSource->GetIoList()->push_back(std::move(shared));
}

bool FileConverterBase::FillArraysCopyDataToIos()
{
    // The message threads have filled the arrays of the received messages up to the trace's end
    // and moved them into their IOs.
    for (auto it = m_oMessages.begin(); it != m_oMessages.end();) {
        // Only messages whose identifier was received keep their IOs; the rest are freed here.
        if (m_oSeenIds.count(it->first) != 0) {
            ++it;
            continue;
        }
        FreeMessage(it->second);
        it = m_oMessages.erase(it);
    }
    // The DBC messages that never occur: the first few by name, the rest in one line (a DBC may
    // define thousands).
    std::size_t unseen = 0;
    for (const auto& entry : m_oDefined) {
        // Only unseen identifiers increase the count, and only the first 10 of them are logged by
        // name.
        if (m_oSeenIds.count(entry.first) != 0 || ++unseen > 10)
            continue;
        qInfo("DBC information was available but never received the message. ID: 0x%s. No IOs "
              "are created for them!",
            qUtf8Printable(QString::number(entry.first, 16)));
    }
    if (unseen > 10)
        qInfo("DBC information was available but never received %llu more messages. No IOs are "
              "created for them!",
            static_cast<unsigned long long>(unseen - 10));
    for (auto& entry : m_oMessages) {
        if (bAborted())
            return false;
        HandOver(entry.second.poCycleTimeIo);
        for (auto& signal : entry.second.oSignals)
            HandOver(signal.second.poIo);
    }
    return true;
}

bool FileConverterBase::Statistics()
{
    // The offset shifts only the times reported in the statistic, not the converted samples.
    m_sFileStatistic.oStartTime = m_oStartTime + m_oStatisticOffset;
    m_sFileStatistic.oEndTime = m_oEndTime + m_oStatisticOffset;
    m_sFileStatistic.iSampleCount = m_iSampleCounter;
    qInfo("Statistic");
    qInfo("-------------------------");
    qInfo("    ");
    qInfo("    Messages");
    for (auto& entry : m_oSeenIds) {
        sIdInfo& info = entry.second;
        const auto message = m_oMessages.find(entry.first);
        const QString name = info.bDefinedInDbc && message != m_oMessages.end()
            ? strFromFileText(message->second.poMessage->getName())
            : QStringLiteral("No DBC information");
        // A counter that has already been released, by an earlier call, counts as 0.
        const int frames = info.piFrameCounter ? *info.piFrameCounter : 0;
        qInfo("        0x%s '%s' Count: %d ", qUtf8Printable(QString::number(entry.first, 16)),
            qUtf8Printable(name), frames);
        const int shortFrames = message != m_oMessages.end() ? message->second.iShortFrames : 0;
        if (shortFrames > 0) {
            // A signal whose bits the frame does not hold reads as its offset: the trace's
            // values there are not what was sent.
            m_sFileStatistic.oEntries[entry.first].iShortFrameCount = shortFrames;
            qWarning("Message 0x%s '%s': %d of %d frames too short for its signals; those signals "
                     "read as their offset there",
                qUtf8Printable(QString::number(entry.first, 16)), qUtf8Printable(name),
                shortFrames, frames);
        }
        info.piFrameCounter.reset();
        info.piLastSampleIndex.reset();
        info.poLastTimeStamp.reset();
    }
    // The cached pointer refers to info whose counters were just released, so the next
    // registration must look it up again.
    m_psLastInfo = nullptr;
    qInfo("-------------------------");
    return true;
}
