// Drops on a plot (plotted channels, IO-tree rows, named IOs) and the commands they become, the
// plotted-channel payload, and the plot's tool tips.

#include "PlotTestSupport.h"

#include "MyChannelMime.h"

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString itemList = QStringLiteral("application/x-qabstractitemmodeldatalist");

// Straight to the plot's handlers: the application routes drops only to the target of a drag
// that the window system runs.
bool deliver(MyCustomPlot* plot, QEvent* event)
{
    return static_cast<QObject*>(plot)->event(event);
}

// Whether the plot accepts a drag of data entering at pos.
bool entered(MyCustomPlot* plot, const QMimeData& data, const QPoint& pos)
{
    QDragEnterEvent enter(
        pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(plot, &enter);
    return enter.isAccepted();
}

// Drops data at pos with a move (Shift) or copy (Control); whether the plot accepted it.
bool dropped(MyCustomPlot* plot, const QMimeData& data, const QPoint& pos, Qt::DropAction action)
{
    const Qt::KeyboardModifiers keys =
        action == Qt::MoveAction ? Qt::ShiftModifier : Qt::ControlModifier;
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    deliver(plot, &drop);
    return drop.isAccepted();
}

// An IO-tree payload: one string per row in a data stream.
std::unique_ptr<QMimeData> treeRows(const QStringList& rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QString& row : rows)
        stream << row;
    auto data = std::make_unique<QMimeData>();
    data->setData(itemList, bytes);
    return data;
}

std::unique_ptr<QMimeData> namedIO(const QString& source, const QString& name)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(name);
    data->setData(QStringLiteral("text/source"), source.toUtf8());
    return data;
}

// The commands a plot emits, as readable lines: "move plot oplot axis oaxis channel" and
// "add plot axis channel-name" (axis ids, "null" for none).
class Commands
{
public:
    explicit Commands(MyCustomPlot* plot)
    {
        QObject::connect(plot, &MyCustomPlot::moveCommand,
            [this](MyCustomPlot* target, MyCustomPlot* from, MyAxis* axis, MyAxis* fromAxis,
                QSharedPointer<MyChannel> channel) {
                lines << QStringLiteral("move %1 %2 %3 %4 %5")
                             .arg(target->getId())
                             .arg(from ? from->getId() : -1)
                             .arg(axisName(axis), axisName(fromAxis))
                             .arg(channel->getId());
            });
        QObject::connect(plot, &MyCustomPlot::addCommand,
            [this](MyCustomPlot* target, MyAxis* axis, QSharedPointer<MyChannel> channel) {
                lines << QStringLiteral("add %1 %2 %3")
                             .arg(target->getId())
                             .arg(axisName(axis), channel->getName());
                added << channel;
            });
    }

    static QString axisName(const MyAxis* axis)
    {
        return axis ? QString::number(axis->getId()) : QStringLiteral("null");
    }

    QStringList lines;
    QVector<QSharedPointer<MyChannel>> added;
};

// speed (0..40) and torque (1500..4500, exponent 3) over 0..20 s, each on an axis of its own.
class Drops : public ::testing::Test
{
protected:
    void SetUp() override { build(QStringLiteral("view")); }

    void build(const QString& title)
    {
        view = std::make_unique<PlotView>(title);
        feedSpeedAnd(*view, QStringLiteral("torque"), [](int i) { return 1500 + 75 * i; });
        speed = view->sourceChannel(QStringLiteral("speed"));
        torque = view->sourceChannel(QStringLiteral("torque"));
        speedAxis = view->plot->addIO(speed, false, nullptr);
        torqueAxis = view->plot->addIO(torque, false, nullptr);
        view->render();
        commands = std::make_unique<Commands>(view->plot);
    }

    QPoint onAxis(MyAxis* axis) const
    {
        return axis->getPainter()->labelSelectionBoxes().at(0).center();
    }
    QPoint emptyArea() const { return view->plot->axisRect()->rect().center(); }
    std::unique_ptr<MyChannelMime> channelPayload(MyAxis* from, const QSharedPointer<MyChannel>& c)
    {
        return std::make_unique<MyChannelMime>(from, view->plot, c);
    }

    std::unique_ptr<PlotView> view;
    QSharedPointer<MyChannel> speed;
    QSharedPointer<MyChannel> torque;
    MyAxis* speedAxis = nullptr;
    MyAxis* torqueAxis = nullptr;
    std::unique_ptr<Commands> commands;
};

