#include "WorkerRun.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>

#include <memory>
#include <utility>

WorkerRun::WorkerRun(Options options)
    : mOptions(std::move(options))
{
}

WorkerRun::~WorkerRun() = default;

void WorkerRun::abort()
{
    if (mRunning)
        mAbortRequested = true;
}

WorkerRun::Outcome WorkerRun::run(std::function<void()> job)
{
    if (mRunning)
        return Outcome::Refused;
    mRunning = true;
    mAbortRequested = false;

    QThread* worker = QThread::create(std::move(job));
    worker->setObjectName(mOptions.threadName);
    if (mOptions.stackSize > 0)
        worker->setStackSize(mOptions.stackSize);

    std::unique_ptr<QProgressDialog> dialog;
    // Widgets need a QApplication; without one there is nobody to press Abort either.
    if (mOptions.dialog && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog = std::make_unique<QProgressDialog>(
            mOptions.label, mOptions.cancelText, 0, 100, mOptions.parent, Qt::WindowFlags());
        dialog->setWindowModality(Qt::NonModal);
        dialog->setMinimumDuration(mOptions.minimumDurationMs);
        if (mOptions.setUpDialog)
            mOptions.setUpDialog(*dialog);
        // Connected before the start: a worker done before the dialog shows still closes it.
        QObject::connect(worker, &QThread::finished, dialog.get(), &QProgressDialog::reset);
        QObject::connect(
            dialog.get(), &QProgressDialog::canceled, dialog.get(), [this] { abort(); });
    }

    worker->start();
    if (dialog) {
        if (mOptions.minimumDurationMs > 0)
            worker->wait(static_cast<unsigned long>(mOptions.minimumDurationMs));
        if (!worker->isFinished()) {
            qDebug() << "show Progress";
            dialog->show();
        }
    }

    QElapsedTimer sinceAbort;
    qint64 lastRepeat = 0;
    int shown = -1;
    bool stopped = true;
    while (!worker->isFinished()) {
        // Returns as soon as the worker ends: a short job costs no waiting.
        worker->wait(static_cast<unsigned long>(mOptions.pollMs));
        if (dialog && mOptions.progress) {
            const int value = mOptions.progress();
            if (value != shown) {
                shown = value;
                dialog->setValue(value);
            }
        }
        QCoreApplication::processEvents(mOptions.roundFlags);
        if (mAbortRequested && !sinceAbort.isValid()) {
            sinceAbort.start();
            if (mOptions.abort)
                mOptions.abort(worker);
        } else if (sinceAbort.isValid()) {
            if (mOptions.giveUpAfterMs >= 0 && sinceAbort.elapsed() >= mOptions.giveUpAfterMs) {
                stopped = worker->isFinished();
                break;
            }
            if (mOptions.repeatAbort
                && sinceAbort.elapsed() - lastRepeat >= mOptions.repeatAbortMs) {
                lastRepeat = sinceAbort.elapsed();
                mOptions.repeatAbort(worker);
            }
        }
    }

    if (dialog) {
        dialog->disconnect(worker);
        worker->disconnect(dialog.get());
        QObject::disconnect(dialog.get(), &QProgressDialog::canceled, dialog.get(), nullptr);
        dialog->cancel();
        dialog.reset();
    }

    const bool aborted = mAbortRequested;
    mRunning = false;
    mAbortRequested = false;
    if (stopped) {
        worker->wait();
        delete worker;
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
