#pragma once

// Support of the single-instance tests: a second computation of the block name, the checksum
// and the connection message, the group members as child processes, and the private folders
// every test process runs in.

#include "SingleApplication/SingleApplication.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace single {

// The helper executable.
QString helperPath();

// A key no other test process uses.
QString randomKey();

// CRC-16 of ISO 3309 (X.25), bit by bit.
quint16 crcX25(const QByteArray& bytes);

// The block name from its parts, hashed as one concatenated byte string.
QString blockNameOf(const QString& key, const QString& application, const QString& organisation,
    const QString& domain, const QString& version, const QString& path, const QString& user,
    int modeBits);
// The effective user's login name.
QString loginName();
// The block name of a helper's group (the helper's names, no file path).
QString helperBlockName(const QString& key, int modeBits, const QString& user = loginName());

// The connection message built field by field: 8-byte big-endian body length; 4-byte
// big-endian name length and the Latin-1 name; the type byte; the 4-byte big-endian instance
// number; the 2-byte big-endian checksum of the body's preceding bytes.
QByteArray connectionMessageOf(const QByteArray& name, quint8 type, quint32 instance);
QByteArray bigEndian64(quint64 value);

// The options the tests join with: user scope, secondary notice, no file path.
constexpr int groupMode = 1 | 4 | 16;

// One group member: the helper as a child process, its stdout collected line by line.
class Member
{
public:
    // The helper with arguments, in this process's environment or the one given.
    explicit Member(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment());
    ~Member();

    // Waits (events running) until a line starting with text came; returns it, empty when none
    // came within timeoutMs.
    QString waitFor(const QString& text, int timeoutMs = 20000);
    // How many lines start with text so far.
    int count(const QString& text) const;
    QStringList lines() const { return mLines; }
    QByteArray errors();
    void tell(const QByteArray& command);
    // Says quit and waits for the end; the exit status (-1 when it did not end normally).
    int quit();
    int waitForExit(int timeoutMs = 30000);
    void kill9();
    qint64 pid() const { return mProcess->processId(); }

private:
    std::unique_ptr<QProcess> mProcess;
    QByteArray mPending;
    QStringList mLines;
    QByteArray mErrors;
};

} // namespace single
