// A plotted channel's context menu: wrapping its formula in a filter, a mathematical or an
// analysis function, appending an operator, taking the outermost function off again, adding a
// measurement box and deleting the channel from its view. The menu is built from one table and
// shown without waiting, through the dialog seam.

#include "Controller.h"

#include "Datasource.h"
#include "Dialogs.h"
#include "FormulaEntries.h"
#include "MyAxis.h"
#include "MyChannelAction.h"
#include "MyCustomPlot.h"
#include "StructuralCommands.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QMenu>

#include <exception>

namespace {

// Where an entry stands: the menu itself or one of its submenus.
enum class Place
{
    Main,
    Trigonometric,
    Other,
    Operator,
    Measurement,
    // After a separator at the end of the menu.
    Last
};

struct Entry
{
    int code;
    const char* text;
    const char* icon;
    Place place;
};

// In menu order.
const Entry sEntries[] = {
    { 1, "Integrate: integral(x,[t])", ":/Integral2.svg", Place::Main },
    { 0, "Differentiate: diff(x,[t])", ":/Differential1.svg", Place::Main },
    { 2, "LowPass filtered: t1(x,tau,[start],[t])", ":/LowPass.svg", Place::Main },
    { 3, "LowPass filtered applied twice: filtfiltt1(x,tau,[start],[t])", ":/LowPass.svg",
        Place::Main },
    { 4, "HighPass filtered: highpass1(x,f,[t])", ":/HighPass.svg", Place::Main },
    { 5, "BandPass filtered: bandpass2(x,f,[t])", ":/BandPass.svg", Place::Main },
    { 6, "BandRejection filtered: bandrejection2(x,f,[t])", ":/BandStop.svg", Place::Main },
    { 7, "Sine: sin(x)", nullptr, Place::Trigonometric },
    { 8, "Cosine: cos(x)", nullptr, Place::Trigonometric },
    { 9, "Tangent: tan(x)", nullptr, Place::Trigonometric },
    { 10, "Arcus Sine: asin(x)", nullptr, Place::Trigonometric },
    { 11, "Arcus Cosine: acos(x)", nullptr, Place::Trigonometric },
    { 12, "Arcus Tangent: atan(x)", nullptr, Place::Trigonometric },
    { 13, "Two Argument Arcus Tangent: atan2(x, y)", nullptr, Place::Trigonometric },
    { 14, "Absolut value: abs(x)", nullptr, Place::Other },
    { 15, "Logical not: not(x)", nullptr, Place::Other },
    { 16, "Square: sqr(x)", nullptr, Place::Other },
    { 17, "Square root: sqrt(x)", nullptr, Place::Other },
    { 18, "Exponential value: exp(x)", nullptr, Place::Other },
    { 19, "Natural logarithm: ln(x)", nullptr, Place::Other },
    { 20, "Base 10 logarithm: log(x)", nullptr, Place::Other },
    { 21, "Base a logarithm: log(a, x)", nullptr, Place::Other },
    { 22, "Histogram(x)", nullptr, Place::Other },
    { 23, "Fourier Analysis - Real components: FourierReal(x)", nullptr, Place::Other },
    { 24, "Fourier Analysis - Imaginary components: FourierImag(x)", nullptr, Place::Other },
    { 25, "Fourier Analysis - Amplitude Spectrum: FourierSpectrum(x,[window])", nullptr,
        Place::Other },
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
    { 52, "Minimum value: min(x)", nullptr, Place::Measurement },
    { 53, "Maximum value: max(x)", nullptr, Place::Measurement },
    { 54, "Arithmetic Mean: avg(x)", nullptr, Place::Measurement },
    { 55, "Root Mean Square: rms(x)", nullptr, Place::Measurement },
    { 56, "DutyCycle: DutyCycle(x, threshold)", nullptr, Place::Measurement },
    { 57, "Frequency: Frequency(x, WindowFunction)", nullptr, Place::Measurement },
    { 50, "Remove function", ":/Remove.svg", Place::Last },
    { 51, "Delete", ":Delete.svg", Place::Last },
};

// The formula a measurement entry (52 to 57) makes of x: that of the formula entry it repeats.
int measuredCode(int code)
{
    return code - int(ChannelAction::MeasureMinimum) + int(ChannelAction::Minimum);
}

} // namespace

void Controller::showContextChannel(int id)
{
    for (const QPointer<MyCustomPlot>& plot : getPlots()) {
        if (!plot)
            continue;
        const QSharedPointer<MyChannel> channel = plot->findIO(id).toStrongRef();
        if (!channel)
            continue;
        for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft)) {
            auto* valueAxis = qobject_cast<MyAxis*>(axis);
            if (valueAxis && valueAxis->hasLabel(id)) {
                showContextChannel(valueAxis, channel);
                return;
            }
        }
    }
}

