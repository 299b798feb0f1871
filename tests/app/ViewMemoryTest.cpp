// The main window's memory of a session: the window layout and every source's views in the group
// "Sources" (read back by a second settings object and printed as a sorted tree), the numbering
// of the memories, and rebuilding remembered views (through Recent and "Last channel
// selection"): equal views, time ranges fitted to the data, titles, order, channels that cannot
// be built, colours, undo steps, and the source run again.

#include "AppTestSupport.h"
#include "MessageCapture.h"
#include "SourceTestSupport.h"
#include "WindowTestSupport.h"

#include "Controller.h"
#include "CustomTreeView.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "Settings.h"
#include "StructuralCommands.h"
#include "ViewBuild.h"
#include "ViewMemory.h"
#include "XAxis.h"
#include "libQ7Plc/ScopelixQ5Data.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QTreeView>
#include <QWidgetAction>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// One shared QSettings object for all tests. sync on each call writes its own changes and reads
// back those that other QSettings objects, such as the ones made by tree and memories or the
// window's own, have written.
QSettings& store()
{
    static QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.sync();
    return settings;
}

class WindowMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hardware rendering is turned off, then the whole V2 group is removed, so each test
        // starts with no layout, memories, path or channel selection.
        Settings::getInstance()->setHardwareRendering(false);
        store().remove(QStringLiteral("V2"));
        store().sync();
    }

    void TearDown() override
    {
        // Sources are closed while the window still exists, since closeAll reaches the controller
        // through the window.
        closeAll();
        // The next window sets the application's style sheet anew; cleared while this window's
        // widgets still live, each of them lets go of its style-sheet style first.
        qApp->setStyleSheet(QString());
        // The window goes first and its deferred deletions are run; only then are the scripted
        // sources freed, and the V2 group is removed so the next test starts empty.
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scripted.clear();
        store().remove(QStringLiteral("V2"));
        store().sync();
    }

    MainWindow& make()
    {
        // The window is made with the fixture's empty command-line parser and no parent. A fixed
        // size and processEvents give every test the same laid-out, shown window before it starts.
        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
        return *window;
    }

    Controller* controller() const { return controllerOf(*window); }

    void closeAll()
    {
        // Does nothing before make, or after a case has reset the window.
        if (!window)
            return;
        // Each source is closed by name through the controller; processEvents then runs the work
        // that closing posts.
        for (DataSource* source : controller()->getSources())
            controller()->closeSource(source->getName());
        QApplication::processEvents();
    }

    // A CSV file of the scratch folder: "t,a,b" and rows i of i * step, 2 i, 3 i.
    QString csvFile(const QString& name, int rows = 11, double step = 0.1) const
    {
        // Example with the defaults (11 rows, step 0.1): t goes 0, 0.1, ... 1, a goes 0 to 20 and
        // b goes 0 to 30. With 101 rows and step 1, t spans 0 to 100.
        QByteArray text = "t,a,b\n";
        for (int i = 0; i < rows; ++i)
            text += QByteArray::number(i * step) + ',' + QByteArray::number(2 * i) + ','
                + QByteArray::number(3 * i) + '\n';
        const QString path = dir.filePath(name);
        QFile file(path);
        // A failed write is reported as a test failure, but the path is still returned, so the
        // caller's open fails visibly.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    DataSource* open(const QString& path)
    {
        // Opening shows a busy dialog, which is expected here and checked by verifyAndReset. The
        // false third argument opens the source without a first view, while the Open command
        // passes true.
        expectBusyDialog();
        DataSource* source = controller()->showSourceProgress(path, false, false);
        scriptedDialogs().verifyAndReset();
        return source;
    }

    ScriptedSource* scriptedSource(const QString& name)
    {
        // A CountingSource with one ramp "a" of 11 samples is shown by the controller. The fixture
        // keeps ownership in scripted until TearDown, after the window is gone, so the returned
        // pointer stays valid for the whole test.
        auto made = std::make_unique<CountingSource>(name);
        made->setIOs(ScriptedSource::ramps({ QStringLiteral("a") }, 11));
        made->openNow();
        controller()->showSource(made.get(), false);
        scripted.push_back(std::move(made));
        return scripted.back().get();
    }

    QSharedPointer<MyChannel> addIO(
        MyCustomPlot* plot, DataSource* source, const QString& name, MyAxis* axis = nullptr)
    {
        // The channel goes in through an AddChannelCommand on the controller's undo stack, so it
        // counts as one undo step like a user's addition.
        const auto channel = QSharedPointer<MyChannel>::create(source->getIO(name));
        controller()->addUndoCommand(new AddChannelCommand(plot, axis, channel, true), true);
        return channel;
    }

    // Every key below V2/group with its value, sorted; the timestamps as "timestamp".
    static QStringList tree(const QString& group)
    {
        // A fresh QSettings reads what store() and the window synced. Keys are relative to
        // V2/group, timestamp keys are listed without their values because those change on each
        // run, and the list is sorted so store order does not matter.
        QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        settings.beginGroup(QStringLiteral("V2/") + group);
        QStringList lines;
        for (const QString& key : settings.allKeys()) {
            if (key.endsWith(QLatin1String("timestamp")))
                lines << key;
            else
                lines << key + QLatin1Char('=') + settings.value(key).toString();
        }
        lines.sort();
        return lines;
    }

    static QStringList memories()
    {
        QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        settings.beginGroup(QStringLiteral("V2/Sources"));
        // The child groups of V2/Sources are the memory numbers as text, sorted as text, so "10"
        // would come before "2".
        QStringList groups = settings.childGroups();
        groups.sort();
        return groups;
    }

    static void write(const QString& key, const QVariant& value)
    {
        // Every key is written under V2/ and synced at once, so the window's own settings objects
        // see it when they next read.
        store().setValue(QStringLiteral("V2/") + key, value);
        store().sync();
    }

    // A view as the user sees it: title, time channel, time axis, and per value axis (oldest
    // first) its scale and channels.
    static QStringList describe(MyCustomPlot* plot)
    {
        // Example line set: "data.csv", "T t [] f= exp=0 sync=0", " axis exp=0 log=0", "  a [] f=
        // color=auto". A channel is listed under each axis that has a label for its id, so a
        // channel on no axis is not listed.
        QStringList lines;
        lines << plot->getDock()->windowTitle();
        const QSharedPointer<MyChannel> t = plot->getT();
        const auto* time = qobject_cast<XAxis*>(plot->xAxis);
        lines << QStringLiteral("T %1 [%2] f=%3 exp=%4 sync=%5")
                     .arg(t ? t->getName() : QString(), t ? t->getUnit() : QString(),
                         t ? t->getFunction() : QString())
                     .arg(time->getExponent())
                     .arg(time->isSynchronized());
        for (MyAxis* axis : ViewMemory::axesOldestFirst(plot)) {
            lines << QStringLiteral(" axis exp=%1 log=%2")
                         .arg(axis->getExponent())
                         .arg(axis->getLogarithmic());
            for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
                const QSharedPointer<MyChannel> channel = weak.toStrongRef();
                if (!channel || !axis->hasLabel(channel->getId()))
                    continue;
                lines << QStringLiteral("  %1 [%2] f=%3 color=%4")
                             .arg(channel->getName(), channel->getUnit(), channel->getFunction(),
                                 channel->hasCustomColor() ? channel->getColor().name()
                                                           : QStringLiteral("auto"));
            }
        }
        return lines;
    }

    QStringList describeAll() const
    {
        QStringList all;
        // Plots already deleted leave a null QPointer and are skipped. Sorting the joined
        // descriptions makes two runs compare equal whatever order the controller lists its plots
        // in.
        for (const QPointer<MyCustomPlot>& plot : controller()->getPlots()) {
            if (plot)
                all << describe(plot).join(QLatin1Char('\n'));
        }
        all.sort();
        return all;
    }

    // The window is built with this parser, which holds no arguments; dir holds every file the
    // tests write and is removed with the fixture.
    QCommandLineParser parser;
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<ScriptedSource>> scripted;
    QTemporaryDir dir;
};

} // namespace

