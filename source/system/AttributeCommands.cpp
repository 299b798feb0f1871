#include "AttributeCommands.h"

#include "Attribute.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "ShownText.h"
#include "XAxis.h"

#include <QDebug>

#include <exception>
#include <memory>
#include <vector>

namespace {

// The value text of the first attribute called name in a fresh attribute list, which is
// deleted; false when there is none. An axis's value is the text its setAttribute takes back.
bool valueOf(
    std::vector<BaseAttribute*> attributes, const QString& name, QString& value, bool axis = false)
{
    bool found = false;
    for (BaseAttribute* attribute : attributes) {
        std::unique_ptr<BaseAttribute> owned(attribute);
        if (!found && owned->getName() == name) {
            value = axis ? MyAxis::attributeText(*owned) : owned->getValue().toString();
            found = true;
        }
    }
    return found;
}

// The history's text of a change; a value (a name, a formula) is shown by its start.
QString changeText(const QString& what, const QString& name, const QString& value)
{
    return QLatin1String("Change ") + what + name + QLatin1String(" to ") + ShownText::shown(value);
}

const QString sSourceClosed = QStringLiteral("The channel's source is closed");

} // namespace

SetChannelAttributeCommand::SetChannelAttributeCommand(QSharedPointer<MyChannel> channel,
    const QString& name, const QString& value, QWeakPointer<SourceOpening> opening)
    : QUndoCommand(
        changeText((channel ? ShownText::shown(channel->getName()) : QString()) + QLatin1Char(' '),
            name, value))
    , mTarget((channel ? ShownText::shown(channel->getName()) : QString()) + QLatin1Char(' '))
    , mChannel(std::move(channel))
    , mOpening(std::move(opening))
    , mName(name)
    , mValue(value)
{
}

SetChannelAttributeCommand::~SetChannelAttributeCommand() = default;

bool SetChannelAttributeCommand::sourceOpen() const
{
    // The opening is taken for the source the channel had when the command was made.
    const QSharedPointer<SourceOpening> opening = mOpening.toStrongRef();
    return opening && mChannel && mChannel->getDataSource() == opening->source;
}

void SetChannelAttributeCommand::redo()
{
    mSuccess = false;
    mRestore = false;
    mError.clear();
    mApplied.clear();
    if (!mChannel)
        return;
    if (!sourceOpen()) {
        mError = sSourceClosed;
        return;
    }
    if (!valueOf(mChannel->getAttributes(), mName, mOldValue)) {
        mError = QLatin1String("The channel has no attribute ") + mName;
        return;
    }
    try {
        mSuccess = mChannel->setAttribute(mName, mValue);
    } catch (const std::exception& error) {
        qWarning() << "SetChannelAttributeCommand " << mName << error.what();
        mSuccess = false;
    }
    if (mSuccess) {
        mRestore = true;
        // The history names what was set, which need not be the text given.
        if (!valueOf(mChannel->getAttributes(), mName, mApplied))
            mApplied = mValue;
        if (mApplied != mValue)
            setText(changeText(mTarget, mName, mApplied));
        return;
    }
    // A refusal says why; an exception or a formula that does not evaluate leaves the channel's
    // error. The channel's error may still tell of an earlier edit: a refusal's reason comes
    // first.
    mError = mChannel->getRefusal();
    if (mError.isEmpty())
        mError = mChannel->getError();
    // A report never comes without its why.
    if (mError.isEmpty()) {
        mError = QLatin1String("The channel's ") + mName + QLatin1String(" cannot be \"")
            + ShownText::shown(mValue) + QLatin1Char('"');
    }
    // A change that failed may still have been made (a formula that does not evaluate is
    // installed): then undo brings the old value back.
    QString now;
    mRestore = valueOf(mChannel->getAttributes(), mName, now) && now != mOldValue;
}

void SetChannelAttributeCommand::undo()
{
    if (!mRestore || !mChannel || !sourceOpen())
        return;
    try {
        mChannel->setAttribute(mName, mOldValue);
    } catch (const std::exception& error) {
        qWarning() << "SetChannelAttributeCommand undo " << mName << error.what();
    }
}

