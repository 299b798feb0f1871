#pragma once

#include "MyEnum.h"
#include "ScopelixV2DataExport.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <complex>
#include <memory>
#include <utility>
#include <vector>

// The value type of the formula language: a vector of double samples, the time axis they stand
// on and a type label. Its public slots are what formulas call, by name and through the number
// and sequence protocol of the interpreter (__add__, __getitem__, ...); the alias table binds the
// function names of the language to the slots of the result holder "res", which is therefore the
// receiver of every function call. Overloads of a name are declared in the order in which the
// interpreter tries them.
//
// Every slot that returns a wrapper creates it on the heap; it shares the receiver's time axis
// unless the operation takes an explicit time base. Its Qt parent is the receiver's parent (the
// evaluation's owner of all its wrappers), or the receiver itself when that has none: results never
// own each other, so a long formula builds no chain of owners that would be deleted recursively,
// and the interpreter layer frees a result as soon as Python lets go of it.
//
// Errors leave a slot as exceptions: std::out_of_range for indexes and lengths,
// std::runtime_error with the texts "fourierspectrum: vector too small", "fourierfrequency: vector
// too small", "FFT: Too many factors" and the size limit's text (see sizeLimit), and
// VectorCancelled when the engine asks a long operation to stop.
//
// Wrappers belong to one evaluation on one thread and have no locks.
class SCOPELIXV2DATA_EXPORT MyVectorWrapper : public QObject
{
    Q_OBJECT

public:
    // An empty wrapper with an empty time axis of its own (kept alive by every wrapper that
    // shares it).
    explicit MyVectorWrapper(IOType type);
    MyVectorWrapper(IOType type, QObject* parent);
    // A copy of other's type, values and time axis, owned as other's results are.
    explicit MyVectorWrapper(MyVectorWrapper* other);
    // A copy without Qt parent.
    MyVectorWrapper(const MyVectorWrapper& other);
    // time is borrowed: the caller keeps it alive as long as the wrapper and its results. A null
    // time gives the wrapper an empty axis of its own.
    MyVectorWrapper(
        std::vector<double> values, std::vector<double>* time, IOType type, QObject* parent);
    ~MyVectorWrapper() override;

    // Copy type, values and time axis; the Qt parent stays.
    MyVectorWrapper& operator=(const MyVectorWrapper& other);
    MyVectorWrapper& operator=(MyVectorWrapper* other);
    // Every value becomes x (the length stays), the type Double.
    MyVectorWrapper& operator=(double x);

    // The larger of two types in the order of IOType.
    static IOType maxType(IOType a, IOType b);

    // The most values of a vector whose length a formula chooses by a number (resize, the
    // classes of histogram): 4 times the longest input, at least 65536, and never more than a
    // quarter of the machine's memory. The longest input is the one set for the evaluation on
    // this thread, else longestAtHand (the receiver, its operand, its time axis). A formula over
    // a few samples cannot ask for gigabytes, nor grow a vector step by step beyond its inputs.
    static std::size_t sizeLimit(std::size_t longestAtHand);
    // Set by an evaluation for its thread (0 when it ends): the longest of its time axis and
    // inputs.
    static void setInputLength(std::size_t longest);

    // The bytes that the results of one evaluation may hold at once: 8 times the bytes of its
    // inputs (time axis, index and bound signals), at least 64 MiB. sizeLimit bounds each vector,
    // this bounds how many a formula keeps alive together (the arguments of one call: print(a*1,
    // a*1, ...) over a long signal, or thousands of histograms of a few samples).
    static std::size_t evaluationBudget(std::size_t inputBytes);
    // Set by an evaluation for its thread before its results are made: the bytes of its inputs.
    // Results made on the thread until clearEvaluationInputs count against its budget while they
    // live, wherever they are deleted; a result beyond it is refused with the budget's
    // std::runtime_error.
    static void setEvaluationInputs(std::size_t inputBytes);
    static void clearEvaluationInputs();