TEST_F(WindowMemory, AViewIsWrittenAsGroupsOfItsAxesAndChannels)
{
    make();
    const QString path = csvFile(QStringLiteral("x.csv"));
    DataSource* source = open(path);
    ASSERT_TRUE(source);
    MyCustomPlot* plot = controller()->addPlot(QStringLiteral("x.csv"), source);
    // B is the older axis, A the newer one.
    const QSharedPointer<MyChannel> b = addIO(plot, source, QStringLiteral("b"));
    // The newer axis holds a, with a custom red colour; b stays on the axis the view began with.
    MyAxis* axisA = plot->addAxis();
    const QSharedPointer<MyChannel> a = addIO(plot, source, QStringLiteral("a"), axisA);
    a->setColor(QColor(QStringLiteral("#ff0000")), true);
    ASSERT_EQ(ViewMemory::axesOldestFirst(plot).size(), 2);
    MyAxis* axisB = ViewMemory::axesOldestFirst(plot).front();
    // Fixed exponents, fixed ranges and autoscale off make every stored key below a known value.
    axisA->setExponent(0);
    axisB->setExponent(0);
    axisA->setRange(0, 20);
    axisB->setRange(-1, 31);
    plot->xAxis->setRange(0, 1);
    plot->setAutoScale(false);

    // The stored timestamp must fall between these two clock readings taken around the save.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    window->saveSettings();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // Layout of a memory: memory number, then view index and title ("0_x.csv"), then "0_YAxis" for
    // the oldest axis and "1_YAxis" for the next, then "<channel id>_Channel" with five keys each.
    const QString view = QStringLiteral("1/0_x.csv/");
    const auto channelKeys = [&](const QString& axis, const QSharedPointer<MyChannel>& channel,
                                 const QString& color) {
        const QString group = view + axis + QLatin1Char('/') + QString::number(channel->getId())
            + QLatin1String("_Channel/");
        return QStringList { group + QLatin1String("channel=") + channel->getName(),
            group + QLatin1String("color=") + color, group + QLatin1String("function="),
            group + QLatin1String("type=") + channel->getTypename(),
            group + QLatin1String("unit=") + channel->getUnit() };
    };
    QStringList expected;
    expected << channelKeys(QStringLiteral("0_YAxis"), b, QStringLiteral("-1"));
    expected << view + QLatin1String("0_YAxis/exponent=0")
             << view + QLatin1String("0_YAxis/logarithmic=false")
             << view + QLatin1String("0_YAxis/lower=-1")
             << view + QLatin1String("0_YAxis/upper=31");
    expected << channelKeys(QStringLiteral("1_YAxis"), a, QStringLiteral("#ff0000"));
    expected << view + QLatin1String("1_YAxis/exponent=0")
             << view + QLatin1String("1_YAxis/logarithmic=false")
             << view + QLatin1String("1_YAxis/lower=0") << view + QLatin1String("1_YAxis/upper=20");
    const QSharedPointer<MyChannel> t = plot->getT();
    expected << view + QLatin1String("XAxis/autoscale=false")
             << view + QLatin1String("XAxis/channel=t") << view + QLatin1String("XAxis/exponent=0")
             << view + QLatin1String("XAxis/function=") << view + QLatin1String("XAxis/lower=0")
             << view + QLatin1String("XAxis/synchronized=false")
             << view + QLatin1String("XAxis/type=") + t->getTypename()
             << view + QLatin1String("XAxis/unit=") + t->getUnit()
             << view + QLatin1String("XAxis/upper=1");
    // Beside the views the memory holds the file's path, the source's class name as Type, and the
    // timestamp.
    expected << QLatin1String("1/FileName=") + path << QStringLiteral("1/Type=DataCsv")
             << QStringLiteral("1/timestamp");
    expected.sort();
    EXPECT_EQ(tree(QStringLiteral("Sources")), expected);
    const qint64 stamp = store().value(QStringLiteral("V2/Sources/1/timestamp")).toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // The source now carries the number of the memory it was saved under.
    EXPECT_EQ(source->settingsId, 1);
}

TEST_F(WindowMemory, TheClipboardViewsWithoutTimeChannelAndEscapedTitles)
{
    make();
    // Two sources whose names differ only in case. Only one memory is written, and its FileName is
    // the lowercase name, so the source named exactly "Clipboard" is not remembered.
    ScriptedSource* clipboard = scriptedSource(QStringLiteral("Clipboard"));
    controller()->addPlot(QStringLiteral("Clipboard"), clipboard);
    ScriptedSource* lower = scriptedSource(QStringLiteral("clipboard"));
    MyCustomPlot* plot = controller()->addPlot(QStringLiteral("x/y\\z"), lower);
    // resetT leaves the view without a time channel, so the stored XAxis channel is empty, while
    // function, unit and type read "t", "s" and "Double".
    plot->resetT();

    window->saveSettings();
    EXPECT_EQ(memories(), QStringList { QStringLiteral("1") });
    EXPECT_EQ(store().value(QStringLiteral("V2/Sources/1/FileName")).toString(),
        QStringLiteral("clipboard"));
    EXPECT_EQ(store().value(QStringLiteral("V2/Sources/1/Type")).toString(),
        QString::fromLatin1(lower->metaObject()->className()));
    // QSettings treats '/' and '\' in keys as separators, so in the title "x/y\z" they are written
    // as "&frasl;" and "&#92;".
    const QString x = QStringLiteral("V2/Sources/1/0_x&frasl;y&#92;z/XAxis/");
    EXPECT_EQ(store().value(x + QLatin1String("channel")).toString(), QString());
    EXPECT_EQ(store().value(x + QLatin1String("function")).toString(), QStringLiteral("t"));
    EXPECT_EQ(store().value(x + QLatin1String("unit")).toString(), QStringLiteral("s"));
    EXPECT_EQ(store().value(x + QLatin1String("type")).toString(), QStringLiteral("Double"));
}

