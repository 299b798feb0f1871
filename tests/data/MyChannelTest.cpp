// Channel ids, naming, renaming, copying and the evaluation seam.

#include "MyChannel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a shared Double IO with no unit; source is only its owner pointer, so nullptr gives an IO
// without a source.
QSharedPointer<MyIO> rawIO(QObject* source, const QString& name, std::vector<double> values = {})
{
    return QSharedPointer<MyIO>::create(source, name, IOType::Double, QString(), std::move(values));
}

// A channel on a raw IO, registered with its source and given a custom name.
QSharedPointer<MyChannel> namedChannel(TestSource& source, const QString& name)
{
    // The channel starts named after its IO, "raw", until setName gives it the custom name; later
    // tests reset it to "raw" with an empty name.
    auto channel = QSharedPointer<MyChannel>::create(rawIO(&source, QStringLiteral("raw")));
    source.addChannel(channel, false);
    channel->setName(name, true);
    return channel;
}

} // namespace

TEST(MyChannelIds, ConsecutiveAndNeverReused)
{
    auto io = rawIO(nullptr, QStringLiteral("a"));
    // sMaxId is the id the next channel will get: the plain, formula and copy constructors each
    // take one in turn, so the ids run first, first + 1, first + 2, and a copy never reuses its
    // source's id.
    const int first = MyChannel::sMaxId;
    auto plain = QSharedPointer<MyChannel>::create(io);
    MyChannel formula(nullptr, QStringLiteral("a*2"));
    MyChannel copy(plain);
    EXPECT_EQ(plain->getId(), first);
    EXPECT_EQ(formula.getId(), first + 1);
    EXPECT_EQ(copy.getId(), first + 2);
    EXPECT_EQ(MyChannel::sMaxId, first + 3);
}

TEST(MyChannelConstruction, PlainChannelOnSharedIO)
{
    QObject owner;
    auto io = rawIO(&owner, QStringLiteral("Speed"), { 1, 2, 3 });
    // A plain channel takes its name, samples and source from the IO and holds the IO as its
    // single input; owner becomes the source, not the QObject parent, and the colour starts as
    // white.
    MyChannel channel(io);
    EXPECT_EQ(channel.getName(), QStringLiteral("Speed"));
    EXPECT_EQ(channel.getArray(), io->getArray());
    EXPECT_EQ(channel.getSource(), &owner);
    ASSERT_EQ(channel.getInputs().size(), 1);
    EXPECT_EQ(channel.getInputs().first(), io);
    EXPECT_TRUE(channel.getFunction().isEmpty());
    EXPECT_FALSE(channel.hasCustomName());
    EXPECT_TRUE(channel.isValid());
    EXPECT_FALSE(channel.isWorking());
    EXPECT_EQ(channel.getColor(), QColor(Qt::white));
    EXPECT_EQ(channel.parent(), nullptr);
}

TEST(MyChannelConstruction, PlainChannelSharesTheSamplesOfItsIO)
{
    // A recording's samples are stored once: the channel reads the IO's buffer until one of
    // the two changes its samples.
    auto io = rawIO(nullptr, QStringLiteral("Speed"), { 1, 2, 3 });
    const double* stored = io->samples()->data();
    MyChannel channel(io);
    EXPECT_EQ(channel.samples()->data(), stored);

    // Appending through the channel moves it onto a buffer of its own holding 1, 2, 3, 4, while
    // the IO keeps the old buffer with its three samples.
    channel.append(4.0);
    EXPECT_NE(channel.samples()->data(), stored);
    EXPECT_EQ(io->samples()->data(), stored);
    EXPECT_EQ(io->getArray(), (std::vector<double> { 1, 2, 3 }));
    EXPECT_EQ(channel.getArray(), (std::vector<double> { 1, 2, 3, 4 }));

    // Bound again after a reload, it shares the new IO's buffer and describes its samples.
    auto reloaded = rawIO(nullptr, QStringLiteral("Speed"), { 9, -1 });
    // rebind recomputes the running values from the new samples: 9 then -1 gives min -1 and max 9,
    // and the drop from 9 to -1 clears the monotone flag.
    channel.rebind(reloaded);
    EXPECT_EQ(channel.samples()->data(), reloaded->samples()->data());
    EXPECT_EQ(channel.getMin(), -1.0);
    EXPECT_EQ(channel.getMax(), 9.0);
    EXPECT_FALSE(channel.isMonotone());
}

