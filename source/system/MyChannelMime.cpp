/*
 * Packs a dragged channel for drag and drop. It keeps the channel alive through a shared pointer
 * and holds the source axis and plot through guarded pointers. retrieveData answers each format
 * that formats() lists: the plain name for text, and raw addresses for the pointer formats, which
 * receivers in this process can read.
 */
#include "MyChannelMime.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"

MyChannelMime::MyChannelMime(MyAxis* sender, MyCustomPlot* plot, QSharedPointer<MyChannel> channel)
    : mChannel(std::move(channel))
    , mSender(sender)
    , mPlot(plot)
{
}

MyChannelMime::~MyChannelMime() = default;

MyCustomPlot* MyChannelMime::getPlot() const
{
    return mPlot;
}

MyAxis* MyChannelMime::getSender() const
{
    return mSender;
}

QStringList MyChannelMime::formats() const
{
    return { QStringLiteral("text/plain"), QStringLiteral("ptr/sender"), QStringLiteral("ptr/plot"),
        QStringLiteral("ptr/channel") };
}

QString MyChannelMime::plainName() const
{
    if (!mChannel)
        return QString();
    QString name = mChannel->getName();
    // Without a source the prefix would be "_" alone and take every underscore with it.
    if (DataSource* source = mChannel->getDataSource()) {
        const QString prefix = MyIO::validName(source->getName()) + QLatin1Char('_');
        // Every occurrence of the prefix is removed, not only a leading one.
        name.remove(prefix, Qt::CaseSensitive);
    }
    return name;
}

QVariant MyChannelMime::retrieveData(const QString& mimeType, QVariant::Type type) const
{
    if (mimeType == QLatin1String("text/plain"))
        return plainName();
    // The guarded pointers give null here once the axis or plot has gone.
    if (mimeType == QLatin1String("ptr/sender"))
        return QVariant::fromValue(static_cast<void*>(mSender.data()));
    if (mimeType == QLatin1String("ptr/plot"))
        return QVariant::fromValue(static_cast<void*>(mPlot.data()));
    if (mimeType == QLatin1String("ptr/channel"))
        return QVariant::fromValue(static_cast<void*>(mChannel.data()));
    // Any other format falls through to QMimeData's own stored data.
    return QMimeData::retrieveData(mimeType, type);
}
