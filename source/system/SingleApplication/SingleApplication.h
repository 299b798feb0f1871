#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFlags>
#include <QString>

class SingleApplicationPrivate;

// The program's application object: a QApplication that can join a group of running instances
// named by a key. The first instance of a group is the primary: it owns a small shared block
// and a local server. Later instances are secondaries: they find the block, connect to the
// primary's server and can hand it messages. Everything runs on the GUI thread; the primary's
// signals are emitted from its event loop.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    enum Mode
    {
        // The group is per user: the user name enters the block name. (The primary's server
        // accepts only this user's connections in any case.)
        UserScope = 1,
        // The primary emits instanceStarted also for every secondary, which announces itself.
        SecondaryNotice = 4,
        // The application version does not enter the block name.
        IgnoreVersion = 8,
        // The program file's path does not enter the block name.
        IgnoreFilePath = 16,
    };
    Q_DECLARE_FLAGS(Options, Mode)

    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;

    // Joins the group of key: as primary when none is running, else as secondary (or, when
    // secondaries are not allowed, tells the primary and ends the process with 0). A block that
    // can neither be made nor attached ends the process with 1. timeout (ms) bounds the waits
    // for the connection to the primary. Call once.
    void startSingle(bool allowSecondary, const QString& key, Options options, int timeout);

    bool isPrimary() const;
    // Also before startSingle.
    bool isSecondary() const;
    // 0 in the primary, 1, 2, ... in secondaries, 0xFFFFFFFF before startSingle.
    quint32 instanceId() const;
    // The primary's process id as the block holds it (-1: none, or not joined).
    qint64 primaryPid() const;

    // The primary says it can take messages; every instance of the group reads it.
    void setReady(bool ready);
    bool isReady() const;

    // A secondary hands message to the primary: true only when every byte was written within
    // timeout ms. False in the primary.
    bool sendMessage(const QByteArray& message, int timeout);

signals:
    // In the primary: an instance that may not run alongside it started, or (with
    // SecondaryNotice) a secondary started.
    void instanceStarted();
    // In the primary: one whole message, exactly as one sendMessage call sent it.
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    friend class SingleApplicationPrivate;
    SingleApplicationPrivate* mPrivate;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