    const std::vector<double>& getValues() const { return mValues; }
    // Hands the values over to the caller and leaves the wrapper empty. Not a slot: formulas
    // never reach it.
    std::vector<double> takeValues() { return std::exchange(mValues, std::vector<double>()); }
    std::vector<double>* getTime() const { return mTime; }
    IOType getType() const { return mType; }

public slots:
    // The receiver itself.
    void append(double opp);
    // Throws std::out_of_range at or beyond the length.
    double at(uint id);
    // Does nothing at or beyond the length.
    void setAt(uint id, double opp);
    void resize(uint size);
    uint size();
    QString toString();
    void set(const MyVectorWrapper& wrapper);
    void set(double opp);

    // Operators. A wrapper operand shorter than the receiver leaves the receiver's values beyond
    // its length unchanged; a null operand gives an empty result.
    MyVectorWrapper* __add__();
    MyVectorWrapper* __add__(const MyVectorWrapper* opp);
    MyVectorWrapper* __add__(double opp);
    MyVectorWrapper* __radd__(double opp);
    MyVectorWrapper* __add__(int opp);
    MyVectorWrapper* __radd__(int opp);
    MyVectorWrapper* __sub__();
    MyVectorWrapper* __sub__(const MyVectorWrapper* opp);
    MyVectorWrapper* __sub__(double opp);
    MyVectorWrapper* __rsub__(double val);
    MyVectorWrapper* __sub__(int opp);
    MyVectorWrapper* __rsub__(int opp);
    MyVectorWrapper* __mul__(const MyVectorWrapper* opp);
    MyVectorWrapper* __mul__(double opp);
    MyVectorWrapper* __mul__(int opp);
    MyVectorWrapper* __div__(const MyVectorWrapper* opp);
    MyVectorWrapper* __div__(double opp);
    MyVectorWrapper* __rdiv__(double opp);
    MyVectorWrapper* __div__(int opp);
    MyVectorWrapper* __rdiv__(int opp);
    MyVectorWrapper* __mod__(const MyVectorWrapper* opp);
    MyVectorWrapper* __mod__(double opp);
    MyVectorWrapper* __rmod__(double opp);
    MyVectorWrapper* __mod__(int opp);
    MyVectorWrapper* __rmod__(int opp);
    MyVectorWrapper* __pow__(double opp, double mod);
    MyVectorWrapper* __pow__(const MyVectorWrapper* opp);
    MyVectorWrapper* __pow__(double opp);
    MyVectorWrapper* __rpow__(double opp, double mod);
    MyVectorWrapper* __rpow__(double opp);
    MyVectorWrapper* __pow__(int opp);
    MyVectorWrapper* __rpow__(int opp);
    // Bitwise operators work on 64-bit integers (values rounded half up); NaN, infinities and
    // values beyond the 64-bit range count as 0.
    MyVectorWrapper* __and__(const MyVectorWrapper* opp);
    MyVectorWrapper* __and__(double opp);
    MyVectorWrapper* __rand__(double opp);
    MyVectorWrapper* __and__(int opp);
    MyVectorWrapper* __rand__(int opp);
    MyVectorWrapper* __or__(const MyVectorWrapper* opp);
    MyVectorWrapper* __or__(double opp);
    MyVectorWrapper* __ror__(double opp);
    MyVectorWrapper* __or__(int opp);
    MyVectorWrapper* __ror__(int opp);
    MyVectorWrapper* __xor__(const MyVectorWrapper* opp);
    MyVectorWrapper* __xor__(double opp);
    MyVectorWrapper* __rxor__(double opp);
    MyVectorWrapper* __xor__(int opp);
    MyVectorWrapper* __rxor__(int opp);
    MyVectorWrapper* __invert__();
    MyVectorWrapper* __abs__();
    // 0 outside the range; NaN, infinities and huge indexes are outside.
    double __getitem__(uint opp);
    double __getitem__(double opp);
    // Entry j is the receiver's value at the rounded index value j, or its first value where
    // that index is outside the range or missing.
    MyVectorWrapper* __getitem__(MyVectorWrapper* opp);

