// Samples, running minimum/maximum/monotone flag, names and types of MyIO.

#include "MyEnum.h"
#include "MyIO.h"

#include <QMetaType>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// Reaches the IO's own sample vector, which the iterator form of insert needs.
struct ProbeIO : MyIO
{
    using MyIO::MyIO;
    // Returns an iterator i places into the IO's current sample vector; the operations take it
    // just before calling insert, so it points into the buffer as it stands at that moment.
    std::vector<double>::iterator samplesAt(std::size_t i) { return mValues->begin() + i; }
};

ProbeIO makeIO(std::vector<double> values)
{
    // Every test IO is a Double named "x" with no source and no unit; only the initial samples
    // vary.
    return ProbeIO(nullptr, QStringLiteral("x"), IOType::Double, QString(), std::move(values));
}

// One row of the sample table: the IO starts with initial, operation is applied, and samples, min,
// max and monotone are what it must report afterwards.
struct SampleCase
{
    const char* name;
    std::vector<double> initial;
    std::function<void(ProbeIO&)> operation;
    std::vector<double> samples;
    double min;
    double max;
    bool monotone;
};

// clear leaves the running minimum at the largest double and the maximum at the lowest, an empty
// range that any later sample replaces; an IO built empty instead reports 0 for both.
const double kHuge = std::numeric_limits<double>::max();
const double kLowest = std::numeric_limits<double>::lowest();

const std::vector<SampleCase>& sampleCases()
{
    // "append itself" shares the IO through a pointer with a no-op deleter, so the stack object is
    // never deleted, and turns {1, 2} into {1, 2, 1, 2}, non-monotone at 2 then 1. remove drops
    // samples from the front but keeps the last, so remove(10) on five samples leaves {5}; it
    // recomputes min and max but never sets the monotone flag back, so the {5, 6} left after
    // dropping 0 and 9 stays non-monotone.
    static const std::vector<SampleCase> cases = {
        { "append value to empty", {}, [](ProbeIO& io) { io.append(3.0); }, { 3 }, 3, 3, true },
        { "append value after clear", { 5, 1 },
            [](ProbeIO& io) {
                io.clear();
                io.append(3.0);
            },
            { 3 }, 3, 3, true },
        { "append values 1 3 2 4", {},
            [](ProbeIO& io) {
                for (double v : { 1.0, 3.0, 2.0, 4.0 })
                    io.append(v);
            },
            { 1, 3, 2, 4 }, 1, 4, false },
        { "append value widens", { 2, 3 }, [](ProbeIO& io) { io.append(7.0); }, { 2, 3, 7 }, 2, 7,
            true },
        { "append smaller value clears monotone", { 2, 3 }, [](ProbeIO& io) { io.append(-1.0); },
            { 2, 3, -1 }, -1, 3, false },
        { "append equal value stays monotone", { 2, 3 }, [](ProbeIO& io) { io.append(3.0); },
            { 2, 3, 3 }, 2, 3, true },
        { "append range", { 1, 2 },
            [](ProbeIO& io) {
                std::vector<double> more { 5, 0 };
                io.append(more.begin(), more.end());
            },
            { 1, 2, 5, 0 }, 0, 5, false },
        { "append empty range to empty IO keeps 0", {},
            [](ProbeIO& io) {
                // An empty range on an empty IO changes nothing, so the 0 bounds from construction
                // remain rather than the values clear leaves.
                std::vector<double> none;
                io.append(none.begin(), none.end());
            },
            {}, 0, 0, true },
        { "append io", { 1 },
            [](ProbeIO& io) {
                io.append(QSharedPointer<MyIO>::create(nullptr, QStringLiteral("y"), IOType::Double,
                    QString(), std::vector<double> { 4, 6 }));
            },
            { 1, 4, 6 }, 1, 6, true },
        { "append itself", { 1, 2 },
            [](ProbeIO& io) { io.append(QSharedPointer<MyIO>(&io, [](MyIO*) {})); }, { 1, 2, 1, 2 },
            1, 2, false },
        { "append moved vector", { 1 },
            [](ProbeIO& io) {
                io.append(std::vector<double> { 9, 10 });
            },
            { 1, 9, 10 }, 1, 10, true },
        { "insert value at front", { 1, 2, 3 }, [](ProbeIO& io) { io.insert(0, 5.0); },
            { 5, 1, 2, 3 }, 1, 5, false },
        { "insert value at end", { 1, 2, 3 }, [](ProbeIO& io) { io.insert(3, 4.0); },
            { 1, 2, 3, 4 }, 1, 4, true },
        { "insert value into empty", {}, [](ProbeIO& io) { io.insert(0, -7.0); }, { -7 }, -7, -7,
            true },
        { "insert value after clear", { 4 },
            [](ProbeIO& io) {
                io.clear();
                io.insert(0, 2.0);
            },
            { 2 }, 2, 2, true },
        { "insert range in the middle", { 1, 4 },
            [](ProbeIO& io) {
                std::vector<double> more { 2, 3 };
                // Inserting 2, 3 before the 4 keeps the order, so the flag stays set; 8 then -2 in
                // the next row breaks it.
                io.insert(io.samplesAt(1), more.begin(), more.end());
            },
            { 1, 2, 3, 4 }, 1, 4, true },
        { "insert range that decreases", { 1, 4 },
            [](ProbeIO& io) {
                std::vector<double> more { 8, -2 };
                io.insert(io.samplesAt(1), more.begin(), more.end());
            },
            { 1, 8, -2, 4 }, -2, 8, false },
        { "remove beyond the end keeps the last sample", { 1, 2, 3, 4, 5 },
            [](ProbeIO& io) { io.remove(10); }, { 5 }, 5, 5, true },
        { "remove nothing", { 1, 2, 3 }, [](ProbeIO& io) { io.remove(0); }, { 1, 2, 3 }, 1, 3,
            true },
        { "remove from empty", {}, [](ProbeIO& io) { io.remove(3); }, {}, 0, 0, true },
        { "remove keeps a cleared monotone flag", { 1, 3, 2, 4 }, [](ProbeIO& io) { io.remove(3); },
            { 4 }, 4, 4, false },
        { "remove recomputes", { 0, 9, 5, 6 }, [](ProbeIO& io) { io.remove(2); }, { 5, 6 }, 5, 6,
            false },
        { "clear", { 3, 1 }, [](ProbeIO& io) { io.clear(); }, {}, kHuge, kLowest, true },
        { "setArray changes none of the three", { 1, 2, 3 },
            [](ProbeIO& io) {
                // setArray replaces the samples but leaves min, max and the monotone flag as they
                // were: after {9, -9} the IO still reports 1, 3 and monotone.
                io.setArray(std::vector<double> { 9, -9 });
            },
            { 9, -9 }, 1, 3, true },
        { "setArray by copy changes none of the three", { 4, 2 },
            [](ProbeIO& io) {
                const std::vector<double> values { 0, 1 };
                io.setArray(values);
            },
            { 0, 1 }, 2, 4, false },
    };
    return cases;
}

} // namespace

