// The undo stack's re-entrance rule: what is asked for while a command runs waits its turn.

#include "UndoQueue.h"

#include <QAction>
#include <QSignalSpy>
#include <QStringList>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Writes what it does into a log; hooks run inside its redo and undo.
class LoggedCommand : public QUndoCommand
{
public:
    // The log and the flag are not owned. When a flag is given, the destructor sets it, so a test
    // can see that the queue deleted the command.
    LoggedCommand(const QString& name, QStringList* log, bool* deleted = nullptr)
        : QUndoCommand(name)
        , mLog(log)
        , mDeleted(deleted)
    {
    }
    ~LoggedCommand() override
    {
        if (mDeleted)
            *mDeleted = true;
    }

    void redo() override
    {
        *mLog << QStringLiteral("redo ") + text();
        if (onRedo)
            onRedo();
    }
    void undo() override
    {
        *mLog << QStringLiteral("undo ") + text();
        if (onUndo)
            onUndo();
    }

    // Both hooks are optional, and an empty one is skipped.
    std::function<void()> onRedo;
    std::function<void()> onUndo;

private:
    QStringList* mLog;
    bool* mDeleted;
};

QStringList texts(const QUndoStack& stack)
{
    QStringList list;
    // The texts run from the oldest command at index 0 to the newest.
    for (int i = 0; i < stack.count(); ++i)
        list << stack.text(i);
    return list;
}

} // namespace

TEST(UndoQueue, CallsDuringAStepWaitAndRunAfterItInOrder)
{
    UndoQueue queue;
    QStringList log;
    queue.push(new LoggedCommand(QStringLiteral("A"), &log));
    auto* b = new LoggedCommand(QStringLiteral("B"), &log);
    // The hook runs inside B's undo, at depth 1. The push, undo and redo it asks for are queued,
    // not run at once.
    b->onUndo = [&] {
        log << QStringLiteral("depth ") + QString::number(queue.depth());
        queue.push(new LoggedCommand(QStringLiteral("C"), &log));
        queue.undo();
        queue.redo();
        log << QStringLiteral("B undone");
    };
    queue.push(b);
    log.clear();

    queue.undo();

    // C replaces the undone B on the stack, is undone, and redone: each after B's undo returned.
    EXPECT_EQ(log,
        QStringList(
            { QStringLiteral("undo B"), QStringLiteral("depth 1"), QStringLiteral("B undone"),
                QStringLiteral("redo C"), QStringLiteral("undo C"), QStringLiteral("redo C") }));
    // The push came at index 1, after B was undone, so C took B's place above A. The final redo
    // leaves C done at index 2.
    EXPECT_EQ(texts(*queue.stack()), QStringList({ QStringLiteral("A"), QStringLiteral("C") }));
    EXPECT_EQ(queue.stack()->index(), 2);
    // Depth returns to 0 only after the queued calls have finished.
    EXPECT_EQ(queue.depth(), 0);
}

TEST(UndoQueue, ACheckRunsRightAfterItsPushAlsoWhenThePushWaited)
{
    UndoQueue queue;
    QStringList log;
    auto* outer = new LoggedCommand(QStringLiteral("outer"), &log);
    outer->onRedo = [&] {
        // The check is given the pushed command. The expected log shows it runs just after inner's
        // redo, while inner is on top, even though the push itself waited for outer.
        queue.push(
            new LoggedCommand(QStringLiteral("inner"), &log), true, [&](QUndoCommand* pushed) {
                log << QStringLiteral("check ") + pushed->text() + QStringLiteral(" on top: ")
                        + queue.stack()->text(queue.stack()->count() - 1);
            });
        log << QStringLiteral("outer done");
    };
    queue.push(outer);
    EXPECT_EQ(log,
        QStringList({ QStringLiteral("redo outer"), QStringLiteral("outer done"),
            QStringLiteral("redo inner"), QStringLiteral("check inner on top: inner") }));
}