TEST_F(WindowMemory, AConfirmedMemoryOnlyGetsANewTimestamp)
{
    make();
    DataSource* source = open(csvFile(QStringLiteral("x.csv")));
    ASSERT_TRUE(source);
    MyCustomPlot* plot = controller()->addPlot(QStringLiteral("x.csv"), source);
    const QSharedPointer<MyChannel> a = addIO(plot, source, QStringLiteral("a"));

    // Two saves in one run (the close event, then the destructor): one memory.
    window->saveSettings();
    // A second save of the same views writes the same tree and no second memory.
    const QStringList first = tree(QStringLiteral("Sources"));
    window->saveSettings();
    EXPECT_EQ(memories(), QStringList { QStringLiteral("1") });
    EXPECT_EQ(tree(QStringLiteral("Sources")), first);

    // A new range and a new colour do not count.
    plot->xAxis->setRange(0.2, 0.3);
    a->setColor(Qt::blue, true);
    // The timestamp is set back to 5, so a save that refreshes it is seen as a larger value.
    write(QStringLiteral("Sources/1/timestamp"), 5);
    window->saveSettings();
    EXPECT_EQ(memories(), QStringList { QStringLiteral("1") });
    EXPECT_GT(store().value(QStringLiteral("V2/Sources/1/timestamp")).toLongLong(), 5);
    EXPECT_EQ(tree(QStringLiteral("Sources")), first);

    // Another channel does: a new memory under a new number, the old one stays.
    addIO(plot, source, QStringLiteral("b"), ViewMemory::axesOldestFirst(plot).front());
    window->saveSettings();
    EXPECT_EQ(memories(), (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(source->settingsId, 2);
}

TEST_F(WindowMemory, MemoryNumbers)
{
    make();
    ScriptedSource* source = scriptedSource(QStringLiteral("numbered"));
    struct Case
    {
        const char* name;
        QList<int> existing;
        // The memory with the oldest timestamp, 0 for none.
        int oldest;
        int expected;
    };
    QList<int> all;
    for (int n = 1; n <= 19; ++n)
        all << n;
    // Rules from these cases: with no memories the number is 1; otherwise it is the largest plus
    // one, as with {2, 5} giving 6 and 1 to 18 giving 19. When that would pass 19, {1, 19} takes
    // the lowest free number, 2, and a full set of 19 replaces the oldest, 7.
    const std::vector<Case> cases = {
        { "none", {}, 0, 1 },
        { "after the largest", { 2, 5 }, 0, 6 },
        { "1 and 19", { 1, 19 }, 19, 2 },
        { "1 to 18", all.mid(0, 18), 0, 19 },
        { "all 19", all, 7, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty V2/Sources group, so the memories are exactly those
        // listed.
        store().remove(QStringLiteral("V2/Sources"));
        for (int n : c.existing) {
            const QString group =
                QStringLiteral("Sources/") + QString::number(n) + QLatin1String("/");
            write(group + QLatin1String("Type"), QStringLiteral("Other"));
            write(group + QLatin1String("FileName"), QStringLiteral("other") + QString::number(n));
            // The memory named as oldest gets timestamp 1 and the others 1000 + n, so exactly one
            // memory is the oldest.
            write(group + QLatin1String("timestamp"), n == c.oldest ? 1 : 1000 + n);
        }
        // settingsId -1 marks the source as not saved yet, so each save must choose a number for
        // it.
        source->settingsId = -1;
        window->saveSettings();
        EXPECT_EQ(source->settingsId, c.expected);
        const QString ours = QStringLiteral("V2/Sources/") + QString::number(c.expected);
        EXPECT_EQ(store().value(ours + QLatin1String("/FileName")).toString(),
            QStringLiteral("numbered"));
        // At most 19 memories exist: "all 19" replaces one instead of adding a twentieth.
        EXPECT_EQ(memories().size(), std::min(int(c.existing.size()) + 1, 19));
    }
}

TEST_F(WindowMemory, TheToolWindowKeys)
{
    make();
    ToolWindowManager* manager = toolAreaOf(*window);
    // Once the first tool window is removed, its key widIO reads 0 and holds no map, while the
    // other tool windows and the window list are still written as maps.
    manager->removeToolWindow(window->toolWindows().at(0));
    window->saveSettings();
    const QVariant io = store().value(QStringLiteral("V2/widIO"));
    EXPECT_EQ(io.toInt(), 0);
    EXPECT_TRUE(io.toMap().isEmpty());
    for (const char* key : { "widProp", "widCursor", "widChs", "windows" })
        EXPECT_FALSE(store().value(QStringLiteral("V2/") + QLatin1String(key)).toMap().isEmpty())
            << key;
    EXPECT_FALSE(store().value(QStringLiteral("V2/geometry")).toByteArray().isEmpty());
}

TEST_F(WindowMemory, TwoViewsComeBackEqualThroughRecent)
{
    make();
    const QString path = csvFile(QStringLiteral("x.csv"));
    DataSource* source = open(path);
    ASSERT_TRUE(source);
    MyCustomPlot* first = controller()->addPlot(QStringLiteral("x.csv"), source);
    const QSharedPointer<MyChannel> b = addIO(first, source, QStringLiteral("b"));
    // b is renamed, given a unit and a custom colour, so the rebuilt view must bring all three
    // back.
    b->setName(QStringLiteral("Bee"), true);
    b->setUnit(QStringLiteral("mm"));
    b->setColor(QColor(QStringLiteral("#123456")), true);
    MyAxis* newer = first->addAxis();
    // A formula channel "a*2" is added to the source first and then placed on the newer axis.
    const auto twice = QSharedPointer<MyChannel>::create(source, QStringLiteral("a*2"));
    source->addChannel(twice, false);
    controller()->addUndoCommand(new AddChannelCommand(first, newer, twice, true), true);
    // Logarithmic scale on the older axis, exponent 3 on the newer one, and a synchronised time
    // axis with exponent -3: each of these is part of the description compared after the rebuild.
    ViewMemory::axesOldestFirst(first).front()->setLogarithmic(true);
    newer->setExponent(3);
    auto* time = qobject_cast<XAxis*>(first->xAxis);
    time->setSynchronized(true);
    time->setExponent(-3);

    MyCustomPlot* second = controller()->addPlot(QStringLiteral("x.csv - two"), source);
    addIO(second, source, QStringLiteral("a"));
    // The second view's time channel is a formula with its own unit, set through SetTCommand.
    const auto slow = QSharedPointer<MyChannel>::create(source, QStringLiteral("t*2//slow"));
    slow->setUnit(QStringLiteral("ms"));
    controller()->addUndoCommand(new SetTCommand(second, slow), true);

    const QStringList before = describeAll();
    window->saveSettings();
    ASSERT_EQ(memories(), QStringList { QStringLiteral("1") });
    closeAll();
    ASSERT_TRUE(controller()->getPlots().empty());

    expectBusyDialog();
    // Recent entry 1 reopens the file and rebuilds both views, which must describe exactly as
    // before the save.
    window->on_actionRecent_triggered(1);
    EXPECT_EQ(describeAll(), before);
    ASSERT_EQ(controller()->getSources().size(), 1u);
    EXPECT_EQ(controller()->getSources().front()->settingsId, 1);

    // The memory still describes them.
    window->saveSettings();
    EXPECT_EQ(memories(), QStringList { QStringLiteral("1") });
}

// The time axis of a view rebuilt through the Recent menu reads as it read before: a view made by
// opening a CSV file (whose time IO has no unit) against the same view rebuilt from its memory,
// and a memory with a unit of its own for the time channel. The entry is clicked in the shown
// menu.
TEST_F(WindowMemory, TheTimeAxisReadsAsBeforeAfterRecent)
{
    // The Recent menu is filled when the window is made, so reopen destroys the window and makes a
    // new one before the menu is used.
    const auto reopen = [this](const QString& file) {
        // The menu is filled when the window is made.
        closeAll();
        qApp->setStyleSheet(QString());
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        make();
        scriptedDialogs().answerMenu(ScriptedDialogs::exactly(QStringLiteral("Open &Recent")),
            QString(), [file](QMenu& menu) {
                QAction* entry = nullptr;
                for (QAction* action : menu.actions()) {
                    if (action->text().startsWith(file + QLatin1String(" (")))
                        entry = action;
                }
                if (!entry) {
                    ADD_FAILURE() << "no entry for " << file.toStdString();
                    return static_cast<QAction*>(nullptr);
                }
                QMetaObject::invokeMethod(
                    &menu,
                    [&menu, entry] {
                        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier,
                            menu.actionGeometry(entry).center());
                    },
                    Qt::QueuedConnection);
                return menu.exec(QPoint(0, 0));
            });
        expectBusyDialog();
        toolBarButton(*window, QStringLiteral("Open &Recent"))->trigger();
        // The entry's work runs once the menu is done with the click.
        QApplication::processEvents();
        scriptedDialogs().verifyAndReset();
    };

    make();
    const QString path = csvFile(QStringLiteral("t.csv"));
    expectBusyDialog();
    // As the Open command opens a file: with a first view.
    DataSource* source = controller()->showSourceProgress(path, false, true);
    scriptedDialogs().verifyAndReset();
    ASSERT_TRUE(source);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    const QString label = controller()->getPlots().front()->xAxis->label();
    window->saveSettings();

    reopen(path);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    MyCustomPlot* rebuilt = controller()->getPlots().front();
    ASSERT_TRUE(rebuilt->getT());
    EXPECT_EQ(rebuilt->getT()->getName(), QStringLiteral("t"));
    EXPECT_EQ(rebuilt->xAxis->label(), label);

    // A unit remembered for the time channel is what the axis shows.
    store().remove(QStringLiteral("V2/Sources"));
    write(QStringLiteral("Sources/1/Type"), QStringLiteral("DataCsv"));
    write(QStringLiteral("Sources/1/FileName"), path);
    write(QStringLiteral("Sources/1/timestamp"), QDateTime::currentMSecsSinceEpoch());
    write(QStringLiteral("Sources/1/0_t.csv/XAxis/channel"), QStringLiteral("t"));
    write(QStringLiteral("Sources/1/0_t.csv/XAxis/unit"), QStringLiteral("ms"));
    reopen(path);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(controller()->getPlots().front()->xAxis->label(), QStringLiteral("t [ms]"));
}

TEST_F(WindowMemory, TheRememberedTimeRangeIsFittedToTheData)
{
    make();
    // Time 0 to 100: with the 5 % margin the data spans [-5, 105].
    const QString path = csvFile(QStringLiteral("r.csv"), 101, 1.0);
    struct Case
    {
        double lower;
        double upper;
        double expectedLower;
        double expectedUpper;
    };
    // A stored range wider than the data, [0, 1000], is cut to the data's span with its margin,
    // [-5, 105]. A range inside the data, [10, 20], is kept as it is. The first case's bounds are
    // written as offsets from the data's lower edge of -5.
    const std::vector<Case> cases = {
        { 90, 110, -5 - 1, -5 + 21 },
        { 0, 1000, -5, 105 },
        { 10, 20, 10, 20 },
    };
    for (const Case& c : cases) {
        // Each case has a different upper bound, which names it in the failure trace.
        SCOPED_TRACE(c.upper);
        store().remove(QStringLiteral("V2/Sources"));
        const QString group = QStringLiteral("Sources/3/");
        write(group + QLatin1String("Type"), QStringLiteral("DataCsv"));
        write(group + QLatin1String("FileName"), path);
        write(group + QLatin1String("0_r.csv/XAxis/channel"), QStringLiteral("t"));
        write(group + QLatin1String("0_r.csv/XAxis/lower"), c.lower);
        write(group + QLatin1String("0_r.csv/XAxis/upper"), c.upper);
        write(group + QLatin1String("0_r.csv/0_YAxis/1_Channel/channel"), QStringLiteral("a"));
        write(group + QLatin1String("0_r.csv/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
        expectBusyDialog();
        // Recent entry 3 rebuilds the view; closeAll at the end of each case leaves one plot at a
        // time to check.
        window->on_actionRecent_triggered(3);
        ASSERT_EQ(controller()->getPlots().size(), 1u);
        const QCPRange range = controller()->getPlots().front()->xAxis->range();
        EXPECT_NEAR(range.lower, c.expectedLower, 1e-9);
        EXPECT_NEAR(range.upper, c.expectedUpper, 1e-9);
        closeAll();
    }
}

TEST_F(WindowMemory, TitlesAndOrderOfRebuiltViews)
{
    make();
    const QString path = csvFile(QStringLiteral("b"));
    // The store lists groups in text order: "10_..." before "2_...".
    for (const char* view : { "10_b - x", "2_a - Histogram", "3_x - y - z" })
        write(QStringLiteral("Sources/4/") + QLatin1String(view) + QLatin1String("/XAxis/channel"),
            QStringLiteral("t"));
    write(QStringLiteral("Sources/4/Type"), QStringLiteral("DataCsv"));
    write(QStringLiteral("Sources/4/FileName"), path);
    expectBusyDialog();
    window->on_actionRecent_triggered(4);
    QStringList titles;
    for (const QPointer<MyCustomPlot>& plot : controller()->getPlots())
        titles << plot->getDock()->windowTitle();
    EXPECT_EQ(titles,
        (QStringList {
            QStringLiteral("b - x"), QStringLiteral("b - Histogram"), QStringLiteral("b - y") }));
}

TEST_F(WindowMemory, ChannelsThatCannotBeBuiltAsRemembered)
{
    make();
    const QString path = csvFile(QStringLiteral("c.csv"));
    const QString axis = QStringLiteral("Sources/2/0_c.csv/0_YAxis/");
    write(QStringLiteral("Sources/2/Type"), QStringLiteral("DataCsv"));
    write(QStringLiteral("Sources/2/FileName"), path);
    write(QStringLiteral("Sources/2/0_c.csv/XAxis/channel"), QStringLiteral("t"));
    // An IO the file no longer has, a colour that names none, a formula with a colour.
    write(axis + QLatin1String("1_Channel/channel"), QStringLiteral("gone"));
    write(axis + QLatin1String("1_Channel/color"), QStringLiteral("-1"));
    write(axis + QLatin1String("2_Channel/channel"), QStringLiteral("a"));
    write(axis + QLatin1String("2_Channel/color"), QStringLiteral("notacolor"));
    write(axis + QLatin1String("3_Channel/function"), QStringLiteral("b*2"));
    write(axis + QLatin1String("3_Channel/color"), QStringLiteral("#00ff00"));

    MessageCapture log;
    const QUndoStack* stack = controller()->findChild<QUndoStack*>();
    ASSERT_TRUE(stack);
    expectBusyDialog();
    window->on_actionRecent_triggered(2);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    MyCustomPlot* plot = controller()->getPlots().front();
    QStringList shown;
    for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
        const QSharedPointer<MyChannel> channel = weak.toStrongRef();
        shown << QStringLiteral("%1 f=%2 valid=%3 color=%4")
                     .arg(channel->getName(), channel->getFunction())
                     .arg(channel->isValid())
                     .arg(channel->hasCustomColor() ? channel->getColor().name()
                                                    : QStringLiteral("auto"));
    }
    // The missing IO is still added, as an invalid channel with "gone" as its function. The bad
    // colour falls back to the automatic one and logs one warning. The function-only channel gets
    // the name "b_2" and keeps its colour; no "Error loading channel" warning appears.
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("gone f=gone valid=0 color=auto"),
            QStringLiteral("a f= valid=1 color=auto"),
            QStringLiteral("b_2 f=b*2 valid=1 color=#00ff00") }));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Error loading channel")), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Unknown color .*notacolor")), 1);
    // One undo step per channel (after the view's own).
    QStringList steps;
    for (int i = 0; i < stack->count(); ++i)
        steps << stack->text(i).section(QLatin1Char(' '), 0, 1);
    EXPECT_EQ(steps,
        (QStringList { QStringLiteral("Add Plot"), QStringLiteral("Add Channel"),
            QStringLiteral("Add Channel"), QStringLiteral("Add Channel") }));
}

