// The IO tree's context actions: adding an IO to a view, opening views, deriving formula channels
// (derivatives, integral, filters, Fourier and histogram views), closing the source, folding the
// tree, switching its presentation and setting the selected view's time channel.

#include "Controller.h"

#include "Datasource.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "MyIOAction.h"
#include "StructuralCommands.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace {

// The formula an IO action derives from the IO's short name x: before + x + after.
struct Derivation
{
    IOAction code;
    const char* before;
    const char* after;
};

// Each action code appears once and derived takes the first match; with short name "speed",
// AddFirstDifferentiation gives "diff(speed,t)" and ViewHistogram gives "Histogram(speed, 20)".
const Derivation sDerivations[] = {
    { IOAction::AddFirstDifferentiation, "diff(", ",t)" },
    { IOAction::AddSecondDifferentiation, "diff(diff(", ",t),t)" },
    { IOAction::AddFirstIntegration, "int(", ",t)" },
    { IOAction::AddLowPass, "T1(", ",0.01,0)" },
    { IOAction::AddLowPassTwice, "FiltFiltT1(", ",0.001,0)" },
    { IOAction::AddHighPass, "Highpass1(", ",100)" },
    { IOAction::AddBandPass, "Bandpass2(", ",10,100)" },
    { IOAction::AddBandRejection, "Bandrejection2(", ",10,100)" },
    { IOAction::ViewFastFourier, "FourierSpectrum(", ")" },
    { IOAction::ViewFourier, "fourierspectrumslow(", ")" },
    { IOAction::ViewHistogram, "Histogram(", ", 20)" },
};

QString derived(IOAction code, const QString& x)
{
    for (const Derivation& d : sDerivations) {
        if (d.code == code)
            return QString::fromLatin1(d.before) + x + QString::fromLatin1(d.after);
    }
    // Any code missing from the table, such as Close, yields an empty formula.
    return QString();
}

// The number the next empty channel of source gets: one more than the largest number an empty
// channel of it carries, 1 when none does.
int nextEmptyChannelNumber(const DataSource& source)
{
    // The part of a channel's original name after its first "//" must start with this text;
    // NewChannel builds names as "0//Empty Channel N", so this reads back the N it wrote.
    const QString mark = QStringLiteral("Empty Channel");
    int n = 1;
    for (const QSharedPointer<MyChannel>& channel : source.getChannels()) {
        if (!channel)
            continue;
        const QString original = channel->getOriginalName();
        const int slashes = original.indexOf(QLatin1String("//"));
        if (slashes < 0)
            continue;
        const QString name = original.mid(slashes + 2);
        if (!name.startsWith(mark))
            continue;
        bool ok = false;
        // Whatever follows the mark must parse as a whole number after trimming, or the channel is
        // skipped; "Empty Channel 3" gives 3, "Empty Channel x" is ignored.
        const int number = name.mid(mark.size()).trimmed().toInt(&ok);
        // Only raises n, so channel order does not matter and gaps are never filled: numbers 2 and
        // 5 give 6.
        if (ok && number >= n)
            n = number + 1;
    }
    return n;
}

} // namespace

DataSource* Controller::sourceOfPath(const QString& path) const
{
    // A path name begins with its source's name, followed by "_" or nothing; the longest such
    // name wins, so that "data.pad_X" never goes to an open "a.pad".
    DataSource* found = nullptr;
    int length = -1;
    for (DataSource* source : getSources()) {
        const QString name = source->getName();
        if (!path.startsWith(name))
            continue;
        if (path.size() != name.size() && path.at(name.size()) != QLatin1Char('_'))
            continue;
        // Strictly greater, so when two names of equal length match, the one earlier in getSources
        // is kept.
        if (name.size() > length) {
            found = source;
            length = name.size();
        }
    }
    return found;
}

// addToPlot targets mSelectedDock, so this points it at the last live dock in mDocks; if every
// entry is null the old selection stays.
void Controller::selectNewestDock()
{
    for (auto it = mDocks.rbegin(); it != mDocks.rend(); ++it) {
        if (*it) {
            mSelectedDock = *it;
            return;
        }
    }
}

void Controller::finishNewChannel(const QSharedPointer<MyChannel>& channel)
{
    // An invalid channel is still added after the error is shown, with refresh on so the view
    // redraws.
    if (!channel->isValid())
        emit errorMessage(QStringLiteral("Channel Error"), channel->getError());
    addToPlot(channel, true);
}

