#include "DataCsv.h"

#include "MemoryStream.h"
#include "TextTable.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

// The error text of a failed attempt; where names the text ("stream" or a path).
QString attemptError(const TextAttempt& attempt, const QString& noHeader, const QString& reading)
{
    switch (attempt.status) {
    case TextReadStatus::Ok:
    case TextReadStatus::Cancelled:
        return QString();
    case TextReadStatus::NoHeader:
        return noHeader;
    case TextReadStatus::RuntimeError:
        return reading + attempt.what;
    case TextReadStatus::OtherError:
        return QStringLiteral("Read error: ") + attempt.what;
    case TextReadStatus::UnknownError:
        break;
    }
    return QStringLiteral("Read error");
}

TextAttempt readFile(
    const QString& path, const csv::CSVFormat& format, const TextReadControl& control)
{
    errno = 0;
    std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        TextAttempt attempt;
        attempt.status = TextReadStatus::RuntimeError;
        attempt.what = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                  : QStringLiteral("The file cannot be opened");
        return attempt;
    }
    return readTextTable(file, format, control);
}

// The first format, and where it fails the second; a failure of both is logged as critical. A
// bad row under the first format is kept (with the rows before it) unless the second format
// reads the text without error into two or more columns.
std::unique_ptr<TextTable> readTwice(
    const std::function<TextAttempt(const csv::CSVFormat&)>& attempt, const QString& noHeader,
    const QString& reading)
{
    TextAttempt first = attempt(firstTextFormat());
    if (first.status == TextReadStatus::Ok && !first.table->badRow)
        return std::move(first.table);
    if (first.status == TextReadStatus::Cancelled)
        return nullptr;
    TextAttempt second = attempt(secondTextFormat());
    if (first.status == TextReadStatus::Ok) {
        const bool better = second.status == TextReadStatus::Ok && !second.table->badRow
            && second.table->names.size() >= 2;
        return std::move(better ? second.table : first.table);
    }
    if (second.status == TextReadStatus::Ok)
        return std::move(second.table);
    if (second.status != TextReadStatus::Cancelled)
        qCritical().noquote() << attemptError(first, noHeader, reading) + QLatin1Char('\n')
                + attemptError(second, noHeader, reading);
    return nullptr;
}

} // namespace

DataCsv::DataCsv(QObject* parent)
    : DataSource(parent)
{
}

DataCsv::~DataCsv() = default;

void DataCsv::connectReload()
{
    connect(
        this, &DataSource::reloadChanged, this, &DataCsv::onReloadChanged, Qt::UniqueConnection);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &DataCsv::onFileChanged,
        Qt::UniqueConnection);
}

void DataCsv::cancelLoad()
{
    mCancel.store(true, std::memory_order_release);
}

void DataCsv::setParseThreads(unsigned threads)
{
    mThreads = threads;
}

void DataCsv::chunkParsed(std::size_t) { }

TextReadControl DataCsv::readControl()
{
    TextReadControl control;
    control.cancel = &mCancel;
    control.onChunk = [this](std::size_t chunks) { chunkParsed(chunks); };
    control.threads = mThreads;
    return control;
}

void DataCsv::init(const QString& path)
{
    qDebug() << "init(const QString &filename)";
    connectReload();
    QElapsedTimer timer;
    timer.start();
    mReader.reset();
    const TextReadControl control = readControl();
    mReader =
        readTwice([&](const csv::CSVFormat& format) { return readFile(path, format, control); },
            QStringLiteral("No CSV Header ") + path,
            QStringLiteral("Error reading ") + path + QLatin1Char('\n'));
    if (mCancel.load()) {
        mReader.reset();
        qInfo().noquote() << QStringLiteral("Loading aborted: ") + path;
    }
    logLoadTime(timer);
}

void DataCsv::init(std::istream* stream)
{
    qDebug() << "init(std::istream *stream)";
    connectReload();
    QElapsedTimer timer;
    timer.start();
    mReader.reset();
    const TextReadControl control = readControl();
    const std::streampos start = stream != nullptr ? stream->tellg() : std::streampos(-1);
    bool again = false;
    mReader = readTwice(
        [&](const csv::CSVFormat& format) {
            if (stream == nullptr)
                return TextAttempt();
            if (again) {
                stream->clear();
                stream->seekg(start == std::streampos(-1) ? std::streampos(0) : start);
            }
            again = true;
            return readTextTable(*stream, format, control);
        },
        QStringLiteral("No CSV Header"), QStringLiteral("Error reading stream\n"));
    if (mCancel.load()) {
        mReader.reset();
        qInfo().noquote() << QStringLiteral("Loading aborted: stream");
    }
    logLoadTime(timer);
}

void DataCsv::open(const QString& path)
{
    qDebug() << "open(const QString &filename)";
    mName = QFileInfo(path).fileName();
    mFileName = path;
    // The "t" of this read becomes the time IO, not an extension of an earlier one.
    mT.reset();
    buildTextIOs(*this, path, std::move(mReader));
    mCancel.store(false);
}

void DataCsv::close()
{
    delete this;
}

QString DataCsv::getFileFilter()
{
    return QString();
}

void DataCsv::fromClipboard(const QString& text)
{
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    init(&stream);
    open(QStringLiteral("Clipboard"));
}

void DataCsv::onReloadChanged(bool on)
{
    if (on)
        mWatcher.addPath(mFileName);
    else
        mWatcher.removePath(mFileName);
}

void DataCsv::onFileChanged(const QString& path)
{
    if (QFileInfo(path) != QFileInfo(mFileName) || mReloadPending)
        return;
    mReloadPending = true;
    mRetryCount = 0;
    QTimer::singleShot(100, this, SLOT(reload()));
}

void DataCsv::reload()
{
    // Waiting for the file to settle before the re-read comes with the file-watching scheme
    // shared by all file sources; this is the re-read itself.
    rereadTextSource(*this, [this] {
        disconnect(this, &DataSource::reloadChanged, this, &DataCsv::onReloadChanged);
        disconnect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &DataCsv::onFileChanged);
        init(mFileName);
        clearIOs();
        clearChannels();
        mT.reset();
        open(mFileName);
    });
    mReloadPending = false;
}
