#pragma once

// The views of a source as the settings store keeps them (in the group "chs" and in each memory
// of the group "Sources"), read whole into plain values: rebuilding them lets events through and
// pushes commands, which must not find the store half read.

#include <QList>
#include <QString>
#include <QStringList>

class MyAxis;
class MyChannel;
class MyCustomPlot;
class QSettings;

// One channel group, or the time channel of a view's "XAxis" group.
struct StoredChannel
{
    QString group;
    QString channel;
    QString function;
    QString unit;
    QString type;
    // Value channels only: a colour name, or "-1" for the plot's own colour.
    QString color;
    // A channel of one IO under a name of its own: the IO it shows ("channel" holds the name).
    QString io;

    // The four keys that tell channels apart ("color" is no part of it).
    bool sameAs(const StoredChannel& other) const;
};

// One value-axis group ("0_YAxis", ...).
struct StoredAxis
{
    QString group;
    QList<StoredChannel> channels;
    int exponent = 0;
    bool logarithmic = false;
    double upper = 0;
    double lower = 0;
};

// One view group: its name, the number of its child groups, the time axis and the value axes
// (every child group but "XAxis"), each list in the store's order.
struct StoredView
{
    QString group;
    int childGroups = 0;
    StoredChannel time;
    int exponent = 0;
    double upper = 0;
    double lower = 0;
    bool autoscale = false;
    bool synchronized = false;
    QList<StoredAxis> axes;

    // The axis group of that name, or null.
    const StoredAxis* axis(const QString& name) const;
};

namespace ViewMemory {

// Every child group of the settings' current group, taken as a view group.
QList<StoredView> readViews(QSettings& settings);
// Every child group of the current group, taken as a channel group.
QList<StoredChannel> readChannels(QSettings& settings);

// The keys a view group holds for a channel (null: a view without time channel, "t" in "s").
StoredChannel keysOf(const MyChannel* channel);
// Writes "channel", "function", "unit" and "type" into the current group, and "io" for a channel
// of one IO under a name of its own (without it the IO would be lost).
void writeKeys(QSettings& settings, const StoredChannel& keys);

// A view title as a group name ("/" and "\" escaped) and back.
QString escapeTitle(const QString& title);
QString unescapeTitle(const QString& name);

// Writes one view into the current group of settings, as readViews reads it back: "XAxis" with
// the time channel and the time axis, then one group per value axis (oldest first) with its
// channels and range.
void writeView(QSettings& settings, MyCustomPlot* plot);
// The settings group name of a view: count, "_" and the escaped title.
QString viewGroupName(int count, const QString& title);
// The value axes of a plot, oldest first (the plot's list runs newest first).
QList<MyAxis*> axesOldestFirst(MyCustomPlot* plot);

} // namespace ViewMemory
