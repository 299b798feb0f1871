// The main window's property and cursor tables with the real controller and plot: how the rows
// the controller fills become editors, which edits reach the controller (read from its log line
// of each call), the colour buttons and the text over their swatches, the formula editor and its
// menu, the right click, the cursor table's header, and the IO attributes a left click in the IO
// tree shows.

#include "WindowTestSupport.h"

#include "Attribute.h"
#include "CursorPanel.h"
#include "CustomTreeView.h"
#include "FunctionEdit.h"
#include "IODelegate.h"
#include "MessageCapture.h"
#include "MessageHandler.h"
#include "MyCurve.h"
#include "XAxis.h"
#include "IOTreePanel.h"
#include "MyIO.h"
#include "PropertyPanel.h"
#include "TableRows.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QUndoStack>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>

namespace {

// A scripted source whose own attributes come in several order numbers, so that the IO's rows
// and the source's interleave.
class RankedSource : public ScriptedSource
{
public:
    using ScriptedSource::ScriptedSource;

    // GUI tests of the main window's property and cursor tables, run against the real controller
    // and plot. The fixture loads a CSV source, shows "a" and "m" in one selected view, and raises
    // the Properties tool window. Tests then either select through the controller, which refills
    // "propertyModel", or write rows by hand with prepare and call tableModelChanged as a refill
    // does. An edit of a cell is counted as reaching the controller only when the controller's log
    // line for it appears, parsed by regular expressions into "|"-joined fields. Dialogs, menus
    // and popups are answered in advance through scriptedDialogs, and the undo stack's index and
    // text show whether an edit left a step.
    std::vector<BaseAttribute*> getAttributes() override
    {
        // Each call returns newly allocated attributes, which the caller has to delete. The order
        // numbers are 3, 0, 0, -4 and -10, so "Tie" shares order 0 with "Source", and "Rate" has
        // more digits than g15 keeps.
        return { new Attribute<QString>(QStringLiteral("Source"), getName(), false, 0),
            new Attribute<double>(QStringLiteral("Rate"), 1234.5678901234567, false, 3),
            new Attribute<QString>(QStringLiteral("Low"), QStringLiteral("last"), false, -10),
            new Attribute<bool>(QStringLiteral("Tie"), true, false, 0),
            new Attribute<double>(QStringLiteral("Tiny"), 1.0 / 3.0, false, -4) };
    }
};

// Members are set in SetUp. a and m are strong references, looked up by name among the IOs the
// view shows.
class PropertyTable : public WindowTest
{
protected:
    // A CSV source "props" of "t", "a" (2 i) and "m" (1500 + 500 i) with a view showing "a"
    // and "m", selected; the Properties window in front.
    void SetUp() override
    {
        // The base fixture runs first; it provides the window, the controller and the scripted
        // dialogs used below.
        WindowTest::SetUp();
        // Eleven rows: t runs from 0 to 1 in steps of 0.1, a = 2i runs from 0 to 20, and m = 1500
        // + 500i runs from 1500 to 6500.
        QByteArray text = "t,a,m\n";
        for (int i = 0; i < 11; ++i)
            text += QByteArray::number(i / 10.0) + ',' + QByteArray::number(2 * i) + ','
                + QByteArray::number(1500 + 500 * i) + '\n';
        const QString file = write(QStringLiteral("props.csv"), text);
        // Opening the source shows a busy dialog, so an answer for it has to be scripted before
        // the call.
        expectBusyDialog();
        source = controller()->showSourceProgress(file, false, true);
        ASSERT_NE(source, nullptr);
        // IOs are added to the plot by the source's name, "_", and the channel's name.
        controller()->addToPlot(source->getName() + QLatin1String("_a"));
        controller()->addToPlot(source->getName() + QLatin1String("_m"));
        // Lets the queued work of adding the channels run before the plot is looked up.
        QApplication::processEvents();
        scriptedDialogs().verifyAndReset();
        ASSERT_FALSE(controller()->getPlots().empty());
        // The view just created is the last one in the controller's list.
        plot = controller()->getPlots().back();
        controller()->dockSelected(plot->getDock());
        a = channel(QStringLiteral("a"));
        m = channel(QStringLiteral("m"));
        ASSERT_TRUE(a && m);
        // Tool window 3 is the Properties window; PicturesOfTheTables grabs the same index as the
        // property table.
        toolAreaOf(*window)->raiseToolWindow(window->toolWindows().at(3));
        QApplication::processEvents();
    }

    QSharedPointer<MyChannel> channel(const QString& name) const
    {
        // Channels whose weak pointer has expired are skipped. A name that is not shown gives an
        // empty pointer.
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            const QSharedPointer<MyChannel> shown = weak.toStrongRef();
            if (shown && shown->getName() == name)
                return shown;
        }
        return {};
    }
    MyAxis* axisOf(const QSharedPointer<MyChannel>& shown) const
    {
        // qobject_cast skips axes that are not MyAxis, such as the time axis. The first value axis
        // that carries the channel's id as a label is returned, or nullptr if none does.
        for (QCPAxis* axis : plot->axisRect()->axes()) {
            auto* valueAxis = qobject_cast<MyAxis*>(axis);
            if (valueAxis && valueAxis->hasLabel(shown->getId()))
                return valueAxis;
        }
        return nullptr;
    }
    void select(const QSharedPointer<MyChannel>& shown)
    {
        // Passes the channel's own axis and colour, then lets posted events run so the window has
        // rebuilt its table before the caller reads it.
        controller()->plotSelectionChanged(plot, shown, axisOf(shown), shown->getColor());
        QApplication::processEvents();
    }

