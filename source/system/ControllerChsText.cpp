// A view's full channel-selection text, and reading full and multi-view texts into views.

#include "Controller.h"

#include "ChsEntry.h"
#include "Datasource.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QMap>
#include <QRegularExpression>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool isTrue(const QString& value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The "YAxis" keys in the order of their lines: "YAxis" + a number by that number (the text
// order would put line 10 right after line 1), then any other key containing "YAxis" in text
// order. Other keys are logged and left out.
QStringList axisKeysInLineOrder(const QMap<QString, QString>& keys)
{
    static const QRegularExpression numbered(QStringLiteral("^YAxis0*([0-9]+)$"));
    std::vector<std::pair<QString, QString>> byNumber; // digits without leading zeros, key
    QStringList others;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        const QString& key = it.key();
        if (!key.contains(QLatin1String("YAxis"))) {
            qCritical() << "Unknown key " << key;
            continue;
        }
        const QRegularExpressionMatch match = numbered.match(key);
        if (match.hasMatch())
            byNumber.emplace_back(match.captured(1), key);
        else
            others << key;
    }
    // Numbers of any length: a shorter digit string is the smaller number.
    std::stable_sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size())
            return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    QStringList ordered;
    for (const auto& entry : byNumber)
        ordered << entry.second;
    return ordered + others;
}

// The keys and values of the "[XAXIS]" and "[YAXIS]" sections of one block.
void readSections(const QString& block, QMap<QString, QString>& x, QMap<QString, QString>& y)
{
    static const QRegularExpression setting(QStringLiteral("^(?<setting>.*?)=(?:(?<value>[^\\n]*))$"),
        QRegularExpression::MultilineOption);
    for (const QString& piece : block.split(QLatin1String("\n["))) {
        const int end = piece.indexOf(QLatin1Char(']'));
        if (end < 0)
            continue;
        QString header = piece.left(end);
        header.remove(QLatin1Char('['));
        QMap<QString, QString>* section = nullptr;
        if (header == QLatin1String("XAXIS"))
            section = &x;
        else if (header == QLatin1String("YAXIS"))
            section = &y;
        if (!section)
            continue;
        QRegularExpressionMatchIterator it = setting.globalMatch(piece.mid(end + 1));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            section->insert(match.captured(QStringLiteral("setting")),
                match.captured(QStringLiteral("value")));
        }
    }
}

// The reference of a time channel: its formula whole, else the valid form of its name; a
// custom name follows after "//".
QString timeReference(const MyChannel& t)
{
    QString reference = t.getFunction();
    if (reference.isEmpty())
        reference = MyIO::validName(t.getOriginalName());
    if (t.hasCustomName())
        reference += QLatin1String("//") + t.getName();
    return reference;
}

} // namespace

QString Controller::generateChs(MyCustomPlot* plot)
{
    qInfo() << "generateChs " << plot;
    if (!plot)
        return QString();
    QString text = QStringLiteral("[YAXIS]\n");
    const QStringList lines = getChs(plot).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        text += QLatin1String("YAxis") + QString::number(i + 1) + QLatin1Char('=') + lines.at(i)
            + QLatin1Char('\n');

    text += QLatin1String("[XAXIS]\n");
    const QSharedPointer<MyChannel> t = plot->getT();
    const QString function = t ? t->getFunction() : QString();
    const auto* time = qobject_cast<const XAxis*>(plot->xAxis);
    double lower = plot->xAxis->range().lower;
    double upper = plot->xAxis->range().upper;
    if (time && !qIsNaN(time->getDefMin()))
        lower = time->getDefMin();
    if (time && !qIsNaN(time->getDefMax()))
        upper = time->getDefMax();
    text += QLatin1String("Name=") + (t ? timeReference(*t) : QString()) + QLatin1Char('{')
        + QString::number(lower, 'g', 6) + QLatin1Char(',') + QString::number(upper, 'g', 6)
        + QLatin1Char('}');
    text += QLatin1String("\nFourier=") + flag(function.contains(QLatin1String("FourierFrequency")));
    text += QLatin1String("\nHistogram=") + flag(function.contains(QLatin1String("HistogramRange")));
    text += QLatin1String("\nSynchronized=") + flag(time && time->isSynchronized());
    text += QLatin1Char('\n');
    return text;
}

