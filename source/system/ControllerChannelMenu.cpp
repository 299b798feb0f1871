// A plotted channel's context menu: wrapping its formula in a filter, a mathematical or an
// analysis function, appending an operator, taking the outermost function off again, adding a
// measurement box and deleting the channel from its view. The formula entries come from the
// table the formula menu shares; the menu is shown without waiting, through the dialog seam.

#include "Controller.h"

#include "Datasource.h"
#include "Dialogs.h"
#include "FormulaEntries.h"
#include "MyAxis.h"
#include "MyChannelAction.h"
#include "MyCustomPlot.h"
#include "StructuralCommands.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QMenu>

#include <algorithm>
#include <exception>

namespace {

// The formula a measurement entry (52 to 57) makes of x: that of the formula entry it repeats.
int measuredCode(int code)
{
    return code - int(ChannelAction::MeasureMinimum) + int(ChannelAction::Minimum);
}

} // namespace

void Controller::showContextChannel(int id)
{
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (!plot)
            continue;
        const QSharedPointer<MyChannel> channel = plot->findIO(id).toStrongRef();
        if (!channel)
            continue;
        for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
            auto* valueAxis = qobject_cast<MyAxis*>(axis);
            if (valueAxis && valueAxis->hasLabel(id)) {
                showContextChannel(valueAxis, channel);
                return;
            }
        }
    }
}

void Controller::showContextChannel(QCPAxis* axis, QSharedPointer<MyChannel> channel)
{
    if (!axis || !channel)
        return;
    qInfo() << "showContextChannel " << channel->getId();
    // The time channel is not deleted from its view: its view would lose its time base.
    const bool deletable = qobject_cast<MyAxis*>(axis) != nullptr;

    QMenu* menu = newMenu(channel->getName(), mManager);
    const QWeakPointer<MyChannel> weakChannel = channel;
    const QPointer<QCPAxis> guardedAxis(axis);
    FormulaSubmenus submenus(*menu);
    const auto add = [&](QMenu* target, const char* iconName, const char* entryText, int entry) {
        const QIcon icon = iconName ? QIcon(QString::fromLatin1(iconName)) : QIcon();
        const QString text = QString::fromLatin1(entryText);
        const auto code = static_cast<ChannelAction>(entry);
        auto* action = new MyChannelAction(channel, icon, text, code, axis, target);
        target->addAction(action);
        // A stand-in of the entry does the work once the menu is done with the click.
        connect(action, &QAction::triggered, this, [this, weakChannel, guardedAxis, text, code] {
            afterMenu(this, [this, weakChannel, guardedAxis, text, code] {
                MyChannelAction standIn(weakChannel, QIcon(), text, code, guardedAxis, nullptr);
                contextChannelTriggered(&standIn);
            });
        });
    };
    for (const FormulaEntry* entry = formulaEntriesBegin(); entry != formulaEntriesEnd(); ++entry)
        add(submenus.of(entry->place), entry->icon, entry->channelMenuText, entry->code);
    // The measurement boxes repeat the texts of the formula entries they measure with.
    for (int code = int(ChannelAction::MeasureMinimum);
         code <= int(ChannelAction::MeasureFrequency); ++code) {
        const FormulaEntry* measured = std::find_if(formulaEntriesBegin(), formulaEntriesEnd(),
            [code](const FormulaEntry& entry) { return entry.code == measuredCode(code); });
        add(submenus.of(FormulaSubmenus::Measurement), measured->icon, measured->channelMenuText,
            code);
    }
    menu->addSeparator();
    add(menu, ":/Remove.svg", "Remove function", int(ChannelAction::RemoveFunction));
    if (deletable)
        add(menu, ":Delete.svg", "Delete", int(ChannelAction::Delete));
    popupMenu(menu);
}

QString Controller::channelFormulaText(const MyChannel& channel)
{
    const QString function = channel.getFunction();
    if (!function.isEmpty())
        return function;
    // A channel of one IO is named in formulas by its IO, whatever it is called on screen.
    QString x = MyIO::validName(channel.getOriginalName());
    if (DataSource* source = channel.getDataSource())
        x.remove(MyIO::validName(source->getName() + QLatin1Char('_')));
    return x;
}

void Controller::contextChannelTriggered(MyChannelAction* action)
{
    if (!action)
        return;
    // What the entry carries is taken now: the evaluations below let events through, and the
    // menu that holds the entry goes once it has been used.
    const QSharedPointer<MyChannel> channel = action->channel.toStrongRef();
    const QPointer<QCPAxis> axis = action->axis;
    const int code = static_cast<int>(action->code);
    if (!channel || !axis)
        return;
    qInfo() << "contextChannelTriggered " << channel->getId() << code;
    const QPointer<MyCustomPlot> plot = ownerOf(axis);
    if (!plot)
        return;

    QString x = channelFormulaText(*channel);
    if (code >= 0 && code <= int(ChannelAction::LogicalOr)) {
        x = wrapFormula(code, x);
    } else if (code == int(ChannelAction::RemoveFunction)) {
        x = removeOuterFunction(x);
        qDebug() << "function: " << x;
    } else if (code == int(ChannelAction::Delete)) {
        if (!qobject_cast<MyAxis*>(axis.data()))
            return;
        addUndoCommand(new DeleteChannelCommand(plot, nullptr, channel, true), true);
        if (mSelectedChannel.toStrongRef() == channel) {
            mSelectedChannel.clear();
            plotSelectionChanged(plot, QSharedPointer<MyChannel>(), nullptr, QColor(Qt::black));
        }
        return;
    } else if (code >= int(ChannelAction::MeasureMinimum)
        && code <= int(ChannelAction::MeasureFrequency)) {
        DataSource* source = channel->getDataSource();
        if (!source)
            return;
        try {
            const auto measured =
                QSharedPointer<MyChannel>::create(source, wrapFormula(measuredCode(code), x));
            if (plot)
                plot->addMeasurement(measured);
        } catch (const std::exception& e) {
            emit errorMessage(QStringLiteral("Python Error"), QString::fromLocal8Bit(e.what()));
        }
        return;
    } else {
        qCritical() << "Action not found: " << code;
    }

    mSelectedChannel = channel;
    try {
        DataSource* source = channel->getDataSource();
        channelChanged(source ? source->getName() : QString(), channel->getId(), x);
    } catch (const std::exception& e) {
        emit errorMessage(QStringLiteral("Python Error"), QString::fromLocal8Bit(e.what()));
    }
}
