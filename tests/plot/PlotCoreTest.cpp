// The plot widget as built: axis rectangle, time axis, layers, cursor items, plot attributes,
// line width, and the dock that holds it.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"
#include "MyAxisRect.h"
#include "XAxis.h"

#include <QFocusEvent>
#include <QPixmap>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Walks the layers by index from 0 upward, so the list follows QCustomPlot's stacking order: the
// first name is the bottom layer and the last is the top one.
QStringList layerNames(const QCustomPlot& plot)
{
    QStringList names;
    for (int i = 0; i < plot.layerCount(); ++i)
        names << plot.layer(i)->name();
    return names;
}

// Linear search on the exact name. The first match wins, and its value is turned into text through
// QVariant. An absent name gives a marker string rather than an empty one, so an expectation shows
// which attribute was lost instead of matching an empty value by chance.
QString attributeValue(const std::vector<BaseAttribute*>& list, const QString& name)
{
    for (const BaseAttribute* attribute : list) {
        if (attribute->getName() == name)
            return attribute->getValue().toString();
    }
    return QStringLiteral("<missing>");
}

} // namespace

// The widget has exactly one axis rectangle, and it carries only the bottom time axis. The three
// other default axis pointers are null, so any value axis has to come from addAxis, as the later
// tests do, and never from yAxis.
TEST(PlotConstruction, AxisRectangleAndTimeAxisReplaceTheDefaults)
{
    PlotView view;
    MyCustomPlot* plot = view.plot;

    ASSERT_EQ(plot->axisRectCount(), 1);
    EXPECT_NE(qobject_cast<MyAxisRect*>(plot->axisRect()), nullptr);
    EXPECT_NE(qobject_cast<XAxis*>(plot->xAxis), nullptr);
    EXPECT_EQ(plot->axisRect()->axes(QCPAxis::atBottom), QList<QCPAxis*> { plot->xAxis });
    EXPECT_TRUE(plot->axisRect()->axes(QCPAxis::atLeft).isEmpty());
    EXPECT_TRUE(plot->axisRect()->axes(QCPAxis::atTop).isEmpty());
    EXPECT_TRUE(plot->axisRect()->axes(QCPAxis::atRight).isEmpty());
    EXPECT_EQ(plot->yAxis, nullptr);
    EXPECT_EQ(plot->xAxis2, nullptr);
    EXPECT_EQ(plot->yAxis2, nullptr);
    EXPECT_EQ(plot->getDock(), view.dock.get());
    EXPECT_TRUE(plot->acceptDrops());
    EXPECT_TRUE(plot->hasMouseTracking());
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iSelectItems));
}

TEST(PlotConstruction, LayersEndWithSelectedCursorsOverlay)
{
    PlotView view;
    const QStringList names = layerNames(*view.plot);
    ASSERT_GE(names.size(), 3);
    // mid takes the last three names, and those are the top of the stack, so "overlay" is drawn
    // above everything else.
    EXPECT_EQ(names.mid(names.size() - 3),
        (QStringList {
            QStringLiteral("selected"), QStringLiteral("cursors"), QStringLiteral("overlay") }));
    // The view's own "front" lies directly above "main".
    EXPECT_EQ(names.indexOf(QStringLiteral("front")), names.indexOf(QStringLiteral("main")) + 1);

    // A plot built straight on a dock, without PlotView, shows the state that construction alone
    // leaves.
    MyDockWidget dock(QStringLiteral("bare"));
    MyCustomPlot bare(&dock);
    EXPECT_EQ(bare.currentLayer()->name(), QStringLiteral("main"));
    // The buffered layers have their own paint buffers, so they can be redrawn without repainting
    // the logical layers below them.
    EXPECT_EQ(bare.layer(QStringLiteral("cursors"))->mode(), QCPLayer::lmBuffered);
    EXPECT_EQ(bare.layer(QStringLiteral("overlay"))->mode(), QCPLayer::lmBuffered);
    EXPECT_EQ(bare.layer(QStringLiteral("selected"))->mode(), QCPLayer::lmLogical);
    EXPECT_EQ(bare.layer(QStringLiteral("main"))->mode(), QCPLayer::lmLogical);
}

