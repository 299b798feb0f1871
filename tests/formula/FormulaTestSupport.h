#pragma once

// What the formula tests share: the user's scripts they call, and pressing "Abort".

#include "MyChannel.h"
#include "MyIO.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSharedPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Writes the user's scripts into the scripts folder, once per process and before the first
// evaluation of the process lists them (the list is built once). Every fixture that evaluates
// formulas calls it first, so that a run of one test alone finds them too:
// - helpers.py: twice(x), endless(x) (an endless Python loop);
// - imports.py: imports os;
// - memory.py: exhausted(x) raises MemoryError;
// - stuck.py: stuck(x) waits for the event gate, where no interrupt reaches it;
// - stubborn.py: slowpower(x) prints "power begins" and runs one long operation in C (a power
//   of integers) holding the interpreter lock; keepmany(x, n) waits for the event release, ignores
//   the interrupt that arrives meanwhile, then keeps n results made one from the other.
void writeUserScripts();

// Starts the formula engine with the user scripts written: the engine reads the scripts folder
// once, when it starts, so every suite that may be the first to start it starts it so.
void startFormulaEngine();

// An IO without source, of name, type and values.
MyIO formulaIO(const QString& name, IOType type, std::vector<double> values);

// A source "src" with time 0..4, the IOs a (Integer) and b (Double) and the IOs extraIOs() adds;
// the user's scripts written and the formula engine started.
class FormulaSourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    virtual std::vector<MyIO> extraIOs() const { return {}; }

    // A formula channel of the source (evaluated by its constructor).
    QSharedPointer<MyChannel> channel(const QString& formula);

    const std::vector<double> mA { 1, 2, 3, 4, 5 };
    const std::vector<double> mB { 10, 20, 30, 40, 50 };
    TestSource mSource { QStringLiteral("src") };
};

// Presses "Abort" whenever a progress dialog shows, while it lives; counts the presses and
// notes the time of the first on its clock (started when it was made).
class AbortPresser
{
public:
    // ready, when given, must hold before a press.
    explicit AbortPresser(std::function<bool()> ready = nullptr);
    int presses() const { return mPresses; }
    const QElapsedTimer& clock() const { return mClock; }
    // Milliseconds on clock(); -1 before the first press.
    qint64 firstPress() const { return mFirstPress; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    int mPresses = 0;
    qint64 mFirstPress = -1;
};
