#pragma once

// The formula wrappers (0 to 41) and operators (42 to 49) that a plotted channel's context menu
// and the channel editor's formula menu share, with their codes: X(name, code) for each.
#define SCOPELIX_FORMULA_ENTRIES(X) \
    X(Differentiate, 0) \
    X(Integrate, 1) \
    X(LowPass, 2) \
    X(LowPassTwice, 3) \
    X(HighPass, 4) \
    X(BandPass, 5) \
    X(BandRejection, 6) \
    X(Sine, 7) \
    X(Cosine, 8) \
    X(Tangent, 9) \
    X(ArcSine, 10) \
    X(ArcCosine, 11) \
    X(ArcTangent, 12) \
    X(ArcTangent2, 13) \
    X(Absolute, 14) \
    X(LogicalNot, 15) \
    X(Square, 16) \
    X(SquareRoot, 17) \
    X(Exponential, 18) \
    X(NaturalLogarithm, 19) \
    X(Logarithm10, 20) \
    X(LogarithmBase, 21) \
    X(Histogram, 22) \
    X(FourierReal, 23) \
    X(FourierImag, 24) \
    X(FourierSpectrum, 25) \
    X(FourierFrequency, 26) \
    X(FourierSeries, 27) \
    X(WindowRectangular, 28) \
    X(WindowHann, 29) \
    X(WindowHamming, 30) \
    X(WindowBlackmanHarris, 31) \
    X(WindowFlatTop, 32) \
    X(Minimum, 33) \
    X(Maximum, 34) \
    X(Mean, 35) \
    X(RootMeanSquare, 36) \
    X(DutyCycle, 37) \
    X(Frequency, 38) \
    X(AccessChannels, 39) \
    X(AccessSamples, 40) \
    X(Parentheses, 41) \
    X(Plus, 42) \
    X(Minus, 43) \
    X(Multiply, 44) \
    X(Divide, 45) \
    X(Modulo, 46) \
    X(Power, 47) \
    X(LogicalAnd, 48) \
    X(LogicalOr, 49)

// One enumerator of such a list.
#define SCOPELIX_FORMULA_ENUMERATOR(name, code) name = code,

#include <QString>

// The text a formula entry (code 0 to 49) makes of the formula text x: its text before, x and its
// text after. Null for any other code.
QString wrapFormula(int code, const QString& x);
// The formula text x with its outermost call taken off, where one call encloses the whole text:
// the function name with its opening parenthesis, then up to two trailing arguments after a
// comma and the closing parenthesis. Any other text (an operator expression, a call followed by
// more) stays as it is.
QString removeOuterFunction(const QString& x);

class QMenu;

// Where a formula entry stands: the menu itself or one of its submenus.
enum class FormulaPlace
{
    Main,
    Trigonometric,
    Other,
    Operator
};

// One formula entry (code 0 to 49) as both menus show it. A few entries read differently in the
// formula menu: formulaMenuText, when set, is their text there.
struct FormulaEntry
{
    int code;
    const char* channelMenuText;
    const char* formulaMenuText;
    const char* icon;
    FormulaPlace place;

    const char* formulaMenuTextOrChannel() const
    {
        return formulaMenuText ? formulaMenuText : channelMenuText;
    }
};

// The formula entries in the order both menus show them; end() is one past the last.
const FormulaEntry* formulaEntriesBegin();
const FormulaEntry* formulaEntriesEnd();

// The submenus of a menu of formula entries ("Add trigonometric functions", "Add other
// functions", "Add operator", "Measurement"), each added to the menu the first time an entry
// goes into it, so they stand in the order of their first entries.
class FormulaSubmenus
{
public:
    enum Kind
    {
        Trigonometric,
        Other,
        Operator,
        Measurement
    };

    explicit FormulaSubmenus(QMenu& menu)
        : mMenu(menu)
    {
    }

    QMenu* of(Kind kind);
    // The menu itself for FormulaPlace::Main, else the submenu of the place.
    QMenu* of(FormulaPlace place);

private:
    QMenu& mMenu;
    QMenu* mMade[4] = {};
};