TEST_F(WindowMemory, LastChannelSelectionRunsTheSourceAgain)
{
    make();
    auto* source = static_cast<CountingSource*>(scriptedSource(QStringLiteral("s")));
    // An unparented action that only carries the entry's text, which is what the slot checks.
    QAction last(QStringLiteral("Last channel selection"), nullptr);

    MyCustomPlot* plot = controller()->addPlot(QStringLiteral("s"), source);
    // The view is selected and events are run, and flushChs writes any channel selection still
    // pending, so the cases below start from a V2/chs group the controller will not rewrite behind
    // them.
    controller()->dockSelected(plot->getDock());
    QApplication::processEvents();
    controller()->flushChs();

    struct Case
    {
        const char* name;
        // A time channel that cannot be built, and a value channel.
        bool failing;
        int views;
    };
    // With no stored views, the entry still stops and runs the source once. A time channel that
    // cannot be built still yields a view of its value channel and logs one time-channel warning.
    const std::vector<Case> cases = { { "no views", false, 0 },
        { "a failing time channel", true, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store().remove(QStringLiteral("V2/chs"));
        if (c.views) {
            write(QStringLiteral("chs/0_s/XAxis/channel"),
                c.failing ? QStringLiteral("nosuchtime") : QStringLiteral("t"));
            write(QStringLiteral("chs/0_s/0_YAxis/1_Channel/channel"), QStringLiteral("a"));
            write(QStringLiteral("chs/0_s/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
        }
        MessageCapture log;
        const std::size_t before = controller()->getPlots().size();
        // The counters are reset per case, so each case sees exactly one stop and one run.
        source->runs = 0;
        source->stops = 0;
        window->on_QuickLoad_triggered(&last);
        EXPECT_EQ(controller()->getPlots().size(), before + c.views);
        EXPECT_EQ(source->stops, 1);
        EXPECT_EQ(source->runs, 1);
        if (c.failing) {
            EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Error loading time channel")), 1);
        }
    }
}

TEST_F(WindowMemory, RememberedViewsAreDrawnOnceAndAbortKeepsWhatWasBuilt)
{
    make();
    const int n = 12;
    struct Case
    {
        const char* name;
        int samples;
        // "Abort" clicked when the dialog shows this many channels done; -1: never.
        int abortAt;
        int shown;
        int dialogs;
    };
    // Small recordings build all 12 channels without a progress dialog. The big case derives its
    // samples per channel from ViewBuild::kDialogSamples so that one dialog shows; Abort at 4
    // channels keeps the view with those 4.
    const std::vector<Case> cases = {
        { "small recordings", 101, -1, n, 0 },
        { "big recordings, aborted after 4", int(ViewBuild::kDialogSamples / (n - 2)), 4, 4, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int k = 1; k <= n; ++k)
            names << QStringLiteral("c%1").arg(k);
        auto made = std::make_unique<CountingSource>(QStringLiteral("s"));
        made->setIOs(ScriptedSource::ramps(names, c.samples));
        made->openNow();
        controller()->showSource(made.get(), false);
        scripted.push_back(std::move(made));
        DataSource* source = scripted.back().get();
        MyCustomPlot* selected = controller()->addPlot(QStringLiteral("s"), source);
        controller()->dockSelected(selected->getDock());
        QApplication::processEvents();
        controller()->flushChs();

        store().remove(QStringLiteral("V2/chs"));
        write(QStringLiteral("chs/0_s/XAxis/channel"), QStringLiteral("t"));
        for (int k = 0; k < n; ++k) {
            // Channel groups are zero-padded, "00_Channel" to "11_Channel", so the text order of
            // the groups matches c1 to c12.
            const QString group = QStringLiteral("chs/0_s/0_YAxis/%1_Channel/").arg(k, 2, 10, QLatin1Char('0'));
            write(group + QStringLiteral("channel"), names.at(k));
            write(group + QStringLiteral("color"), QStringLiteral("-1"));
        }
        QUndoStack* stack = controller()->findChild<QUndoStack*>();
        const int before = stack->count();
        QPointer<MyCustomPlot> rebuilt;
        int replots = 0;
        // The new dock's plot is caught as it is added, and its replots are counted from then on;
        // the connection is dropped once the rebuild returns.
        const QMetaObject::Connection added = QObject::connect(controller(), &Controller::dockAdded,
            [&](MyDockWidget* dock) {
                rebuilt = dock->getPlot();
                QObject::connect(rebuilt, &QCustomPlot::afterReplot, [&] { ++replots; });
            });
        ProgressDialogWatch dialogs(c.abortAt);
        QAction last(QStringLiteral("Last channel selection"), nullptr);
        window->on_QuickLoad_triggered(&last);
        QObject::disconnect(added);

        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(int(rebuilt->getIOs().size()), c.shown);
        // One replot per rebuild, whether it ran to the end or was aborted.
        EXPECT_EQ(replots, 1);
        EXPECT_EQ(dialogs.shown, c.dialogs);
        EXPECT_EQ(dialogs.clicked, c.abortAt >= 0);
        // Every progress dialog seen is gone or hidden once the slot returns.
        for (const QPointer<QProgressDialog>& dialog : dialogs.seen)
            EXPECT_TRUE(!dialog || !dialog->isVisible());
        // The view and each channel in it, one undo step each, as a complete rebuild leaves them.
        EXPECT_EQ(stack->count() - before, 1 + c.shown);
        // The source is closed and the undo stack cleared before the next case, which makes a new
        // source with the same name "s".
        controller()->closeSource(QStringLiteral("s"));
        stack->clear();
        QApplication::processEvents();
    }
}

namespace {

// The Quick Load menu as shown: entries by file name, each section's files sorted (the folders
// list them in their own order), headers in brackets.
QStringList quickLoadEntries(QMenu& menu)
{
    // Widget actions are section headers: the section so far is sorted and added, then the header
    // in brackets. "Last channel selection" is kept as it is, and every other entry is cut to its
    // file name. Sorting each section makes the result independent of the order in which the
    // folders list their files.
    QStringList lines;
    QStringList section;
    const auto flush = [&] {
        section.sort();
        lines << section;
        section.clear();
    };
    for (QAction* action : menu.actions()) {
        if (qobject_cast<QWidgetAction*>(action)) {
            flush();
            lines << QLatin1Char('[') + action->text() + QLatin1Char(']');
        } else if (action->text() == QLatin1String("Last channel selection")) {
            lines << action->text();
        } else {
            section << QFileInfo(action->text()).fileName();
        }
    }
    flush();
    return lines;
}

} // namespace

TEST_F(WindowMemory, TheRecentMenu)
{
    // Timestamps in milliseconds since the epoch; their order, newest then older then oldest, sets
    // the menu's order.
    const qint64 older = 1600000000000;
    const qint64 newer = 1700000000000;
    const qint64 oldest = 1500000000000;
    // Memory "abc" has no number; after make only 1, 2 and 3 remain, so the window drops groups
    // that are not numbers.
    write(QStringLiteral("Sources/abc/Type"), QStringLiteral("DataPad"));
    write(QStringLiteral("Sources/1/Type"), QStringLiteral("DataPad"));
    write(QStringLiteral("Sources/1/FileName"), QStringLiteral("/data/a.pad"));
    write(QStringLiteral("Sources/1/timestamp"), older);
    write(QStringLiteral("Sources/1/0_a.pad/XAxis/channel"), QStringLiteral("t"));
    write(QStringLiteral("Sources/1/0_a.pad/0_YAxis/5_Channel/channel"), QStringLiteral("Speed"));
    write(QStringLiteral("Sources/1/0_a.pad/0_YAxis/6_Channel/function"),
        QStringLiteral("diff(Speed,t)"));
    write(QStringLiteral("Sources/1/0_a.pad/1_YAxis/exponent"), 0);
    write(QStringLiteral("Sources/1/1_a.pad - Fourier/XAxis/function"),
        QStringLiteral("FourierFrequency(t)"));
    write(QStringLiteral("Sources/2/Type"), QStringLiteral("DataCsv"));
    write(QStringLiteral("Sources/2/FileName"), QStringLiteral("/data/b.csv"));
    write(QStringLiteral("Sources/2/timestamp"), newer);
    write(QStringLiteral("Sources/3/Type"), QStringLiteral("DataPluginTest"));
    write(QStringLiteral("Sources/3/FileName"), QStringLiteral("/data/c.unknown"));
    write(QStringLiteral("Sources/3/timestamp"), oldest);

    make();
    EXPECT_EQ(memories(),
        (QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }));
    // Qt's own system-locale short date, which the entries' dates must match however the
    // program spells it.
    const auto date = [](qint64 time) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        return QDateTime::fromMSecsSinceEpoch(time).toString(Qt::SystemLocaleShortDate);
        QT_WARNING_POP
    };
    QStringList texts;
    QList<qint64> data;
    QMenu* recent = child<QMenu>(*window, "menuOpen_Recent");
    const QList<QAction*> entries = recent->actions();
    for (QAction* action : entries) {
        texts << action->text();
        data << action->data().toLongLong();
    }
    // Entries come newest first and read "path (date)". Memory 3 of the plug-in type shows its
    // Type, not its file name. Each entry's data is its memory's timestamp.
    EXPECT_EQ(texts,
        (QStringList { QLatin1String("/data/b.csv (") + date(newer) + QLatin1Char(')'),
            QLatin1String("/data/a.pad (") + date(older) + QLatin1Char(')'),
            QLatin1String("DataPluginTest (") + date(oldest) + QLatin1Char(')') }));
    EXPECT_EQ(data, (QList<qint64> { newer, older, oldest }));
    ASSERT_EQ(entries.size(), 3);
    // Traced from memory 1: each view gives a blank line and its group name. Each axis then gives
    // "YAxis<k>", followed by "=" and its channels, where a function-only channel adds "$" and its
    // formula; axis 2 has no channels and stands alone. The time channel comes last as "t: ".
    EXPECT_EQ(entries[1]->toolTip(),
        QStringLiteral("\n0_a.pad\nYAxis1=Speed$diff(Speed,t)\nYAxis2\nt: t\n"
                       "\n1_a.pad - Fourier\nt: FourierFrequency(t)\n"));
    EXPECT_TRUE(recent->toolTipsVisible());

    // The button pops the menu up through the seam.
    scriptedDialogs().answerMenu(ScriptedDialogs::exactly(QStringLiteral("Open &Recent")),
        QString(), [](QMenu&) { return nullptr; });
    toolBarButton(*window, QStringLiteral("Open &Recent"))->trigger();
    EXPECT_EQ(scriptedDialogs().pending(), 0);
}

TEST_F(WindowMemory, RecentReopensEachFileKindWithItsViews)
{
    using namespace NVirdak::NLibQ7Plc;
    make();
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = { 0, 0.5, 1 };
    auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
    io->SetName(CScopelixQ5String("Speed"));
    *io->poGetValues() = { 7, 8, 9 };
    trace.Add(io);
    const QString pad = dir.filePath(QStringLiteral("native.pad"));
    trace.uiWrite(QFile::encodeName(pad).toStdString());
    const QString zip = dir.filePath(QStringLiteral("export.zyvscopelix"));
    ASSERT_TRUE(writeZip(zip, { { QStringLiteral("Scopelix.txt"), "t,Torque\n0,4\n1,5\n" } }));
    const QString csv = csvFile(QStringLiteral("plain.csv"));

    struct Case
    {
        const char* type;
        QString file;
        const char* io;
    };
    const std::vector<Case> cases = {
        { "DataPad", pad, "Speed" },
        { "DataCsv", csv, "a" },
        { "DataZyvScopelix", zip, "Torque" },
    };
    int number = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString group =
            QStringLiteral("Sources/") + QString::number(number) + QLatin1String("/");
        const QString view = group + QFileInfo(c.file).fileName() + QLatin1String("_view/");
        write(group + QLatin1String("Type"), QLatin1String(c.type));
        write(group + QLatin1String("FileName"), c.file);
        write(view + QLatin1String("XAxis/channel"), QStringLiteral("t"));
        write(view + QLatin1String("0_YAxis/1_Channel/channel"), QLatin1String(c.io));
        write(view + QLatin1String("0_YAxis/1_Channel/color"), QStringLiteral("-1"));
        expectBusyDialog();
        // Memories 5, 6 and 7, one per file kind; each reopened source carries its memory's
        // number, and closeAll clears the controller before the next case.
        window->on_actionRecent_triggered(unsigned(number));
        ASSERT_EQ(controller()->getSources().size(), 1u);
        EXPECT_EQ(controller()->getSources().front()->settingsId, number);
        ASSERT_EQ(controller()->getPlots().size(), 1u);
        const auto ios = controller()->getPlots().front()->getIOs();
        ASSERT_EQ(ios.size(), 1);
        EXPECT_EQ(ios[0].toStrongRef()->getName(), QLatin1String(c.io));
        closeAll();
        ++number;
    }
}

