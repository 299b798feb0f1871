// Axis clicks and the small context menus of a view: the plot menu (placing and deleting the
// cursors), the axis menu ("Delete Axis", undoable), the cursor menu (deleting and snapping) and
// the measurement menu. The menus are built from tables and shown without waiting, through the
// dialog seam; the entries tell apart by their text and run once the menu is done with the click.

#include "Controller.h"

#include "Dialogs.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

namespace {

// One entry of a menu: its text, its icon (none when null) and whether it is offered.
struct Entry
{
    const char* text;
    const char* icon;
    bool shown;
};

const char* const sDeleteIcon = ":Delete.svg";

// Adds the entries offered. Choosing one runs chosen once the menu is done with the click, with
// a stand-in entry of the same text: the menu and its own entries may be gone by then.
void addEntries(Controller* controller, QMenu* menu, const std::vector<Entry>& entries,
    const std::function<void(QAction*)>& chosen)
{
    for (const Entry& entry : entries) {
        if (!entry.shown)
            continue;
        const QString text = QString::fromLatin1(entry.text);
        QAction* action = entry.icon
            ? menu->addAction(QIcon(QString::fromLatin1(entry.icon)), text)
            : menu->addAction(text);
        QObject::connect(action, &QAction::triggered, controller, [controller, text, chosen] {
            Controller::afterMenu(controller, [text, chosen] {
                QAction standIn(text, nullptr);
                chosen(&standIn);
            });
        });
    }
}

} // namespace

QMenu* Controller::newMenu(const QString& title, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    // Its entries' work runs after the menu is done with the click (afterMenu), so it may go as
    // soon as it is closed.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    return menu;
}

void Controller::popupMenu(QMenu* menu)
{
    const QPointer<QMenu> shown(menu);
    Dialogs::get().popup(menu, QCursor::pos());
    // A menu the seam did not show (a batch run shows none) would never be hidden.
    if (shown && !shown->isVisible())
        shown->deleteLater();
}

