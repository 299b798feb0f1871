// The clipboard: the selected view's samples as trace text, and pasted files or text.

#include "Controller.h"

#include "DataCsv.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIO.h"
#include "StartUp.h"
#include "TraceText.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <iterator>

#include <limits>
#include <memory>

void Controller::copy()
{
    qInfo() << "copy";
    MyDockWidget* dock = getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    if (!plot)
        return;
    const QPointer<DataSource> source = plot->getDataSource();
    const TraceColumns columns = plot->traceColumns(true);
    QByteArray text;
    // Reserved once for the longest text these columns can give; pages never written stay
    // unused.
    const std::size_t bound = traceTextBound(columns);
    if (bound < std::size_t(std::numeric_limits<int>::max()))
        text.reserve(int(bound));
    {
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        try {
            writeTraceText(buffer, columns, traceFormatFor(QString()));
        } catch (const std::exception& e) {
            emit errorMessage(QStringLiteral("Copy"), QString::fromLocal8Bit(e.what()));
            return;
        }
    }
    if (source)
        source->update();
    // The bytes themselves as the plain text: no second copy of a long text.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void Controller::paste()
{
    qInfo() << "paste";
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    if (data->hasUrls()) {
        // Each opening lets events through, the clipboard may change meanwhile: its list first.
        const QList<QUrl> urls = data->urls();
        for (const QUrl& url : urls) {
            if (!url.isLocalFile())
                continue;
            // The address carries the name's bytes: a name that the system's encoding does not
            // give back would name another file, and is refused as the command line refuses it.
            const QString path = StartUp::localFileKeepingBytes(url);
            if (const QString refusal = StartUp::lostNameRefusal(path); !refusal.isEmpty()) {
                emit errorMessage(QStringLiteral("File Error"), refusal);
                continue;
            }
            // A FIFO would hold the window until someone writes to it: refused as every way in
            // refuses what is no regular file, and the next file is taken.
            if (const QString refusal = fileRefusal(path); !refusal.isEmpty()) {
                emit errorMessage(QStringLiteral("File Error"), refusal);
                continue;
            }
            const QFileInfo file(path);
            static const char* const accepted[] = { "pad", "dat", "csv", "txt", "chs",
                "zyvscopelix" };
            const bool known = std::any_of(std::begin(accepted), std::end(accepted),
                [&](const char* suffix) {
                    return file.suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
                });
            if (!known
                && Dialogs::get().warning(mManager, QStringLiteral("Unsupported Format"),
                       file.fileName()
                           + QLatin1String(" does not have an supported Format.\nSupported "
                                           "formats are .pad .dat .csv .txt .chs\nContinue?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
                    != QMessageBox::Yes)
                return;
            if (file.suffix().compare(QLatin1String("chs"), Qt::CaseInsensitive) == 0)
                openChs(path, nullptr);
            else
                showSourceProgress(path, false, true);
        }
        return;
    }

    const QString text = data->text();
    const QString name = QStringLiteral("Clipboard");
    if (hasTopLevelItem(name)
        && Dialogs::get().question(mManager, QStringLiteral("Clipboard already in use"),
               QStringLiteral("A Clipboard is already open.\nDo you want to replace it?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
            != QMessageBox::Yes)
        return;
    // The new text is read before the open source goes: text that cannot be read keeps it, and
    // adds nothing (no source, no view, no undo step).
    auto source = std::make_unique<DataCsv>();
    source->fromClipboard(text);
    // The reader has said why it read no table.
    if (!source->textRead())
        return;
    if (!source->partialRead().isEmpty())
        emit errorMessage(
            QStringLiteral("Read Error"), name + QLatin1String(":\n") + source->partialRead());
    else
        reportReadNote(source.get(), name);
    const QSharedPointer<MyIO> time = source->getT();
    if (!time || time->size() == 0) {
        emit errorMessage(
            QStringLiteral("Paste Error"), QStringLiteral("The clipboard text holds no samples"));
        return;
    }
    if (hasTopLevelItem(name))
        closeSource(name);
    DataCsv* csv = source.release();
    csv->setParent(this);
    registerSource(csv);
    addPlot(name, csv);
    addToModel(name, csv);
}
