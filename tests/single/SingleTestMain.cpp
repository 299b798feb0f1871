// Entry point of the single-instance tests: the process's application object is a
// SingleApplication, and the process and the helpers it starts run in private folders of their
// own (a short runtime folder: the server's socket path must stay within the system's limit).

#include "SingleApplication/SingleApplication.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <clocale>
#include <cstdlib>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/single-XXXXXX";
    if (!::mkdtemp(pattern))
        return 3;
    const QByteArray root(pattern);
    for (const char* folder : { "/home", "/config", "/run", "/tmp" }) {
        ::mkdir((root + folder).constData(), 0700);
    }
    ::setenv("HOME", (root + "/home").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").constData(), 1);
    ::setenv("TMPDIR", (root + "/tmp").constData(), 1);

    int status = 0;
    {
        SingleApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        QCoreApplication::setOrganizationName(QStringLiteral("VIRDAK"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("virdak.com"));
        QCoreApplication::setApplicationName(QStringLiteral("SingleTest"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    QDir(QFile::decodeName(root)).removeRecursively();
    return status;
}
