// The interpreter layer: overload choice, the number protocol, conversions, errors, guarded
// objects, output, threads and the cooperative interrupt.

#include "PythonQt.h"
#include "Probe.h"
#include "TestSupport.h"
#include "ThreadStarts.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Collects what the interpreter writes, with the thread each piece arrived on.
class Output : public QObject
{
public:
    // Both connections are direct, so onOut and onErr run on whichever thread emits, possibly a
    // worker thread. That is why every access to the lists goes through mMutex, and why outThreads
    // can report the thread that wrote each piece.
    Output()
    {
        connect(
            PythonQt::self(), &PythonQt::pythonStdOut, this, &Output::onOut, Qt::DirectConnection);
        connect(
            PythonQt::self(), &PythonQt::pythonStdErr, this, &Output::onErr, Qt::DirectConnection);
    }

    // Joins the pieces into one string with no separator, so a line split across several writes
    // reads whole. exceptionLine and the per-row checks depend on that.
    QString err() const
    {
        QMutexLocker lock(&mMutex);
        return mErr.join(QString());
    }
    // Returns a copy taken under the lock, so callers can iterate it while a worker thread keeps
    // appending.
    QStringList outPieces() const
    {
        QMutexLocker lock(&mMutex);
        return mOut;
    }
    QList<QThread*> outThreads() const
    {
        QMutexLocker lock(&mMutex);
        return mOutThreads;
    }
    // Clears all three lists under one lock. This keeps mOut and mOutThreads aligned index by
    // index: piece i was written on thread i.
    void clear()
    {
        QMutexLocker lock(&mMutex);
        mOut.clear();
        mErr.clear();
        mOutThreads.clear();
    }

private:
    // Runs on the emitting thread because of the direct connection, so currentThread() here is the
    // thread that wrote this piece. The piece and its thread are appended under the same lock,
    // which keeps their indices matched.
    void onOut(const QString& text)
    {
        QMutexLocker lock(&mMutex);
        mOut.append(text);
        mOutThreads.append(QThread::currentThread());
    }
    // Error output records no thread; tests only compare its text.
    void onErr(const QString& text)
    {
        QMutexLocker lock(&mMutex);
        mErr.append(text);
    }

    // Mutable so that the const getters can lock it.
    mutable QMutex mMutex;
    QStringList mOut;
    QStringList mErr;
    QList<QThread*> mOutThreads;
};

// Members are destroyed in reverse order of declaration: mOutput first, then mModule, then mY and
// mX. The module therefore drops its wrappers of x and y before the two Probes are deleted.
class PythonLayer : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the interpreter and the Probe registration are shared by
    // every test. RedirectStdOut makes Python output arrive through the pythonStdOut and
    // pythonStdErr signals that Output listens to. Registering Probe makes wrapped Probes appear
    // under that type name instead of as plain QObject.
    static void SetUpTestSuite()
    {
        PythonQt::init(PythonQt::IgnoreSiteModule | PythonQt::RedirectStdOut, QByteArray());
        PythonQt::self()->registerClass(&Probe::staticMetaObject);
    }

    void SetUp() override
    {
        // Each test gets a new module with an empty script, so variables bound by one test do not
        // carry over into another.
        mModule = PythonQt::self()->createModuleFromScript(QStringLiteral("layer_test"), QString());
        ASSERT_FALSE(mModule.isNull());
        mModule.addObject(QStringLiteral("x"), mX.get());
        mModule.addObject(QStringLiteral("y"), mY.get());
        // A fresh Output per test starts with empty lists. It connects after the module exists, so
        // only output from this test's evaluations is collected.
        mOutput = std::make_unique<Output>();
    }

    // The last line of the error output that names an exception, "" when there is none.
    QString exceptionLine() const
    {
        // Error text normally ends with a newline, so the last element is empty; it does not match
        // and the scan moves on.
        const QStringList lines = mOutput->err().split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            // Scans from the last line back. A line must begin with letters directly followed by
            // Error, Exception, Interrupt or Exit. A traceback source line such as "    raise
            // ValueError('x')" starts with spaces and is skipped; "ValueError: x" matches.
            // "SystemExit: 3" matches too, but "SyntaxWarning" does not.
            if (QRegularExpression(QStringLiteral("^[A-Za-z]+(Error|Exception|Interrupt|Exit)\\b"))
                    .match(*it)
                    .hasMatch())
                return *it;
        }
        return QString();
    }

    // Neither Probe has a parent, so made() parents each result to its receiver. Every result of x
    // becomes a direct child of x, which the ownership tests count with findChildren.
    std::unique_ptr<Probe> mX = std::make_unique<Probe>(3.0);
    std::unique_ptr<Probe> mY = std::make_unique<Probe>(-2.5);
    PythonQtObjectPtr mModule;
    std::unique_ptr<Output> mOutput;
};