TEST(MyIOSamples, OperationsKeepMinMaxMonotone)
{
    for (const SampleCase& c : sampleCases()) {
        SCOPED_TRACE(c.name);
        ProbeIO io = makeIO(c.initial);
        c.operation(io);
        EXPECT_EQ(io.getArray(), c.samples);
        EXPECT_EQ(io.size(), static_cast<int>(c.samples.size()));
        EXPECT_EQ(io.getMin(), c.min);
        EXPECT_EQ(io.getMax(), c.max);
        EXPECT_EQ(io.isMonotone(), c.monotone);
    }
}

// A column read whole gets the bounds and flag that appending its samples one at a time would
// give: random columns of every length up to 40, with NaNs (also first), infinities and signed
// zeros, against that rule written out here.
TEST(MyIOSamples, WholeColumnsAsIfAppendedOneByOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = { nan, inf, -inf, 0.0, -0.0 };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    for (std::size_t n = 1; n <= 40; ++n) {
        for (int round = 0; round < 25; ++round) {
            std::vector<double> samples(n);
            // Every fifth round is sorted so that monotone columns occur.
            const bool sorted = round % 5 == 0;
            for (double& v : samples)
                v = pick(random) < 2 ? specials[pick(random) % 5] : value(random);
            if (sorted) {
                // Sorted columns (the monotone ones) hold no NaN: it has no place in an order.
                for (double& v : samples)
                    v = std::isnan(v) ? 1.0 : v;
                std::sort(samples.begin(), samples.end());
            }
            // The reference rule: comparisons with NaN are false, so a NaN first sample stays as
            // lo and hi, a later NaN never changes them, and NaN never clears monotone; -0.0 and
            // 0.0 compare equal, so neither order of them breaks it.
            double lo = samples[0];
            double hi = samples[0];
            bool monotone = true;
            for (std::size_t i = 1; i < n; ++i) {
                if (samples[i] < lo)
                    lo = samples[i];
                if (samples[i] > hi)
                    hi = samples[i];
                if (samples[i] < samples[i - 1])
                    monotone = false;
            }
            SCOPED_TRACE(::testing::Message() << "n " << n << " round " << round);
            const ProbeIO io = makeIO(samples);
            // A NaN bound never compares equal, so it is checked with isnan instead of EXPECT_EQ.
            if (std::isnan(lo))
                EXPECT_TRUE(std::isnan(io.getMin()));
            else
                EXPECT_EQ(io.getMin(), lo);
            if (std::isnan(hi))
                EXPECT_TRUE(std::isnan(io.getMax()));
            else
                EXPECT_EQ(io.getMax(), hi);
            EXPECT_EQ(io.isMonotone(), monotone);
        }
    }
}

