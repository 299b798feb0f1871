// A stand-in for the configuration tool's data plug-in, as far as the program relies on it: its
// class name is exactly "DataPluginZYVConfig", its name is that class name until it is opened
// and then the address it was opened with, and it is a plug-in source like any other (init on a
// worker, open on the GUI thread, close releases its data and the object stays with the loader).
// Tests set its IOs, file filter and the failure of its init through its slots, by name.

#include "Datasource.h"

#include <QtPlugin>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

class DataPluginZYVConfig : public DataSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Virdak.Scopelix.DataSource")
    Q_INTERFACES(DataSource)

public:
    DataPluginZYVConfig()
        : DataSource(QStringLiteral("DataPluginZYVConfig"))
    {
    }

    void init(const QString& path) override
    {
        mInitCalls.ref();
        {
            std::unique_lock<std::mutex> lock(mHoldMutex);
            mWaiting = mHeld;
            mReleased.wait(lock, [this] { return !mHeld; });
            mWaiting = false;
        }
        if (mFailure == QLatin1String("logic"))
            throw std::logic_error(mFailureText.toStdString());
        if (mFailure == QLatin1String("runtime"))
            throw std::runtime_error(mFailureText.toStdString());
        mPending = path;
    }

    void init(std::istream*) override { init(QString()); }

    // The IOs given: "t" with `samples` samples 0.1 s apart, and each name with sample i equal to
    // i times its position in the list (1, 2, ...).
    void open(const QString& path) override
    {
        mName = path.isEmpty() ? mPending : path;
        std::vector<MyIO> ios;
        std::vector<double> time(static_cast<std::size_t>(mSamples));
        for (int i = 0; i < mSamples; ++i)
            time[std::size_t(i)] = i * 0.1;
        ios.emplace_back(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), time);
        for (int n = 0; n < mIONames.size(); ++n) {
            std::vector<double> values(static_cast<std::size_t>(mSamples));
            for (int i = 0; i < mSamples; ++i)
                values[std::size_t(i)] = double(i) * (n + 1);
            ios.emplace_back(this, mIONames[n], IOType::Double, QString(), values);
        }
        replaceIOs(std::move(ios));
    }

    void close() override
    {
        clearChannels();
        dropIOs();
        mName = QStringLiteral("DataPluginZYVConfig");
    }

    QString getFileFilter() override { return mFileFilter; }
    void reload() override { }

public slots:
    void setIOs(const QStringList& names, int samples)
    {
        mIONames = names;
        mSamples = samples;
    }
    void setFileFilter(const QString& filter) { mFileFilter = filter; }
    // kind "logic" or "runtime" makes init throw that error with text; "" lets it succeed.
    void setInitFailure(const QString& kind, const QString& text)
    {
        mFailure = kind;
        mFailureText = text;
    }
    int initCalls() const { return mInitCalls.loadAcquire(); }
    // While held, init waits (on the loading thread) until released.
    void holdInit()
    {
        std::lock_guard<std::mutex> lock(mHoldMutex);
        mHeld = true;
    }
    void releaseInit()
    {
        {
            std::lock_guard<std::mutex> lock(mHoldMutex);
            mHeld = false;
        }
        mReleased.notify_all();
    }
    // Whether an init is waiting for the release now.
    bool isInitWaiting() const
    {
        std::lock_guard<std::mutex> lock(mHoldMutex);
        return mWaiting;
    }

private:
    QStringList mIONames;
    int mSamples = 0;
    QString mFileFilter;
    QString mFailure;
    QString mFailureText;
    QString mPending;
    QAtomicInt mInitCalls;
    mutable std::mutex mHoldMutex;
    std::condition_variable mReleased;
    bool mHeld = false;
    bool mWaiting = false;
};

#include "ZyvConfigPlugin.moc"
