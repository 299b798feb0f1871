#include "TextSource.h"

#include "MemoryStream.h"
#include "MyChannel.h"
#include "TextTable.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

TextSource::TextSource(QObject* parent)
    : DataSource(parent)
{
}

TextSource::~TextSource() = default;

void TextSource::beginInit()
{
    connect(
        this, &DataSource::reloadChanged, this, &TextSource::onReloadChanged, Qt::UniqueConnection);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &TextSource::onFileChanged,
        Qt::UniqueConnection);
    mReader.reset();
}

TextReadControl TextSource::readControl()
{
    TextReadControl control;
    control.cancel = &mCancel;
    control.onChunk = [this](std::size_t chunks) { chunkParsed(chunks); };
    control.threads = mThreads;
    return control;
}

bool TextSource::cancelRequested() const
{
    return mCancel.load(std::memory_order_acquire);
}

void TextSource::cancelLoad()
{
    mCancel.store(true, std::memory_order_release);
}

void TextSource::setParseThreads(unsigned threads)
{
    mThreads = threads;
}

void TextSource::chunkParsed(std::size_t) { }

void TextSource::open(const QString& path)
{
    qDebug() << "open(const QString &filename)";
    mName = QFileInfo(path).fileName();
    mFileName = path;
    // The "t" of this read becomes the time IO, not an extension of an earlier one.
    mT.reset();
    buildTextIOs(*this, path, std::move(mReader));
    mCancel.store(false, std::memory_order_release);
}

void TextSource::close()
{
    delete this;
}

QString TextSource::getFileFilter()
{
    return QString();
}

void TextSource::fromClipboard(const QString& text)
{
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    init(&stream);
    open(QStringLiteral("Clipboard"));
}

void TextSource::onReloadChanged(bool on)
{
    if (on)
        mWatcher.addPath(mFileName);
    else
        mWatcher.removePath(mFileName);
}

void TextSource::onFileChanged(const QString& path)
{
    if (QFileInfo(path) != QFileInfo(mFileName) || mReloadPending)
        return;
    mReloadPending = true;
    mRetryCount = 0;
    QTimer::singleShot(100, this, SLOT(reload()));
}

void TextSource::reload()
{
    // The re-read itself; waiting for the file to settle first belongs to the file-watching
    // scheme that all file sources share.
    const QList<QSharedPointer<MyChannel>> channels = getChannels();
    disconnect(this, &DataSource::reloadChanged, this, &TextSource::onReloadChanged);
    disconnect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &TextSource::onFileChanged);
    init(mFileName);
    clearIOs();
    clearChannels();
    mT.reset();
    open(mFileName);
    for (const QSharedPointer<MyChannel>& channel : channels) {
        if (!channel)
            continue;
        const QString function = channel->getFunction();
        channel->updateFunction(function.isEmpty() ? channel->getOriginalName() : function, true);
        addChannel(channel.toWeakRef(), false);
    }
    emit dataChanged(this);
    emit sourceReloaded(this);
    mReloadPending = false;
}
