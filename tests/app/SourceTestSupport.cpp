#include "SourceTestSupport.h"

#include "Locations.h"
#include "DataPluginLoader.h"
#include "sentry.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

void expectBusyDialog()
{
    scriptedDialogs().answerExec(QString(), QStringLiteral("^QProgressDialog$"), QDialog::Rejected);
}

// Each entry under /proc/self/task is one thread. Where that folder is missing, the list is empty
// and the count is 0.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

FilesNamedByBytes::FilesNamedByBytes(
    const QString& folder, const QList<QByteArray>& names, const QByteArray& contents)
{
    for (const QByteArray& name : names) {
        // The path stays in bytes: the folder is encoded with QFile::encodeName and the name is
        // appended unconverted.
        const QByteArray path = QFile::encodeName(folder) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed open marks the set as not written but goes on with the remaining names. Only
        // opened paths are kept for removal.
        if (fd < 0) {
            mWritten = false;
            continue;
        }
        mPaths << path;
        QFile file;
        // QFile takes ownership of the descriptor and closes it when file goes out of scope. The
        // old mWritten is ANDed in, so an earlier failure is kept.
        mWritten = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
            && file.write(contents) == contents.size() && mWritten;
    }
}

FilesNamedByBytes::~FilesNamedByBytes()
{
    for (const QByteArray& path : qAsConst(mPaths))
        ::unlink(path.constData());
}

bool writeZip(
    const QString& path, const std::vector<std::pair<QString, QByteArray>>& members, bool stored)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& member : members) {
        QuaZipFile file(&zip);
        // Method 0 stores the member as it is and Z_DEFLATED compresses it. No password or CRC is
        // given.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.first), nullptr, 0,
                stored ? 0 : Z_DEFLATED))
            return false;
        // Any failure returns false at once, without reaching zip.close().
        if (file.write(member.second) != member.second.size())
            return false;
        file.close();
    }
    zip.close();
    // Closing writes the archive's central directory, and the error code from that decides the
    // result.
    return zip.getZipError() == 0;
}

QStringList reportFiles()
{
    // Sentry's folder is made when the report object is.
    Sentry::getInstance();
    // The files are sorted by name.
    return QDir(Locations::sentry()).entryList(QDir::Files, QDir::Name);
}

void SourceTest::SetUp()
{
    ControllerTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    Sentry::getInstance()->statEnabled = false;
    setStandInIOs({}, 0);
    setStandInFilter(QString());
    setStandInFailure(QString());
}

void SourceTest::TearDown()
{
    // Names are gathered first so the loop never walks the controller's source list while closing
    // sources out of it.
    if (controller) {
        QStringList names;
        for (DataSource* source : controller->getSources())
            names << source->getName();
        for (const QString& name : names)
            controller->closeSource(name);
    }
    if (DataSource* plugin = standIn()) {
        QMetaObject::invokeMethod(plugin, "releaseInit");
        // The stand-in plug-in outlives the case: the next fixture finds it as it was.
        setStandInIOs({}, 0);
        setStandInFilter(QString());
        setStandInFailure(QString());
    }
    Sentry::getInstance()->statEnabled = false;
    // A QPointer is null for a source already deleted on close, so only sources still alive are
    // deleted here.
    for (const QPointer<ScriptedSource>& source : made)
        delete source.data();
    ControllerTest::TearDown();
}

QString SourceTest::path(const QString& name) const
{
    const QString file = dir.filePath(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    return file;
}

QString SourceTest::write(const QString& name, const QByteArray& bytes) const
{
    const QString file = path(name);
    QFile out(file);
    // A write failure is recorded as a failure that does not stop the case, and the path is still
    // returned.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << file.toStdString();
    return file;
}

QByteArray SourceTest::csv(int rows)
{
    // For example, csv(2) gives "t,a,b\n0,0,0\n0.1,2,3\n".
    QByteArray text = "t,a,b\n";
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(i / 10.0) + ',' + QByteArray::number(2 * i) + ','
            + QByteArray::number(3 * i) + '\n';
    return text;
}

Controller::SourceFactory scriptedSourceFactory(QStringList& suffixes,
    std::vector<QPointer<ScriptedSource>>& made, std::function<void(ScriptedSource&)> configure)
{
    // suffixes and made are captured by reference, so they must outlive every use of the factory.
    return [&suffixes, &made, configure](const QString& suffix) -> DataSource* {
        suffixes << suffix;
        auto* source = new ScriptedSource(QStringLiteral("unnamed"));
        source->setIOs(
            ScriptedSource::ramps({ QStringLiteral("a"), QStringLiteral("b") }, 11));
        source->deleteOnClose = true;
        source->namedByPath = true;
        // configure runs after the defaults are set, so it can override the name, IOs or flags.
        if (configure)
            configure(*source);
        // The QPointer lets TearDown tell which sources closing has already deleted.
        made.emplace_back(source);
        return source;
    };
}

void SourceTest::useScriptedSources(std::function<void(ScriptedSource&)> configure)
{
    controller->setSourceFactory(scriptedSourceFactory(suffixes, made, std::move(configure)));
}

DataSource* SourceTest::openCsv(const QString& name, int rows, bool createPlot)
{
    const QString file = write(name, csv(rows));
    expectBusyDialog();
    return controller->showSourceProgress(file, false, createPlot);
}

DataSource* SourceTest::standIn() const
{
    // Returns nullptr when no loaded plug-in has that class name.
    for (DataSource* plugin : DataPluginLoader::getInstance()->getPlugins()) {
        if (QLatin1String(plugin->metaObject()->className()) == QLatin1String("DataPluginZYVConfig"))
            return plugin;
    }
    return nullptr;
}

void SourceTest::setStandInIOs(const QStringList& names, int samples) const
{
    QMetaObject::invokeMethod(standIn(), "setIOs", Q_ARG(QStringList, names), Q_ARG(int, samples));
}

void SourceTest::setStandInFilter(const QString& filter) const
{
    QMetaObject::invokeMethod(standIn(), "setFileFilter", Q_ARG(QString, filter));
}

void SourceTest::setStandInFailure(const QString& kind, const QString& text) const
{
    QMetaObject::invokeMethod(
        standIn(), "setInitFailure", Q_ARG(QString, kind), Q_ARG(QString, text));
}

int SourceTest::standInInits() const
{
    int calls = 0;
    QMetaObject::invokeMethod(standIn(), "initCalls", Q_RETURN_ARG(int, calls));
    // calls stays 0 if the invocation does not happen.
    return calls;
}
