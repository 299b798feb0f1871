#include "MyChannel.h"

#include "ChannelEvaluator.h"
#include "Datasource.h"

#include <QDebug>
#include <QMutexLocker>

int MyChannel::sMaxId = 0;

MyChannel::MyChannel(QSharedPointer<MyIO> io)
    : MyIO(io)
    , mId(sMaxId++)
{
    mInputs.append(io);
}

MyChannel::MyChannel(MyIO& io)
    : MyIO(io)
    , mId(sMaxId++)
{
    mInputs.append(QSharedPointer<MyIO>::create(io));
}

MyChannel::MyChannel(QObject* source, const QString& function)
    : MyIO(source, QString(), IOType::Double, QString(), {})
    , mId(sMaxId++)
{
    updateFunction(function, true);
}

MyChannel::MyChannel(QSharedPointer<MyChannel> channel)
    : MyIO(qSharedPointerCast<MyIO>(channel))
    , mId(sMaxId++)
{
    mColor.set(channel->getColor());
    mCustomColor = channel->hasCustomColor();

    if (!channel->getFunction().isEmpty())
        updateFunction(channel->getFunction(), true);

    mCustomName = channel->hasCustomName();
    if (mCustomName) {
        // The user's name of the original, not what the evaluation above named the copy after.
        QString name = channel->getName();
        if (DataSource* source = getDataSource()) {
            while (source->hasChannelName(mId, name))
                name += QLatin1String("Copy");
        }
        MyChannel::setName(name, true);
    }
    mCustomUnit = channel->hasCustomUnit();
}

MyChannel::~MyChannel() = default;

DataSource* MyChannel::getDataSource() const
{
    // A cross-cast: the file sources do not declare the plug-in interface, so qobject_cast
    // to DataSource* fails for them.
    return dynamic_cast<DataSource*>(getSource());
}

std::vector<BaseAttribute*> MyChannel::getAttributes()
{
    std::vector<BaseAttribute*> list = MyIO::getAttributes();
    mIdAttribute.set(mId);
    mFunctionAttribute.set(mFunction.isEmpty() ? validName(getOriginalName()) : mFunction);
    if (!mCustomName) {
        for (BaseAttribute* attribute : list) {
            if (attribute->getName() == QLatin1String("Name"))
                static_cast<Attribute<QString>*>(attribute)->set(QString());
        }
    }
    if (!mValid || !mError.isEmpty())
        list.push_back(new Attribute<QString>(QStringLiteral("Error"), mError, false, 1));
    list.push_back(mIdAttribute.copy());
    list.push_back(mFunctionAttribute.copy());
    list.push_back(mColor.copy());
    return list;
}

bool MyChannel::setAttribute(const QString& name, const QString& value)
{
    if (name == QLatin1String("Function"))
        return setFunction(value, true);
    if (name == QLatin1String("Color")) {
        const QColor color(value);
        // A text that names no colour would paint the curve in an undefined colour.
        if (!color.isValid())
            return false;
        mColor.set(color);
        mCustomColor = true;
        return true;
    }
    if (name == QLatin1String("Name"))
        return setName(value, true) == value;
    if (name == QLatin1String("Unit")) {
        setUnit(value);
        return true;
    }
    return MyIO::setAttribute(name, value);
}

QString MyChannel::setName(const QString& name, bool refresh)
{
    DataSource* source = getDataSource();
    const QString v = validName(name);
    if (v.isEmpty()) {
        mAttributes.name.set(QString());
        mCustomName = false;
        if (mCalculated) {
            updateFunction(mFunction, false);
            if (source)
                source->addChannel(mId, refresh);
        } else {
            mAttributes.name.set(validName(getOriginalName()));
            if (source)
                source->removeChannel(mId);
        }
    } else if (!source || !source->hasChannelName(mId, v)) {
        mAttributes.name.set(v);
        mCustomName = true;
        if (source)
            source->addChannel(mId, refresh);
    } else {
        mError = QLatin1String("Channel name ") + v + QLatin1String(" is already in use");
        qWarning().noquote() << mError;
    }
    return getName();
}

void MyChannel::setUnit(const QString& unit)
{
    MyIO::setUnit(unit);
    mCustomUnit = true;
}

bool MyChannel::setFunction(const QString& function, bool refresh)
{
    if (function == mFunction)
        return true;
    const bool result = updateFunction(function, true);
    if (DataSource* source = getDataSource())
        source->addChannel(mId, refresh);
    return result;
}

void MyChannel::setColor(const QColor& color, bool custom)
{
    mColor.set(color);
    if (custom)
        mCustomColor = true;
}

bool MyChannel::updateFunction(const QString& function, bool progress)
{
    return ChannelEvaluator::instance()->evaluate(*this, function, progress);
}

void MyChannel::rebind(const QSharedPointer<MyIO>& io)
{
    if (!io) {
        clear();
        mInputs.clear();
        mValid = false;
        mError = QLatin1String("IO ") + getOriginalName() + QLatin1String(" does not exist");
        qWarning().noquote() << QLatin1String("Channel ") + getName() + QLatin1String(" invalid ")
                + mError;
        return;
    }
    std::vector<double> values = io->getArray();
    // Minimum, maximum and the monotone flag describe the new samples alone.
    clear();
    {
        QMutexLocker lock(&mMutex);
        mValues = std::move(values);
        recompute();
    }
    mAttributes.type.set(io->getTypename());
    if (!mCustomUnit)
        mAttributes.unit.set(io->getUnit());
    mInputs = { io };
    mValid = true;
    mError.clear();
}
