#pragma once

#include "MyChannel.h"

#include <QAction>
#include <QIcon>
#include <QString>
#include <QWeakPointer>

class QCPAxis;

// The entries of a plotted channel's context menu: formula wrappers (0 to 41), operators (42 to
// 49), removing the outermost function, deleting the channel, and measurement boxes (52 to 57).
enum class ChannelAction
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
    RemoveFunction = 50,
    Delete = 51,
    MeasureMinimum = 52,
    MeasureMaximum = 53,
    MeasureMean = 54,
    MeasureRootMeanSquare = 55,
    MeasureDutyCycle = 56,
    MeasureFrequency = 57
};

// An entry of a plotted channel's context menu: the channel (held weakly: it may go while the menu
// is open), what to do with it and the value axis the menu was opened on. Triggered, it says so
// with itself. GUI thread only.
class MyChannelAction : public QAction
{
    Q_OBJECT

public:
    MyChannelAction(QWeakPointer<MyChannel> channel, const QIcon& icon, const QString& text,
        ChannelAction code, QCPAxis* axis, QObject* parent);
    ~MyChannelAction() override;

    const QWeakPointer<MyChannel> channel;
    const ChannelAction code;
    QCPAxis* const axis;

signals:
    void triggered(MyChannelAction* mAction);

public slots:
    void onTriggered();
};
