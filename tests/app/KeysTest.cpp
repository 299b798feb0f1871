// The application event filter and the main window's keys: the mouse cursor over a plot by the
// keys and buttons held, the event types that reach those rules, the keys routed by where the
// focus is, the Quick Load field taking keys while its menu is open, and what each key does to
// the cursors of the selected view.

#include "WindowTestSupport.h"

#include "MessageCapture.h"
#include "ChannelEditorPanel.h"
#include "FunctionEdit.h"
#include "IOTreePanel.h"
#include "MyCustomPlot.h"
#include "CustomTreeView.h"
#include "MyDockWidget.h"
#include "PlotCursors.h"

#include <ToolWindowManager.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <vector>

namespace {

// Qt::BitmapCursor stands for the window's magnifier in the tables below.
constexpr Qt::CursorShape magnifier = Qt::BitmapCursor;

// Counts the key presses an object receives.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

class Keys : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        qApp->installEventFilter(window.get());
        window->setInputStateSource([this] {
            ++reads;
            return state;
        });
        QApplication::setActiveWindow(window.get());
    }

    void TearDown() override
    {
        clearStack();
        if (plot)
            plot->QWidget::setAttribute(Qt::WA_UnderMouse, false);
        qApp->removeEventFilter(window.get());
        window->setInputStateSource({});
        WindowTest::TearDown();
    }

    // A view of 200 samples with cursor 1 on sample 50 and cursor 2 on sample 100, cursor 1
    // selected; the view is the selected one.
    void makeView()
    {
        ASSERT_TRUE(openCsvView(QStringLiteral("keys.csv"), 200));
        ASSERT_TRUE(controller()->getSelectedDock());
        plot = controller()->getSelectedDock()->getPlot();
        ASSERT_TRUE(plot);
        placeCursors();
    }

    void placeCursors()
    {
        plot->setPlotCursor(0, plot->axisRect()->center());
        plot->movePlotCursorTo(0, 50);
        plot->setPlotCursor(1, plot->axisRect()->center());
        plot->movePlotCursorTo(1, 100);
        plot->selectPlotCursor(0);
        controller()->keyResetEvent();
        ASSERT_EQ(cursors(), (std::vector<int> { 50, 100, 0 }));
    }

    // Cursor 1's sample, cursor 2's sample and the selected cursor.
    std::vector<int> cursors() const
    {
        return { plot->getPlotCursorIdx(0), plot->getPlotCursorIdx(1), plot->selectedPlotCursor() };
    }

    // The override cursors from the bottom up, taken off the stack.
    static std::vector<Qt::CursorShape> takeStack()
    {
        std::vector<Qt::CursorShape> shapes;
        while (const QCursor* top = QGuiApplication::overrideCursor()) {
            shapes.insert(shapes.begin(), top->shape());
            QGuiApplication::restoreOverrideCursor();
        }
        return shapes;
    }
    static void clearStack() { takeStack(); }

    // Sends an event of the type to an object that does nothing with it: only the application's
    // filters see it.
    void send(QEvent::Type type)
    {
        QObject bystander;
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            QKeyEvent key(type, Qt::Key_Shift, state.modifiers);
            QCoreApplication::sendEvent(&bystander, &key);
        } else if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress
            || type == QEvent::MouseButtonRelease) {
            QMouseEvent mouse(type, QPointF(5, 5), Qt::NoButton, state.buttons, state.modifiers);
            QCoreApplication::sendEvent(&bystander, &mouse);
        } else {
            QEvent other(type);
            QCoreApplication::sendEvent(&bystander, &other);
        }
    }
    void move(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton)
    {
        state = { modifiers, buttons };
        send(QEvent::MouseMove);
    }

    MainWindow::InputState state { Qt::NoModifier, Qt::NoButton };
    int reads = 0;
    QPointer<MyCustomPlot> plot;
};

} // namespace