// The finite bounds are kept between calls: asked before every operation, they must still follow
// the samples after it.
TEST(MyIOSamples, FiniteBoundsFollowEveryOperation)
{
    for (const SampleCase& c : sampleCases()) {
        SCOPED_TRACE(c.name);
        ProbeIO io = makeIO(c.initial);
        io.getFiniteBounds();
        c.operation(io);
        const MyIO::FiniteBounds bounds = io.getFiniteBounds();
        // An emptied IO reports found as false; lo and hi are then not checked.
        if (c.samples.empty()) {
            EXPECT_FALSE(bounds.found);
            continue;
        }
        EXPECT_TRUE(bounds.found);
        // The table holds only finite samples, so their plain minimum and maximum are the finite
        // bounds; for the setArray rows these follow the new samples even though getMin and getMax
        // do not.
        EXPECT_EQ(bounds.lo, *std::min_element(c.samples.begin(), c.samples.end()));
        EXPECT_EQ(bounds.hi, *std::max_element(c.samples.begin(), c.samples.end()));
    }
}

TEST(MyIOSamples, FiniteBoundsSkipNanAndInfinities)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        bool found;
        double lo;
        double hi;
    };
    // When no finite sample exists, found is false and both bounds read 0.
    const Case cases[] = {
        { "empty", {}, false, 0, 0 },
        { "only NaN and infinities", { nan, inf, -inf }, false, 0, 0 },
        { "finite between them", { nan, 2, inf, -1, -inf }, true, -1, 2 },
        { "one sample", { -3.5 }, true, -3.5, -3.5 },
        { "extremes", { kLowest, kHuge }, true, kLowest, kHuge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MyIO::FiniteBounds bounds = makeIO(c.samples).getFiniteBounds();
        EXPECT_EQ(bounds.found, c.found);
        EXPECT_EQ(bounds.lo, c.lo);
        EXPECT_EQ(bounds.hi, c.hi);
    }
}

TEST(MyIOSamples, BoundsAreTested)
{
    ProbeIO io = makeIO({ 1, 2, 3, 4, 5 });
    EXPECT_EQ(io.at(4), 5.0);
    // at and insert check the index: insert accepts the size itself as the end position, as the
    // table's "insert value at end" row shows, but 6 and -1 throw std::out_of_range and leave the
    // size at 5.
    EXPECT_THROW(io.at(5), std::out_of_range);
    EXPECT_THROW(io.insert(6, 1.0), std::out_of_range);
    EXPECT_THROW(io.insert(-1, 1.0), std::out_of_range);
    EXPECT_EQ(io.size(), 5);
}

TEST(MyIOSamples, TwoThreadsAppending)
{
    ProbeIO io = makeIO({});
    const int perThread = 20000;
    // Each thread appends 20,000 values from its own offset, so the two sets never overlap.
    // Sorting the result ignores how the appends interleaved and checks that none was lost or
    // doubled, and the bounds must reach 0 and 119,999.
    auto producer = [&io, perThread](double offset) {
        for (int i = 0; i < perThread; ++i)
            io.append(offset + i);
    };
    std::thread a(producer, 0.0);
    std::thread b(producer, 100000.0);
    a.join();
    b.join();

    std::vector<double> samples = io.getArray();
    ASSERT_EQ(samples.size(), 2u * perThread);
    std::sort(samples.begin(), samples.end());
    std::vector<double> expected;
    for (double offset : { 0.0, 100000.0 })
        for (int i = 0; i < perThread; ++i)
            expected.push_back(offset + i);
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(io.getMin(), 0.0);
    EXPECT_EQ(io.getMax(), 100000.0 + perThread - 1);
}

