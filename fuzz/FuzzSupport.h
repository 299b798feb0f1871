#pragma once

// What the fuzz targets over the data library share: Qt's application object, the C numeric
// locale and no log output; a scratch folder for the files of the readers; the check that a
// source ends with a time IO as long as every other IO.

#include "Datasource.h"
#include "MyIO.h"

#include <QCoreApplication>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QtGlobal>

#include <clocale>

inline void startFuzzing(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// The folder the reader targets write their inputs to, for the whole run.
inline QTemporaryDir& scratchFolder()
{
    static QTemporaryDir* folder = new QTemporaryDir;
    return *folder;
}

// Traps unless source has a time IO and every IO has as many samples.
inline void checkSampleCounts(DataSource& source)
{
    const QSharedPointer<MyIO> time = source.getT();
    if (!time)
        __builtin_trap();
    const std::size_t samples = time->getArray().size();
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString())) {
        if (io->getArray().size() != samples)
            __builtin_trap();
    }
}
