// A view's channel selection as axis lines, and the views of a source stored in the settings
// group "chs".

#include "Controller.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ViewMemory.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <cmath>

namespace {

QString limitText(double value, int exponent)
{
    return QString::number(value * std::pow(10.0, exponent), 'g', 6);
}

} // namespace

QList<MyAxis*> Controller::axesOldestFirst(MyCustomPlot* plot)
{
    QList<MyAxis*> axes;
    const QList<QCPAxis*> left = plot->axisRect()->axes(QCPAxis::atLeft);
    for (auto it = left.crbegin(); it != left.crend(); ++it) {
        if (auto* axis = qobject_cast<MyAxis*>(*it))
            axes.append(axis);
    }
    return axes;
}

QString Controller::chsEntry(const MyChannel& channel, const MyAxis& axis)
{
    QString entry = channel.getFunction();
    if (entry.isEmpty())
        entry = MyIO::validName(channel.getOriginalName());
    else
        entry.remove(QRegularExpression(QStringLiteral("//.*$")));
    if (channel.hasCustomName())
        entry += QLatin1String("//") + channel.getName();

    const bool lower = !std::isnan(axis.getDefMin());
    const bool upper = !std::isnan(axis.getDefMax());
    if (lower || upper || channel.hasCustomColor()) {
        entry += QLatin1Char('{');
        if (lower)
            entry += limitText(axis.getDefMin(), axis.getExponent());
        entry += QLatin1Char(',');
        if (upper)
            entry += limitText(axis.getDefMax(), axis.getExponent());
        if (channel.hasCustomColor())
            entry += QLatin1Char(',') + channel.getColor().name();
        entry += QLatin1Char('}');
    }
    return entry;
}

QString Controller::getChs(MyCustomPlot* plot)
{
    qInfo() << "getChs " << plot;
    if (!plot)
        return QString();
    QString text;
    int line = 1;
    const auto writeComments = [&]() {
        while (plot->hasCommentAt(line)) {
            const QString comment = plot->getCommentAt(line);
            qDebug() << "Comment at " << line << ": " << comment;
            text += comment + QLatin1Char('\n');
            ++line;
        }
    };
    for (MyAxis* axis : axesOldestFirst(plot)) {
        writeComments();
        for (const MyAxisLabel& label : axis->labels()) {
            const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
            if (channel)
                text += chsEntry(*channel, *axis) + QLatin1Char('$');
        }
        // The axis's last "$" becomes the line break; an axis without channels writes no line.
        if (!text.isEmpty())
            text[text.size() - 1] = QLatin1Char('\n');
        ++line;
    }
    writeComments();
    text.chop(1);
    return text;
}

void Controller::saveChs(DataSource* source)
{
    if (chsSaveBlocked || !source)
        return;
    mChsSource = source;
    if (mChsPending)
        return;
    mChsPending = true;
    QTimer::singleShot(0, this, &Controller::flushChs);
}

void Controller::flushChs()
{
    if (!mChsPending)
        return;
    mChsPending = false;
    const QPointer<DataSource> source = mChsSource;
    mChsSource = nullptr;
    if (source)
        writeChs(source);
}

QString Controller::viewGroupName(int count, const QString& title)
{
    return QString::number(count) + QLatin1Char('_') + ViewMemory::escapeTitle(title);
}

void Controller::writeChs(DataSource* source)
{
    qInfo() << "saveChs" << source->getName();
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2"));
    settings.beginGroup(QStringLiteral("chs"));
    settings.remove(QString());
    settings.setValue(QStringLiteral("FileName"), source->getFileName());
    int count = 0;
    for (QWidget* window : mManager->toolWindows()) {
        auto* dock = qobject_cast<MyDockWidget*>(window);
        MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
        if (!plot || plot->getDataSource() != source)
            continue;
        settings.beginGroup(viewGroupName(count++, dock->windowTitle()));
        writeView(settings, plot);
        settings.endGroup();
    }
    settings.endGroup();
    settings.endGroup();
}

void Controller::writeView(QSettings& settings, MyCustomPlot* plot)
{
    settings.beginGroup(QStringLiteral("XAxis"));
    ViewMemory::writeKeys(settings, ViewMemory::keysOf(plot->getT().data()));
    const auto* time = qobject_cast<const XAxis*>(plot->xAxis);
    settings.setValue(QStringLiteral("exponent"), time ? time->getExponent() : 0);
    settings.setValue(QStringLiteral("upper"), plot->xAxis->range().upper);
    settings.setValue(QStringLiteral("lower"), plot->xAxis->range().lower);
    settings.setValue(QStringLiteral("autoscale"), plot->isAutoScale());
    settings.setValue(QStringLiteral("synchronized"), time && time->isSynchronized());
    settings.endGroup();

    const QVector<QWeakPointer<MyChannel>> channels = plot->getIOs();
    int count = 0;
    for (MyAxis* axis : axesOldestFirst(plot)) {
        settings.beginGroup(QString::number(count++) + QLatin1String("_YAxis"));
        for (const QWeakPointer<MyChannel>& weak : channels) {
            const QSharedPointer<MyChannel> channel = weak.toStrongRef();
            if (!channel || !axis->hasLabel(channel->getId()))
                continue;
            settings.beginGroup(QString::number(channel->getId()) + QLatin1String("_Channel"));
            ViewMemory::writeKeys(settings, ViewMemory::keysOf(channel.data()));
            settings.setValue(QStringLiteral("color"),
                channel->hasCustomColor() ? axis->getLabelColor(channel->getId()).name()
                                          : QStringLiteral("-1"));
            settings.endGroup();
        }
        settings.setValue(QStringLiteral("exponent"), axis->getExponent());
        settings.setValue(QStringLiteral("logarithmic"), axis->getLogarithmic());
        settings.setValue(QStringLiteral("upper"), axis->range().upper);
        settings.setValue(QStringLiteral("lower"), axis->range().lower);
        settings.endGroup();
    }
}