TEST(MyChannelConstruction, PlainChannelOnIOByReferenceKeepsACopy)
{
    auto io = std::make_unique<MyIO>(
        nullptr, QStringLiteral("Speed"), IOType::Integer, QString(), std::vector<double> { 4, 5 });
    MyChannel channel(*io);
    // Destroying the caller's IO right after construction shows that the input is a separate MyIO
    // holding its own samples and name.
    io.reset(); // the channel's input does not depend on the caller's IO
    ASSERT_EQ(channel.getInputs().size(), 1);
    EXPECT_EQ(channel.getInputs().first()->getArray(), (std::vector<double> { 4, 5 }));
    EXPECT_EQ(channel.getInputs().first()->getName(), QStringLiteral("Speed"));
}

TEST(MyChannelConstruction, FormulaChannelIsNamedAfterItsFormula)
{
    RecordingEvaluator evaluator;
    const struct
    {
        QString formula;
        QString name;
        QString function;
        bool custom;
    } rows[] = {
        { QStringLiteral("a+b"), QStringLiteral("a_b"), QStringLiteral("a+b"), false },
        { QStringLiteral("a+b//sum"), QStringLiteral("sum"), QStringLiteral("a+b"), true },
        { QStringLiteral("a+b// sum"), QStringLiteral("_sum"), QStringLiteral("a+b"), true },
        { QStringLiteral("a//ignored//last"), QStringLiteral("last"), QStringLiteral("a"), true },
    };
    // The text before the first "//" is the function and the text after the last one is the custom
    // name, which goes through the IO naming rule: " sum" becomes "_sum", a formula without "//"
    // is named "a+b" made valid as "a_b", and in "a//ignored//last" the middle part is dropped.
    // The whole text stays as the original name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula.toStdString());
        evaluator.evaluated.clear();
        MyChannel channel(nullptr, row.formula);
        // The evaluator receives the whole formula text once, the "//" part included.
        EXPECT_EQ(evaluator.evaluated, QStringList { row.formula });
        EXPECT_EQ(channel.getName(), row.name);
        EXPECT_EQ(channel.getFunction(), row.function);
        EXPECT_EQ(channel.getOriginalName(), row.formula);
        EXPECT_EQ(channel.hasCustomName(), row.custom);
        EXPECT_TRUE(channel.isValid());
        EXPECT_TRUE(channel.isCalculated());
        EXPECT_FALSE(channel.isWorking());
        EXPECT_TRUE(channel.getError().isEmpty());
    }
}

TEST(MyChannelConstruction, TakenNameInFormula)
{
    TestSource source(QStringLiteral("src"));
    source.append(std::vector<MyIO> { MyIO(nullptr, QStringLiteral("t"), IOType::Double, QString(), { 0, 1 }),
        MyIO(nullptr, QStringLiteral("a"), IOType::Double, QString(), { 1, 2 }),
        MyIO(nullptr, QStringLiteral("b"), IOType::Double, QString(), { 3, 4 }) });
    // The source holds IOs t, a and b, and another channel already uses "sum", so the name part of
    // the formula is refused.
    auto taken = namedChannel(source, QStringLiteral("sum"));
    MessageLog log;
    MyChannel channel(&source, QStringLiteral("a+b//sum"));
    EXPECT_EQ(channel.getError(), QStringLiteral("Channel name sum is already in use"));
    // The refusal does not make the channel invalid: it keeps the name derived from its function,
    // "a_b", records the error and logs one warning whose pattern escapes the plus sign.
    EXPECT_EQ(channel.getName(), QStringLiteral("a_b"));
    EXPECT_FALSE(channel.hasCustomName());
    EXPECT_TRUE(channel.isValid());
    EXPECT_EQ(
        log.count(QtWarningMsg, QStringLiteral("Channel a\\+b//sum invalid Channel name sum")), 1);
}

