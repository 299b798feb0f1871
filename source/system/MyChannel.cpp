#include "MyChannel.h"

#include "ChannelEvaluator.h"
#include "ChsLimits.h"
#include "Datasource.h"
#include "Definition.h"
#include "FormulaEngine.h"
#include "MyVectorWrapper.h"
#include "PythonQt.h"
#include "SampleBuffer.h"
#include "ShownText.h"
#include "VectorCancel.h"
#include "WorkerRun.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

int MyChannel::sMaxId = 0;

namespace {

std::atomic<quint64> sStamp { 0 };

// Why name does not become a channel's name: the file the program writes of the channel would
// not be read again.
QString tooLongText(const QString& name)
{
    return QLatin1String("Channel name ") + ShownText::shown(name)
        + QStringLiteral(" is longer than the %1 bytes a name may have").arg(MyIO::kMaxNameBytes);
}

} // namespace

quint64 MyChannel::nextStamp()
{
    return ++sStamp;
}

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
    mRefusal.clear();
    if (name == QLatin1String("Function")) {
        // A longer text would be written into the view's channel selection, which would then
        // be refused when it is opened again.
        if (value.size() > ChsLimits::kMaxFunctionChars) {
            mRefusal = QStringLiteral("The formula has %1 characters, more than the %2 a channel "
                                      "may have")
                           .arg(value.size())
                           .arg(ChsLimits::kMaxFunctionChars);
            return false;
        }
        if (setFunction(value, true))
            return true;
        mRefusal = mError;
        return false;
    }
    if (name == QLatin1String("Color")) {
        const QColor color(value);
        // A text that names no colour would paint the curve in an undefined colour.
        if (!color.isValid()) {
            mRefusal = QLatin1String("Color \"") + value + QLatin1String("\" names no colour");
            return false;
        }
        mColor.set(color);
        mCustomColor = true;
        return true;
    }
    if (name == QLatin1String("Name")) {
        // The name used is the one given made valid ("Bee signal" is named "Bee_signal"); an
        // empty one gives the channel its own name back. Only a name another channel has, or
        // one too long, is refused.
        const bool tooLong = nameTooLong(value);
        // A refused name is said where it was given; the channel's error stays what it was (an
        // evaluation's), not a note about a name it never took.
        const QString error = mError;
        const QString now = setName(value, true);
        const QString used = tooLong ? QString() : validName(value);
        if (!tooLong && (used.isEmpty() || now == used))
            return true;
        mRefusal = mError;
        mError = error;
        return false;
    }
    if (name == QLatin1String("Unit")) {
        setUnit(value);
        return true;
    }
    if (MyIO::setAttribute(name, value))
        return true;
    mRefusal = QLatin1String("The channel has no attribute ") + name;
    return false;
}

QString MyChannel::setName(const QString& name, bool refresh)
{
    if (nameTooLong(name)) {
        mError = tooLongText(name);
        qWarning().noquote() << mError;
        return getName();
    }
    DataSource* source = getDataSource();
    const QString v = validName(name);
    // Formulas that name the channel see another name (or lose it) from now on: stamped before
    // registering again below, which may evaluate them.
    if (!(mCustomName && !v.isEmpty() && v == getName()))
        mChangedAt = nextStamp();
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
        mError = QLatin1String("Channel name ") + ShownText::shown(v)
            + (v == name ? QString()
                         : QLatin1String(" (given as ") + ShownText::shown(name) + QLatin1Char(')'))
            + QLatin1String(" is already in use");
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
    // Minimum, maximum and the monotone flag describe the new samples alone.
    share(*io);
    mAttributes.type.set(io->getTypename());
    if (!mCustomUnit)
        mAttributes.unit.set(io->getUnit());
    mInputs = { io };
    mValid = true;
    mError.clear();
}

QString MyChannel::beginEvaluation()
{
    mEvaluatedAt = nextStamp();
    mWorking = true;
    mError.clear();
    mValid = true;
    mOutOfMemory = false;
    return getName();
}