// The two cursors are stored as four consecutive items each, always in the order line, arrow,
// label, tracer. Item k of cursor c is at index c * 4 + k, so cursor 1's tracer is item 7. All of
// them start hidden.
TEST(PlotConstruction, EightHiddenCursorItems)
{
    PlotView view;
    MyCustomPlot* plot = view.plot;
    ASSERT_EQ(plot->itemCount(), 8);
    for (int cursor = 0; cursor < 2; ++cursor) {
        SCOPED_TRACE(cursor);
        auto* line = qobject_cast<QCPItemLine*>(plot->item(cursor * 4));
        auto* arrow = qobject_cast<QCPItemLine*>(plot->item(cursor * 4 + 1));
        auto* label = qobject_cast<QCPItemText*>(plot->item(cursor * 4 + 2));
        auto* tracer = qobject_cast<QCPItemTracer*>(plot->item(cursor * 4 + 3));
        ASSERT_TRUE(line && arrow && label && tracer);
        for (QCPAbstractItem* item :
            std::initializer_list<QCPAbstractItem*> { line, arrow, label, tracer })
            EXPECT_FALSE(item->visible());

        // The tracer stays on "main" while its line, arrow and label sit on the buffered "cursors"
        // layer.
        EXPECT_EQ(line->layer()->name(), QStringLiteral("cursors"));
        EXPECT_EQ(arrow->layer()->name(), QStringLiteral("cursors"));
        EXPECT_EQ(label->layer()->name(), QStringLiteral("cursors"));
        EXPECT_EQ(tracer->layer()->name(), QStringLiteral("main"));
        // Only the line can be selected, so a click picks a cursor through its line alone.
        EXPECT_TRUE(line->selectable());
        EXPECT_FALSE(arrow->selectable());
        EXPECT_FALSE(label->selectable());
        EXPECT_FALSE(tracer->selectable());

        // The line spans the whole widget height at a time on the time axis.
        EXPECT_EQ(line->start->typeX(), QCPItemPosition::ptPlotCoords);
        // In viewport-ratio units a y of 1.0 is the bottom edge of the whole widget.
        EXPECT_EQ(line->start->typeY(), QCPItemPosition::ptViewportRatio);
        EXPECT_EQ(line->end->coords(), QPointF(0, 1.0));
        // The tracer sits on the bottom edge of the axis rectangle.
        EXPECT_EQ(tracer->position->typeY(), QCPItemPosition::ptAxisRectRatio);
        // In axis-rectangle-ratio units a y of 1.0 is the bottom edge of the rectangle. Only the y
        // type is checked here.
        EXPECT_EQ(tracer->position->coords(), QPointF(0, 1.0));
        // The arrow points left at the tracer from 15 pixels to its right; the label hangs on
        // the arrow's start.
        EXPECT_EQ(arrow->end->parentAnchor(), tracer->position);
        EXPECT_EQ(arrow->start->parentAnchor(), arrow->end);
        EXPECT_EQ(arrow->start->coords(), QPointF(15, 0));
        EXPECT_EQ(arrow->head().style(), QCPLineEnding::esSpikeArrow);
        EXPECT_EQ(label->position->parentAnchor(), arrow->start);
        // Left alignment with vertical centring makes the text run rightward from the arrow's
        // tail.
        EXPECT_EQ(label->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
        // Black matches the default background, and the label brush follows the background colour,
        // as BackgroundInvertsAxisAndCursorColoursOfTheSameText shows.
        EXPECT_EQ(label->brush(), QBrush(Qt::black));
    }
}

TEST(PlotConstruction, IdsCountUpAndAreNeverReused)
{
    // The counter is read before any plot of this test exists. Each new plot takes the current
    // value, and the counter then moves on by one.
    const int first = MyCustomPlot::maxId;
    auto a = std::make_unique<PlotView>();
    auto b = std::make_unique<PlotView>();
    EXPECT_EQ(a->plot->getId(), first);
    EXPECT_EQ(b->plot->getId(), first + 1);
    // Destroying the first plot frees nothing, so the third plot gets first + 2 and not first.
    a.reset();
    PlotView c;
    EXPECT_EQ(c.plot->getId(), first + 2);
}

TEST(PlotConstruction, ZoomPointerResourceIsThere)
{
    PlotView view; // registers the program resources
    const QPixmap magnify(QStringLiteral(":magnify.cur"));
    // A resource that fails to load gives a null pixmap. The ASSERT stops the test there, before
    // the pixel reads.
    ASSERT_FALSE(magnify.isNull());
    EXPECT_EQ(magnify.size(), QSize(32, 32));
    // The hot spot (9, 9) lies in the glass, the pointer's corner outside the drawing.
    const QImage image = magnify.toImage();
    EXPECT_GT(qAlpha(image.pixel(9, 9)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0);
}

// Only the exact markers " - Histogram" and " - Fourier", in that case, set the flags. A
// lower-case marker or a leading "Fourier of" leaves both flags false.
TEST(PlotKind, ReadFromTheDockTitle)
{
    struct Row
    {
        const char* title;
        bool histogram;
        bool fourier;
    };
    const Row rows[] = {
        { "run.pad", false, false },
        { "run.pad - Histogram", true, false },
        { "run.pad - Fourier", false, true },
        { "run.pad - histogram", false, false },
        { "Fourier of run.pad", false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        PlotView view(QString::fromLatin1(row.title));
        EXPECT_EQ(view.plot->isHistogram(), row.histogram);
        EXPECT_EQ(view.plot->isFourier(), row.fourier);
    }
}

// Each call to getAttributes builds new objects, in the order background, axis, cursor. Two calls
// never share a pointer, which the loop checks item by item.
TEST(PlotAttributes, FreshCopiesInOrder)
{
    PlotView view;
    const AttributeList first(view.plot->getAttributes());
    const AttributeList second(view.plot->getAttributes());
    EXPECT_EQ(first.describe(),
        (QStringList { QStringLiteral("Background Color|true|-2|#000000"),
            QStringLiteral("Axis Color|true|-3|#ffffff"),
            QStringLiteral("Cursor Color|true|-3|#ffff00") }));
    for (size_t i = 0; i < first.items.size(); ++i)
        EXPECT_NE(first.items[i], second.items[i]);
}

// Setting the background inverts each colour whose text equals the new background text, one
// channel at a time as 255 - x. For #ffff00 only the cursor matches, giving #0000ff. For #102030
// both match, and 0x10, 0x20, 0x30 become 0xef, 0xdf, 0xcf. #FFFFFF differs in case from #ffffff,
// so nothing changes.
TEST(PlotAttributes, BackgroundInvertsAxisAndCursorColoursOfTheSameText)
{
    struct Row
    {
        const char* background;
        const char* axisBefore;
        const char* cursorBefore;
        const char* axisAfter;
        const char* cursorAfter;
    };
    const Row rows[] = {
        // Only the exact text counts.
        { "#ffffff", "#ffffff", "#ffff00", "#000000", "#ffff00" },
        { "#FFFFFF", "#ffffff", "#ffff00", "#ffffff", "#ffff00" },
        { "#ffff00", "#ffffff", "#ffff00", "#ffffff", "#0000ff" },
        { "#102030", "#102030", "#102030", "#efdfcf", "#efdfcf" },
        { "#000000", "#ffffff", "#ffff00", "#ffffff", "#ffff00" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.background);
        PlotView view;
        MyCustomPlot* plot = view.plot;
        // The set-up colours must be accepted first; otherwise the comparisons in that row would
        // prove nothing.
        ASSERT_TRUE(
            plot->setAttribute(QStringLiteral("Axis Color"), QString::fromLatin1(row.axisBefore)));
        ASSERT_TRUE(plot->setAttribute(
            QStringLiteral("Cursor Color"), QString::fromLatin1(row.cursorBefore)));

        EXPECT_TRUE(plot->setAttribute(
            QStringLiteral("Background Color"), QString::fromLatin1(row.background)));

        const AttributeList list(plot->getAttributes());
        EXPECT_EQ(attributeValue(list.items, QStringLiteral("Background Color")),
            QString::fromLatin1(row.background));
        EXPECT_EQ(attributeValue(list.items, QStringLiteral("Axis Color")),
            QString::fromLatin1(row.axisAfter));
        EXPECT_EQ(attributeValue(list.items, QStringLiteral("Cursor Color")),
            QString::fromLatin1(row.cursorAfter));
        // The axes are drawn in the axis colour, the cursor labels on the background.
        EXPECT_EQ(plot->xAxis->basePen().color(), QColor(QString::fromLatin1(row.axisAfter)));
        EXPECT_EQ(plot->xAxis->tickLabelColor(), QColor(QString::fromLatin1(row.axisAfter)));
        EXPECT_EQ(plot->backgroundBrush(), QBrush(QColor(QString::fromLatin1(row.background))));
        // Item 2 is cursor 0's label, by the four-items-per-cursor order.
        auto* label = qobject_cast<QCPItemText*>(plot->item(2));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->brush().color(), QColor(QString::fromLatin1(row.background)));
    }
}

// The colour is applied to every axis present at the time of the call, including one added after
// construction. It covers the base pen, tick pen, tick-label colour, label colour and selected
// tick-label colour.
TEST(PlotAttributes, AxisColourReachesEveryAxis)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    EXPECT_TRUE(view.plot->setAttribute(QStringLiteral("Axis Color"), QStringLiteral("#00ff00")));
    for (QCPAxis* a : std::initializer_list<QCPAxis*> { view.plot->xAxis, axis }) {
        EXPECT_EQ(a->basePen().color(), QColor(0, 255, 0));
        EXPECT_EQ(a->tickPen().color(), QColor(0, 255, 0));
        EXPECT_EQ(a->tickLabelColor(), QColor(0, 255, 0));
        EXPECT_EQ(a->labelColor(), QColor(0, 255, 0));
        EXPECT_EQ(a->selectedTickLabelColor(), QColor(0, 255, 0));
    }
}

// Names must match exactly: a lower-case name and an unknown name are both refused with false.
TEST(PlotAttributes, UnknownNamesAreRefusedCaseSensitively)
{
    PlotView view;
    MessageLog log;
    EXPECT_FALSE(
        view.plot->setAttribute(QStringLiteral("background color"), QStringLiteral("#123456")));
    EXPECT_FALSE(view.plot->setAttribute(QStringLiteral("Grid"), QStringLiteral("on")));
    // The lower-case name produces exactly one debug line, and the refused call leaves the
    // background at its default.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("invalid Attribute:.*background color")), 1);
    const AttributeList list(view.plot->getAttributes());
    EXPECT_EQ(
        attributeValue(list.items, QStringLiteral("Background Color")), QStringLiteral("#000000"));
}

// The grid pen width is max(width / 2, 1). So 4 gives 2, 3 gives 1.5, and both 1 (half is 0.5) and
// 0.5 (half is 0.25) give 1. The axis base pen takes the full width unclamped, so 0.5 stays 0.5.
TEST(PlotLineWidth, GridPenIsHalfTheLineWidthButAtLeastOne)
{
    struct Row
    {
        double width;
        double grid;
    };
    for (const Row& row :
        { Row { 4.0, 2.0 }, Row { 1.0, 1.0 }, Row { 3.0, 1.5 }, Row { 0.5, 1.0 } }) {
        SCOPED_TRACE(row.width);
        PlotView view;
        view.plot->setLineWidth(row.width);
        const QPen grid = view.plot->xAxis->grid()->pen();
        EXPECT_DOUBLE_EQ(grid.widthF(), row.grid);
        EXPECT_EQ(grid.style(), Qt::DashLine);
        EXPECT_EQ(grid.color().alpha(), 128);
        // The zero line uses the same dashed, half-transparent pen as the grid.
        EXPECT_EQ(view.plot->xAxis->grid()->zeroLinePen(), grid);
        EXPECT_TRUE(view.plot->xAxis->grid()->visible());
        EXPECT_DOUBLE_EQ(view.plot->xAxis->basePen().widthF(), row.width);
    }
}

TEST(PlotLineWidth, CurvesAndTheirSelectionTakeTheWidth)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    // The curve is built on the time axis and an added value axis, because the plot has no default
    // value axis.
    auto* curve = new DiscreteCurve(view.plot->xAxis, axis, false);
    curve->setPen(QPen(QColor(255, 63, 63), 1.0));
    // Only the pen width is replaced; the curve keeps its own colour.
    view.plot->setLineWidth(3.0);
    EXPECT_DOUBLE_EQ(curve->pen().widthF(), 3.0);
    EXPECT_EQ(curve->pen().color(), QColor(255, 63, 63));
    ASSERT_NE(curve->selectionDecorator(), nullptr);
    // The selection decorator gets a pen equal to the curve's own, width and colour included.
    EXPECT_EQ(curve->selectionDecorator()->pen(), curve->pen());
}

