#include "DataZyvScopelix.h"

#include "MemoryStream.h"
#include "TextTable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDebug>
#include <QElapsedTimer>

namespace {

const QString sCsvMember = QStringLiteral("Scopelix.txt");
const QString sFpgaCsvMember = QStringLiteral("Fpga_Scopelix.txt");
const QString sSnapshotMark = QStringLiteral(".zyvcfg");

bool isSnapshot(const QString& member)
{
    return member.contains(sSnapshotMark) && member != QLatin1String("Scopelix.zyvcfg")
        && member != QLatin1String("Fpga_Scopelix.zyvcfg");
}

// The bytes of a member of an archive open for unzipping; false when it does not open.
bool readMember(QuaZip& zip, const QString& member, QByteArray& bytes)
{
    if (!zip.setCurrentFile(member, QuaZip::csSensitive))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    file.close();
    return true;
}

} // namespace

DataZyvScopelix::DataZyvScopelix(QObject* parent)
    : TextSource(500, parent)
{
}

DataZyvScopelix::~DataZyvScopelix() = default;

QStringList DataZyvScopelix::getSnapshotFiles() const
{
    return mSnapshots.keys();
}

QByteArray DataZyvScopelix::getSnapshot(const QString& name) const
{
    return mSnapshots.value(name);
}

void DataZyvScopelix::init(const QString& path)
{
    qDebug() << "init(const QString &filename)";
    beginInit();
    QElapsedTimer timer;
    timer.start();
    mSnapshots.clear();

    QByteArray text;
    QuaZip zip(path);
    if (zip.open(QuaZip::mdUnzip)) {
        const QStringList members = zip.getFileNameList();
        if (members.contains(sCsvMember))
            readMember(zip, sCsvMember, text);
        else if (members.contains(sFpgaCsvMember))
            readMember(zip, sFpgaCsvMember, text);
        for (const QString& member : members) {
            QByteArray bytes;
            if (isSnapshot(member) && readMember(zip, member, bytes))
                mSnapshots.insert(member, bytes);
        }
        zip.close();
    }
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);

    const TextReadControl control = readControl();
    MemoryStream stream(text.constData(), static_cast<std::size_t>(text.size()));
    TextAttempt attempt = readTextTable(stream, firstTextFormat(), control);
    if (attempt.status == TextReadStatus::Ok)
        mReader = std::move(attempt.table);
    else if (attempt.status == TextReadStatus::Cancelled)
        qInfo().noquote() << QStringLiteral("Loading aborted: ") + path;
    else
        qCritical().noquote() << attemptError(attempt, QStringLiteral("No CSV Header ") + path,
            QStringLiteral("Error reading ") + path + QLatin1Char('\n'));
    logLoadTime(timer);
}

void DataZyvScopelix::init(std::istream* stream)
{
    qDebug() << "init(std::istream *stream)";
    beginInit();
    QElapsedTimer timer;
    timer.start();

    const TextReadControl control = readControl();
    TextAttempt attempt;
    if (stream != nullptr)
        attempt = readTextTable(*stream, firstTextFormat(), control);
    if (attempt.status == TextReadStatus::NoHeader)
        qDebug() << "No CSV Header"; // a table without columns: open makes only "t"
    if (attempt.status == TextReadStatus::Ok || attempt.status == TextReadStatus::NoHeader)
        mReader = std::move(attempt.table);
    else if (attempt.status == TextReadStatus::Cancelled)
        qInfo() << "Loading aborted: stream";
    else
        qCritical().noquote() << attemptError(
            attempt, QString(), QStringLiteral("Error reading from stream\n"));
    logLoadTime(timer);
}
