// The smallest data plug-in: a DataSource that declares the plug-in interface. Its name is that
// of the configuration tool's plug-in, so that addresses can be tested; rename() changes it.
#include "Datasource.h"

#include <QtPlugin>

class SourcePlugin : public DataSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Virdak.Scopelix.DataSource")
    Q_INTERFACES(DataSource)

public:
    SourcePlugin()
        : DataSource(QStringLiteral("DataPluginZYVConfig"))
    {
    }

    void init(const QString&) override { }
    void init(std::istream*) override { }
    void open(const QString&) override { }
    void close() override { }
    QString getFileFilter() override { return QStringLiteral("Test signals (*.tst)"); }
    void reload() override { }
    virtual bool isOpen() { return false; }

public slots:
    void rename(const QString& name) { mName = name; }
};

#include "SourcePlugin.moc"
