#include "FileSource.h"

#include "MyChannel.h"
#include "ShownText.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <exception>

PartialRead::PartialRead(const std::string& text, bool whole)
    : std::runtime_error(text)
    , mWhole(whole)
{
}

PartialRead::~PartialRead() = default;

FileSource::FileSource(int ageThreshold, QObject* parent)
    : DataSource(parent)
    , mAgeThreshold(ageThreshold)
{
    mTimer.setSingleShot(true);
    // Through the virtual slot: a class that overrides reload() gets its own.
    connect(&mTimer, &QTimer::timeout, this, &DataSource::reload);
}

FileSource::~FileSource() = default;

int FileSource::scheduledReload() const
{
    return mTimer.isActive() ? mTimer.interval() : -1;
}

void FileSource::setClock(std::function<QDateTime()> clock)
{
    mClock = std::move(clock);
}

QDateTime FileSource::now() const
{
    return mClock ? mClock() : QDateTime::currentDateTime();
}

void FileSource::connectReload()
{
    connect(
        this, &DataSource::reloadChanged, this, &FileSource::onReloadChanged, Qt::UniqueConnection);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &FileSource::onFileChanged,
        Qt::UniqueConnection);
}

void FileSource::close()
{
    // The reload under way still works on this object when the events it processes end.
    if (mReloading) {
        mCloseRequested = true;
        return;
    }
    delete this;
}

QString FileSource::getFileFilter()
{
    return QString();
}

void FileSource::schedule(int delay)
{
    // One timer: a new schedule replaces the one waiting.
    mTimer.start(delay);
}

void FileSource::watchAgain()
{
    if (!mAutoReload || mFileName.isEmpty() || mWatcher.files().contains(mFileName))
        return;
    // A FIFO is not watched: each write into it would be a change to reload.
    if (QFileInfo(mFileName).isFile())
        mWatcher.addPath(mFileName);
}

void FileSource::onReloadChanged(bool on)
{
    if (on)
        watchAgain();
    else if (mWatcher.files().contains(mFileName))
        mWatcher.removePath(mFileName);
}

void FileSource::onFileChanged(const QString& path)
{
    if (QFileInfo(path) != QFileInfo(mFileName))
        return;
    if (mReloading) {
        mReloadAgain = true;
        return;
    }
    if (mReloadPending) {
        // The file that could not be read has changed: try it soon, not after the grown delay.
        if (mFailureDelay != 0) {
            mFailureDelay = kRetryStep;
            schedule(kRetryStep);
        }
        return;
    }
    mReloadPending = true;
    mRetryCount = 0;
    schedule(kRetryStep);
}

void FileSource::reload()
{
    if (mReloading) {
        mReloadAgain = true;
        return;
    }
    mTimer.stop();
    // A path that has become a FIFO (or a folder, a device) is refused as every way in refuses
    // it: opening a FIFO to read it waits for a writer, and would hold the window at every
    // retry. Asked of the file system without opening anything; the data shown stay.
    const QFileInfo file(mFileName);
    if (file.exists() && !file.isFile()) {
        qWarning().noquote() << QStringLiteral("Open %1 failed: is no regular file")
                                    .arg(ShownText::escaped(mFileName));
        mReloadPending = false;
        mRetryCount = 0;
        mFailureDelay = 0;
        return;
    }
    mReloadPending = true;
    watchAgain();

    const QDateTime modified = QFileInfo(mFileName).lastModified();
    if (modified.isValid() && modified >= now().addMSecs(-mAgeThreshold)) {
        // Still being written.
        if (mRetryCount < kMaxPutOffs) {
            ++mRetryCount;
            schedule(kRetryStep);
            return;
        }
        qWarning().noquote() << QStringLiteral("File reload timeout ") + mFileName;
    }

    // The copy keeps the channels alive while the registry is empty, and their levels.
    QMultiMap<int, QSharedPointer<MyChannel>> registry;
    {
        QMutexLocker lock(&mChannelMutex);
        registry = mChannels;
    }
    disconnect(this, &DataSource::reloadChanged, this, &FileSource::onReloadChanged);
    disconnect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &FileSource::onFileChanged);
    mReloading = true;
    if (!readAgain()) {
        mReloading = false;
        return;
    }

    // Emptied before open, which may throw: a file that no longer fits into memory leaves the
    // source with what open left (an empty time IO), and the next change is read again.
    dropIOs();
    clearChannels();
    try {
        open(mFileName);
    } catch (const std::exception& error) {
        qCritical().noquote() << QString::fromLocal8Bit(error.what());
    }
    restoreChannels(registry);
    // Whoever closed the source meanwhile has let go of it.
    if (!mCloseRequested)
        emit dataChanged(this);
    if (!mCloseRequested)
        emit sourceReloaded(this);
    finishReload();
}

bool FileSource::readAgain()
{
    try {
        try {
            init(mFileName);
        } catch (const PartialRead& error) {
            // A whole file that reads only in part will not read better later: the part read is
            // taken, and the log says what is missing.
            if (!error.isWhole())
                throw;
            qWarning().noquote() << QStringLiteral("%1: %2").arg(
                ShownText::escaped(mFileName), QString::fromLocal8Bit(error.what()));
        }
    } catch (const std::exception&) {
        // init connects the two slots first thing, but a class's init may fail before that.
        connectReload();
        if (mFailureDelay == 0) {
            qWarning().noquote() << QStringLiteral("Failed to load ") + mFileName;
            mFailureDelay = kRetryStep;
        } else {
            mFailureDelay = std::min(2 * mFailureDelay, kMaxFailureDelay);
        }
        mRetryCount = 0;
        schedule(mFailureDelay);
        return false;
    }
    mFailureDelay = 0;
    return true;
}

void FileSource::finishReload()
{
    mReloading = false;
    mReloadPending = false;
    if (mCloseRequested) {
        deleteLater();
        return;
    }
    watchAgain();
    if (mReloadAgain) {
        mReloadAgain = false;
        mReloadPending = true;
        mRetryCount = 0;
        schedule(kRetryStep);
    }
}
