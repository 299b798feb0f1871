#pragma once

#include "ScopelixV2DataExport.h"

#include <QObject>
#include <QString>

#include <vector>

class DataSource;
class QWidget;

// Loads the data plug-ins from the program folder + "/DataPlugins" and keeps the one DataSource
// object each provides; the plug-in object is itself the data source. A process-wide singleton.
class SCOPELIXV2DATA_EXPORT DataPluginLoader : public QObject
{
    Q_OBJECT

public:
    static DataPluginLoader* getInstance();
    // Deletes the plug-in objects.
    ~DataPluginLoader() override;

    // The parent of the plug-ins' dialogs and the menu bar they add their menu to.
    void setWidget(QWidget* widget);
    QWidget* getWidget() const;

    std::vector<DataSource*>& loadPlugins();
    // Always 0; a file that is no data plug-in is logged as critical and skipped.
    int loadPlugin(const QString& path);
    std::vector<DataSource*>& getPlugins();
    // The first plug-in named name (by its current name or its class name), or for an address
    // "grpc://..." the configuration tool's plug-in; throws std::runtime_error "Failed to load " +
    // name (escaped, ShownText::escaped) when there is none.
    DataSource* openPlugin(const QString& name);

private:
    DataPluginLoader();

    std::vector<DataSource*> mPlugins;
    QWidget* mWidget = nullptr;
};
