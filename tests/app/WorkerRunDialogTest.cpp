// Work behind a modal dialog: the dialog goes through the dialog seam and takes the input of the
// windows while it runs; what arrives meanwhile (Abort, a close, a second request, a reload, a run
// of its own) ends or leaves it as a polled wait would. Each event is posted before the run
// starts and the job waits for it, so that it arrives while the dialog runs, however fast or slow
// the machine is.

#include "AppTestSupport.h"
#include "WorkerRun.h"
#include "WorkerRunOutcome.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSemaphore>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(WorkerRunModal, EventsThatArriveWhileTheDialogRuns)
{
    struct Case
    {
        const char* name;
        // What the seam does with the dialog: runs it for real, or answers at once.
        std::function<int(QDialog&)> drive;
        // The posted event; gate lets the job end.
        std::function<void(WorkerRun& run, QSemaphore& gate, QStringList& log)> arrives;
        QStringList log;
    };
    const auto runs = [](QDialog& dialog) { return ScriptedDialogs::run(dialog); };
    const Case cases[] = {
        { "Abort pressed ends the dialog and asks the job to stop",
            [](QDialog& dialog) { return ScriptedDialogs::pressButton(dialog, QStringLiteral("Stop")); },
            {}, { QStringLiteral("abort hook"), QStringLiteral("aborted") } },
        { "a close while it runs counts as Abort",
            runs, [](WorkerRun& run, QSemaphore&, QStringList&) { run.abort(); },
            { QStringLiteral("modal"), QStringLiteral("abort hook"), QStringLiteral("aborted") } },
        { "a second request of the same run is refused and the job's end closes the dialog",
            runs,
            [](WorkerRun& run, QSemaphore& gate, QStringList& log) {
                log << QStringLiteral("second ") + outcomeName(run.run([] {}));
                gate.release();
            },
            { QStringLiteral("modal"), QStringLiteral("second refused"),
                QStringLiteral("finished") } },
        { "a polled run of another object nests with its own dialog and ends first",
            runs,
            [](WorkerRun&, QSemaphore& gate, QStringList& log) {
                WorkerRun::Options inner;
                inner.label = QStringLiteral("Inner");
                WorkerRun other(inner);
                log << QStringLiteral("other ") + outcomeName(other.run([] {}));
                gate.release();
            },
            { QStringLiteral("modal"), QStringLiteral("other finished"),
                QStringLiteral("finished") } },
        { "a reload stops the job, which has ended when it takes over",
            runs,
            [](WorkerRun& run, QSemaphore&, QStringList& log) {
                log << (run.stop() ? QStringLiteral("stop returned") : QStringLiteral("no run"));
            },
            { QStringLiteral("modal"), QStringLiteral("abort hook"),
                QStringLiteral("stop returned"), QStringLiteral("stopped") } },
        { "a dialog ended without Abort leaves the wait to rounds until the job ends",
            [](QDialog&) { return int(QDialog::Rejected); },
            [](WorkerRun&, QSemaphore& gate, QStringList&) { gate.release(); },
            { QStringLiteral("rounds"), QStringLiteral("finished") } },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSemaphore gate(0);
        QStringList log;
        QStringList shown;
        WorkerRun::Options options;
        options.label = QStringLiteral("Working");
        options.cancelText = QStringLiteral("Stop");
        options.modal = true;
        options.pollMs = 1;
        options.abort = [&](QThread*) {
            log << QStringLiteral("abort hook");
            gate.release();
        };
        WorkerRun run(options);

        scriptedDialogs().driveExec(QString(), QStringLiteral("^QProgressDialog$"),
            [&](QDialog& dialog) {
                if (auto* progress = qobject_cast<QProgressDialog*>(&dialog))
                    shown << progress->labelText();
                return c.drive(dialog);
            });
        if (c.arrives) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    // Where the event came: inside the dialog's modal loop, or in a round after.
                    const bool modal = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                    log << (modal ? QStringLiteral("modal") : QStringLiteral("rounds"));
                    c.arrives(run, gate, log);
                },
                Qt::QueuedConnection);
        }

        log << outcomeName(run.run([&gate] { gate.acquire(); }));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(shown, QStringList { QStringLiteral("Working") }) << "one dialog through the seam";
        EXPECT_FALSE(run.isRunning());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<QProgressDialog*>(widget), nullptr) << "the dialog is gone";
        scriptedDialogs().verifyAndReset();
    }
}
