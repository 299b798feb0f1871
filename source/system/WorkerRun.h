#pragma once

#include "ScopelixV2DataExport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QProgressDialog;
class QThread;
class QWidget;

// Work behind a dialog: runs a job on a worker thread while the calling thread waits for it
// behind a progress dialog with an abort button. The options say what differs between its uses;
// the run owns the worker, the dialog, the wait and their guarding. GUI thread only.
//
// The wait is either rounds of events (polled) or the dialog's own modal loop, followed by rounds
// once the dialog has ended. The events of the wait may do anything the window allows meanwhile:
// close or reload a source, ask for another run. A second run of the same object while it waits
// is refused; a run of another object started from such an event nests, and ends before this
// one's wait goes on. abort() from such an event (a close) counts as Abort pressed; stop() from
// such an event ends the job before it returns (a reload or a close that needs the job's data).
class SCOPELIXV2DATA_EXPORT WorkerRun
{
public:
    struct Options
    {
        // The dialog's text and its cancel button's text.
        QString label;
        QString cancelText;
        // Whether a dialog is shown at all (never without a QApplication).
        bool dialog = true;
        QWidget* parent = nullptr;
        // The dialog runs modally through the dialog seam (Dialogs::exec) and takes the input of
        // every window until it ends, by Abort, by abort() or by the job's end; progress is not
        // read meanwhile. Otherwise it shows beside the window and the wait is polled.
        bool modal = false;
        // Polled: shown once the worker has run this long; 0: at once.
        int minimumDurationMs = 0;
        // Anything else the dialog needs before it shows (its range, a value, a bar of its own).
        std::function<void(QProgressDialog&)> setUpDialog;
        // Polled: read each round and shown as the dialog's value when it changes; empty: not read.
        std::function<int()> progress;

        // How long the calling thread waits for the worker between two rounds of events.
        int pollMs = 10;
        // The events a round leaves out (QEventLoop::ExcludeUserInputEvents: the user's clicks
        // and keys wait until the run has ended).
        QEventLoop::ProcessEventsFlags roundFlags = QEventLoop::AllEvents;

        // Called once when Abort is pressed, abort() or stop() called, with the worker: asks the
        // job to stop. A worker is never terminated.
        std::function<void(QThread*)> abort;
        // Called every repeatAbortMs while an aborted job still runs.
        std::function<void(QThread*)> repeatAbort;
        int repeatAbortMs = 100;
        // How long an aborted job may take to stop before the wait ends and the job runs on
        // alone (its worker deleted when it ends); negative: the wait lasts until the job ends.
        int giveUpAfterMs = -1;

        // The worker's name and stack size in bytes (0: the system's default).
        QString threadName;
        uint stackSize = 0;
    };

    enum class Outcome
    {
        // The job ran to its end without an abort.
        Finished,
        // Abort was asked for and the job has ended.
        Aborted,
        // Abort was asked for and the job did not end in time: it runs on alone.
        Abandoned,
        // stop() ended the job from an event of the wait: whoever called it has taken over.
        Stopped,
        // This object was running already: the job did not run.
        Refused
    };

    explicit WorkerRun(Options options);
    ~WorkerRun();
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Runs job on a worker of its own and waits for it as the options say. The job owns what it
    // uses: an abandoned job goes on after run() has returned. Where the system starts no
    // thread, the job runs on the calling thread, without a dialog, and is Finished.
    Outcome run(std::function<void()> job);
    // While run() waits: as if Abort were pressed. Otherwise nothing.
    void abort();
    // While run() waits: hides the dialog, asks the job to stop as abort() does and blocks until
    // it has ended, the repeated abort hook included, however long that takes. False when no run
    // waits.
    bool stop();
    bool isRunning() const { return mRunning; }

private:
    void showDialog();
    void waitInRounds();
    // Joins the ended worker. The job's last store is read back with acquire: race detectors do
    // not see the synchronisation inside Qt's uninstrumented QThread::wait.
    void join(QThread* worker) const;

    Options mOptions;
    bool mRunning = false;
    bool mAbortRequested = false;
    bool mStopRequested = false;
    QElapsedTimer mSinceAbort;
    QThread* mWorker = nullptr;
    QProgressDialog* mDialog = nullptr;
    std::shared_ptr<std::atomic<bool>> mJobDone;
};
