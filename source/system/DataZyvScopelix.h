#pragma once

#include "ScopelixV2DataExport.h"
#include "TextSource.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <iosfwd>

// The source of the product family's zipped trace export (".zyvscopelix"): the signals of its
// CSV member "Scopelix.txt" (else "Fpga_Scopelix.txt"), built into IOs as the delimited text
// source builds them, and its configuration snapshots (members whose names contain ".zyvcfg")
// kept as bytes under their member names. The names are only keys: whoever writes a snapshot to
// disk must reduce its name to a plain file name first.
//
// Threading: as TextSource; getSnapshotFiles and getSnapshot on the GUI thread after open.
class SCOPELIXV2DATA_EXPORT DataZyvScopelix : public TextSource
{
    Q_OBJECT

public:
    explicit DataZyvScopelix(QObject* parent = nullptr);
    ~DataZyvScopelix() override;

    // The snapshot names in ascending order.
    QStringList getSnapshotFiles() const;
    // The bytes of a snapshot; empty for a name the archive did not hold.
    QByteArray getSnapshot(const QString& name) const;

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;

private:
    QMap<QString, QByteArray> mSnapshots;
};
