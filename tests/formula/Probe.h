#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <cmath>
#include <complex>
#include <new>
#include <stdexcept>

// A small class with overloaded slots, as the interpreter layer meets them in the vector type:
// each operator slot records which overload ran and returns a new object holding its value, owned
// as the vector type's results are (by the receiver's parent, else the receiver: results never
// own each other).
class Probe : public QObject
{
    Q_OBJECT

public:
    explicit Probe(double value, QObject* parent = nullptr)
        : QObject(parent)
        , mValue(value)
    {
    }

    QString lastCall;

public slots:
    double value() const { return mValue; }

    Probe* __add__() { return made("__add__()", mValue); }
    Probe* __add__(const Probe* o)
    {
        return made("__add__(const Probe*)", o ? mValue + o->mValue : -1);
    }
    Probe* __add__(double x) { return made("__add__(double)", mValue + x); }
    Probe* __radd__(double x) { return made("__radd__(double)", x + mValue); }
    Probe* __add__(int x) { return made("__add__(int)", mValue + x); }
    Probe* __radd__(int x) { return made("__radd__(int)", x + mValue); }
    Probe* __sub__() { return made("__sub__()", -mValue); }
    Probe* __sub__(double x) { return made("__sub__(double)", mValue - x); }
    Probe* __rsub__(double x) { return made("__rsub__(double)", x - mValue); }
    Probe* __rsub__(int x) { return made("__rsub__(int)", x - mValue); }
    Probe* __mul__(const Probe* o)
    {
        return made("__mul__(const Probe*)", o ? mValue * o->mValue : -1);
    }
    Probe* __mul__(double x) { return made("__mul__(double)", mValue * x); }
    Probe* __mul__(int x) { return made("__mul__(int)", mValue * x); }
    Probe* __div__(double x) { return made("__div__(double)", mValue / x); }
    Probe* __rdiv__(double x) { return made("__rdiv__(double)", x / mValue); }
    Probe* __mod__(double x) { return made("__mod__(double)", std::fmod(mValue, x)); }
    Probe* __rmod__(double x) { return made("__rmod__(double)", std::fmod(x, mValue)); }
    Probe* __pow__(double x, double m)
    {
        return made("__pow__(double,double)", std::fmod(std::pow(mValue, x), m));
    }
    Probe* __pow__(double x) { return made("__pow__(double)", std::pow(mValue, x)); }
    Probe* __rpow__(double x, double m)
    {
        return made("__rpow__(double,double)", std::fmod(std::pow(x, mValue), m));
    }
    Probe* __rpow__(double x) { return made("__rpow__(double)", std::pow(x, mValue)); }
    Probe* __and__(double x) { return made("__and__(double)", qRound(mValue) & qRound(x)); }
    Probe* __rand__(double x) { return made("__rand__(double)", qRound(x) & qRound(mValue)); }
    Probe* __invert__() { return made("__invert__()", static_cast<int>(mValue) == 0 ? 1 : 0); }
    Probe* __abs__() { return made("__abs__()", std::fabs(mValue)); }
    double __getitem__(uint i)
    {
        lastCall = QStringLiteral("__getitem__(uint)");
        return i * 10.0;
    }
    double __getitem__(double i)
    {
        lastCall = QStringLiteral("__getitem__(double)");
        return qRound(i) * 10.0 + 0.5;
    }

    int truncated(int x)
    {
        lastCall = QStringLiteral("truncated(int)");
        return x;
    }
    uint count() const { return 3; }
    bool isPositive() const { return mValue > 0; }
    void touch() { lastCall = QStringLiteral("touch()"); }
    QString text(const QString& s)
    {
        lastCall = QStringLiteral("text(QString)");
        return s;
    }
    QString describe(const Probe& other)
    {
        lastCall = QStringLiteral("describe(const Probe&)");
        return QString::number(other.mValue);
    }
    Probe* child() { return new Probe(mValue * 2, this); }
    QVector<std::complex<double>> spectrum() const { return { { 1.0, 2.0 }, { -0.5, 0.0 } }; }
    double fail(int kind)
    {
        switch (kind) {
        case 0:
            throw std::out_of_range("bad index");
        case 1:
            throw std::runtime_error("boom");
        case 2:
            throw std::logic_error("wrong");
        case 3:
            throw std::bad_alloc();
        default:
            throw std::exception();
        }
    }
    // A long C++ computation that polls the cancel flag of its thread.
    int spin()
    {
        long rounds = 0;
        while (!QThread::currentThread()->isInterruptionRequested())
            ++rounds;
        return rounds > 0 ? 1 : 0;
    }

private:
    Probe* made(const char* call, double value)
    {
        lastCall = QString::fromLatin1(call);
        return new Probe(value, parent() ? parent() : this);
    }

    double mValue;
};

// A class the layer learns of only while a test runs, and one whose slot takes it: before the
// registration that slot cannot be called, after it it can.
class LateTarget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

class LateCaller : public QObject
{
    Q_OBJECT

public slots:
    QString take(const LateTarget* target)
    {
        return target ? target->objectName() : QStringLiteral("null");
    }
};