TEST(UndoQueue, ACommandThatFailsIsDeleted)
{
    // A redo that throws: the command never reaches the stack and the caller hears why.
    {
        UndoQueue queue;
        QStringList log;
        bool deleted = false;
        auto* failing = new LoggedCommand(QStringLiteral("fails"), &log, &deleted);
        // The exception leaves push, and the queue has already deleted the command and restored
        // depth.
        failing->onRedo = [] { throw std::runtime_error("no memory"); };
        EXPECT_THROW(queue.push(failing), std::runtime_error);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(queue.stack()->count(), 0);
        EXPECT_EQ(queue.depth(), 0);
    }
    // A redo that fails without throwing, dropped by its check: undone and deleted.
    {
        UndoQueue queue;
        QStringList log;
        queue.push(new LoggedCommand(QStringLiteral("kept"), &log));
        bool deleted = false;
        queue.push(new LoggedCommand(QStringLiteral("dropped"), &log, &deleted), true,
            [&](QUndoCommand* pushed) { queue.dropTop(pushed); });
        EXPECT_EQ(log,
            QStringList({ QStringLiteral("redo kept"), QStringLiteral("redo dropped"),
                QStringLiteral("undo dropped") }));
        EXPECT_TRUE(deleted);
        EXPECT_EQ(texts(*queue.stack()), QStringList({ QStringLiteral("kept") }));
        EXPECT_TRUE(queue.canUndo());
        EXPECT_FALSE(queue.canRedo());
    }
}

TEST(UndoQueue, WhatItReportsAroundEachCall)
{
    UndoQueue queue;
    QStringList log;
    QStringList reports;
    QObject::connect(
        &queue, &UndoQueue::stepStarting, [&] { reports << QStringLiteral("starting"); });
    // depth is read inside the handler, so it shows the value while the step is still in progress.
    QObject::connect(&queue, &UndoQueue::stepped, [&](const QUndoCommand* command, bool redone) {
        reports << QStringLiteral("stepped ") + (command ? command->text() : QStringLiteral("-"))
                + (redone ? QStringLiteral(" redone") : QStringLiteral(" undone"))
                + QStringLiteral(" depth ") + QString::number(queue.depth());
    });
    // step is true after an undo or redo and false after a push.
    QObject::connect(&queue, &UndoQueue::settled, [&](bool step) {
        reports << QStringLiteral("settled ")
                + (step ? QStringLiteral("step") : QStringLiteral("push"))
                + QStringLiteral(" depth ") + QString::number(queue.depth());
    });

    const struct
    {
        const char* name;
        std::function<void()> call;
        QStringList expected;
    } rows[] = {
        { "push without update",
            [&] { queue.push(new LoggedCommand(QStringLiteral("A"), &log), false); }, {} },
        { "push with update", [&] { queue.push(new LoggedCommand(QStringLiteral("B"), &log)); },
            { QStringLiteral("settled push depth 0") } },
        { "a null command", [&] { queue.push(nullptr); }, {} },
        { "undo", [&] { queue.undo(); },
            { QStringLiteral("starting"), QStringLiteral("stepped B undone depth 1"),
                QStringLiteral("settled step depth 0") } },
        { "redo", [&] { queue.redo(); },
            { QStringLiteral("starting"), QStringLiteral("stepped B redone depth 1"),
                QStringLiteral("settled step depth 0") } },
        { "redo with nothing to redo", [&] { queue.redo(); },
            { QStringLiteral("starting"), QStringLiteral("stepped - redone depth 1"),
                QStringLiteral("settled step depth 0") } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        row.call();
        EXPECT_EQ(reports, row.expected);
    }
}

TEST(UndoQueue, ItsActionsUndoAndRedoThroughTheQueue)
{
    UndoQueue queue;
    QStringList log;
    QAction* undo = queue.createUndoAction();
    QAction* redo = queue.createRedoAction();
    EXPECT_FALSE(undo->isEnabled());
    queue.push(new LoggedCommand(QStringLiteral("A"), &log));
    EXPECT_TRUE(undo->isEnabled());
    // The spy is attached after the push, so it counts only the two triggers. Each trigger going
    // through the queue emits settled once.
    QSignalSpy settled(&queue, &UndoQueue::settled);

    undo->trigger();
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(log,
        QStringList(
            { QStringLiteral("redo A"), QStringLiteral("undo A"), QStringLiteral("redo A") }));
    EXPECT_EQ(settled.count(), 2);
}
