// Formula evaluation in the embedded interpreter: binding, naming, results, errors, the user's
// scripts, Abort, and the formula check.

#include "ChannelEvaluator.h"
#include "Datasource.h"
#include "Definition.h"
#include "FormulaEngine.h"
#include "FormulaTestSupport.h"
#include "Locations.h"
#include "MyChannel.h"
#include "PythonQt.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

namespace {

using Formula = FormulaSourceTest;

// Assumes b is at least as long as a; the result has a's length.
std::vector<double> elementwise(
    const std::vector<double>& a, const std::vector<double>& b, double (*f)(double, double))
{
    std::vector<double> result;
    for (std::size_t i = 0; i < a.size(); ++i)
        result.push_back(f(a[i], b[i]));
    return result;
}

} // namespace

TEST_F(Formula, NamedSumOfTwoIOs)
{
    // "//" separates the formula from the name asked for. getFunction returns the part before it,
    // and getOriginalName returns the whole text.
    auto sum = channel(QStringLiteral("a+b//sum"));
    EXPECT_TRUE(sum->isValid());
    EXPECT_EQ(sum->getError(), QString());
    EXPECT_EQ(sum->getName(), QStringLiteral("sum"));
    EXPECT_EQ(sum->getFunction(), QStringLiteral("a+b"));
    EXPECT_EQ(sum->getOriginalName(), QStringLiteral("a+b//sum"));
    EXPECT_TRUE(sum->hasCustomName());
    // Integer + Double is the larger type.
    EXPECT_EQ(sum->getTypename(), QStringLiteral("Double"));
    EXPECT_EQ(sum->getArray(), elementwise(mA, mB, [](double x, double y) { return x + y; }));
    // The sums run from 11 to 55 and rise at every sample, hence this minimum and maximum and the
    // monotone flag.
    EXPECT_EQ(sum->getMin(), 11);
    EXPECT_EQ(sum->getMax(), 55);
    EXPECT_TRUE(sum->isMonotone());
    // The two inputs are the IOs a and b.
    ASSERT_EQ(sum->getInputs().size(), 2);
    EXPECT_FALSE(sum->isWorking());
    EXPECT_TRUE(sum->isCalculated());
}

TEST_F(Formula, ResultsAndNaming)
{
    const struct
    {
        const char* formula;
        std::vector<double> values;
        const char* type;
        const char* name;
    } rows[] = {
        // A single value is spread over the time axis.
        { "3", { 3, 3, 3, 3, 3 }, "Double", "3" },
        { "2.5", { 2.5, 2.5, 2.5, 2.5, 2.5 }, "Double", "2_5" },
        { "index", { 0, 1, 2, 3, 4 }, "Integer", "index" },
        { "Index", { 0, 1, 2, 3, 4 }, "Integer", "Index" },
        { "lastindex", { 4, 4, 4, 4, 4 }, "Double", "lastindex" },
        { "src_LastIndex", { 4, 4, 4, 4, 4 }, "Double", "src_LastIndex" },
        { "src_a*2", { 2, 4, 6, 8, 10 }, "Double", "src_a_2" },
        { " a+b", { 11, 22, 33, 44, 55 }, "Double", "_a_b" },
        { "b-a", { 9, 18, 27, 36, 45 }, "Double", "b_a" },
        { "twice(a)", { 2, 4, 6, 8, 10 }, "Double", "twice_a_" },
        { "a+b// spaced", { 11, 22, 33, 44, 55 }, "Double", "_spaced" },
        { "t", { 0, 1, 2, 3, 4 }, "Double", "t" },
    };
    // Without a name after "//", the name is the formula with each character that is not a letter,
    // digit or underscore replaced by "_". For example, "2.5" becomes "2_5" and " a+b" becomes
    // "_a_b". Text after "//" is treated the same way (" spaced" becomes "_spaced").
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        auto result = channel(QLatin1String(row.formula));
        EXPECT_TRUE(result->isValid());
        EXPECT_EQ(result->getError(), QString());
        EXPECT_EQ(result->getArray(), row.values);
        EXPECT_EQ(result->getTypename(), QLatin1String(row.type));
        EXPECT_EQ(result->getName(), QLatin1String(row.name));
    }
}