void Controller::interpretChs(MyCustomPlot* plot, const QString& text)
{
    qInfo() << "interpretChs";
    QString all = text;
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList blocks = all.split(QLatin1String("[PLOT]\n"));
    if (!blocks.isEmpty() && blocks.first().isEmpty())
        blocks.removeFirst();

    const auto newViewOfFirstSource = [this](bool& none) -> MyCustomPlot* {
        const std::vector<DataSource*> sources = getSources();
        if (sources.empty()) {
            none = true;
            return nullptr;
        }
        return addPlot(sources.front()->getName(), sources.front());
    };

    for (int b = 0; b < blocks.size(); ++b) {
        bool none = false;
        QPointer<MyCustomPlot> target;
        if (b == 0 && plot) {
            target = plot;
        } else if (b == 0 && mSelectedDock) {
            target = mSelectedDock->getPlot();
        } else if (b == 0) {
            const QWidgetList windows = mManager->toolWindows();
            auto* first = windows.isEmpty() ? nullptr : qobject_cast<MyDockWidget*>(windows.first());
            if (first && first->getPlot())
                target = first->getPlot();
            else
                target = newViewOfFirstSource(none);
        } else {
            target = newViewOfFirstSource(none);
        }
        if (none)
            return;
        if (!target) {
            qInfo() << "Failed to get plot";
            return;
        }
        interpretBlock(target, blocks.at(b));
    }
}

