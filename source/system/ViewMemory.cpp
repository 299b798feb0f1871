/*
 * Converts views between live plots and the settings store. readViews walks the child groups of
 * the current group and copies each view's XAxis keys, and each value-axis group with its channel
 * groups, into StoredView values. writeView produces the same layout from a plot: XAxis first,
 * then groups numbered 0_YAxis, 1_YAxis and so on, in the order the axes were added. keysOf and
 * writeKeys share the channel keys between both directions. Every beginGroup is matched by an
 * endGroup, so the caller's current group is unchanged afterwards.
 */
#include "ViewMemory.h"

#include "MyAxis.h"
#include "MyChannel.h"
#include "MyCustomPlot.h"
#include "XAxis.h"

#include <QSettings>

bool StoredChannel::sameAs(const StoredChannel& other) const
{
    // group, color and io are ignored, so one channel stored under different group names or
    // colours counts as the same channel.
    return channel == other.channel && function == other.function && unit == other.unit
        && type == other.type;
}

const StoredAxis* StoredView::axis(const QString& name) const
{
    // Returns a pointer into axes; it stays valid only while the list is unchanged.
    for (const StoredAxis& stored : axes) {
        if (stored.group == name)
            return &stored;
    }
    return nullptr;
}

namespace ViewMemory {

namespace {

StoredChannel readKeys(QSettings& settings, const QString& group)
{
    // Keys absent from the group read as empty strings, because an invalid QVariant converts to an
    // empty QString.
    StoredChannel keys;
    keys.group = group;
    keys.channel = settings.value(QStringLiteral("channel")).toString();
    keys.function = settings.value(QStringLiteral("function")).toString();
    keys.unit = settings.value(QStringLiteral("unit")).toString();
    keys.type = settings.value(QStringLiteral("type")).toString();
    keys.color = settings.value(QStringLiteral("color")).toString();
    keys.io = settings.value(QStringLiteral("io")).toString();
    return keys;
}

} // namespace

QList<StoredChannel> readChannels(QSettings& settings)
{
    QList<StoredChannel> channels;
    for (const QString& name : settings.childGroups()) {
        settings.beginGroup(name);
        channels.append(readKeys(settings, name));
        settings.endGroup();
    }
    return channels;
}

QList<StoredView> readViews(QSettings& settings)
{
    const QString xAxis = QStringLiteral("XAxis");
    QList<StoredView> views;
    for (const QString& name : settings.childGroups()) {
        settings.beginGroup(name);
        StoredView view;
        view.group = name;
        const QStringList children = settings.childGroups();
        // This count includes XAxis, so a view holding only its time axis has 1.
        view.childGroups = children.size();
        for (const QString& child : children) {
            settings.beginGroup(child);
            // Only the exact name XAxis is taken as the time axis; every other child, whatever its
            // name, is read as a value axis.
            if (child == xAxis) {
                view.time = readKeys(settings, child);
                view.exponent = settings.value(QStringLiteral("exponent")).toInt();
                view.upper = settings.value(QStringLiteral("upper")).toDouble();
                view.lower = settings.value(QStringLiteral("lower")).toDouble();
                view.autoscale = settings.value(QStringLiteral("autoscale")).toBool();
                view.synchronized = settings.value(QStringLiteral("synchronized")).toBool();
            } else {
                StoredAxis axis;
                axis.group = child;
                // Runs inside the axis group, so the "<id>_Channel" groups that writeView put
                // there become the axis's channels.
                axis.channels = readChannels(settings);
                axis.exponent = settings.value(QStringLiteral("exponent")).toInt();
                axis.logarithmic = settings.value(QStringLiteral("logarithmic")).toBool();
                axis.upper = settings.value(QStringLiteral("upper")).toDouble();
                axis.lower = settings.value(QStringLiteral("lower")).toDouble();
                view.axes.append(axis);
            }
            settings.endGroup();
        }
        settings.endGroup();
        views.append(view);
    }
    return views;
}

StoredChannel keysOf(const MyChannel* channel)
{
    StoredChannel keys;
    // A plot without a time channel is stored as function "t", unit "s", type Double, with an
    // empty channel name.
    if (!channel) {
        keys.function = QStringLiteral("t");
        keys.unit = QStringLiteral("s");
        keys.type = QStringLiteral("Double");
        return keys;
    }
    // The name is stored only when it identifies the channel: for an IO (no function) or under a
    // custom name. Example: function empty gives the name; function "a+b" without a custom name
    // gives an empty channel key, and the function identifies it.
    const bool named = channel->getFunction().isEmpty() || channel->hasCustomName();
    keys.channel = named ? channel->getName() : QString();
    keys.function = channel->getFunction();
    keys.unit = channel->getUnit();
    keys.type = channel->getTypename();
    // An IO shown under a custom name keeps that name in "channel", so the IO's original name goes
    // into "io".
    if (keys.function.isEmpty() && channel->hasCustomName())
        keys.io = channel->getOriginalName();
    return keys;
}

void writeKeys(QSettings& settings, const StoredChannel& keys)
{
    settings.setValue(QStringLiteral("channel"), keys.channel);
    settings.setValue(QStringLiteral("function"), keys.function);
    settings.setValue(QStringLiteral("unit"), keys.unit);
    settings.setValue(QStringLiteral("type"), keys.type);
    // color is not written here; writeView adds it for value channels only.
    if (!keys.io.isEmpty())
        settings.setValue(QStringLiteral("io"), keys.io);
}

QString escapeTitle(const QString& title)
{
    QString name = title;
    // QSettings takes both slashes as group separators. Example: "U/I" becomes "U&frasl;I".
    name.replace(QLatin1Char('/'), QLatin1String("&frasl;"));
    name.replace(QLatin1Char('\\'), QLatin1String("&#92;"));
    return name;
}

QString unescapeTitle(const QString& name)
{
    QString title = name;
    // Undoes escapeTitle's replacements in the same order.
    title.replace(QLatin1String("&frasl;"), QLatin1String("/"));
    title.replace(QLatin1String("&#92;"), QLatin1String("\\"));
    return title;
}


QList<MyAxis*> axesOldestFirst(MyCustomPlot* plot)
{
    QList<MyAxis*> axes;
    const QList<QCPAxis*> left = plot->axisRect()->axes(QCPAxis::atLeft);
    // The plot lists its left axes newest first, so walking the list backwards yields oldest
    // first. Left axes that are not MyAxis are skipped.
    for (auto it = left.crbegin(); it != left.crend(); ++it) {
        if (auto* axis = qobject_cast<MyAxis*>(*it))
            axes.append(axis);
    }
    return axes;
}

QString viewGroupName(int count, const QString& title)
{
    // Example: count 2 and title "U/I" give "2_U&frasl;I".
    return QString::number(count) + QLatin1Char('_') + escapeTitle(title);
}

void writeView(QSettings& settings, MyCustomPlot* plot)
{
    settings.beginGroup(QStringLiteral("XAxis"));
    // getT may give null; keysOf then writes the default time keys.
    writeKeys(settings, keysOf(plot->getT().data()));
    const auto* time = qobject_cast<const XAxis*>(plot->xAxis);
    // A time axis that is not an XAxis is stored with exponent 0 and synchronized false.
    settings.setValue(QStringLiteral("exponent"), time ? time->getExponent() : 0);
    settings.setValue(QStringLiteral("upper"), plot->xAxis->range().upper);
    settings.setValue(QStringLiteral("lower"), plot->xAxis->range().lower);
    settings.setValue(QStringLiteral("autoscale"), plot->isAutoScale());
    settings.setValue(QStringLiteral("synchronized"), time && time->isSynchronized());
    settings.endGroup();

    // Weak pointers whose channel is already gone are skipped below.
    const QVector<QWeakPointer<MyChannel>> channels = plot->getIOs();
    int count = 0;
    for (MyAxis* axis : axesOldestFirst(plot)) {
        settings.beginGroup(QString::number(count++) + QLatin1String("_YAxis"));
        for (const QWeakPointer<MyChannel>& weak : channels) {
            const QSharedPointer<MyChannel> channel = weak.toStrongRef();
            // A channel is written under every axis that carries its label; a channel with no
            // label on any axis is not written at all.
            if (!channel || !axis->hasLabel(channel->getId()))
                continue;
            // Example: channel id 7 is stored in the group "7_Channel".
            settings.beginGroup(QString::number(channel->getId()) + QLatin1String("_Channel"));
            writeKeys(settings, keysOf(channel.data()));
            settings.setValue(QStringLiteral("color"),
                channel->hasCustomColor() ? axis->getLabelColor(channel->getId()).name()
                                          : QStringLiteral("-1"));
            settings.endGroup();
        }
        // The axis's own keys sit beside its channel groups, inside the same axis group.
        settings.setValue(QStringLiteral("exponent"), axis->getExponent());
        settings.setValue(QStringLiteral("logarithmic"), axis->getLogarithmic());
        settings.setValue(QStringLiteral("upper"), axis->range().upper);
        settings.setValue(QStringLiteral("lower"), axis->range().lower);
        settings.endGroup();
    }
}

} // namespace ViewMemory