    QStandardItemModel* model() const
    {
        // The model is found by its object name among the window's children.
        return child<QStandardItemModel>(*window, "propertyModel");
    }
    QTableView* table() const { return panel<PropertyPanel>(*window)->table(); }
    FunctionEdit* formulaEditor() const { return panel<PropertyPanel>(*window)->formulaEditor(); }
    int rowOf(const QString& name) const
    {
        // Returns the first row whose name cell matches, or -1. A second row with the same name,
        // such as the second "Min", cannot be reached through it.
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->item(row, 0) && model()->item(row, 0)->text() == name)
                return row;
        }
        return -1;
    }
    QStandardItem* cell(const QString& name, int column = 1) const
    {
        // Column 1 holds the shown value and column 3 the reference text. A missing row gives
        // nullptr, not an item.
        const int row = rowOf(name);
        return row < 0 ? nullptr : model()->item(row, column);
    }

    // Rows written by hand (name, value, kind), prepared as after a refill.
    void prepare(const QList<QStringList>& rows)
    {
        // clear also drops the columns, so each row gets as many columns as it has strings: name,
        // value and kind.
        model()->clear();
        for (const QStringList& row : rows) {
            QList<QStandardItem*> items;
            for (const QString& text : row)
                items << new QStandardItem(text);
            model()->appendRow(items);
        }
        // Calling the refill slot by hand makes the window turn these rows into check boxes,
        // swatches and editors, as it does after a controller refill.
        window->tableModelChanged();
    }

    // The calls the controller logged (one line each) whose line matches call, as their
    // captured arguments joined by "|".
    static QStringList loggedCalls(const MessageCapture& log, const QRegularExpression& call)
    {
        QStringList calls;
        // Lines that do not match the call pattern are skipped, so other logging in the same
        // capture does not matter.
        for (const QString& line : log.all()) {
            const QRegularExpressionMatch match = call.match(line);
            if (match.hasMatch())
                calls << match.capturedTexts().mid(1).join(QLatin1Char('|'));
        }
        return calls;
    }
    // Every edit that reached the controller, as "plot|axis|channel|kind|name|value".
    static QStringList sentEdits(const MessageCapture& log)
    {
        // Static, so it is compiled once. Ids may be negative, for example -1 for the time axis,
        // and the kind, name and value are quoted text.
        static const QRegularExpression call(QString::fromLatin1(
            R"re(^attributeChanged\s+(-?\d+) (-?\d+) (-?\d+) "([^"]*)" "([^"]*)" "([^"]*)"$)re"));
        return loggedCalls(log, call);
    }
    // Every formula commit that reached the controller, as "channel|formula".
    static QStringList sentFormulas(const MessageCapture& log)
    {
        static const QRegularExpression call(
            QString::fromLatin1(R"re(^channelChanged\s+(-?\d+) "([^"]*)"$)re"));
        return loggedCalls(log, call);
    }
    QString edit(int axis, int id, const char* kind, const char* name, const QString& value) const
    {
        // Builds an expected edit in the same field order as sentEdits, with the fixture plot's id
        // in front.
        return QStringList { QString::number(plot->getId()), QString::number(axis),
            QString::number(id), QString::fromLatin1(kind), QString::fromLatin1(name), value }
            .join(QLatin1Char('|'));
    }

    // Presses and releases button over the name cell of row, through the window system (the
    // application's button state follows).
    void click(int row, Qt::MouseButton button)
    {
        // Scrolling first gives the row a visible rect; a row outside the viewport has an empty
        // one.
        table()->scrollTo(model()->index(row, 0));
        const QPoint inViewport = table()->visualRect(model()->index(row, 0)).center();
        QWidget* top = table()->window();
        // The events go through the top-level QWindow, not the widget, so Qt updates the
        // application's mouse-button state as it would for a real click.
        QWindow* handle = top->windowHandle();
        ASSERT_NE(handle, nullptr);
        // QTest's QWindow overloads take positions in window coordinates, so the point in the
        // viewport is mapped to the top-level widget.
        const QPoint inWindow = table()->viewport()->mapTo(top, inViewport);
        QTest::mousePress(handle, button, Qt::NoModifier, inWindow);
        QTest::mouseRelease(handle, button, Qt::NoModifier, inWindow);
        QApplication::processEvents();
    }

    DataSource* source = nullptr;
    MyCustomPlot* plot = nullptr;
    QSharedPointer<MyChannel> a;
    QSharedPointer<MyChannel> m;
};

} // namespace

TEST_F(PropertyTable, TheControllersRowsBecomeEditors)
{
    select(a);
    // The channel table has at least ten rows; the loop below checks every one of them.
    ASSERT_GE(model()->rowCount(), 10);
    // Four columns: name, value, owner kind and the reference text. Only the first two are
    // visible.
    EXPECT_EQ(model()->columnCount(), 4);
    EXPECT_FALSE(table()->isColumnHidden(0));
    EXPECT_FALSE(table()->isColumnHidden(1));
    EXPECT_TRUE(table()->isColumnHidden(2));
    EXPECT_TRUE(table()->isColumnHidden(3));
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QString name = model()->item(row, 0)->text();
        SCOPED_TRACE(name.toStdString());
        const QStandardItem* value = model()->item(row, 1);
        // The hidden reference column starts as a copy of the shown value, and the tool tip does
        // too.
        EXPECT_EQ(model()->item(row, 3)->text(), value->text());
        EXPECT_EQ(value->toolTip(), value->text());
        // Id rows stay in the model for lookups but are hidden from the user.
        const bool hidden = name == QLatin1String("ID") || name == QLatin1String("PlotID")
            || name == QLatin1String("AxisID");
        EXPECT_EQ(table()->isRowHidden(row), hidden);
        // On a value axis, "Logarithmic" is the only row with a check box.
        EXPECT_EQ(value->isCheckable(), name == QLatin1String("Logarithmic"));
        // Every row whose name contains "Color" gets a flat, textless button as its cell widget,
        // over a solid background in the cell's colour.
        const bool colour = name.contains(QLatin1String("Color"));
        auto* button = qobject_cast<QPushButton*>(table()->indexWidget(value->index()));
        EXPECT_EQ(button != nullptr, colour);
        if (colour && button) {
            EXPECT_TRUE(button->isFlat());
            EXPECT_TRUE(button->text().isEmpty());
            EXPECT_EQ(value->background().color(), QColor(value->text()));
            EXPECT_EQ(value->background().style(), Qt::SolidPattern);
        }
    }
    // The controller writes no default as "nan"; the table shows it empty.
    EXPECT_EQ(cell(QStringLiteral("Default upper"))->text(), QString());
    EXPECT_EQ(cell(QStringLiteral("Default lower"))->text(), QString());
    EXPECT_EQ(cell(QStringLiteral("Logarithmic"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(cell(QStringLiteral("Logarithmic"))->text(), QStringLiteral("false"));
    EXPECT_EQ(cell(QStringLiteral("Color"))->text(), a->getColor().name());

    // The Function cell's widget is the panel's formula editor.
    FunctionEdit* editor = formulaEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(table()->indexWidget(cell(QStringLiteral("Function"))->index()), editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("a"));
    // A freshly placed editor has no pending change, so leaving it sends nothing.
    EXPECT_FALSE(editor->hasChanged());
    EXPECT_FALSE(editor->showsLineNumbers());
    EXPECT_FALSE(editor->highlightsLine());
    EXPECT_EQ(editor->height(), 50);
    // The row fits the editor (and the grid line below it).
    EXPECT_EQ(table()->rowHeight(rowOf(QStringLiteral("Function"))), table()->showGrid() ? 51 : 50);
    // A custom context menu policy lets the window show its formula menu;
    // FormulaMenuOnThePropertyEditor checks that menu.
    EXPECT_EQ(editor->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(editor->acceptDrops());

    // The time axis: "Synchronized" is a check box; no value axis, no "Logarithmic".
    controller()->axisSelectionChanged(plot->xAxis);
    ASSERT_NE(cell(QStringLiteral("Synchronized")), nullptr);
    EXPECT_TRUE(cell(QStringLiteral("Synchronized"))->isCheckable());
    EXPECT_EQ(cell(QStringLiteral("Logarithmic")), nullptr);
}

TEST_F(PropertyTable, HandWrittenRowsAsATable)
{
    // The decimal point of the running locale, used where an expected text depends on it.
    const QString point = QString(QLocale::system().decimalPoint());
    struct Case
    {
        const char* what;
        QList<QStringList> rows;
        // name -> shown text, check state (-1: no check box)
        QList<std::tuple<QString, QString, int>> expected;
    };
    const auto row = [](const char* name, const QString& value) {
        // Every hand-written row is given the kind "YAxis".
        return QStringList { QString::fromLatin1(name), value, QStringLiteral("YAxis") };
    };
    // Rules the cases pin down: only an exact lower-case "nan" in a default row is shown empty;
    // check boxes read "true" in any letter case but keep their text; the exponent divides the
    // first Min and the first Max wherever the Exponent row stands; an exponent or Min that does
    // not parse leaves the text alone.
    const Case cases[] = {
        { "nan only in the default rows, exactly",
            { row("Default upper", QStringLiteral("nan")), row("Default lower", QStringLiteral("nan")),
                row("Upper", QStringLiteral("nan")) },
            { { QStringLiteral("Default upper"), QString(), -1 },
                { QStringLiteral("Default lower"), QString(), -1 },
                { QStringLiteral("Upper"), QStringLiteral("nan"), -1 } } },
        { "NaN and NAN stay",
            { row("Default upper", QStringLiteral("NaN")), row("Default lower", QStringLiteral("NAN")) },
            { { QStringLiteral("Default upper"), QStringLiteral("NaN"), -1 },
                { QStringLiteral("Default lower"), QStringLiteral("NAN"), -1 } } },
        { "check boxes in any letter case, text kept",
            { row("Logarithmic", QStringLiteral("TRUE")), row("Synchronized", QStringLiteral("no")) },
            { { QStringLiteral("Logarithmic"), QStringLiteral("TRUE"), Qt::Checked },
                { QStringLiteral("Synchronized"), QStringLiteral("no"), Qt::Unchecked } } },
        { "exponent 3: first Min and Max divided",
            { row("Exponent", QStringLiteral("3")), row("Min", g15(1500)), row("Max", g15(-2500)),
                row("Min", g15(1500)) },
            { { QStringLiteral("Min"), g15(1.5), -1 }, { QStringLiteral("Max"), g15(-2.5), -1 } } },
        { "negative exponent",
            { row("Min", g15(0.015)), row("Exponent", QStringLiteral("-2")) },
            { { QStringLiteral("Min"), g15(1.5), -1 } } },
        { "an exponent that is no integer counts as 0",
            { row("Exponent", QStringLiteral("x")), row("Min", QStringLiteral("1500")),
                row("Max", g15(0.25)) },
            { { QStringLiteral("Min"), QStringLiteral("1500"), -1 },
                { QStringLiteral("Max"), QStringLiteral("0") + point + QStringLiteral("25"), -1 } } },
        { "no exponent: Min as written",
            { row("Min", QStringLiteral("1500")) }, { { QStringLiteral("Min"), QStringLiteral("1500"), -1 } } },
        { "a Min that is no number stays",
            { row("Exponent", QStringLiteral("2")), row("Min", QStringLiteral("none")) },
            { { QStringLiteral("Min"), QStringLiteral("none"), -1 } } },
    };
    // Each case refills the table from nothing, so no case sees the rows of the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.rows);
        for (const auto& [name, text, check] : c.expected) {
            SCOPED_TRACE(name.toStdString());
            const QStandardItem* value = cell(name);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->text(), text);
            // The reference column follows the shown text, including a divided Min.
            EXPECT_EQ(model()->item(value->row(), 3)->text(), text);
            // check is -1 when the row must have no check box at all.
            EXPECT_EQ(value->isCheckable(), check >= 0);
            if (check >= 0) {
                EXPECT_EQ(int(value->checkState()), check);
            }
        }
    }
    // The second "Min" is left as it was.
    prepare(cases[3].rows);
    EXPECT_EQ(model()->item(3, 1)->text(), g15(1500));

    // Colour rows in any letter case, by colour name or hash code; no editor without "Function".
    prepare({ row("Background color", QStringLiteral("red")),
        row("Cursor COLOR", QStringLiteral("#00ff7f")), row("Colour", QStringLiteral("#123456")) });
    EXPECT_EQ(cell(QStringLiteral("Background color"))->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(cell(QStringLiteral("Cursor COLOR"))->background().color(), QColor(0, 255, 127));
    EXPECT_TRUE(table()->indexWidget(cell(QStringLiteral("Cursor COLOR"))->index()));
    EXPECT_FALSE(table()->indexWidget(cell(QStringLiteral("Colour"))->index()));
    // No Function row means no formula editor.
    EXPECT_EQ(formulaEditor(), nullptr);
}

// The values of "m" (1500 to 6500) give its axis the exponent 3.
TEST_F(PropertyTable, DISABLED_CommaLocaleExponentDividesMin)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
    select(m);
    // Values from 1500 to 6500 give exponent 3, so Min 1500 / 10^3 is shown as "1,5".
    ASSERT_EQ(cell(QStringLiteral("Exponent"))->text(), QStringLiteral("3"));
    EXPECT_EQ(cell(QStringLiteral("Min"))->text(), QStringLiteral("1,5"));
    EXPECT_EQ(cell(QStringLiteral("Min"), 3)->text(), QStringLiteral("1,5"));
    EXPECT_EQ(cell(QStringLiteral("Max"))->text(), QStringLiteral("6,5"));
}

TEST_F(PropertyTable, ExponentDividesMinAndMaxOfTheRealChannel)
{
    select(m);
    // The axis itself, not only the table, holds exponent 3 for m's values.
    ASSERT_EQ(axisOf(m)->getExponent(), 3);
    EXPECT_EQ(cell(QStringLiteral("Exponent"))->text(), QStringLiteral("3"));
    EXPECT_EQ(cell(QStringLiteral("Min"))->text(), g15(1.5));
    EXPECT_EQ(cell(QStringLiteral("Min"), 3)->text(), g15(1.5));
    EXPECT_EQ(cell(QStringLiteral("Max"))->text(), g15(6.5));

    MessageCapture log;
    // Setting the text stands for the user's edit: the controller receives it and refills the
    // table.
    cell(QStringLiteral("Exponent"))->setText(QStringLiteral("2"));
    EXPECT_EQ(sentEdits(log),
        QStringList { edit(axisOf(m)->getId(), m->getId(), "YAxis", "Exponent", QStringLiteral("2")) });
    EXPECT_EQ(axisOf(m)->getExponent(), 2);
    // After the refill with exponent 2, Min is 1500 / 10^2 = 15 and Max is 6500 / 10^2 = 65.
    EXPECT_EQ(cell(QStringLiteral("Min"))->text(), g15(15));
    EXPECT_EQ(cell(QStringLiteral("Max"))->text(), g15(65));
}

namespace {

// The values of the curve of channel in view, as drawn.
std::vector<double> curveValues(MyCustomPlot& view, const MyChannel& channel)
{
    std::vector<double> values;
    // Collects the point values of every QCPCurve named after the channel's id; other plottables
    // are skipped.
    for (int i = 0; i < view.plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(view.plottable(i));
        if (!curve || curve->name() != QString::number(channel.getId()))
            continue;
        // pointsOf gives the points as the curve draws them, which includes any division by the
        // axis exponent.
        const MyCurve::Points points = MyCurve::pointsOf(curve);
        for (int k = 0; k < points.size(); ++k)
            values.push_back(points.value(k));
    }
    return values;
}

// Whether the curve of channel in view reads its points from the channel's sample buffers.
bool readsSamples(MyCustomPlot& view, const MyChannel& channel)
{
    // Looks only at the first MyCurve named for the channel. A channel without such a curve gives
    // false.
    for (int i = 0; i < view.plottableCount(); ++i) {
        auto* curve = qobject_cast<MyCurve*>(view.plottable(i));
        if (curve && curve->name() == QString::number(channel.getId()))
            return curve->holdsSamples();
    }
    return false;
}

// The same value, both NaN, or the same to within rounding.
bool sameValue(double a, double b)
{
    // Two NaNs count as the same value; NaN against a number does not.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // a == b covers zeros and infinities of the same sign. Otherwise the difference may be up to
    // 1e-15 of the larger magnitude, so 1 and 1 + 1e-16 are the same.
    return a == b || std::abs(a - b) <= 1e-15 * std::max(std::abs(a), std::abs(b));
}

} // namespace

// An exponent is taken only when its power of ten is a finite double other than 0 (beyond, the
// curves would be scaled to 0 or to infinity) and the axis can draw its channels with it. One
// that cannot hold is refused with a box and leaves no step; Undo of one that was taken gives the curves the channel's very values back.
// Both kinds of curve: one that reads its channel's samples (a view over a time in order), one
// that holds points of its own (a time out of order).
TEST_F(PropertyTable, AnExponentThatCannotHoldIsRefusedAndUndoGivesTheCurvesBack)
{
    // The time column goes 0, 0.9, 0.2, 0.7, 0.4, 0.5, 0.6, 0.3, 0.8, 0.1, 1.0, which is out of
    // order, and s = 3i runs from 0 to 30.
    QByteArray text = "t,s\n";
    for (int i = 0; i < 11; ++i)
        text += QByteArray::number((i % 2 ? 10 - i : i) / 10.0) + ',' + QByteArray::number(3 * i)
            + '\n';
    expectBusyDialog();
    DataSource* unordered =
        controller()->showSourceProgress(write(QStringLiteral("unordered.csv"), text), false, true);
    ASSERT_NE(unordered, nullptr);
    controller()->addToPlot(unordered->getName() + QLatin1String("_s"));
    QApplication::processEvents();
    scriptedDialogs().verifyAndReset();
    MyCustomPlot* other = controller()->getPlots().back();
    ASSERT_EQ(other->getDataSource(), unordered);
    QSharedPointer<MyChannel> s;
    for (const QWeakPointer<MyChannel>& weak : other->getIOs()) {
        if (weak.toStrongRef() && weak.toStrongRef()->getName() == QLatin1String("s"))
            s = weak.toStrongRef();
    }
    ASSERT_TRUE(s);
    // The fixture's view reads a's samples, while the new view holds points of its own for s. Each
    // exponent is checked on both kinds of curve.
    ASSERT_TRUE(readsSamples(*plot, *a));
    ASSERT_FALSE(readsSamples(*other, *s));

    QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);
    // The first action of the Edit menu is Undo; AnAxisValueThatIsNoNumberIsRefused checks this
    // through its shortcut.
    QAction* undo = window->findChild<QMenu*>(QStringLiteral("menuEdit"))->actions().value(0);
    ASSERT_TRUE(undo);
    // Criticals raise the window's error box, as in the program.
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    // 10^-308 is a normal double, 10^-323 a subnormal one, 10^-324 rounds to 0, 10^309 is
    // infinite. Within those, a and s (0 to 20 and 0 to 30) span too little for the plot divided
    // by 10^308, and times 10^308 or 10^323 they are no doubles.
    enum Refusal
    {
        None,
        BeyondDoubles,
        BeyondValues
    };
    const struct
    {
        int exponent;
        Refusal refusal;
    } rows[] = { { 4, None }, { 270, None }, { 308, BeyondValues }, { 309, BeyondDoubles },
        { 400, BeyondDoubles }, { -400, BeyondDoubles }, { -308, BeyondValues },
        { -323, BeyondValues }, { -324, BeyondDoubles } };
    for (const auto& row : rows) {
        const int exponent = row.exponent;
        const bool holds = row.refusal == None;
        // Every exponent is tried on both views, each time from exponent 0.
        for (const auto& shown : { std::make_pair(plot, a), std::make_pair(other, s) }) {
            MyCustomPlot* view = shown.first;
            const QSharedPointer<MyChannel>& channel = shown.second;
            SCOPED_TRACE(QStringLiteral("%1 in the view of %2")
                             .arg(exponent)
                             .arg(view->getDataSource()->getName())
                             .toStdString());
            MyAxis* axis = nullptr;
            // The last axis carrying the channel's label is kept.
            for (QCPAxis* candidate : view->axisRect()->axes()) {
                auto* valueAxis = qobject_cast<MyAxis*>(candidate);
                if (valueAxis && valueAxis->hasLabel(channel->getId()))
                    axis = valueAxis;
            }
            ASSERT_TRUE(axis);
            controller()->plotSelectionChanged(view, channel, axis, channel->getColor());
            QApplication::processEvents();
            // A refusal, or the undo of a taken step, must have left exponent 0 from the round
            // before.
            ASSERT_EQ(axis->getExponent(), 0);
            const std::vector<double> samples = channel->getArray();
            ASSERT_EQ(curveValues(*view, *channel), samples);
            // The stack's index and text before the edit are what a refusal has to leave in place.
            const int steps = stack->index();
            const QString undoText = stack->undoText();
            // The error box is modal, so its answer is scripted before the edit that raises it.
            if (!holds)
                scriptedDialogs().answerMessage(
                    ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(),
                    QMessageBox::Ok);

            cell(QStringLiteral("Exponent"))->setText(QString::number(exponent));
            QApplication::processEvents();

            QStringList boxes;
            for (const ScriptedDialogs::Request& request : scriptedDialogs().requests())
                boxes << request.informativeText;
            // Checks that every scripted answer was used and clears the script for the next round.
            scriptedDialogs().verifyAndReset();
            if (!holds) {
                // BeyondDoubles names the axis-wide bounds -323 to 308; BeyondValues names the
                // power that the values of this axis would need.
                const QString why = row.refusal == BeyondDoubles
                    ? QStringLiteral(": an axis takes exponents from -323 to 308")
                    : QStringLiteral(" for this axis: its values divided by 10^%1 are beyond what "
                                     "the plot can show")
                          .arg(exponent);
                EXPECT_EQ(boxes,
                    QStringList { QStringLiteral("ERROR: Axis attribute Exponent %1 is out of range")
                                      .arg(exponent)
                        + why });
                EXPECT_EQ(stack->index(), steps);
                EXPECT_EQ(stack->undoText(), undoText);
                EXPECT_EQ(axis->getExponent(), 0);
                // The Exponent cell goes back to "0" after the refusal.
                EXPECT_EQ(cell(QStringLiteral("Exponent"))->text(), QStringLiteral("0"));
                EXPECT_EQ(curveValues(*view, *channel), samples);
                continue;
            }
            EXPECT_EQ(boxes, QStringList());
            ASSERT_EQ(stack->index(), steps + 1);
            EXPECT_EQ(
                stack->undoText(), QStringLiteral("Change Y-Axis Exponent to %1").arg(exponent));
            EXPECT_EQ(axis->getExponent(), exponent);
            // The curve shows the samples divided by the power of ten.
            const std::vector<double> scaled = curveValues(*view, *channel);
            ASSERT_EQ(scaled.size(), samples.size());
            for (std::size_t k = 0; k < samples.size(); ++k)
                EXPECT_PRED2(sameValue, scaled[k], samples[k] * std::pow(10.0, -exponent)) << k;

            undo->trigger();
            QApplication::processEvents();
            EXPECT_EQ(axis->getExponent(), 0);
            // After Undo the values must be exactly the samples, not the scaled values multiplied
            // back, which could differ by rounding.
            EXPECT_EQ(curveValues(*view, *channel), samples) << "exactly the channel's values";
            EXPECT_EQ(stack->index(), steps);
        }
    }
}

// An exponent is taken only where the axis can draw its channels with it: the range, times the
// power of ten, is the one the channels' values give, and every curve value is finite. The plot
// library draws ranges no narrower than 1e-280 and no wider than 1e250 (and ignores others); a
// double holds no more than about 1.8e308. An exponent beyond those for the values of the axis is
// refused with a box and no step, and range and curves stay as they were.
TEST_F(PropertyTable, AnExponentIsTakenOnlyWhereTheAxisCanDrawItsValues)
{
    // With the margins of the automatic range (5 % of the span above, then 5 % of the widened
    // span below): a, 0 to 20, spans -1.05 to 21; m, 1500 to 6500, spans 1237.5 to 6750.
    const struct
    {
        int exponent;
        // For 283, a's range is 22.05 / 10^283 = 2.2e-282 wide, which is narrower than 1e-280, so
        // it is refused.
        bool takenForA; // 22.05 / 10^e wide, 21 / 10^e at the top
        bool takenForM; // 5512.5 / 10^e wide, 6750 / 10^e at the top
    } rows[] = {
        { 250, true, true },
        { 270, true, true },
        { 283, false, true }, // 2.2e-282 is too narrow, 5.5e-280 is not
        { 290, false, false },
        { 308, false, false },
        { -240, true, true },
        { -247, true, false }, // 2.1e248 at the top holds, 6.75e250 does not
        { -260, false, false },
        { -308, false, false }, // 21e308 is no double
        { -323, false, false },
    };
    // The expected limits come from the margins in the comment above: for a, 20 + 5 % of 20 = 21,
    // then 5 % of the widened 22 is 1.1 below 0... with the widened span of 21, 5 % below 0 gives
    // -1.05. For m, 6500 + 250 = 6750, and 5 % of 5250 below 1500 gives 1237.5.
    const struct
    {
        QSharedPointer<MyChannel> channel;
        double lower;
        double upper;
    } channels[] = { { a, -1.05, 21 }, { m, 1237.5, 6750 } };

    QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);
    QAction* undo = window->findChild<QMenu*>(QStringLiteral("menuEdit"))->actions().value(0);
    ASSERT_TRUE(undo);
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    for (const auto& row : rows) {
        for (const auto& shown : channels) {
            // The same exponent can be taken for one channel and refused for the other, as 283 and
            // -247 show.
            const bool taken = shown.channel == a ? row.takenForA : row.takenForM;
            SCOPED_TRACE(QStringLiteral("exponent %1 for %2")
                             .arg(row.exponent)
                             .arg(shown.channel->getName())
                             .toStdString());
            select(shown.channel);
            MyAxis* axis = axisOf(shown.channel);
            ASSERT_TRUE(axis);
            // The exponent and range are read before the edit, so a refusal can be checked to
            // leave both exactly as they were.
            const int exponent = axis->getExponent();
            const QCPRange range = axis->range();
            const std::vector<double> values = curveValues(*plot, *shown.channel);
            const std::vector<double> samples = shown.channel->getArray();
            ASSERT_EQ(values.size(), samples.size());
            const int steps = stack->index();
            if (!taken)
                scriptedDialogs().answerMessage(
                    ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(),
                    QMessageBox::Ok);

            // A refused exponent raises the scripted box while this edit is handled, and the
            // events that follow let the refill run.
            cell(QStringLiteral("Exponent"))->setText(QString::number(row.exponent));
            QApplication::processEvents();

            QStringList boxes;
            for (const ScriptedDialogs::Request& request : scriptedDialogs().requests())
                boxes << request.informativeText;
            scriptedDialogs().verifyAndReset();
            if (!taken) {
                EXPECT_EQ(boxes,
                    QStringList { QStringLiteral(
                        "ERROR: Axis attribute Exponent %1 is out of range for this axis: its "
                        "values divided by 10^%1 are beyond what the plot can show")
                                      .arg(row.exponent) });
                EXPECT_EQ(stack->index(), steps);
                EXPECT_EQ(axis->getExponent(), exponent);
                // The range must be the same exact pair, not only close to the old one.
                EXPECT_EQ(axis->range(), range);
                EXPECT_EQ(curveValues(*plot, *shown.channel), values);
                continue;
            }
            EXPECT_EQ(boxes, QStringList());
            ASSERT_EQ(stack->index(), steps + 1);
            EXPECT_EQ(axis->getExponent(), row.exponent);
            const double power = std::pow(10.0, row.exponent);
            // The scaled range, multiplied back by 10^e, must give the automatic range. For e =
            // 250, the lower limit is -1.05e-250, which times 1e250 is -1.05.
            EXPECT_NEAR(axis->range().lower * power / shown.lower, 1.0, 1e-12);
            EXPECT_NEAR(axis->range().upper * power / shown.upper, 1.0, 1e-12);
            const std::vector<double> scaled = curveValues(*plot, *shown.channel);
            ASSERT_EQ(scaled.size(), samples.size());
            for (std::size_t k = 0; k < samples.size(); ++k) {
                // Every drawn value must be finite, and equal within rounding to its sample
                // divided by the power.
                EXPECT_TRUE(std::isfinite(scaled[k])) << k;
                EXPECT_PRED2(sameValue, scaled[k], samples[k] / power) << k;
            }

            undo->trigger();
            QApplication::processEvents();
            EXPECT_EQ(stack->index(), steps);
            // Undo restores the exponent captured before the edit, along with the exact curve
            // values.
            EXPECT_EQ(axis->getExponent(), exponent);
            EXPECT_EQ(curveValues(*plot, *shown.channel), values);
        }
    }
}

// A value the axes cannot read, or one that is no finite number, is refused as a channel name in
// use is: a box says why, no step is left, the value stays. An empty default limit is none; empty
// elsewhere is no number. A value taken is one step, which Undo takes back.
TEST_F(PropertyTable, AnAxisValueThatIsNoNumberIsRefused)
{
    select(a);
    MyAxis* axis = axisOf(a);
    auto* time = qobject_cast<XAxis*>(plot->xAxis);
    ASSERT_TRUE(axis && time);
    QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);
    // The first two Edit actions are expected to be Undo and Redo; their standard shortcuts
    // confirm which is which.
    const QList<QAction*> edit =
        window->findChild<QMenu*>(QStringLiteral("menuEdit"))->actions();
    QAction* undo = edit.value(0);
    QAction* redo = edit.value(1);
    ASSERT_TRUE(undo && redo);
    ASSERT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    ASSERT_EQ(redo->shortcut(), QKeySequence(QKeySequence::Redo));
    const QtMessageHandler previous = qInstallMessageHandler(ScopelixMessageHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    // NaN stands for "no default limit", which is what an empty default cell is taken as.
    const double none = qQNaN();
    const struct
    {
        bool onTime; // the time axis, else the value axis of a
        const char* name;
        QString text;
        // The refusal text follows "ERROR: Axis attribute <name> "; a null refusal means the value
        // is taken.
        const char* refusal; // after "<name> "; taken when null
        // Reads the current value on the axis, so it can be compared before and after the edit,
        // Undo and Redo.
        std::function<double()> now;
        double taken;
    } rows[] = {
        { false, "Upper", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return axis->range().upper; }, 0 },
        { false, "Upper", QString(), "\"\" is no number", [&] { return axis->range().upper; }, 0 },
        { false, "Upper", QStringLiteral("inf"), "\"inf\" is no finite number",
            [&] { return axis->range().upper; }, 0 },
        { false, "Upper", QStringLiteral("75"), nullptr, [&] { return axis->range().upper; }, 75 },
        { false, "Lower", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return axis->range().lower; }, 0 },
        { false, "Lower", QString(), "\"\" is no number", [&] { return axis->range().lower; }, 0 },
        { false, "Lower", QStringLiteral("-inf"), "\"-inf\" is no finite number",
            [&] { return axis->range().lower; }, 0 },
        { false, "Lower", QStringLiteral("nan"), "\"nan\" is no finite number",
            [&] { return axis->range().lower; }, 0 },
        { false, "Lower", QStringLiteral("-5"), nullptr, [&] { return axis->range().lower; }, -5 },
        { false, "Exponent", QStringLiteral("abc"), "\"abc\" is no whole number",
            [&] { return double(axis->getExponent()); }, 0 },
        { false, "Exponent", QString(), "\"\" is no whole number",
            [&] { return double(axis->getExponent()); }, 0 },
        { false, "Exponent", QStringLiteral("2.5"), "\"2.5\" is no whole number",
            [&] { return double(axis->getExponent()); }, 0 },
        { false, "Exponent", QStringLiteral("2"), nullptr,
            [&] { return double(axis->getExponent()); }, 2 },
        { false, "Default upper", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return axis->getDefMax(); }, 0 },
        { false, "Default upper", QStringLiteral("inf"), "\"inf\" is no finite number",
            [&] { return axis->getDefMax(); }, 0 },
        { false, "Default upper", QStringLiteral("nan"), "\"nan\" is no finite number",
            [&] { return axis->getDefMax(); }, 0 },
        { false, "Default upper", QStringLiteral("30"), nullptr, [&] { return axis->getDefMax(); },
            30 },
        { false, "Default upper", QString(), nullptr, [&] { return axis->getDefMax(); }, none },
        { false, "Default lower", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return axis->getDefMin(); }, 0 },
        { false, "Default lower", QStringLiteral("-inf"), "\"-inf\" is no finite number",
            [&] { return axis->getDefMin(); }, 0 },
        { false, "Default lower", QStringLiteral("-30"), nullptr, [&] { return axis->getDefMin(); },
            -30 },
        { false, "Default lower", QString(), nullptr, [&] { return axis->getDefMin(); }, none },
        { true, "Upper", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return time->range().upper; }, 0 },
        { true, "Upper", QString(), "\"\" is no number", [&] { return time->range().upper; }, 0 },
        { true, "Upper", QStringLiteral("inf"), "\"inf\" is no finite number",
            [&] { return time->range().upper; }, 0 },
        { true, "Upper", QStringLiteral("0.75"), nullptr, [&] { return time->range().upper; },
            0.75 },
        { true, "Lower", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return time->range().lower; }, 0 },
        { true, "Lower", QStringLiteral("nan"), "\"nan\" is no finite number",
            [&] { return time->range().lower; }, 0 },
        { true, "Lower", QStringLiteral("0.25"), nullptr, [&] { return time->range().lower; },
            0.25 },
        { true, "Default upper", QStringLiteral("abc"), "\"abc\" is no number",
            [&] { return time->getDefMax(); }, 0 },
        { true, "Default upper", QStringLiteral("-inf"), "\"-inf\" is no finite number",
            [&] { return time->getDefMax(); }, 0 },
        { true, "Default upper", QStringLiteral("0.5"), nullptr, [&] { return time->getDefMax(); },
            0.5 },
        { true, "Default upper", QString(), nullptr, [&] { return time->getDefMax(); }, none },
    };
    for (const auto& row : rows) {
        const QString name = QLatin1String(row.name);
        const QLatin1String axisName(row.onTime ? "time axis" : "value axis");
        SCOPED_TRACE(QStringLiteral("%1 %2 \"%3\"").arg(axisName, name, row.text).toStdString());
        // Every row is selected again, so the table has been refilled and the cell shows the value
        // as it is now.
        if (row.onTime)
            controller()->axisSelectionChanged(time);
        else
            select(a);
        QApplication::processEvents();
        ASSERT_TRUE(cell(name));
        ASSERT_TRUE(cell(name)->isEditable());
        const QString shown = cell(name)->text();
        // An edit equal to the shown text is not sent at all, so each row has to change the text
        // to test anything.
        ASSERT_NE(shown, row.text) << "an edit that changes nothing is not sent";
        const double before = row.now();
        const int steps = stack->index();
        const QString undoText = stack->undoText();
        // Only a refused value raises the box; an answer scripted for a taken one would be left
        // unused and fail verifyAndReset.
        if (row.refusal)
            scriptedDialogs().answerMessage(
                ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(),
                QMessageBox::Ok);

        cell(name)->setText(row.text);
        QApplication::processEvents();

        QStringList boxes;
        for (const ScriptedDialogs::Request& request : scriptedDialogs().requests())
            boxes << request.informativeText;
        scriptedDialogs().verifyAndReset();
        if (row.refusal) {
            EXPECT_EQ(boxes,
                QStringList { QStringLiteral("ERROR: Axis attribute ") + name + QLatin1Char(' ')
                    + QLatin1String(row.refusal) });
            EXPECT_EQ(stack->index(), steps);
            EXPECT_EQ(stack->undoText(), undoText);
            EXPECT_PRED2(sameValue, row.now(), before);
            // A refused value is taken out of the cell, which shows the earlier text again.
            EXPECT_EQ(cell(name)->text(), shown);
        } else {
            EXPECT_EQ(boxes, QStringList());
            EXPECT_EQ(stack->index(), steps + 1);
            // A taken value names its axis kind, the attribute and the text as typed, for example
            // "Change Y-Axis Upper to 75".
            EXPECT_EQ(stack->undoText(),
                QStringLiteral("Change %1 %2 to %3")
                    .arg(QLatin1String(row.onTime ? "X-Axis" : "Y-Axis"), name, row.text));
            // For an empty default limit, sameValue compares NaN with NaN.
            EXPECT_PRED2(sameValue, row.now(), row.taken);
            // Undo gives back what was there, a default limit that was none too; Redo takes the
            // value again.
            undo->trigger();
            QApplication::processEvents();
            EXPECT_PRED2(sameValue, row.now(), before);
            redo->trigger();
            QApplication::processEvents();
            EXPECT_PRED2(sameValue, row.now(), row.taken);
            EXPECT_EQ(stack->index(), steps + 1);
        }
    }
}

