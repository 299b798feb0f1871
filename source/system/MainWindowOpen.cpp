#include "ChsSaveBlock.h"
#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "ShownText.h"
#include "StartUp.h"
#include "TextSource.h"
#include "ViewBuild.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <vector>

namespace {

bool isZippedExport(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("zyvscopelix"), Qt::CaseInsensitive) == 0;
}

// A logger's encrypted container, which no reader here decrypts: read as text it would make
// columns of noise.
bool isEncryptedContainer(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("mfe"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("mfm"), Qt::CaseInsensitive) == 0;
}

bool isBatchRun()
{
    return !qEnvironmentVariableIsEmpty(StartUp::batchRunVariable);
}

// A text that gave no table (no header, an archive that did not open), whose reader has said so
// at critical level; the source holds an empty time IO.
bool readNoText(DataSource* source)
{
    const auto* text = qobject_cast<TextSource*>(source);
    return text != nullptr && !text->textRead();
}

} // namespace

// The common first steps of both forms: a path that names no regular file opens nothing (said
// once, so that a batch run tells why it has nothing to export); a zipped export opens with its own
// channel selection; a file whose suffix a data plug-in's filter names (a CAN trace, a logger's
// file) opens through that plug-in, as from File > Open, and its dialogs follow. A batch run
// refuses what it cannot export: a logger's encrypted container, and a text that gave no table.
// Returns the source opened, null otherwise; zipped tells which way it went.
DataSource* MainWindow::openSource(const QString& path, bool* zipped)
{
    *zipped = false;
    mRefusedChs.clear();
    mNoViewSaid = false;
    mOpenedPartly = false;
    mErrorsBeforeOpen = mErrorsSaid;
    mErrorsBeforeSelection = mErrorsSaid;
    const QString shownPath = ShownText::escaped(path);
    if (const QString refusal = Controller::fileRefusal(path); !refusal.isEmpty()) {
        if (!path.isEmpty()) {
            Dialogs::get().failure(refusal);
            mNoViewSaid = true;
        }
        return nullptr;
    }
    if (isBatchRun() && isEncryptedContainer(path)) {
        Dialogs::get().failure(
            QStringLiteral("Open %1 failed: encrypted logger containers are not read")
                .arg(shownPath));
        mNoViewSaid = true;
        return nullptr;
    }
    DataSource* source = nullptr;
    if (isZippedExport(path)) {
        *zipped = true;
        const std::vector<DataSource*> before = mController->getSources();
        mOpeningZipped = path;
        mController->openZyvScopelix(path);
        mOpeningZipped.clear();
        const std::vector<DataSource*> after = mController->getSources();
        source = after.size() > before.size() ? after.back() : nullptr;
    } else if (const std::vector<DataSource*> plugins = mController->pluginsForFile(path);
               !plugins.empty()) {
        // A batch run has nobody to answer the plug-in's dialogs (the DBC files of a CAN trace).
        if (isBatchRun()) {
            Dialogs::get().failure(QStringLiteral("Open %1 failed: the plug-in %2 reads it with "
                                                  "what its dialogs ask for, and a batch run "
                                                  "shows no dialogs")
                                       .arg(shownPath, plugins.front()->getName()));
            mNoViewSaid = true;
            return nullptr;
        }
        source = mController->showSourceProgress(path, true, false);
    } else {
        source = mController->showSourceProgress(path, false, false);
    }
    // The reader has said why; the empty source would export a lone time column.
    if (source && isBatchRun() && readNoText(source)) {
        mController->closeSource(source->getName());
        source = nullptr;
    }
    // The controller has said why (a box, a line in a batch run).
    mNoViewSaid = source == nullptr;
    // What the reading of a data file said (a file read in part, a note on its rows) is no
    // reason for a missing view; a zipped export's selection is read with its data.
    if (!*zipped)
        mErrorsBeforeSelection = mErrorsSaid;
    mOpenedPartly = source != nullptr && mController->lastOpenWasPartial();
    return source;
}

DataSource* MainWindow::openFile(const QString& path, const QString& chsFile)
{
    qInfo() << "openFile " << path << chsFile;
    const ChsSaveBlock block(mController);
    QElapsedTimer timer;
    timer.start();
    bool zipped = false;
    DataSource* source = openSource(path, &zipped);
    if (!source || (zipped && chsFile.isEmpty()))
        return source;
    if (zipped) {
        // The archive's own selection holds over one named beside it, which is said. Else the
        // named one is checked and applied as for every other kind of file: one that does not
        // exist leaves no view.
        if (QFileInfo(chsFile).isFile() && Controller::holdsChs(path)) {
            Dialogs::get().failure(
                QStringLiteral("%1 is not used: %2 brings its own channel selection")
                    .arg(ShownText::escaped(chsFile), ShownText::escaped(path)));
            return source;
        }
        mController->removeViewsOf(source);
    }
    qInfo() << "Load Source " << timer.elapsed() << "ms";

    bool chsMissing = false;
    if (chsFile.isEmpty()) {
        loadLastChannelSelection(source);
    } else if (Controller::fileRefusal(chsFile, &chsMissing).isEmpty()) {
        timer.restart();
        // The view is made once the selection is read: a refused one leaves none to export.
        mController->openChs(chsFile, nullptr, source);
        qInfo() << "Load Chs " << timer.elapsed() << "ms";
    } else {
        // Nothing opens it: a FIFO would be waited on.
        mRefusedChs = chsFile;
        mRefusedChsMissing = chsMissing;
        // A batch run's export says it; a window without the view asked for says it now.
        if (!isBatchRun())
            reportNoView();
    }
    return source;
}

