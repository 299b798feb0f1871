// The zipped export source over any archive: with an odd first byte the rest is the archive file
// itself; otherwise the rest, split at every "\xff\xfe", gives the members: the CSV text first
// ("Scopelix.txt", or "Fpga_Scopelix.txt" when the first byte has bit 1 set), then configuration
// snapshots, stored uncompressed when bit 2 is set and deflated otherwise. init and open end with
// a time IO "t" whose samples are as many as every other IO's. The exceptions they throw on
// purpose are init's read in part (PartialRead: the rows before a bad row are kept, and open
// builds them) and the refusals: init's of a text member whose CRC-32 fails, whose compressed
// data do not decode or that is encrypted, of a column name too long to be one, of more columns
// than a text may have, of UTF-16 and UTF-32 text and of a text that does not fit into memory,
// each of which leaves the source empty; open's of IOs that do not fit into memory, which leaves
// it an empty "t".

#include "DataZyvScopelix.h"
#include "FileSource.h"
#include "FuzzSupport.h"
#include "MyIO.h"
#include "ZipMember.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <zlib.h>

namespace {

void writeArchive(const QString& path, const QByteArray& input, unsigned char mode)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return;
    const QList<QByteArray> parts = input.split('\xff');
    QList<QByteArray> members;
    QByteArray current;
    // "\xff\xfe" separates members; any other byte after "\xff" stays in the member.
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (parts[i].startsWith('\xfe')) {
                members << current;
                current = parts[i].mid(1);
                continue;
            }
            current += '\xff';
        }
        current += parts[i];
    }
    members << current;
    const bool stored = mode & 4;
    for (int k = 0; k < members.size(); ++k) {
        QString name = QStringLiteral("snapshot%1.zyvcfg").arg(k);
        if (k == 0)
            name =
                (mode & 2) ? QStringLiteral("Fpga_Scopelix.txt") : QStringLiteral("Scopelix.txt");
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0,
                stored ? 0 : Z_DEFLATED, stored ? 0 : Z_BEST_SPEED))
            return;
        file.write(members[k]);
        file.close();
    }
    zip.close();
}

// What a source of a file says when memory runs out while it reads or builds it.
QString memoryRefusal(const QString& path)
{
    return QLatin1String("Read error: not enough memory for ") + path;
}

// The texts of init's refusals: a text member whose CRC-32 fails, whose compressed data do not
// decode or that is encrypted, a column name too long to be one, more columns than a text may
// have, UTF-16 or UTF-32 text, a text that does not fit into memory.
bool isInitRefusal(const QString& what, const QString& path)
{
    for (const QString& member :
        { QStringLiteral("Scopelix.txt"), QStringLiteral("Fpga_Scopelix.txt") }) {
        if (what == QLatin1String("Read error: ") + ZipMember::damagedText(member, path)
            || what == QLatin1String("Read error: ") + ZipMember::encryptedText(member, path)
            || what.startsWith(member + QLatin1String(" is damaged: ")))
            return true;
    }
    if (what.startsWith(QLatin1String("Read error: ") + path + QLatin1String(": the header has "))
        && what.endsWith(QLatin1String(" columns, more than the 65535 a text may have")))
        return true;
    for (const char* encoding : { " is UTF-16 text, which is not read",
             " is UTF-32 text, which is not read" }) {
        if (what == QLatin1String("Read error: ") + path + QLatin1String(encoding))
            return true;
    }
    const QString nameStart =
        QLatin1String("Read error: ") + path + QLatin1String(": the name of column ");
    if (what.startsWith(nameStart) && what.endsWith(QLatin1String(" a column name may have")))
        return true;
    return what == memoryRefusal(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString path = scratchFolder().filePath(QStringLiteral("input.zyvscopelix"));
    QFile::remove(path);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    if (data[0] & 1) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(rest) != rest.size())
            __builtin_trap();
    } else {
        writeArchive(path, rest, data[0]);
    }

    auto source = std::make_unique<DataZyvScopelix>();
    source->setParseThreads(1);
    try {
        source->init(path);
    } catch (const PartialRead&) {
        // The rows before the stop are kept: open builds them as for a whole text.
    } catch (const std::runtime_error& error) {
        // A refused text is refused before anything is built from it.
        if (!isInitRefusal(QString::fromLocal8Bit(error.what()), path) || source->getT()
            || !source->getIOs(QString()).empty() || !source->getSnapshotFiles().isEmpty())
            __builtin_trap();
        return 0;
    } catch (...) {
        __builtin_trap();
    }
    try {
        source->open(path);
    } catch (const std::runtime_error& error) {
        const QSharedPointer<MyIO> time = source->getT();
        if (QString::fromLocal8Bit(error.what()) != memoryRefusal(path) || !time
            || !time->getArray().empty() || source->getIOs(QString()).size() > 1)
            __builtin_trap();
        return 0;
    } catch (...) {
        __builtin_trap();
    }
    checkSampleCounts(*source);
    // No snapshot is held beyond its bound.
    for (const QString& name : source->getSnapshotFiles()) {
        if (source->getSnapshot(name).size() > (32 << 20))
            __builtin_trap();
    }
    return 0;
}
