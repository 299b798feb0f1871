// IO lists, lookups and the channel registry of DataSource.

#include "Datasource.h"
#include "TestSupport.h"
#include "Found.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds a Double IO named name over values, owned by source when one is given; the tests append
// such IOs by pointer, by const vector or by moving a vector.
MyIO io(const QString& name, std::vector<double> values, QObject* source = nullptr)
{
    return MyIO(source, name, IOType::Double, QString(), std::move(values));
}

// Collects the IO names in their list order, so that one comparison checks both the names and
// their order.
QStringList names(const std::vector<QSharedPointer<MyIO>>& ios)
{
    QStringList result;
    for (const auto& each : ios)
        result << each->getName();
    return result;
}

// Each test starts with an empty registry: a fresh TestSource named "src" and its
// RecordingEvaluator; evaluator is declared first, so it is built before source and destroyed
// after it.
class Registry : public ::testing::Test
{
protected:
    // A raw channel registered plain and then given a custom name (level 0).
    QSharedPointer<MyChannel> named(const QString& name)
    {
        // The channel's IO starts under "raw_" plus name, so that the later setName really changes
        // the name on a channel the registry already holds.
        auto channel = QSharedPointer<MyChannel>::create(QSharedPointer<MyIO>::create(&source,
            QStringLiteral("raw_") + name, IOType::Double, QString(), std::vector<double> {}));
        source.addChannel(channel, false);
        channel->setName(name, true);
        return channel;
    }
    // A formula channel registered the way the controller does it.
    QSharedPointer<MyChannel> formula(const QString& text)
    {
        auto channel = QSharedPointer<MyChannel>::create(&source, text);
        source.addChannel(channel, false);
        return channel;
    }
    // Reads the channel's level from source.levels(), whose entries are "level:name"; for "2:two"
    // the colon is at 1, mid(2) gives "two" and left(1) gives 2. An unlisted channel gives -99,
    // which no filed level (invalid ones are -1) can be.
    int level(const QSharedPointer<MyChannel>& channel) const
    {
        const QStringList all = source.levels();
        for (const QString& entry : all) {
            const int colon = entry.indexOf(QLatin1Char(':'));
            if (entry.mid(colon + 1) == channel->getName())
                return entry.left(colon).toInt();
        }
        return -99;
    }

    // Declared before source: the fixture's channels are evaluated through it from the first
    // registration on.
    RecordingEvaluator evaluator;
    TestSource source { QStringLiteral("src") };
};

} // namespace

