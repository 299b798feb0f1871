// The attribute hub: edits of the property table become attribute commands on the undo stack,
// with the follow-up some attributes need (time-axis defaults of synchronised views, aligned
// views, a rescaled logarithmic axis); single values of the table kept current after data and
// range changes; synchronised time ranges mirrored to the other views of a source.

#include "Controller.h"

#include "AttributeCommands.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "NumberFormat.h"
#include "ShownText.h"
#include "UndoQueue.h"
#include "ViewSync.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QtMath>

namespace {

// The value text of the first row of the table whose name is name; false when there is none.
bool rowValue(const QStandardItemModel* model, const QString& name, QString& value)
{
    // Rows are scanned from the top and the first row whose key matches wins, so a later row with
    // the same name is never read. A matching row with no value cell still counts as found and
    // yields an empty string.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* key = model->item(row, 0);
        if (key && key->text() == name) {
            const QStandardItem* item = model->item(row, 1);
            value = item ? item->text() : QString();
            return true;
        }
    }
    return false;
}

// The value axis of plot that carries a label of channel id, or null.
MyAxis* labelAxis(MyCustomPlot* plot, int id)
{
    // Only left-side axes are searched, and the first one that carries the label is returned, even
    // when several carry it.
    for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
        auto* valueAxis = qobject_cast<MyAxis*>(axis);
        if (valueAxis && valueAxis->hasLabel(id))
            return valueAxis;
    }
    return nullptr;
}

} // namespace

// The callback gets the pushed command and acts on its outcome. On success, only a channel command
// is looked at further, to report a changed value. On failure with drop set, the step is taken off
// the stack, and only an axis command's refusal is shown, and only when a title was given. On
// failure without drop, only channel commands are handled: their error is always emitted, and the
// step stays when the command still changed something.
void Controller::pushAttribute(QUndoCommand* command, bool drop, const QString& errorTitle)
{
    mUndo->push(command, true, [this, drop, errorTitle](QUndoCommand* pushed) {
        if (attributeCommandSucceeded(pushed)) {
            if (const auto* channel = dynamic_cast<const SetChannelAttributeCommand*>(pushed))
                reportAdapted(*channel);
            return;
        }
        if (drop) {
            // A value the axis refused is said (the command goes with the drop); other failures
            // go without a word.
            const auto* axis = dynamic_cast<const SetAxisAttributeCommand*>(pushed);
            const QString refusal = axis ? axis->getError() : QString();
            // The refusal text is copied out before dropTop because the dropped command is
            // deleted, so it must not be read afterwards.
            mUndo->dropTop(pushed);
            if (!refusal.isEmpty() && !errorTitle.isEmpty())
                emit errorMessage(errorTitle, refusal);
            return;
        }
        const auto* channel = dynamic_cast<const SetChannelAttributeCommand*>(pushed);
        if (!channel)
            return;
        const QString error = channel->getError();
        // A refused value changed nothing: its step would undo nothing. Dropped, the command is
        // deleted.
        if (!channel->changed())
            mUndo->dropTop(pushed);
        // Emitted even when the step stays on the stack, so a partly applied value is still
        // reported under errorTitle.
        emit errorMessage(errorTitle, error);
    });
}

void Controller::reportAdapted(const SetChannelAttributeCommand& command)
{
    const QString given = command.getValue();
    const QString applied = command.getApplied();
    // A value taken exactly as typed is not reported. Any difference is logged and shown, with an
    // extra sentence only for the Name attribute.
    if (applied == given)
        return;
    QString text = command.getName() + QLatin1String(" \"") + ShownText::shown(given)
        + QLatin1String("\" was applied as \"") + ShownText::shown(applied) + QLatin1Char('"');
    if (command.getName() == QLatin1String("Name"))
        text += QLatin1String(": a channel name holds only the letters a to z, digits and "
                              "underscores.");
    qInfo().noquote() << text;
    // Shown once the edit has been handled: the box's event loop must not run inside it.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            Dialogs::get().information(mManager, QStringLiteral("Channel attribute"), text);
        },
        Qt::QueuedConnection);
}