TEST_F(Keys, CursorOverAPlotByTheKeysAndButtonsHeld)
{
    makeView();
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Row
    {
        const char* name;
        // Cursors others pushed first, bottom up; then an earlier move with these keys held.
        std::vector<Qt::CursorShape> others;
        Qt::KeyboardModifiers earlier;
        // The move under test.
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        bool zoomWindow;
        bool overPlot;
        bool resizing;
        std::vector<Qt::CursorShape> stack;
    };
    const std::vector<Row> rows = {
        { "control and shift", {}, none, controlShift, Qt::NoButton, false, true, false,
            { magnifier } },
        { "zoom window armed", {}, none, none, Qt::NoButton, true, true, false, { magnifier } },
        { "alt", {}, none, Qt::AltModifier, Qt::NoButton, false, true, false,
            { Qt::IBeamCursor } },
        { "control alone", {}, none, Qt::ControlModifier, Qt::NoButton, false, true, false,
            { Qt::IBeamCursor } },
        { "control and alt", {}, none, Qt::ControlModifier | Qt::AltModifier, Qt::NoButton, false,
            true, false, { Qt::IBeamCursor } },
        { "left button", {}, none, none, Qt::LeftButton, false, true, false,
            { Qt::ClosedHandCursor } },
        { "left button under control and shift", {}, none, controlShift, Qt::LeftButton, false,
            true, false, { magnifier } },
        { "left button under alt", {}, none, Qt::AltModifier, Qt::LeftButton, false, true, false,
            { Qt::IBeamCursor } },
        { "alt and shift pop", {}, Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier,
            Qt::NoButton, false, true, false, {} },
        { "right button pops", {}, Qt::AltModifier, none, Qt::RightButton, false, true, false,
            {} },
        { "nothing held pops the magnifier", {}, controlShift, none, Qt::NoButton, false, true,
            false, {} },
        { "nothing held pops down to a wait cursor", { Qt::ArrowCursor, Qt::WaitCursor,
            Qt::CrossCursor }, none, none, Qt::NoButton, false, true, false,
            { Qt::ArrowCursor, Qt::WaitCursor } },
        // Work in progress takes its wait cursor off the top when it ends: nothing goes over it.
        { "a wait cursor stays on top", { Qt::WaitCursor }, none, controlShift, Qt::NoButton,
            false, true, false, { Qt::WaitCursor } },
        { "a wait cursor stays on top of the hand", { Qt::WaitCursor }, none, none,
            Qt::LeftButton, false, true, false, { Qt::WaitCursor } },
        { "magnifier over another cursor", { Qt::CrossCursor }, none, controlShift,
            Qt::NoButton, false, true, false, { Qt::CrossCursor, magnifier } },
        { "switching over another cursor changes in place", { Qt::CrossCursor }, controlShift,
            Qt::AltModifier, Qt::NoButton, false, true, false,
            { Qt::CrossCursor, Qt::IBeamCursor } },
        { "not over the plot", {}, Qt::AltModifier, controlShift, Qt::NoButton, false, false,
            false, {} },
        { "not over the plot keeps a wait cursor", { Qt::WaitCursor }, none, controlShift,
            Qt::NoButton, true, false, false, { Qt::WaitCursor } },
        { "measuring cursor dragged", {}, Qt::AltModifier, controlShift, Qt::LeftButton, true,
            true, true, {} },
        { "measuring cursor dragged keeps a wait cursor", { Qt::WaitCursor }, none, controlShift,
            Qt::NoButton, false, true, true, { Qt::WaitCursor } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        for (Qt::CursorShape shape : row.others)
            QGuiApplication::setOverrideCursor(QCursor(shape));
        plot->QWidget::setAttribute(Qt::WA_UnderMouse, true);
        if (row.earlier != none)
            move(row.earlier);
        plot->QWidget::setAttribute(Qt::WA_UnderMouse, row.overPlot);
        if (row.resizing)
            plot->setCursor(Qt::SizeHorCursor);
        controller()->zoomWindowMode = row.zoomWindow;
        reads = 0;
        move(row.modifiers, row.buttons);
        // The keys and buttons are read once, and only where a rule needs them.
        EXPECT_EQ(reads, row.overPlot && !row.resizing ? 1 : 0);
        if (!row.stack.empty() && row.stack.back() == magnifier) {
            const QCursor* top = QGuiApplication::overrideCursor();
            ASSERT_TRUE(top);
            EXPECT_EQ(top->hotSpot(), QPoint(9, 9));
            EXPECT_EQ(top->pixmap().toImage(),
                QPixmap(QStringLiteral(":magnify.cur")).toImage());
        }
        EXPECT_EQ(takeStack(), row.stack);
        plot->unsetCursor();
        controller()->zoomWindowMode = false;
    }
}

TEST_F(Keys, OnlyMouseButtonsMovesAndKeysReachTheCursorRules)
{
    makeView();
    plot->QWidget::setAttribute(Qt::WA_UnderMouse, true);
    state = { Qt::ControlModifier | Qt::ShiftModifier, Qt::NoButton };
    const struct
    {
        QEvent::Type type;
        bool reaches;
    } rows[] = {
        { QEvent::MouseButtonPress, true },
        { QEvent::MouseButtonRelease, true },
        { QEvent::MouseMove, true },
        { QEvent::KeyPress, true },
        { QEvent::KeyRelease, true },
        { QEvent::HoverMove, false },
        { QEvent::Enter, false },
        { QEvent::Wheel, false },
        { QEvent::Paint, false },
        { QEvent::ShortcutOverride, false },
        { QEvent::MouseButtonDblClick, false },
        { QEvent::Timer, false },
        { QEvent::FocusIn, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.type));
        clearStack();
        reads = 0;
        MessageCapture messages;
        send(row.type);
        EXPECT_EQ(reads, row.reaches ? 1 : 0);
        EXPECT_EQ(takeStack().size(), row.reaches ? 1u : 0u);
        // The focus is logged for key presses only.
        EXPECT_EQ(messages.count(QtDebugMsg, QStringLiteral("FocusObject: ")),
            row.type == QEvent::KeyPress ? 1 : 0);
    }
}

