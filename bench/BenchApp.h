#pragma once

// The main of a benchmark binary that needs widgets: a QApplication (the platform comes from
// QT_QPA_PLATFORM; scripts/bench.sh sets offscreen), settings written to a folder of this run
// instead of the user's, debug output off and the given message handler installed.

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Runs the benchmarks; previous receives the handler that was installed before handler.
inline int runBenchmarksInApplication(
    int argc, char** argv, QtMessageHandler handler, QtMessageHandler* previous)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    *previous = qInstallMessageHandler(handler);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