// Gives access to the payload's answers by format.
class PayloadProbe : public MyChannelMime
{
public:
    using MyChannelMime::MyChannelMime;
    using MyChannelMime::retrieveData;
};

} // namespace

TEST_F(Drops, PlottedChannels)
{
    struct Row
    {
        const char* name;
        int target; // 0 speed axis, 1 torque axis, 2 empty plot area
        Qt::DropAction action;
        bool accepted;
        bool newAxis;
        const char* command; // with %plot, %from, %to, %channel
    };
    const Row rows[] = {
        { "same_axis_is_ignored", 0, Qt::MoveAction, false, false, "" },
        { "same_axis_copy_is_ignored", 0, Qt::CopyAction, false, false, "" },
        { "other_axis_move", 1, Qt::MoveAction, true, false,
            "move %plot %plot %to %from %channel" },
        { "other_axis_copy", 1, Qt::CopyAction, true, false, "add %plot %to speed" },
        { "empty_area_move", 2, Qt::MoveAction, true, true, "move %plot %plot %to %from %channel" },
        { "empty_area_copy", 2, Qt::CopyAction, true, true, "add %plot %to speed" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const std::unique_ptr<MyChannelMime> payload = channelPayload(speedAxis, speed);
        const QPoint pos = row.target == 0 ? onAxis(speedAxis)
            : row.target == 1              ? onAxis(torqueAxis)
                                           : emptyArea();
        ASSERT_TRUE(entered(view->plot, *payload, pos));
        const int axesBefore = view->plot->axisRect()->axes(QCPAxis::atLeft).size();
        EXPECT_EQ(dropped(view->plot, *payload, pos, row.action), row.accepted);

        const QList<QCPAxis*> axes = view->plot->axisRect()->axes(QCPAxis::atLeft);
        ASSERT_EQ(axes.size(), axesBefore + (row.newAxis ? 1 : 0));
        // A new axis is the innermost.
        const MyAxis* to = row.newAxis ? qobject_cast<MyAxis*>(axes.first()) : torqueAxis;
        QStringList expected;
        if (*row.command)
            expected << QString::fromLatin1(row.command)
                            .replace(QLatin1String("%plot"), QString::number(view->plot->getId()))
                            .replace(QLatin1String("%from"), Commands::axisName(speedAxis))
                            .replace(QLatin1String("%to"), Commands::axisName(to))
                            .replace(QLatin1String("%channel"), QString::number(speed->getId()));
        EXPECT_EQ(commands->lines, expected);
        // A copy is a new channel of the same name; the plot itself changes no label.
        for (const QSharedPointer<MyChannel>& copy : commands->added) {
            EXPECT_NE(copy, speed);
            EXPECT_NE(copy->getId(), speed->getId());
        }
        EXPECT_TRUE(speedAxis->hasLabel(speed->getId()));
        EXPECT_FALSE(torqueAxis->hasLabel(speed->getId()));
    }
}

TEST_F(Drops, IOsFromTheTreeAndByName)
{
    struct Row
    {
        const char* name;
        std::function<std::unique_ptr<QMimeData>()> payload;
        bool onTorqueAxis;
        bool accepted;
        const char* command; // with %plot and %axis
    };
    const Row rows[] = {
        { "one_row_on_empty_area", [] { return treeRows({ QStringLiteral("src_speed") }); }, false,
            true, "add %plot null speed" },
        { "one_row_on_an_axis", [] { return treeRows({ QStringLiteral("src_speed") }); }, true,
            true, "add %plot %axis speed" },
        // Only the first row that names an IO of the source is added.
        { "three_rows_first_match",
            [] {
                return treeRows({ QStringLiteral("other_speed"), QStringLiteral("src_torque"),
                    QStringLiteral("speed") });
            },
            false, true, "add %plot null torque" },
        { "no_row_matches",
            [] {
                return treeRows({ QStringLiteral("src"), QStringLiteral("src_Group_x") });
            },
            false, false, "" },
        { "empty_list", [] { return treeRows({}); }, false, false, "" },
        // A stream cut inside its second string: the first row is read, the rest is dropped.
        { "damaged_stream",
            [] {
                std::unique_ptr<QMimeData> data =
                    treeRows({ QStringLiteral("x"), QStringLiteral("src_speed") });
                data->setData(itemList, data->data(itemList).left(12));
                return data;
            },
            false, false, "" },
        { "bytes_of_another_program",
            [] {
                auto data = std::make_unique<QMimeData>();
                data->setData(itemList, QByteArray("\xff\xff\xff\xf0garbage", 11));
                return data;
            },
            false, false, "" },
        { "named_io", [] { return namedIO(QStringLiteral("src"), QStringLiteral("torque")); }, true,
            true, "add %plot %axis torque" },
        { "named_io_of_another_source",
            [] { return namedIO(QStringLiteral("other"), QStringLiteral("torque")); }, true, false,
            "" },
        { "named_io_unknown",
            [] { return namedIO(QStringLiteral("src"), QStringLiteral("nothing")); }, false, false,
            "" },
        { "plain_text_alone",
            [] {
                auto data = std::make_unique<QMimeData>();
                data->setText(QStringLiteral("speed"));
                return data;
            },
            false, false, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const std::unique_ptr<QMimeData> data = row.payload();
        const QPoint pos = row.onTorqueAxis ? onAxis(torqueAxis) : emptyArea();
        const int axesBefore = view->plot->axisRect()->axes(QCPAxis::atLeft).size();
        EXPECT_EQ(entered(view->plot, *data, pos), row.accepted);
        MessageLog log;
        EXPECT_EQ(dropped(view->plot, *data, pos, Qt::CopyAction), row.accepted);
        QStringList expected;
        if (*row.command)
            expected << QString::fromLatin1(row.command)
                            .replace(QLatin1String("%plot"), QString::number(view->plot->getId()))
                            .replace(QLatin1String("%axis"), Commands::axisName(torqueAxis));
        EXPECT_EQ(commands->lines, expected);
        // The command gets a new channel over the source's IO; no axis is made here.
        for (const QSharedPointer<MyChannel>& channel : commands->added) {
            EXPECT_NE(channel, speed);
            EXPECT_NE(channel, torque);
            EXPECT_EQ(channel->getSource(), &view->source);
        }
        EXPECT_EQ(view->plot->axisRect()->axes(QCPAxis::atLeft).size(), axesBefore);
        if (QString::fromLatin1(row.name) == QLatin1String("three_rows_first_match")) {
            EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("other_speed")), 1);
        }
    }
}

