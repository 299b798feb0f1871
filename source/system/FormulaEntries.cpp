#include "FormulaEntries.h"

#include <QMenu>

#include <QRegularExpression>

namespace {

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

} // namespace

QString wrapFormula(int code, const QString& x)
{
    if (code < 0 || code >= int(sizeof(sInsertions) / sizeof(sInsertions[0])))
        return QString();
    const Insertion& insertion = sInsertions[code];
    return QString::fromLatin1(insertion.before) + x + QString::fromLatin1(insertion.after);
}

QString removeOuterFunction(const QString& x)
{
    static const QRegularExpression head(QStringLiteral("^\\s*\\w+\\s*\\("));
    static const QRegularExpression tail(
        QStringLiteral("((\\s*,\\s*[^)]+)?\\s*,\\s*[^)]+)?\\s*\\)\\s*$"));
    QString result = x;
    result.remove(head);
    result.remove(tail);
    return result;
}

QMenu* FormulaSubmenus::of(Kind kind)
{
    static const char* const titles[] = { "Add trigonometric functions", "Add other functions",
        "Add operator", "Measurement" };
    QMenu*& made = mMade[kind];
    if (!made)
        made = mMenu.addMenu(QString::fromLatin1(titles[kind]));
    return made;
}
