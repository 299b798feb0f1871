// The property table: its rows for a channel on a value axis, the time axis with and without a
// time channel, a value axis alone, nothing selected, an invalid channel and a measurement box;
// numbers in it; the selection read from a view; marking the selected view; re-entry from the
// table's own signals.

#include "OneChannelView.h"
#include "TableRows.h"

#include "Datasource.h"
#include "XAxis.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Tests of the property table the controller fills, on the OneChannelView fixture: one plot
// showing channel a on its value axis, read from the ramp source src. Each test drives one
// controller entry point (a plot, axis or measurement selection, a refresh from a dock, undo, redo
// or a delete) and compares the table through tableRows, tableNames or tableValue against rows the
// helpers build. The helpers read ids, ranges and exponents from the plot when they are called, so
// an expectation follows any setRange made earlier in the test. The recorder's signal log, with
// the cursor table's updates taken out, checks which announcements are made and in what order.
class Properties : public OneChannelView
{
protected:
    // Builds one row in the flat form compared with tableRows: name, value, owner kind and
    // editability joined by "|". For example, row("Unit", "s", "TChannel", true) gives
    // "Unit|s|TChannel|true".
    QString row(const char* name, const QString& value, const char* owner, bool editable) const
    {
        return QString::fromLatin1(name) + QLatin1Char('|') + value + QLatin1Char('|')
            + QString::fromLatin1(owner) + QLatin1Char('|')
            + QString::fromLatin1(editable ? "true" : "false");
    }

    // The PlotID row comes first in every table these tests fill, and it is never editable.
    QString plotRow() const { return row("PlotID", QString::number(plot->getId()), "Plot", false); }

    // The rows of a channel of the ramp source, in their places by order number.
    QStringList plotColours() const
    {
        // The colours are written as QColor::name writes them, lower-case "#rrggbb", so they
        // compare as text with the table's cells.
        return { row("Background Color", QStringLiteral("#000000"), "Plot", true),
            row("Axis Color", QStringLiteral("#ffffff"), "Plot", true),
            row("Cursor Color", QStringLiteral("#ffff00"), "Plot", true) };
    }

    // Upper, Lower and Exponent are read from the given axis when this is called, so call it after
    // any change to the axis. A default limit that is not set is expected as g15 of NaN, which is
    // the text the controller writes for it.
    QStringList valueAxisRows(MyAxis* shown) const
    {
        return { row("Axis Type", QStringLiteral("Y-Axis"), "YAxis", false),
            row("Upper", g15(shown->range().upper), "YAxis", true),
            row("Lower", g15(shown->range().lower), "YAxis", true),
            row("Default upper", g15(qQNaN()), "YAxis", true),
            row("Default lower", g15(qQNaN()), "YAxis", true),
            row("Exponent", QString::number(shown->getExponent()), "YAxis", true),
            row("Logarithmic", QStringLiteral("false"), "YAxis", true) };
    }

    // The time axis has "Synchronized" where a value axis has "Exponent" and "Logarithmic", and
    // its owner kind is "XAxis".
    QStringList timeAxisRows() const
    {
        return { row("Axis Type", QStringLiteral("X-Axis"), "XAxis", false),
            row("Upper", g15(plot->xAxis->range().upper), "XAxis", true),
            row("Lower", g15(plot->xAxis->range().lower), "XAxis", true),
            row("Default upper", g15(qQNaN()), "XAxis", true),
            row("Default lower", g15(qQNaN()), "XAxis", true),
            row("Synchronized", QStringLiteral("false"), "XAxis", true) };
    }
};

// The recorded signals but the cursor table's (every replot of the selected view rebuilds it).
QStringList tableSignals(const SignalRecorder& recorder)
{
    QStringList entries = recorder.entries();
    // removeAll drops every cursor-table entry and keeps the other entries in their order, so a
    // comparison also checks the order in which the table was cleared and announced.
    entries.removeAll(QStringLiteral("cursorModelChanged()"));
    return entries;
}

} // namespace

