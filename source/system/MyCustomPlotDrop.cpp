// Drops on a plot and its tool tips. A drop never changes the plot: it becomes a command that
// the controller pushes onto its undo stack.

#include "MyCustomPlot.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyChannelMime.h"
#include "NumberFormat.h"

#include <QDataStream>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QToolTip>

namespace {

// The MIME type Qt's item views put on dragged rows; built once and shared by dragEnterEvent and
// dropEvent.
const QString& itemListFormat()
{
    static const QString format = QStringLiteral("application/x-qabstractitemmodeldatalist");
    return format;
}

// A drop names an IO only when it carries both a plain text and a text/source entry, the two parts
// namedIO joins into the IO's name.
bool isNamedIO(const QMimeData& data)
{
    return data.hasFormat(QStringLiteral("text/plain"))
        && data.hasFormat(QStringLiteral("text/source"));
}

QString toolTipNumber(double value)
{
    return NumberFormat(value, 'f', 9, true);
}

QString withDifference(double value, double reference)
{
    return toolTipNumber(value) + QLatin1String(" , ") + QChar(0x0394) + QLatin1Char(' ')
        + toolTipNumber(value - reference);
}

} // namespace

// The first value axis with a nonzero part at pos; null when the point lies on none, which a drop
// takes as having no target axis.
MyAxis* MyCustomPlot::valueAxisAt(const QPoint& pos) const
{
    for (MyAxis* axis : valueAxes()) {
        if (axis->getPartAt(pos) != 0)
            return axis;
    }
    return nullptr;
}

// Returns the IO of the first streamed name the source knows, or null without a source or a match;
// with logMisses each unknown name is logged on the way.
QSharedPointer<MyIO> MyCustomPlot::firstListedIO(const QByteArray& rows, bool logMisses) const
{
    if (!source)
        return {};
    QDataStream stream(rows);
    // Text from another program: every string is only a name to look up, and a damaged stream
    // ends the reading.
    while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
        QString name;
        stream >> name;
        // A string cut short leaves the status other than Ok, so no partial name is looked up.
        if (stream.status() != QDataStream::Ok)
            break;
        if (const QSharedPointer<MyIO> io = source->getIO(name))
            return io;
        if (logMisses)
            qDebug() << name;
    }
    return {};
}

// The name is the source text passed through MyIO::validName, an underscore and the plain text:
// source rec and text speed look up rec_speed if validName keeps rec as it is. lookupName, when
// given, receives it for logging.
QSharedPointer<MyIO> MyCustomPlot::namedIO(const QMimeData& data, QString* lookupName) const
{
    const QString name =
        MyIO::validName(QString::fromUtf8(data.data(QStringLiteral("text/source"))))
        + QLatin1Char('_') + data.text();
    if (lookupName)
        *lookupName = name;
    return source ? source->getIO(name) : QSharedPointer<MyIO>();
}

// Accepts only what dropEvent can turn into a command, and histograms take no drops. A
// MyChannelMime is tested first, so the channel id it carries as text is never looked up as an IO
// name.
void MyCustomPlot::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (isHistogram() || !data) {
        event->ignore();
        return;
    }
    bool acceptable = false;
    if (const auto* channelData = qobject_cast<const MyChannelMime*>(data)) {
        // Channels move or copy only between the plots of one source.
        const QSharedPointer<MyChannel> channel = channelData->getChannel();
        // Without a source of its own the plot takes no channel.
        acceptable = source && channel && channel->getSource() == source.data();
    } else if (isNamedIO(*data)) {
        acceptable = !namedIO(*data).isNull();
    } else if (data->hasFormat(itemListFormat())) {
        acceptable = !firstListedIO(data->data(itemListFormat()), false).isNull();
    }
    if (acceptable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyCustomPlot::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    MyAxis* target = valueAxisAt(event->pos());

    if (const auto* channelData = qobject_cast<const MyChannelMime*>(data)) {
        qDebug() << "drop" << event->pos();
        const QSharedPointer<MyChannel> channel = channelData->getChannel();
        MyAxis* from = channelData->getSender();
        // Dropping a channel back on the axis it came from would change nothing.
        if (!channel || (target && target == from)) {
            event->ignore();
            return;
        }
        // A channel dropped beside the axes gets a new axis as the command's target.
        if (!target)
            target = addAxis();
        // A move names the sending plot and axis so the command can take the channel from there;
        // any other action adds a new MyChannel constructed from the dragged one.
        if (event->dropAction() == Qt::MoveAction)
            emit moveCommand(this, channelData->getPlot(), target, from, channel);
        else
            emit addCommand(this, target, QSharedPointer<MyChannel>::create(channel));
        event->acceptProposedAction();
        return;
    }

    QSharedPointer<MyIO> io;
    if (isNamedIO(*data)) {
        QString name;
        io = namedIO(*data, &name);
        qDebug() << name;
    } else if (data->hasFormat(itemListFormat())) {
        io = firstListedIO(data->data(itemListFormat()), true);
    }
    if (!io) {
        event->ignore();
        return;
    }
    // Without an axis under the drop the command lets addIO choose or create one.
    emit addCommand(this, target, QSharedPointer<MyChannel>::create(io));
    event->acceptProposedAction();
}

bool MyCustomPlot::toolTipAt(const QPoint& pos, QString& tip)
{
    for (MyAxis* axis : valueAxes()) {
        const int part = axis->getPartAt(pos);
        // Codes of 8 or more stand for channel labels, eight codes each: 24 to 31 give channel 2,
        // and codes below 8 are the axis's own parts.
        const int channelId = part / 8 - 1;
        if (part < 8 || !axis->hasLabel(channelId))
            continue;
        const QWeakPointer<MyChannel>* label = axis->getLabel(channelId);
        if (const QSharedPointer<MyChannel> channel = label ? label->toStrongRef() : nullptr) {
            tip = shownName(*channel);
            return true;
        }
    }

    if (const QCPAbstractItem* item = itemAt(pos, false)) {
        // Cursors are told from the first by address; every other cursor's tip adds its difference
        // to the first cursor.
        const CursorPoint& first = plotCursors->point(0);
        for (const CursorPoint& cursor : plotCursors->points()) {
            const bool second = &cursor != &first;
            if (item == cursor.label) {
                tip = second ? withDifference(cursor.key, first.key) : toolTipNumber(cursor.key);
                return true;
            }
            for (int j = 0; j < cursor.marks.size(); ++j) {
                const Cursor* mark = cursor.marks.at(j);
                if (item != mark->text)
                    continue;
                const QSharedPointer<MyChannel> channel = findIO(mark->channelId).toStrongRef();
                if (!channel)
                    continue;
                // Marks pair by position: with no mark at j on the first cursor the reference is
                // 0, so a value of 3.0 shows a difference of 3.0.
                const double reference = j < first.marks.size() ? first.marks.at(j)->value : 0.0;
                tip = (second ? withDifference(mark->value, reference) : toolTipNumber(mark->value))
                    + QLatin1String(" (") + shownName(*channel) + QLatin1Char(')');
                return true;
            }
        }
    }

    if (const QCPAbstractPlottable* curve = plottableAt(pos, false)) {
        if (const QSharedPointer<MyChannel> channel = channelOf(curve)) {
            tip = channel->getName();
            return true;
        }
    }
    return false;
}

// Only tool tip events are handled here, and they count as handled either way; with nothing under
// the pointer an open tip is hidden.
bool MyCustomPlot::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QCustomPlot::event(event);
    qDebug() << "ToolTip";
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    if (toolTipAt(help->pos(), tip)) {
        QToolTip::showText(help->globalPos(), tip);
        event->accept();
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