TEST(MyIOConstruction, FromTypeAndFromText)
{
    QObject owner;
    // The name is stored made valid, the space and the umlaut giving "Drehzahl_Oelpumpe", while
    // the given text stays as the original name; 3, 1, 2 gives min 1, max 3 and no monotone order.
    MyIO typed(&owner, QStringLiteral("Drehzahl \u00D6lpumpe"), IOType::Integer,
        QStringLiteral("1/min"), { 3, 1, 2 });
    EXPECT_EQ(typed.getName(), QStringLiteral("Drehzahl_Oelpumpe"));
    EXPECT_EQ(typed.getOriginalName(), QStringLiteral("Drehzahl \u00D6lpumpe"));
    EXPECT_EQ(typed.getTypename(), QStringLiteral("Integer"));
    EXPECT_EQ(typed.getType(), IOType::Integer);
    EXPECT_EQ(typed.getUnit(), QStringLiteral("1/min"));
    EXPECT_EQ(typed.getSource(), &owner);
    EXPECT_EQ(typed.getMin(), 1.0);
    EXPECT_EQ(typed.getMax(), 3.0);
    EXPECT_FALSE(typed.isMonotone());
    EXPECT_EQ(typed.parent(), nullptr);

    // A type given as text is kept as the type name even when unknown; getType then reports
    // IOType::Bool, the first entry, and an empty IO reports 0, 0 and monotone.
    MyIO text(nullptr, QStringLiteral("v"), QStringLiteral("Float"), QString(), {});
    EXPECT_EQ(text.getTypename(), QStringLiteral("Float"));
    EXPECT_EQ(text.getType(), IOType::Bool);
    EXPECT_EQ(text.getMin(), 0.0);
    EXPECT_EQ(text.getMax(), 0.0);
    EXPECT_TRUE(text.isMonotone());
}

TEST(MyIOConstruction, CopiesRecomputeAndMovesTakeOver)
{
    QObject owner;
    MyIO original(&owner, QStringLiteral("a b"), IOType::Bool, QStringLiteral("V"), { 1, 2 });
    original.setArray(std::vector<double> { 4, -3 }); // running values now stale on purpose

    // A copy recomputes the running values from its samples, 4 and -3 giving min -3, max 4 and no
    // monotone order, instead of taking the stale ones.
    MyIO copy(original);
    EXPECT_EQ(copy.getName(), QStringLiteral("a_b"));
    EXPECT_EQ(copy.getOriginalName(), QStringLiteral("a b"));
    EXPECT_EQ(copy.getTypename(), QStringLiteral("Bool"));
    EXPECT_EQ(copy.getUnit(), QStringLiteral("V"));
    EXPECT_EQ(copy.getSource(), &owner);
    EXPECT_EQ(copy.getArray(), (std::vector<double> { 4, -3 }));
    EXPECT_EQ(copy.getMin(), -3.0);
    EXPECT_EQ(copy.getMax(), 4.0);
    EXPECT_FALSE(copy.isMonotone());

    MyIO fromShared(QSharedPointer<MyIO>::create(original));
    EXPECT_EQ(fromShared.getArray(), original.getArray());

    // Moving takes over samples, name and running values, and leaves the moved-from IO with no
    // samples.
    MyIO moved(std::move(copy));
    EXPECT_EQ(moved.getArray(), (std::vector<double> { 4, -3 }));
    EXPECT_EQ(moved.getName(), QStringLiteral("a_b"));
    EXPECT_EQ(moved.getMin(), -3.0);
    EXPECT_EQ(copy.size(), 0);
}

