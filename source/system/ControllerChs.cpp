// A view's channel selection as axis lines, and the views of a source stored in the settings
// group "chs".

#include "Controller.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ShownText.h"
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
    // The stored limit is scaled up by ten to the exponent and given 6 significant digits: 1.5
    // with exponent 3 gives "1500".
    return QString::number(value * std::pow(10.0, exponent), 'g', 6);
}

} // namespace

QString Controller::chsEntry(const MyChannel& channel, const MyAxis& axis)
{
    // The formula is cut from its first "//" to the end, and a custom name is then appended after
    // "//". The brace block is written when any limit or a custom colour is set, and it always
    // holds the comma between the limits. For example, formula "a+b" with only a default upper of
    // 2 at exponent 0 gives "a+b{,2}".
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
    // Comment lines are written at the line numbers they were stored at, between axis lines.
    const auto writeComments = [&]() {
        while (plot->hasCommentAt(line)) {
            const QString comment = plot->getCommentAt(line);
            qDebug() << "Comment at " << line << ": " << ShownText::shown(comment);
            text += comment + QLatin1Char('\n');
            ++line;
        }
    };
    for (MyAxis* axis : ViewMemory::axesOldestFirst(plot)) {
        writeComments();
        for (const MyAxisLabel& label : axis->labels()) {
            const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
            if (channel)
                text += chsEntry(*channel, *axis) + QLatin1Char('$');
        }
        // The axis's last "$" becomes the line break; an axis without channels writes no line.
        if (!text.isEmpty())
            text[text.size() - 1] = QLatin1Char('\n');
        // line counts every axis, even one that wrote nothing, so comment positions stay tied to
        // axes. Comment at 1, then axes with a and b, gives "c\na\nb" after the final chop.
        ++line;
    }
    writeComments();
    // Removes the last line break. An empty view stays empty.
    text.chop(1);
    return text;
}

void Controller::saveChs(DataSource* source)
{
    // Calls made before the zero timer fires are merged: only the last source given is written,
    // once.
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
    // The QPointer copy skips the write when the source was destroyed before the timer fired.
    const QPointer<DataSource> source = mChsSource;
    mChsSource = nullptr;
    if (source)
        writeChs(source);
}

void Controller::writeChs(DataSource* source)
{
    qInfo() << "saveChs" << source->getName();
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2"));
    settings.beginGroup(QStringLiteral("chs"));
    // The whole "chs" group is cleared first, so it holds only this source's views, numbered in
    // tool-window order.
    settings.remove(QString());
    settings.setValue(QStringLiteral("FileName"), source->getFileName());
    int count = 0;
    for (QWidget* window : mManager->toolWindows()) {
        auto* dock = qobject_cast<MyDockWidget*>(window);
        MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
        if (!plot || plot->getDataSource() != source)
            continue;
        settings.beginGroup(ViewMemory::viewGroupName(count++, dock->windowTitle()));
        ViewMemory::writeView(settings, plot);
        settings.endGroup();
    }
    settings.endGroup();
    settings.endGroup();
}
