/*
 * Holds the process-wide evaluator in an atomic pointer that defaults to a static
 * InterpreterEvaluator, and gives subclasses static access to MyChannel's evaluation fields and
 * steps. MinimalEvaluator runs only the shared begin, name and finish steps, without the
 * interpreter.
 */
#include "ChannelEvaluator.h"

#include "MyChannel.h"

#include <atomic>

namespace {
InterpreterEvaluator sInterpreter;
// The pointer is atomic, so a read on another thread sees one evaluator or the other, never a
// partly written pointer.
std::atomic<ChannelEvaluator*> sCurrent { &sInterpreter };
} // namespace

ChannelEvaluator::~ChannelEvaluator() = default;

ChannelEvaluator* ChannelEvaluator::instance()
{
    return sCurrent.load();
}

void ChannelEvaluator::setInstance(ChannelEvaluator* evaluator)
{
    // Null falls back to the static interpreter, which is why instance() never returns null.
    sCurrent.store(evaluator ? evaluator : &sInterpreter);
}

void ChannelEvaluator::setValid(MyChannel& channel, bool valid)
{
    // These helpers write MyChannel's private fields directly, so MyChannel must grant
    // ChannelEvaluator access to them.
    channel.mValid = valid;
}

void ChannelEvaluator::setWorking(MyChannel& channel, bool working)
{
    channel.mWorking = working;
}

void ChannelEvaluator::setError(MyChannel& channel, const QString& error)
{
    channel.mError = error;
}

void ChannelEvaluator::setOutOfMemory(MyChannel& channel)
{
    channel.mOutOfMemory = true;
}

QString ChannelEvaluator::beginEvaluation(MyChannel& channel)
{
    return channel.beginEvaluation();
}

void ChannelEvaluator::settleName(MyChannel& channel, const QString& function,
    const QStringList& parts, const QString& expression)
{
    channel.settleName(function, parts, expression);
}

bool ChannelEvaluator::finishEvaluation(MyChannel& channel, const QString& previousName)
{
    return channel.finishEvaluation(previousName);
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
    Q_UNUSED(progress)
    const QString previousName = beginEvaluation(channel);
    // The part before the first "//" is the expression: "a+b//sum" splits into "a+b" and "sum",
    // and settleName receives "a+b". split always returns at least one part, so first() is always
    // valid.
    const QStringList parts = function.split(QLatin1String("//"));
    settleName(channel, function, parts, parts.first());
    return finishEvaluation(channel, previousName);
}
