// The property table: the attributes of the channel, plot, axis and source selected in a view,
// one row each (name, value text, owner type), and the measurement table; marking the selected
// view's dock; the connections of a view to the controller's slots.

#include "Controller.h"

#include "Attribute.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "NumberFormat.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QStandardItemModel>

#include <algorithm>
#include <memory>

namespace {

// One attribute of the table with the type of its owner.
struct Collected
{
    // Owns an attribute that getAttributes handed out. fillTable resets it once the row has been
    // written.
    std::unique_ptr<BaseAttribute> attribute;
    QString type;
};

void collect(
    std::vector<Collected>& rows, const std::vector<BaseAttribute*>& attributes, const char* type)
{
    // Each raw pointer is taken into a unique_ptr, so the row list becomes responsible for
    // deleting the attribute.
    for (BaseAttribute* attribute : attributes)
        rows.push_back(
            Collected { std::unique_ptr<BaseAttribute>(attribute), QString::fromLatin1(type) });
}

QStandardItem* fixedItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// The "PlotID" row, then the collected attributes by descending order number; attributes of
// equal order keep the order they were collected in. The attributes are deleted.
void fillTable(QStandardItemModel* model, int plotId, std::vector<Collected> rows)
{
    // The PlotID row always comes first, outside the sorting. Its type cell reads "Plot".
    model->appendRow({ fixedItem(QStringLiteral("PlotID")), fixedItem(QString::number(plotId)),
        new QStandardItem(QStringLiteral("Plot")) });
    // For example, order numbers collected as 1, 5a, 5b come out as 5a, 5b, 1.
    std::stable_sort(rows.begin(), rows.end(), [](const Collected& a, const Collected& b) {
        return a.attribute->getOrderNum() > b.attribute->getOrderNum();
    });
    for (Collected& row : rows) {
        auto* value = new QStandardItem(Controller::attributeText(row.attribute->getValue()));
        // Only the value cell follows the attribute's editability. The name cell is fixed and the
        // type cell is left editable.
        value->setEditable(row.attribute->isEditable());
        model->appendRow(
            { fixedItem(row.attribute->getName()), value, new QStandardItem(row.type) });
        // Each attribute is freed as soon as its row exists.
        row.attribute.reset();
    }
}

// The plot's own, the axis's and the source's attributes, in that order.
void collectPlotAxisSource(std::vector<Collected>& rows, MyCustomPlot* plot, QCPAxis* axis)
{
    collect(rows, plot->getAttributes(), "Plot");
    // A MyAxis is labelled YAxis and an XAxis is labelled XAxis. A null axis or any other axis
    // type adds no rows.
    if (auto* valueAxis = qobject_cast<MyAxis*>(axis))
        collect(rows, valueAxis->getAttributes(), "YAxis");
    else if (auto* timeAxis = qobject_cast<XAxis*>(axis))
        collect(rows, timeAxis->getAttributes(), "XAxis");
    if (DataSource* source = plot->getDataSource())
        collect(rows, source->getAttributes(), "Source");
}

} // namespace

QString Controller::attributeText(const QVariant& value)
{
    // Doubles go through NumberFormat with 'g' and 15 digits. Every other type uses QVariant's own
    // text.
    if (value.userType() == QMetaType::Double)
        return NumberFormat(value.toDouble(), 'g', 15, false);
    return value.toString();
}

void Controller::markDock(MyCustomPlot* plot)
{
    // Selects the dock showing plot, together with its tool-window area, and deselects every other
    // dock. A null plot deselects them all.
    for (const QPointer<MyDockWidget>& dock : getDocks()) {
        if (!dock)
            continue;
        if (plot && dock->getPlot() == plot) {
            dock->select();
            if (ToolWindowManagerArea* area = mManager->areaOf(dock))
                area->select();
        } else {
            dock->deselect();
        }
    }
}

MyCustomPlot* Controller::ownerOf(QCPAxis* axis) const
{
    if (!axis)
        return nullptr;
    for (const QPointer<MyCustomPlot>& plot : mPlots) {
        if (!plot)
            continue;
        // The first plot whose x axis is this axis, or whose axis rect holds it, is the owner.
        if (plot->xAxis == axis || plot->axisRect()->axes().contains(axis))
            return plot;
    }
    return nullptr;
}

