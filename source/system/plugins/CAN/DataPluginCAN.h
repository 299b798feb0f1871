#pragma once

#include "Datasource.h"
#include "FileStatistic.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class DBCReaderLib;
class FileConverterBase;

// The CAN data plug-in's source: converts a CAN trace (".trc", ".log"; ".mf4", ".mfc") with the
// loaded DBC files into IOs, one per decoded signal and a cycle time per message, over the time
// IO "t".
//
// This class holds the conversion: the DBC readers of the last selection and the DBC load flag,
// the statistic of the last conversion, the accessors the converters use and Convert, which runs
// on the conversion worker while the GUI thread waits for it. The dialogs, the menu and open,
// close and reload are the plug-in's own.
class DataPluginCAN : public DataSource
{
    Q_OBJECT
    Q_INTERFACES(DataSource)

public:
    explicit DataPluginCAN(QObject* parent = nullptr);
    ~DataPluginCAN() override;

    // The source's IO list and its time IO, for the converters.
    std::vector<QSharedPointer<MyIO>>* GetIoList();
    QSharedPointer<MyIO> GetTimeIo() const;

    // On the conversion worker: with the DBC files loaded, creates the time IO "t" and runs the
    // converter for the file's suffix, which adds the IOs; progress goes from 10 to 100. Any
    // exception is logged ("Conversion failed: ").
    void Convert(std::atomic<int>* progress);
    // From any thread: asks the running conversion to stop at its next check. Its threads are
    // joined, it hands no further IO over and skips its final pause.
    void CancelConversion();

    bool bDbcLoaded() const;
    const std::list<DBCReaderLib*>& oGetDbcReaders() const;
    // The statistic of the last conversion that ran a converter.
    const sFileStatistic& sGetFileStatistic() const;

    // The pause at the end of a conversion (one second), the threads a conversion uses at once
    // (QThread::idealThreadCount()) and the available memory it compares its needs with
    // (MemAvailable); tests and the benchmark set them.
    void SetFinalPause(std::chrono::milliseconds pause);
    void SetThreadLimit(int threads);
    void SetMemoryProbe(std::function<std::uint64_t()> probe);

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;
    QString getFileFilter() override;

protected:
    // The loading half of the DBC selection: deletes the readers of the last selection, then
    // loads the files in order into new readers. The DBC load flag ends set when every file
    // loaded and holds a message; the first that does not stops the loading.
    bool LoadDbcFiles(const QStringList& files);
    // The converter for a lower-case suffix; null when the suffix is not supported.
    virtual std::unique_ptr<FileConverterBase> oCreateConverter(const QString& suffix,
        std::atomic<int>* progress);

    std::list<DBCReaderLib*> m_oDbcReaders;
    bool m_bDbcLoaded = false;
    sFileStatistic m_sFileStatistic;
    // Set by CancelConversion, cleared as Convert starts; the converters watch it.
    std::atomic<bool> m_bCancel { false };

private:
    void DeleteDbcReaders();
    void ConfigureConverter(FileConverterBase& converter) const;

    std::chrono::milliseconds m_oFinalPause { 1000 };
    int m_iThreadLimit = 0;
    std::function<std::uint64_t()> m_oMemoryProbe;
};
