#pragma once

// The embedded interpreter as the system uses it: one CPython interpreter per process, started
// once and never finalised, with one persistent main module in which formulas, the alias table
// and the user's scripts run. QObjects handed to it are reached from Python by their public
// slots, called by name through the meta-object; Python's operators on such objects call the
// slots named __add__, __radd__, ... of the object's class.
//
// Threading: every function here may be called from any thread once init() has run; each takes
// the interpreter lock for its own duration (the thread that runs init() releases it before
// init() returns), except interrupt(), which never waits for it.
//
// Ownership: Python never owns an object handed to it (addObject, addVariable). An object that
// a slot returns belongs to its Python wrapper and is deleted when Python lets go of it, unless
// it is gone already or C++ took it back (getVariable, evalScript, call return it to the caller,
// who owns it from then on); slots that return pointers therefore return new objects. Standard
// output and standard error of Python code arrive as the signals pythonStdOut and pythonStdErr,
// emitted once per write() call on the thread that wrote. Errors of Python code are printed to that
// standard error and never thrown into C++.
//
// This header pulls in no Python header: it is included by code built with Qt's keywords.

#include <QObject>
#include <QString>
#include <QVariant>

class QThread;

// Built into the data library, which offers the layer to the program and the tests.
#define PYTHONQT_EXPORT Q_DECL_EXPORT

// A reference to a Python object, normally a module. Copies share the object. A null pointer
// (before init(), or a failed lookup) ignores every operation.
class PYTHONQT_EXPORT PythonQtObjectPtr
{
public:
    // Start symbols of evalScript, CPython's values.
    enum StartSymbol
    {
        SingleInput = 256,
        FileInput = 257,
        EvalInput = 258
    };

    PythonQtObjectPtr() = default;
    PythonQtObjectPtr(const PythonQtObjectPtr& other);
    PythonQtObjectPtr(PythonQtObjectPtr&& other) noexcept;
    PythonQtObjectPtr& operator=(const PythonQtObjectPtr& other);
    PythonQtObjectPtr& operator=(PythonQtObjectPtr&& other) noexcept;
    ~PythonQtObjectPtr();

    bool isNull() const { return mObject == nullptr; }

    // Binds name to object. Python never owns object: a call on it after it is deleted raises
    // RuntimeError in Python.
    void addObject(const QString& name, QObject* object);
    // Binds name to the Python form of value (None, bool, int, float, str, list, QObject*).
    void addVariable(const QString& name, const QVariant& value);
    // Silent when name is not bound.
    void removeVariable(const QString& name);
    // The value bound to name converted back (QObject* for wrapped objects, a QVariantList of
    // real and imaginary part for a complex number); invalid when unbound or not convertible.
    QVariant getVariable(const QString& name) const;

    // Runs script; with EvalInput returns the value of the expression. Refused (nothing runs)
    // on a thread whose interruption was requested.
    QVariant evalScript(const QString& script, int start = FileInput);
    // Runs the file read through QFile, so Qt resource paths (":name.py") work.
    void evalFile(const QString& fileName);
    // Calls the callable bound to name with args; returns its result converted as getVariable.
    QVariant call(const QString& name, const QVariantList& args = QVariantList());

private:
    friend class PythonQt;
    // Takes over a new reference.
    explicit PythonQtObjectPtr(void* object);
    void reset();

    void* mObject = nullptr;
};

class PYTHONQT_EXPORT PythonQt : public QObject
{
    Q_OBJECT

public:
    enum InitFlags
    {
        RedirectStdOut = 1,
        IgnoreSiteModule = 2
    };

    // Starts the interpreter (once per process; later calls do nothing): no site module (it is
    // never imported, whatever flags say), PYTHONPATH honoured, sys.argv [''], no signal
    // handlers, sys.executable /usr/bin/python3.11. With RedirectStdOut, sys.stdout and
    // sys.stderr become the two signals. moduleName is accepted for the callers' sake; the layer
    // needs no module of its own.
    static void init(
        int flags = IgnoreSiteModule | RedirectStdOut, const QByteArray& moduleName = QByteArray());
    // Null before init().
    static PythonQt* self();

    PythonQtObjectPtr getMainModule();
    // A new module named name (not entered in sys.modules) in which script has run.
    PythonQtObjectPtr createModuleFromScript(const QString& name, const QString& script);

    // Makes the class of metaObject known: its pointers and references may then be slot
    // parameters and return values, and its objects appear in Python under its class name.
    // The remaining parameters are accepted for the callers' sake: every wrapped class gets the
    // whole number protocol.
    void registerClass(const QMetaObject* metaObject, const char* package = nullptr,
        void* wrapperCreator = nullptr, void* shell = nullptr, void* module = nullptr,
        int typeSlots = 0);

    // Cooperative interrupt of thread: requests its interruption (QThread::isInterruptionRequested,
    // which long slots poll) and raises KeyboardInterrupt in the Python code it runs, at its
    // next bytecode once the interpreter lock is free: a helper thread waits for the lock, the
    // caller returns at once. Errors on an interrupted thread are not printed; further
    // evalScript, evalFile and call on that thread are refused. Safe to repeat; any thread.
    void interrupt(QThread* thread);
    // The MemoryErrors that evalScript, evalFile and call printed on the calling thread so far:
    // memory that ran out, which the caller may want to tell from an error of the code.
    static int memoryErrors();
    // Deletes object (and its children) with the interpreter lock held: Python code on another
    // thread may own one of the children through a slot's result and free it only under that
    // lock.
    void deleteObject(QObject* object);

signals:
    void pythonStdOut(const QString& text);
    void pythonStdErr(const QString& text);

private:
    PythonQt();
    ~PythonQt() override;
};
