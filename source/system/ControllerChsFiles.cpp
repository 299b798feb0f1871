// Channel selections to and from files and the clipboard, and the channel editor's lines.

#include "Controller.h"

#include "ChsEntry.h"
#include "ChsLimits.h"
#include "ChsReading.h"
#include "Datasource.h"
#include "Locations.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "SafeFile.h"
#include "StructuralCommands.h"

#include <ToolWindowManager.h>

#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <new>
#include <vector>

bool Controller::openChs(QString path, MyCustomPlot* plot, DataSource* newViewOf)
{
    qInfo() << "openChs " << path;
    // Read and checked first: a file that cannot be read, or is refused, makes no view.
    ChsReading reading;
    reading.origin = path;
    const auto refuse = [&](const QString& why) {
        emit errorMessage(QStringLiteral("File Error"), reading.aboutFile(why));
        return false;
    };
    QFile file(path);
    // The file is opened, bounded and parsed before any view is made, so a refusal leaves the
    // views untouched.
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // The size is checked before reading, and the read itself is bounded too, because the size can
    // change or be unknown.
    if (file.size() > ChsLimits::kMaxBytes)
        return refuse(ChsLimits::tooLargeText());
    std::vector<ChsBlock> blocks;
    try {
        // At most one byte past the bound: a file that grows, or a device, is not read whole.
        const QByteArray bytes = file.read(ChsLimits::kMaxBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return refuse(file.errorString());
        if (bytes.size() > ChsLimits::kMaxBytes)
            return refuse(ChsLimits::tooLargeText());
        file.close();
        if (!readChs(QString::fromUtf8(bytes), reading, blocks))
            return false;
    } catch (const std::bad_alloc&) {
        return refuse(ChsLimits::memoryText());
    }

    // The target is the given view, or else a new view of newViewOf, of the selected view's
    // source, or of the selected source. With none of these, buildChs gets a null view.
    QPointer<MyCustomPlot> target = plot;
    if (!target) {
        DataSource* source = newViewOf;
        if (!source && mSelectedDock && mSelectedDock->getPlot())
            source = mSelectedDock->getPlot()->getDataSource();
        if (!source)
            source = mSelectedSource;
        if (source)
            target = addPlot(source->getName(), source);
    }
    qInfo() << "interpretChs";
    if (buildChs(target, blocks, reading))
        return true;
    // A view made here is removed on failure, while a view passed in is kept.
    if (target && target != plot)
        removePlot(target);
    return false;
}

bool Controller::setChs(MyCustomPlot* plot, const QString& text)
{
    qInfo() << "setChs " << text.size();
    // Returns true when there is nothing to apply, and false only when the text is refused.
    if (!plot)
        return true;
    if (isClosing(plot)) {
        qDebug() << "setChs: the view is closing, nothing is applied";
        return true;
    }
    const QString current = getChs(plot);
    // The raw text is compared first, then again after chsLineBreaks, so an edit that only changes
    // line breaks pushes nothing.
    if (text == current)
        return true;
    if (text.size() > ChsLimits::kMaxBytes) {
        emit errorMessage(QStringLiteral("File Error"), ChsLimits::tooLargeText());
        return false;
    }
    const QString lineText = chsLineBreaks(text);
    if (lineText == current)
        return true;
    QStringList lines = lineText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QPointer<MyDockWidget>& dock : mDocks) {
        if (!dock || dock->getPlot() != plot)
            continue;
        // A histogram view shows one channel.
        if (dock->windowTitle().endsWith(QLatin1String("Histogram")) && !lines.isEmpty())
            lines = QStringList { lines.first().section(QLatin1Char('$'), 0, 0) };
        break;
    }
    const QString refused = chsLinesRefusal(lineText, lines);
    if (!refused.isEmpty()) {
        emit errorMessage(QStringLiteral("File Error"), refused);
        return false;
    }
    const QPointer<MyCustomPlot> guarded(plot);
    // The old lines keep empty entries, while the new ones skip them.
    addUndoCommand(new SetChsCommand(plot, current.split(QLatin1Char('\n')), lines), true);
    // Nothing is emitted or saved if the view no longer exists after the command.
    if (!guarded)
        return true;
    emit chsChanged(plot, getChs(plot), true);
    saveChs(plot->getDataSource());
    return true;
}

QString Controller::generateMultiChs()
{
    // Empty without a selected view. Otherwise it holds each shown view of that view's source,
    // each preceded by "[PLOT]".
    MyCustomPlot* selected = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (!selected)
        return QString();
    DataSource* source = selected->getDataSource();
    const QWidgetList windows = mManager->toolWindows();
    QString text;
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        // A view whose tab was closed is held only for undo.
        if (plot && plot->getDataSource() == source && windows.contains(plot->getDock()))
            text += QLatin1String("[PLOT]\n") + generateChs(plot) + QLatin1Char('\n');
    }
    return text;
}

bool Controller::writeChsFile(const QString& path, const QString& text)
{
    QString reason;
    if (SafeFile::write(path, text.toUtf8(), &reason))
        return true;
    // The message gives the path, then the reason on the next line.
    emit errorMessage(QStringLiteral("File Error"), path + QLatin1String(":\n") + reason);
    return false;
}

void Controller::saveChs(const QString& path)
{
    qInfo() << "saveChs";
    if (mSelectedDock && mSelectedDock->getPlot())
        writeChsFile(path, generateChs(mSelectedDock->getPlot()));
}

void Controller::saveMultiChs(const QString& path)
{
    qInfo() << "saveMultiChs";
    if (mSelectedDock && mSelectedDock->getPlot())
        writeChsFile(path, generateMultiChs());
}

void Controller::copyChs()
{
    qInfo() << "copyChs";
    if (mSelectedDock && mSelectedDock->getPlot())
        QGuiApplication::clipboard()->setText(generateChs(mSelectedDock->getPlot()), QClipboard::Clipboard);
}

void Controller::copyMultiChs()
{
    qInfo() << "copyMultiChs";
    if (mSelectedDock && mSelectedDock->getPlot())
        QGuiApplication::clipboard()->setText(generateMultiChs(), QClipboard::Clipboard);
}

void Controller::copyChsAsFile(const QString& text)
{
    const QString folder = Locations::temp();
    // The counter is raised before the folder check, so a failed attempt still uses up a number.
    // The first file is "selection1.chs".
    const QString path =
        folder + QLatin1String("selection") + QString::number(++mCopyCounter) + QLatin1String(".chs");
    if (folder.isEmpty()) {
        emit errorMessage(QStringLiteral("File Error"), path + QLatin1String(":\nNo temporary folder"));
        return;
    }
    if (!writeChsFile(path, text))
        return;
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void Controller::copyChsFile()
{
    qInfo() << "copyChsFile";
    if (mSelectedDock && mSelectedDock->getPlot())
        copyChsAsFile(generateChs(mSelectedDock->getPlot()));
}

void Controller::copyMultiChsFile()
{
    qInfo() << "copyMultiChsFile";
    if (mSelectedDock && mSelectedDock->getPlot())
        copyChsAsFile(generateMultiChs());
}

void Controller::pasteChs()
{
    qInfo() << "pasteChs";
    // A null view lets interpretChs choose where the pasted selection goes.
    interpretChs(nullptr, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}
