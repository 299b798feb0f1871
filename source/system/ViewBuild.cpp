#include "ViewBuild.h"

#include "Datasource.h"
#include "MyCustomPlot.h"

#include <QApplication>
#include <QDebug>
#include <QProgressDialog>

#include <algorithm>
#include <exception>
#include <new>

ViewBuild* ViewBuild::sCurrent = nullptr;

ViewBuild::ViewBuild(int channels, qint64 samples)
    : mOuter(sCurrent)
    , mUncaught(std::uncaught_exceptions())
{
    if (mOuter)
        return;
    sCurrent = this;
    mState = std::make_unique<State>();
    mState->channels = std::max(channels, 0);
    // Widgets need a QApplication; without one nobody could press "Abort" either.
    if (qint64(mState->channels) * std::max<qint64>(samples, 0) < kDialogSamples
        || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto dialog = std::make_unique<QProgressDialog>(QStringLiteral("Adding channels"),
        QStringLiteral("Abort"), 0, std::max(mState->channels, 1), nullptr, Qt::WindowFlags());
    // Modal: while the build lets events through, the user can abort it and nothing else.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    State* state = mState.get();
    QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), [state] {
        if (!state->aborted)
            qInfo() << "Adding channels aborted";
        state->aborted = true;
    });
    dialog->setValue(0);
    dialog->show();
    mState->dialog = std::move(dialog);
}

ViewBuild::~ViewBuild()
{
    if (mOuter)
        return;
    sCurrent = nullptr;
    if (mState->dialog) {
        QObject::disconnect(mState->dialog.get(), &QProgressDialog::canceled, nullptr, nullptr);
        mState->dialog->hide();
        mState->dialog.reset();
    }
    // Given up by an exception (memory that ran out), the build draws nothing now: the views are
    // drawn by their next replot, once whoever handles the exception has freed what it could.
    // Nothing leaves this destructor: it may run while that exception unwinds.
    const bool givenUp = std::uncaught_exceptions() > mUncaught;
    for (const QPointer<MyCustomPlot>& plot : mState->held) {
        if (!plot)
            continue;
        try {
            plot->releaseReplots(!givenUp);
        } catch (const std::bad_alloc&) {
            // Drawn again by the next replot; an export draws every view first and says it
            // when memory is still short.
            qWarning() << "Not enough memory to draw a view that was built";
        }
    }
}

void ViewBuild::hold(MyCustomPlot* plot)
{
    if (mOuter) {
        mOuter->hold(plot);
        return;
    }
    if (!plot || std::find(mState->held.begin(), mState->held.end(), plot) != mState->held.end())
        return;
    plot->holdReplots();
    mState->held.emplace_back(plot);
}

bool ViewBuild::next()
{
    if (mOuter)
        return mOuter->next();
    ++mState->done;
    QProgressDialog* dialog = mState->dialog.get();
    if (dialog)
        dialog->setValue(std::min(mState->done, dialog->maximum()));
    if (!mState->aborted) {
        QCoreApplication::processEvents(dialog && dialog->isVisible()
                ? QEventLoop::AllEvents
                : QEventLoop::ExcludeUserInputEvents);
    }
    return !mState->aborted;
}

qint64 ViewBuild::samplesOf(const DataSource* source)
{
    const QSharedPointer<MyIO> time = source ? source->getT() : QSharedPointer<MyIO>();
    return time ? time->size() : 0;
}

bool ViewBuild::aborted() const
{
    return mOuter ? mOuter->aborted() : mState->aborted;
}