TEST(MyIOConstruction, CopiesShareSamplesUntilOneChangesThem)
{
    // Each change on either side: the changed IO gets the result, the other keeps what both
    // had, and the buffer both shared is left as it was.
    struct ChangeCase
    {
        const char* name;
        std::function<void(ProbeIO&)> change;
        std::vector<double> changed;
    };
    const std::vector<ChangeCase> cases = {
        { "append value", [](ProbeIO& io) { io.append(9.0); }, { 1, 2, 3, 9 } },
        { "append range",
            [](ProbeIO& io) {
                std::vector<double> more { 7, 8 };
                io.append(more.begin(), more.end());
            },
            { 1, 2, 3, 7, 8 } },
        { "append vector", [](ProbeIO& io) { io.append(std::vector<double> { 5 }); },
            { 1, 2, 3, 5 } },
        { "insert at index", [](ProbeIO& io) { io.insert(0, -1.0); }, { -1, 1, 2, 3 } },
        { "insert range",
            [](ProbeIO& io) {
                std::vector<double> more { 6 };
                io.insert(io.samplesAt(1), more.begin(), more.end());
            },
            { 1, 6, 2, 3 } },
        { "remove front", [](ProbeIO& io) { io.remove(2); }, { 3 } },
        { "clear", [](ProbeIO& io) { io.clear(); }, {} },
        { "set array", [](ProbeIO& io) { io.setArray(std::vector<double> { 4 }); }, { 4 } },
    };
    for (const ChangeCase& c : cases) {
        for (const bool changeCopy : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (changeCopy ? " on the copy" : " on the original"));
            ProbeIO original = makeIO({ 1, 2, 3 });
            // The copy starts on the very buffer of the original, so samples() returns the same
            // handle for both.
            ProbeIO copy(original);
            const SampleBuffer::Shared before = original.samples();
            ASSERT_EQ(copy.samples(), before);
            c.change(changeCopy ? copy : original);
            ProbeIO& changed = changeCopy ? copy : original;
            ProbeIO& kept = changeCopy ? original : copy;
            EXPECT_EQ(changed.getArray(), c.changed);
            EXPECT_EQ(kept.getArray(), (std::vector<double> { 1, 2, 3 }));
            // Whichever side changes gets a new buffer, while the shared one keeps 1, 2, 3 and
            // stays with the other side; remove(2) drops the first two samples, leaving {3}.
            EXPECT_EQ(*before, (std::vector<double> { 1, 2, 3 }));
            EXPECT_EQ(kept.samples(), before);
        }
    }
}

TEST(MyIOConstruction, SharedSamplesOutliveTheirIO)
{
    SampleBuffer::Shared samples;
    {
        ProbeIO io = makeIO({ 1, 2 });
        // The handle taken from samples() keeps that buffer alive after the IO is destroyed.
        samples = io.samples();
        io.append(3.0); // a reader's samples stay as they were taken
    }
    EXPECT_EQ(*samples, (std::vector<double> { 1, 2 }));
}

TEST(MyIOConstruction, SourceIsGuarded)
{
    auto* owner = new QObject;
    MyIO io(owner, QStringLiteral("x"), IOType::Double, QString(), {});
    delete owner;
    // Deleting the owner nulls the IO's source rather than leaving a dangling pointer.
    EXPECT_EQ(io.getSource(), nullptr);
}

TEST(MyIONames, SetAttributeAndSetName)
{
    MyIO io(nullptr, QStringLiteral("orig"), IOType::Double, QString(), {});
    // The "Name" attribute is stored as given, "a b" with its space, and leaves the original name
    // alone.
    EXPECT_TRUE(io.setAttribute(QStringLiteral("Name"), QStringLiteral("a b")));
    EXPECT_EQ(io.getName(), QStringLiteral("a b"));
    EXPECT_EQ(io.getOriginalName(), QStringLiteral("orig"));

    // setName here applies the naming rule and also takes the given text as the original name.
    EXPECT_EQ(io.setName(QStringLiteral("a b"), false), QStringLiteral("a_b"));
    EXPECT_EQ(io.getName(), QStringLiteral("a_b"));
    EXPECT_EQ(io.getOriginalName(), QStringLiteral("a b"));

    // setOriginalName returns the valid form "c_d" and, as the later check shows, also makes it
    // the name.
    EXPECT_EQ(io.setOriginalName(QStringLiteral("c.d")), QStringLiteral("c_d"));
    EXPECT_EQ(io.getOriginalName(), QStringLiteral("c.d"));

    EXPECT_TRUE(io.setAttribute(QStringLiteral("Unit"), QStringLiteral("mm")));
    EXPECT_EQ(io.getUnit(), QStringLiteral("mm"));

    // Attribute keys match case-sensitively, and of these only "Name" and "Unit" are accepted;
    // each rejected key returns false and changes nothing.
    for (const char* rejected : { "name", "NAME", "unit", "Type", "Min", "Source", "" })
        EXPECT_FALSE(io.setAttribute(QString::fromLatin1(rejected), QStringLiteral("z")))
            << rejected;
    EXPECT_EQ(io.getName(), QStringLiteral("c_d"));

    io.setType(IOType::Channel);
    EXPECT_EQ(io.getTypename(), QStringLiteral("Channel"));
    // setType with text stores any string as the type name, known or not.
    io.setType(QStringLiteral("Anything"));
    EXPECT_EQ(io.getTypename(), QStringLiteral("Anything"));
}

