#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "SafeFile.h"
#include "ShownText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <new>

namespace {

// Every view redraws, and what that posted is handled, before anything is exported.
void redrawViews(Controller* controller)
{
    for (const QPointer<MyCustomPlot>& plot : controller->getPlots()) {
        if (plot)
            plot->replot(QCustomPlot::rpRefreshHint);
    }
    QCoreApplication::processEvents();
}

// The plot of the selected view, or the status that stops the export: a view without plot or a
// folder as target is said here (one line naming the target), no view by the caller.
MyCustomPlot* exportedPlot(Controller* controller, const QString& path,
    MainWindow::ExportStatus* status)
{
    MyDockWidget* dock = controller->getSelectedDock();
    if (!dock) {
        *status = MainWindow::NoView;
        return nullptr;
    }
    MyCustomPlot* plot = dock->getPlot();
    if (!plot || QFileInfo(path).isDir()) {
        Dialogs::get().failure(QStringLiteral("Save to %1 failed").arg(ShownText::escaped(path)));
        *status = MainWindow::NotWritten;
        return nullptr;
    }
    *status = MainWindow::Exported;
    return plot;
}

// Why an export left no file; the old file, if any, is untouched.
void reportExportFailure(const QString& path, const QString& reason)
{
    Dialogs::get().failure(
        QStringLiteral("Failed to save %1: %2").arg(ShownText::escaped(path), reason));
}

} // namespace

void MainWindow::reportOutOfMemory(const QString& path)
{
    mExportRanOutOfMemory = true;
    reportExportFailure(path, SafeFile::notEnoughMemory());
}

void MainWindow::closeSourcesAfterOutOfMemory()
{
    if (!mExportRanOutOfMemory)
        return;
    QStringList names;
    for (DataSource* source : mController->getSources())
        names << source->getName();
    for (const QString& name : names)
        mController->closeSource(name);
}

MainWindow::ExportStatus MainWindow::saveCSV(const QString& path)
{
    qInfo() << "saveCSV " << path;
    ExportStatus status = NoView;
    try {
        redrawViews(mController);
        MyCustomPlot* plot = exportedPlot(mController, path, &status);
        if (status == NoView)
            reportNoView();
        if (plot) {
            QString reason;
            const bool written = SafeFile::write(
                path,
                [plot](QIODevice& device) {
                    plot->writeTraceText(device, false, TraceFormat { ',', '.', '"' });
                },
                &reason);
            if (!written) {
                if (reason == SafeFile::notEnoughMemory())
                    reportOutOfMemory(path);
                else
                    reportExportFailure(path, reason);
                status = NotWritten;
            }
        }
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(path);
        status = NotWritten;
    }
    close();
    QCoreApplication::exit(0);
    return status;
}

MainWindow::ExportStatus MainWindow::savePNG(const QString& path)
{
    qInfo() << "savePNG " << path;
    try {
        redrawViews(mController);
        ExportStatus status = NoView;
        MyCustomPlot* plot = exportedPlot(mController, path, &status);
        if (status == NoView)
            reportNoView();
        if (!plot)
            return status;
        const QPixmap picture = mController->getPixmap(plot->size(), true, 1.0, 1.0, false, path);
        if (picture.isNull()) {
            Dialogs::get().failure(QStringLiteral("Save to %1 failed").arg(ShownText::escaped(path)));
            return NotWritten;
        }
        QString reason;
        if (writePngFile(path, picture.toImage(), &reason))
            return Exported;
        if (reason == SafeFile::notEnoughMemory())
            reportOutOfMemory(path);
        else
            reportExportFailure(path, reason);
        return NotWritten;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(path);
        return NotWritten;
    }
}

void MainWindow::reportNoView()
{
    QString line = QStringLiteral("No Plot selected");
    if (!mRefusedChs.isEmpty())
        line += QStringLiteral(": the channel selection file %1 %2")
                    .arg(ShownText::escaped(mRefusedChs),
                        mRefusedChsMissing ? QStringLiteral("does not exist")
                                           : QStringLiteral("is no regular file"));
    // Said once: after an open that failed or reported an error of its selection (and so said
    // why), or by the export before, it is only logged. A selection that was not opened is a cause
    // of its own, and an error of the data file (a file read in part) says none.
    if (mNoViewSaid || (mRefusedChs.isEmpty() && mErrorsSaid != mErrorsBeforeSelection)) {
        qWarning().noquote() << line;
        return;
    }
    Dialogs::get().failure(line);
    mNoViewSaid = true;
}
