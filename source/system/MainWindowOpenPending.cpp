#include "MainWindow.h"

#include <QDebug>

// Interim form of the open commands for a build without the controller's opening of sources
// (SCOPELIX_OPEN_COMMANDS off): nothing opens, and each call says so once in the log. The real
// commands are in MainWindowOpen.cpp.

namespace {

DataSource* notOpened(const QString& what)
{
    qWarning() << "Open " << what << " failed: opening sources is not part of this build";
    return nullptr;
}

} // namespace

DataSource* MainWindow::openFile(const QString& path, const QString&)
{
    return path.isEmpty() ? nullptr : notOpened(path);
}

DataSource* MainWindow::openFile(const QString& path, const QStringList&)
{
    return path.isEmpty() ? nullptr : notOpened(path);
}

DataSource* MainWindow::openPlugin(const QString& connection, const QStringList&)
{
    return notOpened(connection);
}
