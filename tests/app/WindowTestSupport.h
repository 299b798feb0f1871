#pragma once

// A main window for the tests of its commands: made offscreen with the scripted dialog seam, a
// scratch folder, CSV files written on demand and, when asked, file sources made by a factory
// of the test. What a test leaves open is closed before the window goes. The window's parts are
// reached the way a user's tools would: its children by object name, its tool windows by their
// panel class.

#include "AppTestSupport.h"
#include "Found.h"
#include "SourceTestSupport.h"

#include "Controller.h"
#include "DataPluginLoader.h"
#include "Datasource.h"
#include "MainWindow.h"
#include "Settings.h"

#include <ToolWindowManager.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>

// The one descendant of root of type T called name (of any name when name is null).
template <class T>
T* child(const QObject& root, const char* name = nullptr,
    Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    const QList<T*> found =
        root.findChildren<T*>(name ? QString::fromLatin1(name) : QString(), options);
    if (found.size() != 1) {
        notFound(std::to_string(found.size()) + " children of type "
            + T::staticMetaObject.className() + (name ? std::string(" called \"") + name + '"' : "")
            + " in " + root.metaObject()->className() + " \"" + root.objectName().toStdString()
            + '"');
    }
    return found.front();
}

// The one tool window of the window that is a T. Found among the window's tool windows, which a
// closed tab takes out of the window's children.
template <class T> T* panel(const MainWindow& window)
{
    T* found = nullptr;
    for (QWidget* tool : window.toolWindows()) {
        if (T* candidate = qobject_cast<T*>(tool)) {
            if (found)
                notFound(
                    std::string("two tool windows of type ") + T::staticMetaObject.className());
            found = candidate;
        }
    }
    if (!found)
        notFound(std::string("no tool window of type ") + T::staticMetaObject.className());
    return found;
}

// The parts of the window that most tests use. The controller and the form's actions are the
// window's own children.
inline Controller* controllerOf(const MainWindow& window)
{
    return child<Controller>(window, nullptr, Qt::FindDirectChildrenOnly);
}
inline QAction* formAction(const MainWindow& window, const char* name)
{
    return child<QAction>(window, name, Qt::FindDirectChildrenOnly);
}
// The docking area of the tool windows, and the plot area that holds the views.
inline ToolWindowManager* toolAreaOf(const MainWindow& window)
{
    return child<ToolWindowManager>(window, "windowManager");
}
inline ToolWindowManager* plotAreaOf(const MainWindow& window)
{
    return child<ToolWindowManager>(window, "Plots");
}
// The tool bar's button showing text.
inline QAction* toolBarButton(const MainWindow& window, const QString& text)
{
    QAction* found = nullptr;
    for (QAction* action : child<QToolBar>(window, "toolBar")->actions()) {
        if (action->text() == text) {
            if (found)
                notFound("two tool-bar buttons \"" + text.toStdString() + '"');
            found = action;
        }
    }
    if (!found)
        notFound("no tool-bar button \"" + text.toStdString() + '"');
    return found;
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::getInstance()->setHardwareRendering(false);
        settings().remove(QStringLiteral("V2"));
        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        if (window) {
            QStringList names;
            for (DataSource* source : controller()->getSources())
                names << source->getName();
            for (const QString& name : names)
                controller()->closeSource(name);
            window.reset();
        }
        for (const QPointer<ScriptedSource>& source : made)
            delete source.data();
        if (pluginFiltered)
            setPluginFilter(QString());
        settings().remove(QStringLiteral("V2"));
        scriptedDialogs().verifyAndReset();
    }

    // The store the window writes, read afresh.
    static QSettings& settings()
    {
        static QSettings store(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        store.sync();
        return store;
    }
    static QString stored(const QString& key)
    {
        return settings().value(QStringLiteral("V2/") + key).toString();
    }

    Controller* controller() const { return controllerOf(*window); }
    QAction* action(const char* name) const { return formAction(*window, name); }

    // The entry of the form's menu called menuName, clicked as a user clicks it: the menu opened
    // by a click on its title in the menu bar, then a click on the entry.
    void clickMenuEntry(const char* menuName, QAction* entry)
    {
        auto* bar = child<QMenuBar>(*window, "menuBar");
        auto* menu = child<QMenu>(*window, menuName);
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(
            bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(menu->isVisible()) << menuName << " did not open";
        QTest::mouseClick(
            menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        QApplication::processEvents();
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << file.toStdString();
        return file;
    }
    static QByteArray readAll(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // "t,a" with rows i = 0 .. rows - 1 of i / 10 and 2 i.
    static QByteArray csv(int rows)
    {
        QByteArray text = "t,a\n";
        for (int i = 0; i < rows; ++i)
            text += QByteArray::number(i / 10.0) + ',' + QByteArray::number(2 * i) + '\n';
        return text;
    }

    // A CSV file opened as the Open command opens it: a source with a first view, holding "a".
    // The text written from it quotes every field.
    DataSource* openCsvView(const QString& name, int rows = 11)
    {
        const QString file = write(name, csv(rows));
        expectBusyDialog();
        DataSource* source = controller()->showSourceProgress(file, false, true);
        if (source)
            controller()->addToPlot(source->getName() + QLatin1String("_a"));
        QApplication::processEvents();
        // The script starts empty again for what the test asks next.
        scriptedDialogs().verifyAndReset();
        return source;
    }

    // The file sources come from the factory as scripted sources named after their files (ramps
    // "a" and "b"); configure runs on each. Suffixes the factory was asked for are recorded.
    void useScriptedSources(std::function<void(ScriptedSource&)> configure = {})
    {
        controller()->setSourceFactory(scriptedSourceFactory(suffixes, made, std::move(configure)));
    }

    QStringList sourceNames() const
    {
        QStringList names;
        for (DataSource* source : controller()->getSources())
            names << source->getName();
        return names;
    }

    // The configuration tool's stand-in plug-in of the test binary, with the file filter given
    // (reset to none when the test ends).
    static DataSource* plugin()
    {
        for (DataSource* source : DataPluginLoader::getInstance()->getPlugins()) {
            if (QLatin1String(source->metaObject()->className())
                == QLatin1String("DataPluginZYVConfig"))
                return source;
        }
        return nullptr;
    }
    void setPluginFilter(const QString& filter)
    {
        pluginFiltered = !filter.isEmpty();
        QMetaObject::invokeMethod(plugin(), "setFileFilter", Q_ARG(QString, filter));
        QMetaObject::invokeMethod(plugin(), "setIOs",
            Q_ARG(QStringList, QStringList { QStringLiteral("p") }), Q_ARG(int, 11));
    }

    QTemporaryDir dir;
    QCommandLineParser parser;
    bool pluginFiltered = false;
    std::unique_ptr<MainWindow> window;
    QStringList suffixes;
    std::vector<QPointer<ScriptedSource>> made;
};
