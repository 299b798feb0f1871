#pragma once

// The undo commands that change the structure of the views: which channels a plot shows on
// which value axis, its time channel, its value axes, its dock window and its whole channel
// selection. The stack owns them once pushed (Controller::addUndoCommand).
//
// A command finds what it changes when it runs, by what outlives the objects: its plot and dock
// (held guarded; a view is never built anew, only taken out of the plot area and put back) and a
// value axis by its id in the plot. Another command may delete an axis and its undo build it
// again: it builds it under the id it had, so that every command before it in the history finds
// it again, and any chain of steps undoes step by step to where it began. A command whose plot
// (or axis or dock, where it needs one) has gone does nothing. A command reaches a data source
// only through its living plot: a channel is registered with or removed from the plot's source,
// and a channel of another source is left alone there (with a warning); closing a source deletes
// its plots and so turns every command of it into a no-op.

#include "MyChannel.h"
#include "MyCustomPlot.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QUndoCommand>
#include <QVector>

#include <vector>

class BaseAttribute;
class Controller;
class DataSource;
class MyAxis;
class MyCustomPlot;
class MyDockWidget;
class ToolWindowManager;

// While one lives, the program itself takes views out of the plot area: the closeTab the docking
// layer reports for them is no tab the user closed (the controller pushes no "Delete Plot").
class ProgramRemoval
{
public:
    ProgramRemoval();
    ~ProgramRemoval();
    ProgramRemoval(const ProgramRemoval&) = delete;
    ProgramRemoval& operator=(const ProgramRemoval&) = delete;

    static bool active();

private:
    static int sDepth;
};

// Places a view's dock in the plot area: into the empty space when the area holds no window yet,
// else in a new part along the bottom of the whole area taking 1/(n+1) of the height (n windows
// before), so that n + 1 views share the height evenly.
void placeDock(ToolWindowManager* manager, MyDockWidget* dock);

// Copies of a value axis's attributes, and restoring them onto an axis.
class AxisAttributes
{
public:
    AxisAttributes() = default;
    ~AxisAttributes();
    AxisAttributes(const AxisAttributes&) = delete;
    AxisAttributes& operator=(const AxisAttributes&) = delete;
    AxisAttributes(AxisAttributes&& other) noexcept;
    AxisAttributes& operator=(AxisAttributes&& other) noexcept;

    // Forgets the copies held, then copies axis's attributes.
    void remember(MyAxis* axis);
    // Sets each attribute on axis in order; the range last of all, whole, so that neither the
    // order of its two ends nor an exponent set after them moves it.
    void restore(MyAxis* axis) const;
    void clear();
    bool isEmpty() const { return mAttributes.empty(); }

private:
    std::vector<BaseAttribute*> mAttributes;
};

// The time range a view showed before a command: a channel added fits the time axis to its data,
// also one an undo brings back, so an undo shows the range of before again.
class TimeRange
{
public:
    void remember(MyCustomPlot* plot);
    void restore(MyCustomPlot* plot) const;

private:
    QCPRange mRange;
    bool mKnown = false;
};

class AddChannelCommand : public QUndoCommand
{
public:
    AddChannelCommand(
        MyCustomPlot* plot, MyAxis* axis, QSharedPointer<MyChannel> channel, bool refresh);
    ~AddChannelCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    // The value axis the channel goes to: the one given, then the one it went to (-1: the plot
    // chooses).
    int axisId = -1;
    QSharedPointer<MyChannel> channel;
    bool refresh;
    AxisAttributes attributes;
    TimeRange time;
    // Where the last redo put the channel.
    MyCustomPlot::IOPlace placed;
};

class MoveChannelCommand : public QUndoCommand
{
public:
    // plot and yaxis are the target, oplot and oyaxis the origin, in the order of the plot's
    // moveCommand signal.
    MoveChannelCommand(MyCustomPlot* plot, MyCustomPlot* oplot, MyAxis* yaxis, MyAxis* oyaxis,
        QSharedPointer<MyChannel> channel);
    ~MoveChannelCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    QPointer<MyCustomPlot> oplot;
    // The target axis (-1 until the move has built the new axis it asks for) and the origin
    // axis, by their ids.
    int yaxis = -1;
    int oyaxis = -1;
    QSharedPointer<MyChannel> channel;
    // Where the channel stood in its origin plot and its axis there as it was: an undo puts the
    // channel back there, on an axis built anew in its old place where the axis went with it.
    MyCustomPlot::IOPlace origin;
    AxisAttributes originAttributes;
    // The target axis as it was before the channel came (empty for an axis the move made): an
    // undo gives it back its range and exponent.
    AxisAttributes targetAttributes;
    // Where the last redo put the channel in the target plot.
    MyCustomPlot::IOPlace targetPlace;
    TimeRange targetTime;
    TimeRange originTime;
};

