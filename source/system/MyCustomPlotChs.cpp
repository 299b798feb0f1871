// A plot's channel selection as text lines, one per value axis from the outermost inwards, and
// the comments kept with them.

#include "MyCustomPlot.h"

#include "ChsEntry.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyAxisRect.h"
#include "ShownText.h"
#include "XAxis.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include <exception>

namespace {

// An entry or a channel name with a custom-name part and a parameter block taken off.
QString bareName(QString text)
{
    static const QRegularExpression customName(QStringLiteral("^.*//"));
    static const QRegularExpression parameters(QStringLiteral("\\{.*$"));
    text.remove(customName);
    text.remove(parameters);
    return text;
}

// Whether name occurs in entry as a whole word: bounded by characters other than letters,
// digits and "_", or by the start and end of a word.
bool containsWord(const QString& entry, const QString& name)
{
    const QRegularExpression word(QLatin1String("([^a-zA-Z0-9_]|[[:<:]])")
        + QRegularExpression::escape(name) + QLatin1String("([^a-zA-Z0-9_]|[[:>:]])"));
    return word.match(entry).hasMatch();
}

// Registers the channels of all lines as one batch of the source: a named formula would
// otherwise evaluate every formula of the source again as it is registered (see
// DataSource::beginChannelBatch). The end evaluates what is out of date, once.
class ChannelBatch
{
public:
    explicit ChannelBatch(DataSource* source)
        : mSource(source)
    {
        mSource->beginChannelBatch();
    }
    ~ChannelBatch()
    {
        if (!mSource)
            return;
        try {
            mSource->endChannelBatch();
        } catch (const std::exception& error) {
            qCritical() << error.what();
        }
    }
    ChannelBatch(const ChannelBatch&) = delete;
    ChannelBatch& operator=(const ChannelBatch&) = delete;

private:
    QPointer<DataSource> mSource;
};

} // namespace

void MyCustomPlot::clearComments()
{
    comments.clear();
}

void MyCustomPlot::insertComment(int line, const QString& text)
{
    comments.insert(line, text);
}

void MyCustomPlot::deleteComment(int line)
{
    comments.remove(line);
}

bool MyCustomPlot::hasCommentAt(int line)
{
    return comments.contains(line);
}

QString MyCustomPlot::getCommentAt(int line)
{
    return comments.value(line);
}

QVector<MyAxisLabel> MyCustomPlot::dropDeadLabels(MyAxis* axis)
{
    QVector<MyAxisLabel> live;
    QSet<int> ids;
    for (const MyAxisLabel& label : axis->labels()) {
        if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef()) {
            live.append(label);
            ids.insert(channel->getId());
        }
    }
    // The curves of channels that are gone would stay on the axis with nothing naming them.
    for (QCPCurve* curve : curves()) {
        bool ok = false;
        const int channelId = curve->name().toInt(&ok, 10);
        if (curve->valueAxis() != axis || (ok && ids.contains(channelId)))
            continue;
        if (ok)
            plotCursors->removeMarks(channelId);
        releaseColorSlot(curve);
        removePlottable(curve);
    }
    if (live.size() != axis->labels().size())
        axis->setLabels(live);
    return live;
}

void MyCustomPlot::removeLastChannel(MyAxis* axis)
{
    QVector<MyAxisLabel> labels = axis->labels();
    if (labels.isEmpty())
        return;
    const int before = labels.size();
    if (const QSharedPointer<MyChannel> channel = labels.last().channel.toStrongRef()) {
        removeIO(channel, false, false);
        if (source)
            source->removeChannel(channel);
    }
    labels = axis->labels();
    if (labels.size() < before)
        return;
    // Gone already, or shown twice and removed elsewhere: the label goes all the same.
    labels.removeLast();
    axis->setLabels(labels);
    dropDeadLabels(axis);
}

void MyCustomPlot::removeAxisChannels(MyAxis* axis)
{
    while (!axis->labels().isEmpty())
        removeLastChannel(axis);
}

void MyCustomPlot::removeValueAxis(MyAxis* axis)
{
    removeAxisChannels(axis);
    // Nothing may keep pointing at the axis once it is deleted.
    dropDeadLabels(axis);
    getAxisRect()->removeAxis(axis);
}

void MyCustomPlot::setChs(QStringList lines)
{
    qInfo() << "setChs";
    // Evaluations process events: the plot or its source may go meanwhile, and the data changes
    // that registering channels brings wait until the lines are applied.
    const QPointer<MyCustomPlot> self(this);
    const QPointer<DataSource> src = source;
    if (!src) {
        qWarning() << "setChs: the plot has no data source";
        return;
    }
    EvaluationScope scope(this);
    // Ends before the scope: the data change it brings is then part of the plot's one refresh.
    const ChannelBatch batch(src.data());
    const auto gone = [&] { return !self || !src; };

    clearComments();
    // What the lines hold that is read past is said once per kind, when this reading ends.
    ChsNotes notes;
    int lineNumber = 1;
    for (int q = 0; q < lines.size(); ++q, ++lineNumber) {
        const QString line = lines.at(q);
        const bool commentLine = isChsComment(line);
        const QStringList entries =
            commentLine ? QStringList { line } : line.split(QLatin1Char('$'));

        const bool changed = chsLineChanged(entries, commentLine, q);
        MyAxis* axis = chsLineAxis(q, changed);
        ChsAxisLimits limits;
        if (!applyChsEntries(axis, entries, changed, lineNumber, src, gone, limits, notes))
            return;
        if (limits.anyChannel) {
            setChsAxisLimits(axis, limits);
        } else {
            // The next line takes this position.
            removeValueAxis(axis);
            lines.removeAt(q);
            --q;
        }
    }

    while (valueAxes().size() > lines.size())
        removeValueAxis(valueAxes().first());

    scaleGraphs(true);
    // The plot's own refresh of what the lines registered runs once, queued, when the scope
    // ends.
    emit selectionChanged(this, QWeakPointer<MyChannel>(), nullptr, QColor(Qt::black));
}