double numberOf(const QVariant& value)
{
    if (QObject* object = value.value<QObject*>()) {
        auto* probe = qobject_cast<Probe*>(object);
        return probe ? probe->value() : std::nan("");
    }
    return value.toDouble();
}

} // namespace

TEST_F(PythonLayer, OperatorsAndOverloadChoice)
{
    // Each row gives an expression, the name of the Probe whose lastCall must show the chosen
    // overload, the expected numeric result, and that overload's recorded name. Worked values:
    // pow(2,x,5) is fmod(2^3, 5) = 3. 6&x is 6 & 3 = 2. x[1.5] is qRound(1.5)*10 + 0.5 = 20.5. ~x
    // is 0 because 3 is nonzero. x+None reaches the Probe* overload with null and gives -1.
    // truncated returns its argument unchanged, so its value shows the int the layer passed in. In
    // (x+x).value(), value() leaves lastCall alone, so the add stays recorded.
    const struct
    {
        const char* expression;
        const char* receiver;
        double value;
        const char* call;
    } rows[] = {
        // x = 3, y = -2.5; the values follow from the slot bodies in closed form.
        { "2+x", "x", 5, "__radd__(int)" },
        { "2.5+x", "x", 5.5, "__radd__(double)" },
        { "x+x", "x", 6, "__add__(const Probe*)" },
        { "x+1", "x", 4, "__add__(int)" },
        { "2-x", "x", -1, "__rsub__(int)" },
        { "x-0.5", "x", 2.5, "__sub__(double)" },
        { "x-1", "x", 2, "__sub__(double)" }, // no int form: int to double in the loose pass
        { "2*x", "x", 6, "__mul__(int)" },
        { "x*2.5", "x", 7.5, "__mul__(double)" },
        { "x*y", "x", -7.5, "__mul__(const Probe*)" },
        { "2/x", "x", 2.0 / 3.0, "__rdiv__(double)" },
        { "x/2", "x", 1.5, "__div__(double)" },
        { "2%x", "x", 2, "__rmod__(double)" },
        { "x%2", "x", 1, "__mod__(double)" },
        { "2**x", "x", 8, "__rpow__(double)" },
        { "x**2", "x", 9, "__pow__(double)" },
        { "pow(x,2,5)", "x", 4, "__pow__(double,double)" },
        { "pow(2,x,5)", "x", 3, "__rpow__(double,double)" },
        { "abs(y)", "y", 2.5, "__abs__()" },
        { "-x", "x", -3, "__sub__()" },
        { "+x", "x", 3, "__add__()" },
        { "~x", "x", 0, "__invert__()" },
        { "x[1.5]", "x", 20.5, "__getitem__(double)" },
        { "x[1]", "x", 10, "__getitem__(uint)" },
        { "x&2.6", "x", 3, "__and__(double)" },
        { "6&x", "x", 2, "__rand__(double)" },
        { "x+None", "x", -1, "__add__(const Probe*)" },
        { "x.truncated(2.7)", "x", 2, "truncated(int)" },
        { "x.truncated(-2.5)", "x", -3, "truncated(int)" },
        { "(x+x).value()", "x", 6, "__add__(const Probe*)" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        Probe* receiver = QLatin1String(row.receiver) == QLatin1String("x") ? mX.get() : mY.get();
        // Cleared so that a row where no slot ran shows an empty lastCall instead of the previous
        // row's.
        receiver->lastCall.clear();
        mOutput->clear();
        // Evaluated as an assignment statement, so the result is read back from the module
        // variable r.
        mModule.evalScript(QStringLiteral("r = ") + QLatin1String(row.expression));
        EXPECT_EQ(mOutput->err(), QString());
        EXPECT_DOUBLE_EQ(numberOf(mModule.getVariable(QStringLiteral("r"))), row.value);
        EXPECT_EQ(receiver->lastCall, QLatin1String(row.call));
    }
}

// With EvalInput the script is evaluated as one expression and its value is returned as a
// QVariant.
TEST_F(PythonLayer, ReturnValues)
{
    const struct
    {
        const char* expression;
        // An invalid QVariant stands for a void slot such as touch(). Each complex number from
        // spectrum() is a complex object in Python but converts back to C++ as a [real, imag]
        // list. child() of x gives a Probe holding 3 * 2 = 6.
        QVariant value;
    } rows[] = {
        { "x.count()", QVariant(3) },
        { "x.isPositive()", QVariant(true) },
        { "y.isPositive()", QVariant(false) },
        { "x.touch()", QVariant() },
        { "x.text('abc')", QVariant(QStringLiteral("abc")) },
        { "x.text(12)", QVariant(QStringLiteral("12")) }, // anything to QString by str()
        { "x.text(None)", QVariant(QStringLiteral("None")) },
        { "x.describe(y)", QVariant(QStringLiteral("-2.5")) },
        { "x.spectrum()",
            QVariant(QVariantList {
                QVariant(QVariantList { 1.0, 2.0 }), QVariant(QVariantList { -0.5, 0.0 }) }) },
        { "[type(v).__name__ for v in x.spectrum()]",
            QVariant(QVariantList { QStringLiteral("complex"), QStringLiteral("complex") }) },
        { "x.child().value()", QVariant(6.0) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        mOutput->clear();
        const QVariant value =
            mModule.evalScript(QLatin1String(row.expression), PythonQtObjectPtr::EvalInput);
        EXPECT_EQ(mOutput->err(), QString());
        EXPECT_EQ(value, row.value);
    }
}

// Each pattern is matched against exceptionLine(), the last line of error output that names an
// exception. The ^ anchors the pattern to the exception name at the start of that line.
TEST_F(PythonLayer, ErrorsBecomePythonExceptions)
{
    const struct
    {
        const char* statement;
        const char* exception;
    } rows[] = {
        { "x < x", "^TypeError: '<' not supported" },
        { "x @ x", "^TypeError: unsupported operand" },
        { "x // 2", "^TypeError: unsupported operand" },
        { "x.describe(None)", "^TypeError: Probe.describe\\(\\): no overload" },
        { "x.value(k=1)", "^TypeError: Probe.value\\(\\) takes no keyword arguments" },
        { "x.truncated('a')", "^TypeError: Probe.truncated\\(\\): no overload" },
        { "x.value(1)", "^TypeError: Probe.value\\(\\): no overload" },
        { "list(x)", "^TypeError: 'Probe' object is not iterable" },
        { "len(x)", "^TypeError: object of type 'Probe' has no len\\(\\)" },
        { "1 in x", "^TypeError: argument of type 'Probe' is not iterable" },
        { "x['a']", "^TypeError: 'Probe' object is not subscriptable with 'str'" },
        { "x.deleteLater()", "^AttributeError: 'Probe' object has no attribute 'deleteLater'" },
        { "x.fail(0)", "^IndexError: std::out_of_range: bad index$" },
        { "x.fail(1)", "^RuntimeError: std::runtime_error: boom$" },
        { "x.fail(2)", "^RuntimeError: std::logic_error: wrong$" },
        { "x.fail(3)", "^MemoryError: std::exception: std::bad_alloc$" },
        { "x.fail(4)", "^RuntimeError: std::exception: std::exception$" },
        { "type(x)()", "^TypeError: cannot create 'Probe' instances" },
        { "1 +", "^SyntaxError" },
        { "raise SystemExit(3)", "^SystemExit: 3$" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        mOutput->clear();
        mModule.evalScript(QLatin1String(row.statement));
        // On a mismatch the whole error output is printed, so the traceback is visible in the
        // failure message.
        EXPECT_TRUE(
            QRegularExpression(QLatin1String(row.exception)).match(exceptionLine()).hasMatch())
            << qPrintable(mOutput->err());
    }
    // Still usable afterwards.
    mOutput->clear();
    // Twenty raised errors in a row must leave the module able to evaluate again.
    EXPECT_EQ(mModule.evalScript(QStringLiteral("1+1"), PythonQtObjectPtr::EvalInput), QVariant(2));
}

TEST_F(PythonLayer, DeletedObjectRaisesRuntimeError)
{
    // No parent, so deleting it is the test's job. d.child() becomes a Qt child of doomed, and the
    // delete below takes c with it.
    auto* doomed = new Probe(1.0);
    mModule.addObject(QStringLiteral("d"), doomed);
    mModule.evalScript(QStringLiteral("f = d.value\nc = d.child()"));
    // Checked before the delete, so a later failure cannot come from the setup script.
    ASSERT_EQ(mOutput->err(), QString());
    delete doomed;
    for (const char* statement :
        { "d.value()", "f()", "d + 1", "-d", "d[0]", "c.value()", "x + d" }) {
        SCOPED_TRACE(statement);
        mOutput->clear();
        mModule.evalScript(QLatin1String(statement));
        EXPECT_TRUE(exceptionLine().startsWith(
            QLatin1String("RuntimeError: underlying C++ object of type Probe has been deleted")))
            << qPrintable(mOutput->err());
    }
}

TEST_F(PythonLayer, ReturnedObjectGoesWithItsWrapper)
{
    mModule.evalScript(QStringLiteral("c = x.child()\nv = c.value()"));
    // child() is parented to x, so x has exactly one Probe child while c is bound.
    EXPECT_EQ(mX->findChildren<Probe*>().size(), 1);
    // Python dropped its last reference: the object is deleted, Qt parent or not.
    mModule.evalScript(QStringLiteral("del c"));
    EXPECT_EQ(mOutput->err(), QString());
    // v was stored as a plain double, so it outlives the deleted object.
    EXPECT_EQ(mModule.getVariable(QStringLiteral("v")), QVariant(6.0));
    EXPECT_TRUE(mX->findChildren<Probe*>().isEmpty());

    // Intermediate results go as the code goes on, not with their owner at the end.
    mModule.evalScript(QStringLiteral("s = x\nfor i in range(1000):\n    s = s + 1.0\n"
                                      "v = s.value()"));
    EXPECT_EQ(mOutput->err(), QString());
    EXPECT_EQ(mModule.getVariable(QStringLiteral("v")), QVariant(1003.0));
    // All thousand results were children of x because made() uses the receiver's parent when it
    // has one. Only the last one, 3 + 1000 = 1003, is still referenced by s.
    EXPECT_EQ(mX->findChildren<Probe*>().size(), 1);
    mModule.evalScript(QStringLiteral("del s"));
    EXPECT_TRUE(mX->findChildren<Probe*>().isEmpty());

    // What C++ takes back is its own: Python no longer frees it.
    mModule.evalScript(QStringLiteral("k = x.child()"));
    // Converting the variable to QObject* is the step that hands ownership back to C++.
    QObject* kept = mModule.getVariable(QStringLiteral("k")).value<QObject*>();
    mModule.evalScript(QStringLiteral("del k"));
    ASSERT_EQ(mX->findChildren<Probe*>().size(), 1);
    // The kept object stays a child of x and is destroyed with x when the fixture's unique_ptr
    // releases it.
    EXPECT_EQ(mX->findChildren<Probe*>().first(), kept);
}

TEST_F(PythonLayer, ResultsOfADeletedOwnerAreGoneForPython)
{
    // The evaluation deletes the owner of all its objects at its end (under the interpreter
    // lock) while Python may still hold results it owns: those wrappers then find their object
    // gone and free nothing twice.
    auto* owner = new QObject;
    mModule.addObject(QStringLiteral("p"), new Probe(1.0, owner));
    mModule.evalScript(QStringLiteral("q = p + 1.0\nv = q.value()"));
    EXPECT_EQ(mModule.getVariable(QStringLiteral("v")), QVariant(2.0));
    // p and q: q was made by p, whose parent is owner, so made() parented q to owner as well.
    EXPECT_EQ(owner->children().size(), 2);
    // Deletes owner and, through Qt parenting, both p and q, while Python still holds wrappers for
    // them.
    PythonQt::self()->deleteObject(owner);
    mModule.evalScript(QStringLiteral("q.value()"));
    EXPECT_TRUE(exceptionLine().startsWith(
        QLatin1String("RuntimeError: underlying C++ object of type Probe has been deleted")))
        << qPrintable(mOutput->err());
    mOutput->clear();
    // Releasing wrappers whose objects are already gone must print nothing.
    mModule.evalScript(QStringLiteral("del q\ndel p"));
    EXPECT_EQ(mOutput->err(), QString());
}

TEST_F(PythonLayer, VariablesAndScripts)
{
    mModule.addVariable(QStringLiteral("n"), QVariant(41));
    mModule.addVariable(QStringLiteral("s"), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(
        mModule.evalScript(QStringLiteral("n + 1"), PythonQtObjectPtr::EvalInput), QVariant(42));
    // len is a builtin, not an attribute of this module, so the call finds nothing. It returns an
    // invalid QVariant and prints the single AttributeError counted below.
    EXPECT_EQ(mModule.call(QStringLiteral("len"), { QStringLiteral("abcd") }), QVariant());
    mModule.evalScript(QStringLiteral("def twice(v):\n    return v * 2\n"));
    EXPECT_EQ(mModule.call(QStringLiteral("twice"), { QVariant(21) }), QVariant(42));
    mModule.removeVariable(QStringLiteral("n"));
    mModule.removeVariable(QStringLiteral("never_bound"));
    EXPECT_EQ(mModule.getVariable(QStringLiteral("n")), QVariant());
    // Only the unbound "len" of this module printed an error; removing unbound names is silent.
    EXPECT_EQ(mOutput->err().count(QStringLiteral("AttributeError")), 1)
        << qPrintable(mOutput->err());

    mOutput->clear();
    // The leading colon makes this a Qt resource path rather than a file on disk.
    mModule.evalFile(QStringLiteral(":resource_script.py"));
    EXPECT_EQ(
        mModule.getVariable(QStringLiteral("from_resource")), QVariant(QStringLiteral("ran")));
    mModule.evalFile(QStringLiteral(":missing.py"));
    EXPECT_TRUE(
        exceptionLine().startsWith(QLatin1String("FileNotFoundError: cannot open :missing.py")));
}

// A file runs in full on every evalFile, as its bytes read then are: changed bytes of the same
// name (of the same length too) run changed; its errors and its compiler's warnings come with
// every run, and tracebacks name the file.
TEST_F(PythonLayer, FilesRunAsTheyReadEveryTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("counting.py"));
    // Truncates on every write, so each evalFile sees only the newest text.
    const auto write = [&path](const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Compares against the text's byte count, so a short write is caught here instead of as a
        // confusing run count later.
        ASSERT_EQ(file.write(text), qint64(qstrlen(text)));
    };
    const auto count = [this](const QString& text) { return mOutput->err().count(text); };
    // Trace of runs: 0, +1, +1 gives 2; +5 gives 7; *10, *10 gives 700; two raising runs each add
    // 1 before the raise, giving 702; the syntax error runs nothing; two runs adding True give
    // 704.
    mModule.addVariable(QStringLiteral("runs"), QVariant(0));

    write("runs = runs + 1\n");
    mModule.evalFile(path);
    mModule.evalFile(path);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(2));
    // "runs = runs + 1\n" and "runs = runs + 5\n" have the same length, so only the content tells
    // them apart.
    write("runs = runs + 5\n");
    mModule.evalFile(path);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(7));
    write("runs = runs * 10\n");
    mModule.evalFile(path);
    mModule.evalFile(path);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(700));
    EXPECT_EQ(mOutput->err(), QString());

    write("runs = runs + 1\nraise ValueError('from the file')\n");
    mModule.evalFile(path);
    mModule.evalFile(path);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(702));
    EXPECT_EQ(count(QStringLiteral("File \"%1\", line 2").arg(path)), 2)
        << qPrintable(mOutput->err());
    EXPECT_EQ(count(QStringLiteral("ValueError: from the file")), 2);

    mOutput->clear();
    // An unclosed parenthesis fails compilation, so nothing in the file runs and runs stays at
    // 702.
    write("runs = (\n");
    mModule.evalFile(path);
    mModule.evalFile(path);
    EXPECT_EQ(count(QStringLiteral("SyntaxError")), 2) << qPrintable(mOutput->err());
    EXPECT_EQ(count(QStringLiteral("File \"%1\", line 1").arg(path)), 2);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(702));

    // "is" with a literal: CPython's compiler warns, and runs the code.
    mOutput->clear();
    mModule.evalScript(QStringLiteral("import warnings\nfilters_before = len(warnings.filters)\n"));
    write("runs = runs + (1 is 1)\n");
    mModule.evalFile(path);
    mModule.evalFile(path);
    EXPECT_EQ(count(QStringLiteral("SyntaxWarning")), 2) << qPrintable(mOutput->err());
    EXPECT_EQ(count(QStringLiteral("%1:1: SyntaxWarning").arg(path)), 2);
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(704));
    // Running a file that warns must not leave extra entries in warnings.filters.
    EXPECT_EQ(mModule.evalScript(QStringLiteral("len(warnings.filters) == filters_before"),
                  PythonQtObjectPtr::EvalInput),
        QVariant(true));
    // Warnings made errors make the compilation fail, every time.
    mOutput->clear();
    // simplefilter inserts its entry at the front of the list, so the pop(0) below removes exactly
    // that entry and restores the earlier count.
    mModule.evalScript(QStringLiteral("warnings.simplefilter('error', SyntaxWarning)\n"));
    mModule.evalFile(path);
    mModule.evalFile(path);
    mModule.evalScript(QStringLiteral("warnings.filters.pop(0)\n"));
    EXPECT_EQ(count(QStringLiteral("SyntaxError")), 2) << qPrintable(mOutput->err());
    EXPECT_EQ(mModule.getVariable(QStringLiteral("runs")), QVariant(704));
    EXPECT_EQ(mModule.evalScript(QStringLiteral("len(warnings.filters) == filters_before"),
                  PythonQtObjectPtr::EvalInput),
        QVariant(true));
}

