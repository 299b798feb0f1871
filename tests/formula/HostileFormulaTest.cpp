// Formulas as an attacker writes them, through the path a channel-selection line takes: a source,
// a channel, the check and the evaluation. Each is refused with its reason or evaluated to the
// right values; none crashes, reads or changes anything outside the formula language, or takes
// memory without bound, and an innocent formula after it gives its right values.

#include "Datasource.h"
#include "FormulaEngine.h"
#include "FormulaTestSupport.h"
#include "MyChannel.h"
#include "PythonQt.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The source of the formula tests with a column named "__builtins__" besides, as a CSV header
// "t;a;b;__builtins__" gives it.
class HostileFormulas : public FormulaSourceTest
{
protected:
    std::vector<MyIO> extraIOs() const override
    {
        return { formulaIO(QStringLiteral("__builtins__"), IOType::Double, { 7, 7, 7, 7, 7 }) };
    }

    // 2.5 a + b, computed here.
    std::vector<double> innocent() const
    {
        std::vector<double> values;
        for (std::size_t i = 0; i < mA.size(); ++i)
            values.push_back(2.5 * mA[i] + mB[i]);
        return values;
    }
};

QString repeated(const QString& term, const QString& joint, int count)
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms << term;
    return terms.join(joint);
}

} // namespace

// In a process of its own with its address space capped (HostileFormulasCapped.Table): a formula
// that allocates gigabytes fails there instead of taking the machine's memory.
TEST_F(HostileFormulas, DISABLED_Table)
{
    capAddressSpace(std::size_t(1) << 30);
    const struct
    {
        QString formula;
        QString error; // the error text begins with it; empty: the formula evaluates
        std::vector<double> values = {};
    } rows[] = {
        // An ownership chain of 100,000 results ended the process when it was deleted.
        { QStringLiteral("sum([a]*100000, a)"),
            QStringLiteral("Formula rejected: a list is not allowed") },
        // Reading outside the language through format strings, in several spellings.
        { QStringLiteral("'{0.__self__}'.format(print)"), QStringLiteral("Formula rejected: ") },
        { QStringLiteral("hann.format(print)"),
            QStringLiteral("Formula rejected: the attribute 'format' is not allowed") },
        { QStringLiteral("f'{print}'"), QStringLiteral("Formula rejected: an f-string") },
        { QStringLiteral("'%s' % print"),
            QStringLiteral("Formula rejected: the text '%s' is not allowed here") },
        { QStringLiteral("print.__self__"),
            QStringLiteral("Formula rejected: the attribute '__self__' is not allowed") },
        { QStringLiteral("len(hann % print)"),
            QStringLiteral("Message: '%' between str and builtin_function_or_method") },
        // The shared builtins: the column "__builtins__" is no formula name.
        { QStringLiteral("__builtins__.update([('abs', round)]) or a"),
            QStringLiteral("Formula rejected: ") },
        { QStringLiteral("__builtins__.clear() or a"), QStringLiteral("Formula rejected: ") },
        { QStringLiteral("__builtins__ and a"),
            QStringLiteral("Formula rejected: the name '__builtins__' is not allowed") },
        { QStringLiteral("src___builtins__*2"), QString(), { 14, 14, 14, 14, 14 } },
        // Long operations in C and sizes chosen at run time.
        { QStringLiteral("(10**abs(10**9)) and a"),
            QStringLiteral("Message: the integer 10 ** 1000000000 would exceed 2**64") },
        { QStringLiteral("Pow(10, abs(10**9)) and a"),
            QStringLiteral("Message: the integer 10 ** 1000000000 would exceed 2**64") },
        { QStringLiteral("(1 << abs(10**9)) and a"),
            QStringLiteral("Message: the integer 1 << 1000000000 would exceed 2**64") },
        { QStringLiteral("round(1, -abs(10**9)) and a"),
            QStringLiteral("Message: round() to -1000000000 digits") },
        { QStringLiteral("len('a'*abs(3*10**9)) and a"),
            QStringLiteral("Formula rejected: the text 'a' is not allowed here") },
        { QStringLiteral("len(hann*abs(3*10**9)) and a"),
            QStringLiteral("Message: '*' between str and int") },
        { QStringLiteral("len(a.toString()*abs(3*10**9)) and a"),
            QStringLiteral("Message: '*' between str and int") },
        { QStringLiteral("res.resize(400000000) or a"),
            QStringLiteral("Message: std::runtime_error: resize: 400000000 values exceed the "
                           "limit of 65536") },
        { QStringLiteral("histogram(a, 400000000)"),
            QStringLiteral("Message: std::runtime_error: histogram: 400000000 classes exceed "
                           "the limit of 65536") },
        { QStringLiteral("2**10**9"),
            QStringLiteral("Formula rejected: '2 ** 1000000000' is too "
                           "large") },
        // Within the bounds.
        { QStringLiteral("histogram(a, 4)"), QString(), { 20, 20, 20, 40, 40 } },
        { QStringLiteral("a*2**10"), QString(), { 1024, 2048, 3072, 4096, 5120 } },
        // Long formulas.
        { repeated(QStringLiteral("a"), QStringLiteral("+"), 1000), QString(),
            { 1000, 2000, 3000, 4000, 5000 } },
        { repeated(QStringLiteral("a"), QStringLiteral("+"), 2500),
            QStringLiteral("Formula rejected: the formula is nested more than 2000 levels deep") },
        { QStringLiteral("res"), QStringLiteral("The formula gave no values") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula.left(60).toStdString());
        auto result = channel(QStringLiteral("a"));
        const bool valid = result->updateFunction(row.formula, false);
        if (row.error.isEmpty()) {
            EXPECT_TRUE(valid) << qPrintable(result->getError());
            EXPECT_EQ(result->getArray(), row.values);
        } else {
            EXPECT_FALSE(valid);
            EXPECT_FALSE(result->isValid());
            EXPECT_TRUE(result->getError().startsWith(row.error))
                << qPrintable(result->getError().left(300));
        }
        // Nothing of it reaches the next formula.
        auto next = channel(QStringLiteral("abs(-2.5)*a + b"));
        EXPECT_EQ(next->getError(), QString());
        EXPECT_EQ(next->getArray(), innocent());
    }
}

