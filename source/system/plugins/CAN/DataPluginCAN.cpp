/*
 * Implements the CAN data source. Opening a trace adds a CAN menu, asks for DBC files and converts
 * the trace with a TRC, LOG or MDF converter into MyIO signals. DoConversion runs Convert on a
 * worker through WorkerRun with a progress dialog. The converter fills m_oConvertedIos and
 * m_oConvertedTime, and TakeConvertedIos moves them into the source's IOs only when no close, open
 * or reload took the run over. Each of those calls AbortConversion first, which drops what the
 * interrupted run made. ShowConversionResult then logs the identifiers and shows read errors and
 * notes through Dialogs.
 */
#include "DataPluginCAN.h"

#include "CanText.h"
#include "DBCReaderLib.h"
#include "DataPluginLoader.h"
#include "Dialog_DBC.h"
#include "Dialog_SelectDBC.h"
#include "Dialog_Statistic.h"
#include "Dialogs.h"
#include "FileConverterLOG.h"
#include "FileConverterMDF.h"
#include "FileConverterTRC.h"
#include "MyIO.h"
#include "ShownText.h"
#include "WorkerRun.h"

#include "can_dbc_loader/DbcExceptions.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <utility>

DataPluginCAN::DataPluginCAN(QObject* parent)
    : DataSource(parent)
{
    mName = QStringLiteral("DataPluginCAN");
}

DataPluginCAN::~DataPluginCAN()
{
    // The conversion is stopped before close() tears down the IOs it would hand over.
    AbortConversion();
    // The plug-in library deletes its object at process exit, after the application object.
    if (QCoreApplication::instance())
        close();
    DeleteDbcReaders();
    // Dialogs made without a parent are ours.
    for (QDialog* dialog : { static_cast<QDialog*>(m_poStatisticDialog.data()),
             static_cast<QDialog*>(m_poSelectDbcDialog.data()),
             static_cast<QDialog*>(m_poDbcDialog.data()) }) {
        // A dialog with a parent is deleted by that parent.
        if (dialog && !dialog->parent())
            delete dialog;
    }
}

bool DataPluginCAN::isOpen()
{
    return m_bOpen;
}

bool DataPluginCAN::bConverting() const
{
    // Non-null only while a WorkerRun in DoConversion is running and has not been stopped.
    return m_poRun != nullptr;
}

QMenu* DataPluginCAN::oGetMenu() const
{
    return m_poMenu;
}

QProgressDialog* DataPluginCAN::oProgressDialog() const
{
    return m_poProgress;
}

QMenuBar* DataPluginCAN::oMenuBar() const
{
    // Null when the loader's widget is not a menu bar; then open() makes no menu.
    return qobject_cast<QMenuBar*>(DataPluginLoader::getInstance()->getWidget());
}

Dialog_SelectDBC* DataPluginCAN::oSelectDbcDialog()
{
    // Made once, on first use, as a child of the loader's widget.
    if (!m_poSelectDbcDialog)
        m_poSelectDbcDialog = new Dialog_SelectDBC(DataPluginLoader::getInstance()->getWidget());
    return m_poSelectDbcDialog;
}

Dialog_DBC* DataPluginCAN::oDbcDialog()
{
    if (!m_poDbcDialog)
        m_poDbcDialog = new Dialog_DBC(DataPluginLoader::getInstance()->getWidget());
    return m_poDbcDialog;
}

Dialog_Statistic* DataPluginCAN::oStatisticDialog()
{
    if (!m_poStatisticDialog)
        m_poStatisticDialog = new Dialog_Statistic(DataPluginLoader::getInstance()->getWidget());
    return m_poStatisticDialog;
}

void DataPluginCAN::EnableMenu(bool enable)
{
    if (m_poSelectDbcAction)
        m_poSelectDbcAction->setEnabled(enable);
    if (m_poStatisticAction)
        m_poStatisticAction->setEnabled(enable);
}