// The time IO is counted by getIOCount and comes first in getIOs(QString()).
TEST(DataSourceAppend, TimeIOAndMerging)
{
    TestSource source(QStringLiteral("run1"));
    QSignalSpy changed(&source, &DataSource::dataChanged);

    MyIO time = io(QStringLiteral("t"), { 0, 1 });
    source.append(&time);
    ASSERT_TRUE(source.getT());
    EXPECT_EQ(source.getIOCount(), 1);
    EXPECT_EQ(source.getIOs(QString()).front(), source.getT());
    EXPECT_EQ(source.getT()->getSource(), &source);
    EXPECT_EQ(time.getArray(), (std::vector<double> { 0, 1 })); // the caller keeps its IO

    // A second "t" extends the time IO; an IO named like an existing one extends it.
    MyIO moreTime = io(QStringLiteral("t"), { 2 });
    MyIO speed = io(QStringLiteral("speed"), { 5, 6, 7 });
    // Both forms merge by exact name: the second "t" brings t to { 0, 1, 2 }, and "speed" is new,
    // so the count becomes 2 (t and speed).
    source.append(std::vector<MyIO*> { &moreTime, &speed });
    EXPECT_EQ(source.getIOCount(), 2);
    EXPECT_EQ(source.getT()->getArray(), (std::vector<double> { 0, 1, 2 }));

    std::vector<MyIO> batch;
    batch.push_back(io(QStringLiteral("speed"), { 8 }));
    batch.push_back(io(QStringLiteral("Speed"), { 1 }));
    // The const form leaves batch untouched; "speed" merges into { 5, 6, 7, 8 }, while "Speed"
    // differs in case and becomes a third IO.
    source.append(static_cast<const std::vector<MyIO>&>(batch));
    EXPECT_EQ(batch[0].getArray(), (std::vector<double> { 8 }));
    EXPECT_EQ(names(source.getIOs(QString())),
        QStringList({ QStringLiteral("t"), QStringLiteral("speed"), QStringLiteral("Speed") }));
    EXPECT_EQ(
        found(source.getIO(QStringLiteral("speed")), "IO speed")->getArray(), (std::vector<double> { 5, 6, 7, 8 }));
    EXPECT_EQ(found(source.getIO(QStringLiteral("speed")), "IO speed")->getMax(), 8.0);

    // The moving form takes the samples over.
    std::vector<MyIO> handed;
    handed.push_back(io(QStringLiteral("t"), { 3 }));
    handed.push_back(io(QStringLiteral("torque"), { 4, 2 }));
    // Merging into t gives { 0, 1, 2, 3 }; torque is new, making 4 IOs: t, speed, Speed and
    // torque.
    source.append(std::move(handed));
    EXPECT_EQ(source.getT()->getArray(), (std::vector<double> { 0, 1, 2, 3 }));
    EXPECT_EQ(found(source.getIO(QStringLiteral("torque")), "IO torque")->getMin(), 2.0);
    EXPECT_EQ(found(source.getIO(QStringLiteral("torque")), "IO torque")->getSource(), &source);
    EXPECT_EQ(source.getIOCount(), 4);

    // Four append calls gave four signals: one per call, however many IOs a call carried.
    EXPECT_EQ(changed.count(), 4);
    // As QObject*: qobject_cast to DataSource* asks for the plug-in interface, which this
    // source does not declare.
    EXPECT_EQ(changed.first().first().value<QObject*>(), static_cast<QObject*>(&source));

    // Clearing keeps the time IO.
    source.clearIOs();
    EXPECT_EQ(source.getIOCount(), 0);
    EXPECT_TRUE(source.getT());
}

// Unlike append, replaceIOs drops every earlier IO and builds a new time IO object.
TEST(DataSourceAppend, ReplacingStartsANewTimeIO)
{
    TestSource source(QStringLiteral("run1"));
    source.append(std::vector<MyIO> {
        io(QStringLiteral("t"), { 0, 1, 2 }), io(QStringLiteral("speed"), { 5, 6, 7 }) });
    const QSharedPointer<MyIO> oldTime = source.getT();
    QSignalSpy changed(&source, &DataSource::dataChanged);

    source.replaceIOs(std::vector<MyIO> {
        io(QStringLiteral("t"), { 10, 20 }), io(QStringLiteral("torque"), { 1, 2 }) });
    ASSERT_TRUE(source.getT());
    // The earlier time IO is left as it was, so anything still holding it keeps its old samples.
    EXPECT_NE(source.getT(), oldTime);
    // Not appended to the samples of the earlier "t".
    EXPECT_EQ(source.getT()->getArray(), (std::vector<double> { 10, 20 }));
    EXPECT_EQ(oldTime->getArray(), (std::vector<double> { 0, 1, 2 }));
    EXPECT_EQ(names(source.getIOs(QString())),
        QStringList({ QStringLiteral("t"), QStringLiteral("torque") }));
    EXPECT_FALSE(source.getIO(QStringLiteral("speed")));
    // One replace emits dataChanged once.
    EXPECT_EQ(changed.count(), 1);

    // Nothing but an empty "t".
    source.replaceIOs(std::vector<MyIO> { io(QStringLiteral("t"), {}) });
    // An empty "t" is still kept as the time IO, and the replace still emits.
    EXPECT_EQ(source.getIOCount(), 1);
    EXPECT_EQ(source.getT()->size(), 0);
    EXPECT_EQ(changed.count(), 2);
}