    // Element-wise functions and functions of a number.
    MyVectorWrapper* sqrt(const MyVectorWrapper* opp);
    double sqrt(double opp);
    double sqrt(int opp);
    MyVectorWrapper* inv(const MyVectorWrapper* opp);
    double inv(double opp);
    double inv(int opp);
    MyVectorWrapper* sin(const MyVectorWrapper* opp);
    double sin(double opp);
    double sin(int opp);
    MyVectorWrapper* cos(const MyVectorWrapper* opp);
    double cos(double opp);
    double cos(int opp);
    MyVectorWrapper* tan(const MyVectorWrapper* opp);
    double tan(double opp);
    double tan(int opp);
    MyVectorWrapper* asin(const MyVectorWrapper* opp);
    double asin(double opp);
    double asin(int opp);
    MyVectorWrapper* acos(const MyVectorWrapper* opp);
    double acos(double opp);
    double acos(int opp);
    MyVectorWrapper* atan(const MyVectorWrapper* opp);
    double atan(double opp);
    double atan(int opp);
    // Angle of (t value, signal value) per sample; the result stands on t's values. Throws
    // std::out_of_range when the time axis is shorter than the signal.
    MyVectorWrapper* atan2(const MyVectorWrapper* opp, MyVectorWrapper* t);
    MyVectorWrapper* atan2(const MyVectorWrapper* opp);
    MyVectorWrapper* exp(const MyVectorWrapper* opp);
    MyVectorWrapper* ln(const MyVectorWrapper* opp);
    double ln(double opp);
    double ln(int opp);
    // Base 10.
    MyVectorWrapper* log(const MyVectorWrapper* opp);
    double log(double opp);
    double log(int opp);
    MyVectorWrapper* log(int base, const MyVectorWrapper* opp);

    // Statistics over the samples (the time axis plays no part).
    double avg(const MyVectorWrapper* opp);
    double avg(double opp);
    double avg(int opp);
    double min(const MyVectorWrapper* opp);
    double min(double opp);
    double min(int opp);
    double max(const MyVectorWrapper* opp);
    double max(double opp);
    double max(int opp);
    double rms(const MyVectorWrapper* opp);
    double rms(double opp);
    double rms(int opp);
    double duty(const MyVectorWrapper* opp, double threshold);
    double duty(const MyVectorWrapper* opp);
    double duty(double opp, double threshold);
    double duty(double opp);
    double duty(int opp, double threshold);
    double duty(int opp);
    double freq(const MyVectorWrapper* opp, QString window);
    double freq(const MyVectorWrapper* opp);
    double freq(double opp, QString window);
    double freq(double opp);
    double freq(int opp, QString window);
    double freq(int opp);

    // Conversions.
    MyVectorWrapper* toBool(const MyVectorWrapper* opp);
    MyVectorWrapper* toBool(double opp);
    MyVectorWrapper* toBool(int opp);
    MyVectorWrapper* toInt(const MyVectorWrapper* opp);
    MyVectorWrapper* toInt(double opp);
    MyVectorWrapper* toInt(int opp);
    MyVectorWrapper* toDouble(const MyVectorWrapper* opp);
    MyVectorWrapper* toDouble(double opp);
    MyVectorWrapper* toDouble(int opp);

    // Calculus over the time axis (t, when given, becomes the result's time axis).
    MyVectorWrapper* diff(const MyVectorWrapper* opp, MyVectorWrapper* t);
    MyVectorWrapper* diff(const MyVectorWrapper* opp);
    MyVectorWrapper* diff(double opp, MyVectorWrapper* t);
    MyVectorWrapper* diff(double opp);
    MyVectorWrapper* diff(int opp, MyVectorWrapper* t);
    MyVectorWrapper* diff(int opp);
    MyVectorWrapper* integral(const MyVectorWrapper* opp, MyVectorWrapper* t);
    MyVectorWrapper* integral(const MyVectorWrapper* opp);
    MyVectorWrapper* integral(double opp, MyVectorWrapper* t);
    MyVectorWrapper* integral(double opp);
    MyVectorWrapper* integral(int opp, MyVectorWrapper* t);
    MyVectorWrapper* integral(int opp);