TEST_F(Properties, AChannelOnAValueAxis)
{
    // Clearing first leaves only the signals of this one selection in the log.
    recorder->clear();
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    const QString colour = a->getColor().name();
    // The expected order is: plot row, the channel's own rows, the value axis rows after Min, then
    // Source and Color, the plot colours, and Data last. Max, Min and the point count are literals
    // that match the fixture's ramp data.
    QStringList expected { plotRow(), row("ID", QString::number(a->getId()), "Channel", false),
        row("Function", QStringLiteral("a"), "Channel", true),
        row("AxisID", QString::number(axis->getId()), "YAxis", false),
        row("Name", QString(), "Channel", true),
        row("OriginalName", QStringLiteral("a"), "Channel", false),
        row("Unit", QString(), "Channel", true),
        row("Type", QStringLiteral("Double"), "Channel", false),
        row("Max", QStringLiteral("10"), "Channel", false),
        row("Min", QStringLiteral("0"), "Channel", false) };
    expected << valueAxisRows(axis);
    expected << row("Source", QStringLiteral("src"), "Source", false)
             << row("Color", colour, "Channel", true);
    expected << plotColours();
    expected << row("Data", QStringLiteral("11 Points"), "Channel", false);
    EXPECT_EQ(tableRows(tableModel), expected);
    // A channel table has three model columns; the measurement table below has two.
    EXPECT_EQ(tableModel->columnCount(), 3);
    EXPECT_EQ(controller->getSelectedChannel(), a);
    // The channel selection is announced only after the table has been cleared and refilled.
    EXPECT_EQ(tableSignals(*recorder),
        (QStringList { QStringLiteral("tableModelClear()"), QStringLiteral("tableModelChanged()"),
            QStringLiteral("chsChanged(set,a,true)") }));
}

TEST_F(Properties, TheTimeAxisWithAndWithoutTimeChannel)
{
    const QSharedPointer<MyChannel> time = plot->getT();
    // Selecting the time axis alone fills the table with the time channel's rows, owned by
    // "TChannel", and an AxisID of -1.
    controller->axisSelectionChanged(plot->xAxis);
    QStringList expected { plotRow(), row("ID", QString::number(time->getId()), "TChannel", false),
        row("Function", QStringLiteral("t"), "TChannel", true),
        row("AxisID", QStringLiteral("-1"), "XAxis", false),
        row("Name", QString(), "TChannel", true),
        row("OriginalName", QStringLiteral("t"), "TChannel", false),
        row("Unit", QStringLiteral("s"), "TChannel", true),
        row("Type", QStringLiteral("Double"), "TChannel", false),
        row("Max", g15(time->getMax()), "TChannel", false),
        row("Min", QStringLiteral("0"), "TChannel", false) };
    expected << timeAxisRows();
    expected << row("Source", QStringLiteral("src"), "Source", false)
             << row("Color", time->getColor().name(), "TChannel", true);
    expected << plotColours();
    expected << row("Data", QStringLiteral("11 Points"), "TChannel", false);
    EXPECT_EQ(tableRows(tableModel), expected);
    // Selecting the time axis also makes the time channel the selected channel.
    EXPECT_EQ(controller->getSelectedChannel(), time);

    // Without a time channel: plot, time axis and source only; the selected channel stays.
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    plot->resetT();
    controller->axisSelectionChanged(plot->xAxis);
    // Without a time channel there are no channel rows and no Data row, only the plot, the AxisID,
    // the axis, the source and the plot colours.
    expected = QStringList { plotRow(), row("AxisID", QStringLiteral("-1"), "XAxis", false) };
    expected << timeAxisRows() << row("Source", QStringLiteral("src"), "Source", false)
             << plotColours();
    EXPECT_EQ(tableRows(tableModel), expected);
    EXPECT_EQ(controller->getSelectedChannel(), a);
}

TEST_F(Properties, AValueAxisAloneAndNothingSelected)
{
    // A value axis alone gives its AxisID right after PlotID, with no channel rows between them.
    controller->axisSelectionChanged(axis);
    QStringList expected { plotRow(),
        row("AxisID", QString::number(axis->getId()), "YAxis", false) };
    expected << valueAxisRows(axis) << row("Source", QStringLiteral("src"), "Source", false)
             << plotColours();
    EXPECT_EQ(tableRows(tableModel), expected);

    // A null channel and a null axis leave only the rows that belong to the plot and the source.
    controller->plotSelectionChanged(plot, nullptr, nullptr, QColor(Qt::black));
    EXPECT_EQ(tableNames(tableModel),
        (QStringList { QStringLiteral("PlotID"), QStringLiteral("Source"),
            QStringLiteral("Background Color"), QStringLiteral("Axis Color"),
            QStringLiteral("Cursor Color") }));
}

TEST_F(Properties, AChannelWithTheTimeAxisIsTheTimeChannelsTable)
{
    // A channel given with the time axis is shown as the time channel's table: the owner kind is
    // "TChannel" even though the channel is a.
    controller->plotSelectionChanged(plot, a, plot->xAxis, a->getColor());
    const QStringList rows = tableRows(tableModel);
    // This guards the rows[1] index below.
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[1], row("ID", QString::number(a->getId()), "TChannel", false));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Axis Type")), QStringLiteral("X-Axis"));
}

