// The real plug-in files in DataPlugins/ beside this binary, loaded through the plug-in loader.

#include "PluginTestSupport.h"

#include "CanConversionSupport.h"
#include "DataPluginLoader.h"
#include "Datasource.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPluginLoader>

#include <cstdio>
#include <stdexcept>

using plugintest::ScriptedScope;

namespace {

// Runs loadPlugins() on each call and returns the first plug-in whose meta-object class name
// equals className exactly, or null when none matches. It relies on repeated loadPlugins() calls
// handing back the same objects, which the first test checks.
DataSource* pluginOfClass(const char* className)
{
    for (DataSource* plugin : DataPluginLoader::getInstance()->loadPlugins()) {
        if (QLatin1String(plugin->metaObject()->className()) == QLatin1String(className))
            return plugin;
    }
    return nullptr;
}

// Builds the path of a plug-in library in DataPlugins/ beside the test binary; name is appended as
// given, so it must carry the full file name, suffix included.
QString pluginFile(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/DataPlugins/")
        + QLatin1String(name);
}

} // namespace

TEST(PluginLoading, FindsBothPluginsEachAsOneObject)
{
    plugintest::hostWindow();
    MessageCapture log;
    DataSource* can = pluginOfClass("DataPluginCAN");
    DataSource* test = pluginOfClass("DataPluginTest");
    ASSERT_NE(can, nullptr);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(can->getFileFilter(), QStringLiteral("CAN Data File (*.mf4 *.mfc *.trc *.log)"));
    EXPECT_TRUE(test->getFileFilter().isEmpty());
    EXPECT_EQ(test->getName(), QStringLiteral("DataPluginTest"));
    EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();

    const struct
    {
        const char* file;
        DataSource* object;
    } rows[] = { { "libcanplugin.so", can }, { "libtestplugin.so", test } };
    // A second QPluginLoader on the same library file must give back the object the plug-in loader
    // already holds, not a new instance, and the library's metadata must carry the data source
    // interface IID.
    for (const auto& row : rows) {
        QPluginLoader again(pluginFile(row.file));
        EXPECT_EQ(again.instance(), row.object) << row.file;
        EXPECT_EQ(again.metaData().value(QStringLiteral("IID")).toString(),
            QStringLiteral("com.Virdak.Scopelix.DataSource"))
            << row.file;
    }
    // A second loading lists each once.
    int count = 0;
    // Only matches of the two known objects are counted, so a total of exactly 2 means neither was
    // listed twice.
    for (DataSource* plugin : DataPluginLoader::getInstance()->loadPlugins())
        count += plugin == test || plugin == can ? 1 : 0;
    EXPECT_EQ(count, 2);
    // openPlugin finds a loaded plug-in by its name and throws std::runtime_error for a name no
    // plug-in has.
    EXPECT_EQ(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("DataPluginTest")), test);
    EXPECT_THROW(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("NoSuchPlugin")),
        std::runtime_error);
}

TEST(PluginLoading, TheCanSourceIsFoundByItsClassNameWithATraceOpen)
{
    plugintest::hostWindow();
    DataSource* can = pluginOfClass("DataPluginCAN");
    ASSERT_NE(can, nullptr);
    dbctest::TempFolder folder;
    // Message 256 is 0x100 in the trace, and signal A is its first 8 bits; the trace's single
    // frame has first data byte 05, so A reads the one sample 5.
    dbctest::writeFile(
        folder.file("m.dbc"), "BU_: N\nBO_ 256 Hundred: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n");
    dbctest::writeFile(folder.file("trace.trc"),
        ";$FILEVERSION=1.1\n      1)           0.0  Rx  00000100  8  05 00 00 00 00 00 00 00 \n");
    // The expectations follow the order of the dialogs the plug-in shows while opening: the DBC
    // selection (Add, then OK), the file chooser answered with m.dbc, and the DBC dialog (OK). The
    // scope checks at its end that each one was met.
    ScriptedScope dialogs;
    dialogs.driveExec(QString(), QStringLiteral("^Dialog_SelectDBC$"), [](QDialog& shown) {
        ScriptedDialogs::pressButton(shown, QStringLiteral("pushButtonAdd"));
        return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
    });
    dialogs.answerOpenFiles(QString(), { QString::fromStdString(folder.file("m.dbc")) });
    dialogs.driveExec(QString(), QStringLiteral("^Dialog_DBC$"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    can->open(QString::fromStdString(folder.file("trace.trc")));
    EXPECT_EQ(can->getName(), QStringLiteral("trace.trc"));
    ASSERT_NE(can->getIO(QStringLiteral("ID0x100_A")), nullptr);
    EXPECT_EQ(can->getIO(QStringLiteral("ID0x100_A"))->getArray(), std::vector<double>({ 5 }));
    // The open adds one "CAN" entry to the host menu bar; close removes it again and empties the
    // IOs.
    EXPECT_EQ(plugintest::menuTitles().count(QStringLiteral("CAN")), 1);
    EXPECT_EQ(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("DataPluginCAN")), can);
    // After the open the source's name is the trace's file name, and openPlugin finds the plug-in
    // under that name as well.
    EXPECT_EQ(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("trace.trc")), can);
    EXPECT_THROW(DataPluginLoader::getInstance()->openPlugin(QStringLiteral("NoSuchPlugin")),
        std::runtime_error);
    can->close();
    EXPECT_EQ(plugintest::menuTitles().count(QStringLiteral("CAN")), 0);
    EXPECT_EQ(can->getIOCount(), 0);
}
