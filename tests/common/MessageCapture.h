/*
 * Installs a static handler that records each Qt log message as its type and text, so one capture
 * at a time receives them; count, all and clear read or empty that list under a mutex, since
 * messages may arrive from other threads.
 */
#pragma once

// Collects what the code under test writes to Qt's message log while the object lives, so that
// tests can look for a message by its key phrase.

#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
#include <vector>

class MessageCapture
{
public:
    MessageCapture()
    {
        sCurrent = this;
        // sCurrent is set before the handler goes in, so even the first message finds its target;
        // the replaced handler is kept and restored on destruction.
        mPrevious = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(mPrevious);
        sCurrent = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Number of messages of `type` whose text matches `pattern`.
    int count(QtMsgType type, const QString& pattern) const
    {
        QMutexLocker lock(&mMutex);
        // match searches anywhere in the text, so patterns anchor with ^ and $ to compare whole
        // messages.
        const QRegularExpression expression(pattern);
        int n = 0;
        for (const auto& message : mMessages) {
            if (message.first == type && expression.match(message.second).hasMatch())
                ++n;
        }
        return n;
    }

    int count(QtMsgType type) const
    {
        QMutexLocker lock(&mMutex);
        int n = 0;
        for (const auto& message : mMessages)
            n += message.first == type ? 1 : 0;
        return n;
    }

    QStringList all() const
    {
        QMutexLocker lock(&mMutex);
        QStringList texts;
        for (const auto& message : mMessages)
            texts << message.second;
        return texts;
    }

    void clear()
    {
        QMutexLocker lock(&mMutex);
        mMessages.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Captured messages are not passed on to the previous handler.
        if (sCurrent != nullptr) {
            QMutexLocker lock(&sCurrent->mMutex);
            sCurrent->mMessages.emplace_back(type, text);
        }
    }

    static inline MessageCapture* sCurrent = nullptr;
    QtMessageHandler mPrevious = nullptr;
    mutable QMutex mMutex;
    std::vector<std::pair<QtMsgType, QString>> mMessages;
};
