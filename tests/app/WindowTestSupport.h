#pragma once

// A main window for the tests of its commands: made offscreen with the scripted dialog seam, a
// scratch folder, CSV files written on demand and, when asked, file sources made by a factory
// of the test. What a test leaves open is closed before the window goes.

#include "AppTestSupport.h"
#include "SourceTestSupport.h"

#include "Controller.h"
#include "DataPluginLoader.h"
#include "Datasource.h"
#include "MainWindow.h"
#include "Settings.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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

    Controller* controller() const { return window->getController(); }
    Ui::MainWindow* ui() const { return window->form(); }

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
