// The per-user folders, and the private temporary folder with its fallback.

#include "Locations.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the mode with lstat, so a symbolic link reports its own mode and not its target's. A
// failed call gives 0, which never equals 0700, so a missing folder fails the checks. The mask
// keeps the permission bits together with setuid, setgid and sticky, and drops the file-type bits.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Drops one trailing slash so that QFileInfo and lstat look at the last folder itself; with the
// slash left on, a symbolic link in that place would be followed.
QString withoutSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A fallback must be a fresh folder of this user that nobody else can enter.
void expectPrivateFallback(const QString& path, const QString& avoided)
{
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QLatin1Char('/')));
    const QFileInfo info(withoutSlash(path));
    EXPECT_TRUE(info.isDir());
    EXPECT_FALSE(info.isSymLink());
    EXPECT_EQ(info.ownerId(), ::geteuid());
    EXPECT_EQ(modeOf(withoutSlash(path)), 0700u);
    // The added slash keeps a sibling whose name merely starts with the avoided path, such as
    // avoided + "2", from counting as inside it.
    EXPECT_FALSE(path.startsWith(avoided + QLatin1Char('/')));
}

} // namespace

TEST(Locations, FoldersBelowHome)
{
    // Every expected path below is HOME followed by fixed segments, so an empty HOME would make
    // the rows meaningless.
    const QString home = QFile::decodeName(qgetenv("HOME"));
    ASSERT_FALSE(home.isEmpty());
    const struct
    {
        QString path;
        QString expected;
    } rows[] = {
        { Locations::log(), home + QStringLiteral("/VIRDAK/Scopelix/Log") },
        { Locations::snapshot(), home + QStringLiteral("/VIRDAK/Scopelix/Snapshots") },
        { Locations::crashReport(), home + QStringLiteral("/VIRDAK/Scopelix/Crash Reports") },
        { Locations::scripts(), home + QStringLiteral("/VIRDAK/Scopelix/Scripts") },
        { Locations::sentry(), home + QStringLiteral("/VIRDAK/Scopelix/SentryLogs") },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.path, row.expected);
        // Asking for a path only names it: none of these folders may exist afterwards.
        EXPECT_FALSE(QFileInfo::exists(row.path)) << "created " << row.path.toStdString();
    }
}

TEST(Locations, TempInTheRuntimeFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // temp() prefers XDG_RUNTIME_DIR; pointing it at a fresh folder lets the test see both levels
    // it creates there, each with mode 0700.
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString temp = Locations::temp();
    EXPECT_EQ(temp, runtime.path() + QStringLiteral("/VIRDAK/Scopelix/"));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/VIRDAK")), 0700u);
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/VIRDAK/Scopelix")), 0700u);
    // Asking again finds the same folder.
    EXPECT_EQ(Locations::temp(), temp);
}

TEST(Locations, TempInTheSystemTemporaryFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    // With no runtime folder, the first level carries the effective user id, e.g. id 1000 gives
    // TMPDIR + "/VIRDAK-1000/Scopelix/".
    const QString user = QStringLiteral("/VIRDAK-") + QString::number(::geteuid());
    EXPECT_EQ(Locations::temp(), tmp.path() + user + QStringLiteral("/Scopelix/"));
    EXPECT_EQ(modeOf(tmp.path() + user), 0700u);
    EXPECT_EQ(modeOf(tmp.path() + user + QStringLiteral("/Scopelix")), 0700u);
}

TEST(Locations, OwnFolderWithLooseModeIsTightened)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("VIRDAK/Scopelix")));
    // The first level already exists, belongs to this user and is open to all; temp() keeps using
    // it and narrows its mode back to 0700.
    ASSERT_EQ(
        ::chmod(QFile::encodeName(runtime.path() + QStringLiteral("/VIRDAK")).constData(), 0777),
        0);
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(Locations::temp(), runtime.path() + QStringLiteral("/VIRDAK/Scopelix/"));
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/VIRDAK")), 0700u);
}

TEST(Locations, OnlyTempEndsWithASlash)
{
    EXPECT_TRUE(Locations::temp().endsWith(QLatin1Char('/')));
    for (const QString& path : { Locations::log(), Locations::snapshot(), Locations::crashReport(),
             Locations::scripts(), Locations::sentry() })
        EXPECT_FALSE(path.endsWith(QLatin1Char('/'))) << path.toStdString();
}

TEST(Locations, LinkedTempFolderIsNotUsed)
{
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(runtime.isValid() && elsewhere.isValid());
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(runtime.path()));
    const struct
    {
        const char* linked; // the level that is a symbolic link
    } rows[] = { { "/VIRDAK" }, { "/VIRDAK/Scopelix" } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.linked);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        // For the second row the first level must be a real folder, so that the link sits one
        // level down, in place of Scopelix.
        if (QLatin1String(row.linked) == QLatin1String("/VIRDAK/Scopelix")) {
            ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("VIRDAK")));
        }
        ASSERT_TRUE(QFile::link(elsewhere.path(), base.path() + QLatin1String(row.linked)));
        ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));

        MessageLog log;
        const QString temp = Locations::temp();
        // The message text is matched as a pattern; exactly one critical message must say that a
        // level is not private.
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("is not private")), 1);
        expectPrivateFallback(temp, base.path());
        EXPECT_FALSE(temp.startsWith(elsewhere.path() + QLatin1Char('/')));
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()); // nothing was made through the link
    }
}

TEST(Locations, ForeignTempFolderIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString virdak = base.path() + QStringLiteral("/VIRDAK");
    ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("VIRDAK")));
    ASSERT_EQ(::chmod(QFile::encodeName(virdak).constData(), 0700), 0);
    // Hands the first level to user and group id 65534, an id other than the running root's, so
    // the folder fits the "another user" case even though its mode is already 0700.
    ASSERT_EQ(::chown(QFile::encodeName(virdak).constData(), 65534, 65534), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(base.path()));

    MessageLog log;
    const QString temp = Locations::temp();
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("is not private.*another user")), 1);
    expectPrivateFallback(temp, virdak);
    EXPECT_EQ(QFileInfo(virdak).ownerId(), 65534u); // left as it was
}
