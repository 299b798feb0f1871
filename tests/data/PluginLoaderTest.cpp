// Loading data plug-ins from the DataPlugins folder beside this binary, which the test tree fills
// with three libraries: no Qt plug-in, a Qt plug-in of another interface, and a data source (also
// reachable through a symbolic link, as in a versioned library chain).

#include "DataPluginLoader.h"
#include "Datasource.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class PluginLoader : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sLog = new MessageLog;
        sLoaded = &DataPluginLoader::getInstance()->loadPlugins();
        sCritical = sLog->texts(QtCriticalMsg);
        sInfo = sLog->texts(QtInfoMsg);
        delete sLog;
        sLog = nullptr;
    }

    static int count(const QStringList& texts, const QString& pattern)
    {
        return texts.filter(QRegularExpression(pattern)).size();
    }

    static std::string failure(const QString& name)
    {
        try {
            DataPluginLoader::getInstance()->openPlugin(name);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no exception";
    }

    static MessageLog* sLog;
    static std::vector<DataSource*>* sLoaded;
    static QStringList sCritical;
    static QStringList sInfo;
};

MessageLog* PluginLoader::sLog = nullptr;
std::vector<DataSource*>* PluginLoader::sLoaded = nullptr;
QStringList PluginLoader::sCritical;
QStringList PluginLoader::sInfo;

} // namespace

TEST_F(PluginLoader, SkipsWhatIsNoDataPlugin)
{
    EXPECT_EQ(count(sCritical, QStringLiteral("libtestdata_notplugin\\.so.* is not a Plugin!")), 1)
        << sCritical.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        count(sCritical, QStringLiteral("libtestdata_otherplugin\\.so.* is not a DataPlugin!")), 1)
        << sCritical.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sCritical.size(), 2);
}

TEST_F(PluginLoader, LoadsTheDataSourceOnce)
{
    EXPECT_EQ(count(sInfo, QStringLiteral("libtestdata_source\\.so.* loaded")), 1)
        << sInfo.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(sLoaded->size(), 1u);
    EXPECT_EQ(sLoaded, &DataPluginLoader::getInstance()->getPlugins());
    DataSource* plugin = sLoaded->front();
    EXPECT_EQ(plugin->getName(), QStringLiteral("DataPluginZYVConfig"));
    EXPECT_EQ(qobject_cast<DataSource*>(static_cast<QObject*>(plugin)), plugin);
    EXPECT_TRUE(plugin->inherits("DataSource"));
    // Virtual operations and attributes cross the library boundary.
    AttributeList attributes(plugin->getAttributes());
    EXPECT_EQ(attributes.describe(),
        QStringList { QStringLiteral("Source|false|0|DataPluginZYVConfig") });
    EXPECT_EQ(plugin->getFileFilter(), QStringLiteral("Test signals (*.tst)"));
}

TEST_F(PluginLoader, OpensByExactNameOrAddress)
{
    ASSERT_EQ(sLoaded->size(), 1u);
    DataPluginLoader* loader = DataPluginLoader::getInstance();
    DataSource* plugin = sLoaded->front();
    EXPECT_EQ(loader->openPlugin(QStringLiteral("DataPluginZYVConfig")), plugin);
    EXPECT_EQ(loader->openPlugin(QStringLiteral("grpc://localhost:50051")), plugin);
    EXPECT_EQ(failure(QStringLiteral("datapluginzyvconfig")), "Failed to load datapluginzyvconfig");
    EXPECT_EQ(failure(QStringLiteral("GRPC://localhost")), "Failed to load GRPC://localhost");

    // Without the configuration tool's plug-in an address is compared as a name and fails.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(plugin, "rename", Q_ARG(QString, QStringLiteral("Signals"))));
    EXPECT_EQ(
        failure(QStringLiteral("grpc://localhost:50051")), "Failed to load grpc://localhost:50051");
    EXPECT_EQ(loader->openPlugin(QStringLiteral("Signals")), plugin);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        plugin, "rename", Q_ARG(QString, QStringLiteral("DataPluginZYVConfig"))));
}

// Runs from a copy of this binary in a folder without DataPlugins.
TEST(DISABLED_PluginLoaderMissingFolder, LoadsNothingAndSaysNothing)
{
    MessageLog log;
    EXPECT_TRUE(DataPluginLoader::getInstance()->loadPlugins().empty());
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
    EXPECT_FALSE(
        QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String("/DataPlugins")));
}
