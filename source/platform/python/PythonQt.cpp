// The interpreter layer on CPython 3.11 through pybind11. Python.h comes first: Qt's "slots"
// macro would otherwise rewrite a member of CPython's headers.
#include <pybind11/embed.h>

#include "PythonQt.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

// From here on PyType_Spec's member is reached by position only: the macro is defined again.
#undef slots

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCOPELIX_CLANG_ASAN 1
#endif
#endif
#ifndef SCOPELIX_CLANG_ASAN
#define SCOPELIX_CLANG_ASAN 0
#endif

namespace py = pybind11;

namespace {

PythonQt* sSelf = nullptr;

// The interpreter lock for one scope, from any thread.
class Gil
{
public:
    Gil()
        : mState(PyGILState_Ensure())
    {
    }
    ~Gil() { PyGILState_Release(mState); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

private:
    PyGILState_STATE mState;
};

// ---------------------------------------------------------------------------------------------
// How a C++ type of a slot signature crosses into Python and back.

enum class Kind
{
    Unsupported,
    Void,
    Double,
    Int,
    UInt,
    Bool,
    String,
    Pointer, // T* of a registered class: a wrapper, or None as null
    Reference, // const T& of a registered class: a live wrapper only
    ComplexVector
};

struct TypeInfo
{
    Kind kind = Kind::Unsupported;
    const QMetaObject* meta = nullptr;
};

struct SlotInfo
{
    int index = -1;
    TypeInfo result;
    QVector<TypeInfo> params;
};

using SlotTable = QHash<QByteArray, QVector<SlotInfo>>;

// Everything the layer keeps; touched only with the interpreter lock held. Never destroyed: the
// interpreter it describes is never finalised either.
struct Registry
{
    QHash<QByteArray, const QMetaObject*> classes;
    QHash<const QMetaObject*, PyObject*> types;
    // CPython 3.11 keeps PyType_Spec::name as the type's tp_name: these texts live as long.
    QHash<const QMetaObject*, QByteArray> typeNames;
    QHash<const QMetaObject*, SlotTable> slotTables;
    // The type of the wrappers of each class met, by the class's meta-object.
    QHash<const QMetaObject*, PyTypeObject*> wrapperTypes;
    // Counts the clearings of slotTables and wrapperTypes: a bound slot whose overloads were
    // read under another count reads them again.
    quint64 generation = 0;
    // Threads inside a layer call: their Python thread id and nesting depth, for interrupt().
    QHash<QThread*, QPair<unsigned long, int>> running;
    // Code objects of the files evalFile ran, by file name, with the bytes they were compiled
    // from (one reference each; an entry is replaced, and its code released, when the bytes
    // differ).
    QHash<QByteArray, QPair<QByteArray, PyObject*>> compiledFiles;
    PyObject* boundSlotType = nullptr;
    PyObject* streamType = nullptr;
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

struct WrapperObject
{
    PyObject_HEAD QPointer<QObject> object;
    // Set for what a slot returned: the object goes when its wrapper goes.
    bool owned;
};

struct BoundSlotObject
{
    PyObject_HEAD PyObject* self;
    QByteArray name;
    // The overloads of name in the class of self's object, as read under generation.
    QVector<SlotInfo> overloads;
    quint64 generation;
};

struct StreamObject
{
    PyObject_HEAD int error;
};

void wrapperDealloc(PyObject* self);

bool isWrapper(PyObject* object)
{
    return Py_TYPE(object)->tp_dealloc == &wrapperDealloc;
}

QObject* wrappedObject(PyObject* object)
{
    return reinterpret_cast<WrapperObject*>(object)->object.data();
}

void setDeletedError(PyObject* wrapper)
{
    PyErr_Format(PyExc_RuntimeError, "underlying C++ object of type %s has been deleted",
        Py_TYPE(wrapper)->tp_name);
}

// Registers this thread as running Python for the scope (the interpreter lock is held).
class CallScope
{
public:
    CallScope()
        : mThread(QThread::currentThread())
    {
        auto& entry = registry().running[mThread];
        entry.first = PyThread_get_thread_ident();
        ++entry.second;
    }
    ~CallScope()
    {
        auto it = registry().running.find(mThread);
        if (it != registry().running.end() && --it->second <= 0)
            registry().running.erase(it);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    QThread* mThread;
};

bool interruptionRequested()
{
    QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

// The MemoryErrors printed on this thread so far.
thread_local int tMemoryErrors = 0;

// Prints the pending Python error to sys.stderr. On an interrupted thread nothing is printed:
// the interrupt and whatever a slot threw because it was asked to stop are no errors of the code.
// Never lets an error escape: a broken sys.stderr loses the text, nothing else.
void printPendingError()
{
    if (!PyErr_Occurred())
        return;
    if (interruptionRequested()) {
        PyErr_Clear();
        return;
    }
    if (PyErr_ExceptionMatches(PyExc_MemoryError))
        ++tMemoryErrors;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value)
        PyException_SetTraceback(value, traceback);
    // Not PyErr_Print: it ends the process on SystemExit and keeps the error in sys.last_value.
    PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

// ---------------------------------------------------------------------------------------------
// Types of slot signatures.

TypeInfo resolveType(QByteArray name)
{
    static const QHash<QByteArray, Kind> plainTypes {
        { QByteArray(), Kind::Void },
        { "void", Kind::Void },
        { "double", Kind::Double },
        { "int", Kind::Int },
        { "uint", Kind::UInt },
        { "unsigned int", Kind::UInt },
        { "bool", Kind::Bool },
        { "QString", Kind::String },
        { QMetaObject::normalizedType("QVector<std::complex<double>>"), Kind::ComplexVector },
    };
    TypeInfo info;
    const auto plain = plainTypes.constFind(name);
    if (plain != plainTypes.constEnd()) {
        info.kind = *plain;
        return info;
    }
    const bool pointer = name.endsWith('*');
    if (pointer)
        name.chop(1);
    if (name.startsWith("const "))
        name.remove(0, 6);
    const QMetaObject* meta = registry().classes.value(name);
    if (meta) {
        info.kind = pointer ? Kind::Pointer : Kind::Reference;
        info.meta = meta;
    }
    return info;
}

const SlotTable& slotTable(const QMetaObject* meta)
{
    auto it = registry().slotTables.find(meta);
    if (it != registry().slotTables.end())
        return *it;
    SlotTable table;
    // QObject's own slots (deleteLater) stay out of reach: a script must not delete what C++
    // owns behind its back.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Public)
            continue;
        SlotInfo info;
        info.index = i;
        info.result = resolveType(method.typeName());
        for (const QByteArray& parameter : method.parameterTypes())
            info.params.append(resolveType(parameter));
        table[method.name()].append(info);
    }
    return *registry().slotTables.insert(meta, table);
}

// ---------------------------------------------------------------------------------------------
// Values between Python and a meta call.

struct Value
{
    double d = 0;
    int i = 0;
    uint u = 0;
    bool b = false;
    QString s;
    void* p = nullptr;
    QVector<std::complex<double>> c;