void MyChannel::settleName(
    const QString& function, const QStringList& parts, const QString& expression)
{
    // The whole text is the formula unless a free "//" name part is taken. Evaluating the
    // formula again (a data change) keeps the text the channel was made from.
    if (function != mFunction)
        mAttributes.originalName.set(function);
    mFunction = function;

    DataSource* source = getDataSource();
    if (parts.size() >= 2 && nameTooLong(parts.last())) {
        mError = tooLongText(parts.last());
        mAttributes.name.set(validName(parts.first()));
    } else if (parts.size() >= 2) {
        const QString requested = validName(parts.last());
        if (!source || !source->hasChannelName(mId, requested)) {
            mAttributes.name.set(requested);
            mFunction = expression;
            mCustomName = true;
        } else {
            mError = QLatin1String("Channel name ") + ShownText::shown(parts.last())
                + QLatin1String(" is already in use");
            mAttributes.name.set(validName(parts.first()));
        }
    } else if (!mCustomName) {
        mAttributes.name.set(validName(function));
    }
}

bool MyChannel::finishEvaluation(const QString& previousName)
{
    mWorking = false;
    mCalculated = true;
    mChangedAt = nextStamp();

    if (mCustomName && getName() != previousName)
        setName(getName(), true);

    if (mError.isEmpty() && mValid)
        return true;
    // A formula may be tens of kilobytes long.
    qWarning().noquote() << QLatin1String("Channel ") + ShownText::shown(mFunction)
            + QLatin1String(" invalid ") + mError;
    return false;
}

// -------------------------------------------------------------------------------------------------
// Evaluation in the embedded interpreter.

// What one evaluation takes from the GUI thread and hands back to it. The worker touches nothing
// else: while it runs, the GUI thread may rename or re-register the channel, a reload may clear
// the source's lists, and after an abort that timed out the channel may be gone.
class FormulaEvaluation
{
public:
    struct Input
    {
        QString name;
        QString prefixed;
        QSharedPointer<MyIO> io;
        IOType type;
    };

    // In, set before the worker starts.
    QString expression;
    QString prefix;
    QSharedPointer<MyIO> time;
    QVector<Input> inputs;
    // The names bound in the main module, removed again at the end.
    QStringList boundNames;
    QStringList scripts;

    // Out, read after the worker has finished.
    QStringList errors;
    std::vector<double> values;
    QString type;
    QString rejected;
    QString failure;
    // Memory ran out, in the interpreter or in the evaluation around it.
    bool outOfMemory = false;
    // 0 interrupted, 1 a result was stored, -1 the result was empty.
    int status = 0;
};

namespace {

const QStringList& indexNames()
{
    static const QStringList names { QStringLiteral("index"), QStringLiteral("Index") };
    return names;
}

const QStringList& lastIndexNames()
{
    static const QStringList names { QStringLiteral("lastindex"), QStringLiteral("LastIndex") };
    return names;
}

bool interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

QString notEnoughMemoryText()
{
    return QStringLiteral("not enough memory to evaluate the formula");
}

// Names that begin and end with "__" are the interpreter's own (__builtins__, __import__): an IO
// of such a name is never bound under it.
bool reserved(const QString& name)
{
    return name.size() >= 4 && name.startsWith(QLatin1String("__"))
        && name.endsWith(QLatin1String("__"));
}

// The words of a formula (runs of letters, digits and "_"), found once, so that binding the
// source's IOs and channels costs a lookup per name instead of a search through the formula.
// The interpreter only resolves names that stand as words in the expression it runs, so a name
// that is merely part of another word ("a" in "abs(b)") needs no binding. The expression has
// every "=" of the formula written as "_"; a word that only arose that way is bound as before,
// when the formula contains the name anywhere, so that the interpreter sees the same names.
class FormulaWords
{
public:
    FormulaWords(const QString& formula, const QString& expression, const QString& prefix)
    {
        const auto isWord = [](QChar c) {
            const ushort u = c.unicode();
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || u == '_';
        };
        const int n = expression.size();
        for (int i = 0; i < n;) {
            if (!isWord(expression.at(i))) {
                ++i;
                continue;
            }
            int j = i;
            bool joined = false;
            while (j < n && isWord(expression.at(j))) {
                joined = joined || (j < formula.size() && formula.at(j) == QLatin1Char('='));
                ++j;
            }
            const QString word = expression.mid(i, j - i);
            QSet<QString>& set = joined ? mJoined : mWords;
            set.insert(word);
            if (word.startsWith(prefix) && word.size() > prefix.size())
                (joined ? mJoinedWithoutPrefix : mWithoutPrefix).insert(word.mid(prefix.size()));
            i = j;
        }
    }

    // Whether an input named ioName, bound as t and as the prefix followed by t, is used.
    bool uses(const QString& ioName, const QString& t, const QString& function) const
    {
        if (named(mWords, mWithoutPrefix, t))
            return true;
        // Only where "=" made the word: the test the formula has always had.
        return named(mJoined, mJoinedWithoutPrefix, t)
            && (function.contains(ioName) || function.contains(t));
    }

private:
    static bool named(
        const QSet<QString>& words, const QSet<QString>& withoutPrefix, const QString& t)
    {
        return words.contains(t) || withoutPrefix.contains(t);
    }

