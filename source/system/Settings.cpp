/*
 * Keeps the display options in one instance that is never deleted. The constructor reads every key
 * once through tolerant readers; each falls back to the member's initial value on a missing or
 * unreadable entry, and the getters return the cached values. Each setter writes its key only when
 * the value differs, through a store opened for that one write, then updates the cache. The "NU"
 * flag comes from an INI file beside the program instead of the user store.
 */
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QVariant>

namespace {

const QString sGroup = QStringLiteral("V2");

// The caller owns the returned store; every key read or written through it lies inside the group.
QSettings* openStore()
{
    auto* store = new QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    store->beginGroup(sGroup);
    return store;
}

void unreadable(const QString& key, const QVariant& value)
{
    qWarning() << "Settings: unreadable value of" << key << value.toString()
               << "- the default is used";
}

// Accepts a stored bool, or the texts true, false, 1 and 0 in any case and with surrounding
// blanks. Anything else, such as "yes", logs a warning and gives fallback.
bool readBool(const QSettings& store, const QString& key, bool fallback)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    unreadable(key, value);
    return fallback;
}

int readInt(const QSettings& store, const QString& key, int fallback)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    // Going through text accepts both an int and its text form. "3.5" or an empty text fails toInt
    // and gives fallback.
    const int result = value.toString().trimmed().toInt(&ok);
    if (ok)
        return result;
    unreadable(key, value);
    return fallback;
}

// The doubles are stored as text with one decimal, read independently of the user's locale.
double readDouble(const QSettings& store, const QString& key, double fallback, double low,
    double high, bool lowIncluded)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double result = value.toByteArray().trimmed().toDouble(&ok);
    const bool aboveLow = lowIncluded ? result >= low : result > low;
    if (ok && aboveLow && result <= high)
        return result;
    unreadable(key, value);
    return fallback;
}

QByteArray doubleText(double value)
{
    // A scale of 2 is stored as "2.0". Only the stored text is cut to one decimal; the cached
    // value keeps all its digits until the next start.
    return QString::number(value, 'f', 1).toLatin1();
}

template <typename T> void write(const QString& key, const T& value)
{
    // The store is deleted at the end of this scope, which gives QSettings its point to save the
    // change.
    QScopedPointer<QSettings> store(openStore());
    store->setValue(key, value);
}

} // namespace

Settings* Settings::getInstance()
{
    // Created on the first call and never deleted.
    static Settings* instance = new Settings();
    return instance;
}

Settings::Settings()
{
    {
        // Each member's initial value is passed as the fallback, so a missing key keeps the
        // default.
        QScopedPointer<QSettings> store(openStore());
        mHardwareRendering =
            readBool(*store, QStringLiteral("hardwareRendering"), mHardwareRendering);
        mGridLines = readBool(*store, QStringLiteral("gridLines"), mGridLines);
        mAntialiasing = readInt(*store, QStringLiteral("antialiasing"), mAntialiasing);
        mScale = readDouble(*store, QStringLiteral("scale"), mScale, minScale, maxScale, true);
        mHighDpiScaling = readBool(*store, QStringLiteral("highDpiScaling"), mHighDpiScaling);
        const QVariant view = store->value(QStringLiteral("viewType"));
        // Only a present key is parsed; its text is matched against ViewTypeNames.
        if (view.isValid())
            mViewType = fromString<ViewType>(view.toString().toStdString(), ViewTypeNames, false);
        mLineWidth = readDouble(*store, QStringLiteral("linewidth"), mLineWidth, 0.0, 10.0, false);
        // Read as plain text without a range check or a warning, so its content never goes to the
        // log.
        mReportDsn = store->value(QStringLiteral("reportDsn")).toString().trimmed();
    }
    const QSettings local(
        QCoreApplication::applicationDirPath() + QLatin1String("/localsettings.ini"),
        QSettings::IniFormat);
    // A missing file or key reads as false, which makes mLocal true. "NU" set to true or 1 makes
    // it false.
    mLocal = !readBool(local, QStringLiteral("NU"), false);
}

Settings::~Settings() = default;

bool Settings::IsRemoteSession()
{
    // Either variable being set and not empty counts as a remote session.
    return !qEnvironmentVariableIsEmpty("SSH_CONNECTION")
        || !qEnvironmentVariableIsEmpty("SSH_CLIENT");
}

bool Settings::getHardwareRendering() const
{
    // The stored value is left untouched and returns once the session is not remote. The warning
    // is logged on every call.
    if (IsRemoteSession()) {
        qWarning() << "RDP Session detected: HardwareRendering disabled";
        return false;
    }
    return mHardwareRendering;
}

bool Settings::getGridLines() const
{
    return mGridLines;
}

int Settings::getAntialiasing() const
{
    return mAntialiasing;
}

double Settings::getScale() const
{
    return mScale;
}

bool Settings::getHighDpiScaling() const
{
    return mHighDpiScaling;
}

ViewType Settings::getViewType() const
{
    return mViewType;
}

double Settings::getLineWidth() const
{
    return mLineWidth;
}

bool Settings::getLocal() const
{
    return mLocal;
}

QString Settings::getReportDsn() const
{
    return mReportDsn;
}

void Settings::setHardwareRendering(bool hardwareRendering)
{
    // Comparing first keeps an unchanged value from opening the store and creating a key.
    if (hardwareRendering != mHardwareRendering)
        write(QStringLiteral("hardwareRendering"), hardwareRendering);
    mHardwareRendering = hardwareRendering;
}

void Settings::setGridLines(bool gridLines)
{
    if (gridLines != mGridLines)
        write(QStringLiteral("gridLines"), gridLines);
    mGridLines = gridLines;
}

void Settings::setAntialiasing(int antialiasing)
{
    if (antialiasing != mAntialiasing)
        write(QStringLiteral("antialiasing"), antialiasing);
    mAntialiasing = antialiasing;
}

void Settings::setScale(double scale)
{
    // qFuzzyCompare treats doubles that differ by a relative amount of about 1e-12 as unchanged,
    // so no write happens for them.
    if (!qFuzzyCompare(scale, mScale))
        write(QStringLiteral("scale"), doubleText(scale));
    mScale = scale;
}

void Settings::setHighDpiScaling(bool highDpiScaling)
{
    if (highDpiScaling != mHighDpiScaling)
        write(QStringLiteral("highDpiScaling"), highDpiScaling);
    mHighDpiScaling = highDpiScaling;
}

void Settings::setViewType(ViewType viewType)
{
    // Stored as the enum's name from ViewTypeNames, the same text the constructor parses.
    if (viewType != mViewType)
        write(QStringLiteral("viewType"), QString::fromLatin1(toString(viewType, ViewTypeNames)));
    mViewType = viewType;
}

void Settings::setLineWidth(double lineWidth)
{
    if (!qFuzzyCompare(lineWidth, mLineWidth))
        write(QStringLiteral("linewidth"), doubleText(lineWidth));
    mLineWidth = lineWidth;
}