// A registration re-reads the signatures and the types: a slot fetched before it, called after,
// takes objects of the new class; objects wrapped after it appear under its name.
TEST_F(PythonLayer, RegistrationReachesSlotsFetchedBefore)
{
    // Registration is process-wide, so a repeated run in the same process, such as under
    // --gtest_repeat, would find LateTarget already registered and could not observe the refusal.
    static bool ran = false;
    if (ran)
        GTEST_SKIP() << "the class stays registered for the rest of the process";
    ran = true;
    LateCaller caller;
    LateTarget before;
    before.setObjectName(QStringLiteral("before"));
    LateTarget after;
    after.setObjectName(QStringLiteral("after"));
    mModule.addObject(QStringLiteral("caller"), &caller);
    mModule.addObject(QStringLiteral("target"), &before);
    // take is fetched while LateTarget is still unknown. The call is expected to raise TypeError,
    // and the target wraps as plain QObject.
    mModule.evalScript(QStringLiteral("take = caller.take\nname_before = type(target).__name__\n"
                                      "try:\n    take(target)\n    refused = False\n"
                                      "except TypeError:\n    refused = True\n"));
    EXPECT_EQ(mOutput->err(), QString());
    EXPECT_EQ(mModule.getVariable(QStringLiteral("refused")), QVariant(true));
    EXPECT_EQ(
        mModule.getVariable(QStringLiteral("name_before")), QVariant(QStringLiteral("QObject")));

    PythonQt::self()->registerClass(&LateTarget::staticMetaObject);
    mModule.addObject(QStringLiteral("later"), &after);
    // take(target) now accepts an object that was wrapped before the registration. A null argument
    // reaches the slot as nullptr, which gives "null".
    mModule.evalScript(QStringLiteral("taken = [take(target), take(later), caller.take(None)]\n"
                                      "name_after = type(later).__name__\n"));
    EXPECT_EQ(mOutput->err(), QString());
    EXPECT_EQ(mModule.getVariable(QStringLiteral("taken")),
        QVariant(QVariantList {
            QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("null") }));
    EXPECT_EQ(
        mModule.getVariable(QStringLiteral("name_after")), QVariant(QStringLiteral("LateTarget")));
}