    QSet<QString> mWords;
    QSet<QString> mWithoutPrefix;
    QSet<QString> mJoined;
    QSet<QString> mJoinedWithoutPrefix;
};

// The worker's stack: the formula check lets the parser and the compiler recurse once per level
// of nesting, up to some 10,000 frames.
constexpr uint kWorkerStackBytes = 32u << 20;

// How long an aborted evaluation may take to stop before the GUI thread stops waiting for it.
constexpr int kAbortGraceMs = 2000;
// How often the interrupt is repeated meanwhile: Python code may catch the first one.
constexpr int kInterruptRepeatMs = 100;

} // namespace

bool MyChannel::evaluateFormula(const QString& function, bool progress)
{
    FormulaEngine::start();
    // Events processed below may drop the registry's reference to this channel.
    const QSharedPointer<MyChannel> keepAlive = sharedFromThis();

    const QString previousName = beginEvaluation();
    const QStringList parts = function.split(QLatin1String("//"));
    const std::shared_ptr<FormulaEvaluation> evaluation = bindInputs(function, parts);
    const bool ended = runEvaluation(evaluation, progress);
    applyEvaluation(*evaluation, ended, function, parts);
    return finishEvaluation(previousName);
}

std::shared_ptr<FormulaEvaluation> MyChannel::bindInputs(
    const QString& function, const QStringList& parts)
{
    auto evaluation = std::make_shared<FormulaEvaluation>();
    evaluation->expression = parts.first();
    evaluation->expression.replace(QLatin1Char('='), QLatin1Char('_'));
    evaluation->scripts = Definition::getInstance()->getScripts();
    QVector<QSharedPointer<MyIO>> inputs;
    if (DataSource* source = getDataSource()) {
        const QString prefix = validName(source->getName() + QLatin1Char('_'));
        evaluation->prefix = prefix;
        evaluation->time = source->getT();
        const FormulaWords words(parts.first(), evaluation->expression, prefix);
        const auto bind = [&](const QSharedPointer<MyIO>& io) {
            const QString& ioName = io->getName();
            QString t = ioName;
            if (ioName.contains(prefix))
                t.remove(prefix);
            if (t.isEmpty() || indexNames().contains(t) || lastIndexNames().contains(t))
                return false;
            if (!words.uses(ioName, t, function))
                return false;
            const QString name = reserved(t) ? QString() : t;
            const QString prefixed = reserved(prefix + t) ? QString() : prefix + t;
            if (name.isEmpty() && prefixed.isEmpty())
                return false;
            evaluation->inputs.append({ name, prefixed, io, io->getType() });
            return true;
        };
        for (const QSharedPointer<MyIO>& io : source->getIOs(QString())) {
            if (io && bind(io))
                inputs.append(io);
        }
        for (const QSharedPointer<MyChannel>& channel : source->getChannels()) {
            if (channel && channel.data() != this && channel->hasCustomName())
                bind(channel);
        }
    }
    for (const QString& name : indexNames() + lastIndexNames())
        evaluation->boundNames << name << evaluation->prefix + name;
    for (const FormulaEvaluation::Input& input : qAsConst(evaluation->inputs)) {
        for (const QString& name : { input.name, input.prefixed }) {
            if (!name.isEmpty())
                evaluation->boundNames << name;
        }
    }
    evaluation->boundNames << QStringLiteral("res");
    mInputs = inputs;
    return evaluation;
}

bool MyChannel::runEvaluation(const std::shared_ptr<FormulaEvaluation>& evaluation, bool progress)
{
    WorkerRun::Options options;
    options.label = QStringLiteral("Loading");
    options.cancelText = QStringLiteral("Abort");
    options.dialog = progress;
    options.minimumDurationMs = 50;
    options.setUpDialog = [](QProgressDialog& dialog) { dialog.setValue(1); };
    options.pollMs = 1;
    // Cooperative, never QThread::terminate: a thread killed while it holds the interpreter or a
    // lock would leave both unusable.
    options.abort = [](QThread* worker) {
        PythonQt::self()->interrupt(worker);
        VectorCancel::request();
    };
    options.repeatAbort = [](QThread* worker) { PythonQt::self()->interrupt(worker); };
    options.repeatAbortMs = kInterruptRepeatMs;
    // The worker that does not stop goes on alone with its own copies.
    options.giveUpAfterMs = kAbortGraceMs;
    options.threadName = getName();
    options.stackSize = kWorkerStackBytes;
    WorkerRun run(options);
    // The GUI thread never takes the interpreter lock here (not even for a reference to the main
    // module): an evaluation left running may hold it for long.
    return run.run([evaluation] {
        MyChannel::calculate(PythonQt::self()->getMainModule(), *evaluation);
    }) != WorkerRun::Outcome::Abandoned;
}