TEST_F(Formula, PrefixedIONames)
{
    // The source name "run 1" gives the prefix "run_1_". The IO can be reached both with the
    // prefix and without it, and both formulas give the same samples.
    TestSource run(QStringLiteral("run 1"));
    run.append(std::vector<MyIO> { formulaIO(QStringLiteral("t"), IOType::Double, { 0, 1, 2 }),
        formulaIO(QStringLiteral("run_1_speed"), IOType::Double, { 1, 2, 3 }) });
    for (const char* formula : { "speed*10", "run_1_speed*10" }) {
        SCOPED_TRACE(formula);
        // The channel is made with "1" and then given the formula, so updateFunction's return
        // value can be checked.
        auto result = QSharedPointer<MyChannel>::create(&run, QStringLiteral("1"));
        EXPECT_TRUE(result->updateFunction(QLatin1String(formula), false))
            << qPrintable(result->getError());
        EXPECT_EQ(result->getArray(), (std::vector<double> { 10, 20, 30 }));
    }
}

TEST_F(Formula, RequestedNameInUse)
{
    auto first = channel(QStringLiteral("a*2//sum"));
    mSource.addChannel(first, false);
    ASSERT_EQ(first->getName(), QStringLiteral("sum"));

    auto second = channel(QStringLiteral("a"));
    // The name asked for belongs to first. The update reports that and falls back to the name
    // derived from the formula, "a_3", yet the samples are still computed.
    EXPECT_FALSE(second->updateFunction(QStringLiteral("a*3//sum"), false));
    EXPECT_EQ(second->getError(), QStringLiteral("Channel name sum is already in use"));
    EXPECT_EQ(second->getName(), QStringLiteral("a_3"));
    EXPECT_FALSE(second->hasCustomName());
    // The samples are there all the same.
    EXPECT_TRUE(second->isValid());
    EXPECT_EQ(second->getArray(), (std::vector<double> { 3, 6, 9, 12, 15 }));
}

TEST_F(Formula, ChannelsAreBoundOnlyWithACustomName)
{
    auto named = channel(QStringLiteral("a*10//tens"));
    mSource.addChannel(named, false);
    auto unnamed = channel(QStringLiteral("b*2"));
    mSource.addChannel(unnamed, false);
    ASSERT_EQ(unnamed->getName(), QStringLiteral("b_2"));

    // A channel added with a custom name can be used by name in later formulas.
    auto overNamed = channel(QStringLiteral("tens+1"));
    EXPECT_EQ(overNamed->getError(), QString());
    EXPECT_EQ(overNamed->getArray(), (std::vector<double> { 11, 21, 31, 41, 51 }));
    // Channels are not inputs, IOs are: none here, since the formula names no IO ("t" is only
    // part of the word "tens").
    EXPECT_TRUE(overNamed->getInputs().isEmpty());

    auto overUnnamed = channel(QStringLiteral("b_2+1"));
    EXPECT_FALSE(overUnnamed->isValid());
    EXPECT_TRUE(
        overUnnamed->getError().startsWith(QLatin1String("Message: name 'b_2' is not defined")))
        << qPrintable(overUnnamed->getError());
}

TEST_F(Formula, FailingFormulas)
{
    const struct
    {
        const char* formula;
        const char* error;
    } rows[] = {
        // Errors of the interpreter become the error text.
        { "zz+1", "Message: name 'zz' is not defined" },
        { "a==b", "Message: name 'a__b' is not defined" }, // "==" is evaluated as "__"
        { "a.at(10)", "Message: std::out_of_range: " },
        { "sQRT(a)", "Message: name 'sQRT' is not defined" },
        // The check rejects, and nothing of the formula runs.
        { "a+", "Formula rejected: " },
        { "print('ran') + __import__('os')",
            "Formula rejected: the name '__import__' is not allowed" },
        { "print('ran') + a.__class__",
            "Formula rejected: the attribute '__class__' is not allowed" },
        { "print('ran') + 2**10**9", "Formula rejected: '2 ** 1000000000' is too large" },
        { "print('ran'), a", "Formula rejected: the formula must be one expression" },
        { "a), print('ran'", "Formula rejected: the formula must be one expression" },
        { "lambda: print('ran')", "Formula rejected: lambda is not allowed" },
        { "(lambda: print('ran'))()", "Formula rejected: only named functions may be called" },
        { "[print('ran') for v in (1,)]", "Formula rejected: a comprehension is not allowed" },
        { "print('ran') + 'x'*10**7", "Formula rejected: the text 'x' is not allowed here" },
        { "os.system('true')", "Formula rejected: the attribute 'system' is not allowed" },
        // Not rejected, but out of reach: the builtins are limited and modules filtered.
        { "open('/etc/hostname')", "Message: name 'open' is not defined" },
        { "eval('1')", "Message: name 'eval' is not defined" },
        { "os and a", "Message: name 'os' is not defined" },
    };
    // Each row starts from a fresh channel that is valid with "a", so a failure must also discard
    // those earlier samples.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        auto result = channel(QStringLiteral("a"));
        // The log is created per row, so each count covers that row's evaluation only.
        MessageLog log;
        EXPECT_FALSE(result->updateFunction(QLatin1String(row.formula), false));
        EXPECT_FALSE(result->isValid());
        EXPECT_TRUE(result->getError().startsWith(QLatin1String(row.error)))
            << qPrintable(result->getError());
        EXPECT_TRUE(result->getArray().empty());
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Channel .* invalid ")), 1);
        // print writes to the debug log (see OutputGoesToTheLog). No "ran" there shows that no
        // part of a rejected formula ran.
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("ran")), 0);
        // Nothing of a failed evaluation stays bound for the next one to see.
        for (const char* name : { "a", "b", "res", "index" })
            EXPECT_FALSE(
                PythonQt::self()->getMainModule().getVariable(QLatin1String(name)).isValid())
                << name;
    }
}

