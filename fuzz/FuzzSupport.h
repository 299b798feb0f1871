#pragma once

// What the fuzz targets over the data library share: Qt's application object, the C numeric
// locale and no log output.

#include <QCoreApplication>
#include <QtGlobal>

#include <clocale>

inline void startFuzzing(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