void Controller::refreshProperties(MyDockWidget* dock)
{
    if (!dock)
        return;
    const QPointer<MyCustomPlot> plot = dock->getPlot();
    if (!plot)
        return;
    // The order of the checks sets precedence: a curve with an axis shows the channel, an axis
    // alone shows the axis, no selection at all shows the plot, and otherwise a selected text item
    // shows its measurement.
    const QList<QCPAbstractPlottable*> curves = plot->selectedPlottables();
    const QList<QCPAxis*> axes = plot->selectedAxes();
    const QList<QCPAbstractItem*> items = plot->selectedItems();
    const auto emptyTable = [this] {
        emit tableModelClear();
        if (mTableModel)
            mTableModel->clear();
        emit tableModelChanged();
    };

    if (!curves.isEmpty() && !axes.isEmpty()) {
        bool ok = false;
        // The curve's name is read as a decimal channel id. A non-numeric name finds no channel
        // and leaves the table empty.
        const int id = curves.first()->name().toInt(&ok, 10);
        const QSharedPointer<MyChannel> channel =
            ok ? plot->findIO(id).toStrongRef() : QSharedPointer<MyChannel>();
        // The channel table is shown only when the first selected axis is a MyAxis.
        if (channel && qobject_cast<MyAxis*>(axes.first()))
            plotSelectionChanged(plot, channel, axes.first(), channel->getColor());
        else
            emptyTable();
    } else if (!axes.isEmpty()) {
        axisSelectionChanged(axes.first());
    } else if (items.isEmpty()) {
        plotSelectionChanged(plot, nullptr, nullptr, QColor(Qt::black));
    } else if (auto* text = qobject_cast<QCPItemText*>(items.first())) {
        if (const QSharedPointer<MyChannel> channel = plot->getMeasurementChannel(text))
            selectedMeasurement(plot, channel);
        else
            emptyTable();
    }
}

void Controller::plotSelectionChanged(
    MyCustomPlot* plotArg, QSharedPointer<MyChannel> channel, QCPAxis* axisArg, QColor color)
{
    qInfo() << "plotSelectionChanged " << static_cast<const void*>(plotArg)
            << static_cast<const void*>(axisArg) << color;
    // What the handlers of the table's signals do may delete plot and axis.
    const QPointer<MyCustomPlot> plot(plotArg);
    // Guarding the pointers lets the later checks notice a plot or axis that was deleted while the
    // signals were handled.
    const QPointer<QCPAxis> axis(axisArg);
    markDock(plot);
    if (mTableModel) {
        // Before the selected channel changes: a formula still being edited is committed to
        // the channel it was edited for.
        emit tableModelClear();
        mTableModel->clear();
        if (channel) {
            mSelectedChannel = channel;
            // A channel without a plot still becomes the selected channel, but the table stays
            // empty.
            if (!plotArg) {
                emit tableModelChanged();
                return;
            }
        }
        if (plot) {
            mTableModel->setColumnCount(3);
            std::vector<Collected> rows;
            if (channel)
                collect(rows, channel->getAttributes(),
                    qobject_cast<XAxis*>(axis) ? "TChannel" : "Channel");
            collectPlotAxisSource(rows, plot, axis);
            // The rows are moved in, so fillTable deletes the attributes once they are written.
            fillTable(mTableModel, plot->getId(), std::move(rows));
        }
        emit tableModelChanged();
    }
    // chsChanged reports the plot's channel selection, or a null plot with empty text once the
    // plot is gone.
    if (plot)
        emit chsChanged(plot, getChs(plot), true);
    else
        emit chsChanged(nullptr, QString(), false);
}

void Controller::axisSelectionChanged(QCPAxis* axisArg)
{
    qInfo() << "axisSelectionChanged " << static_cast<const void*>(axisArg);
    // Without a table model, only the cleared channel selection is reported.
    if (!mTableModel) {
        emit chsChanged(nullptr, QString(), false);
        return;
    }
    const QPointer<QCPAxis> axis(axisArg);
    const QPointer<MyCustomPlot> owner(ownerOf(axisArg));
    // Deselecting the other plots leaves a selection only on the plot that owns the axis.
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (plot && plot != owner)
            plot->deselect();
    }
    markDock(owner);

    emit tableModelClear();
    mTableModel->clear();
    mTableModel->setColumnCount(3);
    // When the axis has no owning plot or has been deleted, the table remains cleared with three
    // columns.
    if (!owner || !axis) {
        qWarning() << "Failed to find Plot for " << static_cast<const void*>(axisArg);
        return;
    }

    std::vector<Collected> rows;
    // An axis that is not a MyAxis adds the plot's time channel, which then becomes the selected
    // channel.
    if (!qobject_cast<MyAxis*>(axis)) {
        if (const QSharedPointer<MyChannel> time = owner->getT()) {
            mSelectedChannel = time;
            collect(rows, time->getAttributes(), "TChannel");
        }
    }
    collectPlotAxisSource(rows, owner, axis);
    fillTable(mTableModel, owner->getId(), std::move(rows));
    emit tableModelChanged();
    if (owner)
        emit chsChanged(owner, getChs(owner), true);
}

