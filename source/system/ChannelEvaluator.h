#pragma once

#include "ScopelixV2DataExport.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class MyChannel;
class MyIO;

// What MyChannel::updateFunction runs: the evaluation of a formula for one channel. One evaluator
// serves the whole process: the embedded interpreter unless a test installs one that records or
// fails. Implementations reach the channel's evaluation fields through the protected
// helpers below.
class SCOPELIXV2DATA_EXPORT ChannelEvaluator
{
public:
    virtual ~ChannelEvaluator();

    // Evaluates function for channel on the GUI thread; progress allows a progress display.
    // Returns true when the channel is valid and its error text is empty afterwards.
    virtual bool evaluate(MyChannel& channel, const QString& function, bool progress) = 0;

    // The current evaluator, never null.
    static ChannelEvaluator* instance();
    // Installs evaluator (the caller keeps ownership and keeps it alive while installed); null
    // installs the interpreter again.
    static void setInstance(ChannelEvaluator* evaluator);

protected:
    static void setValid(MyChannel& channel, bool valid);
    static void setWorking(MyChannel& channel, bool working);
    static void setError(MyChannel& channel, const QString& error);
    // Marks the evaluation as one that ran out of memory (MyChannel::ranOutOfMemory).
    static void setOutOfMemory(MyChannel& channel);
    // The steps every evaluation shares (see MyChannel): begin returns the name before.
    static QString beginEvaluation(MyChannel& channel);
    static void settleName(MyChannel& channel, const QString& function, const QStringList& parts,
        const QString& expression);
    static bool finishEvaluation(MyChannel& channel, const QString& previousName);
    // The evaluation in the embedded interpreter.
    static bool evaluateInInterpreter(MyChannel& channel, const QString& function, bool progress);
};

// The default: formulas run in the embedded interpreter.
class SCOPELIXV2DATA_EXPORT InterpreterEvaluator : public ChannelEvaluator
{
public:
    bool evaluate(MyChannel& channel, const QString& function, bool progress) override;
};

// Names the channel as an evaluation would (after its formula, or after a "//" name part that is
// free), records the formula and marks the channel valid, without running anything; the samples
// stay as they are. It takes the steps of the interpreter's evaluation but keeps the formula part
// as written (the interpreter stores it with '=' replaced by '_'). For tests of what builds on
// evaluations.
class SCOPELIXV2DATA_EXPORT MinimalEvaluator : public ChannelEvaluator
{
public:
    bool evaluate(MyChannel& channel, const QString& function, bool progress) override;
};
