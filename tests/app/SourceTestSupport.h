#pragma once

// Support of the tests that open and close sources through the controller: a fixture with a
// scratch folder that closes what a test left open, the busy dialog scripted, the configuration
// tool's stand-in plug-in reached by name, zip archives and reports of usage events.

#include "AppTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

// Scripts one busy dialog "Opening ": it returns at once, the opening then waits for its worker.
void expectBusyDialog();

// The number of threads of this process.
int threadCount();

// Writes a zip archive of the members (name, bytes), deflated or stored as they are; false when
// it cannot be written.
bool writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members,
    bool stored = false);

// Files in folder named by their bytes (a name the system's encoding may not hold), each holding
// contents, and removed by their bytes with the object: a temporary folder's own removal
// decodes the names it lists, and misses such a name. written() is false where one could not be
// made.
class FilesNamedByBytes
{
public:
    FilesNamedByBytes(
        const QString& folder, const QList<QByteArray>& names, const QByteArray& contents);
    ~FilesNamedByBytes();
    FilesNamedByBytes(const FilesNamedByBytes&) = delete;
    FilesNamedByBytes& operator=(const FilesNamedByBytes&) = delete;

    bool written() const { return mWritten; }

private:
    QList<QByteArray> mPaths;
    bool mWritten = true;
};

// The usage and crash reports written so far (their local copies), oldest first by name.
QStringList reportFiles();

// A factory of file sources: scripted sources named after their files, with ramps "a" and "b" of
// 11 samples, deleted on closing. Each suffix asked for is appended to suffixes, each source made to
// made; configure runs on each one.
Controller::SourceFactory scriptedSourceFactory(QStringList& suffixes,
    std::vector<QPointer<ScriptedSource>>& made, std::function<void(ScriptedSource&)> configure);

class SourceTest : public ControllerTest
{
protected:
    void SetUp() override;
    // Closes every source the test left open, then tears the controller down.
    void TearDown() override;

    // A file of the scratch folder (folders below it are made).
    QString path(const QString& name) const;
    QString write(const QString& name, const QByteArray& bytes) const;
    // CSV text: "t,a,b" and rows i = 0 .. rows - 1 of i / 10, 2 i, 3 i.
    static QByteArray csv(int rows);

    // The file sources come from the factory as scripted sources named after their files, with
    // ramps "a" and "b" of 11 samples; closing deletes them. configure runs on each one made.
    void useScriptedSources(std::function<void(ScriptedSource&)> configure = {});
    // Opens a CSV file (no first view unless asked) through the busy dialog.
    DataSource* openCsv(const QString& name, int rows = 11, bool createPlot = false);

    // The configuration tool's stand-in, reset: no IOs, no file filter, init succeeds.
    DataSource* standIn() const;
    void setStandInIOs(const QStringList& names, int samples = 11) const;
    void setStandInFilter(const QString& filter) const;
    void setStandInFailure(const QString& kind, const QString& text = QString()) const;
    int standInInits() const;

    QTemporaryDir dir;
    // The suffixes the factory was asked for, and what it made.
    QStringList suffixes;
    std::vector<QPointer<ScriptedSource>> made;
};
