// The clipboard: the selected view's samples as trace text, and pasted files or text.

#include "Controller.h"

#include "Datasource.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "TraceText.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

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