TEST(PlotReplot, TimerTickLogsTheReplotsSinceTheLastTick)
{
    PlotView view;
    // The first tick clears whatever replots construction caused, so the next tick counts only the
    // three calls below.
    view.plot->timerTick();
    view.plot->replot();
    view.plot->replot();
    view.plot->replot();
    // The log only needs to exist before the tick, since the message is written by timerTick and
    // not by replot.
    MessageLog log;
    view.plot->timerTick();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^3 fps$")), 1);
    // A tick with no replot since the previous one reports 0, so each tick resets the count.
    view.plot->timerTick();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^0 fps$")), 1);
}

TEST(PlotReplot, SynchronisedTimeAxisAnnouncesEveryReplot)
{
    PlotView view;
    QSignalSpy spy(view.plot, &MyCustomPlot::replotting);
    view.plot->replot();
    EXPECT_EQ(spy.count(), 0);
    // The cast holds because the time axis is an XAxis, as
    // AxisRectangleAndTimeAxisReplaceTheDefaults checks.
    static_cast<XAxis*>(view.plot->xAxis)->setSynchronized(true);
    view.plot->replot();
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the plot that replotted, so receivers can tell plots apart.
    EXPECT_EQ(spy.at(0).at(0).value<MyCustomPlot*>(), view.plot);
}