void Controller::afterMenu(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void Controller::axisClicked(QCPAxis* axis, int code, QMouseEvent* event)
{
    if (!axis || !event)
        return;
    // A value axis reports the channel label under the mouse above the part's three low bits.
    const int id = (code >> 3) - 1;
    const int base = code & 7;
    auto* valueAxis = qobject_cast<MyAxis*>(axis);
    const Qt::MouseButton button = event->button();

    if (button == Qt::RightButton && base == QCPAxis::spAxisLabel) {
        if (valueAxis)
            valueAxis->selectLabel(id);
        for (const QPointer<MyCustomPlot>& plot : getPlots()) {
            if (!plot || !plot->axisRect()->axes().contains(axis))
                continue;
            if (valueAxis) {
                if (const QSharedPointer<MyChannel> channel = plot->findIO(id).toStrongRef()) {
                    const QPointer<QCPAxis> guarded(axis);
                    plotSelectionChanged(plot, channel, axis, valueAxis->getLabelColor(id));
                    if (guarded)
                        showContextChannel(guarded, channel);
                    return;
                }
            } else if (const QSharedPointer<MyChannel> time = plot->getT()) {
                const QPointer<QCPAxis> guarded(axis);
                plotSelectionChanged(plot, time, nullptr, QColor(Qt::black));
                if (guarded)
                    showContextChannel(guarded, time);
                return;
            }
        }
        return;
    }
    if (button == Qt::RightButton && valueAxis && base != QCPAxis::spNone) {
        for (const QPointer<MyCustomPlot>& plot : getPlots()) {
            if (plot && plot->axisRect()->axes().contains(axis)) {
                showContextAxis(plot, valueAxis);
                return;
            }
        }
        return;
    }
    // A left click on a channel label selects the channel's curve, which the plot reports.
    if (button == Qt::LeftButton && !(valueAxis && base == QCPAxis::spAxisLabel))
        axisSelectionChanged(axis);
}

void Controller::showContextPlot(MyCustomPlot* plot, QPoint position)
{
    qInfo() << "showContextPlot " << static_cast<const void*>(plot) << position;
    if (!plot)
        return;
    QMenu* menu = newMenu(QStringLiteral("Plot"), mManager);
    const QPointer<MyCustomPlot> guarded(plot);
    addEntries(this, menu,
        { { "Set first Cursor", nullptr, true }, { "Set second Cursor", nullptr, true },
            { "Delete first Cursor", sDeleteIcon, true },
            { "Delete second Cursor", sDeleteIcon, true } },
        [this, guarded, position](QAction* action) {
            if (guarded)
                contextPlotTriggered(action, guarded, position);
        });
    popupMenu(menu);
}

void Controller::contextPlotTriggered(QAction* action, MyCustomPlot* plot, QPoint position)
{
    qInfo() << "contextPlotTriggered " << (action ? action->text() : QString())
            << static_cast<const void*>(plot) << position;
    if (!action || !plot)
        return;
    const QString text = action->text();
    if (text == QLatin1String("Set first Cursor"))
        plot->setPlotCursor(0, position);
    else if (text == QLatin1String("Set second Cursor"))
        plot->setPlotCursor(1, position);
    else if (text == QLatin1String("Delete first Cursor"))
        plot->deletePlotCursor(0);
    else if (text == QLatin1String("Delete second Cursor"))
        plot->deletePlotCursor(1);
}

void Controller::showContextAxis(MyCustomPlot* plot, MyAxis* axis)
{
    qInfo() << "showContextAxis " << static_cast<const void*>(plot)
            << static_cast<const void*>(axis);
    if (!plot || !axis)
        return;
    QMenu* menu = newMenu(QString(), mManager);
    const QPointer<MyCustomPlot> guardedPlot(plot);
    const QPointer<MyAxis> guardedAxis(axis);
    addEntries(this, menu, { { "Delete Axis", sDeleteIcon, true } },
        [this, guardedPlot, guardedAxis](QAction* action) {
            if (guardedPlot && guardedAxis)
                contextAxisTriggered(action, guardedPlot, guardedAxis);
        });
    popupMenu(menu);
}

void Controller::contextAxisTriggered(QAction* action, MyCustomPlot* plot, MyAxis* axis)
{
    qInfo() << "contextAxisTriggered " << (action ? action->text() : QString())
            << static_cast<const void*>(plot) << static_cast<const void*>(axis);
    if (!action || !plot || !axis)
        return;
    if (action->text() == QLatin1String("Delete Axis"))
        addUndoCommand(new DeleteAxisCommand(plot, axis), true);
}

void Controller::showContextCursor(MyCustomPlot* plot, int cursor, int id)
{
    qInfo() << "showContextCursor " << static_cast<const void*>(plot) << cursor << id;
    if (!plot)
        return;
    QMenu* menu = newMenu(QStringLiteral("Cursor"), mManager);
    const QPointer<MyCustomPlot> guarded(plot);
    const bool channel = id != -1;
    addEntries(this, menu,
        { { "Delete Cursor", sDeleteIcon, true }, { "Snap to high point", nullptr, channel },
            { "Snap to low point", nullptr, channel },
            { "Snap to near high point", nullptr, channel },
            { "Snap to near low point", nullptr, channel } },
        [this, guarded, cursor, id](QAction* action) {
            if (guarded)
                contextCursorTriggered(action, guarded, cursor, id);
        });
    popupMenu(menu);
}

void Controller::contextCursorTriggered(QAction* action, MyCustomPlot* plot, int cursor, int id)
{
    qInfo() << "contextCursorTriggered " << (action ? action->text() : QString())
            << static_cast<const void*>(plot) << cursor << id;
    if (!action || !plot)
        return;
    const QString text = action->text();
    if (text == QLatin1String("Delete Cursor"))
        plot->deletePlotCursor(cursor);
    else if (text == QLatin1String("Snap to high point"))
        plot->snapToHigh(cursor, id);
    else if (text == QLatin1String("Snap to low point"))
        plot->snapToLow(cursor, id);
    else if (text == QLatin1String("Snap to near high point"))
        plot->snapToNearHigh(cursor, id);
    else if (text == QLatin1String("Snap to near low point"))
        plot->snapToNearLow(cursor, id);
}

void Controller::showContextMeasurement(MyCustomPlot* plot, QSharedPointer<MyChannel> channel)
{
    qInfo() << "showContextMeasurement " << static_cast<const void*>(plot)
            << (channel ? channel->getId() : -1);
    if (!plot || !channel)
        return;
    QMenu* menu = newMenu(QStringLiteral("Measurement"), mManager);
    const QPointer<MyCustomPlot> guarded(plot);
    addEntries(this, menu, { { "Delete Measurement", ":/ICONS_16x16px_Delete.png", true } },
        [this, guarded, channel](QAction* action) {
            if (guarded)
                contextMeasurementTriggered(action, guarded, channel->getId());
        });
    popupMenu(menu);
}

void Controller::contextMeasurementTriggered(QAction* action, MyCustomPlot* plot, int id)
{
    qInfo() << "contextMeasurementTriggered " << (action ? action->text() : QString())
            << static_cast<const void*>(plot) << id;
    if (!action || !plot)
        return;
    if (action->text() == QLatin1String("Delete Measurement"))
        plot->deleteMeasurement(id);
}