// A function change is matched case-insensitively, so both "Function" and "function" commands
// count. Only the first live view holding the channel recomputes it, because the loop stops there.
// Any other command refreshes either every live view or only the shown ones, depending on all.
void Controller::afterUndoRedo(const QUndoCommand* command, bool all)
{
    const auto* channelCommand = dynamic_cast<const SetChannelAttributeCommand*>(command);
    if (channelCommand
        && channelCommand->getName().compare(QLatin1String("function"), Qt::CaseInsensitive) == 0) {
        const QSharedPointer<MyChannel> channel = channelCommand->getChannel();
        for (const QPointer<MyCustomPlot>& plot : getPlots()) {
            if (plot && plot->hasIO(channel)) {
                plot->channelChanged(channel, true);
                break;
            }
        }
        return;
    }
    if (all) {
        for (const QPointer<MyCustomPlot>& plot : getPlots()) {
            if (plot)
                plot->replot(QCustomPlot::rpRefreshHint);
        }
        return;
    }
    for (MyCustomPlot* plot : shownPlots())
        plot->replot(QCustomPlot::rpRefreshHint);
}

void Controller::attributeChanged(
    int plotid, int axisid, int id, const QString& type, const QString& name, const QString& value)
{
    qInfo() << "attributeChanged " << plotid << axisid << id << type << name
            << ShownText::shown(value);
    // Pushes evaluate formulas, which processes events: anything may go meanwhile.
    QPointer<MyCustomPlot> plot;
    // A negative plotid, or an id no view has, leaves plot null. Then every branch below is
    // skipped, nothing is pushed, and only axisSelectionChanged(nullptr) runs. The QPointer lets
    // each later step see whether the view was destroyed during a push.
    if (plotid >= 0) {
        for (const QPointer<MyCustomPlot>& candidate : mPlots) {
            if (candidate && candidate->getId() == plotid) {
                plot = candidate;
                break;
            }
        }
    }
    QPointer<MyAxis> valueAxis;
    QPointer<XAxis> timeAxis;
    QSharedPointer<MyChannel> channel;
    if (plot) {
        // A non-negative axisid selects a value axis by id, and a negative one selects the time
        // axis, so at most one of valueAxis and timeAxis is set.
        if (axisid >= 0) {
            for (QCPAxis* axis : plot->axisRect()->axes()) {
                auto* candidate = qobject_cast<MyAxis*>(axis);
                if (candidate && candidate->getId() == axisid) {
                    valueAxis = candidate;
                    break;
                }
            }
        } else {
            timeAxis = qobject_cast<XAxis*>(plot->xAxis);
        }
        // The channel is looked up on its own, not through the axis, so an edit can carry both an
        // axis and a channel.
        if (id >= 0)
            channel = plot->findIO(id).toStrongRef();
    }
    DataSource* source = plot ? plot->getDataSource() : nullptr;
    const QString axisErrorTitle = QStringLiteral("Axis attribute");

    // Channel edits keep their step on failure (drop false) and report under "Channel attribute".
    // Time-channel edits are dropped on failure and given no title, so their refusals are not
    // shown.
    if (channel && type == QLatin1String("Channel")) {
        pushAttribute(new SetChannelAttributeCommand(
                          channel, name, value, openingOf(channel->getDataSource())),
            false, QStringLiteral("Channel attribute"));
    } else if (plot && type == QLatin1String("TChannel")) {
        if (const QSharedPointer<MyChannel> time = plot->getT()) {
            pushAttribute(
                new SetChannelAttributeCommand(time, name, value, openingOf(time->getDataSource())),
                true);
        }
    } else if (timeAxis && type == QLatin1String("XAxis")) {
        pushAttribute(new SetAxisAttributeCommand(timeAxis, name, value), true, axisErrorTitle);
        // timeAxis is checked again because the push may have removed it. Each other synchronised
        // view of the same source gets its own command without a title, so a shared refusal is
        // shown only once.
        if (timeAxis && timeAxis->isSynchronized()
            && (name == QLatin1String("Default upper") || name == QLatin1String("Default lower"))) {
            // A value refused here is refused there too: said once, for the edited axis.
            for (const QPointer<MyCustomPlot>& other : getPlots()) {
                // Skips gone views, views of other sources, the edited axis itself and views that
                // are not synchronised.
                if (!other || other->getDataSource() != source || other->xAxis == timeAxis
                    || !isSynchronized(other))
                    continue;
                pushAttribute(new SetAxisAttributeCommand(other->xAxis, name, value), true);
            }
        } else if (timeAxis && name == QLatin1String("Synchronized")) {
            // Runs whatever the push's outcome, so views are aligned even when the value was
            // refused.
            mViewSync->alignSourceViews(source, timeAxis);
        }
    } else if (valueAxis && type == QLatin1String("YAxis")) {
        pushAttribute(new SetAxisAttributeCommand(valueAxis, name, value), true, axisErrorTitle);
        // Also when the axis refused the value.
        if (plot && valueAxis && name == QLatin1String("Logarithmic")) {
            // The exponent is passed to calculateMinMax and then written back, so whatever it
            // holds after the call becomes the axis's exponent. The rect's bottom is used as the
            // lower end and its top as the upper end.
            int exponent = valueAxis->getExponent();
            const QRectF bounds = plot->calculateMinMax(exponent, valueAxis, true, true, false);
            valueAxis->setExponent(exponent);
            valueAxis->setRange(bounds.bottom(), bounds.top());
        }
    } else if (plot && type == QLatin1String("Plot")) {
        pushAttribute(new SetPlotAttributeCommand(plot, name, value), true);
    } else if (plot && source && type == QLatin1String("Source")) {
        pushAttribute(new SetSourceAttributeCommand(source, name, value, openingOf(source)), true);
    }

    // The view is replotted and the selection refreshed after every edit, refused or not, so the
    // table shows the resulting state.
    if (plot)
        plot->replot();
    // The cast gives both operands of the conditional the same type, since MyAxis* and XAxis*
    // differ. With neither axis found, the result is null.
    QCPAxis* axis = valueAxis ? static_cast<QCPAxis*>(valueAxis.data()) : timeAxis.data();
    if (channel)
        plotSelectionChanged(plot, channel, axis, channel->getColor());
    else
        axisSelectionChanged(axis);
}