class DeleteChannelCommand : public QUndoCommand
{
public:
    DeleteChannelCommand(
        MyCustomPlot* plot, MyAxis* axis, QSharedPointer<MyChannel> channel, bool removeEmptyAxis);
    ~DeleteChannelCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    // The axis that carries the channel, by its id (-1: the plot chooses).
    int axisId = -1;
    QSharedPointer<MyChannel> channel;
    bool removeEmptyAxis;
    // Where the channel stood, and its axis as it was: an undo puts the channel back there, on
    // an axis built anew in its old place where the axis went with the channel.
    MyCustomPlot::IOPlace place;
    AxisAttributes attributes;
    TimeRange time;
};

class SetTCommand : public QUndoCommand
{
public:
    SetTCommand(MyCustomPlot* plot, QSharedPointer<MyChannel> channel);
    ~SetTCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    QSharedPointer<MyChannel> channel;
    // The time channel the last redo replaced.
    QSharedPointer<MyChannel> previous;
    TimeRange time;
};

// Puts a new view's dock into the plot area; undone, takes it out again (the dock stays alive,
// hidden). Deleted while its dock still exists (an undone "Add Plot" that falls off the stack,
// the controller's destruction), it destroys the view.
class AddPlotCommand : public QUndoCommand, public QObject
{
public:
    AddPlotCommand(
        QObject* controller, ToolWindowManager* manager, MyDockWidget* dock, MyCustomPlot* plot);
    ~AddPlotCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<ToolWindowManager> manager;
    QPointer<MyDockWidget> dock;
    QPointer<MyCustomPlot> plot;
    QPointer<Controller> controller;
};

// Takes a view out of the plot area and its channels out of its source's registry; undone, puts
// both back. Dock and plot stay alive for the undo.
class DeletePlotCommand : public QUndoCommand
{
public:
    DeletePlotCommand(ToolWindowManager* manager, MyDockWidget* dock, MyCustomPlot* plot);
    ~DeletePlotCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<ToolWindowManager> manager;
    QPointer<MyDockWidget> dock;
    QPointer<MyCustomPlot> plot;
    // The channels the last redo took out of the source's registry. The plot's labels hold them
    // weakly, and a channel the channel editor made has no other holder: kept here, each comes
    // back with the view.
    QVector<QSharedPointer<MyChannel>> channels;
};

class DeleteAxisCommand : public QUndoCommand
{
public:
    DeleteAxisCommand(MyCustomPlot* plot, MyAxis* axis);
    ~DeleteAxisCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    // The axis, by its id; an undo builds it anew under that id.
    int axisId = -1;
    // Whether the last redo took the axis out (an undo brings back only what a redo took).
    bool removed = false;
    QVector<QSharedPointer<MyChannel>> channels;
    AxisAttributes attributes;
    // Where the axis stood among the value axes (innermost first) and where each of its channels
    // stood: an undo builds the axis anew in its old place, with its channels where they were.
    int place = -1;
    QVector<MyCustomPlot::IOPlace> places;
    TimeRange time;
};

class AddCommentCommand : public QUndoCommand
{
public:
    AddCommentCommand(MyCustomPlot* plot, int index, const QString& text);
    ~AddCommentCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    int index;
    QString comment;
};

// What a view's channel-selection lines do not say: the ids of its value axes and the palette
// colours of its channels, by their places (oldest axis first). Applying lines builds a changed
// line's channels anew and a new line's axis anew: given back from here, the steps before find
// their axes again and every curve looks as it did.
class ViewLook
{
public:
    void remember(MyCustomPlot* plot);
    // Where the view's axes and labels stand as they did (the same lines), their ids and the
    // colours of the channels of the same names come back.
    void restore(MyCustomPlot* plot) const;

private:
    struct Label
    {
        QString name;
        int colorSlot = -1;
    };
    struct Axis
    {
        int id = -1;
        QVector<Label> labels;
    };
    QVector<Axis> mAxes;
};

class SetChsCommand : public QUndoCommand
{
public:
    SetChsCommand(MyCustomPlot* plot, const QStringList& before, const QStringList& after);
    ~SetChsCommand() override;

    void undo() override;
    void redo() override;

private:
    QPointer<MyCustomPlot> plot;
    QStringList before;
    QStringList after;
    // The view as each side of the command left it: before the last redo, and before the last
    // undo (empty until the first undo).
    ViewLook lookBefore;
    ViewLook lookAfter;
    TimeRange time;
};
