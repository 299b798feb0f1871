/*
 * Supplies the shared scaffolding for the data tests. A global gtest environment points HOME and
 * the XDG folders at one temporary tree. MessageLog captures Qt messages, and ScopedEnv changes an
 * environment variable for one scope. TestSource, AttributeList and RecordingEvaluator are test
 * doubles over the application's data types, and RecordingEvaluator installs itself as the
 * process-wide ChannelEvaluator while it lives. runChild reruns this binary in a separate process,
 * where capAddressSpace can limit memory without touching the parent run.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>

namespace {

// The handler is a plain function pointer, so it reaches the live log through this pointer. A
// second MessageLog replaces the first, and the destructor of either one sets the pointer back to
// null.
MessageLog* sActiveLog = nullptr;

// The whole binary runs with a home, configuration and runtime folder of its own, so that no
// test touches the user's settings. A child process started by a test keeps its parent's.
class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A child started by runChild inherits this variable, so it reuses its parent's folders
        // instead of making a second tree.
        if (qEnvironmentVariableIsSet("SCOPELIX_TEST_HOME"))
            return;
        mDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(mDir->isValid());
        const QString root = mDir->path();
        for (const char* sub : { "home", "config", "data", "cache", "runtime" })
            ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(sub)));
        // The XDG base directory rules ask for mode 0700 on the runtime folder, and Qt warns about
        // a runtime folder with other permissions.
        QFile::setPermissions(root + QLatin1String("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", QFile::encodeName(root + QLatin1String("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QLatin1String("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QLatin1String("/data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QLatin1String("/cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QLatin1String("/runtime")));
        qputenv("SCOPELIX_TEST_HOME", "1");
    }
    // Destroying the QTemporaryDir deletes the whole tree once every test has run.
    void TearDown() override { mDir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> mDir;
};

::testing::Environment* const sHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace

MessageLog::MessageLog()
{
    // The pointer is set before the handler goes in, so a message from another thread already
    // finds the log.
    sActiveLog = this;
    mPrevious = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(mPrevious);
    sActiveLog = nullptr;
}

// Messages may come from any thread, so they are appended under the mutex. While no log is active,
// a message is dropped rather than passed to the previous handler.
void MessageLog::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (MessageLog* log = sActiveLog) {
        QMutexLocker lock(&log->mMutex);
        log->mMessages.emplace_back(type, text);
    }
}

// The match is not anchored, so a pattern matches anywhere in the text. For example, "reload"
// counts every message of the given type that contains that word.
int MessageLog::count(QtMsgType type, const QString& pattern) const
{
    const QRegularExpression expression(pattern);
    QMutexLocker lock(&mMutex);
    int result = 0;
    for (const auto& message : mMessages) {
        if (message.first == type && expression.match(message.second).hasMatch())
            ++result;
    }
    return result;
}

QStringList MessageLog::texts(QtMsgType type) const
{
    QMutexLocker lock(&mMutex);
    QStringList result;
    for (const auto& message : mMessages) {
        if (message.first == type)
            result << message.second;
    }
    return result;
}

void MessageLog::clear()
{
    QMutexLocker lock(&mMutex);
    mMessages.clear();
}

// A null value unsets the variable, while an empty but non-null QByteArray sets it to the empty
// string.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : mName(name)
    , mWasSet(qEnvironmentVariableIsSet(name))
    , mOld(qgetenv(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    // qgetenv returns an empty value both for "unset" and for "set to empty", so mWasSet decides
    // which of the two to restore.
    if (mWasSet)
        qputenv(mName.constData(), mOld);
    else
        qunsetenv(mName.constData());
}

bool TestSource::registryFreeForOtherThreads() const
{
    bool free = false;
    // The try is made from a fresh thread so that the result shows what any other thread would
    // see. A lock that was taken is released at once, and join() makes it safe to read free
    // afterwards.
    std::thread probe([this, &free] {
        free = mChannelMutex.try_lock();
        if (free)
            mChannelMutex.unlock();
    });
    probe.join();
    return free;
}

QStringList TestSource::levels() const
{
    // Each entry is the channel's key and name, for example "3:speed", listed in the container's
    // iteration order while the registry mutex is held.
    QMutexLocker lock(&mChannelMutex);
    QStringList result;
    for (auto it = mChannels.cbegin(); it != mChannels.cend(); ++it)
        result << QString::number(it.key()) + QLatin1Char(':') + it.value()->getName();
    return result;
}

AttributeList::~AttributeList()
{
    // The list owns its items, and copying is deleted, so each attribute is deleted exactly once.
    for (BaseAttribute* attribute : items)
        delete attribute;
}

QStringList AttributeList::describe() const
{
    QStringList result;
    for (const BaseAttribute* attribute : items) {
        const QVariant value = attribute->getValue();
        QString text = value.toString();
        // A colour is written with name(), which gives "#rrggbb", so a comparison sees a fixed
        // text.
        if (value.userType() == qMetaTypeId<QColor>())
            text = value.value<QColor>().name();
        result << attribute->getName() + QLatin1Char('|')
                + QLatin1String(attribute->isEditable() ? "true" : "false") + QLatin1Char('|')
                + QString::number(attribute->getOrderNum()) + QLatin1Char('|') + text;
    }
    return result;
}

// Returns the first attribute with that name, or null when there is none; the list keeps
// ownership.
const BaseAttribute* AttributeList::find(const QString& name) const
{
    for (const BaseAttribute* attribute : items) {
        if (attribute->getName() == name)
            return attribute;
    }
    return nullptr;
}

RecordingEvaluator::RecordingEvaluator()
{
    // Only one evaluator is installed at a time; the destructor resets the instance to null, not
    // to any evaluator that was installed before.
    ChannelEvaluator::setInstance(this);
}

RecordingEvaluator::~RecordingEvaluator()
{
    ChannelEvaluator::setInstance(nullptr);
}

bool RecordingEvaluator::evaluate(MyChannel& channel, const QString& function, bool progress)
{
    // The formula is recorded before any check, so failing evaluations are listed too. during()
    // runs before the real evaluation and sees the channel as it was.
    evaluated << function;
    if (during)
        during(channel);
    // Validity is read before evaluating, so a flipping formula on a valid channel is made
    // invalid. On an invalid channel it keeps whatever the real evaluation gives.
    const bool wasValid = channel.isValid();
    mMinimal.evaluate(channel, function, progress);
    // Only the text before the first "//" is the key, so "a+b//note" is looked up as "a+b".
    // split() always yields at least one part.
    const QString expression = function.split(QLatin1String("//")).first();
    // The exhausted check comes first, so a formula listed in both sets gets the out-of-memory
    // error.
    if (exhausted.contains(expression)) {
        setValid(channel, false);
        setError(channel, QStringLiteral("not enough memory to evaluate the formula"));
        setOutOfMemory(channel);
        return false;
    }
    if (failing.contains(expression) || (flipping.contains(expression) && wasValid)) {
        setValid(channel, false);
        setError(channel, QStringLiteral("Message: injected failure"));
        return false;
    }
    return channel.isValid() && channel.getError().isEmpty();
}

QByteArray runChild(const QString& filter, int& exitCode)
{
    return runChild(filter, exitCode, {});
}

QByteArray runChild(
    const QString& filter, int& exitCode, const QList<QPair<QString, QString>>& variables)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This lets a filter select DISABLED_ tests that are meant to run only as a child.
    environment.insert(QStringLiteral("GTEST_ALSO_RUN_DISABLED_TESTS"), QStringLiteral("1"));
    for (const auto& [name, value] : variables) {
        // ASAN_OPTIONS entries are joined with ':' so the parent's sanitizer options stay in
        // force.
        if (name == QLatin1String("ASAN_OPTIONS") && environment.contains(name))
            environment.insert(name, environment.value(name) + QLatin1Char(':') + value);
        else
            environment.insert(name, value);
    }
    child.setProcessEnvironment(environment);
    // The child's standard error goes straight to the parent's, so its failures show up in the
    // log, while standard output is captured for the caller.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), { QLatin1String("--gtest_filter=") + filter });
    child.waitForFinished(-1);
    // A crash reports -1 instead of an exit code.
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return child.readAllStandardOutput();
}

void capAddressSpace(std::size_t extraBytes)
{
    QFile status(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    std::size_t mapped = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            mapped = line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
    }
    ASSERT_NE(mapped, 0u);
    // Soft and hard limits are set to the same value, and an unprivileged process cannot raise a
    // hard limit again, which is why this is meant for a child process.
    const rlimit limit { mapped + extraBytes, mapped + extraBytes };
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

QStringList describeIOs(DataSource& source)
{
    QStringList result;
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString())) {
        QStringList values;
        for (const double v : io->getArray())
            values << QString::number(v, 'g', 17);
        result << io->getName() + QLatin1Char('=') + values.join(QLatin1Char(','));
    }
    return result;
}

void setLastChange(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // setFileTime needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

void writeSettled(const QString& path, const QByteArray& content)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }
    setLastChange(path, QDateTime::currentDateTime().addSecs(-3600));
}
