#include "DataZyvScopelix.h"

#include "MemoryStream.h"
#include "TextTable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString sCsvMember = QStringLiteral("Scopelix.txt");
const QString sFpgaCsvMember = QStringLiteral("Fpga_Scopelix.txt");
const QString sSnapshotMark = QStringLiteral(".zyvcfg");

bool isSnapshot(const QString& member)
{
    return member.contains(sSnapshotMark) && member != QLatin1String("Scopelix.zyvcfg")
        && member != QLatin1String("Fpga_Scopelix.zyvcfg");
}

// The bytes of a member of an archive open for unzipping; false when it does not open.
bool readMember(QuaZip& zip, const QString& member, QByteArray& bytes)
{
    if (!zip.setCurrentFile(member, QuaZip::csSensitive))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    file.close();
    return true;
}

} // namespace

DataZyvScopelix::DataZyvScopelix(QObject* parent)
    : DataSource(parent)
{
}

DataZyvScopelix::~DataZyvScopelix() = default;

void DataZyvScopelix::connectReload()
{
    connect(this, &DataSource::reloadChanged, this, &DataZyvScopelix::onReloadChanged,
        Qt::UniqueConnection);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &DataZyvScopelix::onFileChanged,
        Qt::UniqueConnection);
}

void DataZyvScopelix::cancelLoad()
{
    mCancel.store(true, std::memory_order_release);
}

void DataZyvScopelix::setParseThreads(unsigned threads)
{
    mThreads = threads;
}

QStringList DataZyvScopelix::getSnapshotFiles() const
{
    return mSnapshots.keys();
}

QByteArray DataZyvScopelix::getSnapshot(const QString& name) const
{
    return mSnapshots.value(name);
}

void DataZyvScopelix::init(const QString& path)
{
    qDebug() << "init(const QString &filename)";
    connectReload();
    QElapsedTimer timer;
    timer.start();
    mReader.reset();
    mSnapshots.clear();

    QByteArray text;
    QuaZip zip(path);
    if (zip.open(QuaZip::mdUnzip)) {
        const QStringList members = zip.getFileNameList();
        if (members.contains(sCsvMember))
            readMember(zip, sCsvMember, text);
        else if (members.contains(sFpgaCsvMember))
            readMember(zip, sFpgaCsvMember, text);
        for (const QString& member : members) {
            QByteArray bytes;
            if (isSnapshot(member) && readMember(zip, member, bytes))
                mSnapshots.insert(member, bytes);
        }
        zip.close();
    }
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);

    TextReadControl control;
    control.cancel = &mCancel;
    control.threads = mThreads;
    MemoryStream stream(text.constData(), static_cast<std::size_t>(text.size()));
    TextAttempt attempt = readTextTable(stream, firstTextFormat(), control);
    switch (attempt.status) {
    case TextReadStatus::Ok:
        mReader = std::move(attempt.table);
        break;
    case TextReadStatus::NoHeader:
        qCritical().noquote() << QStringLiteral("No CSV Header ") + path;
        break;
    case TextReadStatus::Cancelled:
        qInfo().noquote() << QStringLiteral("Loading aborted: ") + path;
        break;
    case TextReadStatus::RuntimeError:
        qCritical().noquote() << QStringLiteral("Error reading ") + path + QLatin1Char('\n')
                + attempt.what;
        break;
    case TextReadStatus::OtherError:
        qCritical().noquote() << QStringLiteral("Read error: ") + attempt.what;
        break;
    case TextReadStatus::UnknownError:
        qCritical().noquote() << QStringLiteral("Read error");
        break;
    }
    logLoadTime(timer);
}

void DataZyvScopelix::init(std::istream* stream)
{
    qDebug() << "init(std::istream *stream)";
    connectReload();
    QElapsedTimer timer;
    timer.start();
    mReader.reset();

    TextReadControl control;
    control.cancel = &mCancel;
    control.threads = mThreads;
    TextAttempt attempt;
    if (stream != nullptr)
        attempt = readTextTable(*stream, firstTextFormat(), control);
    switch (attempt.status) {
    case TextReadStatus::Ok:
        mReader = std::move(attempt.table);
        break;
    case TextReadStatus::NoHeader:
        // A table without columns: open finds no column and makes only the time IO.
        qDebug() << "No CSV Header";
        mReader = std::move(attempt.table);
        break;
    case TextReadStatus::Cancelled:
        qInfo() << "Loading aborted: stream";
        break;
    case TextReadStatus::RuntimeError:
        qCritical().noquote() << QStringLiteral("Error reading from stream\n") + attempt.what;
        break;
    case TextReadStatus::OtherError:
        qCritical().noquote() << QStringLiteral("Read error: ") + attempt.what;
        break;
    case TextReadStatus::UnknownError:
        qCritical().noquote() << QStringLiteral("Read error");
        break;
    }
    logLoadTime(timer);
}

void DataZyvScopelix::open(const QString& path)
{
    qDebug() << "open(const QString &filename)";
    mName = QFileInfo(path).fileName();
    mFileName = path;
    mT.reset();
    buildTextIOs(*this, path, std::move(mReader));
    mCancel.store(false);
}

void DataZyvScopelix::close()
{
    delete this;
}

QString DataZyvScopelix::getFileFilter()
{
    return QString();
}

void DataZyvScopelix::fromClipboard(const QString& text)
{
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    init(&stream);
    open(QStringLiteral("Clipboard"));
}

void DataZyvScopelix::onReloadChanged(bool on)
{
    if (on)
        mWatcher.addPath(mFileName);
    else
        mWatcher.removePath(mFileName);
}

void DataZyvScopelix::onFileChanged(const QString& path)
{
    if (QFileInfo(path) != QFileInfo(mFileName) || mReloadPending)
        return;
    mReloadPending = true;
    mRetryCount = 0;
    QTimer::singleShot(100, this, SLOT(reload()));
}

void DataZyvScopelix::reload()
{
    // As DataCsv::reload: the re-read without the wait for the file to settle.
    rereadTextSource(*this, [this] {
        disconnect(this, &DataSource::reloadChanged, this, &DataZyvScopelix::onReloadChanged);
        disconnect(
            &mWatcher, &QFileSystemWatcher::fileChanged, this, &DataZyvScopelix::onFileChanged);
        init(mFileName);
        clearIOs();
        clearChannels();
        mT.reset();
        open(mFileName);
    });
    mReloadPending = false;
}