TEST(MyChannelRenaming, NamesTakenNamesAndReset)
{
    TestSource source(QStringLiteral("src"));
    auto speed = namedChannel(source, QStringLiteral("Speed"));
    auto other = QSharedPointer<MyChannel>::create(rawIO(&source, QStringLiteral("Other raw")));
    source.addChannel(other, false);

    EXPECT_TRUE(speed->hasCustomName());
    EXPECT_EQ(speed->getName(), QStringLiteral("Speed"));

    MessageLog log;
    // setName returns the name in effect afterwards; a refused name leaves the channel on its
    // plain name, "Other raw" made valid as "Other_raw".
    EXPECT_EQ(other->setName(QStringLiteral("Speed"), true), QStringLiteral("Other_raw"));
    EXPECT_EQ(other->getError(), QStringLiteral("Channel name Speed is already in use"));
    EXPECT_FALSE(other->hasCustomName());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Channel name Speed is already in use$")), 1);

    // The naming rule applies before the check.
    EXPECT_EQ(other->setName(QStringLiteral("Sp\u00E4ter 2"), true), QStringLiteral("Spaeter_2"));
    EXPECT_TRUE(other->hasCustomName());
    // Asked with speed's id, hasChannelName still finds "Spaeter_2", the name other now holds.
    EXPECT_TRUE(source.hasChannelName(speed->getId(), QStringLiteral("Spaeter_2")));

    // An empty name resets a plain channel to its original name and takes it off the registry.
    EXPECT_EQ(other->setName(QString(), true), QStringLiteral("Other_raw"));
    EXPECT_FALSE(other->hasCustomName());
    EXPECT_FALSE(source.getChannels().contains(other));
    // A plain channel's reset returns its IO's name, here "raw" for speed; afterwards no channel
    // holds "Speed" any more.
    EXPECT_EQ(speed->setName(QString(), true), QStringLiteral("raw"));
    EXPECT_FALSE(source.hasChannelName(other->getId(), QStringLiteral("Speed")));
}

TEST(MyChannelRenaming, EmptyNameRenamesAFormulaChannelAfterItsFormula)
{
    RecordingEvaluator evaluator;
    TestSource source(QStringLiteral("src"));
    auto channel = QSharedPointer<MyChannel>::create(&source, QStringLiteral("x*3//triple"));
    source.addChannel(channel, false);
    ASSERT_TRUE(channel->hasCustomName());
    evaluator.evaluated.clear();

    // Unlike a plain channel, a formula channel reset with an empty name takes its name from the
    // function, "x*3" giving "x_3", evaluates the function alone without "//triple" once, and
    // stays in its source's list.
    EXPECT_EQ(channel->setName(QString(), true), QStringLiteral("x_3"));
    EXPECT_FALSE(channel->hasCustomName());
    EXPECT_EQ(evaluator.evaluated, QStringList { QStringLiteral("x*3") });
    EXPECT_TRUE(source.getChannels().contains(channel));
}

TEST(MyChannelRenaming, WithoutASourceNothingIsRegistered)
{
    // Without a source there is nothing to evaluate over: only the registration is tested.
    RecordingEvaluator evaluator;
    auto* source = new TestSource(QStringLiteral("gone"));
    auto channel = namedChannel(*source, QStringLiteral("Kept"));
    delete source; // an undo command may keep a channel after its source closed
    // With a null source, renaming, setting a function and resetting the name all still succeed;
    // the reset name comes from the new function "a+1".
    EXPECT_EQ(channel->getSource(), nullptr);
    EXPECT_EQ(channel->setName(QStringLiteral("Renamed"), true), QStringLiteral("Renamed"));
    EXPECT_TRUE(channel->setFunction(QStringLiteral("a+1"), true));
    EXPECT_EQ(channel->setName(QString(), true), QStringLiteral("a_1"));
}

