/*
 * Holds the formula entries both menus offer and turns a chosen entry into text. Each code indexes
 * a before/after pair that wrapFormula puts around a formula, and a second table lists the entries
 * in menu order with their texts, icons and places. removeOuterFunction undoes a wrapper by
 * bracket matching rather than by code, so it works on any single call that spans the whole text.
 * FormulaSubmenus files entries under submenus it creates on demand, and the menu builder looks
 * these up from each entry's place.
 */
#include "FormulaEntries.h"

#include <QMenu>

#include <QRegularExpression>

#include <iterator>
#include <vector>

namespace {

// sInsertions is indexed by code, so its rows must stay in code order, while sEntries carries its
// own code per row. An empty before (codes 40 and 42 to 49) only appends, for indexing and
// operators.
struct Insertion
{
    const char* before;
    const char* after;
};

// By code. "Logical not" and "Square" insert the formula language's own functions: Python's
// "not" of a vector is at best the constant False, and "sqr" is no function of it.
const Insertion sInsertions[] = {
    { "diff(", ", t)" }, // 0
    { "int(", ", t)" },
    { "T1(", ", 0.01)" },
    { "FiltFiltT1(", ", 0.01)" },
    { "HighPass1(", ", 100)" },
    { "BandPass2(", ", 10, 100)" }, // 5
    { "BandRejection2(", ", 10, 100)" },
    { "sin(", ")" },
    { "cos(", ")" },
    { "tan(", ")" },
    { "asin(", ")" }, // 10
    { "acos(", ")" },
    { "atan(", ")" },
    { "atan2(", ", t)" },
    { "abs(", ")" },
    { "lnot(", ")" }, // 15
    { "pow(", ", 2)" },
    { "sqrt(", ")" },
    { "exp(", ")" },
    { "ln(", ")" },
    { "log(", ")" }, // 20
    { "log(2,", ")" },
    { "Histogram(", ", 20)" },
    { "FourierReal(", ")" },
    { "FourierImag(", ")" },
    { "FourierSpectrum(", ")" }, // 25
    { "FourierFrequency(", ")" },
    { "FourierSeries(", ")" },
    { "WindowRectangular(", ")" },
    { "WindowHann(", ")" },
    { "WindowHamming(", ")" }, // 30
    { "WindowBlackmanHarris(", ")" },
    { "WindowFlatTop(", ")" },
    { "min(", ")" },
    { "max(", ")" },
    { "avg(", ")" }, // 35
    { "rms(", ")" },
    { "DutyCycle(", ")" },
    { "Frequency(", ")" },
    { "Channel(", ")" },
    { "", "[0]" }, // 40
    { "(", ")" },
    { "", "+ 0" },
    { "", "- 0" },
    { "", "* 1" },
    { "", "/ 1" }, // 45
    { "", "% 1" },
    { "", "** 1" },
    { "", "& 1" },
    { "", "| 1" },
};

// In menu order.
const FormulaEntry sEntries[] = {
    { 1, "Integrate: integral(x,[t])", "Add function: Integrate", ":/Integral2.svg",
        FormulaPlace::Main },
    { 0, "Differentiate: diff(x,[t])", "Add function: Differentiate", ":/Differential1.svg",
        FormulaPlace::Main },
    { 2, "LowPass filtered: t1(x,tau,[start],[t])", "Add filtered: LowPass filtered",
        ":/LowPass.svg", FormulaPlace::Main },
    { 3, "LowPass filtered applied twice: filtfiltt1(x,tau,[start],[t])",
        "Add filtered: LowPass applied twice", ":/LowPass.svg", FormulaPlace::Main },
    { 4, "HighPass filtered: highpass1(x,f,[t])", "Add filtered: HighPass", ":/HighPass.svg",
        FormulaPlace::Main },
    { 5, "BandPass filtered: bandpass2(x,f,[t])", "Add filtered: BandPass", ":/BandPass.svg",
        FormulaPlace::Main },
    { 6, "BandRejection filtered: bandrejection2(x,f,[t])", "Add filtered: BandRejection",
        ":/BandStop.svg", FormulaPlace::Main },
    { 7, "Sine: sin(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 8, "Cosine: cos(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 9, "Tangent: tan(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 10, "Arcus Sine: asin(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 11, "Arcus Cosine: acos(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 12, "Arcus Tangent: atan(x)", nullptr, nullptr, FormulaPlace::Trigonometric },
    { 13, "Two Argument Arcus Tangent: atan2(x, y)", nullptr, nullptr,
        FormulaPlace::Trigonometric },
    { 14, "Absolut value: abs(x)", "abs(x)", nullptr, FormulaPlace::Other },
    { 15, "Logical not: not(x)", "not(x)", nullptr, FormulaPlace::Other },
    { 16, "Square: sqr(x)", "sqr(x)", nullptr, FormulaPlace::Other },
    { 17, "Square root: sqrt(x)", "sqrt(x)", nullptr, FormulaPlace::Other },
    { 18, "Exponential value: exp(x)", nullptr, nullptr, FormulaPlace::Other },
    { 19, "Natural logarithm: ln(x)", nullptr, nullptr, FormulaPlace::Other },
    { 20, "Base 10 logarithm: log(x)", nullptr, nullptr, FormulaPlace::Other },
    { 21, "Base a logarithm: log(a, x)", nullptr, nullptr, FormulaPlace::Other },
    { 22, "Histogram(x)", nullptr, nullptr, FormulaPlace::Other },
    { 23, "Fourier Analysis - Real components: FourierReal(x)", nullptr, nullptr,
        FormulaPlace::Other },
    { 24, "Fourier Analysis - Imaginary components: FourierImag(x)", nullptr, nullptr,
        FormulaPlace::Other },
    { 25, "Fourier Analysis - Amplitude Spectrum: FourierSpectrum(x,[window])",
        "Fourier Analysis - Amplitude Spectrum: FourierSpectrum(x)", nullptr, FormulaPlace::Other },
    { 26, "Fourier Analysis - Frequency: FourierFrequency(x)", nullptr, nullptr,
        FormulaPlace::Other },
    { 27, "Fourier Analysis - FourierSeries(real, imag)", nullptr, nullptr, FormulaPlace::Other },
    { 28, "Window Fuction - WindowRectangular(x, [start],[end])", nullptr, nullptr,
        FormulaPlace::Other },
    { 29, "Window Fuction - WindowHann(x, [start],[end])", nullptr, nullptr, FormulaPlace::Other },
    { 30, "Window Fuction - WindowHamming(x, [start],[end])", nullptr, nullptr,
        FormulaPlace::Other },
    { 31, "Window Fuction - WindowBlackmanHarris(x, [start],[end])", nullptr, nullptr,
        FormulaPlace::Other },
    { 32, "Window Fuction - WindowFlatTop(x, [start],[end])", nullptr, nullptr,
        FormulaPlace::Other },
    { 33, "Minimum value: min(x)", nullptr, nullptr, FormulaPlace::Other },
    { 34, "Maximum value: max(x)", nullptr, nullptr, FormulaPlace::Other },
    { 35, "Arithmetic Mean: avg(x)", nullptr, nullptr, FormulaPlace::Other },
    { 36, "Root Mean Square: rms(x)", nullptr, nullptr, FormulaPlace::Other },
    { 37, "DutyCycle: DutyCycle(x, threshold)", nullptr, nullptr, FormulaPlace::Other },
    { 38, "Frequency: Frequency(x, WindowFunction)", nullptr, nullptr, FormulaPlace::Other },
    { 39, "Access Channels: Channel(x, y)", nullptr, nullptr, FormulaPlace::Other },
    { 40, "Access samples (Array): [index]", nullptr, nullptr, FormulaPlace::Other },
    { 41, "()", nullptr, nullptr, FormulaPlace::Other },
    { 42, "+", nullptr, nullptr, FormulaPlace::Operator },
    { 43, "-", nullptr, nullptr, FormulaPlace::Operator },
    { 44, "*", nullptr, nullptr, FormulaPlace::Operator },
    { 45, "/", nullptr, nullptr, FormulaPlace::Operator },
    { 46, "% - Modulo", nullptr, nullptr, FormulaPlace::Operator },
    { 47, "** - Power", nullptr, nullptr, FormulaPlace::Operator },
    { 48, "& - Logical AND", nullptr, nullptr, FormulaPlace::Operator },
    { 49, "| - Logical OR", nullptr, nullptr, FormulaPlace::Operator },
};

} // namespace

// Walked up to formulaEntriesEnd() by the menu builder, which adds one action per entry in this
// order.
const FormulaEntry* formulaEntriesBegin()
{
    return std::begin(sEntries);
}

const FormulaEntry* formulaEntriesEnd()
{
    return std::end(sEntries);
}

QString wrapFormula(int code, const QString& x)
{
    // The bound is the table's row count, so a new row widens the accepted codes with no other
    // change. For code 44 and x = "a" the result is "a* 1".
    if (code < 0 || code >= int(sizeof(sInsertions) / sizeof(sInsertions[0])))
        return QString();
    const Insertion& insertion = sInsertions[code];
    // The table texts are plain ASCII, so Latin-1 decoding keeps them as written.
    return QString::fromLatin1(insertion.before) + x + QString::fromLatin1(insertion.after);
}

QString removeOuterFunction(const QString& x)
{
    // Matches a leading identifier and its opening parenthesis, spaces allowed around them. A text
    // starting with "(" or an operand such as "x + 1" gives no match and comes back unchanged.
    static const QRegularExpression head(QStringLiteral("^\\s*\\w+\\s*\\("));
    const QRegularExpressionMatch call = head.match(x);
    if (!call.hasMatch())
        return x;
    // The parenthesis that closes the call, and the commas between its own arguments.
    const int first = call.capturedEnd();
    // depth counts open brackets of all three kinds and starts at 1 for the call's own
    // parenthesis. The kinds are only counted, not paired against each other.
    int depth = 1;
    int close = -1;
    std::vector<int> commas;
    // The loop stops at the first bracket that brings depth back to zero. Commas are recorded only
    // at depth 1, so those inside nested calls, as in f(g(a, b), c), are not split points.
    for (int i = first; i < x.size() && close < 0; ++i) {
        const QChar c = x.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0)
                close = i;
        } else if (c == QLatin1Char(',') && depth == 1)
            commas.push_back(i);
    }
    // A call that is only the first operand (abs(x)% 1, f(a)+g(b)) is no outer function: taking
    // off its name and the last parenthesis would leave the rest unbalanced.
    if (close < 0)
        return x;
    // Anything but spaces after the closing parenthesis means the call does not span the text, as
    // in "abs(x)[0]", so nothing is taken off.
    for (int i = close + 1; i < x.size(); ++i) {
        if (!x.at(i).isSpace())
            return x;
    }
    // Up to two trailing arguments (a filter's constants, a second operand) go with the call.
    int end = commas.empty() ? close : commas[commas.size() > 2 ? commas.size() - 2 : 0];
    // Spaces before the cut are dropped, so "pow(a , 2)" gives "a". The bound keeps end from
    // passing first.
    while (end > first && x.at(end - 1).isSpace())
        --end;
    return x.mid(first, end - first);
}

// Creates the submenu on its first request and caches it in mMade, so later entries share it and
// submenus appear in the order first asked for. kind indexes both arrays, so it must be 0 to 3.
QMenu* FormulaSubmenus::of(Kind kind)
{
    static const char* const titles[] = { "Add trigonometric functions", "Add other functions",
        "Add operator", "Measurement" };
    QMenu*& made = mMade[kind];
    if (!made)
        made = mMenu.addMenu(QString::fromLatin1(titles[kind]));
    return made;
}

// Maps an entry's place to its submenu. Main, and any value not listed, falls through to the menu
// itself.
QMenu* FormulaSubmenus::of(FormulaPlace place)
{
    switch (place) {
    case FormulaPlace::Trigonometric:
        return of(Trigonometric);
    case FormulaPlace::Other:
        return of(Other);
    case FormulaPlace::Operator:
        return of(Operator);
    case FormulaPlace::Main:
        break;
    }
    return &mMenu;
}
