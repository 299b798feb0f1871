// Opening sources on a worker behind the busy dialog, the synchronous opens, closing, reloads,
// live sources, the configuration tool's online IOs and the zipped export's channel selection.

#include "Controller.h"

#include "ChsLimits.h"
#include "DataCsv.h"
#include "DataPad.h"
#include "DataPluginLoader.h"
#include "DataZyvScopelix.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "FileDescriptor.h"
#include "Locations.h"
#include "MemoryStream.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ShownText.h"
#include "StructuralCommands.h"
#include "TextSource.h"
#include "WorkerRun.h"
#include "XAxis.h"
#include "ZipMember.h"
#include "sentry.h"

#include <ToolWindowManager.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QCoreApplication>
#include <QEvent>
#include <QDebug>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QThread>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// What the loading thread leaves for the GUI thread: written by the thread before it ends, read
// once it has finished.
struct LoadOutcome
{
    // The source was initialised (also after a warning, or a PartialRead).
    bool done = false;
    // A std::logic_error: the data was read but had to be cut.
    QString warning;
    // With done: a PartialRead, the file was read only in part.
    QString errorTitle;
    QString error;
};

QString exceptionText(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

// A reader's error about a file, which the reader may not have named (a native trace's "Read
// error: " and the cause): then the file comes first, as in a File Error.
// openPath: the file the reader read, a temporary copy of the bytes of path where they came
// without one.
QString namingFile(const QString& path, const QString& openPath, const QString& error)
{
    for (const QString& named : { path, openPath }) {
        if (!named.isEmpty() && error.contains(ShownText::escaped(named)))
            return error;
    }
    return ShownText::escaped(path) + QLatin1String(":\n") + error;
}

// The worker: init of the source from the stream or the path. Reads no controller state.
void loadSource(LoadOutcome& outcome, DataSource* source, std::istream* stream, const QString& path,
    bool plugin)
{
    try {
        if (stream)
            source->init(stream);
        else
            source->init(path);
        outcome.done = true;
    } catch (const PartialRead& error) {
        outcome.errorTitle =
            plugin ? QStringLiteral("Failed to load plugin") : QStringLiteral("Read Error");
        outcome.error = exceptionText(error);
        outcome.done = true;
    } catch (const std::logic_error& error) {
        if (plugin) {
            outcome.errorTitle = QStringLiteral("Failed to load plugin");
            outcome.error = exceptionText(error);
            return;
        }
        outcome.warning = exceptionText(error);
        outcome.done = true;
    } catch (const std::exception& error) {
        outcome.errorTitle =
            plugin ? QStringLiteral("Failed to load plugin") : QStringLiteral("Read Error");
        outcome.error = exceptionText(error);
    } catch (...) {
        outcome.errorTitle =
            plugin ? QStringLiteral("Failed to load plugin") : QStringLiteral("Read Error");
        outcome.error = QStringLiteral("Unknown error");
    }
}

// The usage event of an opening, only with the user's consent. The tag names the kind of what
// was opened, never where it was: a file's suffix or a plug-in's class name.
void sendOpenEvent(const QString& tag)
{
    Sentry* sentry = Sentry::getInstance();
    if (!sentry->statEnabled)
        return;
    const std::string text = tag.toStdString();
    nlohmann::json context;
    context["level"] = "info";
    context["fingerprint"] = nlohmann::json::array({ "Open file" });
    context["tags"] = nlohmann::json::array({ nlohmann::json::array({ "Extension", text }) });
    sentry->send("Open file\n" + text, context);
}

// The busy dialog's bar without a range moves by style animation frames, sixty a second, each a
// repaint on the GUI thread while the source is read on the worker. Ten frames a second keep
// the bar moving at a fraction of that cost; other events pass unchanged.
class CalmBusyBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::StyleAnimationUpdate) {
            if (mSinceFrame.isValid() && mSinceFrame.elapsed() < kFrameMs) {
                event->accept();
                return true;
            }
            mSinceFrame.start();
        }
        return QProgressBar::event(event);
    }

private:
    static constexpr qint64 kFrameMs = 100;
    QElapsedTimer mSinceFrame;
};

QString classNameOf(const DataSource* source)
{
    return QString::fromLatin1(source->metaObject()->className());
}

