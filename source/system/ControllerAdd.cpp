// Putting signals into views: IOs and groups picked by name, single channels, and the layout of a
// view copied onto a source dropped on it.

#include "Controller.h"

#include "Datasource.h"
#include "Dialogs.h"
#include "FileDescriptor.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "StructuralCommands.h"
#include "UndoQueue.h"
#include "ViewBuild.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUndoStack>

#include <exception>

namespace {

// Closes an undo macro however the additions inside it end.
class MacroScope
{
public:
    MacroScope(QUndoStack* stack, const QString& text, bool open)
        : mStack(open ? stack : nullptr)
    {
        if (mStack)
            mStack->beginMacro(text);
    }
    ~MacroScope()
    {
        if (mStack)
            mStack->endMacro();
    }
    MacroScope(const MacroScope&) = delete;
    MacroScope& operator=(const MacroScope&) = delete;

private:
    QUndoStack* mStack;
};

} // namespace

void Controller::addToPlot(const QString& ioname)
{
    qInfo() << "addToPlot" << ioname;
    // A command running now (an evaluation lets events through) would end up inside the macro of
    // this addition, and so would an addition asked for while another one lets events through
    // between its channels: the addition waits until the stack is free.
    if (mUndo->depth() > 0 || mAddingGroup) {
        QTimer::singleShot(0, this, [this, ioname] { addToPlot(ioname); });
        return;
    }

    // The source: the first whose name begins the identifier and has the IO, else the last
    // whose name begins it.
    DataSource* candidate = nullptr;
    QSharedPointer<MyIO> io;
    for (DataSource* source : getSources()) {
        if (!ioname.startsWith(source->getName()))
            continue;
        candidate = source;
        io = source->getIO(ioname);
        if (io)
            break;
    }

    // The view: the selected one when it shows that source and is no histogram, else the first
    // plain view of a source with the IO that lies in the plot area.
    const auto showsSource = [](MyDockWidget* dock, DataSource* source) {
        MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
        return plot && plot->getDataSource() == source;
    };
    if (!(mSelectedDock && !mSelectedDock->windowTitle().contains(QLatin1String("Histogram"))
            && showsSource(mSelectedDock, candidate))) {
        mSelectedDock = nullptr;
        for (const QPointer<MyDockWidget>& dock : getDocks()) {
            if (!dock || dock->windowTitle().contains(QLatin1String("Fourier"))
                || dock->windowTitle().contains(QLatin1String("Histogram")))
                continue;
            MyCustomPlot* plot = dock->getPlot();
            DataSource* source = plot ? plot->getDataSource() : nullptr;
            ToolWindowManagerArea* area = mManager->areaOf(dock);
            if (!source || !source->getIO(ioname) || !area)
                continue;
            mSelectedDock = dock;
            dock->select();
            area->select();
            break;
        }
    }

    // The IOs: the IO itself; its group instead when the selected view shows it already and the
    // tree presents the source as a tree (a lone "rawValue" member adds the IO again); for a
    // group name that is no IO, the group.
    std::vector<QSharedPointer<MyIO>> ios;
    MyCustomPlot* selected = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (io) {
        if (selected) {
            for (const QSharedPointer<MyChannel>& channel : toStrongRef(selected->getIOs())) {
                if (channel->getName() != io->getName()
                    && !channel->getFunction().contains(io->getName()))
                    continue;
                std::vector<QSharedPointer<MyIO>> group =
                    candidate->getIOs(ioname + QLatin1Char('_'));
                if (!group.empty() && candidate->getView() == ViewType::Tree
                    && !(group.size() == 1
                        && group.front()->getName().endsWith(QLatin1String("rawValue"))))
                    ios = std::move(group);
                else
                    ios = { io };
                break;
            }
        }
        if (ios.empty())
            ios = { io };
    } else if (candidate) {
        ios = candidate->getIOs(ioname + QLatin1Char('_'));
    }

    const std::size_t count = ios.size();
    const QString title = QStringLiteral("Add %1 I/Os").arg(count);
    if (count > 250) {
        if (Dialogs::get().warning(mManager, title,
                QStringLiteral("Do you really want to add %1 I/Os?\nThis can cause issues!")
                    .arg(count),
                QMessageBox::Ok | QMessageBox::No, QMessageBox::NoButton)
            != QMessageBox::Ok)
            return;
    } else if (count > 10) {
        if (Dialogs::get().question(mManager, title,
                QStringLiteral("Do you really want to add %1 I/Os").arg(count),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
            != QMessageBox::Yes)
            return;
    }

    // The view draws once, when the whole group is in; the window goes on meanwhile, and Abort
    // keeps what was added in the one undo step.
    ViewBuild build(count > 1 ? int(count) : 0, ViewBuild::samplesOf(candidate));
    if (selected)
        build.hold(selected);
    {
        // One undo step for the whole addition, a new view included.
        const MacroScope macro(mUndo->stack(), title, count > 1);
        const QScopedValueRollback<bool> adding(mAddingGroup, true);
        for (const QSharedPointer<MyIO>& member : ios) {
            QSharedPointer<MyChannel> channel;
            try {
                channel = QSharedPointer<MyChannel>::create(member);
            } catch (const std::exception& e) {
                emit errorMessage(QStringLiteral("Add Channel failed"), QString::fromLocal8Bit(e.what()));
                continue;
            }
            addToPlot(channel, false);
            if (count > 1 && !build.next())
                break;
        }
    }

    MyCustomPlot* plot = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (!plot) {
        emit chsChanged(nullptr, QString(), false);
        return;
    }
    plot->replot(QCustomPlot::rpQueuedRefresh);
    emit chsChanged(plot, getChs(plot), true);
    saveChs(plot->getDataSource());
}

void Controller::addToPlot(QSharedPointer<MyChannel> mChannel, bool refresh)
{
    if (!mChannel)
        return;
    qInfo() << "addToPlot " << mChannel->getId();
    MyCustomPlot* target = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr;
    if (target && target->getDataSource() == mChannel->getSource()) {
        mSelectedDock->setFocus();
    } else {
        DataSource* source = mChannel->getDataSource();
        if (!source) {
            qWarning() << "addToPlot: the channel's source has gone";
            return;
        }
        target = addPlot(source->getName(), source);
        MyDockWidget* dock = target ? target->getDock() : nullptr;
        if (!dock)
            return;
        dock->setFocus();
        dockSelected(dock);
    }
    try {
        addUndoCommand(new AddChannelCommand(target, nullptr, mChannel, refresh), refresh);
    } catch (const std::exception& e) {
        emit errorMessage(QStringLiteral("Add Channel failed"), QString::fromLocal8Bit(e.what()));
    }
}

namespace {

// A channel of the dropped source in place of channel: over the IO of its original name, or over
// its formula; the custom name and unit go with it. Null when that cannot be made (reported).
QSharedPointer<MyChannel> rebuiltChannel(const MyChannel& channel, DataSource* source,
    const QString& title, const std::function<void(const QString&, const QString&)>& warn)
{
    QSharedPointer<MyChannel> copy;
    const QString formula = channel.getFunction();
    if (formula.isEmpty()) {
        const QSharedPointer<MyIO> io = source->getIO(channel.getOriginalName());
        if (!io) {
            warn(title, channel.getName() + QLatin1String(" not found\n"));
            return {};
        }
        copy = QSharedPointer<MyChannel>::create(io);
    } else {
        try {
            copy = QSharedPointer<MyChannel>::create(source, formula);
        } catch (const std::exception& e) {
            warn(title, formula + QLatin1String(" not found\n") + QString::fromLocal8Bit(e.what()));
            return {};
        }
    }
    if (channel.hasCustomName())
        copy->setName(channel.getName(), true);
    if (channel.hasCustomUnit())
        copy->setUnit(channel.getUnit());
    return copy;
}

} // namespace

void Controller::copyView(MyCustomPlot* from, DataSource* source, bool registerTime)
{
    // Events are let through below: the dropped-on view, the new one and the source may go.
    const QPointer<MyCustomPlot> original(from);
    const QPointer<DataSource> target(source);
    if (!original || !target)
        return;
    const QPointer<MyCustomPlot> copy = addPlot(target->getName(), target);
    QApplication::processEvents();
    if (!original || !copy || !target)
        return;
    const auto warn = [this](const QString& title, const QString& text) {
        emit warningMessage(title, text);
    };

    auto* fromTime = qobject_cast<XAxis*>(original->xAxis);
    auto* toTime = qobject_cast<XAxis*>(copy->xAxis);
    if (fromTime && toTime) {
        toTime->setExponent(fromTime->getExponent());
        toTime->setSynchronized(fromTime->isSynchronized());
    }

    if (const QSharedPointer<MyChannel> time = original->getT()) {
        const QSharedPointer<MyChannel> channel =
            rebuiltChannel(*time, target, QStringLiteral("Error loading time channel"), warn);
        if (!original || !copy || !target)
            return;
        if (channel) {
            copy->setT(channel);
            if (registerTime)
                target->addChannel(channel, true);
        }
    }

    // Oldest axis first, so that the axes come in the same order.
    QList<QCPAxis*> axes = original->axisRect()->axes(QCPAxis::atLeft);
    for (int a = axes.size() - 1; a >= 0; --a) {
        if (!original || !copy || !target)
            return;
        auto* axis = qobject_cast<MyAxis*>(axes.at(a));
        if (!axis)
            continue;
        const QPointer<MyAxis> fromAxis(axis);
        const QPointer<MyAxis> toAxis(copy->addAxis());
        toAxis->setExponent(axis->getExponent());
        toAxis->setLogarithmic(axis->getLogarithmic());
        for (const QSharedPointer<MyChannel>& channel : toStrongRef(original->getIOs())) {
            if (!fromAxis || !fromAxis->hasLabel(channel->getId()))
                continue;
            const QSharedPointer<MyChannel> rebuilt =
                rebuiltChannel(*channel, target, QStringLiteral("Error loading channel"), warn);
            if (!original || !copy || !target || !toAxis)
                return;
            if (!rebuilt)
                continue;
            try {
                addUndoCommand(new AddChannelCommand(copy, toAxis, rebuilt, false), true);
            } catch (const std::exception& e) {
                emit errorMessage(
                    QStringLiteral("Add Channel failed"), QString::fromLocal8Bit(e.what()));
                continue;
            }
            rebuilt->setColor(channel->getColor(), true);
            if (copy)
                copy->updateColor(rebuilt->getId(), channel->getColor());
        }
        if (!fromAxis || !toAxis)
            return;
        toAxis->setRange(fromAxis->range());
        toAxis->beforeReplot();
    }

    if (!original || !copy)
        return;
    copy->xAxis->setRange(original->xAxis->range());
    QApplication::processEvents();
    if (copy)
        copy->replot(QCustomPlot::rpRefreshHint);
}

namespace {

bool hasSuffix(const QString& name, const char* suffix)
{
    return QFileInfo(name).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

void Controller::dockDropped(MyCustomPlot* plot, const QString& file)
{
    qInfo() << "dockDropped " << plot << QFileInfo(file).completeSuffix();
    if (const QString refusal = fileRefusal(file); !refusal.isEmpty()) {
        emit errorMessage(QStringLiteral("File Error"), refusal);
        return;
    }
    if (hasSuffix(file, "chs")) {
        openChs(file, plot);
        return;
    }
    if (hasSuffix(file, "zyvscopelix")) {
        openZyvScopelix(file);
        return;
    }
    // Opening lets events through: the view dropped on may close meanwhile.
    const QPointer<MyCustomPlot> target(plot);
    DataSource* source = showSourceProgress(file, false, false);
    if (source && target)
        copyView(target, source, true);
}

void Controller::dockDropped(MyCustomPlot* plot, const QByteArray& data, const QString& fileName)
{
    // The name comes from another program: never a path.
    const QString name = plainFileName(fileName);
    qInfo() << "dockDropped " << plot << QFileInfo(name).completeSuffix();
    if (name.isEmpty()) {
        qWarning() << "Dropped file" << fileName << "refused: no file name";
        return;
    }
    if (hasSuffix(name, "chs")) {
        interpretChs(plot, QString::fromUtf8(data), name);
        return;
    }
    if (data.isEmpty()) {
        // Without bytes the opening would read the name as a path.
        qWarning() << "Dropped file" << name << "refused: no contents";
        return;
    }
    if (hasSuffix(name, "zyvscopelix")) {
        QString reason;
        const QString path = SafeFile::writeTemporary(name, data, &reason);
        if (path.isEmpty()) {
            emit errorMessage(QStringLiteral("File Error"), name + QLatin1String(":\n") + reason);
            return;
        }
        openZyvScopelix(path);
        return;
    }
    const QPointer<MyCustomPlot> target(plot);
    DataSource* source = showSourceProgress(name, false, false, data);
    if (source && target)
        copyView(target, source, false);
}