void DataPluginCAN::open(const QString& path)
{
    // A conversion still running (this open came while it processed events) ends first.
    AbortConversion();
    mFileName = path;
    mName = QFileInfo(path).fileName();
    // An open source only converts again, with the DBC readers it already has.
    if (m_bOpen) {
        DoConversion();
        return;
    }
    if (QMenuBar* bar = oMenuBar()) {
        if (!m_poMenu) {
            m_poMenu = new QMenu(QStringLiteral("CAN"), bar);
            m_poMenuAction = bar->addMenu(m_poMenu);
            m_poSelectDbcAction = new QAction(QStringLiteral("Select DBC"), m_poMenu);
            m_poStatisticAction = new QAction(QStringLiteral("Statistic"), m_poMenu);
            m_poMenu->addAction(m_poSelectDbcAction);
            m_poMenu->addAction(m_poStatisticAction);
            // Run once the menu is done with the click: the dialogs and the conversion let
            // events through, and closing the source meanwhile deletes this menu.
            connect(m_poSelectDbcAction, &QAction::triggered, this, &DataPluginCAN::SelectDBC,
                Qt::QueuedConnection);
            connect(m_poStatisticAction, &QAction::triggered, this, &DataPluginCAN::ShowStatistic,
                Qt::QueuedConnection);
        }
    }
    m_bOpen = true;
    // The first open without readers asks for DBC files; SelectDBC converts by itself.
    if (m_oDbcReaders.empty())
        SelectDBC();
    else
        DoConversion();
}

void DataPluginCAN::SelectDBC()
{
    // The menu entry is disabled meanwhile: the worker reads the readers.
    if (bConverting())
        return;
    // The old readers go before the dialog, so a cancelled selection leaves none. Convert then
    // does nothing because m_bDbcLoaded is false.
    m_bDbcLoaded = false;
    DeleteDbcReaders();
    Dialog_SelectDBC* select = oSelectDbcDialog();
    // However the trace was opened (command line, Recent menu, File > Open), its own DBC file is
    // proposed.
    select->SetTraceFileName(mFileName);
    Dialogs::get().exec(select);
    if (!select->bDoConversion())
        return;
    // LoadDbcFiles shows its own error.
    if (!LoadDbcFiles(select->ostrGetDbcFileNames()))
        return;
    qInfo() << "DBC selection...";
    Dialog_DBC* selection = oDbcDialog();
    selection->SetDbcData(&m_oDbcReaders);
    Dialogs::get().exec(selection);
    qInfo() << "DBC selection done";
    // A conversion only starts when the second dialog also confirms.
    if (selection->bDoConversion())
        DoConversion();
}

void DataPluginCAN::ShowStatistic()
{
    if (bConverting())
        return;
    Dialog_Statistic* dialog = oStatisticDialog();
    dialog->SetStatistic(&m_sFileStatistic);
    Dialogs::get().exec(dialog);
}

void DataPluginCAN::AbortConversion()
{
    if (!m_poRun)
        return;
    // The conversion's own wait sees that it was stopped and leaves the source to this caller.
    std::exchange(m_poRun, nullptr)->stop();
    EnableMenu(true);
    // The interrupted conversion leaves the source as it is.
    m_oConvertedIos.clear();
    m_oConvertedTime.reset();
}