    // Filters over the time axis; t, when given, becomes the receiver's time axis from then on.
    MyVectorWrapper* t1(const MyVectorWrapper* opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* t1(const MyVectorWrapper* opp, double tau, double start);
    MyVectorWrapper* t1(const MyVectorWrapper* opp, double tau);
    MyVectorWrapper* t1(double opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* t1(double opp, double tau, double start);
    MyVectorWrapper* t1(double opp, double tau);
    MyVectorWrapper* t1(int opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* t1(int opp, double tau, double start);
    MyVectorWrapper* t1(int opp, double tau);
    MyVectorWrapper* filtfiltt1(
        const MyVectorWrapper* opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* filtfiltt1(const MyVectorWrapper* opp, double tau, double start);
    MyVectorWrapper* filtfiltt1(const MyVectorWrapper* opp, double tau);
    MyVectorWrapper* filtfiltt1(double opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* filtfiltt1(double opp, double tau, double start);
    MyVectorWrapper* filtfiltt1(double opp, double tau);
    MyVectorWrapper* filtfiltt1(int opp, double tau, double start, MyVectorWrapper* t);
    MyVectorWrapper* filtfiltt1(int opp, double tau, double start);
    MyVectorWrapper* filtfiltt1(int opp, double tau);
    MyVectorWrapper* highpass1(const MyVectorWrapper* opp, double f, MyVectorWrapper* t);
    MyVectorWrapper* highpass1(const MyVectorWrapper* opp, double f);
    MyVectorWrapper* highpass1(double opp, double f, MyVectorWrapper* t);
    MyVectorWrapper* highpass1(double opp, double f);
    MyVectorWrapper* highpass1(int opp, double f, MyVectorWrapper* t);
    MyVectorWrapper* highpass1(int opp, double f);
    MyVectorWrapper* bandpass2(const MyVectorWrapper* opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandpass2(const MyVectorWrapper* opp, double q, double f);
    MyVectorWrapper* bandpass2(double opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandpass2(double opp, double q, double f);
    MyVectorWrapper* bandpass2(int opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandpass2(int opp, double q, double f);
    MyVectorWrapper* bandrejection2(
        const MyVectorWrapper* opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandrejection2(const MyVectorWrapper* opp, double q, double f);
    MyVectorWrapper* bandrejection2(double opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandrejection2(double opp, double q, double f);
    MyVectorWrapper* bandrejection2(int opp, double q, double f, MyVectorWrapper* t);
    MyVectorWrapper* bandrejection2(int opp, double q, double f);

    // One-sided complex spectra (N/2 + 1 values, scaled by 1/n, interior bins doubled) of the
    // power-of-two, factor and exact transform lengths.
    QVector<std::complex<double>> fourierrealimag(const MyVectorWrapper* opp);
    QVector<std::complex<double>> fourierrealimagfactor(const MyVectorWrapper* opp);
    QVector<std::complex<double>> fourierrealimagslow(const MyVectorWrapper* opp);
    // Amplitude spectra with an optional window name.
    MyVectorWrapper* fourierspectrum(const MyVectorWrapper* opp, QString window);
    MyVectorWrapper* fourierspectrum(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierspectrum(double opp, QString window);
    MyVectorWrapper* fourierspectrum(double opp);
    MyVectorWrapper* fourierspectrum(int opp, QString window);
    MyVectorWrapper* fourierspectrum(int opp);
    MyVectorWrapper* fourierspectrumfactor(const MyVectorWrapper* opp, QString window);
    MyVectorWrapper* fourierspectrumfactor(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierspectrumfactor(double opp, QString window);
    MyVectorWrapper* fourierspectrumfactor(double opp);
    MyVectorWrapper* fourierspectrumfactor(int opp, QString window);
    MyVectorWrapper* fourierspectrumfactor(int opp);
    MyVectorWrapper* fourierspectrumslow(const MyVectorWrapper* opp, QString window);
    MyVectorWrapper* fourierspectrumslow(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierspectrumslow(double opp, QString window);
    MyVectorWrapper* fourierspectrumslow(double opp);
    MyVectorWrapper* fourierspectrumslow(int opp, QString window);
    MyVectorWrapper* fourierspectrumslow(int opp);
    MyVectorWrapper* fourierreal(const MyVectorWrapper* opp, QString window);
    MyVectorWrapper* fourierreal(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierreal(double opp, QString window);
    MyVectorWrapper* fourierreal(double opp);
    MyVectorWrapper* fourierreal(int opp, QString window);
    MyVectorWrapper* fourierreal(int opp);
    MyVectorWrapper* fourierimag(const MyVectorWrapper* opp, QString window);
    MyVectorWrapper* fourierimag(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierimag(double opp, QString window);
    MyVectorWrapper* fourierimag(double opp);
    MyVectorWrapper* fourierimag(int opp, QString window);
    MyVectorWrapper* fourierimag(int opp);
    MyVectorWrapper* fourierseries(const MyVectorWrapper* real, const MyVectorWrapper* imag);
    // Bin frequencies of the exact transform for time stamps opp.
    MyVectorWrapper* fourierfrequency(const MyVectorWrapper* opp);
    MyVectorWrapper* fourierfrequency(double opp);
    MyVectorWrapper* fourierfrequency(int opp);

    // Windows over samples start to end (-1: the whole signal); the result keeps the signal's
    // type.
    MyVectorWrapper* windowrectangular(const MyVectorWrapper* opp, int start, int end);
    MyVectorWrapper* windowrectangular(const MyVectorWrapper* opp, int start);
    MyVectorWrapper* windowrectangular(const MyVectorWrapper* opp);
    MyVectorWrapper* windowrectangular(double opp, int start, int end);
    MyVectorWrapper* windowrectangular(double opp, int start);
    MyVectorWrapper* windowrectangular(double opp);
    MyVectorWrapper* windowrectangular(int opp, int start, int end);
    MyVectorWrapper* windowrectangular(int opp, int start);
    MyVectorWrapper* windowrectangular(int opp);
    MyVectorWrapper* windowhann(const MyVectorWrapper* opp, int start, int end);
    MyVectorWrapper* windowhann(const MyVectorWrapper* opp, int start);
    MyVectorWrapper* windowhann(const MyVectorWrapper* opp);
    MyVectorWrapper* windowhann(double opp, int start, int end);
    MyVectorWrapper* windowhann(double opp, int start);
    MyVectorWrapper* windowhann(double opp);
    MyVectorWrapper* windowhann(int opp, int start, int end);
    MyVectorWrapper* windowhann(int opp, int start);
    MyVectorWrapper* windowhann(int opp);
    MyVectorWrapper* windowhamming(const MyVectorWrapper* opp, int start, int end);
    MyVectorWrapper* windowhamming(const MyVectorWrapper* opp, int start);
    MyVectorWrapper* windowhamming(const MyVectorWrapper* opp);
    MyVectorWrapper* windowhamming(double opp, int start, int end);
    MyVectorWrapper* windowhamming(double opp, int start);
    MyVectorWrapper* windowhamming(double opp);
    MyVectorWrapper* windowhamming(int opp, int start, int end);
    MyVectorWrapper* windowhamming(int opp, int start);
    MyVectorWrapper* windowhamming(int opp);
    MyVectorWrapper* windowblackmanharris(const MyVectorWrapper* opp, int start, int end);
    MyVectorWrapper* windowblackmanharris(const MyVectorWrapper* opp, int start);
    MyVectorWrapper* windowblackmanharris(const MyVectorWrapper* opp);
    MyVectorWrapper* windowblackmanharris(double opp, int start, int end);
    MyVectorWrapper* windowblackmanharris(double opp, int start);
    MyVectorWrapper* windowblackmanharris(double opp);
    MyVectorWrapper* windowblackmanharris(int opp, int start, int end);
    MyVectorWrapper* windowblackmanharris(int opp, int start);
    MyVectorWrapper* windowblackmanharris(int opp);
    MyVectorWrapper* windowflattop(const MyVectorWrapper* opp, int start, int end);
    MyVectorWrapper* windowflattop(const MyVectorWrapper* opp, int start);
    MyVectorWrapper* windowflattop(const MyVectorWrapper* opp);
    MyVectorWrapper* windowflattop(double opp, int start, int end);
    MyVectorWrapper* windowflattop(double opp, int start);
    MyVectorWrapper* windowflattop(double opp);
    MyVectorWrapper* windowflattop(int opp, int start, int end);
    MyVectorWrapper* windowflattop(int opp, int start);
    MyVectorWrapper* windowflattop(int opp);

    // Histograms: the share of the counted (non-NaN) samples per class in percent, steps + 1
    // values with the last repeated (steps -1: one class per sample); and the lower class
    // edges for one class per sample. Throws std::out_of_range for fewer than one class.
    MyVectorWrapper* histogram(const MyVectorWrapper* opp, int steps);
    MyVectorWrapper* histogram(const MyVectorWrapper* opp);
    MyVectorWrapper* histogram(double opp, int steps);
    MyVectorWrapper* histogram(double opp);
    MyVectorWrapper* histogram(int opp, int steps);
    MyVectorWrapper* histogram(int opp);
    MyVectorWrapper* histogramrange(const MyVectorWrapper* opp);
    MyVectorWrapper* histogramrange(double opp);
    MyVectorWrapper* histogramrange(int opp);

private:
    struct Budget;

    enum class Flavour
    {
        PowerOfTwo,
        Factor,
        Exact
    };
    enum class Window
    {
        None,
        Rectangular,
        Hann,
        Hamming,
        BlackmanHarris,
        FlatTop
    };

    // The Qt parent of this receiver's results.
    QObject* resultOwner();
    // A result of this receiver: its owner and time axis, the given type, no values.
    MyVectorWrapper* functionResult(IOType type);
    // The number as many times as the time axis has entries, on that axis, type Double: an
    // operand for the slot's wrapper form, gone when the slot returns.
    std::unique_ptr<MyVectorWrapper> broadcast(double x);
    // The budget of the evaluation running on this thread; null outside one.
    static std::shared_ptr<Budget>& currentBudget();
    // result, counted against the evaluation's budget; beyond it, result is deleted and the
    // budget's std::runtime_error thrown.
    static MyVectorWrapper* admitted(MyVectorWrapper* result);
    // Counts the receiver's values as bytes instead of what was counted so far; throws the
    // budget's std::runtime_error (and counts nothing) when that would exceed the budget.
    void chargeValues(std::size_t bytes);
    // Counts bytes that Python holds until the evaluation ends (the lists of complex spectra).
    void chargeLasting(std::size_t bytes);
    // Throws the size limit's std::runtime_error when requested exceeds sizeLimit.
    static void checkSize(
        std::size_t requested, std::size_t longestAtHand, const char* operation, const char* what);
    // The time axis becomes a copy of values, owned by the wrappers that share it.
    void setTimeValues(const std::vector<double>& values);

    // A new result holding values, of type, on the receiver's time axis.
    MyVectorWrapper* resultWith(std::vector<double> values, IOType type);
    template <typename Op>
    MyVectorWrapper* combine(const MyVectorWrapper* opp, IOType type, IOType nullType, Op op);
    template <typename Op> MyVectorWrapper* combine(IOType type, Op op);
    template <typename Op>
    MyVectorWrapper* transform(const MyVectorWrapper* opp, IOType type, IOType nullType, Op op);

    // sink(i, w) for every sample i of size in order, w its weight under the window kind over the
    // samples start to end (-1 or outside: the first and the last sample); 0 outside that range.
    template <typename Sink>
    static void windowWeights(std::size_t size, int start, int end, Window kind, Sink sink);
    MyVectorWrapper* window(const MyVectorWrapper* opp, int start, int end, Window kind);
    MyVectorWrapper* spectrum(const MyVectorWrapper* opp, const QString& window, Flavour flavour);
    MyVectorWrapper* realOrImaginary(
        const MyVectorWrapper* opp, const QString& window, bool imaginary);
    // The one-sided transform of values, zero-padded to the length the flavour gives; that length
    // goes to *paddedLength unless it is null (it stays untouched for no values of the flavours
    // that return nothing then).
    QVector<std::complex<double>> realImag(
        const std::vector<double>& values, Flavour flavour, int* paddedLength = nullptr);
    static Window windowByName(const QString& name);
    // The one-sided transform of opp's values as a slot gives it to Python, counted against the
    // evaluation's budget.
    QVector<std::complex<double>> complexList(const MyVectorWrapper* opp, Flavour flavour);

    enum class FilterKind
    {
        LowPass,
        FiltFilt,
        HighPass,
        BandPass,
        BandRejection
    };
    MyVectorWrapper* filter(const MyVectorWrapper* opp, FilterKind kind, double a, double b,
        double start, MyVectorWrapper* t);

    std::vector<double> mValues;
    std::vector<double>* mTime;
    IOType mType;
    // Set when the time axis belongs to the wrappers rather than to the evaluation.
    std::shared_ptr<std::vector<double>> mOwnTime;
    // The budget of the evaluation during which the wrapper was made (none outside one), and the
    // bytes of its values counted against it.
    std::shared_ptr<Budget> mBudget;
    std::size_t mCharged = 0;
};

Q_DECLARE_METATYPE(std::complex<double>)