void MyChannel::applyEvaluation(
    FormulaEvaluation& evaluation, bool ended, const QString& function, const QStringList& parts)
{
    const int status = ended ? evaluation.status : 0;

    if (ended) {
        for (const QString& text : qAsConst(evaluation.errors))
            pythonErr(text);
        if (!evaluation.rejected.isEmpty())
            mError = evaluation.rejected;
        if (!evaluation.failure.isEmpty())
            mError = evaluation.failure;
        mOutOfMemory = evaluation.outOfMemory;
    }

    // An evaluation left running alone still writes its type: only an ended one is read.
    if (ended && !evaluation.type.isEmpty())
        setType(evaluation.type);
    if (!mCustomUnit)
        mAttributes.unit.set(QString());
    settleName(function, parts, evaluation.expression);

    if (status != 0) {
        std::shared_ptr<std::vector<double>> previous;
        {
            QMutexLocker lock(&mMutex);
            previous = std::exchange(
                mValues, std::make_shared<std::vector<double>>(std::move(evaluation.values)));
            samplesChanged();
            if (status == 1) {
                mAttributes.monotone.set(true);
                recompute();
            }
        }
        // Samples that a curve or an export still reads stay with them.
        if (previous.use_count() == 1)
            SampleBuffer::recycle(std::move(*previous));
    }

    if (status != 1) {
        mValid = false;
        if (status == 0) {
            qWarning() << "Thread cancled";
            mError += QLatin1String("Thread cancled");
        } else if (mError.isEmpty()) {
            mError = QStringLiteral("The formula gave no values");
        }
    }
}