TEST_F(Keys, SwitchingBetweenTheShapesKeepsOneCursorOfItsOwn)
{
    makeView();
    plot->QWidget::setAttribute(Qt::WA_UnderMouse, true);
    for (int i = 0; i < 100; ++i) {
        move(Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(QGuiApplication::overrideCursor()->shape(), magnifier);
        move(Qt::AltModifier);
        ASSERT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    }
    move(Qt::NoModifier, Qt::LeftButton);
    EXPECT_EQ(takeStack(), std::vector<Qt::CursorShape> { Qt::ClosedHandCursor });

    // A wait cursor pushed over the window's own one: nothing goes over it, nothing below it is
    // taken; once the work took it off, the own one goes with the keys.
    move(Qt::AltModifier);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    move(Qt::ControlModifier | Qt::ShiftModifier);
    move(Qt::NoModifier);
    move(Qt::AltModifier);
    QGuiApplication::restoreOverrideCursor();
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    move(Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Keys, KeysMoveSelectAndDelete)
{
    makeView();
    plot->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), plot.data());
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> cursors;
    } rows[] = {
        // A step of 10 is the larger of floor(10 x 1.025) and floor(200 / 1000 x 1.025).
        { "right", Qt::Key_Right, Qt::NoModifier, { 51, 100, 0 } },
        { "left", Qt::Key_Left, Qt::NoModifier, { 49, 100, 0 } },
        { "shift right", Qt::Key_Right, Qt::ShiftModifier, { 60, 100, 0 } },
        { "shift left", Qt::Key_Left, Qt::ShiftModifier, { 40, 100, 0 } },
        { "control left moves both", Qt::Key_Left, Qt::ControlModifier, { 49, 99, 0 } },
        { "control shift right moves both", Qt::Key_Right,
            Qt::ControlModifier | Qt::ShiftModifier, { 60, 110, 0 } },
        { "2 selects the second", Qt::Key_2, Qt::NoModifier, { 50, 100, 1 } },
        { "1 selects the first", Qt::Key_1, Qt::NoModifier, { 50, 100, 0 } },
        { "delete deletes the selected cursor", Qt::Key_Delete, Qt::NoModifier,
            { -1, 100, 1 } },
        { "other keys do nothing", Qt::Key_3, Qt::NoModifier, { 50, 100, 0 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        placeCursors();
        if (row.key == Qt::Key_1)
            plot->selectPlotCursor(1);
        QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
        EXPECT_EQ(cursors(), row.cursors);
    }
    // Repeated presses count like others.
    placeCursors();
    QTest::keyPress(plot, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(plot, &repeated);
    EXPECT_EQ(cursors(), (std::vector<int> { 52, 100, 0 }));
}

TEST_F(Keys, KeysRoutedByWhereTheFocusIs)
{
    makeView();
    MyDockWidget* dock = controller()->getSelectedDock();
    ToolWindowManagerArea* plotArea = plotAreaOf(*window)->areaOf(dock);
    ASSERT_TRUE(plotArea);
    QLineEdit* ioFilter = window->toolWindows().at(0)->findChild<QLineEdit*>();
    ASSERT_TRUE(ioFilter);
    QWidget* ioTabBar = toolAreaOf(*window)->areaOf(window->toolWindows().at(0))->toolTabBar();
    QDialog modal(window.get());
    modal.setModal(true);

    const struct
    {
        const char* name;
        QWidget* focus;
        bool modalOpen;
        bool routed;
    } rows[] = {
        { "plot", plot.data(), false, true },
        { "view", dock, false, true },
        { "tab bar of the plot area", plotArea->toolTabBar(), false, true },
        { "tab bar of the tool windows", ioTabBar, false, true },
        { "IO tree", panel<IOTreePanel>(*window)->view(), false, false },
        { "IO filter field", ioFilter, false, false },
        { "plot under a modal dialog", plot.data(), true, false },
    };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> routed;
    } keys[] = {
        { Qt::Key_Right, Qt::NoModifier, { 51, 100, 0 } },
        { Qt::Key_Left, Qt::ShiftModifier, { 40, 100, 0 } },
        { Qt::Key_2, Qt::NoModifier, { 50, 100, 1 } },
        { Qt::Key_Delete, Qt::NoModifier, { -1, 100, 1 } },
    };
    for (const auto& row : rows) {
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(row.name) + " key " + std::to_string(key.key));
            placeCursors();
            ioFilter->clear();
            QApplication::setActiveWindow(window.get());
            row.focus->setFocus();
            QApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), row.focus);
            QWidget* target = row.focus;
            if (row.modalOpen) {
                modal.show();
                QApplication::processEvents();
                ASSERT_EQ(QApplication::activeModalWidget(), &modal);
                target = &modal;
            }
            MessageCapture messages;
            QTest::keyClick(target, key.key, key.modifiers);
            modal.hide();
            const std::vector<int> unmoved { 50, 100, 0 };
            EXPECT_EQ(cursors(), row.routed ? key.routed : unmoved);
            // Logged on each widget a key press passes (a key nobody takes goes up to the window).
            if (!row.modalOpen) {
                EXPECT_GE(messages.count(QtDebugMsg, QStringLiteral("FocusObject: ")), 1);
            }
        }
    }
    // The field kept its own meaning: the digit went into it.
    ioFilter->clear();
    ioFilter->setFocus();
    QTest::keyClick(ioFilter, Qt::Key_2);
    EXPECT_EQ(ioFilter->text(), QStringLiteral("2"));
}

