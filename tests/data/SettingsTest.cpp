// Display settings: defaults, reading, writing on change, damaged stores, the local settings file
// and the remote-session rule.

#include "Settings.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

// A fresh reading of the store; the singleton reads it only once per process.
struct FreshSettings : Settings
{
};

// Opens the store the settings are kept in, for checks made outside a Settings instance.
QSettings store()
{
    return QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
}

class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings s(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        s.clear();
        // sync puts the clearing on disk, so instances made afterwards read an empty store.
        s.sync();
    }

    static QVariant stored(const char* key)
    {
        QSettings s(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        // All keys live in the V2 group.
        return s.value(QLatin1String("V2/") + QLatin1String(key));
    }
    static void setStored(const char* key, const QVariant& value)
    {
        QSettings s(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        s.setValue(QLatin1String("V2/") + QLatin1String(key), value);
    }
    // Writes the store file by hand, as a damaged or edited file would look.
    static void writeFile(const QByteArray& content)
    {
        const QString path =
            QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix")).fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // The settings store caches files by size and time stamp: a comment of a new length
        // each time makes every write visible to the next reader.
        static int writes = 0;
        // writes is static, so the comment length also differs between tests.
        file.write("\n;" + QByteArray(++writes, '#') + "\n");
    }

    // The remote-session rule must not depend on how the tests were started.
    ScopedEnv mNoSshConnection { "SSH_CONNECTION", QByteArray() };
    ScopedEnv mNoSshClient { "SSH_CLIENT", QByteArray() };
};

} // namespace

TEST_F(SettingsStore, DefaultsOnAFreshStore)
{
    FreshSettings settings;
    EXPECT_TRUE(settings.getHardwareRendering());
    EXPECT_TRUE(settings.getGridLines());
    EXPECT_EQ(settings.getAntialiasing(), 0);
    EXPECT_EQ(settings.getScale(), 1.0);
    EXPECT_FALSE(settings.getHighDpiScaling());
    EXPECT_EQ(settings.getViewType(), ViewType::Auto);
    EXPECT_EQ(settings.getLineWidth(), 1.0);
    // Getters fall back to their defaults without writing them.
    EXPECT_TRUE(store().childGroups().isEmpty()); // reading writes nothing
}

TEST_F(SettingsStore, ReadsStoredValues)
{
    // Doubles are kept as @ByteArray(text), the form QSettings uses for byte arrays in INI files,
    // and parsed from that text.
    writeFile("[V2]\nhardwareRendering=false\ngridLines=false\nantialiasing=4\n"
              "scale=@ByteArray(2.5)\nhighDpiScaling=true\nviewType=FlatNoRaw\n"
              "linewidth=@ByteArray(0.5)\n");
    FreshSettings settings;
    EXPECT_FALSE(settings.getHardwareRendering());
    EXPECT_FALSE(settings.getGridLines());
    EXPECT_EQ(settings.getAntialiasing(), 4);
    EXPECT_EQ(settings.getScale(), 2.5);
    EXPECT_TRUE(settings.getHighDpiScaling());
    EXPECT_EQ(settings.getViewType(), ViewType::FlatNoRaw);
    EXPECT_EQ(settings.getLineWidth(), 0.5);
}