TEST(MyChannelRenaming, NamesLongerThanTheReaderOfTraceTextTakesAreRefused)
{
    // Trace text is read back only with column names of at most 4,094 bytes, and a channel's
    // name is written made valid: an umlaut as two letters, any other character as one.
    RecordingEvaluator evaluator;
    TestSource source(QStringLiteral("src"));
    const QString refusal = QStringLiteral(" is longer than the 4094 bytes a name may have");
    const struct
    {
        const char* name;
        QString given;
        QString applied; // empty: refused
    } rows[] = {
        { "4,094 letters", QString(4094, QLatin1Char('L')), QString(4094, QLatin1Char('L')) },
        { "4,095 letters", QString(4095, QLatin1Char('L')), QString() },
        { "2,047 umlauts", QString(2047, QChar(0xfc)), QStringLiteral("ue").repeated(2047) },
        { "2,047 umlauts and a letter", QString(2047, QChar(0xfc)) + QLatin1Char('L'), QString() },
        { "4,094 euro signs", QString(4094, QChar(0x20ac)), QString(4094, QLatin1Char('_')) },
        { "16 MiB", QString(16 << 20, QLatin1Char('L')), QString() },
    };
    // Each row sits at the limit or one past it: 2,047 umlauts write as 4,094 bytes and one more
    // letter makes 4,095; euro signs each write as one underscore, so 4,094 of them fit; 16 << 20
    // is 16,777,216 letters.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh channel named "before" for each row, removed again at the end of the row so that
        // the next row can take the same name.
        auto channel = namedChannel(source, QStringLiteral("before"));
        MessageLog log;
        const QString now = channel->setName(row.given, true);
        if (!row.applied.isEmpty()) {
            EXPECT_EQ(now, row.applied);
            EXPECT_TRUE(channel->getError().isEmpty())
                << channel->getError().left(200).toStdString();
            EXPECT_TRUE(source.hasChannelName(-1, row.applied));
        } else {
            // The name is said by its first 100 characters.
            const QString said =
                QStringLiteral("Channel name ") + row.given.left(100) + QChar(0x2026) + refusal;
            // A refused name leaves the channel's name untouched, and both the error and the
            // single warning end the quoted name with an ellipsis, U+2026, before the refusal
            // text.
            EXPECT_EQ(now, QStringLiteral("before"));
            EXPECT_EQ(channel->getError(), said);
            EXPECT_EQ(log.texts(QtWarningMsg), QStringList { said });
            // So does a name set as the attribute, and a formula's name part.
            EXPECT_FALSE(channel->setAttribute(QStringLiteral("Name"), row.given));
            EXPECT_EQ(channel->getRefusal(), said);
            EXPECT_EQ(channel->getName(), QStringLiteral("before"));
            // The formula channel falls back to the name from "a*2", which is "a_2", and carries
            // the same error.
            MyChannel formula(&source, QStringLiteral("a*2//") + row.given);
            EXPECT_EQ(formula.getName(), QStringLiteral("a_2"));
            EXPECT_FALSE(formula.hasCustomName());
            EXPECT_EQ(formula.getError(), said);
        }
        source.removeChannel(channel);
    }
}

TEST(MyChannelRenaming, AFormulaLongerThanASelectionTakesBackIsRefused)
{
    // The longest text a selection's entry takes back: a formula of 65,536 characters, "//" and
    // a name of 4,094 bytes.
    const int longest = 65536 + 2 + 4094;
    RecordingEvaluator evaluator;
    TestSource source(QStringLiteral("src"));
    auto channel = namedChannel(source, QStringLiteral("before"));
    const QString before = channel->getFunction();
    EXPECT_FALSE(channel->setAttribute(
        QStringLiteral("Function"), QStringLiteral("a+") + QString(longest - 1, QLatin1Char('1'))));
    EXPECT_EQ(channel->getRefusal(),
        QStringLiteral("The formula has %1 characters, more than the %2 a channel may have")
            .arg(longest + 1)
            .arg(longest));
    // A refused formula leaves the function as it was, and the refusal text reports both counts.
    EXPECT_EQ(channel->getFunction(), before);
    EXPECT_TRUE(channel->setAttribute(
        QStringLiteral("Function"), QStringLiteral("a+") + QString(longest - 2, QLatin1Char('1'))));
    source.removeChannel(channel);
}

TEST(MyChannelCopy, NamesWithCopySuffix)
{
    TestSource source(QStringLiteral("src"));
    auto speed = namedChannel(source, QStringLiteral("Speed"));

    MessageLog log;
    // Copying a custom-named channel appends "Copy" to its name and takes a new id.
    auto first = QSharedPointer<MyChannel>::create(speed);
    EXPECT_EQ(first->getName(), QStringLiteral("SpeedCopy"));
    EXPECT_TRUE(first->hasCustomName());
    EXPECT_NE(first->getId(), speed->getId());
    // Not registered yet: the re-registration it asks for only warns.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Channel does not exist")), 1);

    // Once the first copy is registered "SpeedCopy" is taken, so the next copy of the same channel
    // adds a second suffix: "SpeedCopyCopy".
    source.addChannel(first, false);
    auto second = QSharedPointer<MyChannel>::create(speed);
    EXPECT_EQ(second->getName(), QStringLiteral("SpeedCopyCopy"));

    // A channel without a custom name keeps its name.
    auto plain = QSharedPointer<MyChannel>::create(rawIO(&source, QStringLiteral("p")));
    EXPECT_EQ(MyChannel(plain).getName(), QStringLiteral("p"));
}

