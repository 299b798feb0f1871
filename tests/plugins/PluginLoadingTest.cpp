// The real plug-in files in DataPlugins/ beside this binary, loaded through the plug-in loader.

#include "PluginTestSupport.h"

#include "DataPluginLoader.h"
#include "Datasource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPluginLoader>

#include <stdexcept>

namespace {

DataSource* pluginNamed(const char* className)
{
    for (DataSource* plugin : DataPluginLoader::getInstance()->loadPlugins()) {
        if (QLatin1String(plugin->metaObject()->className()) == QLatin1String(className))
            return plugin;
    }
    return nullptr;
}

} // namespace

TEST(PluginLoading, FindsTheTestPluginAsOneObject)
{
    plugintest::hostWindow();
    DataSource* test = pluginNamed("DataPluginTest");
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->getFileFilter().isEmpty());
    EXPECT_EQ(test->getName(), QStringLiteral("DataPluginTest"));
    QPluginLoader again(QCoreApplication::applicationDirPath()
        + QStringLiteral("/DataPlugins/libtestplugin.so"));
    EXPECT_EQ(again.instance(), test);
    // A second loading lists it once.
    int count = 0;
    for (DataSource* plugin : DataPluginLoader::getInstance()->loadPlugins())
        count += plugin == test ? 1 : 0;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("DataPluginTest")), test);
    EXPECT_THROW(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("NoSuchPlugin")),
        std::runtime_error);
}