TEST_F(Drops, RefusedDrags)
{
    // A channel of another source: the plots of one source only exchange channels.
    TestSource other(QStringLiteral("other"));
    auto io = QSharedPointer<MyIO>::create(
        &other, QStringLiteral("speed"), IOType::Double, QString(), std::vector<double> { 1, 2 });
    const auto foreign = QSharedPointer<MyChannel>::create(io);
    EXPECT_FALSE(entered(view->plot, *channelPayload(speedAxis, foreign), emptyArea()));
    EXPECT_TRUE(entered(view->plot, *channelPayload(speedAxis, speed), emptyArea()));

    // A Histogram view refuses every drag, whatever it carries.
    build(QStringLiteral("run - Histogram"));
    EXPECT_FALSE(entered(view->plot, *channelPayload(speedAxis, speed), emptyArea()));
    EXPECT_FALSE(entered(view->plot, *treeRows({ QStringLiteral("src_speed") }), emptyArea()));
    EXPECT_FALSE(
        entered(view->plot, *namedIO(QStringLiteral("src"), QStringLiteral("speed")), emptyArea()));

    // A plot without a source has nothing to look names up in.
    MyCustomPlot bare(nullptr);
    EXPECT_FALSE(entered(&bare, *treeRows({ QStringLiteral("src_speed") }), QPoint(10, 10)));
    EXPECT_FALSE(
        entered(&bare, *namedIO(QStringLiteral("src"), QStringLiteral("speed")), QPoint(10, 10)));
    EXPECT_FALSE(entered(&bare, *channelPayload(speedAxis, speed), QPoint(10, 10)));
    EXPECT_FALSE(
        dropped(&bare, *treeRows({ QStringLiteral("src_speed") }), QPoint(10, 10), Qt::CopyAction));
}

