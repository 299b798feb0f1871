#include "FormulaMenu.h"

#include "FormulaEntries.h"
#include "MyChannelEditorAction.h"

#include <QIcon>
#include <QDebug>
#include <QMenu>
#include <QStringList>

#include <algorithm>

namespace {

enum class Place
{
    Main,
    Trigonometric,
    Other,
    Operator,
    Last
};

struct Entry
{
    int code;
    const char* text;
    const char* icon;
    Place place;
};

// In menu order. The letter x stands for the selected item.
const Entry sEntries[] = {
    { 1, "Add function: Integrate", ":/Integral2.svg", Place::Main },
    { 0, "Add function: Differentiate", ":/Differential1.svg", Place::Main },
    { 2, "Add filtered: LowPass filtered", ":/LowPass.svg", Place::Main },
    { 3, "Add filtered: LowPass applied twice", ":/LowPass.svg", Place::Main },
    { 4, "Add filtered: HighPass", ":/HighPass.svg", Place::Main },
    { 5, "Add filtered: BandPass", ":/BandPass.svg", Place::Main },
    { 6, "Add filtered: BandRejection", ":/BandStop.svg", Place::Main },
    { 7, "Sine: sin(x)", nullptr, Place::Trigonometric },
    { 8, "Cosine: cos(x)", nullptr, Place::Trigonometric },
    { 9, "Tangent: tan(x)", nullptr, Place::Trigonometric },
    { 10, "Arcus Sine: asin(x)", nullptr, Place::Trigonometric },
    { 11, "Arcus Cosine: acos(x)", nullptr, Place::Trigonometric },
    { 12, "Arcus Tangent: atan(x)", nullptr, Place::Trigonometric },
    { 13, "Two Argument Arcus Tangent: atan2(x, y)", nullptr, Place::Trigonometric },
    { 14, "abs(x)", nullptr, Place::Other },
    { 15, "not(x)", nullptr, Place::Other },
    { 16, "sqr(x)", nullptr, Place::Other },
    { 17, "sqrt(x)", nullptr, Place::Other },
    { 18, "Exponential value: exp(x)", nullptr, Place::Other },
    { 19, "Natural logarithm: ln(x)", nullptr, Place::Other },
    { 20, "Base 10 logarithm: log(x)", nullptr, Place::Other },
    { 21, "Base a logarithm: log(a, x)", nullptr, Place::Other },
    { 22, "Histogram(x)", nullptr, Place::Other },
    { 23, "Fourier Analysis - Real components: FourierReal(x)", nullptr, Place::Other },
    { 24, "Fourier Analysis - Imaginary components: FourierImag(x)", nullptr, Place::Other },
    { 25, "Fourier Analysis - Amplitude Spectrum: FourierSpectrum(x)", nullptr, Place::Other },
    { 26, "Fourier Analysis - Frequency: FourierFrequency(x)", nullptr, Place::Other },
    { 27, "Fourier Analysis - FourierSeries(real, imag)", nullptr, Place::Other },
    { 28, "Window Fuction - WindowRectangular(x, [start],[end])", nullptr, Place::Other },
    { 29, "Window Fuction - WindowHann(x, [start],[end])", nullptr, Place::Other },
    { 30, "Window Fuction - WindowHamming(x, [start],[end])", nullptr, Place::Other },
    { 31, "Window Fuction - WindowBlackmanHarris(x, [start],[end])", nullptr, Place::Other },
    { 32, "Window Fuction - WindowFlatTop(x, [start],[end])", nullptr, Place::Other },
    { 33, "Minimum value: min(x)", nullptr, Place::Other },
    { 34, "Maximum value: max(x)", nullptr, Place::Other },
    { 35, "Arithmetic Mean: avg(x)", nullptr, Place::Other },
    { 36, "Root Mean Square: rms(x)", nullptr, Place::Other },
    { 37, "DutyCycle: DutyCycle(x, threshold)", nullptr, Place::Other },
    { 38, "Frequency: Frequency(x, WindowFunction)", nullptr, Place::Other },
    { 39, "Access Channels: Channel(x, y)", nullptr, Place::Other },
    { 40, "Access samples (Array): [index]", nullptr, Place::Other },
    { 41, "()", nullptr, Place::Other },
    { 42, "+", nullptr, Place::Operator },
    { 43, "-", nullptr, Place::Operator },
    { 44, "*", nullptr, Place::Operator },
    { 45, "/", nullptr, Place::Operator },
    { 46, "% - Modulo", nullptr, Place::Operator },
    { 47, "** - Power", nullptr, Place::Operator },
    { 48, "& - Logical AND", nullptr, Place::Operator },
    { 49, "| - Logical OR", nullptr, Place::Operator },
    { 50, "Remove function", ":Remove.svg", Place::Last },
};

QString rewriteHead(const QString& head, int code)
{
    if (code >= 0 && code <= 49)
        return wrapFormula(code, head);
    if (code == int(ChannelEditorAction::RemoveFunction)) {
        const QString result = removeOuterFunction(head);
        qDebug().noquote() << QLatin1String("function: ") + result;
        return result;
    }
    qCritical().noquote() << QLatin1String("Action not found: ") + QString::number(code);
    return head;
}

} // namespace

QString rewriteFormulaRange(const QString& text, int start, int end, int code)
{
    QString output;
    int lineStart = 0;
    while (lineStart <= text.size()) {
        int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        if (lineStart < end && lineEnd >= start) {
            const int from = std::max(lineStart, start);
            const int to = std::min(lineEnd, end);
            const QString part = text.mid(from, to - from);
            qDebug().noquote() << QLatin1String("selectedText ") + part;
            for (const QString& item : part.split(QLatin1Char('$'))) {
                int cut = item.size();
                for (const char* marker : { "[", "//", "{" }) {
                    const int at = item.indexOf(QLatin1String(marker));
                    if (at >= 0)
                        cut = std::min(cut, at);
                }
                output += rewriteHead(item.left(cut), code);
                output += item.midRef(cut);
                output += QLatin1Char('$');
            }
            output[output.size() - 1] = QLatin1Char('\n');
        }
        lineStart = lineEnd + 1;
    }
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    // A range that ends at a line start holds the line feed before it; the line after stays a
    // line of its own.
    if (end > start && end <= text.size() && text.at(end - 1) == QLatin1Char('\n'))
        output += QLatin1Char('\n');
    return output;
}

QList<MyChannelEditorAction*> addFormulaMenuEntries(
    QMenu& menu, int start, int end, QObject* actionParent)
{
    QList<MyChannelEditorAction*> actions;
    menu.addSeparator();
    FormulaSubmenus submenus(menu);
    for (const Entry& entry : sEntries) {
        QMenu* target = &menu;
        switch (entry.place) {
        case Place::Main:
            break;
        case Place::Trigonometric:
            target = submenus.of(FormulaSubmenus::Trigonometric);
            break;
        case Place::Other:
            target = submenus.of(FormulaSubmenus::Other);
            break;
        case Place::Operator:
            target = submenus.of(FormulaSubmenus::Operator);
            break;
        case Place::Last:
            menu.addSeparator();
            break;
        }
        const QIcon icon = entry.icon ? QIcon(QString::fromLatin1(entry.icon)) : QIcon();
        auto* action = new MyChannelEditorAction(start, end, icon,
            QString::fromUtf8(entry.text), ChannelEditorAction(entry.code), actionParent);
        target->addAction(action);
        actions << action;
    }
    return actions;
}