TEST(MyChannelCopy, FormulaChannelKeepsItsUsersName)
{
    RecordingEvaluator evaluator;
    TestSource source(QStringLiteral("src"));
    auto sum = QSharedPointer<MyChannel>::create(&source, QStringLiteral("a+b//sum"));
    source.addChannel(sum, false);
    evaluator.evaluated.clear();

    // Copying a formula channel evaluates only its function, "a+b", and derives the copy's name
    // from the user's name "sum" rather than from the function.
    MyChannel copy(sum);
    EXPECT_EQ(evaluator.evaluated, QStringList { QStringLiteral("a+b") });
    EXPECT_EQ(copy.getName(), QStringLiteral("sumCopy"));
    EXPECT_EQ(copy.getFunction(), QStringLiteral("a+b"));
    EXPECT_TRUE(copy.hasCustomName());
}

TEST(MyChannelCopy, ColourAndFlags)
{
    auto io = rawIO(nullptr, QStringLiteral("v"));
    auto custom = QSharedPointer<MyChannel>::create(io);
    custom->setColor(QColor(Qt::red), true);
    custom->setUnit(QStringLiteral("V"));
    MyChannel customCopy(custom);
    EXPECT_EQ(customCopy.getColor(), QColor(Qt::red));
    EXPECT_TRUE(customCopy.hasCustomColor());
    EXPECT_TRUE(customCopy.hasCustomUnit());
    EXPECT_EQ(customCopy.getUnit(), QStringLiteral("V"));
    // The copy of a plain channel has no inputs, unlike the channel it was copied from.
    EXPECT_TRUE(customCopy.getInputs().isEmpty());

    auto automatic = QSharedPointer<MyChannel>::create(io);
    automatic->setColor(QColor(Qt::green), false);
    // A colour set without the custom flag is copied as a value only, and the unit flag stays
    // clear because no unit was set.
    MyChannel automaticCopy(automatic);
    EXPECT_EQ(automaticCopy.getColor(), QColor(Qt::green));
    EXPECT_FALSE(automaticCopy.hasCustomColor());
    EXPECT_FALSE(automaticCopy.hasCustomUnit());

    // A later automatic colour keeps the user's flag.
    custom->setColor(QColor(Qt::blue), false);
    EXPECT_TRUE(custom->hasCustomColor());
}

TEST(MyChannelFunction, UnchangedFormulaIsNotEvaluatedAgain)
{
    RecordingEvaluator evaluator;
    MyChannel channel(nullptr, QStringLiteral("a*2"));
    evaluator.evaluated.clear();
    // Setting the same formula returns true without evaluating; only a changed formula reaches the
    // evaluator, once.
    EXPECT_TRUE(channel.setFunction(QStringLiteral("a*2"), true));
    EXPECT_TRUE(evaluator.evaluated.isEmpty());
    EXPECT_TRUE(channel.setFunction(QStringLiteral("a*3"), true));
    EXPECT_EQ(evaluator.evaluated, QStringList { QStringLiteral("a*3") });
}

TEST(MyChannelFunction, InjectedFailureMakesTheChannelInvalid)
{
    RecordingEvaluator evaluator;
    // Formulas listed in failing are made to fail when evaluated.
    evaluator.failing << QStringLiteral("broken(");
    TestSource source(QStringLiteral("src"));
    auto channel = QSharedPointer<MyChannel>::create(&source, QStringLiteral("a"));
    source.addChannel(channel, false);
    EXPECT_FALSE(channel->setFunction(QStringLiteral("broken("), true));
    EXPECT_FALSE(channel->isValid());
    // A failed evaluation returns false, marks the channel invalid and keeps the evaluator's
    // message as the error; a working formula set afterwards makes it valid again.
    EXPECT_EQ(channel->getError(), QStringLiteral("Message: injected failure"));
    EXPECT_TRUE(channel->setFunction(QStringLiteral("a"), true));
    EXPECT_TRUE(channel->isValid());
}
