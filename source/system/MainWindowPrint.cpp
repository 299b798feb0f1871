// Print, Print to file and Print to Clipboard: the print dialog asks for the picture's size,
// style and comment, the controller composes the picture of the selected view, and it goes to a
// printer, a PNG or SVG file, or the clipboard.

#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "PrintDialog.h"
#include "SafeFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

// Fits the picture into the paint area without distortion and centres it. The scale is the smaller
// of the two size ratios. For a 1000 x 800 area and a 500 x 200 picture, the factor is min(2, 4) =
// 2, the size is 1000 x 400 and the top-left is (0, 200). An empty picture gives a null rectangle,
// which also avoids dividing by zero.
QRectF MainWindow::printRect(QSizeF paintSize, QSize pictureSize)
{
    if (pictureSize.isEmpty())
        return QRectF();
    const double factor = std::min(paintSize.width() / pictureSize.width(),
        paintSize.height() / pictureSize.height());
    // The picture's centre, in whole pixels of the picture, goes to the middle of the paint area.
    const QPointF topLeft(paintSize.width() / 2 - factor * (pictureSize.width() / 2),
        paintSize.height() / 2 - factor * (pictureSize.height() / 2));
    return QRectF(topLeft, QSizeF(pictureSize) * factor);
}

// The caller owns the returned dialog and reads the chosen size, style and comment from it. The
// result is null when no selected dock holds a plot or the dialog is not accepted. The printer is
// null for the file and clipboard commands.
std::unique_ptr<PrintDialog> MainWindow::runPrintDialog(QPrinter* printer)
{
    MyDockWidget* dock = mController->getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    if (!plot)
        return nullptr;
    auto dialog = std::make_unique<PrintDialog>(
        printer, plot->size(), Controller::isSynchronized(plot), this);
    dialog->setWindowTitle(tr("Print Document"));
    if (Dialogs::get().exec(dialog.get()) != QDialog::Accepted)
        return nullptr;
    return dialog;
}

// A picture that could not be drawn is reported here, so callers only test isNull and return.
QPixmap MainWindow::printedPixmap(const PrintDialog& dialog)
{
    const QPixmap picture = mController->getPixmap(dialog.size(), dialog.transparent(),
        dialog.lineWidth(), dialog.scale(), dialog.synchronized(), dialog.comment());
    if (picture.isNull())
        on_ErrorMessage(QStringLiteral("Print Error"),
            QStringLiteral("The view could not be drawn at %1 x %2 pixels with scaling %3")
                .arg(dialog.size().width())
                .arg(dialog.size().height())
                .arg(dialog.scale()));
    return picture;
}

void MainWindow::on_actionPrint_triggered()
{
    // The high-resolution printer's resolution is the one used below to measure the page in
    // pixels.
    QPrinter printer(QPrinter::HighResolution);
    const std::unique_ptr<PrintDialog> dialog = runPrintDialog(&printer);
    if (!dialog)
        return;
    const QPixmap picture = printedPixmap(*dialog);
    if (picture.isNull())
        return;
    // The painter's origin is the paint rectangle's top-left: only its size counts.
    const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    QPainter painter;
    if (!painter.begin(&printer)) {
        on_ErrorMessage(QStringLiteral("Print Error"), QStringLiteral("The printer cannot print"));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The whole picture is drawn into the centred rectangle, scaled smoothly to the page.
    painter.drawPixmap(printRect(page, picture.size()), picture, QRectF(picture.rect()));
    painter.end();
}

// Returns what SafeFile::write returns, with reason handed on to it. The writer lambda throws
// std::runtime_error when encoding fails or the target takes fewer bytes than were encoded.
bool MainWindow::writePngFile(const QString& path, const QImage& image, QString* reason)
{
    return SafeFile::write(
        path,
        [&image](QIODevice& device) {
            // Encoded in memory first: the target's own reason for a write that fails (a full
            // disk) is said, where the codec would only have its own words for it.
            QBuffer encoded;
            encoded.open(QIODevice::WriteOnly);
            QImageWriter writer(&encoded, "png");
            writer.setQuality(89);
            if (!writer.write(image))
                throw std::runtime_error(writer.errorString().toStdString());
            const QByteArray& bytes = encoded.data();
            // A short write counts as a failure, and its message is the device's own error text.
            if (device.write(bytes) != bytes.size())
                throw std::runtime_error(device.errorString().toLocal8Bit().toStdString());
        },
        reason);
}

void MainWindow::on_actionPrint_to_file_triggered()
{
    const std::unique_ptr<PrintDialog> dialog = runPrintDialog(nullptr);
    if (!dialog)
        return;
    // The folder last saved to is remembered under "printpath". When it is unset, the first
    // Documents location is used, which is an empty string if there is none.
    QString folder = mSettings->value(QStringLiteral("printpath")).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    MyDockWidget* dock = mController->getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    // The suggested name is the plot's source name with its suffix swapped to png, or plot.png
    // when the plot has no source.
    const QString name = plot && plot->getDataSource()
        ? swapSuffix(plot->getDataSource()->getName(), QStringLiteral("png"))
        : QStringLiteral("plot.png");
    const QString pngFilter = tr("PNG (*.png)");
    const QString svgFilter = tr("SVG (*.svg)");
    QString chosenFilter;
    QString file = Dialogs::get().saveFile(this, tr("Save File"),
        folder + QLatin1Char('/') + name, tr("PNG (*.png);;SVG (*.svg);;All Files (*.*)"),
        &chosenFilter);
    if (file.isEmpty())
        return;
    const QString chosenFolder = QFileInfo(file).absolutePath();
    if (!chosenFolder.isEmpty())
        mSettings->setValue(QStringLiteral("printpath"), chosenFolder);

    const QString suffix = QFileInfo(file).suffix();
    // An explicitly chosen PNG or SVG filter decides the format. Under any other filter, such as
    // All Files, the typed suffix decides, and only svg selects SVG. A suffix that does not match
    // the format is appended, so trace.txt saved under the PNG filter becomes trace.txt.png.
    bool svg = chosenFilter == svgFilter;
    if (chosenFilter != pngFilter && !svg)
        svg = suffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    const QString wanted = svg ? QStringLiteral("svg") : QStringLiteral("png");
    if (suffix.compare(wanted, Qt::CaseInsensitive) != 0)
        file += QLatin1Char('.') + wanted;

    // The controller writes SVG itself at the dialog's settings, and no pixmap is drawn for it.
    if (svg) {
        if (!mController->saveSvg(file, dialog->size(), dialog->transparent(),
                dialog->lineWidth(), dialog->scale(), dialog->synchronized(), dialog->comment()))
            on_ErrorMessage(QStringLiteral("File Error"), file);
        return;
    }
    const QPixmap picture = printedPixmap(*dialog);
    if (picture.isNull())
        return;
    QString reason;
    if (!writePngFile(file, picture.toImage(), &reason))
        on_ErrorMessage(QStringLiteral("File Error"), file + QLatin1String(":\n") + reason);
}

void MainWindow::on_actionPrint_to_Clipboard_triggered()
{
    const std::unique_ptr<PrintDialog> dialog = runPrintDialog(nullptr);
    if (!dialog)
        return;
    const QPixmap picture = printedPixmap(*dialog);
    if (picture.isNull())
        return;
    // The picture is encoded as PNG once and offered under two format names. The clipboard takes
    // ownership of the QMimeData.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("PNG"), bytes);
    data->setData(QStringLiteral("image/png"), bytes);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