void Controller::interpretBlock(MyCustomPlot* plot, const QString& block)
{
    QMap<QString, QString> x;
    QMap<QString, QString> y;
    readSections(block, x, y);

    // Evaluations process events: the view, its axes or its source may go meanwhile.
    const QPointer<MyCustomPlot> target(plot);
    const QPointer<DataSource> source = plot->getDataSource();
    const auto gone = [&] { return !target || !source; };
    if (gone())
        return;

    // The time axis.
    bool fourier = false;
    bool histogram = false;
    MyDockWidget* dock = target->getDock();
    if (x.contains(QStringLiteral("Fourier")) && isTrue(x.value(QStringLiteral("Fourier")))) {
        fourier = true;
        if (dock)
            dock->setWindowTitle(dock->windowTitle() + QLatin1String(" - Fourier"));
    }
    if (x.contains(QStringLiteral("Histogram")) && isTrue(x.value(QStringLiteral("Histogram")))) {
        histogram = true;
        if (dock)
            dock->setWindowTitle(dock->windowTitle() + QLatin1String(" - Histogram"));
    }
    if (x.contains(QStringLiteral("Name"))) {
        const QStringList parts = x.value(QStringLiteral("Name")).split(QLatin1Char('{'));
        const QString& reference = parts.at(0);
        QSharedPointer<MyChannel> t;
        try {
            if (const QSharedPointer<MyIO> io = source->getIO(reference)) {
                if (fourier) {
                    t = QSharedPointer<MyChannel>::create(source.data(),
                        QLatin1String("FourierFrequency(") + io->getName() + QLatin1Char(')'));
                    t->setUnit(QStringLiteral("Hz"));
                } else if (histogram) {
                    t = QSharedPointer<MyChannel>::create(source.data(),
                        QLatin1String("HistogramRange(") + io->getName() + QLatin1Char(')'));
                    t->setUnit(QString());
                } else {
                    t = QSharedPointer<MyChannel>::create(io);
                    t->setUnit(QStringLiteral("s"));
                }
            } else {
                QString formula = reference;
                if (fourier
                    && !reference.startsWith(QLatin1String("FourierFrequency"), Qt::CaseInsensitive))
                    formula = QLatin1String("FourierFrequency(") + reference + QLatin1Char(')');
                else if (histogram
                    && !reference.startsWith(QLatin1String("HistogramRange"), Qt::CaseInsensitive))
                    formula = QLatin1String("HistogramRange(") + reference + QLatin1Char(')');
                t = QSharedPointer<MyChannel>::create(source.data(), formula);
            }
        } catch (const std::exception& error) {
            emit errorMessage(QStringLiteral("T Channel Error"), QString::fromLocal8Bit(error.what()));
            t.reset();
        }
        if (gone())
            return;
        if (t)
            target->setT(t);
        if (gone())
            return;
        auto* time = qobject_cast<XAxis*>(target->xAxis);
        if (parts.size() > 1 && time) {
            QString limits = parts.at(1);
            limits.remove(QLatin1Char('}'));
            const QStringList fields = limits.split(QLatin1Char(','));
            // A field that is no number gives 0, as the format has always been read.
            time->setRangeLower(fields.at(0).toDouble());
            time->setAttribute(QStringLiteral("Default lower"), fields.at(0));
            if (fields.size() > 1) {
                time->setRangeUpper(fields.at(1).toDouble());
                time->setAttribute(QStringLiteral("Default upper"), fields.at(1));
            }
        }
        if (time && x.contains(QStringLiteral("Synchronized")))
            time->setSynchronized(isTrue(x.value(QStringLiteral("Synchronized"))));
    } else {
        emit errorMessage(QStringLiteral("T Channel Error"), QStringLiteral("t Channel not found"));
    }

    // The value axes, one per key in line order.
    for (const QString& key : axisKeysInLineOrder(y)) {
        if (gone())
            return;
        const QPointer<MyAxis> axis = target->addAxis();
        double lower = qQNaN();
        double upper = qQNaN();
        bool limitsGiven = false;
        bool created = false;
        for (const QString& text : y.value(key).split(QLatin1Char('$'))) {
            if (isChsComment(text))
                continue;
            const ChsEntry entry = ChsEntry::parse(text);
            QSharedPointer<MyChannel> channel;
            if (const QSharedPointer<MyIO> io = source->getIO(entry.name)) {
                channel = QSharedPointer<MyChannel>::create(io);
            } else {
                try {
                    channel = QSharedPointer<MyChannel>::create(source.data(), entry.name);
                } catch (const std::exception& error) {
                    emit errorMessage(
                        QStringLiteral("Channel Error"), QString::fromLocal8Bit(error.what()));
                }
            }
            if (gone() || !axis)
                return;
            if (!channel)
                continue;
            addUndoCommand(new AddChannelCommand(target, axis, channel, false), true);
            if (gone() || !axis)
                return;
            if (!entry.customName.isEmpty())
                channel->setName(entry.customName, true);
            created = true;
            entry.readParameters(lower, upper, limitsGiven,
                [&channel](const QColor& color) { channel->setColor(color, true); });
        }
        if (gone() || !axis)
            return;
        if (!created) {
            target->axisRect()->removeAxis(axis);
            continue;
        }
        int exponent = axis->getExponent();
        const QRectF bounds = target->calculateMinMax(exponent, axis, true, false, false);
        axis->setExponent(exponent);
        axis->setRange(bounds.bottom(), bounds.top());
        if (limitsGiven) {
            const double scale = qPow(10.0, exponent);
            if (!qIsNaN(lower)) {
                axis->setRangeLower(lower / scale);
                axis->setAttribute(QStringLiteral("Default lower"), QString::number(lower / scale, 'g', 6));
            }
            if (!qIsNaN(upper)) {
                axis->setRangeUpper(upper / scale);
                axis->setAttribute(QStringLiteral("Default upper"), QString::number(upper / scale, 'g', 6));
            }
        }
    }
    if (gone())
        return;
    target->refreshIOs();
    target->scaleGraphs(true);
}