TEST(MyIONames, OrderIgnoresCase)
{
    MyIO a(nullptr, QStringLiteral("alpha"), IOType::Double, QString(), {});
    MyIO b(nullptr, QStringLiteral("Beta"), IOType::Double, QString(), {});
    // Order compares names ignoring case, so "alpha" sorts before "Beta" and neither "alpha" nor
    // "ALPHA" is less than the other; the pointer form orders the same way.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < &b);
    MyIO upper(nullptr, QStringLiteral("ALPHA"), IOType::Double, QString(), {});
    EXPECT_FALSE(a < upper);
    EXPECT_FALSE(upper < a);
}

TEST(MyIONames, ValidNameTable)
{
    const struct
    {
        QString text;
        QString expected;
    } rows[] = {
        { QStringLiteral("\u00D6l Temp.1"), QStringLiteral("Oel_Temp_1") },
        { QStringLiteral("Drehzahl \u00D6lpumpe [1/min]"),
            QStringLiteral("Drehzahl_Oelpumpe__1_min_") },
        { QStringLiteral("a b"), QStringLiteral("a_b") },
        { QStringLiteral("\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC"), QStringLiteral("aeoeueAeOeUe") },
        { QStringLiteral("Stra\u00DFe"), QStringLiteral("Stra_e") },
        { QStringLiteral("caf\u00E9"), QStringLiteral("caf_") },
        { QStringLiteral("x\U0001F600y"), QStringLiteral("x_y") },
        { QStringLiteral("\U0001F600\U0001F600"), QStringLiteral("__") },
        { QStringLiteral("Already_Valid_09"), QStringLiteral("Already_Valid_09") },
        { QString(), QString() },
    };
    // German umlauts become two letters, Ö as "Oe"; every other character outside letters, digits
    // and underscore, ß and é included, becomes one underscore, and a character beyond 16 bits
    // such as an emoji counts once, not once per UTF-16 unit. An empty text stays empty.
    for (const auto& row : rows)
        EXPECT_EQ(MyIO::validName(row.text), row.expected) << row.text.toStdString();
}

TEST(MyIONames, EveryAsciiNonWordCharacterIsOneUnderscore)
{
    // Covers all 128 ASCII codes, NUL and control characters included: letters, digits and
    // underscore stay, and everything else becomes exactly one underscore.
    for (int c = 0; c < 128; ++c) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        const QString text = QLatin1String("a") + QChar(c) + QLatin1String("b");
        const QString expected = word ? text : QStringLiteral("a_b");
        EXPECT_EQ(MyIO::validName(text), expected) << "character " << c;
    }
}

TEST(MyEnums, NamesAndLookup)
{
    const char* const ioNames[] = { "Bool", "Integer", "Double", "Channel" };
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(IOTypeNames[i], ioNames[i]);
        // Each name's index is its enum value, so the name tables must stay in enum order.
        EXPECT_EQ(fromString<IOType>(ioNames[i], IOTypeNames, false), static_cast<IOType>(i));
    }
    const char* const viewNames[] = { "Auto", "Tree", "Flat", "FlatNoRaw", "Type" };
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(ViewTypeNames[i], viewNames[i]);
        EXPECT_EQ(
            fromString<ViewType>(viewNames[i], ViewTypeNames, true), static_cast<ViewType>(i));
    }
    // Lowercase "double", unknown "Float" and lowercase "flat" all fall back to the first value,
    // Bool or Auto, when false is the third argument.
    EXPECT_EQ(fromString<IOType>("double", IOTypeNames, false), IOType::Bool);
    EXPECT_EQ(fromString<IOType>("Float", IOTypeNames, false), IOType::Bool);
    EXPECT_EQ(fromString<ViewType>("flat", ViewTypeNames, false), ViewType::Auto);
    // IOType must be registered with the Qt meta-type system, which QMetaType::type looks up by
    // name.
    EXPECT_NE(QMetaType::type("IOType"), static_cast<int>(QMetaType::UnknownType));
}