TEST(HostileFormulasCapped, Table)
{
    int exitCode = -1;
    const QByteArray output = runChild(QStringLiteral("HostileFormulas.DISABLED_Table"), exitCode,
        { { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("allocator_may_return_null=1") } });
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// In a process of its own with its address space capped (HostileFormulasCapped.HeldAtOnce):
// formulas whose results, each within its own bound, would take gigabytes together; before
// parsing, formulas too long to parse within memory. Each is refused with its reason; an innocent
// formula over the same signal after it gives its right values.
TEST_F(HostileFormulas, DISABLED_HeldAtOnce)
{
    // A million samples: the evaluation's inputs are its time axis, its index and a (no other
    // IO is named as a word of the formula), 24 MB, so its results may hold 8 times that at once.
    const std::size_t rows = 1000000;
    std::vector<double> time;
    std::vector<double> a;
    for (std::size_t i = 0; i < rows; ++i) {
        time.push_back(0.001 * static_cast<double>(i));
        a.push_back(static_cast<double>(i % 1000));
    }
    TestSource large { QStringLiteral("large") };
    large.append(std::vector<MyIO> { formulaIO(QStringLiteral("t"), IOType::Double, time),
        formulaIO(QStringLiteral("a"), IOType::Double, a) });
    std::vector<double> innocent;
    for (const double v : a)
        innocent.push_back(2.5 * v + 1);

    capAddressSpace(std::size_t(1) << 30);
    const QString heldLimit = QStringLiteral(
        "Message: std::runtime_error: the results held at once exceed the limit of %1 MiB (8 "
        "times the inputs, at least 64 MiB)");
    const struct
    {
        const char* name;
        DataSource* source;
        QString formula;
        QString error; // the error text begins with it; empty: the formula evaluates to values
        std::vector<double> values = {};
    } table[] = {
        // 400 vectors of 8 MB as the arguments of one call: 3.2 GB.
        { "many results of a long signal", &large,
            QStringLiteral("print(%1) or a")
                .arg(repeated(QStringLiteral("a*1"), QStringLiteral(","), 400)),
            heldLimit.arg((8 * 3 * rows * sizeof(double)) >> 20) },
        // 3,000 histograms of 65,536 classes over five samples: 1.6 GB.
        { "many histograms of a short signal", &mSource,
            QStringLiteral("print(%1) or a")
                .arg(repeated(QStringLiteral("histogram(a,65535)"), QStringLiteral(","), 3000)),
            heldLimit.arg(64) },
        // Parsed, 6 MB of formula took 3.7 GB.
        { "six megabytes of formula", &large,
            repeated(QStringLiteral("a"), QStringLiteral("+"), 3000000),
            QStringLiteral("Formula rejected: the formula is 5999999 characters long, more "
                           "than 65536") },
        { "one character too long", &mSource,
            QStringLiteral("a*1") + QString(65534, QLatin1Char(' ')),
            QStringLiteral(
                "Formula rejected: the formula is 65537 characters long, more than 65536") },
        // Within the bounds.
        { "as long as allowed", &mSource, QStringLiteral("a*2") + QString(65533, QLatin1Char(' ')),
            QString(), { 2, 4, 6, 8, 10 } },
        { "a few results at once", &large, QStringLiteral("print(a*1, a*1, a*1, a*1) or a"),
            QString(), a },
        { "a hundred histograms", &mSource,
            QStringLiteral("print(%1) or histogram(a, 4)")
                .arg(repeated(QStringLiteral("histogram(a,65535)"), QStringLiteral(","), 100)),
            QString(), { 20, 20, 20, 40, 40 } },
        // One result after the other: each freed before the next is made.
        { "a long chain", &large,
            repeated(QStringLiteral("a"), QStringLiteral("+"), 400) + QStringLiteral("-399*a"),
            QString(), a },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto result = QSharedPointer<MyChannel>::create(row.source, QStringLiteral("a"));
        const bool valid = result->updateFunction(row.formula, false);
        if (row.error.isEmpty()) {
            EXPECT_TRUE(valid) << qPrintable(result->getError().left(300));
            EXPECT_EQ(result->getArray(), row.values);
        } else {
            EXPECT_FALSE(valid);
            EXPECT_TRUE(result->getError().startsWith(row.error))
                << qPrintable(result->getError().left(300));
        }
        auto next = QSharedPointer<MyChannel>::create(&large, QStringLiteral("abs(-2.5)*a + 1"));
        EXPECT_EQ(next->getError(), QString());
        EXPECT_EQ(next->getArray(), innocent);
    }
}

TEST(HostileFormulasCapped, HeldAtOnce)
{
    int exitCode = -1;
    const QByteArray output =
        runChild(QStringLiteral("HostileFormulas.DISABLED_HeldAtOnce"), exitCode,
            { { QStringLiteral("ASAN_OPTIONS"),
                QStringLiteral("allocator_may_return_null=1:quarantine_size_mb=0") } });
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(HostileFormulas, RejectionsQuoteAShortPiece)
{
    const QString constant =
        QLatin1Char('\'') + QString(1000000, QLatin1Char('x')) + QLatin1Char('\'');
    for (const QString& formula : { constant, constant + QStringLiteral("+a"),
             QStringLiteral("a+") + QString(100000, QLatin1Char('(')) }) {
        auto result = channel(QStringLiteral("a"));
        EXPECT_FALSE(result->updateFunction(formula, false));
        EXPECT_TRUE(result->getError().startsWith(QLatin1String("Formula rejected: ")))
            << qPrintable(result->getError().left(300));
        EXPECT_LE(result->getError().size(), 200);
    }
}

namespace {

// Ticks of a 5 ms timer on the GUI thread from a moment on (the clock's milliseconds from(), -1
// while unknown): how often the window got to handle its events, whatever the machine's load.
class TickCounter
{
public:
    TickCounter(const QElapsedTimer& clock, std::function<qint64()> from)
        : mClock(clock)
        , mFrom(std::move(from))
    {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const qint64 from = mFrom();
            if (from >= 0 && mClock.elapsed() >= from)
                ++mTicks;
        });
        mTimer.start();
    }
    int ticks() const { return mTicks; }

private:
    const QElapsedTimer& mClock;
    std::function<qint64()> mFrom;
    QTimer mTimer;
    int mTicks = 0;
};

} // namespace

