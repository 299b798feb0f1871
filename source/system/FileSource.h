#pragma once

#include "Datasource.h"
#include "ScopelixV2DataExport.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QMultiMap>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <stdexcept>

// Thrown by init when only a part of the file could be read and that part is kept (a native
// trace cut inside its samples, or after them before its end; one whose extension could not be
// read): open builds the source from it, while the open reports the text as a read error of the
// file. A reload waits for a cut file to be whole; of a whole file (whole true) it takes the part
// read, as the open did.
class SCOPELIXV2DATA_EXPORT PartialRead : public std::runtime_error
{
public:
    explicit PartialRead(const std::string& text, bool whole = false);
    ~PartialRead() override;

    bool isWhole() const { return mWhole; }

private:
    bool mWhole;
};

// What the file sources (DataPad, DataCsv, DataZyvScopelix) share: re-reading their file when it
// changes on disk while auto-reload is on, and keeping the user's channels across the re-read.
//
// A change notification schedules a reload; the reload waits until the file's last change is
// older than the class's age threshold (a writer may still be at work), re-reads the file, binds
// the plain channels to the new IOs of their original names, registers every channel again and
// re-evaluates the formula channels in one pass, in dependency order. A read that fails is
// retried with growing delays. A path that is no regular file any more (a FIFO, a folder) is
// not opened: one warning in the log, no retry, and the data read before stay. Only one reload
// of a source runs at a time: a notification or reload() arriving while one runs (the
// re-evaluation processes events) is deferred until it has finished, and so is close().
//
// Threading: everything here runs on the GUI thread, except connectReload, which init calls on
// the loading thread.
class SCOPELIXV2DATA_EXPORT FileSource : public DataSource
{
    Q_OBJECT

public:
    // ageThreshold: in milliseconds, how old the file's last change must be before it is read.
    explicit FileSource(int ageThreshold, QObject* parent = nullptr);
    ~FileSource() override;

    bool isReloadPending() const { return mReloadPending; }
    int getRetryCount() const { return mRetryCount; }
    // The delay in milliseconds of the reload that is scheduled, -1 when none is.
    int scheduledReload() const;
    // Replaces the clock that the file's age is measured against (tests); null restores the
    // system clock.
    void setClock(std::function<QDateTime()> clock);

    // Steps of the scheme.
    static constexpr int kRetryStep = 100;
    static constexpr int kMaxPutOffs = 360;
    static constexpr int kMaxFailureDelay = 3200;

public slots:
    // Destroys the source; while a reload of it runs, only once that reload has ended.
    void close() override;
    QString getFileFilter() override;
    void reload() override;

    void onReloadChanged(bool on);
    void onFileChanged(const QString& path);

protected:
    // The start of every init: the reload switch and the watcher connected to the two slots
    // above, each once (reload disconnects both while it re-reads).
    void connectReload();
    // True while reload re-reads the file: init keeps what it reads without a word to the user.
    bool reloading() const { return mReloading; }

    QFileSystemWatcher mWatcher;
    bool mReloadPending = false;
    int mRetryCount = 0;

private:
    QDateTime now() const;
    void schedule(int delay);
    // Adds the file to the watcher again while auto-reload is on: a file replaced by rename has
    // dropped out of it, and a file that is absent (or no regular file) right now is tried at
    // the next attempt.
    void watchAgain();
    // True when the read failed; the retry is scheduled then.
    bool readAgain();
    void finishReload();

    const int mAgeThreshold;
    QTimer mTimer;
    std::function<QDateTime()> mClock;
    // The delay of the last retry after a failed read; 0 outside a streak of failures.
    int mFailureDelay = 0;
    bool mReloading = false;
    bool mReloadAgain = false;
    bool mCloseRequested = false;
};
