#pragma once

#include <QObject>

#include <deque>
#include <functional>

class QAction;
class QUndoCommand;
class QUndoStack;

// The undo stack with its re-entrance rule: a command's redo or undo may let events through (a
// formula evaluation behind its progress dialog), and a push, undo or redo asked for meanwhile
// would run inside it. Such a call waits in a queue and runs once the running one has returned,
// in the order the calls came. GUI thread only.
class UndoQueue : public QObject
{
    Q_OBJECT

public:
    // Runs right after the stack's push of command (also when the push had to wait), before
    // anything else can touch the stack. It may drop the command (dropTop).
    using Check = std::function<void(QUndoCommand* command)>;

    explicit UndoQueue(QObject* parent = nullptr);
    // Deletes the commands still waiting; the stack deletes its own.
    ~UndoQueue() override;

    QUndoStack* stack() const { return mStack; }
    bool canUndo() const;
    bool canRedo() const;
    // Stack operations (push, undo, redo) running now: 1 inside a command's undo or redo.
    int depth() const { return mDepth; }

    // The stack takes command (null: nothing). A command whose redo throws is deleted and the
    // exception passed on. settled(false) follows when update is set.
    void push(QUndoCommand* command, bool update = true, Check check = {});
    void undo();
    void redo();
    // Takes the command just pushed, whose redo failed, back off the stack; the stack deletes it.
    void dropTop(QUndoCommand* command);
    // Deletes every command, on the stack and waiting.
    void clear();

    // New actions that follow the stack's texts and states; triggering one undoes or redoes
    // through undo() and redo().
    QAction* createUndoAction();
    QAction* createRedoAction();

signals:
    // An undo or redo is about to run (also when there is nothing to undo or redo).
    void stepStarting();
    // While the undo or redo still counts as running: the command it undid or redid, null when
    // the stack did not move.
    void stepped(const QUndoCommand* command, bool redone);
    // A push asked to update (step false) or an undo or redo (step true) has returned; the calls
    // that waited run after this.
    void settled(bool step);

private:
    struct Waiting
    {
        enum Kind
        {
            Push,
            Undo,
            Redo
        } kind;
        QUndoCommand* command;
        bool update;
        Check check;
    };

    // Counts a running stack operation while it lives.
    class Running
    {
    public:
        explicit Running(int& depth)
            : mDepth(depth)
        {
            ++mDepth;
        }
        ~Running() { --mDepth; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        int& mDepth;
    };

    void step(bool redo);
    // Runs the calls that waited, in order, once no stack operation runs.
    void runWaiting();

    QUndoStack* mStack;
    int mDepth = 0;
    std::deque<Waiting> mWaiting;
    bool mRunningWaiting = false;
};