TEST_F(Properties, AnInvalidChannelShowsItsErrorFirst)
{
    // The formula names an IO that no source has, so the channel cannot be valid.
    const auto bad = QSharedPointer<MyChannel>::create(src, QStringLiteral("nosuchio + 1"));
    ASSERT_FALSE(bad->isValid());
    controller->plotSelectionChanged(plot, bad, axis, bad->getColor());
    const QStringList names = tableNames(tableModel);
    ASSERT_GE(names.size(), 4);
    // The Error row comes right after PlotID and before the channel's ID and Function rows.
    EXPECT_EQ(names.mid(0, 4),
        (QStringList { QStringLiteral("PlotID"), QStringLiteral("Error"), QStringLiteral("ID"),
            QStringLiteral("Function") }));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Error")), bad->getError());
    // A non-empty error keeps the comparison with the Error row from passing on two empty texts.
    EXPECT_FALSE(bad->getError().isEmpty());
}

TEST_F(Properties, NumbersWithFifteenDigitsWithoutGrouping)
{
    struct Case
    {
        const char* name;
        double lower;
        double upper;
    };
    // The cases cover a fraction with more digits than a double holds, a value above 1e17, and
    // small values written with exponents.
    const Case cases[] = {
        { "long fraction", 0.1234567890123456789, 1234567.891234567 },
        { "large", -98765432109876.5, 123456789012345678.0 },
        { "small", 1.5e-12, 2.25e-7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        axis->setRange(c.lower, c.upper);
        controller->axisSelectionChanged(axis);
        // g15 is the reference formatting: 15 significant digits.
        EXPECT_EQ(tableValue(tableModel, QStringLiteral("Upper")), g15(c.upper));
        EXPECT_EQ(tableValue(tableModel, QStringLiteral("Lower")), g15(c.lower));
        // A space, used by some locales as the group separator, must not appear in the value.
        EXPECT_FALSE(tableValue(tableModel, QStringLiteral("Upper")).contains(QLatin1Char(' ')));
    }
}

// The same in the comma-locale process (test_app_comma_locale).
TEST_F(Properties, DISABLED_CommaLocaleNumbers)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
    axis->setRange(-0.5, 1234567.891234567);
    controller->axisSelectionChanged(axis);
    // With 15 significant digits, 1234567.891234567 keeps 1234567 and eight decimals, 89123456,
    // and the next digit 7 rounds the last one up, giving "1234567,89123457".
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Upper")), QStringLiteral("1234567,89123457"));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Lower")), QStringLiteral("-0,5"));
    // The missing default is compared through g15 in the same process, so the NaN text is the same
    // one the comma locale gives.
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Default upper")), g15(qQNaN()));
}

TEST_F(Properties, AMeasurementBoxHasTwoColumns)
{
    // avg(a) is a measurement over the fixture's channel a.
    const auto measured = QSharedPointer<MyChannel>::create(src, QStringLiteral("avg(a)"));
    // If the formula is not valid, the failure message prints the channel's error.
    ASSERT_TRUE(measured->isValid()) << measured->getError().toStdString();
    recorder->clear();
    controller->selectedMeasurement(plot, measured);
    EXPECT_EQ(tableModel->columnCount(), 2);
    // Measurement rows have no owner kind. Only Function is editable, and it comes before ID and
    // PlotID.
    EXPECT_EQ(tableRows(tableModel),
        (QStringList { QStringLiteral("Function|avg(a)||true"),
            QStringLiteral("ID|%1||false").arg(measured->getId()),
            QStringLiteral("PlotID|%1||false").arg(plot->getId()) }));
    // A measurement announces no channel selection, only the table's clear and change.
    EXPECT_EQ(tableSignals(*recorder),
        (QStringList {
            QStringLiteral("tableModelClear()"), QStringLiteral("tableModelChanged()") }));

    // A channel without formula shows its original name.
    controller->selectedMeasurement(plot, a);
    // a has no formula, so its Function cell falls back to its original name.
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Function")), QStringLiteral("a"));

    recorder->clear();
    controller->selectedMeasurement(plot, nullptr);
    // A null measurement emits nothing and leaves the table as it was.
    EXPECT_TRUE(tableSignals(*recorder).isEmpty());
}

