#pragma once

#include "Datasource.h"
#include "FileStatistic.h"

#include <QFileSystemWatcher>
#include <QPointer>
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
class Dialog_DBC;
class Dialog_SelectDBC;
class Dialog_Statistic;
class FileConverterBase;
class QAction;
class QMenu;
class QMenuBar;
class QProgressDialog;
class WorkerRun;

// The CAN data plug-in's source: converts a CAN trace (".trc", ".log"; ".mf4", ".mfc") with the
// loaded DBC files into IOs, one per decoded signal and a cycle time per message, over the time
// IO "t".
//
// The source holds one trace at a time: the first open asks for DBC files and the signals to
// decode, later opens and reloads convert with the DBC readers it has. While a trace is open it
// adds a "CAN" menu ("Select DBC", "Statistic") to the host's menu bar (the plug-in loader's
// widget), which is also the parent of its dialogs; everything modal goes through the dialog seam.
//
// Threading: a conversion runs Convert on a worker thread while the GUI thread polls it every
// 10 ms behind a progress dialog and processes events. "Abort" stops it cooperatively; a close,
// open or reload arriving meanwhile aborts it and joins its worker first, and the interrupted
// conversion then returns without touching the source.
class DataPluginCAN : public DataSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DataSource_iid)
    Q_INTERFACES(DataSource)

public:
    explicit DataPluginCAN(QObject* parent = nullptr);
    ~DataPluginCAN() override;

    // The IO list and the time IO of the running conversion, for the converters. They reach the
    // source (its IO list, its time IO) only on the GUI thread, once the conversion has ended
    // (TakeConvertedIos): the window reads the source's IOs while a conversion runs.
    std::vector<QSharedPointer<MyIO>>* GetIoList();
    QSharedPointer<MyIO> GetTimeIo() const;
    // On the source's thread, after Convert has returned: appends the converted IOs to the
    // source's IO list and makes the converted time IO the source's (when Convert made one).
    void TakeConvertedIos();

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
    // What the last conversion tells the user once it has ended, each text one line: a reading
    // that stopped before the end of the trace's data (the "Read Error" box), and the notes of
    // lines that were no frame, of frames whose data record is missing and of frames too short
    // for their message's signals. Empty when
    // there is nothing to tell (or the conversion was aborted).
    QString strReadError() const;
    QStringList oReadNotes() const;

    // The pause at the end of a conversion (one second), the threads a conversion uses at once
    // (QThread::idealThreadCount()) and the available memory it compares its needs with
    // (MemAvailable); tests and the benchmark set them.
    void SetFinalPause(std::chrono::milliseconds pause);
    void SetThreadLimit(int threads);
    // Values per thread of a conversion (FileConverterBase::SetValuesPerThread); 0: the default.
    void SetValuesPerThread(std::uint64_t values);
    void SetMemoryProbe(std::function<std::uint64_t()> probe);

    virtual bool isOpen();
    // True while a conversion runs.
    bool bConverting() const;
    // The "CAN" menu while a trace is open, and the dialogs (made on first use and again when
    // their parent has gone).
    QMenu* oGetMenu() const;
    Dialog_SelectDBC* oSelectDbcDialog();
    Dialog_DBC* oDbcDialog();
    Dialog_Statistic* oStatisticDialog();
    // The progress dialog of the running conversion, or null.
    QProgressDialog* oProgressDialog() const;

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;
    void open(const QString& path) override;
    void close() override;
    QString getFileFilter() override;
    void reload() override;
    void SelectDBC();
    void ShowStatistic();
    void onReloadChanged(bool reload);
    void onFileChanged(const QString& path);

protected:
    // Clears the source and converts the file on a worker thread behind the progress dialog,
    // then announces the new IOs. False when a close, open or reload aborted it: the source is
    // then left as that found it.
    bool DoConversion();
    // Aborts a running conversion and joins its worker; nothing when none runs.
    void AbortConversion();

    // The loading half of the DBC selection: deletes the readers of the last selection, then
    // loads the files in order into new readers. The DBC load flag ends set when every file
    // loaded and holds a message; the first that does not stops the loading and is named, with
    // the reason, in an error box.
    bool LoadDbcFiles(const QStringList& files);
    // The box's text for a file whose reading threw: the cause, and the line where there is one.
    static QString strDbcNotRead(const QString& file, const std::exception& error);
    // The messages that the DBC files loaded define with an identifier of more than 29 bits, which
    // no frame can carry: left out with their signals, and told in a note.
    void NoteLeftOutMessages(const QStringList& files) const;
    // Why the reader left messages out, as the note says it and as the failure of a file that
    // defines no message other than those says it: its first by name and line, then how many
    // more. Empty where none was left out.
    static QString strLeftOut(const DBCReaderLib& reader);
    // The converter for a lower-case suffix; null when the suffix is not supported.
    virtual std::unique_ptr<FileConverterBase> oCreateConverter(const QString& suffix,
        std::atomic<int>* progress);

    std::list<DBCReaderLib*> m_oDbcReaders;
    bool m_bDbcLoaded = false;
    sFileStatistic m_sFileStatistic;
    // How the last conversion's reading ended and the frames it converted; m_bReadReport is set
    // when a converter ran to its end (or stopped reading before any frame), cleared as Convert
    // starts.
    sReadEnd m_sReadEnd;
    int m_iConvertedFrames = 0;
    bool m_bReadReport = false;
    // Set by CancelConversion, cleared as Convert starts; the converters watch it.
    std::atomic<bool> m_bCancel { false };
    // What the running conversion has made so far.
    std::vector<QSharedPointer<MyIO>> m_oConvertedIos;
    QSharedPointer<MyIO> m_oConvertedTime;

private:
    QMenuBar* oMenuBar() const;
    void EnableMenu(bool enable);
    void DeleteDbcReaders();
    void ConfigureConverter(FileConverterBase& converter) const;
    // After a conversion that was not taken over: announces the new IOs, logs the identifiers
    // found and shows the statistic when none was (unless Abort was pressed).
    void ShowConversionResult(bool aborted);

    std::chrono::milliseconds m_oFinalPause { 1000 };
    int m_iThreadLimit = 0;
    std::uint64_t m_uiValuesPerThread = 0;
    std::function<std::uint64_t()> m_oMemoryProbe;

    bool m_bOpen = false;
    QPointer<Dialog_Statistic> m_poStatisticDialog;
    QPointer<Dialog_SelectDBC> m_poSelectDbcDialog;
    QPointer<Dialog_DBC> m_poDbcDialog;
    QPointer<QMenu> m_poMenu;
    QPointer<QAction> m_poMenuAction;
    QPointer<QAction> m_poSelectDbcAction;
    QPointer<QAction> m_poStatisticAction;
    QFileSystemWatcher m_oWatcher;
    bool m_bReloadPending = false;
    int m_iReloadTries = 0;
    // The running conversion and its progress dialog.
    WorkerRun* m_poRun = nullptr;
    QPointer<QProgressDialog> m_poProgress;
};