void Controller::showContextChannel(QCPAxis* axis, QSharedPointer<MyChannel> channel)
{
    if (!axis || !channel)
        return;
    qInfo() << "showContextChannel " << channel->getId();
    // The time channel is not deleted from its view: its view would lose its time base.
    const bool deletable = qobject_cast<MyAxis*>(axis) != nullptr;

    QMenu* menu = newMenu(channel->getName(), mManager);
    const QWeakPointer<MyChannel> weakChannel = channel;
    const QPointer<QCPAxis> guardedAxis(axis);
    FormulaSubmenus submenus(*menu);
    bool separated = false;
    for (const Entry& entry : sEntries) {
        QMenu* target = menu;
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
        case Place::Measurement:
            target = submenus.of(FormulaSubmenus::Measurement);
            break;
        case Place::Last:
            if (entry.code == int(ChannelAction::Delete) && !deletable)
                continue;
            if (!separated)
                menu->addSeparator();
            separated = true;
            break;
        }
        const QIcon icon = entry.icon ? QIcon(QString::fromLatin1(entry.icon)) : QIcon();
        const QString text = QString::fromLatin1(entry.text);
        const auto code = static_cast<ChannelAction>(entry.code);
        auto* action = new MyChannelAction(channel, icon, text, code, axis, target);
        target->addAction(action);
        // A stand-in of the entry does the work once the menu is done with the click.
        connect(action, &QAction::triggered, this, [this, weakChannel, guardedAxis, text, code] {
            afterMenu(this, [this, weakChannel, guardedAxis, text, code] {
                MyChannelAction standIn(weakChannel, QIcon(), text, code, guardedAxis, nullptr);
                contextChannelTriggered(&standIn);
            });
        });
    }
    popupMenu(menu);
}

QString Controller::channelFormulaText(const MyChannel& channel)
{
    const QString function = channel.getFunction();
    if (!function.isEmpty())
        return function;
    // A channel of one IO is named in formulas by its IO, whatever it is called on screen.
    QString x = MyIO::validName(channel.getOriginalName());
    if (DataSource* source = channel.getDataSource())
        x.remove(MyIO::validName(source->getName() + QLatin1Char('_')));
    return x;
}

void Controller::contextChannelTriggered(MyChannelAction* action)
{
    if (!action)
        return;
    // What the entry carries is taken now: the evaluations below let events through, and the
    // menu that holds the entry goes once it has been used.
    const QSharedPointer<MyChannel> channel = action->channel.toStrongRef();
    const QPointer<QCPAxis> axis = action->axis;
    const int code = static_cast<int>(action->code);
    if (!channel || !axis)
        return;
    qInfo() << "contextChannelTriggered " << channel->getId() << code;
    const QPointer<MyCustomPlot> plot = ownerOf(axis);
    if (!plot)
        return;

    QString x = channelFormulaText(*channel);
    if (code >= 0 && code <= int(ChannelAction::LogicalOr)) {
        x = wrapFormula(code, x);
    } else if (code == int(ChannelAction::RemoveFunction)) {
        x = removeOuterFunction(x);
        qDebug() << "function: " << x;
    } else if (code == int(ChannelAction::Delete)) {
        if (!qobject_cast<MyAxis*>(axis.data()))
            return;
        addUndoCommand(new DeleteChannelCommand(plot, nullptr, channel, true), true);
        if (mSelectedChannel.toStrongRef() == channel) {
            mSelectedChannel.clear();
            plotSelectionChanged(plot, QSharedPointer<MyChannel>(), nullptr, QColor(Qt::black));
        }
        return;
    } else if (code >= int(ChannelAction::MeasureMinimum)
        && code <= int(ChannelAction::MeasureFrequency)) {
        DataSource* source = channel->getDataSource();
        if (!source)
            return;
        try {
            const auto measured =
                QSharedPointer<MyChannel>::create(source, wrapFormula(measuredCode(code), x));
            if (plot)
                plot->addMeasurement(measured);
        } catch (const std::exception& e) {
            emit errorMessage(QStringLiteral("Python Error"), QString::fromLocal8Bit(e.what()));
        }
        return;
    } else {
        qCritical() << "Action not found: " << code;
    }

    mSelectedChannel = channel;
    try {
        DataSource* source = channel->getDataSource();
        channelChanged(source ? source->getName() : QString(), channel->getId(), x);
    } catch (const std::exception& e) {
        emit errorMessage(QStringLiteral("Python Error"), QString::fromLocal8Bit(e.what()));
    }
}
