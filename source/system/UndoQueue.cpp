/*
 * Wraps a QUndoStack so that push, undo and redo never nest. Each call counts itself in mDepth
 * through a Running guard while it touches the stack, and a call that arrives while the depth is
 * above zero is stored in mWaiting with its arguments. When the outer call has returned and
 * emitted settled, runWaiting replays the stored calls from front to back through the same public
 * methods. A replayed call that is interrupted in turn queues the new call behind the rest.
 */
#include "UndoQueue.h"

#include <QAction>
#include <QDebug>
#include <QUndoStack>

UndoQueue::UndoQueue(QObject* parent)
    : QObject(parent)
    , mStack(new QUndoStack(this))
{
}

UndoQueue::~UndoQueue()
{
    // Waiting commands were never handed to the stack, so only clear deletes them.
    clear();
}

bool UndoQueue::canUndo() const
{
    return mStack->canUndo();
}

bool UndoQueue::canRedo() const
{
    return mStack->canRedo();
}

void UndoQueue::clear()
{
    mStack->clear();
    // Queued undo and redo entries carry a null command, which delete ignores.
    for (const Waiting& call : mWaiting)
        delete call.command;
    mWaiting.clear();
}

void UndoQueue::push(QUndoCommand* command, bool update, Check check)
{
    if (!command)
        return;
    qInfo() << "addUndoCommand " << command->text();
    // Inside another stack operation: the queue owns the command until runWaiting pushes it or
    // clear deletes it.
    if (mDepth > 0) {
        mWaiting.push_back(Waiting { Waiting::Push, command, update, std::move(check) });
        return;
    }
    {
        // The depth stays raised through check, so a call made from check is queued, and a dropTop
        // there still finds this command on top.
        const Running running(mDepth);
        try {
            mStack->push(command);
        } catch (...) {
            // The stack runs a command's redo before it takes the command: one whose redo
            // throws is still the caller's.
            delete command;
            throw;
        }
        if (check)
            check(command);
    }
    if (update)
        emit settled(false);
    // Inside runWaiting's own loop this returns at once, and the outer loop keeps the queue order.
    runWaiting();
}

void UndoQueue::undo()
{
    step(false);
}

void UndoQueue::redo()
{
    step(true);
}

void UndoQueue::step(bool redo)
{
    if (redo)
        qInfo() << "redo " << mStack->redoText();
    else
        qInfo() << "undo " << mStack->undoText();
    if (mDepth > 0) {
        mWaiting.push_back(Waiting { redo ? Waiting::Redo : Waiting::Undo, nullptr, true, {} });
        return;
    }
    emit stepStarting();
    {
        const Running running(mDepth);
        // Comparing the index before and after tells whether the stack moved. Example with index 3
        // and count 5: redo runs command(3), the index becomes 4 and stepped reports command(3);
        // undo runs command(2), the index becomes 2 and command(index) is the command undone.
        const int before = mStack->index();
        if (redo) {
            const QUndoCommand* redone = mStack->canRedo() ? mStack->command(before) : nullptr;
            mStack->redo();
            emit stepped(mStack->index() != before ? redone : nullptr, true);
        } else {
            mStack->undo();
            emit stepped(
                mStack->index() != before ? mStack->command(mStack->index()) : nullptr, false);
        }
    }
    // Sent after every step, even when the stack did not move.
    emit settled(true);
    runWaiting();
}

void UndoQueue::dropTop(QUndoCommand* command)
{
    // The command is expected on top, at count - 1, with the index at count, so setIndex undoes
    // only that one command.
    command->setObsolete(true);
    // The stack undoes it (a failed redo left nothing to undo, or undo puts back what the
    // failure changed) and, since it is obsolete, deletes it.
    mStack->setIndex(mStack->count() - 1);
}

void UndoQueue::runWaiting()
{
    if (mDepth > 0 || mRunningWaiting)
        return;
    mRunningWaiting = true;
    while (!mWaiting.empty() && mDepth == 0) {
        // Copied before pop_front destroys the entry; the replayed call may append to mWaiting.
        const Waiting call = mWaiting.front();
        mWaiting.pop_front();
        switch (call.kind) {
        case Waiting::Push:
            push(call.command, call.update, call.check);
            break;
        case Waiting::Undo:
            undo();
            break;
        case Waiting::Redo:
            redo();
            break;
        }
    }
    mRunningWaiting = false;
}

QAction* UndoQueue::createUndoAction()
{
    // The stack's action would call QUndoStack::undo directly and skip the depth count and the
    // queue. Its triggered connection is cut and routed through undo(), while the text and
    // enabled-state updates stay.
    QAction* action = mStack->createUndoAction(mStack, QString());
    disconnect(action, &QAction::triggered, mStack, nullptr);
    connect(action, &QAction::triggered, this, &UndoQueue::undo);
    return action;
}

QAction* UndoQueue::createRedoAction()
{
    QAction* action = mStack->createRedoAction(mStack, QString());
    disconnect(action, &QAction::triggered, mStack, nullptr);
    connect(action, &QAction::triggered, this, &UndoQueue::redo);
    return action;
}