namespace {

// What a view shows, in the orders the user meets: the channel selection text, the value axes
// (innermost first) with their ids and labels, the plot's channels, the curves and the curves in
// drawing order, and the channels of each cursor's marks (the cursor table's rows).
QStringList placesIn(Controller& controller, MyCustomPlot& plot)
{
    const auto nameOf = [&plot](const QString& id) {
        const QSharedPointer<MyChannel> channel = plot.findIO(id.toInt()).toStrongRef();
        return channel ? channel->getName() : QStringLiteral("?") + id;
    };
    QStringList lines { QStringLiteral("text: ") + controller.getChs(&plot) };
    for (QCPAxis* axis : plot.axisRect()->axes(QCPAxis::atLeft)) {
        auto* valueAxis = qobject_cast<MyAxis*>(axis);
        QStringList names;
        for (const MyAxisLabel& label : valueAxis->labels())
            names << label.text();
        lines << QStringLiteral("axis %1: ").arg(valueAxis->getId()) + names.join(QLatin1Char(' '));
    }
    QStringList names;
    for (const QWeakPointer<MyChannel>& weak : plot.getIOs())
        names << (weak.toStrongRef() ? weak.toStrongRef()->getName() : QStringLiteral("?"));
    lines << QStringLiteral("channels: ") + names.join(QLatin1Char(' '));
    names.clear();
    for (int i = 0; i < plot.plottableCount(); ++i)
        names << nameOf(plot.plottable(i)->name());
    lines << QStringLiteral("curves: ") + names.join(QLatin1Char(' '));
    names.clear();
    for (QCPLayerable* child : plot.layer(QStringLiteral("main"))->children()) {
        if (auto* curve = qobject_cast<QCPAbstractPlottable*>(child))
            names << nameOf(curve->name());
    }
    lines << QStringLiteral("drawn: ") + names.join(QLatin1Char(' '));
    for (const CursorPoint& cursor : plot.cursors().points()) {
        names.clear();
        for (const Cursor* mark : cursor.marks)
            names << nameOf(QString::number(mark->channelId));
        lines << QStringLiteral("marks %1: ").arg(cursor.num) + names.join(QLatin1Char(' '));
    }
    return lines;
}

} // namespace