// Finds the channel with this id and pushes its new formula. The selected channel is tried first,
// then each live view's IOs, measurements and time channel in turn. An unchanged formula pushes
// nothing and redraws nothing.
void Controller::channelChanged(const QString& sourceName, int id, const QString& function)
{
    Q_UNUSED(sourceName)
    qInfo() << "channelChanged " << id << function;
    const auto pushFunction = [this](const QSharedPointer<MyChannel>& channel,
                                  const QString& formula) {
        pushAttribute(new SetChannelAttributeCommand(channel, QStringLiteral("Function"), formula,
                          openingOf(channel->getDataSource())),
            false, QStringLiteral("Function Error"));
    };

    const QSharedPointer<MyChannel> selected = mSelectedChannel.toStrongRef();
    if (selected && selected->getId() == id) {
        if (selected->getFunction() == function)
            return;
        // The push comes before the views are refreshed, so they recompute from the new formula.
        pushFunction(selected, function);
        for (const QPointer<MyCustomPlot>& plot : getPlots()) {
            if (!plot)
                continue;
            // In each view a label axis is checked before the time channel. The first view that
            // holds the id is refreshed and the rest are left alone.
            if (MyAxis* axis = labelAxis(plot, id)) {
                const QPointer<MyAxis> guarded(axis);
                plot->channelChanged(selected, true);
                // Both pointers are checked again after the refresh, and the axis is used only if
                // it still exists.
                if (plot && guarded)
                    plotSelectionChanged(plot, selected, guarded, guarded->getLabelColor(id));
                return;
            }
            const QSharedPointer<MyChannel> time = plot->getT();
            if (time && time->getId() == id) {
                plot->channelChanged(time, true);
                return;
            }
        }
        // When no view holds the selected channel, the selection is redrawn with no view or axis,
        // in black.
        plotSelectionChanged(nullptr, selected, nullptr, QColor(Qt::black));
        return;
    }

    // The first channel found with the id decides, including the early return on an unchanged
    // formula, even if other views hold the same id.
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (!plot)
            continue;
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            const QSharedPointer<MyChannel> channel = weak.toStrongRef();
            if (!channel || channel->getId() != id)
                continue;
            if (channel->getFunction() == function)
                return;
            pushFunction(channel, function);
            // Each step after the push checks the view again before use.
            if (!plot)
                return;
            plot->channelChanged(channel, true);
            mSelectedChannel = channel;
            if (!plot)
                return;
            MyAxis* axis = labelAxis(plot, id);
            plotSelectionChanged(
                plot, channel, axis, axis ? axis->getLabelColor(id) : QColor(Qt::black));
            return;
        }
        for (const QSharedPointer<MyChannel>& channel : plot->getMeasurements()) {
            if (channel->getId() != id)
                continue;
            if (channel->getFunction() == function)
                return;
            pushFunction(channel, function);
            if (!plot)
                return;
            selectedMeasurement(plot, channel);
            if (plot)
                plot->drawMeasurements();
            return;
        }
        // A time channel reached on this path is only refreshed: no formula is pushed for it.
        const QSharedPointer<MyChannel> time = plot->getT();
        if (time && time->getId() == id) {
            plot->channelChanged(time, true);
            return;
        }
    }
}