void Controller::selectedMeasurement(MyCustomPlot* plotArg, QSharedPointer<MyChannel> channel)
{
    // A null channel returns before anything is logged or marked.
    if (!channel)
        return;
    qInfo() << "selectedMeasurement " << static_cast<const void*>(plotArg) << channel->getId();
    const QPointer<MyCustomPlot> plot(plotArg);
    markDock(plot);
    if (!mTableModel)
        return;
    emit tableModelClear();
    mTableModel->clear();
    if (plot) {
        // Two columns only. The Function cell is editable and shows the original name when the
        // function text is empty; the ID and PlotID cells are fixed.
        mTableModel->setColumnCount(2);
        const QString function = channel->getFunction();
        mTableModel->appendRow({ fixedItem(QStringLiteral("Function")),
            new QStandardItem(function.isEmpty() ? channel->getOriginalName() : function) });
        mTableModel->appendRow(
            { fixedItem(QStringLiteral("ID")), fixedItem(QString::number(channel->getId())) });
        mTableModel->appendRow(
            { fixedItem(QStringLiteral("PlotID")), fixedItem(QString::number(plot->getId())) });
    }
    emit tableModelChanged();
}

DataSource* Controller::isIO(const QString& name)
{
    // Returns the first open source that has an IO of this name, or null when none does.
    for (const OpenSource& open : mSources) {
        if (open.source->getIO(name))
            return open.source;
    }
    return nullptr;
}

void Controller::connectPlotSlots(MyCustomPlot* plot, MyDockWidget* dock)
{
    Q_UNUSED(dock)
    connect(plot, &MyCustomPlot::selectionChanged, this,
        [this](MyCustomPlot* sender, QWeakPointer<MyChannel> channel, MyAxis* axis, QColor color) {
            // The weak channel is promoted here, so a channel that is already gone arrives as a
            // null pointer.
            plotSelectionChanged(sender, channel.toStrongRef(), axis, color);
        });
    connect(plot, &MyCustomPlot::axisClicked, this, &Controller::axisClicked);
    connect(plot, &MyCustomPlot::contextPlot, this, &Controller::showContextPlot);
    connect(plot, &MyCustomPlot::contextCursor, this, &Controller::showContextCursor);
    connect(plot, &MyCustomPlot::contextMeasurement, this,
        [this](MyCustomPlot* sender, QWeakPointer<MyChannel> channel) {
            showContextMeasurement(sender, channel.toStrongRef());
        });
    connect(plot, &MyCustomPlot::selectMeasurement, this,
        [this](MyCustomPlot* sender, QWeakPointer<MyChannel> channel) {
            selectedMeasurement(sender, channel.toStrongRef());
        });
    // The forward lives as long as the time axis.
    QCPAxis* time = plot->xAxis;
    // Using the axis as the context object ends the connection when the axis is destroyed. The
    // lambda captures plot by raw pointer.
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), time,
        [this, plot, time](const QCPRange& range) { axisRangeChanged(plot, time, range); });
    // Range changes of value axes reach the controller through the plot's own signal, which names
    // the axis.
    connect(plot, &MyCustomPlot::rangeChanged, this,
        [this](MyCustomPlot* sender, MyAxis* axis, const QCPRange& range) {
            axisRangeChanged(sender, axis, range);
        });
    connect(plot, &MyCustomPlot::cursorChanged, this, &Controller::cursorChanged);
    connect(plot, &MyCustomPlot::cursorDeleteSignal, this, &Controller::cursorDeleteSignal);
    connect(plot, &MyCustomPlot::cursorMoveSignal, this, &Controller::cursorMoveSignal);
    connect(plot, &MyCustomPlot::cursorSelectSignal, this, &Controller::cursorSelectSignal);
    connect(plot, &MyCustomPlot::cursorSetSignal, this, &Controller::cursorSetSignal);
}
