/*
 * Lets one process of a program act as primary, while later starts either exit, run as numbered
 * secondaries or send it messages. Processes of the same program agree on a name hashed from the
 * key and the application's identity. That name labels both a shared memory block and a local
 * socket path. The block is guarded by its lock and by a checksum over its first 16 bytes; it
 * records whether a primary exists, its pid, how many secondaries started and whether it is ready.
 * The primary listens on the socket. A connecting process first sends a length-prefixed
 * identification, then messages, each framed by its 8-byte big-endian length. Until startSingle
 * runs, the calls that need the block return -1, false or nothing.
 */
#include "SingleApplication.h"
#include "SingleApplication_p.h"

#include "Locations.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , mPrivate(new SingleApplicationPrivate(this))
{
}

SingleApplication::~SingleApplication()
{
    delete mPrivate;
}

void SingleApplication::startSingle(
    bool allowSecondary, const QString& key, Options options, int timeout)
{
    mPrivate->startSingle(allowSecondary, key, options, timeout);
}

bool SingleApplication::isPrimary() const
{
    // The server exists only in a process that startPrimary made primary. Before startSingle runs
    // there is no server, so isSecondary is true.
    return mPrivate->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return mPrivate->server == nullptr;
}

quint32 SingleApplication::instanceId() const
{
    return mPrivate->instanceNumber;
}

qint64 SingleApplication::primaryPid() const
{
    return mPrivate->primaryPid();
}

void SingleApplication::setReady(bool ready)
{
    mPrivate->setReady(ready);
}

bool SingleApplication::isReady() const
{
    return mPrivate->isReady();
}

bool SingleApplication::sendMessage(const QByteArray& message, int timeout)
{
    return mPrivate->sendMessage(message, timeout);
}

// --- the private part ---------------------------------------------------------------------------

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication* q)
    : q_ptr(q)
{
}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
    // Only a primary clears the primary fields; a secondary leaves the block, including its
    // secondary count, as it was.
    if (memory) {
        memory->lock();
        InstanceBlock* inst = block();
        if (server) {
            server->close();
            delete server;
            server = nullptr;
            inst->primary = false;
            inst->primaryPid = -1;
            // The checksum is recomputed after the edit, so a later start does not find the block
            // inconsistent and wait on it.
            inst->checksum = blockChecksum(*inst);
            // A later primary must not look ready before it says so.
            inst->ready = false;
        }
        memory->unlock();
        delete memory;
        memory = nullptr;
    }
}