TEST_F(Properties, TheSelectionReadFromTheView)
{
    // Selecting the curve selects its label too; the plot reports it.
    auto* curve = plot->plottable(0);
    // The plot ties a curve to its channel by the curve's name, which is the channel's id as text.
    ASSERT_EQ(curve->name(), QString::number(a->getId()));
    // Selecting the curve's points 0 to 11 makes the plot report the selection, and the table
    // fills without a direct controller call.
    curve->setSelection(QCPDataSelection(QCPDataRange(0, 11)));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), QString::number(a->getId()));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("AxisID")), QString::number(axis->getId()));

    tableModel->clear();
    // refreshProperties reads the selection back from the dock's plot, so the cleared table is
    // rebuilt with the same channel.
    controller->refreshProperties(plot->getDock());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), QString::number(a->getId()));

    // A curve whose channel the plot no longer knows: an empty table, announced.
    curve->setName(QStringLiteral("99999"));
    recorder->clear();
    controller->refreshProperties(plot->getDock());
    EXPECT_EQ(tableModel->rowCount(), 0);
    EXPECT_EQ(tableSignals(*recorder),
        (QStringList {
            QStringLiteral("tableModelClear()"), QStringLiteral("tableModelChanged()") }));
    // The name is restored so that the plot can map the curve to a again in the steps that follow.
    curve->setName(QString::number(a->getId()));

    // The time axis alone.
    plot->deselectAll();
    // Only the axis part of the time axis is selected, with no curve, which matches the
    // time-axis-alone case.
    plot->xAxis->setSelectedParts(QCPAxis::spAxis);
    controller->refreshProperties(plot->getDock());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Axis Type")), QStringLiteral("X-Axis"));

    // Nothing.
    plot->deselectAll();
    controller->refreshProperties(plot->getDock());
    // With nothing selected, the table has the five plot and source rows.
    EXPECT_EQ(tableNames(tableModel).size(), 5);

    // A measurement box.
    const auto measured = QSharedPointer<MyChannel>::create(src, QStringLiteral("max(b)"));
    plot->addMeasurement(measured);
    QCPItemText* box = nullptr;
    // The box is the text item the plot maps to the measured channel. If several items matched,
    // the last one found would be kept.
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(plot->item(i));
        if (text && plot->getMeasurementChannel(text) == measured)
            box = text;
    }
    ASSERT_NE(box, nullptr);
    box->setSelected(true);
    controller->refreshProperties(plot->getDock());
    EXPECT_EQ(tableModel->columnCount(), 2);
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Function")), QStringLiteral("max(b)"));

    recorder->clear();
    // A null dock emits nothing.
    controller->refreshProperties(nullptr);
    EXPECT_TRUE(tableSignals(*recorder).isEmpty());
}

TEST_F(Properties, TheShownViewIsMarked)
{
    // A new view becomes the selected dock as soon as it is created.
    MyCustomPlot* other = view(src, QStringLiteral("other"));
    ASSERT_TRUE(other->getDock()->isSelected());
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    EXPECT_TRUE(plot->getDock()->isSelected());
    EXPECT_FALSE(other->getDock()->isSelected());
    // The tool area that holds the plot's dock is marked as selected along with the dock.
    EXPECT_TRUE(area->areaOf(plot->getDock())->isSelected());

    // Selecting an axis of the other view moves the mark back to that view.
    controller->axisSelectionChanged(other->xAxis);
    EXPECT_TRUE(other->getDock()->isSelected());
    EXPECT_FALSE(plot->getDock()->isSelected());
}

TEST_F(Properties, AChannelWithoutViewEmptiesTheTable)
{
    // The table is first filled with something, so emptying it can be seen.
    controller->plotSelectionChanged(plot, nullptr, nullptr, QColor(Qt::black));
    recorder->clear();
    // With no plot the table is emptied, but the channel is still recorded as selected.
    controller->plotSelectionChanged(nullptr, a, nullptr, QColor(Qt::black));
    EXPECT_EQ(tableModel->rowCount(), 0);
    EXPECT_EQ(controller->getSelectedChannel(), a);
    EXPECT_EQ(tableSignals(*recorder),
        (QStringList {
            QStringLiteral("tableModelClear()"), QStringLiteral("tableModelChanged()") }));
}

TEST_F(Properties, AnAxisNoViewOwns)
{
    MyCustomPlot* other = view(src, QStringLiteral("other"));
    // This plot has no parent and was never registered with the controller, so no view owns its
    // axis.
    MyCustomPlot stray(nullptr);
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    ASSERT_GT(tableModel->rowCount(), 0);
    recorder->clear();
    MessageLog log;
    controller->axisSelectionChanged(stray.xAxis);
    // Exactly one warning is logged for the axis that no view owns.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to find Plot for")), 1);
    EXPECT_EQ(tableModel->rowCount(), 0);
    // The table is cleared but no change is announced, and no dock is marked afterwards.
    EXPECT_EQ(tableSignals(*recorder), QStringList { QStringLiteral("tableModelClear()") });
    EXPECT_FALSE(plot->getDock()->isSelected());
    EXPECT_FALSE(other->getDock()->isSelected());
}

