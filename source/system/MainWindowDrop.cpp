// Files dropped on the main window: files of the file system, and the virtual files a mail
// program or an archive viewer offers without a file on disk. Each is opened like a file chosen
// with Open; the user may refuse one whose kind the program does not know.

#include "Controller.h"
#include "Dialogs.h"
#include "FileDescriptor.h"
#include "Locations.h"
#include "MainWindow.h"
#include "StartUp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

namespace {

bool isSupportedSuffix(const QString& suffix)
{
    for (const char* known : { "pad", "dat", "csv", "txt", "chs", "zyvscopelix" }) {
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether the user goes on with a file of an unknown kind.
bool continueUnsupported(QWidget* parent, const QString& name)
{
    return Dialogs::get().warning(parent, QStringLiteral("Unsupported Format"),
               name
                   + QLatin1String(" does not have an supported Format.\nSupported formats are "
                                   ".pad .dat .csv .txt .chs .zyvscopelix\nContinue?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || hasVirtualFiles(*data)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            // The address carries the name's bytes: a name that the system's encoding does not
            // give back would name another file (or none), and is refused as paste refuses it.
            const QString name = StartUp::localFileKeepingBytes(url);
            if (const QString refusal = StartUp::lostNameRefusal(name); !refusal.isEmpty()) {
                on_ErrorMessage(QStringLiteral("File Error"), refusal);
                continue;
            }
            const QFileInfo file(name);
            const QString path = file.absoluteFilePath();
            if (refusesFile(path))
                continue;
            // A file a loaded plug-in reads is of a known kind too.
            if (!isSupportedSuffix(file.suffix()) && mController->pluginsForFile(path).empty()
                && !continueUnsupported(this, url.fileName(QUrl::FullyDecoded))) {
                event->ignore();
                return;
            }
            mSettings->setValue(QStringLiteral("path"), path);
            mSettings->setValue(QStringLiteral("suffix"), file.suffix());
            openByKind(path);
        }
        event->acceptProposedAction();
        return;
    }
    if (!data || !hasVirtualFiles(*data)) {
        event->ignore();
        return;
    }
    for (const DroppedFile& file : droppedVirtualFiles(*data)) {
        const QString suffix = QFileInfo(file.name).suffix();
        if (!isSupportedSuffix(suffix) && !continueUnsupported(this, file.name)) {
            event->ignore();
            return;
        }
        if (suffix.compare(QLatin1String("chs"), Qt::CaseInsensitive) == 0) {
            mController->interpretChs(nullptr, QString::fromUtf8(file.contents), file.name);
        } else if (suffix.compare(QLatin1String("zyvscopelix"), Qt::CaseInsensitive) == 0) {
            // An older file of that name must not be opened in its place.
            QString error;
            const QString path = SafeFile::writeTemporary(file.name, file.contents, &error);
            if (path.isEmpty())
                on_ErrorMessage(QStringLiteral("File Error"),
                    Locations::temp() + file.name + QLatin1String(":\n") + error);
            else
                mController->openZyvScopelix(path);
        } else {
            mController->showSourceProgress(file.name, false, true, file.contents);
        }
    }
    event->acceptProposedAction();
}
