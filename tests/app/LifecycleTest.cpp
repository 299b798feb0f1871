// The controller's life: the plug-ins it finds, the empty plot area, shutting down, the openings
// of sources, and what its destruction deletes and leaves alone.

#include "AppTestSupport.h"
#include "DataPluginLoader.h"
#include "StructuralCommands.h"
#include "Found.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Adds nothing to ControllerTest; it only gives these tests their own group name.
class Lifecycle : public ControllerTest
{
};

const QString sLogo =
    QStringLiteral("background-image:url(\":VIRDAK_Logo.png\"); background-repeat: no-repeat; "
                   "background-position: center;");

} // namespace

TEST_F(Lifecycle, ThePluginIsListedOnceAfterTwoControllers)
{
    {
        // A second controller gets its own area and menu bar, so the singleton loader's widget can
        // be seen switching to that bar.
        ToolWindowManager otherArea;
        QMenuBar otherBar;
        Controller second(nullptr, &otherArea, &otherBar, nullptr, nullptr, nullptr);
        EXPECT_EQ(DataPluginLoader::getInstance()->getWidget(), &otherBar);
    }
    // otherBar is destroyed at the end of the block, so the loader is pointed back at the
    // fixture's menu bar before anything else uses it.
    DataPluginLoader::getInstance()->setWidget(menuBar);

    const std::vector<DataSource*> plugins = controller->getPlugins();
    // Two controllers were built, yet the list still holds exactly one plugin, so building a
    // controller again must not register a duplicate.
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_STREQ(plugins[0]->metaObject()->className(), "DataPluginZYVConfig");
    EXPECT_EQ(plugins[0]->getName(), QStringLiteral("DataPluginZYVConfig"));
}

TEST_F(Lifecycle, TheConfigurationToolStandInOpensWithItsAddress)
{
    DataSource* plugin =
        DataPluginLoader::getInstance()->openPlugin(QStringLiteral("grpc://10.0.0.1:50051"));
    ASSERT_STREQ(plugin->metaObject()->className(), "DataPluginZYVConfig");
    // setIOs is reached through Qt's meta-object system; the 5 gives every IO five samples, which
    // is why Torque reads 0, 2, 4, 6, 8 below.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "setIOs",
        Q_ARG(QStringList, (QStringList { QStringLiteral("Speed"), QStringLiteral("Torque") })),
        Q_ARG(int, 5)));
    plugin->init(QStringLiteral("grpc://10.0.0.1:50051"));
    plugin->open(QStringLiteral("grpc://10.0.0.1:50051"));
    // While open, the plugin is named after its address, and each IO name is that address plus "_"
    // plus the IO name.
    EXPECT_EQ(plugin->getName(), QStringLiteral("grpc://10.0.0.1:50051"));
    // Three IOs after open, although only two names were passed to setIOs.
    ASSERT_EQ(plugin->getIOCount(), 3);
    EXPECT_EQ(found(plugin->getIO(QStringLiteral("grpc://10.0.0.1:50051_Torque")), "IO Torque")
                  ->getArray(),
        (std::vector<double> { 0, 2, 4, 6, 8 }));
    plugin->close();
    // close() puts the class name back, drops every IO and clears getT.
    EXPECT_EQ(plugin->getName(), QStringLiteral("DataPluginZYVConfig"));
    EXPECT_EQ(plugin->getIOCount(), 0);
    EXPECT_FALSE(plugin->getT());

    // The "runtime" kind makes the next init throw std::runtime_error.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "setInitFailure",
        Q_ARG(QString, QStringLiteral("runtime")), Q_ARG(QString, QStringLiteral("no tool"))));
    EXPECT_THROW(plugin->init(QStringLiteral("grpc://x")), std::runtime_error);
    // The loader is a singleton, so the failure and IO hooks are reset here or later tests would
    // inherit them.
    QMetaObject::invokeMethod(
        plugin, "setInitFailure", Q_ARG(QString, QString()), Q_ARG(QString, QString()));
    QMetaObject::invokeMethod(plugin, "setIOs", Q_ARG(QStringList, QStringList()), Q_ARG(int, 0));
}

