// Writing files whole or not at all, and the private temporary copies of bytes.

#include "Locations.h"
#include "SafeFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as an empty array.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file directly with QFile, truncating it, to set up a target that already exists.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Hidden entries are included and sorted by name, so a temporary file left behind, even one whose
// name starts with a dot, changes the list.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SafeFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // QTemporaryDir removes the folder and all its contents when the fixture is destroyed, so each
    // test starts from an empty folder.
    QTemporaryDir folder;
};

} // namespace

TEST_F(SafeFileTest, ReplacesTheOldFileWholeAndKeepsItsPermissions)
{
    ASSERT_TRUE(folder.isValid());
    const QString target = path(QStringLiteral("trace.csv"));
    putBytes(target, QByteArray("an older and longer content"));
    // Mode 0640 is set so that the check after the write can show the replacement kept the old
    // file's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    QString error;
    EXPECT_TRUE(SafeFile::write(target, QByteArray("new"), &error));
    EXPECT_EQ(error, QString());
    // The old content is longer than "new", so an exact match shows that none of the old bytes
    // remain after the write.
    EXPECT_EQ(bytesOf(target), QByteArray("new"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Content written in parts arrives in order; no temporary file stays behind.
    EXPECT_TRUE(SafeFile::write(target, [](QIODevice& device) {
        device.write("first,");
        device.write("second");
    }));
    EXPECT_EQ(bytesOf(target), QByteArray("first,second"));
    EXPECT_EQ(entriesOf(folder.path()), QStringList { QStringLiteral("trace.csv") });
}

TEST_F(SafeFileTest, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    ASSERT_TRUE(folder.isValid());
    const QString target = path(QStringLiteral("view.chs"));
    const QByteArray old("[YAXIS]\nYAxis1=a\n");
    putBytes(target, old);
    QDir(folder.path()).mkdir(QStringLiteral("a folder"));

    const struct
    {
        const char* name;
        QString path;
        SafeFile::Content content;
        // An empty reason only requires that some error text is given, since the operating
        // system's message may vary.
        QString reason;
    } rows[] = {
        { "content gives up midway", target,
            [](QIODevice& device) {
                device.write("[YAXIS]\nYAx");
                throw std::runtime_error("Disk quota exceeded");
            },
            QStringLiteral("Disk quota exceeded") },
        { "memory runs out midway", target,
            [](QIODevice& device) {
                device.write("[YAXIS]\nYAx");
                // A bad_alloc thrown by the content is expected to come back as the fixed text
                // "not enough memory".
                throw std::bad_alloc();
            },
            QStringLiteral("not enough memory") },
        { "the path is a folder", path(QStringLiteral("a folder")),
            [](QIODevice& device) { device.write("x"); }, QString() },
        { "the folder does not exist", path(QStringLiteral("missing/view.chs")),
            [](QIODevice& device) { device.write("x"); }, QString() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(SafeFile::write(row.path, row.content, &error));
        EXPECT_FALSE(error.isEmpty());
        if (!row.reason.isEmpty()) {
            EXPECT_EQ(error, row.reason);
        }
        // Every row checks that view.chs keeps its original bytes and that the folder holds only
        // its two entries, including rows whose write was aimed at another path.
        EXPECT_EQ(bytesOf(target), old);
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("a folder"))).isDir());
        EXPECT_EQ(entriesOf(folder.path()),
            QStringList({ QStringLiteral("a folder"), QStringLiteral("view.chs") }));
    }
}

TEST_F(SafeFileTest, ADeviceIsWrittenDirectly)
{
    // /dev/null is still a character device after the write, so it was written in place rather
    // than replaced by a regular file.
    EXPECT_TRUE(SafeFile::write(QStringLiteral("/dev/null"), QByteArray("discarded")));
    struct stat info;
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(SafeFileTest, TemporaryCopiesGoIntoThePrivateFolderUnderTheirPlainName)
{
    ASSERT_TRUE(folder.isValid());
    // The private folder is derived from XDG_RUNTIME_DIR, which here points into the temporary
    // folder.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const QString expectedFolder = folder.path() + QStringLiteral("/VIRDAK/Scopelix/");

    // Only the last component of the given name is kept, with both slash and backslash counted as
    // separators, so "../../etc/trace.pad" lands as trace.pad.
    const struct
    {
        const char* name;
        QString given;
        QString written;
    } rows[] = {
        { "plain", QStringLiteral("trace.pad"), QStringLiteral("trace.pad") },
        { "with folders", QStringLiteral("../../etc/trace.pad"), QStringLiteral("trace.pad") },
        { "with backslashes", QStringLiteral("C:\\traces\\export.zyvscopelix"),
            QStringLiteral("export.zyvscopelix") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = QByteArray("bytes of ") + row.name;
        QString error;
        const QString written = SafeFile::writeTemporary(row.given, bytes, &error);
        EXPECT_EQ(written, expectedFolder + row.written);
        EXPECT_EQ(error, QString());
        EXPECT_EQ(bytesOf(expectedFolder + row.written), bytes);
    }

    // A name with no final component, or whose final component is "." or "..", is refused: the
    // result is an empty path with the error "Not a file name".
    for (const QString& refused : { QString(), QStringLiteral("folder/"),
             QStringLiteral("folder/.."), QStringLiteral(".") }) {
        SCOPED_TRACE(refused.toStdString());
        QString error;
        EXPECT_EQ(SafeFile::writeTemporary(refused, QByteArray("x"), &error), QString());
        EXPECT_EQ(error, QStringLiteral("Not a file name"));
    }
    // Only the two accepted names exist: the refused names wrote nothing, and the first two rows
    // both wrote the same trace.pad.
    EXPECT_EQ(entriesOf(expectedFolder),
        QStringList({ QStringLiteral("export.zyvscopelix"), QStringLiteral("trace.pad") }));
}