void Controller::contextTriggered(MyIOAction* action)
{
    if (!action)
        return;
    const QString path = action->name;
    const int code = static_cast<int>(action->code);
    qInfo() << "contextTriggered " << path << code;

    // Kept in a QPointer so the checks after each channel construction below notice if the source
    // is deleted meanwhile.
    const QPointer<DataSource> source = sourceOfPath(path);
    if (!source) {
        qCritical() << "Source not found";
        return;
    }
    const QString sourceName = source->getName();
    // QString::remove drops every "sourceName_" in the path; for source "run1" and path
    // "run1_speed" the formula text becomes validName("speed").
    const QString shortName = MyIO::validName(QString(path).remove(sourceName + QLatin1Char('_')));

    try {
        switch (action->code) {
        case IOAction::AddToActualView:
            addToPlot(path);
            break;
        case IOAction::AddToNewView: {
            const QSharedPointer<MyIO> io = source->getIO(path);
            if (!io) {
                qCritical() << "IO not found";
                return;
            }
            addPlot(sourceName, source);
            const auto channel = QSharedPointer<MyChannel>::create(io);
            // The new view must become the selection before finishNewChannel, or the channel would
            // go to the previously selected view.
            selectNewestDock();
            finishNewChannel(channel);
            break;
        }
        case IOAction::NewView:
            addPlot(sourceName, source);
            break;
        case IOAction::NewChannel: {
            const QString text = QStringLiteral("0//Empty Channel ")
                + QString::number(nextEmptyChannelNumber(*source));
            finishNewChannel(QSharedPointer<MyChannel>::create(source.data(), text));
            break;
        }
        case IOAction::AddFirstDifferentiation:
        case IOAction::AddSecondDifferentiation:
        case IOAction::AddFirstIntegration:
        case IOAction::AddLowPass:
        case IOAction::AddLowPassTwice:
        case IOAction::AddHighPass:
        case IOAction::AddBandPass:
        case IOAction::AddBandRejection:
            finishNewChannel(
                QSharedPointer<MyChannel>::create(source.data(), derived(action->code, shortName)));
            break;
        case IOAction::ViewFastFourier:
        case IOAction::ViewFourier:
        case IOAction::ViewHistogram: {
            // Both kinds build two formula channels: values through derived, and the x channel,
            // HistogramRange(x) for histograms or FourierFrequency(t) for spectra.
            const bool histogram = action->code == IOAction::ViewHistogram;
            const auto values =
                QSharedPointer<MyChannel>::create(source.data(), derived(action->code, shortName));
            if (!source)
                return;
            const auto classes = QSharedPointer<MyChannel>::create(source.data(),
                histogram ? QStringLiteral("HistogramRange(") + shortName + QLatin1Char(')')
                          : QStringLiteral("FourierFrequency(t)"));
            if (!source)
                return;
            // The " - Histogram" and " - Fourier" title suffixes matter: addToPlot by name skips
            // docks whose titles contain them, so later IO additions avoid these views.
            MyCustomPlot* plot = addPlot(sourceName
                    + (histogram ? QStringLiteral(" - Histogram") : QStringLiteral(" - Fourier")),
                source);
            if (!plot)
                return;
            // Histogram counts are given in percent; for spectra it is the frequency channel that
            // carries the unit, in Hz.
            if (histogram)
                values->setUnit(QStringLiteral("%"));
            else
                classes->setUnit(QStringLiteral("Hz"));
            // setT may delete the new view; the guard makes the code return rather than touch a
            // dead plot.
            const QPointer<MyCustomPlot> guarded(plot);
            plot->setT(classes);
            if (!guarded || !source)
                return;
            selectNewestDock();
            finishNewChannel(values);
            break;
        }
        case IOAction::Close:
            closeSource(sourceName);
            break;
        case IOAction::Collapse:
            emit collapse(path);
            break;
        case IOAction::Expand:
            emit expand(path);
            break;
        case IOAction::ViewTree:
        case IOAction::ViewFlat:
        case IOAction::ViewFlatNoRaw:
        case IOAction::ViewType: {
            // Maps by offset, so the four IOAction codes must stay consecutive in this order and
            // ViewType must count from 1: ViewTree gives 1, ViewFlatNoRaw gives 3.
            const auto view = static_cast<ViewType>(code - int(IOAction::ViewTree) + 1);
            // The tree model is rebuilt only when the presentation really changes.
            if (source->getView() == view)
                return;
            source->setView(view);
            // Removing and re-adding the source rebuilds its branch of the tree in the new
            // presentation.
            removeFromModel(source);
            addToModel(sourceName, source);
            break;
        }
        case IOAction::SetAsT: {
            const QSharedPointer<MyIO> io = source->getIO(path);
            if (!io) {
                qCritical() << "IO not found";
                return;
            }
            // The time channel is only ever set on the selected view; with no selection the action
            // does nothing.
            MyCustomPlot* plot = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
            if (!plot)
                return;
            // Passed through the undo system so that the change of time channel can be undone.
            addUndoCommand(new SetTCommand(plot, QSharedPointer<MyChannel>::create(io)), true);
            break;
        }
        default:
            qCritical() << "Action not found: " << code;
            break;
        }
    } catch (const std::exception& e) {
        // Channel constructors throw on bad formulas; the rest of the action is abandoned and the
        // message is decoded in the local 8-bit encoding.
        emit errorMessage(QStringLiteral("Action"), QString::fromLocal8Bit(e.what()));
    }
}