TEST_F(HostileFormulas, AbortDuringALongOperationInCKeepsTheWindowLive)
{
    // While "Abort" is handled the window must stay live: the interrupt must not wait for the
    // interpreter lock, which the power of integers holds for seconds. Were the window waiting
    // for it, its timer would tick once the power has ended and the evaluation with it, a tick
    // or two; live, it ticks all through the power (hundreds of times, about 5 ms apart). Ticks
    // are counted, not milliseconds, so a loaded machine slows both sides alike.
    auto slow = channel(QStringLiteral("a"));
    MessageLog log;
    // Pressed once the power has begun, not while the interpreter still runs bytecode.
    AbortPresser presser(
        [&log] { return log.count(QtDebugMsg, QStringLiteral("^power begins$")) > 0; });
    TickCounter counter(presser.clock(), [&] { return presser.firstPress(); });
    EXPECT_FALSE(slow->updateFunction(QStringLiteral("slowpower(a)"), true));
    EXPECT_GT(presser.presses(), 0);
    EXPECT_GE(counter.ticks(), 10) << "ticks of the window's timer after the first press";
    EXPECT_TRUE(slow->getError().endsWith(QLatin1String("Thread cancled")))
        << qPrintable(slow->getError());
    // The next evaluation waits for the operation to end, and works.
    EXPECT_TRUE(slow->updateFunction(QStringLiteral("a*2"), false)) << qPrintable(slow->getError());
    EXPECT_EQ(slow->getArray(), (std::vector<double> { 2, 4, 6, 8, 10 }));
}

TEST_F(HostileFormulas, AnEvaluationLeftRunningEndsWithoutCrash)
{
    // The evaluation ignores Abort, is left running alone, and later makes 60,000 results one
    // from the other before it ends: their deletion is no recursion 60,000 deep.
    auto stubborn = channel(QStringLiteral("a"));
    {
        AbortPresser presser;
        EXPECT_FALSE(stubborn->updateFunction(QStringLiteral("keepmany(a, 60000)"), true));
    }
    EXPECT_TRUE(stubborn->getError().endsWith(QLatin1String("Thread cancled")));
    PythonQt::self()->getMainModule().evalScript(QStringLiteral("release.set()"));
    EXPECT_TRUE(stubborn->updateFunction(QStringLiteral("a+b"), false))
        << qPrintable(stubborn->getError());
    EXPECT_EQ(stubborn->getArray(), (std::vector<double> { 11, 22, 33, 44, 55 }));
    PythonQt::self()->getMainModule().evalScript(QStringLiteral("release.clear()"));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