    void* address(Kind kind)
    {
        switch (kind) {
        case Kind::Double:
            return &d;
        case Kind::Int:
            return &i;
        case Kind::UInt:
            return &u;
        case Kind::Bool:
            return &b;
        case Kind::String:
            return &s;
        case Kind::Pointer:
            return &p;
        case Kind::Reference:
            // A reference parameter is read through the pointer to the object itself.
            return p;
        case Kind::ComplexVector:
            return &c;
        case Kind::Void:
        case Kind::Unsupported:
            break;
        }
        return nullptr;
    }
};

enum class Match
{
    Yes,
    No,
    Error
};

enum class Pass
{
    Strict,
    Loose
};

bool integralInRange(double value, double lowest, double highest)
{
    return std::isfinite(value) && value >= lowest && value <= highest;
}

Match fromLong(PyObject* arg, Kind kind, Value& out)
{
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(arg, &overflow);
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return Match::No;
    }
    if (overflow)
        return Match::No;
    if (kind == Kind::Int) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return Match::No;
        out.i = static_cast<int>(v);
    } else {
        if (v < 0 || v > static_cast<long long>(std::numeric_limits<uint>::max()))
            return Match::No;
        out.u = static_cast<uint>(v);
    }
    return Match::Yes;
}

Match convertArgument(PyObject* arg, const TypeInfo& type, Pass pass, Value& out)
{
    const bool loose = pass == Pass::Loose;
    switch (type.kind) {
    case Kind::Double:
        if (PyFloat_Check(arg)) {
            out.d = PyFloat_AS_DOUBLE(arg);
            return Match::Yes;
        }
        if (loose && PyLong_Check(arg)) {
            out.d = PyLong_AsDouble(arg);
            if (out.d == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                return Match::No;
            }
            return Match::Yes;
        }
        return Match::No;
    case Kind::Int:
    case Kind::UInt:
        if (PyLong_Check(arg))
            return fromLong(arg, type.kind, out);
        if (loose && PyFloat_Check(arg)) {
            const double v = std::floor(PyFloat_AS_DOUBLE(arg));
            if (type.kind == Kind::Int) {
                if (!integralInRange(
                        v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                    return Match::No;
                out.i = static_cast<int>(v);
            } else {
                if (!integralInRange(v, 0, std::numeric_limits<uint>::max()))
                    return Match::No;
                out.u = static_cast<uint>(v);
            }
            return Match::Yes;
        }
        return Match::No;
    case Kind::Bool:
        if (PyBool_Check(arg)) {
            out.b = arg == Py_True;
            return Match::Yes;
        }
        if (loose && PyLong_Check(arg)) {
            out.b = PyObject_IsTrue(arg) == 1;
            return Match::Yes;
        }
        return Match::No;
    case Kind::String: {
        if (!PyUnicode_Check(arg) && !loose)
            return Match::No;
        PyObject* text = PyUnicode_Check(arg) ? (Py_INCREF(arg), arg) : PyObject_Str(arg);
        if (!text)
            return Match::Error;
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
        if (!utf8) {
            Py_DECREF(text);
            return Match::Error;
        }
        out.s = QString::fromUtf8(utf8, static_cast<int>(size));
        Py_DECREF(text);
        return Match::Yes;
    }
    case Kind::Pointer:
    case Kind::Reference:
        if (arg == Py_None) {
            if (type.kind == Kind::Pointer && loose) {
                out.p = nullptr;
                return Match::Yes;
            }
            return Match::No;
        }
        if (isWrapper(arg)) {
            QObject* object = wrappedObject(arg);
            if (!object) {
                setDeletedError(arg);
                return Match::Error;
            }
            if (!object->metaObject()->inherits(type.meta))
                return Match::No;
            // moc makes QObject the first base of every class it handles: the addresses agree.
            out.p = object;
            return Match::Yes;
        }
        return Match::No;
    case Kind::Void:
    case Kind::ComplexVector:
    case Kind::Unsupported:
        break;
    }
    return Match::No;
}

PyObject* wrap(QObject* object, bool owned = false);

PyObject* toPython(Value& value, const TypeInfo& type)
{
    switch (type.kind) {
    case Kind::Void:
        Py_RETURN_NONE;
    case Kind::Double:
        return PyFloat_FromDouble(value.d);
    case Kind::Int:
        return PyLong_FromLong(value.i);
    case Kind::UInt:
        return PyLong_FromUnsignedLong(value.u);
    case Kind::Bool:
        return PyBool_FromLong(value.b);
    case Kind::String: {
        const QByteArray utf8 = value.s.toUtf8();
        return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
    }
    case Kind::Pointer:
        // A slot's result belongs to Python: a long formula frees its intermediate results as it
        // goes instead of keeping every one of them until the end.
        return wrap(static_cast<QObject*>(value.p), true);
    case Kind::ComplexVector: {
        PyObject* list = PyList_New(value.c.size());
        if (!list)
            return nullptr;
        for (int i = 0; i < value.c.size(); ++i) {
            PyObject* item = PyComplex_FromDoubles(value.c[i].real(), value.c[i].imag());
            if (!item) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, i, item);
        }
        return list;
    }
    case Kind::Reference:
    case Kind::Unsupported:
        break;
    }
    PyErr_SetString(PyExc_TypeError, "slot returns a type the interpreter cannot represent");
    return nullptr;
}

using Values = QVarLengthArray<Value, 4>;

// slot lies in a vector of which the caller holds a copy: registerClass may clear the tables
// while the lock is released.
PyObject* invoke(QObject* object, const SlotInfo& slot, Values& values)
{
    Value result;
    QVarLengthArray<void*, 8> argv(values.size() + 1);
    argv[0] = result.address(slot.result.kind);
    for (int i = 0; i < values.size(); ++i)
        argv[i + 1] = values[i].address(slot.params[i].kind);

    PyObject* errorType = nullptr;
    std::string errorText;
    // Without the lock while C++ runs: an interrupt (and any other thread) can take it meanwhile.
    Py_BEGIN_ALLOW_THREADS
    try {
        QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, slot.index, argv.data());
    } catch (const std::out_of_range& e) {
        errorType = PyExc_IndexError;
        errorText = std::string("std::out_of_range: ") + e.what();
    } catch (const std::runtime_error& e) {
        errorType = PyExc_RuntimeError;
        errorText = std::string("std::runtime_error: ") + e.what();
    } catch (const std::logic_error& e) {
        errorType = PyExc_RuntimeError;
        errorText = std::string("std::logic_error: ") + e.what();
    } catch (const std::bad_alloc& e) {
        errorType = PyExc_MemoryError;
        errorText = std::string("std::exception: ") + e.what();
    } catch (const std::exception& e) {
        errorType = PyExc_RuntimeError;
        errorText = std::string("std::exception: ") + e.what();
    } catch (...) {
        errorType = PyExc_RuntimeError;
        errorText = "unknown C++ exception";
    }
    Py_END_ALLOW_THREADS;
    if (errorType) {
        PyErr_SetString(errorType, errorText.c_str());
        return nullptr;
    }
    return toPython(result, slot.result);
}

QByteArray argumentTypes(PyObject* args)
{
    QByteArray text;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        if (i)
            text += ", ";
        text += Py_TYPE(PyTuple_GET_ITEM(args, i))->tp_name;
    }
    return text;
}

// Calls the slot name of object, wrapped by self, with args (a tuple): of its overloads, the
// first, in declaration order, that takes the arguments without conversion, else the first that
// takes them with the loose conversions. With forOperator, no matching overload gives
// NotImplemented instead of TypeError. overloads is a copy: registerClass may clear the tables
// while Python code or the slot runs.
PyObject* callOverloads(PyObject* self, QObject* object, const QVector<SlotInfo> overloads,
    const QByteArray& name, PyObject* args, bool forOperator)
{
    try {
        const Py_ssize_t count = PyTuple_GET_SIZE(args);
        for (Pass pass : { Pass::Strict, Pass::Loose }) {
            for (const SlotInfo& slot : overloads) {
                if (slot.params.size() != count || slot.result.kind == Kind::Unsupported
                    || slot.result.kind == Kind::Reference)
                    continue;
                Values values(static_cast<int>(count));
                Match match = Match::Yes;
                for (int i = 0; i < count && match == Match::Yes; ++i)
                    match =
                        convertArgument(PyTuple_GET_ITEM(args, i), slot.params[i], pass, values[i]);
                if (match == Match::Error)
                    return nullptr;
                if (match == Match::Yes)
                    return invoke(object, slot, values);
            }
        }
        if (forOperator)
            Py_RETURN_NOTIMPLEMENTED;
        PyErr_Format(PyExc_TypeError, "%s.%s(): no overload takes the arguments (%s)",
            Py_TYPE(self)->tp_name, name.constData(), argumentTypes(args).constData());
        return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

// The overloads of name in the class of object; none when it has no such slot.
QVector<SlotInfo> overloadsOf(QObject* object, const QByteArray& name)
{
    const SlotTable& table = slotTable(object->metaObject());
    const auto found = table.constFind(name);
    return found != table.constEnd() ? *found : QVector<SlotInfo>();
}

// callOverloads with the overloads of name in the class of the object wrapped by self.
PyObject* callSlot(PyObject* self, const QByteArray& name, PyObject* args, bool forOperator)
{
    QObject* object = wrappedObject(self);
    if (!object) {
        setDeletedError(self);
        return nullptr;
    }
    QVector<SlotInfo> overloads;
    try {
        overloads = overloadsOf(object, name);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
    return callOverloads(self, object, std::move(overloads), name, args, forOperator);
}

PyObject* callSlotWith(
    PyObject* self, const char* name, std::initializer_list<PyObject*> items, bool forOperator)
{
    PyObject* args = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
    if (!args)
        return nullptr;
    Py_ssize_t i = 0;
    for (PyObject* item : items) {
        Py_INCREF(item);
        PyTuple_SET_ITEM(args, i++, item);
    }
    PyObject* result =
        callSlot(self, QByteArray::fromRawData(name, int(qstrlen(name))), args, forOperator);
    Py_DECREF(args);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The number protocol, on the type itself: Python looks operators up there, never through
// __getattr__.

PyObject* binaryOperator(PyObject* a, PyObject* b, const char* name, const char* reflected)
{
    if (isWrapper(a)) {
        PyObject* result = callSlotWith(a, name, { b }, true);
        if (result != Py_NotImplemented)
            return result;
        Py_DECREF(result);
    }
    if (isWrapper(b))
        return callSlotWith(b, reflected, { a }, true);
    Py_RETURN_NOTIMPLEMENTED;
}

PyObject* unaryOperator(PyObject* a, const char* name, const char* symbol)
{
    PyObject* result = callSlotWith(a, name, {}, true);
    if (result == Py_NotImplemented) {
        Py_DECREF(result);
        PyErr_Format(PyExc_TypeError, "bad operand type for %s: '%s'", symbol, Py_TYPE(a)->tp_name);
        return nullptr;
    }
    return result;
}

// The slot names, as template arguments of the operator functions below.
constexpr char kAdd[] = "__add__";
constexpr char kRadd[] = "__radd__";
constexpr char kSub[] = "__sub__";
constexpr char kRsub[] = "__rsub__";
constexpr char kMul[] = "__mul__";
constexpr char kDiv[] = "__div__";
constexpr char kRdiv[] = "__rdiv__";
constexpr char kMod[] = "__mod__";
constexpr char kRmod[] = "__rmod__";
constexpr char kAnd[] = "__and__";
constexpr char kRand[] = "__rand__";
constexpr char kOr[] = "__or__";
constexpr char kRor[] = "__ror__";
constexpr char kXor[] = "__xor__";
constexpr char kRxor[] = "__rxor__";
constexpr char kInvert[] = "__invert__";
constexpr char kAbs[] = "__abs__";

template <const char* Name, const char* Reflected> PyObject* nbBinary(PyObject* a, PyObject* b)
{
    return binaryOperator(a, b, Name, Reflected);
}

template <const char* Name> PyObject* nbUnary(PyObject* a)
{
    // -x and +x call __sub__ and __add__ without an operand.
    const char* symbol = Name == kSub ? "unary -"
        : Name == kAdd                ? "unary +"
        : Name == kInvert             ? "unary ~"
                                      : "abs()";
    return unaryOperator(a, Name, symbol);
}

// pow(x, y, m) and pow(2, x, m) as well: CPython's own slot wrappers never pass a modulus to
// __rpow__.
PyObject* nbPower(PyObject* a, PyObject* b, PyObject* modulus)
{
    if (modulus == Py_None)
        return binaryOperator(a, b, "__pow__", "__rpow__");
    if (isWrapper(a)) {
        PyObject* result = callSlotWith(a, "__pow__", { b, modulus }, true);
        if (result != Py_NotImplemented)
            return result;
        Py_DECREF(result);
    }
    if (isWrapper(b))
        return callSlotWith(b, "__rpow__", { a, modulus }, true);
    Py_RETURN_NOTIMPLEMENTED;
}

PyObject* mpSubscript(PyObject* a, PyObject* key)
{
    PyObject* result = callSlotWith(a, "__getitem__", { key }, true);
    if (result == Py_NotImplemented) {
        Py_DECREF(result);
        PyErr_Format(PyExc_TypeError, "'%s' object is not subscriptable with '%s'",
            Py_TYPE(a)->tp_name, Py_TYPE(key)->tp_name);
        return nullptr;
    }
    return result;
}

void wrapperDealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    QObject* owned = wrapper->owned ? wrapper->object.data() : nullptr;
    wrapper->object.~QPointer<QObject>();
    type->tp_free(self);
    Py_DECREF(type);
    // With the interpreter lock held, as PythonQt::deleteObject deletes: never both at once.
    delete owned;
}

// name, overloads and the generation they were read under are copies made before the
// allocation, which may run Python code.
PyObject* newBoundSlot(
    PyObject* self, QByteArray name, QVector<SlotInfo> overloads, quint64 generation)
{
    auto* type = reinterpret_cast<PyTypeObject*>(registry().boundSlotType);
    PyObject* bound = type->tp_alloc(type, 0);
    if (!bound)
        return nullptr;
    auto* object = reinterpret_cast<BoundSlotObject*>(bound);
    Py_INCREF(self);
    object->self = self;
    new (&object->name) QByteArray(std::move(name));
    new (&object->overloads) QVector<SlotInfo>(std::move(overloads));
    object->generation = generation;
    return bound;
}

PyObject* wrapperGetAttr(PyObject* self, PyObject* name)
{
    QObject* object = wrappedObject(self);
    if (object && PyUnicode_Check(name)) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(name, &size);
        if (!text)
            return nullptr;
        const SlotTable& table = slotTable(object->metaObject());
        const auto found = table.constFind(QByteArray::fromRawData(text, static_cast<int>(size)));
        if (found != table.constEnd())
            return newBoundSlot(self, found.key(), *found, registry().generation);
    }
    PyObject* result = PyObject_GenericGetAttr(self, name);
    if (!result && !object && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        setDeletedError(self);
    }
    return result;
}

PyObject* wrapperRepr(PyObject* self)
{
    QObject* object = wrappedObject(self);
    if (!object)
        return PyUnicode_FromFormat("<deleted %s object>", Py_TYPE(self)->tp_name);
    return PyUnicode_FromFormat("<%s object at %p>", Py_TYPE(self)->tp_name, object);
}

PyType_Slot sWrapperSlots[] = {
    { Py_tp_dealloc, reinterpret_cast<void*>(&wrapperDealloc) },
    { Py_tp_getattro, reinterpret_cast<void*>(&wrapperGetAttr) },
    { Py_tp_repr, reinterpret_cast<void*>(&wrapperRepr) },
    { Py_nb_add, reinterpret_cast<void*>(&nbBinary<kAdd, kRadd>) },
    { Py_nb_subtract, reinterpret_cast<void*>(&nbBinary<kSub, kRsub>) },
    // The vector type has no reflected multiplication: 2*x is x*2.
    { Py_nb_multiply, reinterpret_cast<void*>(&nbBinary<kMul, kMul>) },
    { Py_nb_true_divide, reinterpret_cast<void*>(&nbBinary<kDiv, kRdiv>) },
    { Py_nb_remainder, reinterpret_cast<void*>(&nbBinary<kMod, kRmod>) },
    { Py_nb_power, reinterpret_cast<void*>(&nbPower) },
    { Py_nb_and, reinterpret_cast<void*>(&nbBinary<kAnd, kRand>) },
    { Py_nb_or, reinterpret_cast<void*>(&nbBinary<kOr, kRor>) },
    { Py_nb_xor, reinterpret_cast<void*>(&nbBinary<kXor, kRxor>) },
    { Py_nb_negative, reinterpret_cast<void*>(&nbUnary<kSub>) },
    { Py_nb_positive, reinterpret_cast<void*>(&nbUnary<kAdd>) },
    { Py_nb_invert, reinterpret_cast<void*>(&nbUnary<kInvert>) },
    { Py_nb_absolute, reinterpret_cast<void*>(&nbUnary<kAbs>) },
    // Mapping subscript only: with no sequence item slot, iter() and "in" refuse the object
    // instead of indexing it from 0 upwards for ever.
    { Py_mp_subscript, reinterpret_cast<void*>(&mpSubscript) },
    { 0, nullptr },
};

PyTypeObject* typeFor(const QMetaObject* meta)
{
    Registry& r = registry();
    if (PyTypeObject* known = r.wrapperTypes.value(meta))
        return known;
    const QMetaObject* registered = &QObject::staticMetaObject;
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        if (r.classes.value(m->className()) == m) {
            registered = m;
            break;
        }
    }
    if (PyObject* type = r.types.value(registered)) {
        r.wrapperTypes.insert(meta, reinterpret_cast<PyTypeObject*>(type));
        return reinterpret_cast<PyTypeObject*>(type);
    }
    const QByteArray& name = *r.typeNames.insert(registered, registered->className());
    PyType_Spec spec { name.constData(), static_cast<int>(sizeof(WrapperObject)), 0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, sWrapperSlots };
    PyObject* type = PyType_FromSpec(&spec);
    if (!type)
        return nullptr;
    r.types.insert(registered, type);
    r.wrapperTypes.insert(meta, reinterpret_cast<PyTypeObject*>(type));
    return reinterpret_cast<PyTypeObject*>(type);
}

PyObject* wrap(QObject* object, bool owned)
{
    if (!object)
        Py_RETURN_NONE;
    PyTypeObject* type = typeFor(object->metaObject());
    if (!type) {
        if (owned)
            delete object;
        return nullptr;
    }
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) {
        if (owned)
            delete object;
        return nullptr;
    }
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    new (&wrapper->object) QPointer<QObject>(object);
    wrapper->owned = owned;
    return self;
}

// What C++ takes from Python it keeps: an object a slot returned no longer goes with its wrapper.
void releaseOwnership(PyObject* object)
{
    if (isWrapper(object))
        reinterpret_cast<WrapperObject*>(object)->owned = false;
}

// ---------------------------------------------------------------------------------------------
// Bound slots: what x.name gives; holds x's wrapper so that (a + b).mean() keeps a + b.

PyObject* boundSlotCall(PyObject* callable, PyObject* args, PyObject* kwargs)
{
    auto* bound = reinterpret_cast<BoundSlotObject*>(callable);
    if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
        PyErr_Format(PyExc_TypeError, "%s.%s() takes no keyword arguments",
            Py_TYPE(bound->self)->tp_name, bound->name.constData());
        return nullptr;
    }
    QObject* object = wrappedObject(bound->self);
    if (!object) {
        setDeletedError(bound->self);
        return nullptr;
    }
    Registry& r = registry();
    if (bound->generation != r.generation) {
        try {
            bound->overloads = overloadsOf(object, bound->name);
        } catch (const std::bad_alloc&) {
            return PyErr_NoMemory();
        } catch (const std::exception& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
            return nullptr;
        }
        bound->generation = r.generation;
    }
    return callOverloads(bound->self, object, bound->overloads, bound->name, args, false);
}

void boundSlotDealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    auto* bound = reinterpret_cast<BoundSlotObject*>(self);
    Py_XDECREF(bound->self);
    bound->name.~QByteArray();
    bound->overloads.~QVector<SlotInfo>();
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* boundSlotRepr(PyObject* self)
{
    auto* bound = reinterpret_cast<BoundSlotObject*>(self);
    return PyUnicode_FromFormat(
        "<slot %s.%s>", Py_TYPE(bound->self)->tp_name, bound->name.constData());
}

PyType_Slot sBoundSlotSlots[] = {
    { Py_tp_dealloc, reinterpret_cast<void*>(&boundSlotDealloc) },
    { Py_tp_call, reinterpret_cast<void*>(&boundSlotCall) },
    { Py_tp_repr, reinterpret_cast<void*>(&boundSlotRepr) },
    { 0, nullptr },
};

// ---------------------------------------------------------------------------------------------
// sys.stdout and sys.stderr.

PyObject* streamWrite(PyObject* self, PyObject* arg)
{
    if (!PyUnicode_Check(arg)) {
        PyErr_Format(
            PyExc_TypeError, "write() argument must be str, not %s", Py_TYPE(arg)->tp_name);
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(arg, &size);
    if (!utf8)
        return nullptr;
    try {
        const QString text = QString::fromUtf8(utf8, static_cast<int>(size));
        if (sSelf) {
            if (reinterpret_cast<StreamObject*>(self)->error)
                emit sSelf->pythonStdErr(text);
            else
                emit sSelf->pythonStdOut(text);
        }
    } catch (const std::exception& e) {
        // A C++ exception must not unwind through the interpreter's frames.
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception in an output receiver");
        return nullptr;
    }
    return PyLong_FromSsize_t(PyUnicode_GET_LENGTH(arg));
}

PyObject* streamFlush(PyObject*, PyObject*)
{
    Py_RETURN_NONE;
}

PyMethodDef sStreamMethods[] = {
    { "write", &streamWrite, METH_O, nullptr },
    { "flush", &streamFlush, METH_NOARGS, nullptr },
    { nullptr, nullptr, 0, nullptr },
};

PyType_Slot sStreamSlots[] = {
    { Py_tp_methods, sStreamMethods },
    { 0, nullptr },
};

PyObject* newStream(bool error)
{
    auto* type = reinterpret_cast<PyTypeObject*>(registry().streamType);
    PyObject* stream = type->tp_alloc(type, 0);
    if (stream)
        reinterpret_cast<StreamObject*>(stream)->error = error ? 1 : 0;
    return stream;
}

// ---------------------------------------------------------------------------------------------
// QVariant conversions.

PyObject* fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        Py_RETURN_NONE;
    switch (static_cast<int>(value.type())) {
    case QMetaType::Bool:
        return PyBool_FromLong(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return PyLong_FromLongLong(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return PyLong_FromUnsignedLongLong(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QObjectStar:
        return wrap(value.value<QObject*>());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        PyObject* list = PyList_New(items.size());
        if (!list)
            return nullptr;
        for (int i = 0; i < items.size(); ++i) {
            PyObject* item = fromVariant(items.at(i));
            if (!item) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, i, item);
        }
        return list;
    }
    default:
        break;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
}

QVariant toVariant(PyObject* object)
{
    if (object == Py_None)
        return QVariant();
    if (PyBool_Check(object))
        return QVariant(object == Py_True);
    if (PyLong_Check(object)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(object, &overflow);
        if (overflow || (v == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return QVariant(PyLong_AsDouble(object));
        }
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(static_cast<int>(v));
        return QVariant(v);
    }
    if (PyFloat_Check(object))
        return QVariant(PyFloat_AS_DOUBLE(object));
    if (PyComplex_Check(object))
        return QVariantList { PyComplex_RealAsDouble(object), PyComplex_ImagAsDouble(object) };
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
        if (!utf8) {
            PyErr_Clear();
            return QVariant();
        }
        return QString::fromUtf8(utf8, static_cast<int>(size));
    }
    if (isWrapper(object)) {
        releaseOwnership(object);
        return QVariant::fromValue<QObject*>(wrappedObject(object));
    }
    if (PyList_Check(object) || PyTuple_Check(object)) {
        QVariantList list;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(object);
        PyObject** items = PySequence_Fast_ITEMS(object);
        for (Py_ssize_t i = 0; i < size; ++i)
            list.append(toVariant(items[i]));
        return list;
    }
    return QVariant();
}

PyObject* namespaceOf(PyObject* object)
{
    return PyModule_Check(object) ? PyModule_GetDict(object) : nullptr;
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// Runs the code that compile() gives (a new reference, or null with an error set) in the
// namespace of module; the result is a new reference or null (error printed).
template <typename Compile> PyObject* runCompiled(PyObject* module, Compile compile)
{
    PyObject* globals = namespaceOf(module);
    if (!globals) {
        PyErr_SetString(PyExc_TypeError, "not a module");
        printPendingError();
        return nullptr;
    }
    py::object code = py::reinterpret_steal<py::object>(compile());
    if (!code) {
        printPendingError();
        return nullptr;
    }
    PyObject* result = PyEval_EvalCode(code.ptr(), globals, globals);
    if (!result)
        printPendingError();
    return result;
}

// Runs source in the namespace of module.
PyObject* runCode(PyObject* module, const QByteArray& source, const QByteArray& fileName, int start)
{
    return runCompiled(
        module, [&] { return Py_CompileString(source.constData(), fileName.constData(), start); });
}

// The list of warning filters the interpreter consults: warnings.filters once that module is
// imported, the built-in _warnings.filters before. A new reference, or null without an error.
PyObject* warningFilters()
{
    PyObject* modules = PyImport_GetModuleDict();
    if (!PyDict_Check(modules))
        return nullptr;
    PyObject* filters = nullptr;
    for (const char* name : { "warnings", "_warnings" }) {
        if (PyObject* module = PyDict_GetItemString(modules, name)) {
            filters = PyObject_GetAttrString(module, "filters");
            break;
        }
    }
    if (!filters || !PyList_Check(filters)) {
        Py_XDECREF(filters);
        PyErr_Clear();
        return nullptr;
    }
    return filters;
}

// The code of a file compiled with every warning an error; null (no error pending) when the
// compilation failed or would have warned. No warning is shown, whatever the filters say.
PyObject* compileWithoutWarnings(const QByteArray& source, const QByteArray& fileName)
{
    py::object filters = py::reinterpret_steal<py::object>(warningFilters());
    py::object entry = py::reinterpret_steal<py::object>(
        Py_BuildValue("(sOOOi)", "error", Py_None, PyExc_Warning, Py_None, 0));
    if (!filters || !entry || PyList_Insert(filters.ptr(), 0, entry.ptr()) < 0) {
        PyErr_Clear();
        return nullptr;
    }
    // The compiler runs no Python code: no other thread sees the filter meanwhile.
    PyObject* code = Py_CompileString(source.constData(), fileName.constData(), Py_file_input);
    PyErr_Clear();
    if (PySequence_DelItem(filters.ptr(), 0) < 0)
        PyErr_Clear();
    return code;
}

// The code of a file as Py_CompileString gives it (a new reference, or null with the error
// pending), compiled again only when fileName comes with other bytes than last time. A
// compilation that warns is not kept: each run then shows the warnings again.
PyObject* compileFile(const QByteArray& source, const QByteArray& fileName)
{
    auto& files = registry().compiledFiles;
    const auto known = files.find(fileName);
    if (known != files.end()) {
        if (known->first == source) {
            Py_INCREF(known->second);
            return known->second;
        }
        PyObject* stale = known->second;
        files.erase(known);
        Py_DECREF(stale);
    }
    if (PyObject* code = compileWithoutWarnings(source, fileName)) {
        files.insert(fileName, qMakePair(source, code));
        Py_INCREF(code);
        return code;
    }
    return Py_CompileString(source.constData(), fileName.constData(), Py_file_input);
}

// Runs the source of a file in the namespace of module as runCode does, with the code
// compileFile gives.
PyObject* runFile(PyObject* module, const QByteArray& source, const QByteArray& fileName)
{
    return runCompiled(module, [&] { return compileFile(source, fileName); });
}

// Raises KeyboardInterrupt in the Python code of the threads handed to it, on a thread of its own:
// that needs the interpreter lock, which the interrupted thread may hold for as long as one long
// operation in C runs (a power of huge integers); whoever asks for the interrupt must not wait
// that long. Lives as long as the process.
class Interrupter
{
public:
    static Interrupter& instance()
    {
        static Interrupter* interrupter = new Interrupter;
        return *interrupter;
    }

    void post(QThread* thread)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const bool queued = std::any_of(mQueue.cbegin(), mQueue.cend(),
            [thread](const QPointer<QThread>& waiting) { return waiting.data() == thread; });
        if (!queued)
            mQueue.emplace_back(thread);
        // Started with the first interrupt, and again with the next where the system started
        // none (no thread left to the process): the request waits for it meanwhile, and whoever
        // asked does not wait. A repeated interrupt of a thread whose request still waits tries
        // once more: nothing else would deliver it.
        if (!mStarted) {
            try {
                std::thread([this] { run(); }).detach();
                mStarted = true;
            } catch (const std::exception&) {
                qWarning() << "The interrupt waits: no thread could be started to deliver it";
            }
        }
        mWake.notify_one();
    }

private:
    Interrupter() = default;

    [[noreturn]] void run()
    {
        for (;;) {
            QPointer<QThread> thread;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [this] { return !mQueue.empty(); });
                thread = mQueue.front();
                mQueue.pop_front();
            }
            Gil gil;
            // Under the lock: a thread that was still there is not gone, and no other thread
            // object has taken its address, until the lookup is done (both need the lock).
            QThread* target = thread.data();
            if (!target)
                continue;
            const auto it = registry().running.constFind(target);
            if (it != registry().running.constEnd())
                PyThreadState_SetAsyncExc(it->first, PyExc_KeyboardInterrupt);
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<QPointer<QThread>> mQueue;
    bool mStarted = false;
};

} // namespace

// -------------------------------------------------------------------------------------------------

PythonQtObjectPtr::PythonQtObjectPtr(void* object)
    : mObject(object)
{
}

PythonQtObjectPtr::PythonQtObjectPtr(const PythonQtObjectPtr& other)
    : mObject(other.mObject)
{
    if (mObject) {
        Gil gil;
        Py_INCREF(static_cast<PyObject*>(mObject));
    }
}

PythonQtObjectPtr::PythonQtObjectPtr(PythonQtObjectPtr&& other) noexcept
    : mObject(other.mObject)
{
    other.mObject = nullptr;
}

PythonQtObjectPtr& PythonQtObjectPtr::operator=(const PythonQtObjectPtr& other)
{
    if (this != &other) {
        PythonQtObjectPtr copy(other);
        std::swap(mObject, copy.mObject);
    }
    return *this;
}

PythonQtObjectPtr& PythonQtObjectPtr::operator=(PythonQtObjectPtr&& other) noexcept
{
    std::swap(mObject, other.mObject);
    return *this;
}

PythonQtObjectPtr::~PythonQtObjectPtr()
{
    reset();
}

void PythonQtObjectPtr::reset()
{
    if (!mObject)
        return;
    Gil gil;
    Py_DECREF(static_cast<PyObject*>(mObject));
    mObject = nullptr;
}

void PythonQtObjectPtr::addObject(const QString& name, QObject* object)
{
    if (!mObject)
        return;
    Gil gil;
    py::object wrapper = py::reinterpret_steal<py::object>(wrap(object));
    if (!wrapper
        || PyObject_SetAttrString(
               static_cast<PyObject*>(mObject), utf8(name).constData(), wrapper.ptr())
            < 0)
        printPendingError();
}

void PythonQtObjectPtr::addVariable(const QString& name, const QVariant& value)
{
    if (!mObject)
        return;
    Gil gil;
    py::object converted = py::reinterpret_steal<py::object>(fromVariant(value));
    if (!converted
        || PyObject_SetAttrString(
               static_cast<PyObject*>(mObject), utf8(name).constData(), converted.ptr())
            < 0)
        printPendingError();
}

void PythonQtObjectPtr::removeVariable(const QString& name)
{
    if (!mObject)
        return;
    Gil gil;
    if (PyObject_DelAttrString(static_cast<PyObject*>(mObject), utf8(name).constData()) < 0)
        PyErr_Clear();
}

QVariant PythonQtObjectPtr::getVariable(const QString& name) const
{
    if (!mObject)
        return QVariant();
    Gil gil;
    py::object value = py::reinterpret_steal<py::object>(
        PyObject_GetAttrString(static_cast<PyObject*>(mObject), utf8(name).constData()));
    if (!value) {
        PyErr_Clear();
        return QVariant();
    }
    return toVariant(value.ptr());
}

QVariant PythonQtObjectPtr::evalScript(const QString& script, int start)
{
    if (!mObject)
        return QVariant();
    Gil gil;
    CallScope scope;
    if (interruptionRequested())
        return QVariant();
    py::object result = py::reinterpret_steal<py::object>(
        runCode(static_cast<PyObject*>(mObject), utf8(script), "<string>", start));
    if (!result || start != EvalInput)
        return QVariant();
    return toVariant(result.ptr());
}

void PythonQtObjectPtr::evalFile(const QString& fileName)
{
    if (!mObject)
        return;
    QFile file(fileName);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray source = opened ? file.readAll() : QByteArray();
    Gil gil;
    CallScope scope;
    if (interruptionRequested())
        return;
    if (!opened) {
        PyErr_Format(PyExc_FileNotFoundError, "cannot open %s: %s", utf8(fileName).constData(),
            utf8(file.errorString()).constData());
        printPendingError();
        return;
    }
    Py_XDECREF(runFile(static_cast<PyObject*>(mObject), source, utf8(fileName)));
}

QVariant PythonQtObjectPtr::call(const QString& name, const QVariantList& args)
{
    if (!mObject)
        return QVariant();
    Gil gil;
    CallScope scope;
    if (interruptionRequested())
        return QVariant();
    py::object callable = py::reinterpret_steal<py::object>(
        PyObject_GetAttrString(static_cast<PyObject*>(mObject), utf8(name).constData()));
    if (!callable) {
        printPendingError();
        return QVariant();
    }
    py::object arguments = py::reinterpret_steal<py::object>(PyTuple_New(args.size()));
    if (!arguments) {
        printPendingError();
        return QVariant();
    }
    for (int i = 0; i < args.size(); ++i) {
        PyObject* item = fromVariant(args.at(i));
        if (!item) {
            printPendingError();
            return QVariant();
        }
        PyTuple_SET_ITEM(arguments.ptr(), i, item);
    }
    py::object result =
        py::reinterpret_steal<py::object>(PyObject_Call(callable.ptr(), arguments.ptr(), nullptr));
    if (!result) {
        printPendingError();
        return QVariant();
    }
    return toVariant(result.ptr());
}

// -------------------------------------------------------------------------------------------------

PythonQt::PythonQt() = default;

PythonQt::~PythonQt() = default;

PythonQt* PythonQt::self()
{
    return sSelf;
}

void PythonQt::init(int flags, const QByteArray& moduleName)
{
    Q_UNUSED(moduleName)
    if (sSelf)
        return;
    if (!Py_IsInitialized()) {
        PyPreConfig preConfig;
        PyPreConfig_InitPythonConfig(&preConfig);
#if defined(__SANITIZE_ADDRESS__) || SCOPELIX_CLANG_ASAN
        // Python objects in malloc'ed memory: the sanitizers then check them, and the leak
        // checker sees what they point to (it does not scan the small-object arenas).
        preConfig.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
        Py_PreInitialize(&preConfig);

        PyConfig config;
        PyConfig_InitPythonConfig(&config);
        config.site_import = 0;
        config.install_signal_handlers = 0;
        config.parse_argv = 0;
        config.user_site_directory = 0;
        PyConfig_SetString(&config, &config.program_name, L"/usr/bin/python3.11");
        wchar_t empty[] = L"";
        wchar_t* argv[] = { empty };
        PyConfig_SetArgv(&config, 1, argv);
        const PyStatus status = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(status))
            Py_ExitStatusException(status);
    } else {
        PyGILState_Ensure();
    }

    sSelf = new PythonQt;
    Registry& r = registry();
    r.classes.insert(QObject::staticMetaObject.className(), &QObject::staticMetaObject);
    PyType_Spec boundSpec { "slot", static_cast<int>(sizeof(BoundSlotObject)), 0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, sBoundSlotSlots };
    r.boundSlotType = PyType_FromSpec(&boundSpec);
    PyType_Spec streamSpec { "OutputStream", static_cast<int>(sizeof(StreamObject)), 0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, sStreamSlots };
    r.streamType = PyType_FromSpec(&streamSpec);
    if (!r.boundSlotType || !r.streamType)
        printPendingError();

    if ((flags & RedirectStdOut) && r.streamType) {
        py::object out = py::reinterpret_steal<py::object>(newStream(false));
        py::object err = py::reinterpret_steal<py::object>(newStream(true));
        if (!out || !err || PySys_SetObject("stdout", out.ptr()) < 0
            || PySys_SetObject("stderr", err.ptr()) < 0)
            printPendingError();
    }
    // Every other thread takes the lock per call from now on.
    PyEval_SaveThread();
}

