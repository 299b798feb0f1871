#pragma once

#include "Datasource.h"
#include "ScopelixV2DataExport.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <iosfwd>
#include <memory>

struct TextTable;

// The source of the product family's zipped trace export (".zyvscopelix"): the signals of its
// CSV member "Scopelix.txt" (else "Fpga_Scopelix.txt"), built into IOs as the delimited text
// source builds them, and its configuration snapshots (members whose names contain ".zyvcfg")
// kept as bytes under their member names. The names are only keys: whoever writes a snapshot to
// disk must reduce its name to a plain file name first.
//
// Threading: as DataCsv; getSnapshotFiles and getSnapshot on the GUI thread after open.
class SCOPELIXV2DATA_EXPORT DataZyvScopelix : public DataSource
{
    Q_OBJECT

public:
    explicit DataZyvScopelix(QObject* parent = nullptr);
    ~DataZyvScopelix() override;

    void fromClipboard(const QString& text);
    // The snapshot names in ascending order.
    QStringList getSnapshotFiles() const;
    // The bytes of a snapshot; empty for a name the archive did not hold.
    QByteArray getSnapshot(const QString& name) const;
    // As DataCsv::cancelLoad and DataCsv::setParseThreads.
    void cancelLoad();
    void setParseThreads(unsigned threads);

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;
    void open(const QString& path) override;
    void close() override;
    QString getFileFilter() override;
    void reload() override;

    void onReloadChanged(bool on);
    void onFileChanged(const QString& path);

private:
    void connectReload();

    std::unique_ptr<TextTable> mReader;
    QFileSystemWatcher mWatcher;
    QMap<QString, QByteArray> mSnapshots;
    bool mReloadPending = false;
    int mRetryCount = 0;
    std::atomic<bool> mCancel { false };
    unsigned mThreads = 0;
};