TEST_F(PropertyTable, OnlyTheUsersChangesReachTheController)
{
    select(a);
    const int axis = axisOf(a)->getId();
    const int id = a->getId();
    struct Case
    {
        const char* what;
        std::function<void()> act;
        QStringList sent;
    };
    // The cases cover text and check-state changes that are sent, a change of another role, a
    // value announced again unchanged, the read-only point count, and a change the controller
    // writes in place, none of which is sent.
    const std::vector<Case> cases {
        { "a new unit", [&] { cell(QStringLiteral("Unit"))->setText(QStringLiteral("V")); },
            { edit(axis, id, "Channel", "Unit", QStringLiteral("V")) } },
        { "ticking Logarithmic",
            [&] { cell(QStringLiteral("Logarithmic"))->setCheckState(Qt::Checked); },
            { edit(axis, id, "YAxis", "Logarithmic", QStringLiteral("true")) } },
        { "unticking it", [&] { cell(QStringLiteral("Logarithmic"))->setCheckState(Qt::Unchecked); },
            { edit(axis, id, "YAxis", "Logarithmic", QStringLiteral("false")) } },
        { "another role of a cell whose text is its reference",
            [&] { cell(QStringLiteral("Unit"))->setForeground(QColor(Qt::red)); }, {} },
        { "the value as it was shown, announced again",
            [&] { window->tableItemChanged(cell(QStringLiteral("Upper"))); }, {} },
        { "the point count", [&] { cell(QStringLiteral("Data"))->setText(QStringLiteral("3 Points")); },
            {} },
        { "a change the controller announces in place",
            [&] { window->tableDataChanged(QStringLiteral("Upper"), QStringLiteral("17")); }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own capture, so only its own edits are compared.
        MessageCapture log;
        c.act();
        EXPECT_EQ(sentEdits(log), c.sent);
    }
    EXPECT_EQ(cell(QStringLiteral("Unit"))->text(), QStringLiteral("V"));
    // Ticking and then unticking "Logarithmic" leave the axis linear.
    EXPECT_EQ(cell(QStringLiteral("Logarithmic"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(axisOf(a)->scaleType(), QCPAxis::stLinear);
}

TEST_F(PropertyTable, AZoomMakesUpperReadOnlyUntilTheNextRefill)
{
    select(a);
    MyAxis* axis = axisOf(a);
    const QString shownUpper = cell(QStringLiteral("Upper"))->text();
    ASSERT_TRUE(cell(QStringLiteral("Upper"))->isEditable());
    // A zoom arrives as a range change from the controller and is written into the cells in place,
    // without a refill.
    controller()->axisRangeChanged(plot, axis, QCPRange(-3, 123.25));
    EXPECT_EQ(cell(QStringLiteral("Upper"))->text(), g15(123.25));
    EXPECT_EQ(cell(QStringLiteral("Lower"))->text(), g15(-3));
    // Upper and Lower stay read-only until the table is refilled.
    EXPECT_FALSE(cell(QStringLiteral("Upper"))->isEditable());
    EXPECT_FALSE(cell(QStringLiteral("Lower"))->isEditable());
    // The reference and the tool tip stay as they were shown.
    EXPECT_EQ(cell(QStringLiteral("Upper"), 3)->text(), shownUpper);
    EXPECT_EQ(cell(QStringLiteral("Upper"))->toolTip(), shownUpper);
    // A new selection refills the table and makes Upper editable again.
    select(a);
    EXPECT_TRUE(cell(QStringLiteral("Upper"))->isEditable());
}

TEST_F(PropertyTable, ColourButtons)
{
    select(a);
    const QColor initial = a->getColor();
    const int axis = axisOf(a)->getId();
    struct Case
    {
        const char* what;
        QColor answer;
        QStringList sent;
    };
    // An invalid QColor answers the dialog as cancelled. Neither a cancel nor the same colour is
    // sent; only a new colour gives one edit, written as "#rrggbb".
    const Case cases[] = {
        { "cancelled", QColor(), {} },
        { "the same colour", initial, {} },
        { "a new colour", QColor(1, 0xab, 0xcd),
            { edit(axis, a->getId(), "Channel", "Color", QStringLiteral("#01abcd")) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Answers the next colour dialog with this case's colour.
        scriptedDialogs().answerColor(QString(), c.answer);
        auto* button = qobject_cast<QPushButton*>(
            table()->indexWidget(cell(QStringLiteral("Color"))->index()));
        ASSERT_NE(button, nullptr);
        MessageCapture log;
        button->click();
        EXPECT_EQ(sentEdits(log), c.sent);
        ASSERT_FALSE(scriptedDialogs().requests().empty());
        // The dialog starts from the channel's colour. That colour stays initial for all three
        // cases because only the last one changes it.
        EXPECT_EQ(scriptedDialogs().requests().back().initialColor, initial);
        EXPECT_EQ(scriptedDialogs().requests().back().parent, window.get());
        // No scripted answer is left over, so the dialog opened exactly once.
        EXPECT_EQ(scriptedDialogs().pending(), 0);
    }
    EXPECT_EQ(a->getColor(), QColor(1, 0xab, 0xcd));
    EXPECT_EQ(cell(QStringLiteral("Color"))->text(), QStringLiteral("#01abcd"));
    // Opening the dialog sets QColorDialog's first nine custom colours to this palette.
    const QColor palette[] = { QColor(255, 63, 63), QColor(0, 200, 0), QColor(63, 63, 255),
        QColor(0, 200, 200), QColor(255, 0, 255), QColor(255, 127, 0), QColor(127, 255, 127),
        QColor(127, 0, 255), QColor(255, 127, 255) };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(QColorDialog::customColor(i), palette[i]) << i;

    // Without a "PlotID" row the button opens nothing (the script would fail on a dialog).
    scriptedDialogs().verifyAndReset();
    prepare({ { QStringLiteral("Color"), QStringLiteral("#ff0000"), QStringLiteral("Channel") } });
    auto* button =
        qobject_cast<QPushButton*>(table()->indexWidget(cell(QStringLiteral("Color"))->index()));
    ASSERT_NE(button, nullptr);
    MessageCapture log;
    button->click();
    EXPECT_TRUE(scriptedDialogs().requests().empty());
    EXPECT_TRUE(sentEdits(log).isEmpty());
}

TEST_F(PropertyTable, ReturnCommitsWhileTheRefillReplacesTheEditor)
{
    select(a);
    // A QPointer shows whether the first editor has been deleted.
    const QPointer<FunctionEdit> first = formulaEditor();
    ASSERT_TRUE(first);
    first->setFocus();
    // With the text selected, typing replaces the whole formula.
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("a*3"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasChanged());
    MessageCapture log;
    // The commit's own calculate is still on the stack while the controller refills the table.
    QTest::keyClick(first, Qt::Key_Return);
    // The logged call carries the channel's id and the new formula, joined as "id|formula".
    EXPECT_EQ(sentFormulas(log), QStringList { QString::number(a->getId()) + QStringLiteral("|a*3") });
    EXPECT_EQ(a->getFunction(), QStringLiteral("a*3"));
    // The refill placed a new editor, which holds the committed text and has no pending change.
    FunctionEdit* second = formulaEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->toPlainText(), QStringLiteral("a*3"));
    EXPECT_FALSE(second->hasChanged());
    // Running the deferred deletes shows that the old editor was only scheduled for deletion, not
    // deleted while its own handler was still running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Leaving the editor commits as well; a popup over it does not.
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral("a*4"));
    log.clear();
    // A focus loss to a popup, such as the editor's own menu, keeps the typed text pending.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(second, &popup);
    EXPECT_TRUE(sentFormulas(log).isEmpty());
    // Any other focus loss commits the pending formula.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(second, &out);
    EXPECT_EQ(sentFormulas(log), QStringList { QString::number(a->getId()) + QStringLiteral("|a*4") });
    EXPECT_EQ(a->getFunction(), QStringLiteral("a*4"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PropertyTable, APendingFormulaGoesToItsOwnChannel)
{
    select(a);
    FunctionEdit* editor = formulaEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("a+5"));
    MessageCapture log;
    // Selecting m refills the table, and the text typed into a's editor is committed to a, not to
    // m.
    select(m);
    EXPECT_EQ(sentFormulas(log), QStringList { QString::number(a->getId()) + QStringLiteral("|a+5") });
    EXPECT_EQ(a->getFunction(), QStringLiteral("a+5"));
    EXPECT_EQ(m->getFunction(), QString());
    EXPECT_EQ(cell(QStringLiteral("ID"))->text(), QString::number(m->getId()));
    ASSERT_NE(formulaEditor(), nullptr);
    // m has no formula, so its editor shows its name.
    EXPECT_EQ(formulaEditor()->toPlainText(), QStringLiteral("m"));

    // Unchanged, nothing is sent.
    log.clear();
    // The editor was refilled and not changed, so selecting again sends no formula.
    select(a);
    EXPECT_TRUE(sentFormulas(log).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PropertyTable, FormulaMenuOnThePropertyEditor)
{
    select(a);
    FunctionEdit* editor = formulaEditor();
    ASSERT_NE(editor, nullptr);
    QStringList topTexts;
    // The callback records the menu's top-level texts and triggers the first entry of the
    // trigonometric submenu; it returns whether it found that entry.
    scriptedDialogs().answerMenu(QString(), QStringLiteral("Remove function"), [&](QMenu& menu) {
        QAction* sine = nullptr;
        for (QAction* action : menu.actions()) {
            topTexts << action->text();
            if (action->menu() && action->text() == QLatin1String("Add trigonometric functions"))
                sine = action->menu()->actions().value(0);
        }
        if (sine)
            sine->trigger();
        return sine;
    });
    const QPoint point = editor->viewport()->rect().center();
    // The event's position is in viewport coordinates, and its global position is mapped from the
    // same point.
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, point, editor->viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor->viewport(), &event);
    // The menu waits for its choice from the event loop, not inside the editor's handling.
    QCoreApplication::processEvents();
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    EXPECT_TRUE(topTexts.contains(QStringLiteral("Add function: Integrate")));
    EXPECT_TRUE(topTexts.contains(QStringLiteral("Remove function")));
    // Rewritten, not yet applied.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("sin(a)"));
    EXPECT_EQ(a->getFunction(), QString());
    // Return commits the rewritten formula to the channel.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(a->getFunction(), QStringLiteral("sin(a)"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PropertyTable, RightClickOpensTheChannelMenuOfTheIdRow)
{
    select(a);
    // Any row: the menu is the one of the table's channel.
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(a->getName()), QString());
    click(rowOf(QStringLiteral("Unit")), Qt::RightButton);
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    scriptedDialogs().verifyAndReset();

    // Other buttons, or a table without "ID": no menu (the script fails on one).
    click(rowOf(QStringLiteral("Unit")), Qt::LeftButton);
    // Selecting only the axis gives a table with no ID row.
    controller()->axisSelectionChanged(axisOf(a));
    ASSERT_LT(rowOf(QStringLiteral("ID")), 0);
    click(rowOf(QStringLiteral("Upper")), Qt::RightButton);
    EXPECT_TRUE(scriptedDialogs().requests().empty());

    // The buttons come from the window's input state, whatever the press itself says.
    select(a);
    const QModelIndex unit = cell(QStringLiteral("Unit"), 0)->index();
    Qt::MouseButtons held = Qt::LeftButton;
    // The window reads the held buttons from this source and not from the press. Left alone opens
    // nothing; left and right together open the menu.
    window->setInputStateSource([&held] { return MainWindow::InputState { {}, held }; });
    window->tablePressed(unit);
    EXPECT_TRUE(scriptedDialogs().requests().empty());
    held = Qt::LeftButton | Qt::RightButton;
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(a->getName()), QString());
    window->tablePressed(unit);
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    // An empty source puts the window back on its own input state.
    window->setInputStateSource({});
}

TEST_F(PropertyTable, CursorTableHeader)
{
    QTableView* cursors = panel<CursorPanel>(*window)->table();
    QStandardItemModel* rows = child<QStandardItemModel>(*window, "cursorModel");
    // A cursor model without rows leaves the header as it is.
    rows->removeRows(0, rows->rowCount());
    rows->setHorizontalHeaderLabels({ QStringLiteral("k"), QStringLiteral("n"),
        QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("d") });
    window->cursorModelChanged();
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("n"));

    // Placing a cursor and moving it fills the cursor model, which sets the header.
    plot->setPlotCursor(0, QPoint(plot->axisRect()->center()));
    plot->movePlotCursorTo(0, 2);
    QApplication::processEvents();
    ASSERT_GT(rows->rowCount(), 0);
    QStringList headers;
    for (int column = 1; column < 5; ++column)
        headers << rows->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
        (QStringList { QStringLiteral("I/O"), QStringLiteral("Cursor1"), QStringLiteral("Cursor2"),
            QStringLiteral("Difference") }));
    EXPECT_TRUE(cursors->isColumnHidden(0));
    EXPECT_NE(qobject_cast<IODelegate*>(cursors->itemDelegateForColumn(1)), nullptr);
    QHeaderView* header = cursors->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
    // Column 1 stretches, and every section is at least 100 pixels wide.
    EXPECT_EQ(header->minimumSectionSize(), 100);
    // Fixed widths, fitted to the contents at each refill.
    for (int column = 2; column < 5; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Fixed);
        const int fitted = header->sectionSize(column);
        EXPECT_GE(fitted, header->sectionSizeHint(column));
        // The column is shrunk to 3 pixels; a refill sets it back to the width fitted to its
        // contents.
        header->resizeSection(column, 3);
        window->cursorModelChanged();
        EXPECT_EQ(header->sectionSize(column), fitted);
    }
}

TEST_F(PropertyTable, LeftClickOnAnIOShowsItsAttributesThenItsSources)
{
    // made keeps ownership of the source for the fixture; the flags are set before the source is
    // opened.
    auto* ranked = new RankedSource(QStringLiteral("ranked"));
    ranked->setIOs(ScriptedSource::ramps({ QStringLiteral("x") }, 5));
    ranked->deleteOnClose = true;
    ranked->namedByPath = true;
    made.emplace_back(ranked);
    // The factory returns the same source for any path, so opening the file below gives back this
    // object.
    controller()->setSourceFactory([ranked](const QString&) -> DataSource* { return ranked; });
    expectBusyDialog();
    DataSource* opened = controller()->showSourceProgress(write(QStringLiteral("r.ranked"), "x"), false, false);
    ASSERT_EQ(opened, ranked);
    scriptedDialogs().verifyAndReset();
    const QSharedPointer<MyIO> io = ranked->getIO(QStringLiteral("x"));
    ASSERT_TRUE(io);

    // The expected rows by a second way: the order numbers from high to low, and for each the
    // attributes that have it in the order they were collected.
    struct Collected
    {
        int order;
        QString row;
    };
    std::vector<Collected> collected;
    // Order numbers sorted from high to low, each kept once.
    std::set<int, std::greater<int>> orders;
    // Doubles are formatted with g15 as the table writes them. Every row is read-only, and each
    // attribute is deleted because getAttributes hands over new objects.
    const auto take = [&](const std::vector<BaseAttribute*>& attributes, const char* kind) {
        for (BaseAttribute* attribute : attributes) {
            const QVariant value = attribute->getValue();
            const QString text =
                value.userType() == QMetaType::Double ? g15(value.toDouble()) : value.toString();
            collected.push_back({ attribute->getOrderNum(),
                attribute->getName() + QLatin1Char('|') + text + QLatin1Char('|')
                    + QLatin1String(kind) + QLatin1String("|false") });
            orders.insert(attribute->getOrderNum());
            delete attribute;
        }
    };
    // The IO's attributes are collected before the source's, so at an equal order number the IO's
    // rows are expected first.
    take(io->getAttributes(), "IO");
    take(ranked->getAttributes(), "Source");
    QStringList expected;
    // Within each order number, entries keep the order in which they were collected.
    for (int order : orders) {
        for (const Collected& entry : collected) {
            if (entry.order == order)
                expected << entry.row;
        }
    }
    // Ties at 0 and -4 between the IO's rows and the source's.
    ASSERT_EQ(orders.size(), 4u);

    // The IO's item and its source's, as the view shows them.
    const auto* proxy =
        qobject_cast<QSortFilterProxyModel*>(panel<IOTreePanel>(*window)->view()->model());
    ASSERT_NE(proxy, nullptr);
    QStandardItem* ioItem = nullptr;
    QStandardItem* top = nullptr;
    // Walks the tree recursively and finds the item whose UserRole + 1 data holds a weak pointer
    // to this IO.
    const std::function<void(QStandardItem*)> find = [&](QStandardItem* item) {
        if (item->data(Qt::UserRole + 1).value<QWeakPointer<MyIO>>().toStrongRef() == io)
            ioItem = item;
        for (int child = 0; child < item->rowCount(); ++child)
            find(item->child(child));
    };
    QStandardItemModel* tree = child<QStandardItemModel>(*window, "treeModel");
    for (int row = 0; row < tree->rowCount(); ++row) {
        QStandardItem* candidate = tree->item(row);
        // The source's top-level item carries the source's name.
        if (candidate->text() == ranked->getName()) {
            top = candidate;
            find(candidate);
        }
    }
    ASSERT_TRUE(ioItem && top);

    select(a);
    // The table first shows a source other than ranked, so the click below has to change it.
    const QString sourceOfTable = cell(QStringLiteral("Source"))->text();
    // The release slot is called directly, with the proxy index and the left button.
    window->on_treeViewIOs_released(proxy->mapFromSource(ioItem->index()), Qt::LeftButton);
    EXPECT_EQ(tableRows(model()), expected);
    for (int row = 0; row < model()->rowCount(); ++row) {
        EXPECT_FALSE(model()->item(row, 0)->isEditable());
        EXPECT_EQ(model()->item(row, 3)->text(), model()->item(row, 1)->text());
    }
    // An IO table has no Function row, so there is no formula editor.
    EXPECT_EQ(formulaEditor(), nullptr);
    EXPECT_NE(sourceOfTable, ranked->getName());

    // The same through the tree view's own press and release.
    select(a);
    ASSERT_NE(tableRows(model()), expected);
    CustomTreeView* view = panel<IOTreePanel>(*window)->view();
    // Expanding makes the IO item visible, so it has a rect to click on.
    view->expandAll();
    const QModelIndex shownIO = proxy->mapFromSource(ioItem->index());
    view->scrollTo(shownIO);
    const QPoint at = view->visualRect(shownIO).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(tableRows(model()), expected);

    // A left click on the source item leaves the table as it is.
    const QStringList shown = tableRows(model());
    // A left click on the source item leaves the table alone and opens no dialog.
    window->on_treeViewIOs_released(proxy->mapFromSource(top->index()), Qt::LeftButton);
    EXPECT_EQ(tableRows(model()), shown);
    EXPECT_TRUE(scriptedDialogs().requests().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text of a colour cell stands out from its swatch, drawn as the view draws it: the pixel
// of the cell farthest in grey level from the swatch is far from it. Measured on the picture,
// not on the colour the table chose.
TEST_F(PropertyTable, ColourTextStandsOutFromItsSwatch)
{
    // Returns the largest grey-level difference between any pixel of the cell and the swatch
    // colour, or -1 if the row is missing.
    const auto contrastOfCell = [this](const QString& name) {
        const QStandardItem* value = cell(name);
        if (!value) {
            ADD_FAILURE() << "no row " << name.toStdString();
            return -1;
        }
        const QColor swatch(value->text());
        table()->viewport()->repaint();
        // The 2-pixel inset keeps the grid line and the cell border out of the measurement.
        const QRect area = table()->visualRect(value->index()).adjusted(2, 2, -2, -2);
        const QImage picture = table()->viewport()->grab(area).toImage();
        int farthest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                farthest =
                    std::max(farthest, std::abs(qGray(picture.pixel(x, y)) - qGray(swatch.rgb())));
        }
        return farthest;
    };
    struct Row
    {
        const char* name;
        const char* colour;
    };
    const Row rows[] = {
        { "black", "#000000" },
        { "white", "#ffffff" },
        { "mid grey", "#808080" },
        { "pure blue, dark to the eye", "#0000ff" },
        { "yellow, light to the eye", "#ffff00" },
        { "dark red by name", "darkred" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepare({ { QStringLiteral("Color"), QLatin1String(row.colour), QStringLiteral("Channel") },
            { QStringLiteral("Axis Color"), QLatin1String(row.colour), QStringLiteral("YAxis") } });
        for (const char* name : { "Color", "Axis Color" })
            EXPECT_GE(contrastOfCell(QLatin1String(name)), 100) << name;
    }
    // A colour changed in place (the table is not refilled) turns its text as well.
    prepare({ { QStringLiteral("Color"), QStringLiteral("#ffffff"), QStringLiteral("Channel") } });
    {
        // As the controller writes it: no edit of the user's.
        const QSignalBlocker quiet(model());
        cell(QStringLiteral("Color"))->setText(QStringLiteral("#000000"));
    }
    // Announcing the update in place makes the window restyle the cell for its new colour.
    window->tableModelUpdated();
    EXPECT_GE(contrastOfCell(QStringLiteral("Color")), 100);
}

TEST_F(PropertyTable, PicturesOfTheTables)
{
    select(a);
    plot->setPlotCursor(0, QPoint(plot->axisRect()->center()));
    plot->movePlotCursorTo(0, 2);
    plot->setPlotCursor(1, QPoint(plot->axisRect()->center()));
    plot->movePlotCursorTo(1, 7);
    QApplication::processEvents();
    // Tool window 3 is the Properties window; its size is fixed so the saved pictures have the
    // same size.
    QWidget* properties = window->toolWindows().at(3);
    properties->resize(360, 560);
    const QImage picture = properties->grab().toImage();
    EXPECT_TRUE(picture.save(testOutputDir() + QStringLiteral("/property-table.png")));

    // The swatch shows through the colour button: the middle of the "Color" cell has its colour.
    const QRect colourCell = table()->visualRect(cell(QStringLiteral("Color"))->index());
    const QPoint middle = table()->viewport()->mapTo(properties, colourCell.center());
    // The grabbed picture is in device pixels, so the point is scaled by the picture's device
    // pixel ratio.
    EXPECT_EQ(picture.pixelColor(middle * picture.devicePixelRatio()), a->getColor());

    // Tool window 1 holds the cursor table. It is raised before it is grabbed.
    toolAreaOf(*window)->raiseToolWindow(window->toolWindows().at(1));
    QApplication::processEvents();
    QWidget* cursors = window->toolWindows().at(1);
    cursors->resize(560, 200);
    EXPECT_TRUE(cursors->grab().save(testOutputDir() + QStringLiteral("/cursor-table.png")));
}