TEST(DockWidget, SelectAndDeselectActOnlyOnChanges)
{
    PlotView view;
    MyDockWidget* dock = view.dock.get();
    QSignalSpy replots(view.plot, &QCustomPlot::afterReplot);
    QSignalSpy selected(dock, &MyDockWidget::dockSelected);

    EXPECT_FALSE(dock->isSelected());
    EXPECT_FALSE(view.plot->isDockSelected());
    // Deselecting a dock that is not selected causes no replot.
    dock->deselect();
    EXPECT_EQ(replots.count(), 0);

    dock->select();
    EXPECT_TRUE(dock->isSelected());
    EXPECT_TRUE(view.plot->isDockSelected());
    EXPECT_EQ(replots.count(), 1);
    // Selecting an already selected dock causes no further replot.
    dock->select();
    EXPECT_EQ(replots.count(), 1);
    // select() itself announces nothing; focus and activation do.
    EXPECT_EQ(selected.count(), 0);

    dock->deselect();
    EXPECT_FALSE(dock->isSelected());
    // The count goes from 1 to 3: deselect causes two replots.
    EXPECT_EQ(replots.count(), 3); // the plot's own deselect and the dock's refresh
}

TEST(DockWidget, FocusSelectsAndAnnouncesEvenWhenSelected)
{
    PlotView view(QStringLiteral("run.pad"));
    MyDockWidget* dock = view.dock.get();
    QSignalSpy selected(dock, &MyDockWidget::dockSelected);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    MessageLog log;
    // Two focus-in events on a dock that is already selected still emit dockSelected twice and log
    // twice. The pattern escapes the dot so that it matches the title literally.
    QApplication::sendEvent(dock, &focus);
    QApplication::sendEvent(dock, &focus);
    EXPECT_TRUE(dock->isSelected());
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(0).at(0).value<MyDockWidget*>(), dock);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("run\\.pad.*focused")), 2);
}