// Delete on a clicked channel label takes the channel out of its view; Ctrl+Z puts it back where
// it stood, first, between others or last on its axis, or alone on an axis that went with it and
// comes back in its place. What the view shows, the channel selection saved from it included, is
// as before.
TEST_F(Keys, DeleteThenUndoPutsAChannelBackWhereItStood)
{
    QByteArray text = "t,a,b,c,d\n";
    for (int i = 0; i < 11; ++i) {
        text += QByteArray::number(i / 10.0) + ',' + QByteArray::number(i) + ','
            + QByteArray::number(2 * i) + ',' + QByteArray::number(3 * i) + ','
            + QByteArray::number(1000 * i) + '\n';
    }
    expectBusyDialog();
    DataSource* source =
        controller()->showSourceProgress(write(QStringLiteral("order.csv"), text), false, true);
    ASSERT_NE(source, nullptr);
    scriptedDialogs().verifyAndReset();
    plot = controller()->addPlot(QStringLiteral("order"), source);
    ASSERT_TRUE(plot);
    controller()->dockSelected(plot->getDock());
    QApplication::processEvents();
    // d alone on the outermost axis, then a, b and c on one axis, as the channel editor applies
    // a text.
    FunctionEdit* editor = panel<ChannelEditorPanel>(*window)->editor();
    toolAreaOf(*window)->raiseToolWindow(editor->parentWidget());
    QApplication::setActiveWindow(window.get());
    editor->setFocus();
    editor->setPlainText(QStringLiteral("d\na$b$c"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(controller()->getChs(plot), QStringLiteral("d\na$b$c"));
    plot->setPlotCursor(0, plot->axisRect()->center());
    plot->setPlotCursor(1, plot->axisRect()->topLeft() + QPoint(5, 5));
    QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);

    for (const char* name : { "a", "b", "c", "d" }) {
        SCOPED_TRACE(name);
        const QStringList before = placesIn(*controller(), *plot);
        QSharedPointer<MyChannel> channel;
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            if (weak.toStrongRef() && weak.toStrongRef()->getName() == QLatin1String(name))
                channel = weak.toStrongRef();
        }
        ASSERT_TRUE(channel);
        MyAxis* axis = nullptr;
        const QList<QCPAxis*> left = plot->axisRect()->axes(QCPAxis::atLeft);
        for (QCPAxis* candidate : left) {
            auto* valueAxis = qobject_cast<MyAxis*>(candidate);
            if (valueAxis && valueAxis->hasLabel(channel->getId()))
                axis = valueAxis;
        }
        ASSERT_TRUE(axis);

        // The label clicked where it was drawn, then Delete with the view's keys.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        const QVector<MyAxisLabel> labels = axis->labels();
        const QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
        int k = 0;
        while (k < labels.size() && labels.at(k).channel.toStrongRef() != channel)
            ++k;
        ASSERT_LT(k, boxes.size());
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, boxes.at(k).center());
        QApplication::processEvents();
        ASSERT_EQ(axis->selectedLabel(), channel->getId());
        const int steps = stack->index();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        ASSERT_EQ(stack->index(), steps + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Delete Channel ") + QLatin1String(name));
        EXPECT_FALSE(plot->hasIO(channel));
        EXPECT_EQ(plot->axisRect()->axes(QCPAxis::atLeft).size(),
            labels.size() == 1 ? left.size() - 1 : left.size());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(stack->index(), steps);
        EXPECT_EQ(placesIn(*controller(), *plot), before);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("d\na$b$c"));
    }
}