// Native traces and zipped exports read only files of their own format; their bytes are
// written to a file first.
bool readsOwnFilesOnly(const QString& suffix)
{
    return suffix.compare(QLatin1String("pad"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("zyvscopelix"), Qt::CaseInsensitive) == 0;
}

// Frees a source the opening made but will not show: a file source is deleted, a plug-in
// object (the loader's) releases what it holds.
void discardSource(DataSource* source, bool plugin)
{
    if (!source)
        return;
    if (plugin)
        source->close();
    else
        delete source;
}

// The member of a zipped export that holds its channel selection, empty for none.
QString chsMemberOf(const QStringList& members)
{
    for (const QString& member :
        { QStringLiteral("Scopelix.chs"), QStringLiteral("Fpga_Scopelix.chs") }) {
        if (members.contains(member))
            return member;
    }
    return QString();
}

// The channel selection stored in a zipped export, or an empty text; a member too large or
// damaged is refused with the text of its "File Error" in error, in the words a selection file
// would get.
QString readChsMember(const QString& path, QString& error)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return QString();
    const QString member = chsMemberOf(zip.getFileNameList());
    if (member.isEmpty() || !zip.setCurrentFile(member, QuaZip::csSensitive))
        return QString();
    // A channel selection is small text; a larger member is refused before it is inflated (a
    // small archive can hold gigabytes).
    const QString shownPath = ShownText::escaped(path) + QLatin1String(":\n");
    const QString tooLarge = shownPath + ChsLimits::tooLargeText();
    QuaZipFileInfo64 info;
    if (zip.getCurrentFileInfo(&info) && info.uncompressedSize > quint64(ChsLimits::kMaxBytes)) {
        error = tooLarge;
        return QString();
    }
    try {
        // The size in the archive's directory may lie: the limit holds for what is inflated. The
        // member is read to its end, so that its CRC-32 is checked: a changed byte would otherwise
        // become another view without a word.
        QByteArray bytes;
        QString cause;
        const ZipMember::Read read =
            ZipMember::readChecked(zip, ChsLimits::kMaxBytes, bytes, &cause);
        switch (read) {
        case ZipMember::Read::Done:
            return QString::fromUtf8(bytes);
        case ZipMember::Read::TooLarge:
            error = tooLarge;
            break;
        case ZipMember::Read::Damaged:
        case ZipMember::Read::Undecodable:
        case ZipMember::Read::ReadFailed:
        case ZipMember::Read::Encrypted:
            error = ZipMember::unreadText(read, member, path, cause);
            break;
        case ZipMember::Read::NotOpened:
            break;
        }
    } catch (const std::bad_alloc&) {
        error = shownPath + ChsLimits::memoryText();
    }
    return QString();
}

// How far the data of a view reach, and whether its axes follow them: the bounds of its time
// channel's samples, and for each value axis those of its channels' samples.
struct ShownData
{
    struct Axis
    {
        QPointer<MyAxis> axis;
        bool follows;
        double lower;
        double upper;
    };

    explicit ShownData(MyCustomPlot* plot)
        : timeFollows(plot->isAutoScale())
    {
        if (const QSharedPointer<MyChannel> t = plot->getT()) {
            timeLower = t->getMin();
            timeUpper = t->getMax();
        }
        for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
            auto* value = qobject_cast<MyAxis*>(axis);
            if (!value)
                continue;
            Axis bounds { value, value->getAutoScale(), std::numeric_limits<double>::max(),
                std::numeric_limits<double>::lowest() };
            for (const MyAxisLabel& label : value->labels()) {
                if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef()) {
                    bounds.lower = std::min(bounds.lower, channel->getMin());
                    bounds.upper = std::max(bounds.upper, channel->getMax());
                    showsChannels = true;
                }
            }
            axes.push_back(bounds);
        }
    }

    bool timeFollows;
    double timeLower = 0;
    double timeUpper = 0;
    bool showsChannels = false;
    std::vector<Axis> axes;
};

// After a reload asked for, which scaled plot to the defaults of its axes (the visible ranges
// meanwhile) and so keeps what is shown: an axis whose data reach as far as they did before the
// reload, and every axis of a view that shows no channel, go on following their data or not as
// they did. Kept as it was shown, such an axis shows what following them gives, and a reload is
// no step: a channel that a later step or its redo adds fits the axes as it would without it. An
// axis whose data changed keeps what was shown and follows them no more, until the user scales
// it.
void keepFollowing(MyCustomPlot* plot, const ShownData& before)
{
    const ShownData after(plot);
    if (!before.showsChannels
        || (after.timeLower == before.timeLower && after.timeUpper == before.timeUpper))
        plot->setAutoScale(before.timeFollows);
    for (const ShownData::Axis& was : before.axes) {
        if (!was.axis)
            continue;
        for (const ShownData::Axis& now : after.axes) {
            if (now.axis == was.axis && now.lower == was.lower && now.upper == was.upper)
                was.axis->setAutoScale(was.follows);
        }
    }
}

} // namespace