bool MyCustomPlot::chsLineChanged(const QStringList& entries, bool commentLine, int q)
{
    const QList<MyAxis*> axes = valueAxes();
    bool changed = commentLine || q >= axes.size();
    if (!changed) {
        // Labels of channels that are gone would pair the entries with the wrong channels.
        const QVector<MyAxisLabel> labels = dropDeadLabels(axes.at(axes.size() - 1 - q));
        for (int i = 0; i < entries.size() && !changed; ++i) {
            if (i >= labels.size()) {
                changed = true;
                break;
            }
            const QString oldName = bareName(labels.at(i).channel.toStrongRef()->getName());
            if (containsWord(bareName(entries.at(i)), oldName)) {
                qDebug() << "same Channel";
            } else {
                qDebug() << "Channel changed";
                changed = true;
            }
        }
    }
    return changed;
}

MyAxis* MyCustomPlot::chsLineAxis(int q, bool changed)
{
    QList<MyAxis*> axes = valueAxes();
    if (q >= axes.size()) {
        addAxis();
        axes = valueAxes();
    }
    MyAxis* axis = axes.at(axes.size() - 1 - q);
    if (changed)
        removeAxisChannels(axis);
    return axis;
}

bool MyCustomPlot::applyChsEntries(MyAxis* axis, const QStringList& entries, bool changed,
    int lineNumber, const QPointer<DataSource>& src, const std::function<bool()>& gone,
    ChsAxisLimits& limits, ChsNotes& notes)
{
    int j = 0;
    const QVector<MyAxisLabel> snapshot = dropDeadLabels(axis);

    for (const QString& text : entries) {
        if (isChsComment(text)) {
            qDebug().nospace() << "Insert Comment at " << lineNumber << ": "
                               << ShownText::shown(text);
            insertComment(lineNumber, text);
            continue;
        }
        const ChsEntry entry = ChsEntry::parse(text);
        // An empty entry names no channel ("YAxis1=" is the line of an empty view).
        if (entry.name.isEmpty())
            continue;
        const bool fresh = changed || j >= snapshot.size();
        QSharedPointer<MyChannel> channel;
        if (const QSharedPointer<MyIO> io = src->getIO(entry.name)) {
            qDebug() << "isio" << ShownText::shown(entry.name);
            if (fresh) {
                channel = QSharedPointer<MyChannel>::create(io);
                src->addChannel(channel, true);
                addIO(channel, false, axis);
            } else {
                channel = snapshot.at(j).channel.toStrongRef();
            }
        } else {
            qDebug() << "not io" << ShownText::shown(entry.name);
            if (fresh) {
                try {
                    channel = QSharedPointer<MyChannel>::create(src.data(), entry.name);
                } catch (const std::exception& error) {
                    qCritical() << error.what();
                }
                if (gone())
                    return false;
                if (channel) {
                    src->addChannel(channel, true);
                    addIO(channel, false, axis);
                }
            } else {
                channel = snapshot.at(j).channel.toStrongRef();
                if (channel) {
                    qDebug() << "set Channel" << channel.data()
                             << ShownText::shown(channel->getOriginalName()) << "Funtion to"
                             << ShownText::shown(entry.name);
                    try {
                        channel->setFunction(entry.name, true);
                    } catch (const std::exception& error) {
                        qCritical() << error.what();
                    }
                    if (gone())
                        return false;
                    channelChanged(channel, false);
                }
            }
        }
        if (gone())
            return false;

        if (channel) {
            if (!entry.customName.isEmpty())
                channel->setName(entry.customName, true);
            limits.anyChannel = true;
            entry.readParameters(limits.lower, limits.upper, limits.given,
                [&channel](const QColor& color) {
                    channel->setAttribute(QStringLiteral("Color"), color.name());
                },
                notes);
        }

        while (axis->labels().size() > entries.size())
            removeLastChannel(axis);
        ++j;
    }
    return true;
}

void MyCustomPlot::setChsAxisLimits(MyAxis* axis, const ChsAxisLimits& limits)
{
    int exponent = axis->getExponent();
    const QRectF bounds = calculateMinMax(exponent, axis, true, false, false);
    axis->setAttribute(QStringLiteral("Exponent"), QString::number(exponent));
    axis->setAttribute(QStringLiteral("Lower"), QString::number(bounds.bottom(), 'g', 6));
    axis->setAttribute(QStringLiteral("Upper"), QString::number(bounds.top(), 'g', 6));
    axis->setAttribute(QStringLiteral("Default lower"), QString());
    axis->setAttribute(QStringLiteral("Default upper"), QString());
    axis->setAttribute(QStringLiteral("Logarithmic"), QStringLiteral("false"));
    if (limits.given) {
        const double scale = qPow(10.0, exponent);
        const auto limit = [&](double value, const QString& name, const QString& def) {
            if (qIsNaN(value))
                return;
            const QString text = QString::number(value / scale, 'g', 6);
            axis->setAttribute(name, text);
            axis->setAttribute(def, text);
        };
        limit(limits.lower, QStringLiteral("Lower"), QStringLiteral("Default lower"));
        limit(limits.upper, QStringLiteral("Upper"), QStringLiteral("Default upper"));
    }
}