// A name is first looked up as it is and then with the source's name and "_" cut from its front:
// "run1_ab" finds "ab", while "run1_a" is found as a whole name. "Öl Temp" is stored as "Oel_Temp"
// and is found in either spelling. Lookups are case-sensitive, and another source's prefix
// ("run2_") is never cut.
TEST(DataSourceLookup, ByNameAndOriginalName)
{
    TestSource source(QStringLiteral("run1"));
    source.append(
        std::vector<MyIO> { io(QStringLiteral("run1_a"), { 1 }), io(QStringLiteral("ab"), { 2 }),
            io(QStringLiteral("b"), { 3 }), io(QStringLiteral("\u00D6l Temp"), { 4 }) });
    const struct
    {
        QString asked;
        QString found;
    } rows[] = {
        { QStringLiteral("run1_ab"), QStringLiteral("ab") },
        { QStringLiteral("b"), QStringLiteral("b") },
        { QStringLiteral("run1_b"), QStringLiteral("b") },
        { QStringLiteral("run1_a"), QStringLiteral("run1_a") },
        { QStringLiteral("Oel_Temp"), QStringLiteral("Oel_Temp") },
        { QStringLiteral("\u00D6l Temp"), QStringLiteral("Oel_Temp") },
        { QStringLiteral("run1_\u00D6l Temp"), QStringLiteral("Oel_Temp") },
        { QStringLiteral("B"), QString() },
        { QStringLiteral("run2_b"), QString() },
    };
    for (const auto& row : rows) {
        const QSharedPointer<MyIO> found = source.getIO(row.asked);
        // The message names the asked text, so a failing row can be told apart.
        EXPECT_EQ(found ? found->getName() : QString(), row.found) << row.asked.toStdString();
    }
}

// The source names hold "(", "+", "[" and "]"; the prefix must match them as plain text for the
// lookups below to find anything.
TEST(DataSourceLookup, ByPrefixWithPlainText)
{
    const QString sourceNames[] = { QStringLiteral("Messung (1).csv"), QStringLiteral("a+b.pad"),
        QStringLiteral("[x].csv"), QStringLiteral("run1") };
    for (const QString& name : sourceNames) {
        SCOPED_TRACE(name.toStdString());
        TestSource source(name);
        source.append(std::vector<MyIO> { io(QStringLiteral("speed"), {}),
            io(QStringLiteral("spin"), {}), io(QStringLiteral("torque"), {}) });
        EXPECT_EQ(names(source.getIOs(QString())),
            QStringList(
                { QStringLiteral("speed"), QStringLiteral("spin"), QStringLiteral("torque") }));
        // After "name_" is cut, "sp" is taken as the start of IO names, which gives speed and spin
        // but not torque.
        EXPECT_EQ(names(source.getIOs(name + QStringLiteral("_sp"))),
            QStringList({ QStringLiteral("speed"), QStringLiteral("spin") }));
        EXPECT_EQ(names(source.getIOs(name + QStringLiteral("_torque"))),
            QStringList({ QStringLiteral("torque") }));
        // Without "_" nothing is removed, and no IO name begins with the source name.
        EXPECT_TRUE(source.getIOs(name).empty());
        EXPECT_TRUE(source.getIOs(QStringLiteral("other_sp")).empty());
        EXPECT_TRUE(source.getIOs(QStringLiteral("x") + name).empty());
    }
}

// reloadChanged fires only when the value changes and carries the new value; auto reload starts
// off, so the first false emits nothing and the repeated true emits once.
TEST(DataSourceState, AutoReloadAndView)
{
    TestSource source(QStringLiteral("s"));
    QSignalSpy reload(&source, &DataSource::reloadChanged);
    source.setAutoReload(false);
    EXPECT_EQ(reload.count(), 0);
    source.setAutoReload(true);
    source.setAutoReload(true);
    ASSERT_EQ(reload.count(), 1);
    EXPECT_TRUE(reload.first().first().toBool());
    source.setAutoReload(false);
    ASSERT_EQ(reload.count(), 2);
    EXPECT_FALSE(reload.last().first().toBool());

    EXPECT_EQ(source.getView(), ViewType::Tree);
    source.setView(ViewType::FlatNoRaw);
    EXPECT_EQ(source.getView(), ViewType::FlatNoRaw);
}

