#include "Controller.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <stdexcept>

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

} // namespace

bool MainWindow::writeTarget(
    const QString& path, const std::function<void(QIODevice&)>& write, QString* error)
{
    const QFileInfo target(path);
    try {
        // A device or a FIFO cannot be replaced by renaming a finished file over it.
        if (target.exists() && !target.isFile()) {
            QFile direct(path);
            if (!direct.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                *error = direct.errorString();
                return false;
            }
            write(direct);
            return true;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        write(file);
        if (!file.commit()) {
            *error = file.errorString();
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        *error = QString::fromLocal8Bit(failure.what());
        return false;
    }
}

MainWindow::ExportStatus MainWindow::saveCSV(const QString& path)
{
    qInfo() << "saveCSV " << path;
    redrawViews(mController);
    ExportStatus status = NoView;
    if (MyCustomPlot* plot = exportedPlot(mController, path, &status)) {
        const QStringList lines = plot->getCSV(false, ',', '.', '"');
        QString error;
        const bool written = writeTarget(
            path,
            [&lines](QIODevice& device) {
                for (const QString& line : lines) {
                    const QByteArray bytes = line.toUtf8() + '\n';
                    if (device.write(bytes) != bytes.size())
                        throw std::runtime_error(device.errorString().toStdString());
                }
            },
            &error);
        if (!written) {
            qWarning() << "Failed to open " << path << error;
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
    const QImage image = picture.toImage();
    QString error;
    const bool written = writeTarget(
        path,
        [&image](QIODevice& device) {
            QImageWriter writer(&device, "png");
            writer.setQuality(89);
            if (!writer.write(image))
                throw std::runtime_error(writer.errorString().toStdString());
        },
        &error);
    if (!written) {
        qWarning() << "Failed to open " << path << error;
        return NotWritten;
    }
    return Exported;
}
