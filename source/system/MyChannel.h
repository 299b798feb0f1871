#pragma once

#include "Attribute.h"
#include "MyIO.h"
#include "ScopelixV2DataExport.h"

#include <QColor>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ChannelEvaluator;
class DataSource;
class FormulaEvaluation;
class PythonQtObjectPtr;

// A plotted signal: an IO with a process-wide unique id that either copies one IO of its source
// or holds a formula over the source's IOs and named channels. Formulas are evaluated through the
// current ChannelEvaluator, by default in the embedded interpreter. Like MyIO it has no Qt parent,
// and it shares MyIO's meta-object: the virtual slots it overrides are reached through that.
//
// Evaluation in the interpreter: the GUI thread takes what the formula needs (the time IO, the
// IOs and custom-named channels it names, as shared pointers) and starts a worker that computes
// into a FormulaEvaluation of its own; it keeps processing events while it waits, then stores
// the result and names the channel. The worker takes no lock of the registry or of the channel,
// so the channel's fields change on the GUI thread only, and reads of its samples never wait for
// the interpreter.
class SCOPELIXV2DATA_EXPORT MyChannel : public MyIO, public QEnableSharedFromThis<MyChannel>
{
public:
    explicit MyChannel(QSharedPointer<MyIO> io);
    // The channel keeps its own copy of io as its input: io belongs to the caller.
    explicit MyChannel(MyIO& io);
    MyChannel(QObject* source, const QString& function);
    explicit MyChannel(QSharedPointer<MyChannel> channel);
    ~MyChannel() override;

    // Process-wide id counter; ids are never reused within a process.
    static int sMaxId;

    std::vector<BaseAttribute*> getAttributes() override;
    bool setAttribute(const QString& name, const QString& value) override;
    QString setName(const QString& name, bool refresh) override;
    void setUnit(const QString& unit) override;

    bool setFunction(const QString& function, bool refresh);
    // A false custom leaves the custom-colour flag as it was.
    void setColor(const QColor& color, bool custom);

    // Evaluates function for this channel (GUI thread); true when the channel is valid and has
    // no error text afterwards. progress allows the progress dialog, which offers "Abort".
    bool updateFunction(const QString& function, bool progress);
    // Binds a channel without formula to io again after its source re-read its file: io's
    // samples and type, and its unit unless the user chose one; io becomes the only input and
    // the channel is valid. A null io (the IO is gone) leaves the channel without samples and
    // invalid, with an error naming the IO it showed.
    void rebind(const QSharedPointer<MyIO>& io);

    // The worker's part of an evaluation in the interpreter's main module: binds the inputs,
    // runs the alias table, the user's scripts and the checked formula, and leaves values, type
    // name, error output and status in evaluation. Touches nothing but evaluation; never throws.
    static void calculate(const PythonQtObjectPtr& module, FormulaEvaluation& evaluation);
    // The interpreter's standard output during an evaluation: logged at debug level.
    static void pythonOut(const QString& text);
    // Appends text (the interpreter's standard error) to the error text; an "Error: " line in it
    // becomes the error text, with "Message: " for every "Error: ".
    void pythonErr(const QString& text);

    int getId() const { return mId; }
    QString getFunction() const { return mFunction; }
    QString getError() const { return mError; }
    // Why the last setAttribute left the attribute as it was; empty after one that applied it.
    // A name refused there leaves the error text as it was.
    QString getRefusal() const { return mRefusal; }
    QColor getColor() const { return mColor.get(); }
    bool hasCustomName() const { return mCustomName; }
    bool hasCustomUnit() const { return mCustomUnit; }
    bool hasCustomColor() const { return mCustomColor; }
    bool isValid() const { return mValid; }
    // Whether the last evaluation failed for want of memory (the channel is invalid then).
    bool ranOutOfMemory() const { return mOutOfMemory; }
    bool isWorking() const { return mWorking; }
    bool isCalculated() const { return mCalculated; }
    QVector<QSharedPointer<MyIO>> getInputs() const { return mInputs; }
    // Places in the process-wide order of evaluations and renames: where the evaluation whose
    // samples the channel holds began (0: never evaluated), and where its samples or its name
    // last changed for the formulas that name it (0: never since it was made). A formula whose
    // evaluation began before a channel it names changed is out of date.
    quint64 evaluatedAt() const { return mEvaluatedAt; }
    quint64 changedAt() const { return mChangedAt; }
    // The next place in that order.
    static quint64 nextStamp();

    // The owning source, or null when it is gone or "Source" is no data source.
    DataSource* getDataSource() const;

private:
    friend class ChannelEvaluator;

    // updateFunction in the embedded interpreter.
    bool evaluateFormula(const QString& function, bool progress);
    // Its phases: the inputs the formula names, bound into a new evaluation; the evaluation on a
    // worker behind the dialog (false when it was left running on alone after an abort); the
    // result, errors and name applied to the channel.
    std::shared_ptr<FormulaEvaluation> bindInputs(const QString& function, const QStringList& parts);
    bool runEvaluation(const std::shared_ptr<FormulaEvaluation>& evaluation, bool progress);
    void applyEvaluation(FormulaEvaluation& evaluation, bool ended, const QString& function,
        const QStringList& parts);

    // The steps every evaluation shares, whatever runs the formula.
    // Marks the channel working and valid without error text; returns its name before.
    QString beginEvaluation();
    // Records function (the whole text, parts its "//" split) as formula and original name, then
    // names the channel: a name part that no other channel of the source uses becomes its custom
    // name and expression its formula; a used one is an error and the channel is named after
    // parts.first(); without a name part a channel without custom name is named after function.
    void settleName(const QString& function, const QStringList& parts, const QString& expression);
    // Ends the evaluation: not working, calculated, registered again under a custom name that
    // differs from previousName. True when valid without error text; otherwise logs a warning.
    bool finishEvaluation(const QString& previousName);

    int mId;
    QString mFunction;
    bool mCalculated = false;
    bool mCustomName = false;
    bool mCustomUnit = false;
    bool mCustomColor = false;
    bool mValid = true;
    bool mWorking = false;
    bool mOutOfMemory = false;
    QString mError;
    QString mRefusal;
    Attribute<int> mIdAttribute { QStringLiteral("ID"), 0, false, 1 };
    Attribute<QString> mFunctionAttribute { QStringLiteral("Function"), QString(), true, 1 };
    Attribute<QColor> mColor { QStringLiteral("Color"), QColor(Qt::white), true, -1 };
    QVector<QSharedPointer<MyIO>> mInputs;
    quint64 mEvaluatedAt = 0;
    quint64 mChangedAt = 0;
};