SetAxisAttributeCommand::SetAxisAttributeCommand(
    QCPAxis* axis, const QString& name, const QString& value)
    : mTimeAxis(qobject_cast<XAxis*>(axis))
    , mName(name)
    , mValue(value)
{
    if (auto* valueAxis = qobject_cast<MyAxis*>(axis)) {
        mValuePlot = qobject_cast<MyCustomPlot*>(valueAxis->parentPlot());
        mValueAxisId = valueAxis->getId();
    }
    setText(changeText(
        mValueAxisId != -1 ? QStringLiteral("Y-Axis ") : QStringLiteral("X-Axis "), name, value));
}

SetAxisAttributeCommand::~SetAxisAttributeCommand() = default;

MyAxis* SetAxisAttributeCommand::valueAxis() const
{
    return mValuePlot ? mValuePlot->findAxis(mValueAxisId) : nullptr;
}

void SetAxisAttributeCommand::redo()
{
    mSuccess = false;
    mError.clear();
    if (mValueAxisId != -1) {
        MyAxis* axis = valueAxis();
        if (axis && valueOf(axis->getAttributes(), mName, mOldValue, true)) {
            mSuccess = axis->setAttribute(mName, mValue);
            if (!mSuccess)
                mError = axis->getRefusal();
        }
    } else if (mTimeAxis) {
        if (valueOf(mTimeAxis->getAttributes(), mName, mOldValue, true)) {
            mSuccess = mTimeAxis->setAttribute(mName, mValue);
            if (!mSuccess)
                mError = mTimeAxis->getRefusal();
        }
    }
}

void SetAxisAttributeCommand::undo()
{
    if (!mSuccess)
        return;
    if (mValueAxisId != -1) {
        if (MyAxis* axis = valueAxis())
            axis->setAttribute(mName, mOldValue);
    } else if (mTimeAxis) {
        mTimeAxis->setAttribute(mName, mOldValue);
    }
}

SetPlotAttributeCommand::SetPlotAttributeCommand(
    MyCustomPlot* plot, const QString& name, const QString& value)
    : QUndoCommand(changeText(QStringLiteral("Plot "), name, value))
    , mPlot(plot)
    , mName(name)
    , mValue(value)
{
}

SetPlotAttributeCommand::~SetPlotAttributeCommand() = default;

void SetPlotAttributeCommand::redo()
{
    mSuccess = false;
    if (mPlot && valueOf(mPlot->getAttributes(), mName, mOldValue))
        mSuccess = mPlot->setAttribute(mName, mValue);
}

void SetPlotAttributeCommand::undo()
{
    if (mSuccess && mPlot)
        mPlot->setAttribute(mName, mOldValue);
}

SetSourceAttributeCommand::SetSourceAttributeCommand(DataSource* source, const QString& name,
    const QString& value, QWeakPointer<SourceOpening> opening)
    : QUndoCommand(changeText(QStringLiteral("Source "), name, value))
    , mSource(source)
    , mOpening(std::move(opening))
    , mName(name)
    , mValue(value)
{
}

SetSourceAttributeCommand::~SetSourceAttributeCommand() = default;

void SetSourceAttributeCommand::redo()
{
    mSuccess = false;
    const QSharedPointer<SourceOpening> opening = mOpening.toStrongRef();
    if (!mSource || !opening || opening->source != mSource)
        return;
    if (valueOf(mSource->getAttributes(), mName, mOldValue))
        mSuccess = mSource->setAttribute(mName, mValue);
}

void SetSourceAttributeCommand::undo()
{
    const QSharedPointer<SourceOpening> opening = mOpening.toStrongRef();
    if (mSuccess && mSource && opening && opening->source == mSource)
        mSource->setAttribute(mName, mOldValue);
}

bool attributeCommandSucceeded(const QUndoCommand* command)
{
    if (const auto* channel = dynamic_cast<const SetChannelAttributeCommand*>(command))
        return channel->success();
    if (const auto* axis = dynamic_cast<const SetAxisAttributeCommand*>(command))
        return axis->success();
    if (const auto* plot = dynamic_cast<const SetPlotAttributeCommand*>(command))
        return plot->success();
    if (const auto* source = dynamic_cast<const SetSourceAttributeCommand*>(command))
        return source->success();
    return false;
}
