#pragma once

// Helpers of the plug-in tests: the host's main window (its menu bar is the plug-in loader's
// widget), test forms of the plug-in classes and the folder of the test binary.

#include "DataPluginTest.h"
#include "MyIO.h"
#include "ScriptedDialogs.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <vector>

namespace plugintest {

// The host window, made on first use and kept for the life of the process; its menu bar is the
// loader's widget from then on.
QMainWindow* hostWindow();
// The titles of the host's menu bar entries.
QStringList menuTitles();

// Scripted dialogs installed while the object lives; every expectation must have been met by
// its end.
class ScriptedScope : public ScriptedDialogs
{
public:
    ScriptedScope() { mPrevious = Dialogs::install(this); }
    ~ScriptedScope() override
    {
        verifyAndReset();
        Dialogs::install(mPrevious);
    }

private:
    Dialogs* mPrevious = nullptr;
};

// The test source without the one-second init, with its four IOs made without the worker.
class TestSource : public DataPluginTest
{
public:
    TestSource() { mInitSeconds = 0; }
    using DataPluginTest::createIOs;
    QMutex& mutex() { return mMutex; }
    // The IO of that name, or null.
    QSharedPointer<MyIO> io(const QString& name) const;
    std::vector<QSharedPointer<MyIO>> ios() const { return mIOs; }
};

// Buffers as the worker hands them over: "t", "Sine", "Rect" and "Noise" with the samples given.
class Buffers
{
public:
    Buffers();
    ~Buffers();
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    void add(const std::vector<double>& time, const std::vector<double>& values);
    const std::vector<MyIO*>& list() const { return mBuffers; }

private:
    std::vector<MyIO*> mBuffers;
};

} // namespace plugintest