TEST_F(WindowMemory, RecentOfAPlugInMemory)
{
    make();
    DataSource* standIn = nullptr;
    // The test plug-in is found among the loaded plug-ins by class name.
    for (DataSource* plugin : controller()->getPlugins()) {
        if (QLatin1String(plugin->metaObject()->className())
            == QLatin1String("DataPluginZYVConfig"))
            standIn = plugin;
    }
    ASSERT_TRUE(standIn) << "the test plug-in is not loaded";
    // setIOs is reached through the meta-object, giving the plug-in one IO "Speed" with 11 samples
    // for the remembered view to use.
    QMetaObject::invokeMethod(
        standIn, "setIOs", Q_ARG(QStringList, { QStringLiteral("Speed") }), Q_ARG(int, 11));
    write(QStringLiteral("Sources/8/Type"), QStringLiteral("DataPluginZYVConfig"));
    write(QStringLiteral("Sources/8/FileName"), QStringLiteral("grpc://host:1"));
    write(QStringLiteral("Sources/8/0_view/XAxis/channel"), QStringLiteral("t"));
    write(QStringLiteral("Sources/8/0_view/0_YAxis/1_Channel/channel"), QStringLiteral("Speed"));
    write(QStringLiteral("Sources/8/0_view/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
    expectBusyDialog();
    window->on_actionRecent_triggered(8);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    const auto ios = controller()->getPlots().front()->getIOs();
    ASSERT_EQ(ios.size(), 1);
    EXPECT_EQ(ios[0].toStrongRef()->getName(), QStringLiteral("Speed"));
    EXPECT_EQ(standIn->settingsId, 8);
    closeAll();
    // The plug-in object outlives the test, so its IOs and settingsId are reset.
    QMetaObject::invokeMethod(standIn, "setIOs", Q_ARG(QStringList, {}), Q_ARG(int, 0));
    standIn->settingsId = -1;
}

TEST_F(WindowMemory, RecentFailures)
{
    make();
    write(QStringLiteral("Sources/1/Type"), QStringLiteral("DataCsv"));
    write(QStringLiteral("Sources/1/FileName"), dir.filePath(QStringLiteral("missing.csv")));
    write(QStringLiteral("Sources/2/Type"), QStringLiteral("DataPluginNothing"));
    write(QStringLiteral("Sources/2/FileName"), QStringLiteral("x"));

    MessageCapture log;
    // A missing file is reported as a critical "File Error" log with no dialog; an unknown plug-in
    // type gets an "Error loading plugin" message box, answered Ok.
    window->on_actionRecent_triggered(1);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("File Error.*File not found")), 1);
    scriptedDialogs().answerMessage(
        ScriptedDialogs::exactly(QStringLiteral("Error loading plugin")),
        ScriptedDialogs::exactly(QStringLiteral("DataPluginNothing not found")), QMessageBox::Ok);
    window->on_actionRecent_triggered(2);
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    // A number no memory bears: nothing.
    window->on_actionRecent_triggered(9);
    EXPECT_TRUE(controller()->getSources().empty());
    EXPECT_EQ(scriptedDialogs().requests().size(), 1u);

    // The store is back at the window's own group.
    window->saveSettings();
    EXPECT_TRUE(store().contains(QStringLiteral("V2/geometry")));
}