TEST_F(SettingsStore, WritesOnlyOnChange)
{
    // change sets a non-default value; again repeats it, or sets a fuzzy-equal one.
    struct Row
    {
        const char* key;
        std::function<void(Settings&)> change;
        QString written;
        std::function<void(Settings&)> again;
    };
    const Row rows[] = {
        { "hardwareRendering", [](Settings& s) { s.setHardwareRendering(false); },
            QStringLiteral("false"), [](Settings& s) { s.setHardwareRendering(false); } },
        { "gridLines", [](Settings& s) { s.setGridLines(false); }, QStringLiteral("false"),
            [](Settings& s) { s.setGridLines(false); } },
        { "antialiasing", [](Settings& s) { s.setAntialiasing(8); }, QStringLiteral("8"),
            [](Settings& s) { s.setAntialiasing(8); } },
        { "scale", [](Settings& s) { s.setScale(1.5); }, QStringLiteral("1.5"),
            [](Settings& s) { s.setScale(1.5); } },
        { "highDpiScaling", [](Settings& s) { s.setHighDpiScaling(true); }, QStringLiteral("true"),
            [](Settings& s) { s.setHighDpiScaling(true); } },
        { "viewType", [](Settings& s) { s.setViewType(ViewType::Flat); }, QStringLiteral("Flat"),
            [](Settings& s) { s.setViewType(ViewType::Flat); } },
        { "linewidth", [](Settings& s) { s.setLineWidth(2.0); }, QStringLiteral("2.0"),
            [](Settings& s) { s.setLineWidth(2.0); } },
        // Fuzzy-equal doubles: a change in the twelfth decimal writes nothing.
        { "linewidth", [](Settings& s) { s.setLineWidth(2.0); }, QStringLiteral("2.0"),
            [](Settings& s) { s.setLineWidth(2.000000000001); } },
        { "scale", [](Settings& s) { s.setScale(3.0); }, QStringLiteral("3.0"),
            [](Settings& s) { s.setScale(3.000000000002); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // SetUp runs again for each row, so each row starts with an empty store and a fresh
        // instance at its defaults.
        SetUp();
        FreshSettings settings;
        ASSERT_FALSE(stored(row.key).isValid());
        row.change(settings);
        EXPECT_EQ(stored(row.key).toString(), row.written);
        // A marker in the store shows whether the next call writes.
        setStored(row.key, QStringLiteral("marker"));
        // The setter compares with the value held in memory, not with the store, so the marker
        // survives when nothing changed.
        row.again(settings);
        EXPECT_EQ(stored(row.key).toString(), QStringLiteral("marker"));
    }
}

TEST_F(SettingsStore, SettingTheDefaultWritesNothing)
{
    // Each setter is given the value the getter already returns.
    FreshSettings settings;
    settings.setHardwareRendering(true);
    settings.setGridLines(true);
    settings.setAntialiasing(0);
    settings.setScale(1.0);
    settings.setHighDpiScaling(false);
    settings.setViewType(ViewType::Auto);
    settings.setLineWidth(1.0);
    EXPECT_TRUE(store().allKeys().isEmpty());
}

TEST_F(SettingsStore, ScaleKeepsPrecisionInMemoryAndOneDecimalInTheStore)
{
    FreshSettings settings;
    settings.setScale(1.26);
    EXPECT_EQ(settings.getScale(), 1.26);
    // The store keeps one decimal: 1.26 is written as "1.3", while the getter keeps 1.26.
    EXPECT_EQ(stored("scale").toByteArray(), QByteArray("1.3"));
    settings.setLineWidth(2.000000000001);
    EXPECT_EQ(settings.getLineWidth(), 2.000000000001);

    FreshSettings reread;
    EXPECT_EQ(reread.getScale(), 1.3);

    // A process of its own reads the same.
    int exitCode = -1;
    // The child prints with %.17g, enough digits for the text to parse back to the same double.
    const QByteArray output =
        runChild(QStringLiteral("DISABLED_SettingsChild.PrintScale"), exitCode);
    EXPECT_EQ(exitCode, 0);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("scale=(\\S+)")).match(QString::fromLatin1(output));
    ASSERT_TRUE(match.hasMatch()) << output.constData();
    EXPECT_EQ(match.captured(1).toDouble(), 1.3);
}

TEST_F(SettingsStore, DamagedStoreFallsBackToDefaults)
{
    // Unparsable values, values just outside the accepted ranges, NaN, infinity, broken INI syntax
    // and binary bytes; every getter must return its default for each.
    const QByteArray damaged[] = {
        "[V2]\nhardwareRendering=perhaps\ngridLines=12\nantialiasing=many\nscale=@ByteArray(abc)\n"
        "highDpiScaling=\nviewType=Sideways\nlinewidth=@ByteArray()\n",
        "[V2]\nscale=@ByteArray(0.4)\nlinewidth=@ByteArray(0.0)\n",
        "[V2]\nscale=@ByteArray(5.1)\nlinewidth=@ByteArray(10.5)\n",
        "[V2]\nscale=@ByteArray(nan)\nlinewidth=@ByteArray(-1)\n",
        "[V2]\nscale=@ByteArray(inf)\nlinewidth=@ByteArray(inf)\n",
        "[V2\n\x01\x02\xff\xfe=\n===\n[[[\nscale\n",
        QByteArray("\0\0\0\x89PNG\r\n\x1a\n", 11),
    };
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.toStdString());
        writeFile(content);
        FreshSettings settings;
        EXPECT_TRUE(settings.getHardwareRendering());
        EXPECT_TRUE(settings.getGridLines());
        EXPECT_EQ(settings.getAntialiasing(), 0);
        EXPECT_EQ(settings.getScale(), 1.0);
        EXPECT_FALSE(settings.getHighDpiScaling());
        EXPECT_EQ(settings.getViewType(), ViewType::Auto);
        EXPECT_EQ(settings.getLineWidth(), 1.0);
    }
}

