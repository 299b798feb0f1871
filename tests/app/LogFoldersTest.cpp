// Start-up pruning of the log folder (by name, process id, running process and age) and of the
// snapshot folder (the 10 newest files).

#include "LogFolders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// Writes one byte so each case file exists with a non-zero size; a failed open ends only this
// helper, because ASSERT returns from the function it is in.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// Lists hidden and system entries too, without "." and "..", sorted by name, so the result can be
// compared with a sorted expected list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A process id that no process can have: above the kernel's limit.
qint64 unusedPid()
{
    // One more than the kernel's largest process id can belong to no process; the fixed value is
    // used where that limit cannot be read.
    QFile limit(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!limit.open(QIODevice::ReadOnly))
        return 4194305;
    return limit.readAll().trimmed().toLongLong() + 1;
}

} // namespace

TEST(ClearLogs, DeletesByNameIdAndAgeAndKeepsRunningInstances)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A fixed clock: each age is exactly now minus the time the reader below returns, so the
    // 24-hour edge is hit to the millisecond.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-10T12:00:00"), Qt::ISODate);
    // A process id that is not the test's own; files named with it must go whatever their age.
    const qint64 self = 4242;
    const QString dead = QString::number(unusedPid());

    QProcess child;
    // A sleeping child gives a process id that is surely running while clearLogs looks.
    child.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(child.waitForStarted());
    const QString running = QString::number(child.processId());

    const qint64 hour = 3600 * 1000;
    struct Case
    {
        QString name;
        qint64 ageMs;
        bool kept;
    };
    // The kept flags read: a gone process's log stays at 24 h and goes at 24 h + 1 ms; names with
    // "Log_4242" go at any age, as do names outside the Log_ pattern; ids that are not running
    // pids go by age alone; a running process's log stays at 25 h.
    const std::vector<Case> cases = {
        { QStringLiteral("Log_") + dead + QStringLiteral(".log"), 25 * hour, false },
        { QStringLiteral("Log_") + dead + QStringLiteral(".log.3"), 25 * hour, false },
        { QStringLiteral("Log_") + dead + QStringLiteral("_x.log"), 23 * hour, true },
        { QStringLiteral("Log_") + dead + QStringLiteral(".a"), 24 * hour, true },
        { QStringLiteral("Log_") + dead + QStringLiteral(".b"), 24 * hour + 1, false },
        { QStringLiteral("Log_4242.log"), 0, false },
        { QStringLiteral("Log_4242.log.9"), 0, false },
        { QStringLiteral("Log.log"), 0, false },
        { QStringLiteral("NoUnderscore"), 0, false },
        { QStringLiteral(".hidden_1"), 0, false },
        { QStringLiteral("Log_abc.log"), 25 * hour, false },
        { QStringLiteral("Log_abc.txt"), 23 * hour, true },
        { QStringLiteral("Log_0.log"), 25 * hour, false },
        { QStringLiteral("Log_0.txt"), 23 * hour, true },
        { QStringLiteral("Log_-1.log"), 25 * hour, false },
        { QStringLiteral("Log_-1.txt"), 23 * hour, true },
        { QStringLiteral("Log_") + running + QStringLiteral(".log"), 25 * hour, true },
    };
    std::map<QString, QDateTime> born;
    for (const Case& c : cases) {
        touch(folder.filePath(c.name));
        // A file's age is what the reader returns for its name, not the file system's time.
        born[c.name] = now.addMSecs(-c.ageMs);
    }
    // Never touched: a folder and a link, whatever their names and ages say.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Folder")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Log_4242.dir")));
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("target")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("target")),
        folder.filePath(QStringLiteral("Log_4242.link"))));
    ASSERT_TRUE(QFile::link(
        outside.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("link"))));
    // Forty-eight hours old, so age alone would delete them if they were treated as files.
    for (const char* name : { "Folder", "Log_4242.dir", "Log_4242.link", "link" })
        born[QLatin1String(name)] = now.addMSecs(-48 * hour);

    LogFolders::clearLogs(folder.path(), self, now, [&](const QFileInfo& file) {
        const auto it = born.find(file.fileName());
        // Every entry the reader is asked about must be one made here; an unknown name counts as
        // born now, with age zero.
        EXPECT_NE(it, born.end()) << file.fileName().toStdString();
        return it != born.end() ? it->second : now;
    });
    // Killed only after clearLogs, so the child's id was running throughout.
    child.kill();
    child.waitForFinished();

    QStringList expected = { QStringLiteral("Folder"), QStringLiteral("Log_4242.dir"),
        QStringLiteral("Log_4242.link"), QStringLiteral("link") };
    for (const Case& c : cases) {
        if (c.kept)
            expected << c.name;
    }
    expected.sort();
    EXPECT_EQ(entries(folder.path()), expected);
    // Removing the link must leave its target in place.
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("target"))));
}

TEST(ClearLogs, AgeIsBirthTimeWhereKnownElseModificationTime)
{
    // With the real clock and age reader: a log of a process gone, modified two days ago. Where
    // the file system knows the file was born just now, it stays; elsewhere its age is the
    // modification time and it goes.
    QTemporaryDir folder;
    const QString path = folder.filePath(
        QStringLiteral("Log_") + QString::number(unusedPid()) + QStringLiteral(".log"));
    touch(path);
    // Reopened to move the modification time two days back; a recorded birth time stays at
    // creation.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    file.close();
    const bool birthKnown = QFileInfo(path).birthTime().isValid();
    // Uses the real clock and age reader; 1 is not the dead id, so only age decides.
    clearLogs(folder.path(), 1);
    EXPECT_EQ(QFile::exists(path), birthKnown);
}

TEST(ClearDirectory, KeepsTheTenNewestFiles)
{
    // Counts below, at and above the ten kept files.
    for (int count : { 9, 10, 12 }) {
        SCOPED_TRACE(count);
        QTemporaryDir folder;
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        QStringList names;
        // Names in the opposite order of age, so that neither order can stand in for the other.
        for (int i = 0; i < count; ++i) {
            // Names fall as i rises while times rise, so the newest file has the smallest name;
            // index 3 is a hidden file and counts like the others.
            const QString name = (i == 3 ? QStringLiteral(".snapshot_") : QStringLiteral("s"))
                + QString::number(100 - i);
            names << name;
            touch(folder.filePath(name));
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(base.addSecs(3600 * i), QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder")));
        QTemporaryDir outside;
        touch(outside.filePath(QStringLiteral("target")));
        ASSERT_TRUE(QFile::link(
            outside.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("a link"))));

        clearDirectory(folder.path());

        // The oldest are the first made.
        QStringList expected = names.mid(std::max(0, count - LogFolders::keptSnapshots));
        // The folder and the link stay whatever the count.
        expected << QStringLiteral("a folder") << QStringLiteral("a link");
        expected.sort();
        EXPECT_EQ(entries(folder.path()), expected);
    }
}