TEST_F(WindowMemory, QuickLoadListsTheFoldersOnItsButton)
{
    make();
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    for (const char* name : { "a/one.chs", "a/two.pad", "a/three.dat", "a/five.txt",
             "a/six.zyvscopelix", "a/seven.other", "b/extra.txt" }) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // "path" names a file of folder a; the open sources come from a and b.
    write(QStringLiteral("path"), dir.filePath(QStringLiteral("a/two.pad")));
    ASSERT_TRUE(open(csvFile(QStringLiteral("a/four.csv"))));
    ASSERT_TRUE(open(csvFile(QStringLiteral("b/src.csv"))));

    QStringList seen;
    const auto expectMenu = [&seen] {
        scriptedDialogs().answerMenu(ScriptedDialogs::exactly(QStringLiteral("Quick Load")),
            QString(), [&seen](QMenu& menu) {
                seen = quickLoadEntries(menu);
                menu.adjustSize();
                menu.grab().save(testOutputDir() + QStringLiteral("/quick-load-menu.png"));
                return nullptr;
            });
    };
    const QString last = QStringLiteral("Last channel selection");
    expectMenu();
    toolBarButton(*window, QStringLiteral("Quick Load"))->trigger();
    // Traced from the files: .chs under [Chs]; .pad and .dat under [Pad]; .csv and .txt under
    // [Csv]; the .zyvscopelix archive under the last header. Files of both folders share a
    // section, and "seven.other" fits no section and is left out.
    EXPECT_EQ(seen,
        (QStringList { last, QStringLiteral("[Chs]"), QStringLiteral("one.chs"),
            QStringLiteral("[Pad]"), QStringLiteral("three.dat"), QStringLiteral("two.pad"),
            QStringLiteral("[Csv]"), QStringLiteral("extra.txt"), QStringLiteral("five.txt"),
            QStringLiteral("four.csv"), QStringLiteral("src.csv"), QStringLiteral("[ZYVScopelix]"),
            QStringLiteral("six.zyvscopelix") }));

    // The filter ignores case; a header whose files it all hides goes too.
    expectMenu();
    child<QLineEdit>(*window, "quickLoadFilter")->setText(QStringLiteral("FOUR"));
    EXPECT_EQ(seen, (QStringList { last, QStringLiteral("[Csv]"), QStringLiteral("four.csv") }));

    // A file added since the button was pressed: not on a filter change, at the next press.
    QFile late(dir.filePath(QStringLiteral("a/late.csv")));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.close();
    expectMenu();
    child<QLineEdit>(*window, "quickLoadFilter")->setText(QStringLiteral("late"));
    // A filter change keeps the file list read at the last button press, so late.csv is missing
    // until the button is pressed again.
    EXPECT_FALSE(seen.contains(QStringLiteral("late.csv")));
    expectMenu();
    toolBarButton(*window, QStringLiteral("Quick Load"))->trigger();
    EXPECT_TRUE(seen.contains(QStringLiteral("late.csv")));
    EXPECT_EQ(scriptedDialogs().pending(), 0);
}