bool DataPluginCAN::DoConversion()
{
    try {
        // The old IOs and channels go before the run, so even a failed run leaves the source
        // empty.
        clearIOs();
        clearChannels();
        std::atomic<int> value { 0 };
        WorkerRun::Options options;
        options.label = QStringLiteral("Loading");
        options.cancelText = QStringLiteral("Abort");
        options.parent = DataPluginLoader::getInstance()->getWidget();
        options.setUpDialog = [this](QProgressDialog& progress) {
            progress.setValue(0);
            m_poProgress = &progress;
        };
        options.progress = [&value] { return value.load(); };
        // Convert clears the flag as it starts: it is set again until the worker has ended.
        options.abort = [this](QThread*) { CancelConversion(); };
        options.repeatAbort = options.abort;
        options.repeatAbortMs = 5;
        options.threadName = getName();
        WorkerRun run(options);
        // Points at this stack object. It is cleared below, or by AbortConversion when another
        // call takes over.
        m_poRun = &run;
        EnableMenu(false);
        const WorkerRun::Outcome outcome = run.run([this, &value] { Convert(&value); });
        // Stopped: a close, open or reload took over while the file converted.
        const bool takenOver = outcome == WorkerRun::Outcome::Stopped;
        if (!takenOver) {
            m_poRun = nullptr;
            EnableMenu(true);
            // An aborted run also hands over what it converted so far.
            TakeConvertedIos();
        }
        QCoreApplication::processEvents();
        if (takenOver)
            return false;
        ShowConversionResult(outcome == WorkerRun::Outcome::Aborted);
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Exception occured: ")
                + QString::fromLocal8Bit(error.what());
    }
    // True also after an exception; false only when another call took the conversion over.
    return true;
}

void DataPluginCAN::ShowConversionResult(bool aborted)
{
    emit dataChanged(this);
    emit sourceReloaded(this);
    // The identifiers of the trace one by one; those a DBC defines but the trace lacks (a DBC
    // may define thousands) only the first few, then their count.
    bool found = false;
    int unreceived = 0;
    for (const auto& entry : m_sFileStatistic.oEntries) {
        if (entry.second.bDefinedInDbc && entry.second.bReceived) {
            found = true;
            qInfo().noquote() << QStringLiteral("Found IO: %1").arg(entry.first);
        } else if (entry.second.bReceived || ++unreceived <= 10) {
            qInfo().noquote() << QStringLiteral("Invalid IO: %1").arg(entry.first);
        }
    }
    if (unreceived > 10)
        qInfo().noquote() << QStringLiteral("Invalid IO: %1 more defined in a DBC and not received")
                                 .arg(unreceived - 10);
    // An aborted run shows no error or notes.
    if (!aborted) {
        const QString error = strReadError();
        if (!error.isEmpty())
            Dialogs::get().critical(
                DataPluginLoader::getInstance()->getWidget(), QStringLiteral("Read Error"), error);
        for (const QString& note : oReadNotes())
            Dialogs::get().note(note);
    }
    // When no identifier of the trace matched a DBC message, the statistic opens.
    if (!found && !aborted)
        ShowStatistic();
}

QString DataPluginCAN::strReadError() const
{
    // Empty when no report was asked for or the reading did not stop.
    if (!m_bReadReport || m_sReadEnd.strStop.isEmpty())
        return QString();
    QString kept;
    // For example, 1 frame with bFirstFrames gives "the first frame was converted"; 3 without it
    // give "3 frames were converted".
    if (m_iConvertedFrames == 0)
        kept = QStringLiteral("no frame was converted");
    else if (m_iConvertedFrames == 1)
        kept = m_sReadEnd.bFirstFrames ? QStringLiteral("the first frame was converted")
                                       : QStringLiteral("1 frame was converted");
    else if (m_sReadEnd.bFirstFrames)
        kept = QStringLiteral("the first %1 frames were converted").arg(m_iConvertedFrames);
    else
        kept = QStringLiteral("%1 frames were converted").arg(m_iConvertedFrames);
    // Reads as "file: stop: cause; kept", the file name escaped for display.
    return QStringLiteral("%1: %2: %3; %4")
        .arg(ShownText::escaped(mFileName), m_sReadEnd.strStop, m_sReadEnd.strCause, kept);
}