DataSource* MainWindow::openFile(const QString& path, const QStringList& ios)
{
    qInfo() << "openFile " << path << ios;
    const ChsSaveBlock block(mController);
    bool zipped = false;
    DataSource* source = openSource(path, &zipped);
    if (!source || (zipped && ios.isEmpty()))
        return source;
    if (zipped) {
        // As a selection named beside it: the archive's own holds over the IOs, which is said;
        // one without a selection of its own shows the IOs.
        if (Controller::holdsChs(path)) {
            Dialogs::get().failure(
                QStringLiteral("--showOnlineIO is not used: %1 brings its own channel selection")
                    .arg(ShownText::escaped(path)));
            return source;
        }
        mController->removeViewsOf(source);
    }
    if (ios.isEmpty()) {
        loadLastChannelSelection(source);
        return source;
    }
    // An IO the file lacks (neither an IO nor a group of its tree) is said as a channel of a
    // selection that the source lacks; the view shows the others.
    const QString file = ShownText::escaped(path);
    for (const QString& io : ios) {
        const QString id = source->getName() + QLatin1Char('_') + io;
        if (!source->getIO(id) && source->getIOs(id + QLatin1Char('_')).empty())
            Dialogs::get().failure(QStringLiteral("Channel %1 of %2 not made: IO %1 does not exist")
                                       .arg(ShownText::shown(io), file));
    }
    mController->addPlot(source->getName(), source);
    addIOs(source, ios);
    return source;
}

void MainWindow::addIOs(DataSource* source, const QStringList& ios)
{
    // The view draws once, when every IO is in; Abort keeps those added so far.
    const QPointer<DataSource> guarded(source);
    ViewBuild build(ios.size(), ViewBuild::samplesOf(source));
    for (const QString& io : ios) {
        if (!guarded)
            return;
        mController->addToPlot(source->getName() + QLatin1Char('_') + io);
        if (!build.next())
            return;
    }
}

void MainWindow::loadLastChannelSelection(DataSource* source)
{
    // A store still waiting for the event loop describes the latest views.
    mController->flushChs();
    mSettings->beginGroup(QStringLiteral("chs"));
    loadSource(source);
    mSettings->endGroup();
}

DataSource* MainWindow::openPlugin(const QString& connection, const QStringList& ios)
{
    const ChsSaveBlock block(mController);
    qDebug() << "openPlugin " << connection;
    DataSource* source = mController->showSourceProgress(connection, true, true);
    if (source)
        addIOs(source, ios);
    qDebug() << "openPlugin " << connection << " finished";
    return source;
}

void MainWindow::receivedMessage(quint32 instanceId, QByteArray message)
{
    Q_UNUSED(instanceId)
    mWaitingMessages.append(message);
    if (mHandlingMessage)
        return;
    mHandlingMessage = true;
    while (!mWaitingMessages.isEmpty())
        handleReceivedMessage(mWaitingMessages.takeFirst());
    mHandlingMessage = false;
}

void MainWindow::handleReceivedMessage(const QByteArray& message)
{
    QStringList arguments;
    if (!StartUp::readArgumentMessage(message, &arguments) || arguments.isEmpty()) {
        qWarning() << "receivedMessage: not an argument list, ignored:" << message.size()
                   << "bytes";
        return;
    }
    qInfo() << "receivedMessage " << arguments.join(QLatin1Char(' '));
    if (!mParser)
        return;
    // Parsed, not processed: help, version or a bad option would end this running instance.
    if (!mParser->parse(arguments)) {
        qWarning() << "receivedMessage: not acted on:" << mParser->errorText();
        return;
    }
    static const QStringList ending { QStringLiteral("h"), QStringLiteral("help"),
        QStringLiteral("help-all"), QStringLiteral("?"), QStringLiteral("v"),
        QStringLiteral("version") };
    for (const QString& name : mParser->optionNames()) {
        if (ending.contains(name)) {
            qWarning() << "receivedMessage: not acted on: the option" << name;
            return;
        }
    }
    const QString showOnlineIO = QStringLiteral("showOnlineIO");
    const QStringList ios = mParser->isSet(showOnlineIO)
        ? mParser->value(showOnlineIO).split(QLatin1Char(','))
        : QStringList();
    mController->addOnlineIOs(mParser->value(QStringLiteral("ZyvConfigConnection")), ios);
}
