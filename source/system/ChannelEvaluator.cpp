#include "ChannelEvaluator.h"

#include "Datasource.h"
#include "MyChannel.h"

#include <QDebug>

#include <atomic>

namespace {
InterpreterEvaluator sInterpreter;
std::atomic<ChannelEvaluator*> sCurrent { &sInterpreter };
} // namespace

ChannelEvaluator::~ChannelEvaluator() = default;

ChannelEvaluator* ChannelEvaluator::instance()
{
    return sCurrent.load();
}

void ChannelEvaluator::setInstance(ChannelEvaluator* evaluator)
{
    sCurrent.store(evaluator ? evaluator : &sInterpreter);
}

void ChannelEvaluator::setFunction(MyChannel& channel, const QString& function)
{
    channel.mFunction = function;
}

void ChannelEvaluator::setNameText(MyChannel& channel, const QString& name)
{
    channel.mAttributes.name.set(name);
}

void ChannelEvaluator::setOriginalNameText(MyChannel& channel, const QString& name)
{
    channel.mAttributes.originalName.set(name);
}

void ChannelEvaluator::setCustomName(MyChannel& channel, bool custom)
{
    channel.mCustomName = custom;
}

void ChannelEvaluator::setValid(MyChannel& channel, bool valid)
{
    channel.mValid = valid;
}

void ChannelEvaluator::setWorking(MyChannel& channel, bool working)
{
    channel.mWorking = working;
}

void ChannelEvaluator::setCalculated(MyChannel& channel, bool calculated)
{
    channel.mCalculated = calculated;
}

void ChannelEvaluator::setError(MyChannel& channel, const QString& error)
{
    channel.mError = error;
}

void ChannelEvaluator::setInputs(MyChannel& channel, const QVector<QSharedPointer<MyIO>>& inputs)
{
    channel.mInputs = inputs;
}

bool ChannelEvaluator::evaluateInInterpreter(
    MyChannel& channel, const QString& function, bool progress)
{
    return channel.evaluateFormula(function, progress);
}

bool InterpreterEvaluator::evaluate(MyChannel& channel, const QString& function, bool progress)
{
    return evaluateInInterpreter(channel, function, progress);
}

bool MinimalEvaluator::evaluate(MyChannel& channel, const QString& function, bool progress)
{
    setWorking(channel, true);
    setError(channel, QString());
    setValid(channel, true);
    const QString previousName = channel.getName();

    const QStringList parts = function.split(QLatin1String("//"));
    setOriginalNameText(channel, function);
    setFunction(channel, function);

    if (parts.size() >= 2) {
        const QString requested = MyIO::validName(parts.last());
        DataSource* source = channel.getDataSource();
        if (!source || !source->hasChannelName(channel.getId(), requested)) {
            setNameText(channel, requested);
            setFunction(channel, parts.first());
            setCustomName(channel, true);
        } else {
            setError(channel,
                QLatin1String("Channel name ") + parts.last()
                    + QLatin1String(" is already in use"));
            setNameText(channel, MyIO::validName(parts.first()));
        }
    } else if (!channel.hasCustomName()) {
        setNameText(channel, MyIO::validName(function));
    }

    setWorking(channel, false);
    setCalculated(channel, true);

    if (channel.hasCustomName() && channel.getName() != previousName)
        channel.setName(channel.getName(), true);

    if (channel.getError().isEmpty() && channel.isValid())
        return true;
    qWarning().noquote() << QLatin1String("Channel ") + channel.getFunction()
            + QLatin1String(" invalid ") + channel.getError();
    return false;
}