QStringList DataPluginCAN::oReadNotes() const
{
    QStringList notes;
    if (!m_bReadReport)
        return notes;
    const QString file = ShownText::escaped(mFileName);
    // Remote requests carry no data: skipping them changes no value.
    if (m_sReadEnd.iUnreadLines > 0)
        notes << QStringLiteral("%1: %2 %3 not read as frames, the first at line %4")
                     .arg(file, QString::number(m_sReadEnd.iUnreadLines),
                         m_sReadEnd.iUnreadLines == 1 ? QStringLiteral("line was")
                                                      : QStringLiteral("lines were"),
                         QString::number(m_sReadEnd.iFirstUnreadLine));
    if (m_sReadEnd.iFramesWithoutData > 0)
        notes << (m_sReadEnd.iFramesWithoutData == 1
                ? QStringLiteral("%1: 1 frame was not read: its data record is missing").arg(file)
                : QStringLiteral("%1: %2 frames were not read: their data record is missing")
                      .arg(file, QString::number(m_sReadEnd.iFramesWithoutData)));
    // The messages with frames too short for their signals, the first few by name.
    constexpr int named = 5;
    QStringList shortFrames;
    int messages = 0;
    int lastCount = 0;
    for (const auto& entry : m_sFileStatistic.oEntries) {
        const int count = entry.second.iShortFrameCount;
        // Every message with short frames is counted; because of the short-circuit, only the first
        // five are named.
        if (count <= 0 || ++messages > named)
            continue;
        lastCount = count;
        shortFrames << QStringLiteral("%1 %2 of 0x%3 '%4'")
                           .arg(QString::number(count),
                               count == 1 ? QStringLiteral("frame") : QStringLiteral("frames"),
                               QString::number(entry.first, 16),
                               ShownText::shown(entry.second.strMessageName));
    }
    if (messages > 0) {
        QString list = shortFrames.join(QStringLiteral(", "));
        // With 7 such messages, 5 are named and " and frames of 2 more messages" follows.
        if (messages > named)
            list += QStringLiteral(" and frames of %1 more %2")
                        .arg(messages - named)
                        .arg(messages - named == 1 ? QStringLiteral("message")
                                                   : QStringLiteral("messages"));
        // "is" only for one message with a single short frame.
        const bool one = messages == 1;
        notes << QStringLiteral("%1: %2 %3 shorter than %4 signals, which read as their offset "
                                "there")
                     .arg(file, list,
                         one && lastCount == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                         one ? QStringLiteral("its") : QStringLiteral("their"));
    }
    return notes;
}

void DataPluginCAN::close()
{
    AbortConversion();
    // Waits at most 1 ms for the lock, and unlocks only when it got it.
    const bool locked = mMutex.tryLock(1);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Pops wait cursors as long as the top one is a wait cursor; other cursors stay.
        while (QApplication::overrideCursor()
            && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
            QApplication::restoreOverrideCursor();
    }
    qInfo() << "Closing DataPluginCAN";
    if (m_poMenu) {
        if (QMenuBar* bar = oMenuBar()) {
            // The action is taken from the bar before its menu is deleted.
            if (m_poMenuAction)
                bar->removeAction(m_poMenuAction);
        }
        delete m_poMenu;
    }
    // Each IO is cleared before the list drops it.
    for (const QSharedPointer<MyIO>& io : mIOs)
        io->clear();
    mIOs.clear();
    mT.reset();
    clearChannels();
    m_bOpen = false;
    if (locked)
        mMutex.unlock();
}

void DataPluginCAN::onReloadChanged(bool reload)
{
    if (reload)
        m_oWatcher.addPath(mFileName);
    else
        m_oWatcher.removePath(mFileName);
}

void DataPluginCAN::onFileChanged(const QString& path)
{
    // Other paths and repeated notices while a reload is pending are ignored.
    if (QFileInfo(path) != QFileInfo(mFileName) || m_bReloadPending)
        return;
    m_bReloadPending = true;
    m_iReloadTries = 0;
    // The first reload comes 100 ms after the change.
    QTimer::singleShot(100, this, &DataPluginCAN::reload);
}

