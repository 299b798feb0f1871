#include "WorkerRun.h"

#include "Dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QProgressDialog>
#include <QThread>

#include <utility>

namespace {

// Closes the modal dialog when it is shown after its worker has finished already: the worker's
// "finished" may have been delivered before the dialog ran (events processed in between).
class FinishedWatch : public QObject
{
public:
    FinishedWatch(QProgressDialog* dialog, const QThread* thread)
        : mDialog(dialog)
        , mThread(thread)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mDialog && event->type() == QEvent::Show && mThread->isFinished())
            QMetaObject::invokeMethod(mDialog, &QProgressDialog::reset, Qt::QueuedConnection);
        return false;
    }

private:
    QProgressDialog* mDialog;
    const QThread* mThread;
};

} // namespace

WorkerRun::WorkerRun(Options options)
    : mOptions(std::move(options))
{
}

WorkerRun::~WorkerRun() = default;

void WorkerRun::abort()
{
    if (!mRunning || mAbortRequested)
        return;
    mAbortRequested = true;
    mSinceAbort.start();
    if (mOptions.abort)
        mOptions.abort(mWorker);
    // Ends a modal dialog's loop; a polled dialog hides.
    if (mDialog)
        mDialog->cancel();
}

bool WorkerRun::stop()
{
    if (!mRunning)
        return false;
    mStopRequested = true;
    if (mDialog)
        mDialog->hide();
    abort();
    while (!mWorker->wait(static_cast<unsigned long>(mOptions.repeatAbortMs))) {
        if (mOptions.repeatAbort)
            mOptions.repeatAbort(mWorker);
    }
    join(mWorker);
    return true;
}

void WorkerRun::join(QThread* worker) const
{
    worker->wait();
    mJobDone->load(std::memory_order_acquire);
}

WorkerRun::Outcome WorkerRun::run(std::function<void()> job)
{
    if (mRunning)
        return Outcome::Refused;
    mRunning = true;
    mAbortRequested = false;
    mStopRequested = false;
    mSinceAbort.invalidate();

    mJobDone = std::make_shared<std::atomic<bool>>(false);
    const auto task = std::make_shared<std::function<void()>>(std::move(job));
    mWorker = QThread::create([task, done = mJobDone] {
        (*task)();
        done->store(true, std::memory_order_release);
    });
    mWorker->setObjectName(mOptions.threadName);
    if (mOptions.stackSize > 0)
        mWorker->setStackSize(mOptions.stackSize);

    std::unique_ptr<QProgressDialog> dialog;
    // Widgets need a QApplication; without one there is nobody to press Abort either.
    if (mOptions.dialog && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog = std::make_unique<QProgressDialog>(
            mOptions.label, mOptions.cancelText, 0, 100, mOptions.parent, Qt::WindowFlags());
        if (!mOptions.modal)
            dialog->setWindowModality(Qt::NonModal);
        dialog->setMinimumDuration(mOptions.minimumDurationMs);
        if (mOptions.setUpDialog)
            mOptions.setUpDialog(*dialog);
        // Connected before the start: a worker done before the dialog shows still closes it.
        QObject::connect(mWorker, &QThread::finished, dialog.get(), &QProgressDialog::reset);
        QObject::connect(
            dialog.get(), &QProgressDialog::canceled, dialog.get(), [this] { abort(); });
        mDialog = dialog.get();
    }

    mWorker->start();
    // A thread that did not start (none left to the process) is neither running nor finished:
    // QThread only warns, and a wait for it would last for ever. The job runs here instead,
    // with no dialog, as it could not be aborted.
    const bool started = mWorker->isRunning() || mWorker->isFinished();
    if (started) {
        if (mDialog)
            showDialog();
        waitInRounds();
    } else {
        qWarning() << "No thread could be started: the job runs on the calling thread";
        (*task)();
    }

    if (dialog) {
        mDialog = nullptr;
        // Only the abort is cut off: the dialog's other connections stay, above all those that
        // hear of its destruction (the style sheet's caches keep a pointer to every widget they
        // styled until it tells them it is gone).
        dialog->disconnect(mWorker);
        mWorker->disconnect(dialog.get());
        QObject::disconnect(dialog.get(), &QProgressDialog::canceled, dialog.get(), nullptr);
        dialog->cancel();
        dialog.reset();
    }

    const bool aborted = mAbortRequested;
    const bool stopped = mStopRequested;
    mRunning = false;
    mAbortRequested = false;
    mStopRequested = false;
    QThread* worker = std::exchange(mWorker, nullptr);
    if (!started || worker->isFinished()) {
        if (started)
            join(worker);
        delete worker;
        if (stopped)
            return Outcome::Stopped;
        return aborted ? Outcome::Aborted : Outcome::Finished;
    }
    // A worker destroyed while it runs would end the process: it goes when it ends.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished()) {
        worker->wait();
        delete worker;
    }
    return Outcome::Abandoned;
}

void WorkerRun::showDialog()
{
    if (mOptions.modal) {
        const FinishedWatch watch(mDialog, mWorker);
        Dialogs::get().exec(mDialog);
        // Closed for good: whatever ended the dialog, it does not show again while the wait
        // goes on.
        mDialog->reset();
        return;
    }
    if (mOptions.minimumDurationMs > 0)
        mWorker->wait(static_cast<unsigned long>(mOptions.minimumDurationMs));
    if (!mWorker->isFinished()) {
        qDebug() << "show Progress";
        mDialog->show();
    }
}

void WorkerRun::waitInRounds()
{
    qint64 lastRepeat = 0;
    int shown = -1;
    while (!mWorker->isFinished()) {
        // Returns as soon as the worker ends: a short job costs no waiting.
        mWorker->wait(static_cast<unsigned long>(mOptions.pollMs));
        if (mDialog && !mOptions.modal && mOptions.progress) {
            const int value = mOptions.progress();
            if (value != shown) {
                shown = value;
                mDialog->setValue(value);
            }
        }
        QCoreApplication::processEvents(mOptions.roundFlags);
        if (!mSinceAbort.isValid())
            continue;
        const qint64 elapsed = mSinceAbort.elapsed();
        if (mOptions.giveUpAfterMs >= 0 && elapsed >= mOptions.giveUpAfterMs)
            return;
        if (mOptions.repeatAbort && elapsed - lastRepeat >= mOptions.repeatAbortMs) {
            lastRepeat = elapsed;
            mOptions.repeatAbort(mWorker);
        }
    }
}
