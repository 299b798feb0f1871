#pragma once

#include "Attribute.h"
#include "ChannelEvaluator.h"
#include "Datasource.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Collects the messages of Qt's message log while it lives (any thread).
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Messages of type whose text matches the regular expression pattern.
    int count(QtMsgType type, const QString& pattern) const;
    QStringList texts(QtMsgType type) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex mMutex;
    std::vector<std::pair<QtMsgType, QString>> mMessages;
    QtMessageHandler mPrevious;
};

// Sets (or with a null value unsets) an environment variable until it goes out of scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray mName;
    bool mWasSet;
    QByteArray mOld;
};

// The smallest concrete source; it also tells whether another thread could take its registry
// mutex right now.
class TestSource : public DataSource
{
public:
    using DataSource::append;
    using DataSource::DataSource;

    void init(const QString&) override { }
    void init(std::istream*) override { }
    void open(const QString&) override { }
    void close() override { }
    QString getFileFilter() override { return QString(); }
    void reload() override { }

    bool registryFreeForOtherThreads() const;
    // The registry as "level:name" in iteration order.
    QStringList levels() const;
};

// Owns the attribute copies that getAttributes() hands out.
struct AttributeList
{
    explicit AttributeList(std::vector<BaseAttribute*> list)
        : items(std::move(list))
    {
    }
    ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    // "name|editable|order|value" per attribute, in list order, for readable comparisons.
    QStringList describe() const;
    const BaseAttribute* find(const QString& name) const;

    std::vector<BaseAttribute*> items;
};

// Evaluates like the built-in evaluator, records the formula of every evaluation in order, and
// makes the formulas of failing invalid (an injected interpreter error).
class RecordingEvaluator : public ChannelEvaluator
{
public:
    RecordingEvaluator();
    ~RecordingEvaluator() override;

    bool evaluate(MyChannel& channel, const QString& function, bool progress) override;

    QStringList evaluated;
    QSet<QString> failing;
    // Formulas whose evaluation runs out of memory (invalid, "not enough memory ...").
    QSet<QString> exhausted;
    // Formulas whose validity flips on every evaluation.
    QSet<QString> flipping;
    // Runs inside every evaluation, for checks made while an evaluation is under way.
    std::function<void(MyChannel&)> during;

private:
    MinimalEvaluator mMinimal;
};

// Runs this test binary again in a process of its own with filter (disabled tests included) and
// the current environment; returns its standard output, its exit code in exitCode.
QByteArray runChild(const QString& filter, int& exitCode);
// The same with variables added to the environment; a value for ASAN_OPTIONS is appended to the
// current one.
QByteArray runChild(
    const QString& filter, int& exitCode, const QList<QPair<QString, QString>>& environment);

// Caps the address space of this process at what it maps now plus extraBytes: a larger
// allocation fails as on a machine without the memory, instead of taking the machine's. For a
// child process of its own (runChild). Under AddressSanitizer only allocations of more than a
// few hundred kilobytes count (smaller ones come from its own reserved pools), and one that
// fails ends the process with its report, unless ASAN_OPTIONS holds allocator_may_return_null=1
// (then malloc returns null, so that Qt throws std::bad_alloc; operator new still ends the
// process).
void capAddressSpace(std::size_t extraBytes);

// "name=v1,v2,..." per IO of source, in order, the samples as shortest exact text.
QStringList describeIOs(DataSource& source);

// Sets the time of the last change of the file at path.
void setLastChange(const QString& path, const QDateTime& time);
// Writes content to the file at path and dates its last change an hour back, so that a reload
// of a source over it reads it at once.
void writeSettled(const QString& path, const QByteArray& content);