QString SingleApplicationPrivate::blockName(
    const NameParts& parts, SingleApplication::Options options)
{
    // The hash covers a fixed prefix, the key and the application identity. The option flags
    // decide whether the version, the lower-cased executable path and the user name are added; two
    // copies at different paths share one block only with IgnoreFilePath.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication", 17);
    hash.addData(parts.key.toUtf8());
    hash.addData(parts.application.toUtf8());
    hash.addData(parts.organisation.toUtf8());
    hash.addData(parts.domain.toUtf8());
    if (!options.testFlag(SingleApplication::IgnoreVersion))
        hash.addData(parts.version.toUtf8());
    if (!options.testFlag(SingleApplication::IgnoreFilePath))
        hash.addData(parts.filePath.toLower().toUtf8());
    if (options.testFlag(SingleApplication::UserScope))
        hash.addData(parts.user.toUtf8());
    // Base64 of the 32-byte hash gives 44 characters. '/' is replaced because the name is also
    // used as a file name under the temp folder.
    return QString::fromLatin1(hash.result().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

SingleApplicationPrivate::NameParts SingleApplicationPrivate::currentNameParts(const QString& key)
{
    NameParts parts;
    parts.key = key;
    parts.application = QCoreApplication::applicationName();
    parts.organisation = QCoreApplication::organizationName();
    parts.domain = QCoreApplication::organizationDomain();
    parts.version = QCoreApplication::applicationVersion();
    parts.filePath = QCoreApplication::applicationFilePath();
    parts.user = userName();
    return parts;
}

QString SingleApplicationPrivate::userName()
{
    // sysconf may give -1 when there is no fixed limit, hence the fallback buffer size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_name && *found->pw_name)
        return QString::fromUtf8(found->pw_name);
    // Without a user name, the home folder paths stand in as the user part.
    return QStandardPaths::standardLocations(QStandardPaths::HomeLocation).join(QString());
}

QByteArray SingleApplicationPrivate::connectionMessage(
    const QString& blockName, ConnectionType type, quint32 instanceId)
{
    QByteArray body;
    {
        QDataStream stream(&body, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_6);
        stream << blockName.toLatin1() << quint8(type) << instanceId;
        stream << qChecksum(body.constData(), uint(body.size()));
    }
    // The header holds the body's length as a 64-bit big-endian number, QDataStream's default byte
    // order; readInitHeader reads it back the same way.
    QByteArray header;
    {
        QDataStream stream(&header, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_6);
        stream << quint64(body.size());
    }
    return header + body;
}

QByteArray SingleApplicationPrivate::frame(const QByteArray& message)
{
    // After the identification, each message goes out as its size in 8 big-endian bytes followed
    // by the bytes themselves; slotDataAvailable reads this framing.
    QByteArray framed(8, Qt::Uninitialized);
    qToBigEndian<quint64>(quint64(message.size()), framed.data());
    return framed + message;
}

quint16 SingleApplicationPrivate::blockChecksum(const InstanceBlock& block)
{
    // Only the block's first 16 bytes are covered. Each writer here recomputes the checksum under
    // the lock after changing primary, secondary or primaryPid.
    return qChecksum(reinterpret_cast<const char*>(&block), 16);
}

QString SingleApplicationPrivate::serverPath(const QString& blockName)
{
    return Locations::temp() + blockName;
}

bool SingleApplicationPrivate::processRunning(qint64 pid)
{
    // Another user's process answers EPERM; a user-scope primary is always this user's, so
    // that process is not the primary.
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // Signal 0 only checks that the process exists and may be signalled; nothing is sent.
    return ::kill(pid_t(pid), 0) == 0;
}

InstanceBlock* SingleApplicationPrivate::block() const
{
    return static_cast<InstanceBlock*>(memory->data());
}

void SingleApplicationPrivate::initializeMemoryBlock()
{
    InstanceBlock* inst = block();
    inst->primary = false;
    inst->secondary = 0;
    inst->primaryPid = -1;
    inst->checksum = blockChecksum(*inst);
    inst->ready = false;
}

void SingleApplicationPrivate::startSingle(
    bool allowSecondary, const QString& key, SingleApplication::Options startOptions, int timeout)
{
    options = startOptions;
    name = blockName(currentNameParts(key), options);

    memory = new QSharedMemory(name);
    // A block left by processes that were killed (nobody attached) goes with the last detach.
    if (memory->attach())
        memory->detach();
    // Creation succeeds only when no block exists, and the creator zeroes and initialises it under
    // the lock. Otherwise the existing block is attached.
    if (memory->create(sizeof(InstanceBlock))) {
        memory->lock();
        std::memset(memory->data(), 0, sizeof(InstanceBlock));
        initializeMemoryBlock();
        memory->unlock();
    } else if (!memory->attach()) {
        qCritical() << "SingleApplication: Unable to attach to shared memory block.";
        qCritical() << memory->errorString();
        // Clearing mPrivate first keeps the public object's destructor from deleting this a second
        // time.
        q_ptr->mPrivate = nullptr;
        delete this;
        ::exit(EXIT_FAILURE);
    }

    QElapsedTimer time;
    time.start();
    // Waits until the checksum matches, and leaves the loop still holding the lock. After 5
    // seconds of mismatch the block is reset. Every path below releases the lock.
    while (true) {
        memory->lock();
        if (blockChecksum(*block()) == block()->checksum)
            break;
        if (time.elapsed() > 5000) {
            qWarning() << "SingleApplication: Shared memory block has been in an inconsistent "
                          "state from more than 5s. Assuming primary instance failure.";
            initializeMemoryBlock();
        }
        memory->unlock();
        // Racing starts wait different times.
        QThread::sleep(QRandomGenerator::global()->bounded(8, 19));
    }

    InstanceBlock* inst = block();
    // A recorded primary whose pid no longer runs is forgotten, so this process becomes primary
    // instead of connecting to nothing.
    if (inst->primary && !processRunning(inst->primaryPid)) {
        qWarning().noquote() << QStringLiteral(
            "SingleApplication: primary instance %1 is gone, taking over.")
                                    .arg(inst->primaryPid);
        initializeMemoryBlock();
    }

    if (!inst->primary) {
        startPrimary();
        memory->unlock();
        return;
    }
    // Without secondaries, this process only announces itself to the primary, which emits
    // instanceStarted, and then exits with success whether or not the connection worked.
    if (!allowSecondary) {
        memory->unlock();
        connectToPrimary(timeout, ExclusiveStart);
        q_ptr->mPrivate = nullptr;
        delete this;
        ::exit(EXIT_SUCCESS);
    }
    // Secondaries are numbered 1, 2, 3 in start order, and the primary is 0; the number goes into
    // every connection message.
    inst->secondary += 1;
    inst->checksum = blockChecksum(*inst);
    instanceNumber = inst->secondary;
    if (options.testFlag(SingleApplication::SecondaryNotice))
        connectToPrimary(timeout, SecondaryStart);
    memory->unlock();
}

void SingleApplicationPrivate::startPrimary()
{
    const QString path = serverPath(name);
    // A socket file left by a primary that died would make listen fail, so it is removed first.
    QLocalServer::removeServer(path);
    server = new QLocalServer();
    // Only this user's processes may connect, whatever the scope: the block itself is this
    // user's alone too.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only logged; the process is still recorded as primary.
    if (!server->listen(path))
        qWarning() << "SingleApplication: cannot listen on" << path << ":" << server->errorString();
    connect(server, &QLocalServer::newConnection, this,
        &SingleApplicationPrivate::slotConnectionEstablished);

    InstanceBlock* inst = block();
    inst->primary = true;
    inst->primaryPid = QCoreApplication::applicationPid();
    inst->checksum = blockChecksum(*inst);
    // Not ready until it says so: a message must not reach it during its own start.
    inst->ready = false;
    instanceNumber = 0;
}

qint64 SingleApplicationPrivate::primaryPid() const
{
    // Before startSingle there is no block, so the result is -1, the same as for no primary.
    if (!memory)
        return -1;
    memory->lock();
    const qint64 pid = block()->primaryPid;
    memory->unlock();
    return pid;
}

void SingleApplicationPrivate::setReady(bool ready)
{
    if (!memory)
        return;
    memory->lock();
    block()->ready = ready;
    memory->unlock();
}

bool SingleApplicationPrivate::isReady() const
{
    if (!memory)
        return false;
    memory->lock();
    const bool ready = block()->ready;
    memory->unlock();
    return ready;
}

// Waits until everything written has left, within the deadline.
static bool flushWithin(QLocalSocket* sock, const QDeadlineTimer& deadline)
{
    sock->flush();
    // Loops because one wait may write only part of the data. It stops as soon as the connection
    // drops or the deadline passes, and each wait gets at least 1 ms.
    while (sock->bytesToWrite() > 0) {
        if (sock->state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return false;
        sock->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return sock->state() == QLocalSocket::ConnectedState;
}

bool SingleApplicationPrivate::connectToPrimary(int timeout, ConnectionType type)
{
    const QDeadlineTimer deadline(timeout);
    if (!socket)
        socket = new QLocalSocket();
    // An already connected socket is reused without sending the identification again, so only the
    // first call's type reaches the primary.
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;
    // A socket still connecting from an earlier call is only waited on.
    if (socket->state() == QLocalSocket::UnconnectedState
        || socket->state() == QLocalSocket::ClosingState)
        socket->connectToServer(serverPath(name), QIODevice::ReadWrite);
    if (socket->state() == QLocalSocket::ConnectingState)
        socket->waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())));
    if (socket->state() != QLocalSocket::ConnectedState)
        return false;
    socket->write(connectionMessage(name, type, instanceNumber));
    return flushWithin(socket, deadline);
}

bool SingleApplicationPrivate::sendMessage(const QByteArray& message, int timeout)
{
    // Only a secondary with a block sends; the primary, and a process before startSingle, get
    // false.
    if (server || !memory)
        return false;
    // The deadline starts before connecting, so the frame's flush gets only what remains of
    // timeout.
    const QDeadlineTimer deadline(timeout);
    if (!connectToPrimary(timeout, MessageDelivery))
        return false;
    socket->write(frame(message));
    return flushWithin(socket, deadline);
}

bool SingleApplicationPrivate::peerIsThisUser(QLocalSocket* sock) const
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    // SO_PEERCRED gives the uid of the process at the other end of the local socket.
    if (::getsockopt(int(sock->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length)
        != 0) {
        qWarning() << "SingleApplication: cannot read the credentials of a connection:"
                   << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (credentials.uid != ::geteuid()) {
        qWarning() << "SingleApplication: closed a connection of another user, uid"
                   << credentials.uid;
        return false;
    }
    return true;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    // Takes every pending connection; a connection of another user is dropped before it gets a
    // record.
    while (QLocalSocket* nextConnSocket = server->nextPendingConnection()) {
        if (!peerIsThisUser(nextConnSocket)) {
            nextConnSocket->abort();
            nextConnSocket->deleteLater();
            continue;
        }
        connectionMap.insert(nextConnSocket, ConnectionInfo());

        // A connection's record in connectionMap holds its stage, lengths, instance number and
        // partial message. The handlers below look the record up each time because it may have
        // been removed meanwhile.
        connect(nextConnSocket, &QLocalSocket::aboutToClose, this, [nextConnSocket, this]() {
            const auto info = connectionMap.constFind(nextConnSocket);
            if (info != connectionMap.constEnd())
                slotClientConnectionClosed(nextConnSocket, info->instanceId);
        });
        connect(nextConnSocket, &QLocalSocket::disconnected, this, [nextConnSocket, this]() {
            const auto info = connectionMap.constFind(nextConnSocket);
            if (info != connectionMap.constEnd()) {
                // Data still buffered is delivered before the record is removed; a message that is
                // still incomplete is reported and dropped.
                if (info->stage == Connected)
                    slotDataAvailable(nextConnSocket, info->instanceId);
                const auto left = connectionMap.constFind(nextConnSocket);
                if (left != connectionMap.constEnd() && left->stage == Connected
                    && (left->messageLength >= 0 || nextConnSocket->bytesAvailable() > 0))
                    qWarning() << "SingleApplication: a connection ended inside a message; "
                                  "its bytes are dropped.";
                connectionMap.remove(nextConnSocket);
            }
            nextConnSocket->deleteLater();
        });
        connect(nextConnSocket, &QLocalSocket::readyRead, this, [nextConnSocket, this]() {
            const auto info = connectionMap.constFind(nextConnSocket);
            if (info == connectionMap.constEnd())
                return;
            // The identification goes header, then body, then Connected; after that every read is
            // a framed message.
            switch (info->stage) {
            case AwaitHeader:
                readInitHeader(nextConnSocket);
                break;
            case AwaitBody:
                readInitBody(nextConnSocket);
                break;
            case Connected:
                slotDataAvailable(nextConnSocket, info->instanceId);
                break;
            default:
                break;
            }
        });
        // Bytes may have come with the connection.
        if (nextConnSocket->bytesAvailable() > 0)
            readInitHeader(nextConnSocket);
    }
}

void SingleApplicationPrivate::readInitHeader(QLocalSocket* sock)
{
    const auto info = connectionMap.find(sock);
    if (info == connectionMap.end())
        return;
    // Waits for all 8 length bytes; readyRead calls again when more arrive.
    if (sock->bytesAvailable() < qint64(sizeof(quint64)))
        return;
    QDataStream headerStream(sock);
    headerStream.setVersion(QDataStream::Qt_5_6);
    quint64 msgLen = 0;
    headerStream >> msgLen;
    // A length above maxBodyBytes is refused before any body is buffered.
    if (msgLen > quint64(maxBodyBytes)) {
        qWarning() << "SingleApplication: a connection announced" << msgLen
                   << "bytes of connection message; closed.";
        sock->close();
        return;
    }
    info->msgLen = qint64(msgLen);
    info->stage = AwaitBody;
    // The body may already have arrived together with the header.
    if (sock->bytesAvailable() >= info->msgLen)
        readInitBody(sock);
}

void SingleApplicationPrivate::readInitBody(QLocalSocket* sock)
{
    auto info = connectionMap.find(sock);
    if (info == connectionMap.end())
        return;
    if (sock->bytesAvailable() < info->msgLen)
        return;
    const QByteArray msgBytes = sock->read(info->msgLen);
    QDataStream readStream(msgBytes);
    readStream.setVersion(QDataStream::Qt_5_6);

    QByteArray latin1Name;
    quint8 connTypeValue = 0;
    quint32 instanceId = 0;
    quint16 msgChecksum = 0;
    readStream >> latin1Name >> connTypeValue >> instanceId >> msgChecksum;

    // The identification is valid only if every field was read, the name matches this block's
    // name, and the last two bytes equal the checksum of all the bytes before them, as
    // connectionMessage writes them.
    const bool isValid = readStream.status() == QDataStream::Ok && msgBytes.size() >= 2
        && QLatin1String(latin1Name) == QLatin1String(name.toLatin1())
        && msgChecksum == qChecksum(msgBytes.constData(), uint(msgBytes.size() - 2));
    if (!isValid) {
        sock->close();
        return;
    }
    info->instanceId = instanceId;
    info->stage = Connected;

    // ExclusiveStart always signals instanceStarted, SecondaryStart only when this process has the
    // SecondaryNotice option, and MessageDelivery never does.
    if (connTypeValue == ExclusiveStart
        || (connTypeValue == SecondaryStart
            && options.testFlag(SingleApplication::SecondaryNotice)))
        emit q_ptr->instanceStarted();

    // Message bytes sent right after the identification may have arrived in the same read.
    if (sock->bytesAvailable() > 0)
        slotDataAvailable(sock, instanceId);
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* dataSocket, quint32 instanceId)
{
    // The guard ends the loop if a receiver deletes the socket. Each round handles at most one
    // message, so several queued messages are delivered in order.
    const QPointer<QLocalSocket> guard(dataSocket);
    while (guard) {
        auto info = connectionMap.find(dataSocket);
        if (info == connectionMap.end() || info->stage != Connected)
            return;
        // A messageLength of -1 means the next bytes are a message's 8-byte length.
        if (info->messageLength < 0) {
            if (dataSocket->bytesAvailable() < qint64(sizeof(quint64)))
                return;
            char header[sizeof(quint64)];
            dataSocket->read(header, sizeof header);
            const quint64 length = qFromBigEndian<quint64>(header);
            // Above maxMessageBytes the record is dropped and the socket closed before any memory
            // is reserved for the message.
            if (length > quint64(maxMessageBytes)) {
                qWarning() << "SingleApplication: a message of" << length
                           << "bytes announced; the connection is closed.";
                info->message.clear();
                connectionMap.remove(dataSocket);
                dataSocket->close();
                return;
            }
            info->messageLength = qint64(length);
            info->message.clear();
            info->message.reserve(int(length));
        }
        // With a length of 0 nothing is missing, and an empty message is emitted.
        const qint64 missing = info->messageLength - info->message.size();
        if (missing > 0) {
            if (dataSocket->bytesAvailable() <= 0)
                return;
            // read(missing) takes no bytes of the next message. A short read leaves the part in
            // the record until more data arrives.
            info->message += dataSocket->read(missing);
            if (info->message.size() < info->messageLength)
                return;
        }
        QByteArray whole;
        whole.swap(info->message);
        info->messageLength = -1;
        // The receiver may run an event loop; the record is looked up again afterwards.
        emit q_ptr->receivedMessage(instanceId, whole);
    }
}

void SingleApplicationPrivate::slotClientConnectionClosed(
    QLocalSocket* closedSocket, quint32 instanceId)
{
    // Delivers the complete messages still buffered when the socket is about to close.
    if (closedSocket->bytesAvailable() > 0)
        slotDataAvailable(closedSocket, instanceId);
}
