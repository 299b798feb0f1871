#include "TextSource.h"

#include "MemoryStream.h"
#include "TextTable.h"

#include <QDebug>
#include <QFileInfo>

#include <new>
#include <stdexcept>

TextSource::TextSource(int ageThreshold, QObject* parent)
    : FileSource(ageThreshold, parent)
{
}

TextSource::~TextSource() = default;

void TextSource::beginInit()
{
    connectReload();
    mReader.reset();
    mReadNote.clear();
}

void TextSource::endInit()
{
    if (!mReader)
        return;
    const QString partial = partialReadText(*mReader);
    if (reloading()) {
        // A row cut by a writer still at work is no fault of the file: the next change ends it.
        if (partial.isEmpty() || (mReader->end.badRow() && mReader->end.unended)) {
            mToldPartialRead.clear();
        } else if (partial != mToldPartialRead) {
            mToldPartialRead = partial;
            mReloadPartialRead = partial;
        }
        return;
    }
    mToldPartialRead = partial;
    if (!partial.isEmpty())
        throw PartialRead(partial.toLocal8Bit().toStdString());
    mReadNote = readNotes(*mReader);
}

QString TextSource::takeReloadPartialRead()
{
    QString text;
    text.swap(mReloadPartialRead);
    return text;
}

QString TextSource::partialRead() const
{
    return mPartialRead;
}

QString TextSource::readNote() const
{
    return mReadNote;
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

bool TextSource::textRead() const
{
    return mTextRead;
}

void TextSource::open(const QString& path)
{
    qDebug() << "open(const QString &filename)";
    mName = QFileInfo(path).fileName();
    mFileName = path;
    mCancel.store(false, std::memory_order_release);
    mTextRead = mReader != nullptr;
    try {
        buildTextIOs(*this, path, std::move(mReader));
    } catch (const std::bad_alloc&) {
        // The table and the IOs built so far are gone with the stack: the source holds an empty
        // "t", and the open fails as a read that ran out of memory does.
        buildTextIOs(*this, path, nullptr);
        throwNotEnoughMemory(path);
    }
}

void TextSource::fromClipboard(const QString& text)
{
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    mPartialRead.clear();
    try {
        try {
            init(&stream);
        } catch (const PartialRead& error) {
            // The rows read stay: open builds the source from them.
            mPartialRead = QString::fromLocal8Bit(error.what());
        }
        open(QStringLiteral("Clipboard"));
    } catch (const std::runtime_error& error) {
        // Text that was refused (memory, a name too long) gives a source of an empty "t".
        qCritical().noquote() << QString::fromLocal8Bit(error.what());
        mPartialRead.clear();
        mReader.reset();
        mTextRead = false;
        buildTextIOs(*this, mName, nullptr);
    }
}