void DataPluginCAN::reload()
{
    AbortConversion();
    // A path that has become a FIFO (or a folder, a device) is refused as every way in refuses
    // it: opening a FIFO to read it waits for a writer. Asked of the file system without opening
    // anything; the signals converted before stay.
    const QFileInfo file(mFileName);
    // A missing file passes this check.
    if (file.exists() && !file.isFile()) {
        qWarning().noquote() << QStringLiteral("Open %1 failed: is no regular file")
                                    .arg(ShownText::escaped(mFileName));
        m_iReloadTries = 0;
        m_bReloadPending = false;
        return;
    }
    const QDateTime changed = QFileInfo(mFileName).lastModified();
    // A file changed within the last 250 ms is still being written: the reload tries again every
    // 100 ms. After 360 tries, about 36 s, it goes ahead with a warning.
    if (changed.isValid() && changed >= QDateTime::currentDateTime().addMSecs(-250)) {
        if (m_iReloadTries <= 359) {
            ++m_iReloadTries;
            QTimer::singleShot(100, this, &DataPluginCAN::reload);
            return;
        }
        qWarning().noquote() << QStringLiteral("File reload timeout ") + mFileName;
    }
    m_iReloadTries = 0;
    // The channels are copied under the lock so that restoreChannels can set them up again after
    // the new conversion.
    QMultiMap<int, QSharedPointer<MyChannel>> registry;
    {
        QMutexLocker lock(&mChannelMutex);
        registry = mChannels;
    }
    disconnect(this, &DataSource::reloadChanged, this, &DataPluginCAN::onReloadChanged);
    disconnect(&m_oWatcher, &QFileSystemWatcher::fileChanged, this, &DataPluginCAN::onFileChanged);
    init(mFileName);
    mIOs.clear();
    mT.reset();
    clearChannels();
    // A closed source goes through open(), which makes the menu and converts.
    if (!m_bOpen) {
        open(mFileName);
    } else if (!DoConversion()) {
        // A close or another open took over while the file converted.
        m_bReloadPending = false;
        return;
    }
    // Channels and signals come back only after a conversion that was not taken over.
    restoreChannels(registry);
    emit dataChanged(this);
    emit sourceReloaded(this);
    m_bReloadPending = false;
}

std::vector<QSharedPointer<MyIO>>* DataPluginCAN::GetIoList()
{
    return &m_oConvertedIos;
}

QSharedPointer<MyIO> DataPluginCAN::GetTimeIo() const
{
    return m_oConvertedTime;
}

void DataPluginCAN::TakeConvertedIos()
{
    // mT is replaced only when the run made a time IO.
    if (m_oConvertedTime)
        mT = std::move(m_oConvertedTime);
    m_oConvertedTime.reset();
    mIOs.reserve(mIOs.size() + m_oConvertedIos.size());
    // The IOs are moved, so the list is empty afterwards and the next run starts fresh.
    for (QSharedPointer<MyIO>& io : m_oConvertedIos)
        mIOs.push_back(std::move(io));
    m_oConvertedIos.clear();
}

void DataPluginCAN::init(const QString&)
{
}

void DataPluginCAN::init(std::istream*)
{
}

QString DataPluginCAN::getFileFilter()
{
    return QStringLiteral("CAN Data File (*.mf4 *.mfc *.trc *.log)");
}

bool DataPluginCAN::bDbcLoaded() const
{
    return m_bDbcLoaded;
}

const std::list<DBCReaderLib*>& DataPluginCAN::oGetDbcReaders() const
{
    return m_oDbcReaders;
}

const sFileStatistic& DataPluginCAN::sGetFileStatistic() const
{
    return m_sFileStatistic;
}

void DataPluginCAN::SetFinalPause(std::chrono::milliseconds pause)
{
    m_oFinalPause = pause;
}

void DataPluginCAN::SetThreadLimit(int threads)
{
    m_iThreadLimit = threads;
}