TEST(ChannelPayload, FormatsGettersAndTheTextForOtherPrograms)
{
    // The valid form of "Drive 1" is "Drive_1": that and "_" are removed wherever they occur,
    // case-sensitively.
    TestSource source(QStringLiteral("Drive 1"));
    struct Row
    {
        const char* channel;
        const char* text;
    };
    const Row rows[] = {
        { "Drive_1_speed", "speed" },
        { "Drive_1_Drive_1_speed", "speed" },
        { "speed_Drive_1_rpm", "speed_rpm" },
        { "drive_1_speed", "drive_1_speed" },
        { "Drive_1speed", "Drive_1speed" },
    };
    PlotView view;
    MyCustomPlot& plot = *view.plot;
    MyAxis* axis = plot.addAxis();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        auto io = QSharedPointer<MyIO>::create(&source, QString::fromLatin1(row.channel),
            IOType::Double, QString(), std::vector<double> { 1 });
        const auto channel = QSharedPointer<MyChannel>::create(io);
        ASSERT_EQ(channel->getName(), QString::fromLatin1(row.channel));
        PayloadProbe payload(axis, &plot, channel);
        // The plot sets the id as text; other programs still get the name.
        payload.setText(QString::number(channel->getId()));
        EXPECT_EQ(payload.text(), QString::fromLatin1(row.text));
        EXPECT_EQ(payload.retrieveData(QStringLiteral("text/plain"), QVariant::String).toString(),
            QString::fromLatin1(row.text));
    }

    auto io = QSharedPointer<MyIO>::create(&source, QStringLiteral("Drive_1_speed"), IOType::Double,
        QString(), std::vector<double> { 1 });
    const auto channel = QSharedPointer<MyChannel>::create(io);
    PayloadProbe payload(axis, &plot, channel);
    EXPECT_EQ(payload.formats(),
        (QStringList { QStringLiteral("text/plain"), QStringLiteral("ptr/sender"),
            QStringLiteral("ptr/plot"), QStringLiteral("ptr/channel") }));
    EXPECT_TRUE(payload.hasText());
    EXPECT_EQ(payload.getChannel(), channel);
    EXPECT_EQ(payload.getPlot(), &plot);
    EXPECT_EQ(payload.getSender(), axis);
    EXPECT_EQ(payload.retrieveData(QStringLiteral("ptr/sender"), QVariant::Invalid).value<void*>(),
        static_cast<void*>(axis));
    EXPECT_EQ(payload.retrieveData(QStringLiteral("ptr/plot"), QVariant::Invalid).value<void*>(),
        static_cast<void*>(&plot));
    EXPECT_EQ(payload.retrieveData(QStringLiteral("ptr/channel"), QVariant::Invalid).value<void*>(),
        static_cast<void*>(channel.data()));
    // Other formats are the base class's: what was set, else nothing.
    payload.setData(QStringLiteral("application/x-other"), QByteArray("bytes"));
    EXPECT_EQ(payload.retrieveData(QStringLiteral("application/x-other"), QVariant::ByteArray)
                  .toByteArray(),
        QByteArray("bytes"));
    EXPECT_FALSE(payload.retrieveData(QStringLiteral("text/html"), QVariant::String).isValid());
    // Recognised by its class, also through the base.
    const QMimeData* base = &payload;
    EXPECT_EQ(qobject_cast<const MyChannelMime*>(base), &payload);

    // A channel without a source keeps its underscores.
    auto loose = QSharedPointer<MyIO>::create(
        nullptr, QStringLiteral("a_b"), IOType::Double, QString(), std::vector<double> { 1 });
    PayloadProbe plain(axis, &plot, QSharedPointer<MyChannel>::create(loose));
    EXPECT_EQ(plain.text(), QStringLiteral("a_b"));

    // The payload keeps the channel alive for the drag, and forgets a plot that has gone.
    QWeakPointer<MyChannel> weak;
    std::unique_ptr<MyChannelMime> held;
    {
        auto other = QSharedPointer<MyIO>::create(
            &source, QStringLiteral("x"), IOType::Double, QString(), std::vector<double> { 1 });
        const auto kept = QSharedPointer<MyChannel>::create(other);
        weak = kept;
        auto gone = std::make_unique<MyCustomPlot>(nullptr);
        held = std::make_unique<MyChannelMime>(nullptr, gone.get(), kept);
    }
    EXPECT_FALSE(weak.toStrongRef().isNull());
    EXPECT_EQ(held->getPlot(), nullptr);
}

