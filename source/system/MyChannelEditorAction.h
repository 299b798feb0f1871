#pragma once

#include <QAction>
#include <QIcon>
#include <QString>

// The entries of the channel editor's formula menu: the wrappers and operators of a channel's
// context menu (0 to 49, with the same codes) and removing the outermost function (50).
enum class ChannelEditorAction
{
    Differentiate = 0,
    Integrate = 1,
    LowPass = 2,
    LowPassTwice = 3,
    HighPass = 4,
    BandPass = 5,
    BandRejection = 6,
    Sine = 7,
    Cosine = 8,
    Tangent = 9,
    ArcSine = 10,
    ArcCosine = 11,
    ArcTangent = 12,
    ArcTangent2 = 13,
    Absolute = 14,
    LogicalNot = 15,
    Square = 16,
    SquareRoot = 17,
    Exponential = 18,
    NaturalLogarithm = 19,
    Logarithm10 = 20,
    LogarithmBase = 21,
    Histogram = 22,
    FourierReal = 23,
    FourierImag = 24,
    FourierSpectrum = 25,
    FourierFrequency = 26,
    FourierSeries = 27,
    WindowRectangular = 28,
    WindowHann = 29,
    WindowHamming = 30,
    WindowBlackmanHarris = 31,
    WindowFlatTop = 32,
    Minimum = 33,
    Maximum = 34,
    Mean = 35,
    RootMeanSquare = 36,
    DutyCycle = 37,
    Frequency = 38,
    AccessChannels = 39,
    AccessSamples = 40,
    Parentheses = 41,
    Plus = 42,
    Minus = 43,
    Multiply = 44,
    Divide = 45,
    Modulo = 46,
    Power = 47,
    LogicalAnd = 48,
    LogicalOr = 49,
    RemoveFunction = 50
};

// An entry of the channel editor's formula menu: the range of the editor's text it rewrites
// (character positions, taken when the menu opened) and how. Triggered, it says so with itself.
// GUI thread only.
class MyChannelEditorAction : public QAction
{
    Q_OBJECT

public:
    MyChannelEditorAction(int start, int end, const QIcon& icon, const QString& text,
        ChannelEditorAction code, QObject* parent);
    ~MyChannelEditorAction() override;

    const int start;
    const int end;
    const ChannelEditorAction code;

signals:
    void triggered(MyChannelEditorAction* action);

public slots:
    void onTriggered();
};