void DataPluginCAN::SetValuesPerThread(std::uint64_t values)
{
    m_uiValuesPerThread = values;
}

void DataPluginCAN::SetMemoryProbe(std::function<std::uint64_t()> probe)
{
    m_oMemoryProbe = std::move(probe);
}

void DataPluginCAN::CancelConversion()
{
    m_bCancel = true;
}

void DataPluginCAN::DeleteDbcReaders()
{
    for (DBCReaderLib* reader : m_oDbcReaders)
        delete reader;
    m_oDbcReaders.clear();
}

bool DataPluginCAN::LoadDbcFiles(const QStringList& files)
{
    // The flag becomes each file's result AND-ed with the ones before; the first failing file ends
    // the loop. An empty list loads nothing and returns true.
    m_bDbcLoaded = false;
    DeleteDbcReaders();
    m_bDbcLoaded = true;
    // Why the selection does not convert, for the user: the first file that did not load.
    QString failure;
    for (const QString& file : files) {
        // Pushed before loading, so a reader that fails is deleted with the others by
        // DeleteDbcReaders.
        m_oDbcReaders.push_back(new DBCReaderLib());
        try {
            // The path is encoded for the local file system, as the reader takes a byte string.
            m_bDbcLoaded = m_oDbcReaders.back()->bLoadDBC(QFile::encodeName(file).toStdString())
                && m_bDbcLoaded;
            if (!m_bDbcLoaded) {
                qWarning("Invalid DBC file: '%s'", qUtf8Printable(file));
                failure = QStringLiteral("DBC file %1 defines no message").arg(file);
                // All of its messages may have been left out: the note that would say so is
                // not shown behind the failure, which says it instead.
                const QString leftOut = strLeftOut(*m_oDbcReaders.back());
                if (!leftOut.isEmpty())
                    failure += QLatin1String(": ") + leftOut;
                break;
            }
        } catch (const std::exception& error) {
            qInfo().noquote() << QStringLiteral("DBC-File Exception: ")
                    + QString::fromLocal8Bit(error.what());
            failure = strDbcNotRead(file, error);
            m_bDbcLoaded = false;
            break;
        }
    }
    if (!failure.isEmpty())
        Dialogs::get().critical(
            DataPluginLoader::getInstance()->getWidget(), QStringLiteral("Read Error"), failure);
    else
        NoteLeftOutMessages(files);
    return m_bDbcLoaded;
}

void DataPluginCAN::NoteLeftOutMessages(const QStringList& files) const
{
    // One note per file: its first such message by name and line, then how many more.
    int i = 0;
    for (const DBCReaderLib* reader : m_oDbcReaders) {
        // Readers and files pair up by position: LoadDbcFiles pushed one reader per file, in
        // order.
        if (i >= files.size())
            break;
        const QString& file = files[i++];
        const QString leftOut = strLeftOut(*reader);
        if (!leftOut.isEmpty())
            Dialogs::get().note(
                QStringLiteral("DBC file %1: %2").arg(ShownText::escaped(file), leftOut));
    }
}

QString DataPluginCAN::strLeftOut(const DBCReaderLib& reader)
{
    const auto leftOut = reader.oGetLeftOut();
    if (leftOut.empty())
        return QString();
    const auto& first = leftOut.front();
    QString text =
        QStringLiteral("message \"%1\" at line %2 was left out with its signals: its "
                       "identifier %3 has more than the 29 bits of a CAN identifier")
            .arg(ShownText::shown(strFromFileText(first.name)),
                QString::number(static_cast<qulonglong>(first.line)), QString::number(first.dbcId));
    // With 3 left out, the first is named and "; 2 more messages were left out" follows.
    if (leftOut.size() == 2)
        text += QStringLiteral("; 1 more message was left out for the same reason");
    else if (leftOut.size() > 2)
        text += QStringLiteral("; %1 more messages were left out for the same reason")
                    .arg(leftOut.size() - 1);
    return text;
}