// A formula is filed one level above the highest registered channel it names as a whole word:
// "ab", "ba" and "a1" contain "a" but not as a word, while "_", "(" and operators end a word, so
// "a_1+b" and "(a)" name a, which is at 0.
TEST_F(Registry, LevelsFollowWhatAFormulaNames)
{
    auto a = named(QStringLiteral("a"));
    const struct
    {
        QString formula;
        int level;
    } rows[] = {
        { QStringLiteral("raw1+raw2"), 0 }, { QStringLiteral("ab+1"), 0 },
        { QStringLiteral("ba*2"), 0 }, { QStringLiteral("a1"), 0 }, { QStringLiteral("a_1+b"), 1 },
        { QStringLiteral("2*a"), 1 }, { QStringLiteral("a"), 1 }, { QStringLiteral("(a)"), 1 },
        { QStringLiteral("ab+a"), 1 },
        { QStringLiteral("a\u00E4"), 0 }, // a letter beyond ASCII is no boundary
    };
    for (const auto& row : rows) {
        // The probe is made but never registered; findIndex gives the level it would be filed at.
        auto probe = QSharedPointer<MyChannel>::create(&source, row.formula);
        EXPECT_EQ(source.findIndex(probe), row.level) << row.formula.toStdString();
    }
    // Probing left a where it was.
    EXPECT_EQ(level(a), 0);
}

// The text after "//" names the formula channel: base is at 0, one at 1 and two at 2.
TEST_F(Registry, ChainsAndInvalidChannels)
{
    named(QStringLiteral("base"));
    auto one = formula(QStringLiteral("base*2//one"));
    auto two = formula(QStringLiteral("one+1//two"));
    EXPECT_EQ(level(one), 1);
    EXPECT_EQ(level(two), 2);

    // Because the evaluator fails "oops(", broken is filed at -1, and a formula that names only
    // broken is filed at 0.
    evaluator.failing << QStringLiteral("oops(");
    auto broken = formula(QStringLiteral("oops(//broken"));
    EXPECT_EQ(level(broken), -1);
    auto onBroken = formula(QStringLiteral("broken*2//onBroken"));
    EXPECT_EQ(level(onBroken), 0);
}

// "PowerFactor*Power" names Power as a word of its own; the highest thing it names is Power at 1,
// so X goes to 2.
TEST_F(Registry, EveryOccurrenceCountsAndOrderFollowsLevels)
{
    auto powerFactor = named(QStringLiteral("PowerFactor"));
    auto power = formula(QStringLiteral("PowerFactor*2//Power"));
    auto x = formula(QStringLiteral("PowerFactor*Power//X"));
    EXPECT_EQ(level(powerFactor), 0);
    EXPECT_EQ(level(power), 1);
    EXPECT_EQ(level(x), 2);

    evaluator.evaluated.clear();
    // update evaluates only formulas, from the lowest level up, each without its "//name" part;
    // the plain PowerFactor is never evaluated.
    source.update();
    EXPECT_EQ(evaluator.evaluated,
        QStringList({ QStringLiteral("PowerFactor*2"), QStringLiteral("PowerFactor*Power") }));
}

TEST_F(Registry, LevelsRiseWhenWhatIsNamedRisesLater)
{
    // Power does not exist yet, so X names nothing registered and starts at 0.
    auto x = formula(QStringLiteral("Power*3//X"));
    EXPECT_EQ(level(x), 0);
    named(QStringLiteral("PowerFactor"));
    auto power = formula(QStringLiteral("PowerFactor*2//Power"));
    EXPECT_EQ(level(power), 1);
    // Registering Power at 1 raised X, which names it, to 2; the later update evaluates in that
    // order.
    EXPECT_EQ(level(x), 2);

    evaluator.evaluated.clear();
    source.update();
    EXPECT_EQ(evaluator.evaluated,
        QStringList({ QStringLiteral("PowerFactor*2"), QStringLiteral("Power*3") }));
}

TEST_F(Registry, ChannelInvalidWhenFiledIsEvaluatedAfterWhatItNamesOnceValid)
{
    named(QStringLiteral("base"));
    // top fails at registration and is filed at -1, below mid.
    evaluator.failing << QStringLiteral("base+mid");
    auto top = formula(QStringLiteral("base+mid//top"));
    auto mid = formula(QStringLiteral("base*2//mid"));
    EXPECT_EQ(level(top), -1);
    EXPECT_EQ(level(mid), 1);

    evaluator.failing.clear();
    evaluator.evaluated.clear();
    // mid is evaluated once only; the extra pass evaluates top alone again.
    EXPECT_TRUE(source.updateChannels({}));
    // First pass: top (still -1) evaluates first and turns valid; the next pass files it above mid.
    EXPECT_EQ(level(top), 2);
    EXPECT_EQ(evaluator.evaluated,
        QStringList(
            { QStringLiteral("base+mid"), QStringLiteral("base*2"), QStringLiteral("base+mid") }));
    EXPECT_TRUE(top->isValid());
}

