#include "DataPluginLoader.h"

#include "Datasource.h"
#include "ShownText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

#include <algorithm>
#include <stdexcept>

DataPluginLoader* DataPluginLoader::getInstance()
{
    static DataPluginLoader* instance = new DataPluginLoader();
    return instance;
}

DataPluginLoader::DataPluginLoader() = default;

DataPluginLoader::~DataPluginLoader()
{
    for (DataSource* plugin : mPlugins)
        delete plugin;
}

void DataPluginLoader::setWidget(QWidget* widget)
{
    mWidget = widget;
}

QWidget* DataPluginLoader::getWidget() const
{
    return mWidget;
}

std::vector<DataSource*>& DataPluginLoader::loadPlugins()
{
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1String("/DataPlugins");
    // Symbolic links are skipped: a versioned library chain (libx.so -> libx.so.1 -> ...) would
    // load one plug-in several times.
    QDirIterator entries(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (QLibrary::isLibrary(path))
            loadPlugin(path);
    }
    return mPlugins;
}

int DataPluginLoader::loadPlugin(const QString& path)
{
    QPluginLoader loader(path);
    QObject* root = loader.instance();
    const QString file =
        QFileInfo(loader.fileName().isEmpty() ? path : loader.fileName()).fileName();
    if (!root) {
        qCritical() << file << " is not a Plugin!";
        return 0;
    }
    auto* plugin = qobject_cast<DataSource*>(root);
    if (!plugin) {
        qCritical() << file << " is not a DataPlugin!";
        return 0;
    }
    // Qt hands out the same object for a plug-in it has loaded before: a second loadPlugins()
    // must not list it twice.
    if (std::find(mPlugins.begin(), mPlugins.end(), plugin) != mPlugins.end())
        return 0;
    qInfo() << file << " loaded";
    mPlugins.push_back(plugin);
    return 0;
}

std::vector<DataSource*>& DataPluginLoader::getPlugins()
{
    return mPlugins;
}

DataSource* DataPluginLoader::openPlugin(const QString& name)
{
    const bool address = name.startsWith(QLatin1String("grpc://"));
    for (DataSource* plugin : mPlugins) {
        const QString pluginName = plugin->getName();
        // A plug-in may rename itself (the CAN source takes its trace's name): its class name
        // still finds it.
        const QLatin1String className(plugin->metaObject()->className());
        if ((address && pluginName == QLatin1String("DataPluginZYVConfig")) || pluginName == name
            || className == name)
            return plugin;
    }
    // The name may be what a user typed (a connection): it reaches the log and a box escaped.
    throw std::runtime_error("Failed to load " + ShownText::escaped(name).toStdString());
}
