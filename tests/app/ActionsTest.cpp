// The context-menu actions and the drag payloads: each action says it was triggered, once, with
// itself and its fields; the codes are those of the menus; the IO payload's formats; a foreign
// payload carrying the pointer formats is no channel payload.

#include "AppTestSupport.h"
#include "MyChannelAction.h"
#include "MyChannelEditorAction.h"
#include "MyIOAction.h"
#include "MyIOMime.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(Actions, EachSaysItWasTriggeredWithItselfAndItsFields)
{
    QObject parent;
    const QIcon icon(QPixmap(4, 4));
    // The IO needs no source behind it; its name "Speed" is what the channel row reads back
    // through the channel.
    auto io = QSharedPointer<MyIO>::create(
        nullptr, QStringLiteral("Speed"), IOType::Double, QString(), std::vector<double> { 1 });
    auto channel = QSharedPointer<MyChannel>::create(io);
    // The axis only has to be a real QCPAxis, so that the channel action's stored axis can be
    // compared by identity; its plot lives for the whole test.
    QCustomPlot axisOwner;
    QCPAxis* axis = axisOwner.xAxis;

    auto* ioAction = new MyIOAction(QStringLiteral("src_Speed"), icon, QStringLiteral("Set as T"),
        IOAction::SetAsT, &parent);
    auto* channelAction = new MyChannelAction(
        channel, icon, QStringLiteral("Delete"), ChannelAction::Delete, axis, &parent);
    auto* editorAction = new MyChannelEditorAction(3, 9, icon, QStringLiteral("Remove function"),
        ChannelEditorAction::RemoveFunction, &parent);

    // fieldsOf turns one action type's public fields into strings, so the three unrelated action
    // types can share one loop and one comparison.
    struct Row
    {
        const char* name;
        QAction* action;
        QString text;
        QStringList fields;
        std::function<QStringList(QAction*)> fieldsOf;
    };
    // Filled only by the typed signals; each row clears it first, so it holds just that row's
    // triggers.
    QList<QAction*> seen;
    QObject::connect(ioAction, &MyIOAction::triggered, [&](MyIOAction* a) { seen << a; });
    QObject::connect(channelAction, &MyChannelAction::triggered, [&](MyChannelAction* a) { seen << a; });
    QObject::connect(editorAction, &MyChannelEditorAction::triggered,
        [&](MyChannelEditorAction* a) { seen << a; });

    const Row rows[] = {
        { "io", ioAction, QStringLiteral("Set as T"), { QStringLiteral("src_Speed"), QStringLiteral("23") },
            [](QAction* a) {
                auto* action = static_cast<MyIOAction*>(a);
                return QStringList { action->name, QString::number(int(action->code)) };
            } },
        { "channel", channelAction, QStringLiteral("Delete"),
            { QStringLiteral("Speed"), QStringLiteral("51"), QStringLiteral("axis") },
            [&](QAction* a) {
                // The action's channel is read through toStrongRef, so this works only while
                // `channel` above is still alive; the axis is compared by pointer, not by content.
                auto* action = static_cast<MyChannelAction*>(a);
                return QStringList { action->channel.toStrongRef()->getName(),
                    QString::number(int(action->code)),
                    action->axis == axis ? QStringLiteral("axis") : QStringLiteral("other") };
            } },
        { "editor", editorAction, QStringLiteral("Remove function"),
            { QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("50") },
            [](QAction* a) {
                auto* action = static_cast<MyChannelEditorAction*>(a);
                return QStringList { QString::number(action->start), QString::number(action->end),
                    QString::number(int(action->code)) };
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        EXPECT_EQ(row.action->parent(), &parent);
        EXPECT_EQ(row.action->text(), row.text);
        EXPECT_FALSE(row.action->icon().isNull());
        // A fresh spy per row, so its count covers only this row's first trigger.
        QSignalSpy plain(row.action, &QAction::triggered);
        row.action->trigger();
        EXPECT_EQ(seen, QList<QAction*> { row.action });
        EXPECT_EQ(plain.count(), 1);
        EXPECT_EQ(row.fieldsOf(row.action), row.fields);
        // Checkable or not, the check state is not passed on.
        row.action->setCheckable(true);
        row.action->trigger();
        // The second trigger, on the now checkable action, adds one more typed signal; seen holds
        // the same action twice and nothing else.
        EXPECT_EQ(seen.size(), 2);
    }

    // A few codes from the menus' tables.
    EXPECT_EQ(int(IOAction::ViewHistogram), 14);
    // Checked as plain integers, so reordering or inserting enumerators shows up here.
    EXPECT_EQ(int(IOAction::Close), 16);
    EXPECT_EQ(int(ChannelAction::Integrate), 1);
    EXPECT_EQ(int(ChannelAction::RemoveFunction), 50);
    EXPECT_EQ(int(ChannelAction::MeasureFrequency), 57);
    EXPECT_EQ(int(ChannelEditorAction::LogicalOr), 49);
}

// The payload carries the IO name as plain text and the source name under "text/source"; the
// non-ASCII source name shows that those bytes are UTF-8.
TEST(Payloads, TheIOPayloadsFormats)
{
    MyIOMime data(QStringLiteral("Fahrt \u00e4"), QStringLiteral("Speed"));
    EXPECT_EQ(data.formats(), QStringList({ QStringLiteral("text/plain"), QStringLiteral("text/source") }));
    EXPECT_EQ(data.text(), QStringLiteral("Speed"));
    EXPECT_EQ(data.data(QStringLiteral("text/source")), QByteArray("Fahrt \xc3\xa4"));
}

namespace {

// Drops go through the controller fixture, so an accepted drop can be measured on its undo stack.
class PayloadDrop : public ControllerTest
{
protected:
    // Drops data on plot straight to its handler; whether the drop was accepted.
    static bool drop(MyCustomPlot* plot, QMimeData& data)
    {
        // Placed at the plot's centre with a copy action and the left button, as a user's drop
        // would arrive.
        QDropEvent event(QPointF(plot->width() / 2, plot->height() / 2), Qt::CopyAction, &data,
            Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so isAccepted reports only what the plot's handler decided.
        event.ignore();
        // Called through QObject, whose event() is public; the virtual dispatch reaches the plot's
        // drop handling without any drag session.
        static_cast<QObject*>(plot)->event(&event);
        return event.isAccepted();
    }
};

} // namespace

TEST_F(PayloadDrop, TheIOPayloadAddsItsIOAndForeignPointersAreIgnored)
{
    ScriptedSource* drive = rampSource(QStringLiteral("drive"), { QStringLiteral("Speed") });
    controller->registerSource(drive);
    MyCustomPlot* plot = view(drive);
    // Counted before any drop, so each check measures only what the drops added.
    const int steps = stack()->count();

    MyIOMime named(QStringLiteral("drive"), QStringLiteral("Speed"));
    EXPECT_TRUE(drop(plot, named));
    ASSERT_EQ(stack()->count(), steps + 1);
    EXPECT_EQ(stack()->text(steps), QStringLiteral("Add Channel Speed"));

    // Another program's data naming pointers of this process: no channel payload.
    QMimeData foreign;
    // The bytes are the value of a live pointer of this process, so the payload names a real
    // object if its formats were read as pointers.
    const quintptr pointer = quintptr(plot);
    const QByteArray bytes(reinterpret_cast<const char*>(&pointer), sizeof pointer);
    foreign.setData(QStringLiteral("ptr/sender"), bytes);
    foreign.setData(QStringLiteral("ptr/plot"), bytes);
    foreign.setData(QStringLiteral("ptr/channel"), bytes);
    // Rejected both without and with plain text; the text matches an IO name, yet the step count
    // shows nothing was added.
    EXPECT_FALSE(drop(plot, foreign));
    foreign.setText(QStringLiteral("Speed"));
    EXPECT_FALSE(drop(plot, foreign));
    EXPECT_EQ(stack()->count(), steps + 1);
}