TEST_F(Lifecycle, TheEmptyPlotAreaShowsTheLogo)
{
    EXPECT_EQ(area->styleSheet(), sLogo);
    EXPECT_TRUE(controller->getSources().empty());
    EXPECT_TRUE(controller->getPlots().empty());
    EXPECT_EQ(controller->getSelectedDock(), nullptr);

    // The logo is the program's own picture, not an empty resource.
    const QPixmap logo(QStringLiteral(":VIRDAK_Logo.png"));
    EXPECT_FALSE(logo.isNull());
    // The grab is only saved for viewing; nothing is asserted on it.
    area->grab().save(testOutputDir() + QStringLiteral("/app-empty-plot-area.png"));
}

TEST_F(Lifecycle, WindowClosingWithoutSourcesSaysOnlyClosing)
{
    controller->windowClosing();
    // With no sources registered, closing records nothing but the closing call itself.
    EXPECT_EQ(recorder->entries(), QStringList { QStringLiteral("closing()") });
}

TEST_F(Lifecycle, EachOpeningHasItsOwnToken)
{
    ScriptedSource* plugin = rampSource(QStringLiteral("plugin"), { QStringLiteral("a") });
    ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("b") });
    // A source that has never been registered has no opening.
    EXPECT_FALSE(controller->openingOf(plugin));

    controller->registerSource(plugin);
    controller->registerSource(other);
    const QWeakPointer<SourceOpening> first = controller->openingOf(plugin);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.toStrongRef()->source, plugin);
    // Registering a source that is already open keeps its opening and its place in the order.
    controller->registerSource(plugin);
    EXPECT_EQ(controller->openingOf(plugin), first.toStrongRef());
    EXPECT_EQ(controller->getSources(), (std::vector<DataSource*> { plugin, other }));

    // Closed and opened again as the same object: a new opening, the old one expired, and the
    // source goes last in the opening order.
    controller->unregisterSource(plugin);
    EXPECT_FALSE(first);
    EXPECT_FALSE(controller->openingOf(plugin));
    controller->registerSource(plugin);
    const QSharedPointer<SourceOpening> second = controller->openingOf(plugin);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first);
    EXPECT_EQ(controller->getSources(), (std::vector<DataSource*> { other, plugin }));
}

TEST_F(Lifecycle, DestructionDeletesEveryViewOnceSaysNothingAndKeepsTheSources)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* open = view(src, QStringLiteral("open"));
    MyCustomPlot* closed = view(src, QStringLiteral("closed"));
    add(open, channelOf(src, QStringLiteral("a")));
    // The dock leaves the area, but the plot stays with the controller.
    area->removeToolWindow(closed->getDock());
    MyCustomPlot* undone = view(src, QStringLiteral("undone"));
    controller->undo();
    // Five commands are on the stack: three views, one add and one removal. Undoing the last view
    // moves the index to 4 but leaves its command on the stack.
    ASSERT_EQ(stack()->count(), 5);
    ASSERT_EQ(stack()->index(), 4);
    ASSERT_EQ(controller->getPlots().size(), 3u);

    // Each plot and dock must be destroyed exactly once. The title is captured by value because
    // the dock no longer exists when the slot runs.
    std::map<QString, int> destroyed;
    for (MyCustomPlot* plot : { open, closed, undone }) {
        const QString title = plot->getDock()->windowTitle();
        QObject::connect(plot, &QObject::destroyed,
            [&destroyed, title] { ++destroyed[QStringLiteral("plot ") + title]; });
        QObject::connect(plot->getDock(), &QObject::destroyed,
            [&destroyed, title] { ++destroyed[QStringLiteral("dock ") + title]; });
    }
    const int ios = src->getIOCount();
    // Cleared so that only output produced by the destruction can show up.
    recorder->clear();

    delete controller;
    // Nulled so nothing afterwards reaches the deleted controller.
    controller = nullptr;
    settle();

    EXPECT_TRUE(recorder->entries().isEmpty())
        << recorder->entries().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(destroyed,
        (std::map<QString, int> { { QStringLiteral("dock closed"), 1 },
            { QStringLiteral("dock open"), 1 }, { QStringLiteral("dock undone"), 1 },
            { QStringLiteral("plot closed"), 1 }, { QStringLiteral("plot open"), 1 },
            { QStringLiteral("plot undone"), 1 } }));
    // The source outlives the controller: it is neither closed nor changed.
    ASSERT_TRUE(sources[0]);
    EXPECT_EQ(src->getIOCount(), ios);
    EXPECT_EQ(src->closeCalls, 0);
    EXPECT_TRUE(area->toolWindows().isEmpty());
}