TEST_F(Properties, AHandlerOfTheClearDeletesTheView)
{
    // The QPointer turns null when the plot is deleted, which shows that the handler's removal
    // took place.
    const QPointer<MyCustomPlot> guarded(plot);
    // The connection handle is captured by reference, so the handler can cut itself off; it is
    // assigned again for each later case.
    QMetaObject::Connection once =
        QObject::connect(controller, &Controller::tableModelClear, [this, &once] {
            // The handler disconnects first, so a clear emitted while the plot is being removed
            // does not run the handler again.
            QObject::disconnect(once);
            controller->removePlot(plot);
        });
    recorder->clear();
    // The controller has to finish the selection even though its own clear signal deleted the view
    // it is filling.
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    EXPECT_FALSE(guarded);
    EXPECT_EQ(tableModel->rowCount(), 0);
    // The last entry announces that no channel is selected, since the shown view is gone.
    EXPECT_EQ(recorder->entries().last(), QStringLiteral("chsChanged(null,,false)"));

    // The same for a selected axis and a measurement.
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    // The second view shows channel b on an axis of its own, which the axis selection below uses.
    MyAxis* secondAxis = add(second, channelOf(src, QStringLiteral("b")));
    once = QObject::connect(controller, &Controller::tableModelClear, [this, &once, second] {
        QObject::disconnect(once);
        controller->removePlot(second);
    });
    controller->axisSelectionChanged(secondAxis);
    EXPECT_EQ(tableModel->rowCount(), 0);

    MyCustomPlot* third = view(src, QStringLiteral("third"));
    once = QObject::connect(controller, &Controller::tableModelClear, [this, &once, third] {
        QObject::disconnect(once);
        controller->removePlot(third);
    });
    controller->selectedMeasurement(third, a);
    EXPECT_EQ(tableModel->rowCount(), 0);
}

TEST_F(Properties, TheFirstSourceThatKnowsAnIO)
{
    // The second source also has an IO named "a", so the lookup by a plain name depends on the
    // order of registration.
    ScriptedSource* other =
        rampSource(QStringLiteral("other"), { QStringLiteral("a"), QStringLiteral("c") });
    // src is registered first, so it wins for names that both sources know.
    controller->registerSource(src);
    controller->registerSource(other);
    // Plain names go to the first registered source that knows them. A name with a source prefix
    // and "_" goes to the named source. An unknown name gives null.
    const struct
    {
        const char* name;
        DataSource* expected;
    } cases[] = {
        { "a", src },
        { "c", other },
        { "other_a", other },
        { "src_b", src },
        { "nothing", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->isIO(QString::fromLatin1(c.name)), c.expected);
    }
    controller->unregisterSource(src);
    // Once src is unregistered, the other source answers for "a".
    EXPECT_EQ(controller->isIO(QStringLiteral("a")), other);
}

TEST_F(Properties, UndoRedoAndSelectingAViewRefreshTheTable)
{
    MyCustomPlot* other = view(src, QStringLiteral("other"));
    // The other view is selected with nothing in it, so the plot's PlotID below can only come from
    // dockSelected.
    controller->plotSelectionChanged(other, nullptr, nullptr, QColor(Qt::black));
    tableModel->clear();
    controller->dockSelected(plot->getDock());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("PlotID")), QString::number(plot->getId()));

    tableModel->clear();
    // Undo also refills the table for the plot that is now selected.
    controller->undo();
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("PlotID")), QString::number(plot->getId()));
    // Redone, "Add Plot" shows the other view again, selected.
    tableModel->clear();
    controller->redo();
    // The dock is asserted first, so a wrong PlotID below points at the table and not at the
    // selection.
    ASSERT_EQ(controller->getSelectedDock(), other->getDock());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("PlotID")), QString::number(other->getId()));
}

TEST_F(Properties, DeletingTheShownChannelEmptiesTheSelection)
{
    auto* curve = plot->plottable(0);
    // Selecting the curve makes a the selected channel, which deleteSelected then removes.
    curve->setSelection(QCPDataSelection(QCPDataRange(0, 11)));
    ASSERT_EQ(controller->getSelectedChannel(), a);
    controller->deleteSelected();
    EXPECT_FALSE(controller->getSelectedChannel());
    // After the delete, the plot's table is shown with "(none)" in the ID row.
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), QStringLiteral("(none)"));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("PlotID")), QString::number(plot->getId()));
}
