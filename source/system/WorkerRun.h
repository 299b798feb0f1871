#pragma once

#include "ScopelixV2DataExport.h"

#include <QEventLoop>
#include <QString>

#include <functional>

class QProgressDialog;
class QThread;
class QWidget;

// Work behind a dialog: runs a job on a worker thread while the calling thread waits for it in
// rounds of events behind a progress dialog with an abort button. The options say what differs
// between its uses; the run owns the worker, the dialog, the loop and their guarding. GUI thread
// only.
//
// The events of a round may do anything the window allows meanwhile: close or reload a source,
// ask for another run. A second run of the same object while it waits is refused; a run of
// another object started from such an event nests, and ends before this one's wait goes on.
// abort() from such an event (a close) counts as Abort pressed.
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
        // Shown once the worker has run this long; 0: at once.
        int minimumDurationMs = 0;
        // Anything else the dialog needs before it shows (its range, a value, a bar of its own).
        std::function<void(QProgressDialog&)> setUpDialog;
        // Read each round and shown as the dialog's value when it changes; empty: not read.
        std::function<int()> progress;

        // How long the calling thread waits for the worker between two rounds of events.
        int pollMs = 10;
        // The events a round leaves out (QEventLoop::ExcludeUserInputEvents: the user's clicks
        // and keys wait until the run has ended).
        QEventLoop::ProcessEventsFlags roundFlags = QEventLoop::AllEvents;

        // Called once after Abort was pressed (or abort() called), with the worker: asks the job
        // to stop. A worker is never terminated.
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
        // This object was running already: the job did not run.
        Refused
    };

    explicit WorkerRun(Options options);
    ~WorkerRun();
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Runs job on a worker of its own and waits for it as the options say. The job owns what it
    // uses: an abandoned job goes on after run() has returned.
    Outcome run(std::function<void()> job);
    // While run() waits: as if Abort were pressed. Otherwise nothing.
    void abort();
    bool isRunning() const { return mRunning; }

private:
    Options mOptions;
    bool mRunning = false;
    bool mAbortRequested = false;
};
