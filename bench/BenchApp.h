#pragma once

// The main of a benchmark binary: an application of type App (QCoreApplication, or
// QApplication for widgets: the platform comes from QT_QPA_PLATFORM, which scripts/bench.sh
// sets to offscreen), settings written to a folder of this run instead of the user's, debug
// output off, numbers printed with a point whatever the locale, and the given message handler
// installed.

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <functional>

// Runs the benchmarks; previous receives the handler that was installed before handler.
// afterwards, when given, runs while the application still stands, once the benchmarks are done
// (ratios, measurements in child processes); its result is the program's.
template <class App>
int runBenchmarksInApplication(int argc, char** argv, QtMessageHandler handler,
    QtMessageHandler* previous, const std::function<int()>& afterwards = {})
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    App app(argc, argv);
    // The application took the locale of the environment; printed figures keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    *previous = qInstallMessageHandler(handler);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return afterwards ? afterwards() : 0;
}