TEST_F(SettingsStore, RangeEdgesAreAccepted)
{
    // Range ends are accepted: scale 0.5 and 5.0, line width 0.1 and 10.0; linewidth is also read
    // from plain text without @ByteArray.
    writeFile("[V2]\nscale=@ByteArray(0.5)\nlinewidth=@ByteArray(10.0)\n");
    FreshSettings low;
    EXPECT_EQ(low.getScale(), 0.5);
    EXPECT_EQ(low.getLineWidth(), 10.0);
    writeFile("[V2]\nscale=@ByteArray(5.0)\nlinewidth=0.1\n");
    FreshSettings high;
    EXPECT_EQ(high.getScale(), 5.0);
    EXPECT_EQ(high.getLineWidth(), 0.1);
}

TEST_F(SettingsStore, RemoteSessionDisablesHardwareRendering)
{
    setStored("hardwareRendering", true);
    FreshSettings settings;
    {
        MessageLog log;
        // Without either variable the stored true is returned and nothing is warned.
        EXPECT_TRUE(settings.getHardwareRendering());
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("RDP Session detected")), 0);
    }
    for (const char* variable : { "SSH_CONNECTION", "SSH_CLIENT" }) {
        SCOPED_TRACE(variable);
        // Either variable alone marks a remote session.
        ScopedEnv remote(variable, "10.0.0.1 50000 10.0.0.2 22");
        MessageLog log;
        EXPECT_FALSE(settings.getHardwareRendering());
        EXPECT_FALSE(settings.getHardwareRendering());
        // Each call checks the environment and warns again, so two calls give two warnings.
        EXPECT_EQ(log.count(QtWarningMsg,
                      QStringLiteral("RDP Session detected: HardwareRendering disabled")),
            2);
        EXPECT_TRUE(Settings::IsRemoteSession());
    }
    // Only the getter's answer changes; the stored value stays true.
    EXPECT_TRUE(stored("hardwareRendering").toBool());
    // Once ScopedEnv has restored the environment, the session is no longer remote.
    EXPECT_FALSE(Settings::IsRemoteSession());
}

TEST(SettingsSingleton, OneInstance)
{
    EXPECT_EQ(Settings::getInstance(), Settings::getInstance());
    EXPECT_NE(Settings::getInstance(), nullptr);
}

// Runs only as a child process of ScaleKeepsPrecisionInMemoryAndOneDecimalInTheStore.
TEST(DISABLED_SettingsChild, PrintScale)
{
    // %.17g prints enough digits for the parent to parse the same double back.
    std::printf("scale=%.17g\n", Settings::getInstance()->getScale());
    std::fflush(stdout);
}

// Runs only as a child process of the local settings file test.
TEST(DISABLED_LocalSettingsChild, PrintLocal)
{
    std::printf("local=%d\n", Settings::getInstance()->getLocal() ? 1 : 0);
    std::fflush(stdout);
}

// Writes "localsettings.ini" beside the binary, so it runs as a test of its own, serially.
TEST(DISABLED_LocalSettingsFile, NuIsReadOnceAndNegated)
{
    const QString path =
        QCoreApplication::applicationDirPath() + QLatin1String("/localsettings.ini");
    // getLocal is the negation of NU: no file, false, unparsable or garbage content give 1; true,
    // or 1 under [General], give 0.
    const struct
    {
        const char* content; // null: no file
        int local;
    } rows[] = {
        { nullptr, 1 },
        { "NU=true\n", 0 },
        { "NU=false\n", 1 },
        { "[General]\nNU=1\n", 0 },
        { "NU=maybe\n", 1 },
        { "\xff\xfe\x00garbage", 1 },
    };
    // Each row needs its own child process, because the file is read only once per process.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content ? row.content : "(no file)");
        // Removed first, so the no-file row sees none and every other row writes from scratch.
        QFile::remove(path);
        if (row.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.content);
        }
        int exitCode = -1;
        const QByteArray output =
            runChild(QStringLiteral("DISABLED_LocalSettingsChild.PrintLocal"), exitCode);
        EXPECT_EQ(exitCode, 0);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("local=(\\d)")).match(QString::fromLatin1(output));
        ASSERT_TRUE(match.hasMatch()) << output.constData();
        EXPECT_EQ(match.captured(1).toInt(), row.local);
    }
    // Removed again so later runs and tests start without the file.
    QFile::remove(path);
}
