/*
 * Recomputes a group's block name and a framed connection message independently of
 * SingleApplication, and runs the helper executable as group members. blockNameOf hashes name
 * parts chosen by mode bits, and connectionMessageOf frames a body with its length and a crcX25
 * checksum. Member starts the helper as a child process and collects its stdout into lines through
 * a readyRead slot. Its waits run the event loop so that slot can fire, and commands go to the
 * helper's stdin one per line.
 */
#include "SingleTestSupport.h"

#include <QCryptographicHash>
#include <QTest>
#include <QUuid>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace single {

QString helperPath()
{
    return QStringLiteral(SCOPELIX_SINGLE_HELPER);
}

QString randomKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

quint16 crcX25(const QByteArray& bytes)
{
    // Starts from all ones and takes each byte low bit first; for empty input the result is
    // ~0xFFFF, which is 0.
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

QString blockNameOf(const QString& key, const QString& application, const QString& organisation,
    const QString& domain, const QString& version, const QString& path, const QString& user,
    int modeBits)
{
    QByteArray all = QByteArrayLiteral("SingleApplication") + key.toUtf8() + application.toUtf8()
        + organisation.toUtf8() + domain.toUtf8();
    // Bit 8 drops the version, bit 16 drops the path and bit 1 adds the user; with groupMode
    // (1|4|16) the hash covers key, names, version and user, but no path.
    if (!(modeBits & 8))
        all += version.toUtf8();
    if (!(modeBits & 16))
        all += path.toLower().toUtf8();
    if (modeBits & 1)
        all += user.toUtf8();
    // Base64 of the 32-byte digest is 44 characters; '/' becomes '_' so the name holds no slash.
    QByteArray name = QCryptographicHash::hash(all, QCryptographicHash::Sha256).toBase64();
    name.replace('/', '_');
    return QString::fromLatin1(name);
}

QString loginName()
{
    // An unknown uid yields an empty name, so the user part then adds nothing to the hash.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromUtf8(entry->pw_name) : QString();
}

QString helperBlockName(const QString& key, int modeBits, const QString& user)
{
    return blockNameOf(key, QStringLiteral("SingleHelper"), QStringLiteral("VIRDAK"),
        QStringLiteral("virdak.com"), QStringLiteral("1.0"), helperPath(), user, modeBits);
}

QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
    return bytes;
}

QByteArray connectionMessageOf(const QByteArray& name, quint8 type, quint32 instance)
{
    QByteArray body;
    const quint32 length = quint32(name.size());
    // For name "ab", type 1 and instance 2, the body is 4+2+1+4 = 11 bytes, the checksum makes 13,
    // and the 8-byte length prefix makes 21 in all.
    for (int shift = 24; shift >= 0; shift -= 8)
        body += char((length >> shift) & 0xFF);
    body += name;
    body += char(type);
    for (int shift = 24; shift >= 0; shift -= 8)
        body += char((instance >> shift) & 0xFF);
    const quint16 checksum = crcX25(body);
    body += char(checksum >> 8);
    body += char(checksum & 0xFF);
    return bigEndian64(quint64(body.size())) + body;
}

Member::Member(const QStringList& arguments, const QProcessEnvironment& environment)
    : mProcess(std::make_unique<QProcess>())
{
    // Connected before start so no output is missed; an incomplete trailing line waits in mPending
    // until its newline arrives.
    QObject::connect(mProcess.get(), &QProcess::readyReadStandardOutput, [this] {
        mPending += mProcess->readAllStandardOutput();
        int end;
        while ((end = mPending.indexOf('\n')) >= 0) {
            mLines << QString::fromUtf8(mPending.left(end));
            mPending.remove(0, end + 1);
        }
    });
    QObject::connect(mProcess.get(), &QProcess::readyReadStandardError,
        [this] { mErrors += mProcess->readAllStandardError(); });
    // An empty environment leaves the inherited one in place.
    if (!environment.isEmpty())
        mProcess->setProcessEnvironment(environment);
    mProcess->start(helperPath(), arguments);
    mProcess->waitForStarted(30000);
}

Member::~Member()
{
    // Only a helper still running is killed, so a member that already quit is destroyed without
    // waiting.
    if (mProcess->state() != QProcess::NotRunning) {
        mProcess->kill();
        mProcess->waitForFinished(30000);
    }
}

QString Member::waitFor(const QString& text, int timeoutMs)
{
    QString found;
    // An empty result says that the line did not come in time.
    const bool seen = QTest::qWaitFor(
        [&] {
            // Lines are never consumed, so a line matched earlier matches again, and the earliest
            // matching line wins.
            for (const QString& line : qAsConst(mLines)) {
                if (line.startsWith(text)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return seen ? found : QString();
}

int Member::count(const QString& text) const
{
    int n = 0;
    for (const QString& line : mLines)
        n += line.startsWith(text) ? 1 : 0;
    return n;
}

QByteArray Member::errors()
{
    // Lets pending readyRead signals deliver before the rest of stderr is read directly.
    QCoreApplication::processEvents();
    mErrors += mProcess->readAllStandardError();
    return mErrors;
}

void Member::tell(const QByteArray& command)
{
    mProcess->write(command + '\n');
    // Blocks until written, so the command has reached the helper's stdin before the caller goes
    // on.
    mProcess->waitForBytesWritten(30000);
}

int Member::quit()
{
    tell("quit");
    return waitForExit();
}

int Member::waitForExit(int timeoutMs)
{
    // A timeout and a crash or kill both give -1, so the result cannot tell them apart.
    if (!QTest::qWaitFor([this] { return mProcess->state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    QCoreApplication::processEvents();
    mErrors += mProcess->readAllStandardError();
    return mProcess->exitStatus() == QProcess::NormalExit ? mProcess->exitCode() : -1;
}

void Member::kill9()
{
    ::kill(pid_t(mProcess->processId()), SIGKILL);
    // The signal goes straight to the pid; the wait lets QProcess notice the end.
    mProcess->waitForFinished(30000);
}

} // namespace single