// Memory that runs out while a formula is evaluated (a MemoryError of the interpreter, which a
// slot's std::bad_alloc becomes as well) is no error of the formula: the channel is invalid and
// says so, and the evaluations after it know nothing of it.
TEST_F(Formula, MemoryThatRunsOutIsSaidAsSuch)
{
    // Evaluated as the channel is created, with no updateFunction call.
    const auto result = channel(QStringLiteral("exhausted(a)"));
    EXPECT_FALSE(result->isValid());
    EXPECT_TRUE(result->ranOutOfMemory());
    EXPECT_EQ(result->getError(), QStringLiteral("not enough memory to evaluate the formula"));
    EXPECT_TRUE(result->getArray().empty());

    // The flag is cleared by the next successful evaluation and stays cleared after an ordinary
    // formula error.
    EXPECT_TRUE(result->updateFunction(QStringLiteral("twice(a)"), false));
    EXPECT_FALSE(result->ranOutOfMemory());
    EXPECT_FALSE(result->updateFunction(QStringLiteral("zz+1"), false));
    EXPECT_FALSE(result->ranOutOfMemory());
}

TEST_F(Formula, WhatTheCheckAllowsRuns)
{
    // Small powers pass the check, unlike 2**10**9. print returns None, so "print('ran') or a"
    // evaluates to a.
    for (const char* formula : { "a*10**3", "a/2**15", "print('ran') or a" }) {
        SCOPED_TRACE(formula);
        auto result = channel(QLatin1String(formula));
        EXPECT_TRUE(result->isValid());
        EXPECT_EQ(result->getError(), QString());
    }
    EXPECT_EQ(channel(QStringLiteral("a*10**3"))->getArray(),
        (std::vector<double> { 1000, 2000, 3000, 4000, 5000 }));
    // Sample 1 of a is 2, and 2 / 2**15 is exactly 2.0 / 32768.0.
    EXPECT_EQ(channel(QStringLiteral("a/2**15"))->getArray()[1], 2.0 / 32768.0);
}

TEST_F(Formula, OutputGoesToTheLog)
{
    MessageLog log;
    auto result = channel(QStringLiteral("print('hello from a formula') or a"));
    EXPECT_EQ(result->getError(), QString());
    // The regular expression is anchored, so the printed text becomes exactly one debug line of
    // its own.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^hello from a formula$")), 1);
}

namespace {

void runMainScript(const char* script)
{
    // Runs in the interpreter's main module. The tests use it only to set and clear gate.
    PythonQt::self()->getMainModule().evalScript(QLatin1String(script));
}

} // namespace

TEST_F(Formula, AbortEndsAnEndlessLoop)
{
    auto aborted = channel(QStringLiteral("a"));
    MessageLog log;
    {
        AbortPresser presser;
        // Called with true as the second argument, as in every test that expects the "show
        // Progress" debug line.
        EXPECT_FALSE(aborted->updateFunction(QStringLiteral("endless(a)"), true));
    }
    EXPECT_FALSE(aborted->isValid());
    // "cancled" is matched as the code spells it.
    EXPECT_TRUE(aborted->getError().endsWith(QLatin1String("Thread cancled")))
        << qPrintable(aborted->getError());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Thread cancled$")), 1);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^show Progress$")), 1);
    // The samples (those of before) can be read, and the same channel evaluates again.
    EXPECT_EQ(aborted->getArray(), mA);
    EXPECT_TRUE(aborted->updateFunction(QStringLiteral("a+b"), true));
    EXPECT_EQ(aborted->getArray(), (std::vector<double> { 11, 22, 33, 44, 55 }));
}

