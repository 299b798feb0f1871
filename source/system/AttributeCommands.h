#pragma once

// The undo commands of attribute edits: one attribute of a channel, a value or time axis, a plot
// or a data source set from text. Each takes the attribute's value before it as text at every
// redo and sets it back at undo. The stack owns them once pushed (Controller::addUndoCommand).
//
// Plots and sources are held guarded, a value axis by its plot and its id in it: once gone, the
// command does nothing. A channel
// outlives its source (the command keeps it), so the channel and source commands also hold the
// source's opening (Controller::openingOf) weakly: once that opening has ended (the source was
// closed; a plug-in reopened is the same object with a new opening), they leave everything alone.

#include "Controller.h"
#include "MyChannel.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QWeakPointer>

class DataSource;
class MyAxis;
class MyCustomPlot;
class QCPAxis;
class XAxis;

class SetChannelAttributeCommand : public QUndoCommand
{
public:
    // opening: the opening of the channel's source when the command is made (null when the
    // source is not open; the command then changes nothing).
    SetChannelAttributeCommand(QSharedPointer<MyChannel> channel, const QString& name,
        const QString& value, QWeakPointer<SourceOpening> opening);
    ~SetChannelAttributeCommand() override;

    void undo() override;
    void redo() override;

    bool success() const { return mSuccess; }
    QSharedPointer<MyChannel> getChannel() const { return mChannel; }
    QString getName() const { return mName; }
    // The value given to the command.
    QString getValue() const { return mValue; }
    // Why the last redo failed; empty after a success.
    QString getError() const { return mError; }
    // The value the last successful redo left the attribute with: the one given, or what the
    // channel made of it (a name made valid).
    QString getApplied() const { return mApplied; }
    // Whether the last redo changed the attribute: after a success, and after a failure that
    // installed the value all the same (a formula that does not evaluate).
    bool changed() const { return mRestore; }

private:
    bool sourceOpen() const;

    // The channel's name as the history text begins with it.
    QString mTarget;
    QSharedPointer<MyChannel> mChannel;
    QWeakPointer<SourceOpening> mOpening;
    QString mName;
    QString mValue;
    QString mOldValue;
    QString mApplied;
    QString mError;
    bool mSuccess = false;
    // Whether undo sets the old value back: after a success, and after a failure that changed
    // the attribute all the same (a formula that fails to evaluate is still installed).
    bool mRestore = false;
};

class SetAxisAttributeCommand : public QUndoCommand
{
public:
    // axis: a value axis (MyAxis) or a time axis (XAxis).
    SetAxisAttributeCommand(QCPAxis* axis, const QString& name, const QString& value);
    ~SetAxisAttributeCommand() override;

    void undo() override;
    void redo() override;

    bool success() const { return mSuccess; }
    // Why the axis refused the value at the last redo (MyAxis::getRefusal, XAxis::getRefusal);
    // empty after a success and after a failure the axis gave no reason for.
    QString getError() const { return mError; }

private:
    // The value axis, found by its id in its plot when the command runs: an axis deleted and
    // brought back by other steps is built anew under the id it had.
    MyAxis* valueAxis() const;

    QPointer<MyCustomPlot> mValuePlot;
    int mValueAxisId = -1;
    QPointer<XAxis> mTimeAxis;
    QString mName;
    QString mValue;
    QString mOldValue;
    QString mError;
    bool mSuccess = false;
};

class SetPlotAttributeCommand : public QUndoCommand
{
public:
    SetPlotAttributeCommand(MyCustomPlot* plot, const QString& name, const QString& value);
    ~SetPlotAttributeCommand() override;

    void undo() override;
    void redo() override;

    bool success() const { return mSuccess; }

private:
    QPointer<MyCustomPlot> mPlot;
    QString mName;
    QString mValue;
    QString mOldValue;
    bool mSuccess = false;
};

class SetSourceAttributeCommand : public QUndoCommand
{
public:
    // opening: the source's opening when the command is made (null when it is not open).
    SetSourceAttributeCommand(DataSource* source, const QString& name, const QString& value,
        QWeakPointer<SourceOpening> opening);
    ~SetSourceAttributeCommand() override;

    void undo() override;
    void redo() override;

    bool success() const { return mSuccess; }

private:
    QPointer<DataSource> mSource;
    QWeakPointer<SourceOpening> mOpening;
    QString mName;
    QString mValue;
    QString mOldValue;
    bool mSuccess = false;
};

// Whether command is one of the four attribute commands and its last redo succeeded.
bool attributeCommandSucceeded(const QUndoCommand* command);