TEST_F(PythonLayer, InterpreterSetUp)
{
    // No signal handler of the interpreter's: Ctrl+C stays the program's business.
    struct sigaction action = {};
    // A null new action only reads the current disposition.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);

    PythonQtObjectPtr main = PythonQt::self()->getMainModule();
    // sys.argv holds one empty string, and 'site' is absent because init passed IgnoreSiteModule.
    main.evalScript(QStringLiteral(
        "import sys, layer_path_module\n"
        "setup = [sys.argv, 'site' in sys.modules, sys.executable, layer_path_module.VALUE]\n"));
    EXPECT_EQ(mOutput->err(), QString());
    EXPECT_EQ(main.getVariable(QStringLiteral("setup")),
        QVariant(QVariantList { QVariant(QVariantList { QString() }), false,
            QStringLiteral("/usr/bin/python3.11"), 42 }));
    // The main module persists.
    EXPECT_EQ(
        PythonQt::self()->getMainModule().getVariable(QStringLiteral("setup")).toList().size(), 4);
    // The main module is shared across tests, so the variable is removed to keep it from showing
    // up later.
    main.removeVariable(QStringLiteral("setup"));
}

TEST_F(PythonLayer, OutputOncePerWriteOnTheWritingThread)
{
    // print writes 'a', its separator, 'b' and its end string as four separate writes, and each
    // write arrives as one piece.
    mModule.evalScript(QStringLiteral("print('a', 'b')"));
    EXPECT_EQ(mOutput->outPieces(),
        (QStringList {
            QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b"), QStringLiteral("\n") }));

    mOutput->clear();
    std::unique_ptr<QThread> worker(QThread::create(
        [this] { mModule.evalScript(QStringLiteral("w = x.value() * 2\nprint('from worker')")); }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(mOutput->err(), QString());
    EXPECT_EQ(mModule.getVariable(QStringLiteral("w")), QVariant(6.0));
    ASSERT_FALSE(mOutput->outThreads().isEmpty());
    // Every piece must come from the worker, not be handed over to the test's thread.
    for (QThread* thread : mOutput->outThreads())
        EXPECT_EQ(thread, worker.get());
}

TEST_F(PythonLayer, InterruptEndsAnEndlessLoop)
{
    std::unique_ptr<QThread> worker(QThread::create([this] {
        // started is set before the loop begins, so the main thread can tell when the loop is
        // running.
        mModule.evalScript(QStringLiteral("started = True\nwhile True:\n    pass\n"));
        // Refused: the thread was interrupted.
        mModule.evalScript(QStringLiteral("after = True"));
    }));
    worker->start();
    // Polls the variable while processing events, for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(mModule.getVariable(QStringLiteral("started")).toBool(), 60000);
    PythonQt::self()->interrupt(worker.get());
    ASSERT_TRUE(worker->wait(60000));
    // An interrupt is no error: nothing printed.
    EXPECT_EQ(mOutput->err(), QString());
    // after stays unbound because the second evaluation on the interrupted thread never ran.
    EXPECT_EQ(mModule.getVariable(QStringLiteral("after")), QVariant());
    // Other threads go on.
    EXPECT_EQ(mModule.evalScript(QStringLiteral("1+1"), PythonQtObjectPtr::EvalInput), QVariant(2));
}

// Run as a child by the test below, in a process whose interrupts have not yet started their
// delivering thread: the first interrupt finds no thread to start, the second one must start it.
TEST_F(PythonLayer, DISABLED_RepeatedInterruptAfterARefusedThreadStart)
{
    std::unique_ptr<QThread> worker(QThread::create([this] {
        mModule.evalScript(QStringLiteral("started = True\nwhile True:\n    pass\n"));
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(mModule.getVariable(QStringLiteral("started")).toBool(), 60000);
    {
        // The limit lives only inside this block, so the second interrupt below runs without it.
        const ThreadStarts::Limit none(0);
        PythonQt::self()->interrupt(worker.get());
        ASSERT_GT(none.refused(), 0) << "the first interrupt started its thread";
    }
    // wait(0) returns at once; false means the loop is still running.
    EXPECT_FALSE(worker->wait(0)) << "an interrupt was delivered without a thread";
    PythonQt::self()->interrupt(worker.get());
    // The bound ends a loop that nothing stops; an interrupt that arrives ends it at once.
    EXPECT_TRUE(worker->wait(60000)) << "the repeated interrupt was not delivered";
    if (worker->isRunning()) {
        // Leave no thread in an endless loop behind: end the child here.
        std::fflush(nullptr);
        // _Exit ends the child without destructors or joining the looping thread. Exit code 3
        // makes the parent's exit-code check fail, and the flush first saves the gtest output
        // already written.
        std::_Exit(3);
    }
}

TEST(PythonLayerProcess, ARepeatedInterruptIsDeliveredAfterAThreadStartFailed)
{
    int exitCode = -1;
    // Runs the disabled test above in a separate process, whose interrupt delivery has not started
    // yet. Success needs both exit code 0 and gtest's line reporting one passed test.
    const QByteArray out = runChild(
        QStringLiteral("PythonLayer.DISABLED_RepeatedInterruptAfterARefusedThreadStart"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

TEST_F(PythonLayer, InterruptReachesALongSlot)
{
    std::unique_ptr<QThread> worker(QThread::create([this] {
        // spin() loops in C++ until its thread's interruption flag is set. The Python loop after
        // it must then end as well before the worker thread can finish.
        mModule.evalScript(QStringLiteral("started = True\nn = x.spin()\nwhile True:\n    pass\n"));
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(mModule.getVariable(QStringLiteral("started")).toBool(), 60000);
    PythonQt::self()->interrupt(worker.get());
    ASSERT_TRUE(worker->wait(60000));
    // Ending the slot and the loop through the interrupt must print nothing.
    EXPECT_EQ(mOutput->err(), QString());
}