QString DataPluginCAN::strDbcNotRead(const QString& file, const std::exception& error)
{
    using namespace AS::CAN::DbcLoader;
    // The reader's texts are ASCII or the file's own bytes (a number it could not read).
    if (const auto* at = dynamic_cast<const DbcLineError*>(&error))
        return QStringLiteral("DBC file %1 not read: %2 at line %3")
            .arg(file, strFromFileText(at->cause()),
                QString::number(static_cast<qulonglong>(at->line())));
    // A read exception's own cause is preferred when it has one; otherwise what() is shown.
    if (const auto* read = dynamic_cast<const DbcReadException*>(&error);
        read != nullptr && !read->cause().empty())
        return QStringLiteral("DBC file %1 not read: %2")
            .arg(file, QString::fromLocal8Bit(read->cause().c_str()));
    return QStringLiteral("DBC file %1 not read: %2")
        .arg(file, QString::fromLocal8Bit(error.what()));
}

std::unique_ptr<FileConverterBase> DataPluginCAN::oCreateConverter(const QString& suffix,
    std::atomic<int>* progress)
{
    // The suffix is compared in lower case, as Convert lowers it before the call.
    if (suffix == QLatin1String("trc"))
        return std::make_unique<FileConverterTRC>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    if (suffix == QLatin1String("log"))
        return std::make_unique<FileConverterLOG>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    if (suffix == QLatin1String("mf4") || suffix == QLatin1String("mfc"))
        return std::make_unique<FileConverterMDF>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    // Any other suffix gives no converter, and Convert logs the type as not supported.
    return nullptr;
}

void DataPluginCAN::ConfigureConverter(FileConverterBase& converter) const
{
    converter.SetFinalPause(m_oFinalPause);
    // A limit of 0 or less keeps the converter's default; the same holds for the values per
    // thread.
    if (m_iThreadLimit > 0)
        converter.SetThreadLimit(m_iThreadLimit);
    if (m_uiValuesPerThread > 0)
        converter.SetValuesPerThread(m_uiValuesPerThread);
    if (m_oMemoryProbe)
        converter.SetMemoryProbe(m_oMemoryProbe);
}

void DataPluginCAN::Convert(std::atomic<int>* progress)
{
    // Each run starts with no result and no report, so a failed run reports nothing old.
    m_bCancel = false;
    m_oConvertedIos.clear();
    m_oConvertedTime.reset();
    m_sReadEnd = sReadEnd();
    m_iConvertedFrames = 0;
    m_bReadReport = false;
    try {
        // Without loaded DBC files no IO is made and nothing is reported.
        if (!m_bDbcLoaded)
            return;
        QSharedPointer<MyIO> time(
            new MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}));
        // The worker creates it; it belongs to the source's thread like every IO handed over.
        time->moveToThread(thread());
        m_oConvertedTime = time;
        m_oConvertedIos.push_back(time);

        const QString suffix = QFileInfo(mFileName).suffix();
        qInfo("Input file extension: '%s'", qUtf8Printable(suffix));
        std::unique_ptr<FileConverterBase> converter = oCreateConverter(suffix.toLower(), progress);
        if (!converter) {
            qWarning("File type not supported: '%s'", qUtf8Printable(mFileName));
            return;
        }
        ConfigureConverter(*converter);
        const bool converted = converter->Convert();
        m_sFileStatistic = converter->sGetFileStatistic();
        m_sReadEnd = converter->sGetReadEnd();
        // The frames converted are the time base's samples.
        m_iConvertedFrames = time->size();
        // A conversion that failed says so itself, unless its reading stopped before any frame.
        m_bReadReport = !m_bCancel
            && (converted || (m_iConvertedFrames == 0 && !m_sReadEnd.strStop.isEmpty()));
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Conversion failed: ")
                + QString::fromLocal8Bit(error.what());
    }
}