void Controller::dataChanged(DataSource* source)
{
    // The table is touched only when its Source row names this source and a Data row exists.
    // Otherwise it shows something else.
    if (!mTableModel || !source)
        return;
    QString sourceName;
    QString data;
    if (!rowValue(mTableModel, QStringLiteral("Source"), sourceName)
        || !rowValue(mTableModel, QStringLiteral("Data"), data) || sourceName != source->getName())
        return;

    QSharedPointer<MyIO> io;
    QString text;
    if (rowValue(mTableModel, QStringLiteral("ID"), text)) {
        bool ok = false;
        // A non-numeric ID leaves ok false, so every view is skipped and the IO is looked up by
        // the Name row instead.
        const int id = text.toInt(&ok, 10);
        for (const QPointer<MyCustomPlot>& plot : mPlots) {
            if (!plot || !ok)
                continue;
            if (const QSharedPointer<MyChannel> channel = plot->findIO(id).toStrongRef()) {
                io = channel;
                break;
            }
        }
    }
    if (!io && rowValue(mTableModel, QStringLiteral("Name"), text))
        io = source->getIO(text);
    if (!io)
        return;

    double factor = 1.0;
    if (rowValue(mTableModel, QStringLiteral("Exponent"), text))
        factor = qPow(10.0, text.toInt());
    emit tableDataChanged(
        QStringLiteral("Data"), QString::number(io->size()) + QLatin1String(" Points"));
    emit tableDataChanged(
        QStringLiteral("Min"), NumberFormat(io->getMin() / factor, 'g', 15, false));
    emit tableDataChanged(
        QStringLiteral("Max"), NumberFormat(io->getMax() / factor, 'g', 15, false));
}

void Controller::axisRangeChanged(MyCustomPlot* plot, QCPAxis* axis, const QCPRange& range)
{
    if (!plot || !axis)
        return;
    if (auto* time = qobject_cast<XAxis*>(axis)) {
        // View sync always hears of a time range change first. The table is updated only when it
        // shows this view's X-Axis.
        mViewSync->timeRangeChanged(plot, *time, range);
        QString text;
        if (mTableModel && rowValue(mTableModel, QStringLiteral("PlotID"), text)
            && text == QString::number(plot->getId())
            && rowValue(mTableModel, QStringLiteral("Axis Type"), text)
            && text == QLatin1String("X-Axis")) {
            emit tableDataChanged(
                QStringLiteral("Lower"), NumberFormat(range.lower, 'g', 15, false));
            emit tableDataChanged(
                QStringLiteral("Upper"), NumberFormat(range.upper, 'g', 15, false));
        }
        return;
    }
    auto* valueAxis = qobject_cast<MyAxis*>(axis);
    QString text;
    // A value axis also needs its AxisID row to match. For view 4 and axis 2, the table must hold
    // PlotID "4", AxisID "2" and Axis Type "Y-Axis".
    if (valueAxis && mTableModel && rowValue(mTableModel, QStringLiteral("PlotID"), text)
        && text == QString::number(plot->getId())
        && rowValue(mTableModel, QStringLiteral("AxisID"), text)
        && text == QString::number(valueAxis->getId())
        && rowValue(mTableModel, QStringLiteral("Axis Type"), text)
        && text == QLatin1String("Y-Axis")) {
        emit tableDataChanged(QStringLiteral("Lower"), NumberFormat(range.lower, 'g', 15, false));
        emit tableDataChanged(QStringLiteral("Upper"), NumberFormat(range.upper, 'g', 15, false));
    }
}
