#pragma once

#include "MyChannel.h"

#include <QMimeData>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class MyAxis;
class MyCustomPlot;

// The payload of a plotted channel dragged off a value-axis label. Receivers in this process
// recognise it by its class (qobject_cast) and use the getters; other programs see only the
// channel's name without its source prefix as "text/plain". It keeps the channel alive for the
// duration of the drag; the drag owns it. GUI thread only.
class MyChannelMime : public QMimeData
{
    Q_OBJECT

public:
    MyChannelMime(MyAxis* sender, MyCustomPlot* plot, QSharedPointer<MyChannel> channel);
    ~MyChannelMime() override;

    QSharedPointer<MyChannel> getChannel() const { return mChannel; }
    // Null once the plot or axis the drag started from has gone.
    MyCustomPlot* getPlot() const;
    MyAxis* getSender() const;

    // "text/plain", "ptr/sender", "ptr/plot", "ptr/channel".
    QStringList formats() const override;

protected:
    // reimplemented virtual methods:
    // The pointer formats mean something only inside this process.
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

    // The channel's name without the valid form of its source's name and "_", wherever that
    // occurs; unchanged for a channel without source.
    QString plainName() const;

    QSharedPointer<MyChannel> mChannel;
    QPointer<MyAxis> mSender;
    QPointer<MyCustomPlot> mPlot;
};