PythonQtObjectPtr PythonQt::getMainModule()
{
    Gil gil;
    PyObject* module = PyImport_AddModule("__main__");
    if (!module) {
        printPendingError();
        return PythonQtObjectPtr();
    }
    Py_INCREF(module);
    return PythonQtObjectPtr(module);
}

PythonQtObjectPtr PythonQt::createModuleFromScript(const QString& name, const QString& script)
{
    Gil gil;
    CallScope scope;
    PyObject* module = PyModule_New(utf8(name).constData());
    if (!module) {
        printPendingError();
        return PythonQtObjectPtr();
    }
    if (!script.isEmpty())
        Py_XDECREF(
            runCode(module, utf8(script), "<" + utf8(name) + ">", PythonQtObjectPtr::FileInput));
    return PythonQtObjectPtr(module);
}

void PythonQt::registerClass(const QMetaObject* metaObject, const char* package,
    void* wrapperCreator, void* shell, void* module, int typeSlots)
{
    Q_UNUSED(package)
    Q_UNUSED(wrapperCreator)
    Q_UNUSED(shell)
    Q_UNUSED(module)
    Q_UNUSED(typeSlots)
    if (!metaObject)
        return;
    Gil gil;
    Registry& r = registry();
    r.classes.insert(metaObject->className(), metaObject);
    // Signatures read before this class was known may name it, and objects of its subclasses
    // get its type from now on: read them again.
    r.slotTables.clear();
    r.wrapperTypes.clear();
    ++r.generation;
}

int PythonQt::memoryErrors()
{
    return tMemoryErrors;
}

void PythonQt::interrupt(QThread* thread)
{
    if (!thread)
        return;
    thread->requestInterruption();
    Interrupter::instance().post(thread);
}

void PythonQt::deleteObject(QObject* object)
{
    if (!object)
        return;
    Gil gil;
    delete object;
}