TEST(DockWidget, CloseAnnouncesAndIsAccepted)
{
    PlotView view;
    MyDockWidget* dock = view.dock.get();
    QSignalSpy closed(dock, &MyDockWidget::dockClosed);
    QCloseEvent close;
    // The close event is accepted, so the dock closes, and dockClosed carries the dock itself.
    QApplication::sendEvent(dock, &close);
    EXPECT_TRUE(close.isAccepted());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).value<MyDockWidget*>(), dock);
}

// A dock built alone keeps its title verbatim, takes focus only by click and accepts drops.
TEST(DockWidget, TitleFlagsAndPlot)
{
    MyDockWidget dock(QStringLiteral("run.pad - Fourier"));
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("run.pad - Fourier"));
    EXPECT_TRUE(dock.autoFillBackground());
    EXPECT_EQ(dock.focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(dock.acceptDrops());
    // The plot slot starts empty, and setPlot fills it.
    EXPECT_TRUE(dock.getPlot().isNull());
    auto* plot = new MyCustomPlot(&dock);
    dock.setPlot(plot);
    EXPECT_EQ(dock.getPlot().data(), plot);
}

// The program's own axis classes must start with the same padding, tick lengths, label side,
// rotation, offset and number format as a plain library axis on the same side. Only their painters
// differ.
TEST(PlotConstruction, OwnAxisPaintersKeepTheLibrarySettings)
{
    PlotView view;
    QCPAxisRect* rect = view.plot->axisRect();
    for (const QCPAxis::AxisType type : { QCPAxis::atBottom, QCPAxis::atLeft }) {
        SCOPED_TRACE(int(type));
        // What the library's own painter starts with, on a plain axis of the same side.
        QCPAxis plain(rect, type);
        // The bottom side uses XAxis and the left side uses MyAxis, matching how the plot itself
        // builds its axes.
        std::unique_ptr<QCPAxis> ours;
        if (type == QCPAxis::atBottom)
            ours = std::make_unique<XAxis>(rect, type);
        else
            ours = std::make_unique<MyAxis>(rect, type);
        EXPECT_EQ(ours->tickLabelPadding(), plain.tickLabelPadding());
        EXPECT_EQ(ours->labelPadding(), plain.labelPadding());
        EXPECT_EQ(ours->tickLengthIn(), plain.tickLengthIn());
        EXPECT_EQ(ours->tickLengthOut(), plain.tickLengthOut());
        EXPECT_EQ(ours->subTickLengthIn(), plain.subTickLengthIn());
        EXPECT_EQ(ours->subTickLengthOut(), plain.subTickLengthOut());
        EXPECT_EQ(ours->tickLabelSide(), plain.tickLabelSide());
        EXPECT_EQ(ours->tickLabelRotation(), plain.tickLabelRotation());
        EXPECT_EQ(ours->offset(), plain.offset());
        EXPECT_EQ(ours->numberFormat(), plain.numberFormat());
        // The combined padding is greater than zero, so the equality checks above are not
        // comparing two zero paddings.
        EXPECT_GT(ours->tickLabelPadding() + ours->labelPadding(), 0);
    }
    auto* time = static_cast<XAxis*>(view.plot->xAxis);
    // The time axis draws through its own painter type, reached through getPainter.
    EXPECT_NE(dynamic_cast<XAxisPainterPrivate*>(time->getPainter()), nullptr);
}