// After the channel editor applied a text, a click on the view (its tab, its area beside the
// tab, the plot) takes the keys away from the editor: Ctrl+Z undoes in the view.
TEST_F(Keys, AClickOnAViewAfterTheChannelEditorGivesItTheKeys)
{
    makeView();
    MyDockWidget* dock = controller()->getSelectedDock();
    ToolWindowManagerArea* area = plotAreaOf(*window)->areaOf(dock);
    ASSERT_TRUE(area);
    ToolWindowManagerTabBar* tabBar = area->toolTabBar();
    ASSERT_TRUE(tabBar->isVisible());
    FunctionEdit* editor = panel<ChannelEditorPanel>(*window)->editor();
    // The channel editor is the tab behind Properties at first.
    toolAreaOf(*window)->raiseToolWindow(editor->parentWidget());
    QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);

    struct Row
    {
        const char* name;
        QWidget* target;
        QPoint at;
    };
    const QRect tab = tabBar->tabRect(area->indexOf(dock));
    // Beside the tab, in the row of the tabs: the area itself, no child of it.
    const QPoint beside(tabBar->geometry().right() + 10, tabBar->geometry().center().y());
    ASSERT_LT(beside.x(), area->width());
    ASSERT_EQ(area->childAt(beside), nullptr);
    const Row rows[] = {
        { "its tab", tabBar, tab.center() },
        { "its area beside the tab", area, beside },
        { "the plot", plot.data(), plot->axisRect()->center() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), editor);
        ASSERT_EQ(plot->getIOs().size(), 1);

        // The view's text replaced by nothing and applied with Ctrl+Return, as a user does it.
        const int before = stack->index();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_EQ(stack->index(), before + 1);
        ASSERT_EQ(plot->getIOs().size(), 0);

        QTest::mouseClick(row.target, Qt::LeftButton, Qt::NoModifier, row.at);
        QApplication::processEvents();
        // The view has the focus: its dock widget, or the plot inside it.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == dock || dock->isAncestorOf(focused))
            << (focused ? focused->metaObject()->className() : "no widget");
        EXPECT_EQ(stack->index(), before + 1);

        // The key goes where a key pressed on the keyboard goes: to the widget with the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(stack->index(), before);
        EXPECT_EQ(plot->getIOs().size(), 1);
        if (stack->index() != before)
            stack->setIndex(before);
    }
}

TEST_F(Keys, KeysGoIntoTheQuickLoadFieldWhileItsMenuIsOpen)
{
    makeView();
    plot->setFocus();
    QLineEdit* field = child<QLineEdit>(*window, "quickLoadFilter");
    QMenu* menu = child<QMenu>(*window, "quickLoadMenu");
    KeyCounter counter;
    field->installEventFilter(&counter);
    menu->popup(window->mapToGlobal(QPoint(50, 50)));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);

    // Each change of the text filters the open menu again where it stands: nothing is shown anew.
    QTest::keyClick(popup, Qt::Key_X);
    QTest::keyClick(plot, Qt::Key_2);
    EXPECT_EQ(field->text(), QStringLiteral("x2"));
    EXPECT_EQ(counter.presses, 2);
    EXPECT_TRUE(menu->isVisible());
    // Moving to an entry stays the menu's; editing keys go to the field once and come back no
    // more.
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Left);
    EXPECT_EQ(counter.presses, 3);
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_EQ(cursors(), (std::vector<int> { 50, 100, 0 }));
    EXPECT_TRUE(scriptedDialogs().requests().empty());
    // Escape closes the menu.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(counter.presses, 3);
    menu->hide();
    field->removeEventFilter(&counter);
}

TEST_F(Keys, ThePlotUnderTheMouseFollowsItAcrossViews)
{
    makeView();
    DataSource* source = controller()->getSources().at(0);
    MyCustomPlot* first = plot;
    MyCustomPlot* second = controller()->addPlot(QStringLiteral("second"), source);
    ASSERT_TRUE(second);
    QApplication::processEvents();
    // Both shown: the second view beside the first, or the first behind it as a tab.
    const auto under = [](MyCustomPlot* p, bool on) { p->QWidget::setAttribute(Qt::WA_UnderMouse, on); };

    EXPECT_EQ(controller()->testMouseOverPlot(), nullptr);
    if (first->isVisible()) {
        under(first, true);
        EXPECT_EQ(controller()->testMouseOverPlot(), first);
        under(first, false);
    }
    under(second, true);
    EXPECT_EQ(controller()->testMouseOverPlot(), second);
    under(second, false);
    EXPECT_EQ(controller()->testMouseOverPlot(), nullptr);

    // A view whose tab was closed is kept for undo, hidden: never under the mouse, even with a
    // stale mark.
    under(second, true);
    EXPECT_EQ(controller()->testMouseOverPlot(), second);
    plotAreaOf(*window)->removeToolWindow(second->getDock());
    QApplication::processEvents();
    under(second, true);
    EXPECT_EQ(controller()->testMouseOverPlot(), nullptr);
    controller()->undo();
    QApplication::processEvents();
    ASSERT_TRUE(second->isVisible());
    under(second, true);
    EXPECT_EQ(controller()->testMouseOverPlot(), second);
    under(second, false);
}
