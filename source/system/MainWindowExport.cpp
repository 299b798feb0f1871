#include "Controller.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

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

// The plot of the selected view, or the status that stops the export (logged).
MyCustomPlot* exportedPlot(Controller* controller, const QString& path,
    MainWindow::ExportStatus* status)
{
    MyDockWidget* dock = controller->getSelectedDock();
    if (!dock) {
        qWarning() << "No Plot selected";
        *status = MainWindow::NoView;
        return nullptr;
    }
    MyCustomPlot* plot = dock->getPlot();
    if (!plot || QFileInfo(path).isDir()) {
        qWarning() << "Save to " << path << " failed";
        *status = MainWindow::NotWritten;
        return nullptr;
    }
    *status = MainWindow::Exported;
    return plot;
}

// The batch run's log says why an export left no file; the old file, if any, is untouched.
void reportExportFailure(const QString& path, const QString& reason)
{
    qCritical().noquote() << QStringLiteral("Failed to save %1: %2").arg(path, reason);
}

} // namespace

MainWindow::ExportStatus MainWindow::saveCSV(const QString& path)
{
    qInfo() << "saveCSV " << path;
    redrawViews(mController);
    ExportStatus status = NoView;
    if (MyCustomPlot* plot = exportedPlot(mController, path, &status)) {
        QString reason;
        const bool written = Controller::writeFileSafely(
            path,
            [plot](QIODevice& device) {
                plot->writeTraceText(device, false, TraceFormat{ ',', '.', '"' });
            },
            &reason);
        if (!written) {
            reportExportFailure(path, reason);
            status = NotWritten;
        }
    }
    close();
    QCoreApplication::exit(0);
    return status;
}

MainWindow::ExportStatus MainWindow::savePNG(const QString& path)
{
    qInfo() << "savePNG " << path;
    redrawViews(mController);
    ExportStatus status = NoView;
    MyCustomPlot* plot = exportedPlot(mController, path, &status);
    if (!plot)
        return status;
    const QPixmap picture = mController->getPixmap(plot->size(), true, 1.0, 1.0, false, path);
    if (picture.isNull()) {
        qWarning() << "Save to " << path << " failed";
        return NotWritten;
    }
    QString reason;
    const bool written = writePngFile(path, picture.toImage(), &reason);
    if (!written) {
        reportExportFailure(path, reason);
        return NotWritten;
    }
    return Exported;
}