DataSource* Controller::makeFileSource(const QString& suffix)
{
    if (suffix.compare(QLatin1String("pad"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0)
        return new DataPad(nullptr);
    if (suffix.compare(QLatin1String("zyvscopelix"), Qt::CaseInsensitive) == 0)
        return new DataZyvScopelix(nullptr);
    return new DataCsv(nullptr);
}

Controller::SourceFactory Controller::setSourceFactory(SourceFactory factory)
{
    SourceFactory previous = mSourceFactory ? mSourceFactory : SourceFactory(&makeFileSource);
    mSourceFactory = std::move(factory);
    return previous;
}

bool Controller::filterTakesFile(const QString& filter, const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty() || filter.isEmpty())
        return false;
    const QString wanted = QLatin1String("*.") + suffix;
    // The patterns of a filter such as "Traces (*.mf4 *.trc);;All (*)": words between blanks,
    // semicolons and parentheses.
    static const QRegularExpression pattern(QStringLiteral("[^\\s;()]+"));
    QRegularExpressionMatchIterator it = pattern.globalMatch(filter);
    while (it.hasNext()) {
        if (it.next().capturedRef(0).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString Controller::fileRefusal(const QString& path, bool* missing)
{
    // Asked of the file system without opening anything; a link counts as what it points to.
    const QFileInfo file(path);
    if (missing)
        *missing = !file.exists();
    if (file.isFile())
        return QString();
    return QStringLiteral("Open %1 failed: %2")
        .arg(ShownText::escaped(path),
            file.exists() ? QStringLiteral("is no regular file") : QStringLiteral("no such file"));
}

bool Controller::holdsChs(const QString& zippedExport)
{
    QuaZip zip(zippedExport);
    return zip.open(QuaZip::mdUnzip) && !chsMemberOf(zip.getFileNameList()).isEmpty();
}

std::vector<DataSource*> Controller::pluginsForFile(const QString& fileName) const
{
    std::vector<DataSource*> plugins;
    for (DataSource* plugin : getPlugins()) {
        if (plugin && filterTakesFile(plugin->getFileFilter(), fileName))
            plugins.push_back(plugin);
    }
    return plugins;
}

bool Controller::hasTopLevelItem(const QString& text) const
{
    if (!mTreeModel)
        return false;
    const QStandardItem* root = mTreeModel->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (root->child(row) && root->child(row)->text() == text)
            return true;
    }
    return false;
}

QString Controller::titleText() const
{
    QStringList names;
    for (DataSource* source : getSources())
        names << source->getName();
    return names.join(QLatin1String(", "));
}

void Controller::connectSource(DataSource* source)
{
    connect(source, &DataSource::sourceReloaded, this, &Controller::sourceReloaded,
        Qt::UniqueConnection);
}

void Controller::disconnectSource(DataSource* source)
{
    disconnect(source, &DataSource::sourceReloaded, this, &Controller::sourceReloaded);
}

// What an opening hands from one phase to the next.
struct Controller::PendingOpen
{
    QString path;
    bool isPlugin = false;
    QByteArray data;
    // The new source, and what its worker reads: the stream over data, else openPath.
    DataSource* source = nullptr;
    QString openPath;
    std::unique_ptr<MemoryStream> stream;
    // The usage event's tag: a file's suffix or a plug-in's class name.
    QString eventTag;
    LoadOutcome outcome;
};

DataSource* Controller::showSourceProgress(
    QString path, bool isPlugin, bool createPlot, QByteArray data)
{
    qInfo() << "showSourceProgress " << path << isPlugin << createPlot << data.size();
    mCurrentPath = path;
    mLastOpenPartial = false;
    const QPointer<Controller> self(this);

    PendingOpen pending;
    pending.path = path;
    pending.isPlugin = isPlugin;
    pending.data = std::move(data);
    pending.openPath = path;
    if (!prepareOpen(pending, self))
        return nullptr;
    const bool read = readSource(pending);
    if (!self) {
        discardSource(pending.source, isPlugin);
        return nullptr;
    }
    return finishOpen(pending, read, createPlot);
}

bool Controller::prepareOpen(PendingOpen& pending, const QPointer<Controller>& self)
{
    const QString& path = pending.path;
    DataSource*& source = pending.source;
    try {
        // Everything that reads the controller's state runs here, before the worker starts.
        if (pending.isPlugin) {
            const QFileInfo file(path);
            QString name = path;
            if (file.isFile()) {
                const std::vector<DataSource*> plugins = pluginsForFile(path);
                for (DataSource* plugin : plugins) {
                    const QString pluginName = plugin->getName();
                    if (!hasTopLevelItem(pluginName))
                        continue;
                    const QMessageBox::StandardButton answer = Dialogs::get().question(mManager,
                        QString(),
                        pluginName + QLatin1String(" is already opened.\nDo you want to close it?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
                    if (!self)
                        return false;
                    if (answer != QMessageBox::Yes)
                        return false;
                    closeSource(pluginName);
                }
                if (plugins.empty()) {
                    qInfo() << "No plugin reads " << file.fileName();
                    return false;
                }
                name = plugins.front()->getName();
                pending.eventTag = file.suffix();
            } else if (hasTopLevelItem(path)) {
                emit errorMessage(QStringLiteral("Failed to load plugin"),
                    ShownText::escaped(path) + QLatin1String(" is already opened"));
                return false;
            }
            try {
                source = mLoader->openPlugin(name);
            } catch (const std::exception& error) {
                emit errorMessage(QStringLiteral("Failed to load plugin"), exceptionText(error));
                sendOpenEvent(
                    pending.eventTag.isEmpty() ? QStringLiteral("unknown") : pending.eventTag);
                return false;
            }
            if (pending.eventTag.isEmpty())
                pending.eventTag = classNameOf(source);
            // A plug-in is one object: initialising it again would pull the data from under the
            // source that is open.
            if (openingOf(source)) {
                emit errorMessage(QStringLiteral("Failed to load plugin"),
                    ShownText::escaped(source->getName()) + QLatin1String(" is already opened"));
                return false;
            }
        } else {
            QByteArray& data = pending.data;
            const QString suffix = QFileInfo(path).suffix();
            const bool viaFile = !data.isEmpty() && readsOwnFilesOnly(suffix);
            const QString fileName = viaFile ? plainFileName(path) : QFileInfo(path).fileName();
            qInfo() << "openPad";
            if (hasTopLevelItem(fileName)) {
                emit errorMessage(QStringLiteral("Open Error"),
                    QLatin1String("A file with the name ") + ShownText::escaped(fileName)
                        + QLatin1String(" is already opened."));
                return false;
            }
            if (viaFile) {
                QString reason;
                pending.openPath = SafeFile::writeTemporary(path, data, &reason);
                if (pending.openPath.isEmpty()) {
                    emit errorMessage(QStringLiteral("File Error"),
                        ShownText::escaped(path) + QLatin1String(":\n") + reason);
                    return false;
                }
                data.clear();
            }
            source = mSourceFactory ? mSourceFactory(suffix) : makeFileSource(suffix);
            if (!source)
                return false;
            if (!data.isEmpty())
                pending.stream = std::make_unique<MemoryStream>(
                    data.constData(), static_cast<std::size_t>(data.size()));
            pending.eventTag = suffix;
        }
    } catch (const std::exception& error) {
        emit errorMessage(QStringLiteral("File Error"),
            ShownText::escaped(path) + QLatin1String(":\n") + exceptionText(error));
        discardSource(source, pending.isPlugin);
        return false;
    }
    return true;
}

bool Controller::readSource(PendingOpen& pending)
{
    DataSource* source = pending.source;
    WorkerRun::Options options;
    options.label = QStringLiteral("Opening ");
    options.cancelText = QStringLiteral("Abort");
    options.modal = true;
    options.setUpDialog = [](QProgressDialog& dialog) {
        dialog.setBar(new CalmBusyBar(&dialog));
        dialog.setRange(0, 0);
    };
    // Once the dialog has ended the wait takes no user input; other events go on.
    options.roundFlags = QEventLoop::ExcludeUserInputEvents;
    // Abort asks the source to stop (a text source between two chunks; a native read or a
    // plug-in's init runs to its end); the thread is never killed.
    options.abort = [source](QThread*) {
        qInfo() << "Opening aborted";
        if (auto* text = qobject_cast<TextSource*>(source))
            text->cancelLoad();
    };
    WorkerRun run(options);
    // Closing the window counts as Abort.
    const QObject closeWatch;
    connect(this, &Controller::closing, &closeWatch, [&run] { run.abort(); });
    // The worker keeps its own path and source: an opening started while this one waits cannot
    // change them.
    const WorkerRun::Outcome outcome = run.run(
        [&outcome = pending.outcome, source, input = pending.stream.get(), path = pending.openPath,
            plugin = pending.isPlugin] { loadSource(outcome, source, input, path, plugin); });
    return outcome == WorkerRun::Outcome::Finished;
}

DataSource* Controller::finishOpen(PendingOpen& pending, bool read, bool createPlot)
{
    const LoadOutcome& outcome = pending.outcome;
    if (read) {
        if (!outcome.warning.isEmpty())
            emit warningMessage(QStringLiteral("Warning"), outcome.warning);
        if (!outcome.errorTitle.isEmpty()) {
            emit errorMessage(outcome.errorTitle,
                pending.isPlugin ? outcome.error
                                 : namingFile(pending.path, pending.openPath, outcome.error));
        }
        if (pending.isPlugin || outcome.done)
            sendOpenEvent(pending.eventTag);
    }
    if (!read || !outcome.done) {
        discardSource(pending.source, pending.isPlugin);
        qDebug() << "Thread cancled";
        return nullptr;
    }

    const QPointer<DataSource> guarded(pending.source);
    try {
        pending.source->open(pending.openPath);
    } catch (const std::exception& error) {
        emit errorMessage(QStringLiteral("File Error"),
            ShownText::escaped(pending.path) + QLatin1String(":\n") + exceptionText(error));
        discardSource(guarded, pending.isPlugin);
        return nullptr;
    }
    pending.stream.reset();
    if (!guarded)
        return nullptr;
    reportReadNote(guarded, pending.path);
    if (!guarded)
        return nullptr;
    showSource(pending.source, createPlot);
    mLastOpenPartial = !outcome.errorTitle.isEmpty();
    return guarded.data();
}

void Controller::reportReadNote(DataSource* source, const QString& path)
{
    const auto* text = qobject_cast<TextSource*>(source);
    if (text == nullptr || text->readNote().isEmpty())
        return;
    Dialogs::get().note(namingFile(path, QString(), text->readNote()));
}

void Controller::showSource(DataSource* source, bool createPlot)
{
    if (!source)
        return;
    qInfo() << "showSource " << source->getName() << createPlot;
    registerSource(source);
    connectSource(source);
    const QPointer<DataSource> guarded(source);
    if (createPlot && source->getT())
        addPlot(source->getName(), source);
    if (!guarded)
        return;
    addToModel(source->getName(), source);
    emit titleChanged(titleText());
}

DataSource* Controller::openPad(const QString& mFilePath, bool createPlot)
{
    const QFileInfo file(mFilePath);
    const QString name = file.fileName();
    qInfo() << "openPad " << file.completeSuffix();
    if (hasTopLevelItem(name))
        throw std::runtime_error(
            (QLatin1String("A file with the name ") + name + QLatin1String(" is already opened."))
                .toStdString());
    DataSource* source =
        mSourceFactory ? mSourceFactory(file.suffix()) : makeFileSource(file.suffix());
    if (!source)
        throw std::runtime_error("No source for " + mFilePath.toStdString());
    source->setParent(this);
    try {
        try {
            source->init(mFilePath);
        } catch (const PartialRead& error) {
            // Read in part: the source opens with that part.
            emit errorMessage(QStringLiteral("Read Error"),
                namingFile(mFilePath, QString(), exceptionText(error)));
        } catch (const std::logic_error& error) {
            // Read, but cut: the source opens with what was kept.
            emit warningMessage(QStringLiteral("Warning"), exceptionText(error));
        }
        source->open(mFilePath);
        reportReadNote(source, mFilePath);
    } catch (...) {
        delete source;
        throw;
    }
    registerSource(source);
    connectSource(source);
    const QPointer<DataSource> guarded(source);
    if (createPlot)
        addPlot(name, source);
    if (guarded)
        addToModel(name, source);
    emit titleChanged(titleText());
    sendOpenEvent(file.suffix());
    return guarded.data();
}

DataSource* Controller::openPlugin(const QString& pluginname, bool createPlot)
{
    qInfo() << "openPlugin " << pluginname;
    if (hasTopLevelItem(pluginname))
        throw std::runtime_error(
            (ShownText::escaped(pluginname) + QLatin1String(" is already opened")).toStdString());
    DataSource* source = mLoader->openPlugin(pluginname);
    if (!openingOf(source)) {
        registerSource(source);
        connectSource(source);
    }
    if (createPlot)
        addPlot(pluginname, source);
    addToModel(pluginname, source);
    emit titleChanged(titleText());
    sendOpenEvent(classNameOf(source));
    return source;
}

void Controller::closeSource(const QString& name)
{
    qInfo() << "closeSource " << name;
    DataSource* source = nullptr;
    for (DataSource* open : getSources()) {
        if (open->getName() == name) {
            source = open;
            break;
        }
    }
    if (!source)
        return;

    // Removing the views stores nothing: what was asked before is written first, and the
    // caller's suppression (the main window's at shut-down) holds afterwards.
    flushChs();
    const bool blocked = chsSaveBlocked;
    chsSaveBlocked = true;
    if (source == mSelectedSource)
        mSelectedSource = nullptr;
    // Its views are about to go: an edit pending for one of them, which leaving the selected
    // view would apply, is dropped.
    {
        mClosingSources.push_back(source);
        const auto closed = qScopeGuard([this, source] {
            mClosingSources.erase(
                std::find(mClosingSources.begin(), mClosingSources.end(), source));
        });
        disconnectSource(source);
        removeFromModel(source);
        removeViewsOf(source);
    }
    unregisterSource(source);
    source->close();
    chsSaveBlocked = blocked;
    emit titleChanged(titleText());
}

void Controller::sourceReloaded(DataSource* source)
{
    qInfo() << "sourceReloaded";
    if (!source || !openingOf(source))
        return;
    removeFromModel(source);
    addToModel(source->getName(), source);
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (!plot || plot->getDataSource() != source)
            continue;
        plot->refreshIOs();
        // A reload asked for keeps what is shown (the defaults hold the visible ranges
        // meanwhile, reload() puts back whether the axes follow their data); a file that changed
        // by itself is shown whole.
        if (plot)
            plot->scaleGraphs(mReloadingAll);
    }
    const QString path = source->getFileName();
    auto* text = qobject_cast<TextSource*>(source);
    // A text that the reload read only in part is told as its open tells it, with its data shown.
    const QString partial = text != nullptr ? text->takeReloadPartialRead() : QString();
    emit sourceReloadedSignal();
    if (!partial.isEmpty())
        emit errorMessage(QStringLiteral("Read Error"), namingFile(path, QString(), partial));
}

void Controller::run()
{
    qInfo() << "run";
    for (DataSource* source : getSources())
        source->run();
}

void Controller::stop()
{
    qInfo() << "stop";
    for (DataSource* source : getSources())
        source->stop();
}

void Controller::reload()
{
    qInfo() << "reload";
    // While the sources reload, each axis's default limits are its visible range, so that the
    // rescaling a reload brings keeps what is shown; afterwards the old defaults come back
    // exactly. Evaluations process events: axes may go meanwhile.
    struct Defaults
    {
        QPointer<QCPAxis> axis;
        double lower;
        double upper;
    };
    std::vector<Defaults> remembered;
    std::vector<std::pair<QPointer<MyCustomPlot>, ShownData>> shown;
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (!plot)
            continue;
        shown.emplace_back(plot, ShownData(plot));
        if (auto* time = qobject_cast<XAxis*>(plot->xAxis)) {
            remembered.push_back({ time, time->getDefMin(), time->getDefMax() });
            time->setDefMin(time->range().lower);
            time->setDefMax(time->range().upper);
        }
        for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
            if (auto* value = qobject_cast<MyAxis*>(axis)) {
                remembered.push_back({ value, value->getDefMin(), value->getDefMax() });
                value->setDefMin(value->range().lower);
                value->setDefMax(value->range().upper);
            }
        }
    }

    std::vector<QPointer<DataSource>> sources;
    for (DataSource* source : getSources())
        sources.emplace_back(source);
    for (const QPointer<DataSource>& source : sources) {
        if (!source || !openingOf(source))
            continue;
        const QPointer<Controller> self(this);
        mReloadingAll = true;
        source->reload();
        if (!self)
            return;
        mReloadingAll = false;
        if (!source || !openingOf(source))
            continue;
        removeFromModel(source);
        addToModel(source->getName(), source);
    }

    for (const Defaults& defaults : remembered) {
        if (auto* time = qobject_cast<XAxis*>(defaults.axis)) {
            time->setDefMax(defaults.upper);
            time->setDefMin(defaults.lower);
        } else if (auto* value = qobject_cast<MyAxis*>(defaults.axis)) {
            value->setDefMax(defaults.upper);
            value->setDefMin(defaults.lower);
        }
    }
    for (const auto& [plot, before] : shown) {
        if (plot)
            keepFollowing(plot, before);
    }
}

void Controller::addOnlineIOs(const QString& connection, const QStringList& ios)
{
    qInfo() << "addOnlineIOs " << connection << " " << ios.join(QLatin1Char(','));
    const auto isConnection = [&connection](DataSource* source) {
        return source
            && QLatin1String(source->metaObject()->className())
            == QLatin1String("DataPluginZYVConfig")
            && source->getName() == connection;
    };

    QPointer<MyCustomPlot> target;
    if (mSelectedDock && mSelectedDock->getPlot()
        && isConnection(mSelectedDock->getPlot()->getDataSource()))
        target = mSelectedDock->getPlot();
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (target)
            break;
        if (plot && isConnection(plot->getDataSource()))
            target = plot;
    }
    if (!target) {
        DataSource* source = nullptr;
        for (DataSource* open : getSources()) {
            if (isConnection(open)) {
                source = open;
                break;
            }
        }
        if (!source) {
            source = showSourceProgress(connection, true, false, QByteArray());
            if (!source) {
                emit errorMessage(QStringLiteral("Add Online I/O"),
                    QLatin1String("Failed to open Source :") + ShownText::escaped(connection)
                        + QLatin1String(" : ") + ShownText::escaped(ios.join(QLatin1Char(','))));
                return;
            }
        }
        target = addPlot(source->getName(), source);
    }
    if (!target)
        return;
    if (MyDockWidget* dock = target->getDock())
        dockSelected(dock);
    for (const QString& io : ios) {
        if (!target)
            return;
        addOnlineIO(target, io);
    }
}

void Controller::addOnlineIO(MyCustomPlot* plot, const QString& name)
{
    DataSource* source = plot->getDataSource();
    if (!source)
        return;
    const QSharedPointer<MyIO> io = source->getIO(source->getName() + QLatin1Char('_') + name);
    if (!io) {
        qWarning() << "IO not found" << name;
        return;
    }
    addUndoCommand(
        new AddChannelCommand(plot, nullptr, QSharedPointer<MyChannel>::create(io), true), true);
}

void Controller::setSelectedSource(QString name)
{
    qInfo() << "setSelectedSource " << name;
    for (DataSource* source : getSources()) {
        if (source->getName() == name) {
            mSelectedSource = source;
            return;
        }
    }
    mSelectedSource = nullptr;
}

void Controller::openZyvScopelix(QString path)
{
    qInfo() << "openZyvScopelix " << path;
    // A selection that is refused makes no view: the signals open, and nothing shows what the
    // export did not store.
    QString error;
    const QString text = readChsMember(path, error);
    const QPointer<DataSource> source =
        showSourceProgress(path, false, error.isEmpty(), QByteArray());
    if (!source) {
        emit errorMessage(QStringLiteral("Open ZYV Scopelix"),
            QLatin1String("Failed to open ") + ShownText::escaped(path));
        return;
    }
    if (!error.isEmpty()) {
        emit errorMessage(QStringLiteral("File Error"), error);
        return;
    }
    if (text.isEmpty())
        return;
    // An archive whose text gave no table holds no signals that the selection could name.
    if (const auto* read = qobject_cast<const TextSource*>(source.data());
        read && !read->textRead())
        return;
    // The view opened for this source; another source's newer view is none of its business.
    MyCustomPlot* plot = nullptr;
    for (const QPointer<MyCustomPlot>& candidate : getPlots()) {
        if (candidate && candidate->getDataSource() == source)
            plot = candidate;
    }
    if (!plot) {
        qInfo() << "No view for the channel selection of " << path;
        return;
    }
    // Refused whole (beyond the bounds), the selection leaves no view either.
    if (!interpretChs(plot, text, path))
        removePlot(plot);
}