namespace {

// 41 samples over 0..20 s: U1 = 0.3 t (3 at 10 s, 3.75 at 12.5 s, 4.8 at 16 s) on one axis.
class ToolTips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<double> times, u1;
        for (int i = 0; i <= 40; ++i) {
            times.push_back(i * 0.5);
            u1.push_back(i * 0.15);
        }
        view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("U1"), u1 } });
        channel = view.sourceChannel(QStringLiteral("U1"));
        axis = view.plot->addIO(channel, false, nullptr);
        view.render();
    }
    void TearDown() override { QToolTip::hideText(); }

    // Sends a tool-tip request at pos; the handler's result and whether it accepted.
    std::pair<bool, bool> ask(const QPoint& pos)
    {
        QHelpEvent help(QEvent::ToolTip, pos, view.plot->mapToGlobal(pos));
        const bool handled = deliver(view.plot, &help);
        return { handled, help.isAccepted() };
    }
    static QPoint centreOf(const QCPItemText* item)
    {
        return ((item->topLeft->pixelPosition() + item->bottomRight->pixelPosition()) / 2)
            .toPoint();
    }
    QCPItemText* box(int n)
    {
        for (Cursor* mark : cursorsOf(view.plot)[n].marks) {
            if (mark->channelId == channel->getId())
                return mark->text;
        }
        return nullptr;
    }

    PlotView view;
    QSharedPointer<MyChannel> channel;
    MyAxis* axis = nullptr;
};

} // namespace

TEST_F(ToolTips, CursorLabelsValueBoxesLabelsAndCurves)
{
    const QChar delta(0x0394);
    view.plot->setPlotCursor(0, pixelOf(view.plot, axis, 10, 0));
    view.plot->setPlotCursor(1, pixelOf(view.plot, axis, 12.5, 0));
    view.render();
    const CursorPoint* cursors = cursorsOf(view.plot);
    ASSERT_DOUBLE_EQ(cursors[0].key, 10);
    ASSERT_DOUBLE_EQ(cursors[1].key, 12.5);

    struct Row
    {
        const char* name;
        QPoint pos;
        QString tip;
    };
    const Row rows[] = {
        { "cursor_0_label", centreOf(cursors[0].label), QStringLiteral("10.000 000 000") },
        // No leading blank, unlike the label itself.
        { "cursor_1_label", centreOf(cursors[1].label),
            QStringLiteral("12.500 000 000 , ") + delta + QStringLiteral(" 2.500 000 000") },
        { "cursor_0_box", centreOf(box(0)), QStringLiteral("3.000 000 000 (U1)") },
        { "cursor_1_box", centreOf(box(1)),
            QStringLiteral("3.750 000 000 , ") + delta + QStringLiteral(" 0.750 000 000 (U1)") },
        { "channel_label", axis->getPainter()->labelSelectionBoxes().at(0).center(),
            QStringLiteral("U1") },
        // On the curve, away from the cursors.
        { "curve", pixelOf(view.plot, axis, 16, 4.8), QStringLiteral("U1") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageLog log;
        EXPECT_EQ(ask(row.pos), std::make_pair(true, true));
        EXPECT_EQ(QToolTip::text(), row.tip);
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^ToolTip$")), 1);
    }

    // A custom name shows instead of the original name on the label and the box; the curve
    // shows the name.
    channel->setName(QStringLiteral("Motor"), false);
    ASSERT_TRUE(channel->hasCustomName());
    view.render();
    ask(axis->getPainter()->labelSelectionBoxes().at(0).center());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Motor"));
    ask(centreOf(box(0)));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("3.000 000 000 (Motor)"));
    ask(pixelOf(view.plot, axis, 16, 4.8));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Motor"));
}

TEST_F(ToolTips, EmptyAreaHidesTheTip)
{
    ask(pixelOf(view.plot, axis, 16, 4.8));
    ASSERT_TRUE(QToolTip::isVisible());
    // Far below the curve.
    EXPECT_EQ(ask(pixelOf(view.plot, axis, 16, 1)), std::make_pair(true, false));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // Other events take the widget's way.
    QEvent other(QEvent::StyleChange);
    EXPECT_TRUE(deliver(view.plot, &other));
}