TEST_F(Formula, AddChannelOfANamedFormulaReturns)
{
    auto total = QSharedPointer<MyChannel>::create(&mSource, QStringLiteral("a+b//total"));
    mSource.addChannel(total, true);
    // levels lists "level:name" entries. total depends only on IOs, so it is at level 0.
    EXPECT_EQ(mSource.levels(), QStringList { QStringLiteral("0:total") });
    auto derived = QSharedPointer<MyChannel>::create(&mSource, QStringLiteral("total*2//double"));
    mSource.addChannel(derived, true);
    EXPECT_EQ(
        mSource.levels(), (QStringList { QStringLiteral("0:total"), QStringLiteral("1:double") }));
    // derived uses total, so it sits one level higher. Its samples are twice 11 to 55.
    EXPECT_EQ(derived->getArray(), (std::vector<double> { 22, 44, 66, 88, 110 }));
}

TEST_F(Formula, SourceWithoutTimeIO)
{
    // A source with no IOs has no time axis, so the constant gives one sample instead of being
    // spread.
    TestSource empty(QStringLiteral("empty"));
    auto result = QSharedPointer<MyChannel>::create(&empty, QStringLiteral("7"));
    EXPECT_EQ(result->getError(), QString());
    EXPECT_EQ(result->getArray(), std::vector<double> { 7 });
    // With no source, the name a is not bound at all.
    auto none = QSharedPointer<MyChannel>::create(nullptr, QStringLiteral("a"));
    EXPECT_FALSE(none->isValid());
    EXPECT_TRUE(none->getError().startsWith(QLatin1String("Message: name 'a' is not defined")));
}

TEST_F(Formula, AbortThatDoesNotStopIsLeftBehind)
{
    auto stuck = channel(QStringLiteral("a"));
    {
        AbortPresser presser;
        // Gives up two seconds after "Abort".
        EXPECT_FALSE(stuck->updateFunction(QStringLiteral("stuck(a)"), true));
    }
    EXPECT_TRUE(stuck->getError().endsWith(QLatin1String("Thread cancled")));
    EXPECT_FALSE(stuck->isValid());
    EXPECT_EQ(stuck->getArray(), mA);

    // The worker still runs; the next evaluation waits for it, and it ends once the gate opens.
    runMainScript("gate.set()");
    EXPECT_TRUE(stuck->updateFunction(QStringLiteral("a*2"), false))
        << qPrintable(stuck->getError());
    EXPECT_EQ(stuck->getArray(), (std::vector<double> { 2, 4, 6, 8, 10 }));
    // Closed again, so a later stuck(a) blocks as before.
    runMainScript("gate.clear()");
    // The worker's thread object is deleted once it has ended.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// In a process of its own (FormulaShutdown.StuckEvaluationDoesNotCrashTheExit): the process ends
// while an aborted evaluation is still blocked.
TEST_F(Formula, DISABLED_EndWithAStuckEvaluation)
{
    auto stuck = channel(QStringLiteral("a"));
    AbortPresser presser;
    EXPECT_FALSE(stuck->updateFunction(QStringLiteral("stuck(a)"), true));
    // Written and flushed straight away, so the parent sees the line even though the exit happens
    // while the worker is still blocked.
    std::fputs("left behind\n", stdout);
    std::fflush(stdout);
}

TEST(FormulaShutdown, StuckEvaluationDoesNotCrashTheExit)
{
    int exitCode = -1;
    // runChild runs only the disabled test, in a process of its own, and hands back its output and
    // exit code.
    const QByteArray output =
        runChild(QStringLiteral("Formula.DISABLED_EndWithAStuckEvaluation"), exitCode);
    // The line shows the child reached the end of the test body; exit code 0 shows that ending the
    // process with the worker still blocked did not crash it.
    EXPECT_TRUE(output.contains("left behind")) << output.toStdString();
    EXPECT_EQ(exitCode, 0) << output.toStdString();
}