void MyChannel::calculate(const PythonQtObjectPtr& module, FormulaEvaluation& evaluation)
{
    try {
        // Declared before the wrappers that point to it, so that it outlives them.
        struct RecycledOnExit
        {
            std::vector<double> values;
            ~RecycledOnExit() { SampleBuffer::recycle(std::move(values)); }
        } timeAxis { evaluation.time ? evaluation.time->getArray() : std::vector<double>() };
        std::vector<double>& time = timeAxis.values;
        const int n = static_cast<int>(time.size());
        // The owner of every wrapper of this evaluation, results of slots included. Deleted
        // under the interpreter lock: Python may own some of them and free them under that lock.
        const auto deleteScope = [](QObject* scope) { PythonQt::self()->deleteObject(scope); };
        const std::unique_ptr<QObject, decltype(deleteScope)> owner(new QObject, deleteScope);
        QObject* scope = owner.get();
        std::vector<double> indexValues = SampleBuffer::reserved(time.size());
        for (int i = 0; i < n; ++i)
            indexValues.push_back(i);
        auto* index = new MyVectorWrapper(std::move(indexValues), &time, IOType::Integer, scope);
        std::size_t longest = time.size();
        QVector<QPair<const FormulaEvaluation::Input*, MyVectorWrapper*>> bound;
        // Copied: a formula may change its inputs' wrappers in place (item assignment), and the
        // samples of the IOs it names must stay as they are.
        for (const FormulaEvaluation::Input& input : qAsConst(evaluation.inputs)) {
            bound.append(
                { &input, new MyVectorWrapper(input.io->getArray(), &time, input.type, scope) });
            longest = std::max(longest, bound.last().second->getValues().size());
        }
        auto* res = new MyVectorWrapper(std::vector<double>(), &time, IOType::Bool, scope);
        // Sizes a formula chooses by a number are bounded by what it was given, and so is what
        // its results hold at once.
        MyVectorWrapper::setInputLength(longest);
        const QScopeGuard resetLength([] { MyVectorWrapper::setInputLength(0); });
        std::size_t inputBytes = 2 * time.size() * sizeof(double);
        for (const auto& input : qAsConst(bound))
            inputBytes += input.second->getValues().size() * sizeof(double);
        MyVectorWrapper::setEvaluationInputs(inputBytes);
        const QScopeGuard resetInputs([] { MyVectorWrapper::clearEvaluationInputs(); });

        QMutex& lock = FormulaEngine::evaluationLock();
        while (!lock.tryLock(10)) {
            if (interrupted())
                return;
        }
        const QScopeGuard unlock([&lock] { lock.unlock(); });
        // An abort of an earlier evaluation that did not stop in time may have left the stop
        // request of the long vector operations set.
        VectorCancel::clear();
        if (interrupted())
            return;

        QThread* thread = QThread::currentThread();
        const QMetaObject::Connection out = QObject::connect(
            PythonQt::self(), &PythonQt::pythonStdOut, [thread](const QString& text) {
                if (QThread::currentThread() == thread)
                    pythonOut(text);
            });
        const QMetaObject::Connection err = QObject::connect(
            PythonQt::self(), &PythonQt::pythonStdErr, [thread, &evaluation](const QString& text) {
                if (QThread::currentThread() == thread)
                    evaluation.errors.append(text);
            });
        const QScopeGuard disconnect([&out, &err] {
            QObject::disconnect(out);
            QObject::disconnect(err);
        });

        PythonQtObjectPtr main = module;
        // Every way out of here unbinds what was bound, before the wrappers go with their owner:
        // a name left bound would let the next evaluation see this one's inputs (or the deleted
        // wrappers of them) instead of "not defined".
        const auto unbind = [&main, &evaluation]() noexcept {
            try {
                for (const QString& name : qAsConst(evaluation.boundNames))
                    main.removeVariable(name);
            } catch (...) {
                // Only memory for a name's bytes can fail here.
            }
        };
        const QScopeGuard unbindOnExit(unbind);
        const QString& prefix = evaluation.prefix;
        for (const QString& name : indexNames()) {
            main.addObject(name, index);
            main.addObject(prefix + name, index);
        }
        for (const QString& name : lastIndexNames()) {
            main.addVariable(name, n - 1);
            main.addVariable(prefix + name, n - 1);
        }
        for (const auto& input : qAsConst(bound)) {
            for (const QString& name : { input.first->name, input.first->prefixed }) {
                if (!name.isEmpty())
                    main.addObject(name, input.second);
            }
        }
        main.addObject(QStringLiteral("res"), res);

        const int memoryErrors = PythonQt::memoryErrors();
        const QVariant verdict =
            FormulaEngine::guard().call(QStringLiteral("prepare"), { evaluation.expression });
        if (verdict.isValid() && verdict.toString().isEmpty()) {
            main.evalFile(QStringLiteral(":definition.py"));
            for (const QString& script : qAsConst(evaluation.scripts))
                main.evalFile(script);
            FormulaEngine::guard().call(QStringLiteral("run"));
        } else if (verdict.isValid()) {
            evaluation.rejected = verdict.toString();
        }
        if (interrupted())
            return;
        if (PythonQt::memoryErrors() != memoryErrors) {
            // Memory ran out (in the interpreter, or a slot's std::bad_alloc): no fault of the
            // formula. The bound inputs go on the way out: they hold what memory there is.
            evaluation.failure = notEnoughMemoryText();
            evaluation.outOfMemory = true;
            evaluation.status = -1;
            return;
        }

        evaluation.type = QString::fromLatin1(toString(res->getType(), IOTypeNames));
        // res goes with scope at the end of this block: its values are moved out, not copied.
        evaluation.values = res->takeValues();
        if (evaluation.values.empty()) {
            evaluation.status = -1;
            return;
        }
        if (evaluation.values.size() == 1 && n > 1)
            evaluation.values.assign(time.size(), evaluation.values.front());
        evaluation.status = 1;
    } catch (const std::bad_alloc&) {
        evaluation.failure = notEnoughMemoryText();
        evaluation.outOfMemory = true;
        evaluation.status = -1;
    } catch (const std::exception& e) {
        evaluation.failure = QString::fromLocal8Bit(e.what());
        evaluation.status = -1;
    } catch (...) {
        evaluation.failure = QStringLiteral("unknown exception");
        evaluation.status = -1;
    }
}

void MyChannel::pythonOut(const QString& text)
{
    qDebug().noquote() << text;
}

void MyChannel::pythonErr(const QString& text)
{
    mError += text;
    static const QRegularExpression errorLine(
        QStringLiteral("Error: .*"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = errorLine.match(mError);
    if (match.hasMatch()) {
        QString line = match.captured(0);
        line.replace(QLatin1String("Error: "), QLatin1String("Message: "));
        mError = line;
    }
}
