/*
 * Serves as the window that holds one plot view and is its selection and drop target. Taking
 * keyboard focus by a click, or its window becoming active, selects the dock and emits
 * dockSelected. select() and deselect() change the flag only on a real change and queue a redraw
 * of the plot. A drag is accepted when it carries URLs or virtual files; on drop, each file is
 * checked by suffix, a warning asks about unknown suffixes, and each accepted file becomes one
 * dockDropped signal. MyDockButton only switches its flat look on mouse enter and leave.
 */
#include "MyDockWidget.h"

#include "Dialogs.h"
#include "FileDescriptor.h"
#include "MyCustomPlot.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMimeData>
#include <QUrl>

MyDockWidget::MyDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setWindowTitle(title);
    // Filling with the Window role paints an opaque background, so the area behind the dock does
    // not show through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // ClickFocus lets a click give the dock focus, which runs focusInEvent and selects it.
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
}

MyDockWidget::~MyDockWidget() = default;

void MyDockWidget::select()
{
    if (selected)
        return;
    selected = true;
    // A queued refresh collects several changes into one redraw.
    if (plot)
        plot->replot(QCustomPlot::rpQueuedRefresh);
}

void MyDockWidget::deselect()
{
    if (!selected)
        return;
    selected = false;
    if (plot) {
        plot->deselect();
        plot->replot(QCustomPlot::rpQueuedRefresh);
    }
}

void MyDockWidget::setPlot(QPointer<MyCustomPlot> newPlot)
{
    plot = newPlot;
}

void MyDockWidget::focusInEvent(QFocusEvent* event)
{
    qDebug() << windowTitle() << "focused";
    select();
    emit dockSelected(this);
    QWidget::focusInEvent(event);
}

void MyDockWidget::closeEvent(QCloseEvent* event)
{
    emit dockClosed(this);
    event->accept();
}

void MyDockWidget::changeEvent(QEvent* event)
{
    // ActivationChange arrives on both activation and deactivation; only gaining activation
    // selects. dockSelected is emitted even when the dock was already selected.
    if (event->type() == QEvent::ActivationChange && window()->isActiveWindow()) {
        qDebug() << windowTitle() << "selected";
        select();
        emit dockSelected(this);
    }
    QWidget::changeEvent(event);
}

bool MyDockWidget::isSupportedSuffix(const QString& suffix)
{
    // Case-insensitive, so "CSV" and "Csv" both match "csv".
    for (const char* known : { "pad", "dat", "csv", "txt", "chs", "zyvscopelix" }) {
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool MyDockWidget::acceptDroppedFile(QWidget* parent, const QString& name, const QString& suffix)
{
    if (isSupportedSuffix(suffix))
        return true;
    const QString text = name
        + QLatin1String(" does not have an supported Format.\nSupported formats are .pad .dat "
                        ".csv .txt .chs .zyvscopelix\nContinue?");
    // Only the Yes button gives true; any other answer refuses the file.
    return Dialogs::get().warning(parent, QStringLiteral("Unsupported Format"), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void MyDockWidget::dragEnterEvent(QDragEnterEvent* event)
{
    qDebug() << "dock";
    const QMimeData* data = event->mimeData();
    // Anything else is ignored, so the drag is refused over the dock.
    if (data->hasUrls() || hasVirtualFiles(*data)) {
        event->acceptProposedAction();
        return;
    }
    qDebug() << "Unknown mime format " << data->formats();
    event->ignore();
}

void MyDockWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Every signal may open a source, with its busy dialog and questions: the dock can be gone
    // when it returns.
    const QPointer<MyDockWidget> self(this);
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // Remote URLs are skipped without a question and do not stop the drop.
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            // The name shown is the decoded last part of the URL; the suffix is taken from the
            // local path.
            if (!acceptDroppedFile(
                    this, url.fileName(QUrl::FullyDecoded), QFileInfo(path).suffix())) {
                event->ignore();
                return;
            }
            emit dockDropped(plot.data(), path);
            // The dock was destroyed by a handler: nothing of it, not even the rest of the loop,
            // may run.
            if (!self)
                return;
        }
        event->acceptProposedAction();
        return;
    }
    if (!hasVirtualFiles(*data)) {
        event->ignore();
        return;
    }
    for (const DroppedFile& file : droppedVirtualFiles(*data)) {
        if (!acceptDroppedFile(this, file.name, QFileInfo(file.name).suffix())) {
            event->ignore();
            return;
        }
        // Virtual files come as bytes, so the overload with data and file name is emitted.
        emit dockDropped(plot.data(), file.contents, file.name);
        if (!self)
            return;
    }
    event->acceptProposedAction();
}

MyDockButton::MyDockButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
}

MyDockButton::~MyDockButton() = default;

// Unflat while the mouse is over the button, flat again once it leaves.
void MyDockButton::enterEvent(QEvent* event)
{
    setFlat(false);
    QPushButton::enterEvent(event);
}

void MyDockButton::leaveEvent(QEvent* event)
{
    setFlat(true);
    QPushButton::leaveEvent(event);
}
