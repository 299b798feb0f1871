// Loads the data plug-ins, opens the test source and leaves the event loop and main while its
// generator thread runs; the process must end cleanly with exit code 0.
#include "DataPluginLoader.h"
#include "Datasource.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    QMainWindow window;
    DataPluginLoader::getInstance()->setWidget(window.menuBar());
    DataPluginLoader::getInstance()->loadPlugins();
    try {
        DataSource* source =
            DataPluginLoader::getInstance()->openPlugin(QStringLiteral("DataPluginTest"));
        source->open(QString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    return app.exec();
}