TEST_F(WindowMemory, QuickLoadEntries)
{
    make();
    const QString csv = csvFile(QStringLiteral("q.csv"));
    ASSERT_TRUE(open(csv));
    const QString chs = dir.filePath(QStringLiteral("sel.CHS"));
    QFile file(chs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\n");
    file.close();

    // Applied as a channel selection onto a new view of the open source, not opened as data.
    QAction entry(chs, nullptr);
    // The upper-case suffix still marks a channel-selection file. It is applied to a new view of
    // the open source, not opened as a second source; the file's path and its suffix as written
    // are stored, and chsSaveBlocked ends up false.
    window->on_QuickLoad_triggered(&entry);
    EXPECT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(controller()->getSources().size(), 1u);
    EXPECT_EQ(store().value(QStringLiteral("V2/path")).toString(), chs);
    EXPECT_EQ(store().value(QStringLiteral("V2/suffix")).toString(), QStringLiteral("CHS"));
    EXPECT_FALSE(controller()->chsSaveBlocked);

    MessageCapture log;
    QAction gone(dir.filePath(QStringLiteral("gone.csv")), nullptr);
    // An entry whose file is missing logs one critical "File Error".
    window->on_QuickLoad_triggered(&gone);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("File Error.*File not found")), 1);
}

TEST_F(WindowMemory, LastChannelSelectionFindsItsSource)
{
    make();
    scriptedSource(QStringLiteral("a"));
    ScriptedSource* ab = scriptedSource(QStringLiteral("ab"));
    // Pending channel selection is written first, so the hand-written V2/chs group is the one
    // read.
    controller()->flushChs();
    write(QStringLiteral("chs/0_v/XAxis/channel"), QStringLiteral("t"));
    write(QStringLiteral("chs/0_v/0_YAxis/1_Channel/channel"), QStringLiteral("a"));
    write(QStringLiteral("chs/0_v/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
    QAction last(QStringLiteral("Last channel selection"), nullptr);
    auto* tree = window->findChild<QTreeView*>();
    ASSERT_TRUE(tree);

    // Neither a selected view nor a current tree item: nothing.
    tree->setCurrentIndex(QModelIndex());
    // With no selected view and no current item in the IO tree, the entry builds nothing.
    window->on_QuickLoad_triggered(&last);
    EXPECT_TRUE(controller()->getPlots().empty());

    // The tree's current item of "ab": its source, not "a".
    const QModelIndex abRow = tree->model()
                                  ->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                      QStringLiteral("ab"), 1, Qt::MatchExactly)
                                  .value(0);
    ASSERT_TRUE(abRow.isValid());
    tree->setCurrentIndex(abRow);
    window->on_QuickLoad_triggered(&last);
    ASSERT_EQ(controller()->getPlots().size(), 1u);
    EXPECT_EQ(controller()->getPlots().front()->getDataSource(), ab);
}

TEST_F(WindowMemory, ViewsAreNumberedInScreenOrder)
{
    make();
    ScriptedSource* source = scriptedSource(QStringLiteral("s"));
    MyCustomPlot* top = controller()->addPlot(QStringLiteral("s - top"), source);
    MyCustomPlot* tabA = controller()->addPlot(QStringLiteral("s - tab a"), source);
    MyCustomPlot* tabB = controller()->addPlot(QStringLiteral("s - tab b"), source);
    ToolWindowManager* area = plotAreaOf(*window);
    // The two "tab" views become tabs of one area below the first view.
    area->moveToolWindow(tabB->getDock(),
        ToolWindowManager::AreaReference(ToolWindowManager::TabOf, area->areaOf(tabA->getDock())));
    QApplication::processEvents();
    ASSERT_EQ(area->areaOf(tabA->getDock()), area->areaOf(tabB->getDock()));
    ASSERT_NE(area->areaOf(top->getDock()), area->areaOf(tabA->getDock()));
    ASSERT_LT(top->getDock()->mapToGlobal(top->getDock()->pos()).y(),
        tabA->getDock()->mapToGlobal(tabA->getDock()->pos()).y());

    window->saveSettings();
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2/Sources/1"));
    QStringList groups = settings.childGroups();
    groups.sort();
    // The tabs of one area in the reverse of the manager's order.
    EXPECT_EQ(groups,
        (QStringList { QStringLiteral("0_s - top"), QStringLiteral("1_s - tab b"),
            QStringLiteral("2_s - tab a") }));
}


TEST_F(WindowMemory, AnOpenWithoutSelectionRebuildsTheStoredViews)
{
    // The group "chs" as the controller writes it (one view, time channel "t", one value axis
    // with "a" and "b"), stored for another file: an open without a selection takes it all the
    // same, under the opened source's name.
    const auto storeViews = [] {
        // The stored group names another file and a view "0_other", yet each open takes it and
        // names the rebuilt view after the opened source.
        store().remove(QStringLiteral("V2/chs"));
        write(QStringLiteral("chs/FileName"), QStringLiteral("/elsewhere/other.csv"));
        write(QStringLiteral("chs/0_other/XAxis/channel"), QStringLiteral("t"));
        write(QStringLiteral("chs/0_other/XAxis/function"), QString());
        write(QStringLiteral("chs/0_other/0_YAxis/1_Channel/channel"), QStringLiteral("a"));
        write(QStringLiteral("chs/0_other/0_YAxis/1_Channel/color"), QStringLiteral("-1"));
        write(QStringLiteral("chs/0_other/0_YAxis/2_Channel/channel"), QStringLiteral("b"));
        write(QStringLiteral("chs/0_other/0_YAxis/2_Channel/color"), QStringLiteral("#ff0000"));
    };
    const QString path = csvFile(QStringLiteral("data.csv"));
    const QString name = QStringLiteral("data.csv");
    const QStringList stored = { name, QStringLiteral("T t [] f= exp=0 sync=0"),
        QStringLiteral(" axis exp=0 log=0"), QStringLiteral("  a [] f= color=auto"),
        QStringLiteral("  b [] f= color=#ff0000") };
    const QStringList onlyA = { name, QStringLiteral("T t [] f= exp=0 sync=0"),
        QStringLiteral(" axis exp=0 log=0"), QStringLiteral("  a [] f= color=auto") };

    struct Case
    {
        const char* name;
        std::function<DataSource*(MainWindow&)> open;
        QStringList views; // each view described, one line each
    };
    // An empty selection file name or an empty IO list rebuilds the stored view; a selection file
    // that does not exist gives no views; a list with only "a" keeps only a.
    const std::vector<Case> cases = {
        { "no channel-selection file", [&](MainWindow& w) { return w.openFile(path, QString()); },
            { stored.join(QLatin1Char('\n')) } },
        { "no IO list", [&](MainWindow& w) { return w.openFile(path, QStringList()); },
            { stored.join(QLatin1Char('\n')) } },
        { "a channel-selection file that does not exist",
            [&](MainWindow& w) { return w.openFile(path, dir.filePath(QStringLiteral("no.chs"))); },
            {} },
        { "an IO list",
            [&](MainWindow& w) { return w.openFile(path, QStringList { QStringLiteral("a") }); },
            { onlyA.join(QLatin1Char('\n')) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes its own window and ends as TearDown does, so every open starts from a
        // fresh window.
        make();
        storeViews();
        const QStringList before = tree(QStringLiteral("chs"));
        expectBusyDialog();
        DataSource* source = c.open(*window);
        scriptedDialogs().verifyAndReset();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->getName(), name);
        EXPECT_EQ(describeAll(), c.views);
        if (!c.views.isEmpty()) {
            // The rebuilt view is the selected one, which the batch exports write.
            ASSERT_TRUE(controller()->getSelectedDock());
            EXPECT_EQ(controller()->getSelectedDock()->getPlot()->getDataSource(), source);
        }
        // Rebuilding does not store over what it read.
        QApplication::processEvents();
        // After pending events, V2/chs still reads as written, so the rebuild did not store over
        // it.
        EXPECT_EQ(tree(QStringLiteral("chs")), before);
        closeAll();
        qApp->setStyleSheet(QString());
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
