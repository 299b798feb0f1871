// A Qt plug-in whose root object is no data source.
#include <QObject>
#include <QtPlugin>

class OtherPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Virdak.Scopelix.Other")
};

#include "OtherPlugin.moc"
