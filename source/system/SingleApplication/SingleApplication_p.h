#pragma once

#include "SingleApplication.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// The block the instances of a group share, 24 bytes in the machine's byte order. The checksum
// covers bytes 0 to 15; the ready byte lies outside it and is written alone. Read and written
// only under the shared memory's lock.
struct InstanceBlock
{
    bool primary;
    quint8 unused1[3];
    quint32 secondary;
    qint64 primaryPid;
    quint16 checksum;
    bool ready;
    quint8 unused2[5];
};
static_assert(sizeof(InstanceBlock) == 24, "the shared block is 24 bytes");

class SingleApplicationPrivate : public QObject
{
    Q_OBJECT

public:
    enum ConnectionType : quint8
    {
        ExclusiveStart = 1,
        SecondaryStart = 2,
        MessageDelivery = 3,
    };
    enum ConnectionStage : quint8
    {
        AwaitHeader = 0,
        AwaitBody = 1,
        Connected = 2,
    };
    struct ConnectionInfo
    {
        qint64 msgLen = 0;
        quint32 instanceId = 0;
        quint8 stage = AwaitHeader;
        // Framing of the messages after the connection message: the announced length of the
        // message being collected (-1 while its length is still to come) and its bytes so far.
        qint64 messageLength = -1;
        QByteArray message;
    };

    // A peer can announce any length: a longer connection-message body or message closes the
    // connection.
    static constexpr qint64 maxBodyBytes = 1024;
    static constexpr qint64 maxMessageBytes = 1024 * 1024;

    // What the block name is made of, in the order it is hashed.
    struct NameParts
    {
        QString key;
        QString application;
        QString organisation;
        QString domain;
        QString version;
        QString filePath;
        QString user;
    };

    explicit SingleApplicationPrivate(SingleApplication* q);
    ~SingleApplicationPrivate() override;

    SingleApplication* q_func() const { return q_ptr; }

    // The block name: SHA-256 of "SingleApplication", the key and the application's names, the
    // version and the path (lower case) unless the options leave them out, and the user with
    // UserScope, all in UTF-8; in base64 with "/" written as "_".
    static QString blockName(const NameParts& parts, SingleApplication::Options options);
    // The parts of this process: the application object's names, the program file's path and
    // userName().
    static NameParts currentNameParts(const QString& key);
    // The effective user's login name from the password database, else the home locations
    // joined without separator.
    static QString userName();
    // The connection message of a client: header (body length) and body (name in Latin-1,
    // type, instance number, checksum of the body's preceding bytes), QDataStream Qt_5_6.
    static QByteArray connectionMessage(
        const QString& blockName, ConnectionType type, quint32 instanceId);
    // One message as sendMessage writes it: its length (quint64, big-endian), then its bytes.
    static QByteArray frame(const QByteArray& message);
    // Bytes 0 to 15 of the block, ISO 3309.
    static quint16 blockChecksum(const InstanceBlock& block);
    // The server's socket: in the user's private temporary folder, named by the block name.
    static QString serverPath(const QString& blockName);
    // Whether pid names a running process.
    static bool processRunning(qint64 pid);

    void startSingle(bool allowSecondary, const QString& key, SingleApplication::Options options,
        int timeout);
    qint64 primaryPid() const;
    void setReady(bool ready);
    bool isReady() const;
    bool sendMessage(const QByteArray& message, int timeout);

    SingleApplication* q_ptr;
    QSharedMemory* memory = nullptr;
    QLocalSocket* socket = nullptr;
    QLocalServer* server = nullptr;
    quint32 instanceNumber = 0xFFFFFFFF;
    QString name;
    SingleApplication::Options options;
    QMap<QLocalSocket*, ConnectionInfo> connectionMap;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket* dataSocket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket* closedSocket, quint32 instanceId);

private:
    InstanceBlock* block() const;
    void initializeMemoryBlock();
    void startPrimary();
    void startSecondary();
    bool connectToPrimary(int timeout, ConnectionType type);
    void readInitHeader(QLocalSocket* sock);
    void readInitBody(QLocalSocket* sock);
    bool peerIsThisUser(QLocalSocket* sock) const;
};