// The bool argument asks for dataChanged; only a formula channel emits, and registering the same
// channel twice keeps a single entry.
TEST_F(Registry, RegistrationSignalsAndWarnings)
{
    QSignalSpy changed(&source, &DataSource::dataChanged);
    MessageLog log;

    auto plain = QSharedPointer<MyChannel>::create(QSharedPointer<MyIO>::create(
        &source, QStringLiteral("raw"), IOType::Double, QString(), std::vector<double> {}));
    source.addChannel(plain, true);
    source.addChannel(plain, true);
    EXPECT_EQ(source.getChannels().size(), 1);
    EXPECT_EQ(changed.count(), 0); // a plain channel changes no data

    auto sum = QSharedPointer<MyChannel>::create(&source, QStringLiteral("raw*2//sum"));
    source.addChannel(sum, false);
    EXPECT_EQ(changed.count(), 0);
    source.addChannel(sum, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(source.getChannels().size(), 2);

    // Most recently registered first among one level.
    auto second = QSharedPointer<MyChannel>::create(QSharedPointer<MyIO>::create(
        &source, QStringLiteral("raw2"), IOType::Double, QString(), std::vector<double> {}));
    source.addChannel(second, false);
    EXPECT_EQ(source.getChannels().first(), second);

    log.clear();
    // An id above MyChannel::sMaxId, so that no registered channel has it.
    const int unknownId = MyChannel::sMaxId + 100;
    source.addChannel(unknownId, true);
    source.removeChannel(unknownId);
    QWeakPointer<MyChannel> expired;
    {
        auto temporary = QSharedPointer<MyChannel>::create(&source, QStringLiteral("1"));
        expired = temporary;
    }
    // An expired weak pointer is handled as an unknown id. The five warnings come from adding and
    // removing the unknown id, adding and removing the expired pointer, and the name check on it;
    // none of them changes the registry or emits.
    source.addChannel(expired, true);
    source.removeChannel(expired);
    EXPECT_FALSE(source.hasChannelName(expired, QStringLiteral("sum")));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Channel does not exist$")), 5);
    EXPECT_EQ(source.getChannels().size(), 3);
    EXPECT_EQ(changed.count(), 1);

    // Name checks exclude the channel itself.
    EXPECT_TRUE(source.hasChannelName(plain->getId(), QStringLiteral("sum")));
    EXPECT_FALSE(source.hasChannelName(sum->getId(), QStringLiteral("sum")));
    EXPECT_FALSE(source.hasChannelName(sum.toWeakRef(), QStringLiteral("sum")));
    EXPECT_FALSE(source.hasChannelName(plain->getId(), QStringLiteral("Sum")));

    // Channels are removed by id or by pointer; clearChannels empties the registry.
    source.removeChannel(sum->getId());
    EXPECT_EQ(source.getChannels().size(), 2);
    source.removeChannel(plain);
    EXPECT_EQ(source.getChannels(), QList<QSharedPointer<MyChannel>> { second });
    source.clearChannels();
    EXPECT_TRUE(source.getChannels().isEmpty());
}

// The hook runs inside each evaluation, both while two is registered and during update, and checks
// each time that the registry lock is free while evaluation runs.
TEST_F(Registry, EvaluationRunsWithoutTheRegistryMutex)
{
    named(QStringLiteral("base"));
    auto one = formula(QStringLiteral("base*2//one"));
    int checks = 0;
    bool alwaysFree = true;
    evaluator.during = [&](MyChannel&) {
        ++checks;
        alwaysFree = alwaysFree && source.registryFreeForOtherThreads();
    };
    formula(QStringLiteral("one+base//two"));
    source.update();
    EXPECT_GE(checks, 2);
    EXPECT_TRUE(alwaysFree);
}

TEST_F(Registry, PassesAreBounded)
{
    named(QStringLiteral("base"));
    formula(QStringLiteral("base+1//p"));
    formula(QStringLiteral("base+2//q"));
    // The evaluator turns "base+1" valid and then invalid on alternate evaluations, so every pass
    // sees a change and asks for another.
    evaluator.flipping << QStringLiteral("base+1");
    MessageLog log;
    evaluator.evaluated.clear();
    EXPECT_TRUE(source.updateChannels({}));
    // Three registered channels: at most four passes, each ended by the first flip.
    EXPECT_EQ(evaluator.evaluated.count(QStringLiteral("base+1")), 4);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Channel evaluation stopped after")), 1);
}

// Destroying the source leaves the channel with no data source; a rename then still works and
// returns the name given.
TEST(DataSourceRegistry, ChannelsOutliveTheirSource)
{
    QSharedPointer<MyChannel> channel;
    {
        TestSource source(QStringLiteral("closed"));
        channel = QSharedPointer<MyChannel>::create(&source, QStringLiteral("1+1//c"));
        source.addChannel(channel, false);
    }
    EXPECT_EQ(channel->getDataSource(), nullptr);
    EXPECT_EQ(channel->setName(QStringLiteral("d"), true), QStringLiteral("d"));
}

TEST(DataSourceRegistry, StrongReferencesOfLiveEntries)
{
    auto a = QSharedPointer<MyChannel>::create(nullptr, QStringLiteral("1"));
    auto b = QSharedPointer<MyChannel>::create(nullptr, QStringLiteral("2"));
    // After the insert the list holds a, the expired gone, a null pointer and b; toStrongRef keeps
    // only a and b, in that order.
    QVector<QWeakPointer<MyChannel>> weak { a, QWeakPointer<MyChannel>(), b };
    {
        auto gone = QSharedPointer<MyChannel>::create(nullptr, QStringLiteral("3"));
        weak.insert(1, gone);
    }
    EXPECT_EQ(toStrongRef(weak), (QVector<QSharedPointer<MyChannel>> { a, b }));
}

// Inside a batch, registering evaluates only the new formula, with its "//name" part, and files
// nothing again; settling and the signal wait for endChannelBatch.
TEST_F(Registry, ABatchEvaluatesWhatIsOutOfDateOnceInTheOrderOfWhatItNames)
{
    named(QStringLiteral("base"));
    QSignalSpy changed(&source, &DataSource::dataChanged);
    evaluator.evaluated.clear();
    source.beginChannelBatch();
    // Read top down: "top" names "mid" before "mid" is made; "other" is made after all it names.
    auto top = formula(QStringLiteral("mid+1//top"));
    auto mid = formula(QStringLiteral("base*2//mid"));
    auto other = formula(QStringLiteral("base*3+top//other"));
    // Registering evaluated none of the others again.
    EXPECT_EQ(evaluator.evaluated,
        QStringList({ QStringLiteral("mid+1//top"), QStringLiteral("base*2//mid"),
            QStringLiteral("base*3+top//other") }));
    EXPECT_EQ(changed.count(), 0);

    evaluator.evaluated.clear();
    source.endChannelBatch();
    // "top" began before "mid" existed, and "other" names "top", evaluated anew: both once, in
    // that order. "mid" was up to date.
    EXPECT_EQ(evaluator.evaluated, QStringList({ QStringLiteral("mid+1"), QStringLiteral("base*3+top") }));
    // Once settled, mid (naming base) is at 1, top (naming mid) at 2 and other (naming top) at 3.
    EXPECT_EQ(level(mid), 1);
    EXPECT_EQ(level(top), 2);
    EXPECT_EQ(level(other), 3);
    EXPECT_EQ(changed.count(), 1);

    // Nested batches settle once, at the end of the outermost; a change of the data makes every
    // formula evaluated before it out of date, once.
    evaluator.evaluated.clear();
    source.beginChannelBatch();
    source.beginChannelBatch();
    // The data change is held back until the outermost end; all three formulas then run once, from
    // the lowest level up.
    source.update();
    source.endChannelBatch();
    EXPECT_TRUE(evaluator.evaluated.isEmpty());
    source.endChannelBatch();
    EXPECT_EQ(evaluator.evaluated,
        QStringList({ QStringLiteral("base*2"), QStringLiteral("mid+1"), QStringLiteral("base*3+top") }));
    // A batch that registered nothing emits nothing.
    changed.clear();
    // No registration and no data change, so ending the batch has nothing to settle or announce.
    source.beginChannelBatch();
    source.endChannelBatch();
    EXPECT_EQ(changed.count(), 0);
}
