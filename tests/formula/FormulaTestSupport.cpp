/*
 * Helpers shared by the formula tests. writeUserScripts puts the Python scripts into the scripts
 * folder once per process, and startFormulaEngine always writes them before starting the engine,
 * so every suite's SetUpTestSuite gets that order. AbortPresser checks the top-level widgets on a
 * 5 ms timer and clicks the "Abort" buttons of visible progress dialogs. FormulaSourceTest builds
 * its source from t, a, b and any IOs a subclass adds, and channel() makes formula channels over
 * that source.
 */
#include "FormulaTestSupport.h"

#include "FormulaEngine.h"
#include "Locations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

void writeUserScripts()
{
    // The flag is set before any file is written. A later call returns at once, even if an ASSERT
    // below cut this one short.
    static bool written = false;
    if (written)
        return;
    written = true;
    const QString folder = Locations::scripts();
    // ASSERT in a void function returns from it on failure, so the scripts after that point are
    // not written.
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char* name;
        const char* text;
    } scripts[] = {
        { "helpers.py",
            "def twice(x):\n    return x * 2\n\n\ndef endless(x):\n    while True:\n        "
            "pass\n" },
        { "imports.py", "import os\n" },
        // As the interpreter raises where memory runs out (a slot's std::bad_alloc too).
        { "memory.py", "def exhausted(x):\n    raise MemoryError()\n" },
        // Waits in a lock, where an interrupt does not reach it, until the test opens the gate.
        { "stuck.py",
            "import threading\ngate = threading.Event()\n\n\ndef stuck(x):\n    gate.wait()\n"
            "    return x\n" },
        { "stubborn.py",
            "import threading\nrelease = threading.Event()\n\n\n"
            "def slowpower(x):\n    print('power begins')\n"
            "    return (7 ** 3000000 > 0) and x\n\n\n"
            // The interrupt waits until release.wait() returns and is caught there.
            "def keepmany(x, n):\n    try:\n        release.wait()\n"
            "    except KeyboardInterrupt:\n        pass\n    kept = [x]\n"
            "    while len(kept) <= n:\n        kept.append(kept[-1] + x)\n"
            "    return kept[-1]\n" },
    };
    // Opening with WriteOnly truncates the file, so each script replaces any file of the same
    // name.
    for (const auto& script : scripts) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(script.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.text);
    }
}

// ready is checked on every tick. While it is false, the tick does nothing.
AbortPresser::AbortPresser(std::function<bool()> ready)
{
    mClock.start();
    mTimer.setInterval(5);
    QObject::connect(&mTimer, &QTimer::timeout, [this, ready] {
        if (ready && !ready())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("Abort")) {
                    // Only the first click sets this time, in milliseconds since construction.
                    // Later ticks keep clicking as long as a dialog is visible, and mPresses
                    // counts every click across all dialogs.
                    if (mFirstPress < 0)
                        mFirstPress = mClock.elapsed();
                    button->click();
                    ++mPresses;
                }
            }
        }
    });
    mTimer.start();
}

MyIO formulaIO(const QString& name, IOType type, std::vector<double> values)
{
    return MyIO(nullptr, name, type, QString(), std::move(values));
}

void startFormulaEngine()
{
    writeUserScripts();
    FormulaEngine::start();
}

void FormulaSourceTest::SetUpTestSuite()
{
    startFormulaEngine();
}

void FormulaSourceTest::SetUp()
{
    // The time axis 0..4 gives five samples, matching the lengths of mA and mB.
    std::vector<MyIO> ios { formulaIO(QStringLiteral("t"), IOType::Double, { 0, 1, 2, 3, 4 }),
        formulaIO(QStringLiteral("a"), IOType::Integer, mA),
        formulaIO(QStringLiteral("b"), IOType::Double, mB) };
    // IOs from a subclass are appended after t, a and b. For example, HostileFormulas adds
    // __builtins__.
    for (MyIO& extra : extraIOs())
        ios.push_back(std::move(extra));
    mSource.append(std::move(ios));
}

QSharedPointer<MyChannel> FormulaSourceTest::channel(const QString& formula)
{
    // The channel is only made here. Unlike FormulaReload::formula, it is not registered with the
    // source.
    return QSharedPointer<MyChannel>::create(&mSource, formula);
}
