// The measurement boxes of a plot.

#include "MyCustomPlot.h"

#include "MyAxisRect.h"
#include "NumberFormat.h"

// Channels without samples are not measured; drawMeasurements gives the new entry its box.
void MyCustomPlot::addMeasurement(QSharedPointer<MyChannel> channel)
{
    if (!channel || channel->size() == 0)
        return;
    measurements.append(channel);
    drawMeasurements();
}

// measurements and measurementTexts are parallel lists, entry i of one belonging to entry i of the
// other, so both lose the entry together and later boxes keep their channels; only the first
// channel with the id goes.
void MyCustomPlot::deleteMeasurement(int channelId)
{
    for (int i = 0; i < measurements.size() && i < measurementTexts.size(); ++i) {
        const QSharedPointer<MyChannel>& channel = measurements.at(i);
        if (!channel || channel->getId() != channelId)
            continue;
        if (measurementTexts.at(i))
            removeItem(measurementTexts.at(i));
        measurementTexts.remove(i);
        measurements.remove(i);
        drawMeasurements();
        replot(rpRefreshHint);
        return;
    }
}

void MyCustomPlot::drawMeasurements()
{
    const QColor yellow(Qt::yellow);
    const QBrush brush(QColor(0, 0, 0, 127));
    const QRect area = getAxisRect()->rect();

    for (int i = 0; i < measurements.size(); ++i) {
        const QSharedPointer<MyChannel>& channel = measurements.at(i);
        if (!channel)
            continue;
        // Boxes are made on demand until the text list reaches index i, so a measurement added
        // last gets its box here.
        while (measurementTexts.size() <= i) {
            auto* box = new QCPItemText(this);
            box->setLayer(QStringLiteral("overlay"));
            box->setPadding(QMargins(2, 2, 2, 2));
            box->setSelectable(true);
            box->setPositionAlignment(Qt::AlignBottom | Qt::AlignLeft);
            box->setPen(QPen(yellow));
            box->setColor(yellow);
            box->setBrush(brush);
            box->setSelectedPen(QPen(yellow));
            box->setSelectedColor(yellow);
            box->setSelectedBrush(brush);
            box->position->setType(QCPItemPosition::ptAbsolute);
            measurementTexts.append(box);
        }
        QCPItemText* box = measurementTexts.at(i);
        // An entry whose item no longer exists is null and shows nothing.
        if (!box)
            continue;

        const QString name = shownName(*channel);
        // A channel whose formula lost its input has no sample to show.
        const QString value = channel->size() > 0 ? NumberFormat(channel->at(0), 'f', 9, true)
                                                  : QString(QChar(0x2013));
        box->setText(name + QLatin1String(": ") + value);

        // Boxes flow left to right from the bottom-left of the axis rect: each is anchored to the
        // previous box's bottom-right, 10 px further on, and one that would reach within 10 px of
        // the right edge opens a new row 5 px above the previous box.
        QCPItemText* previous = i > 0 ? measurementTexts.at(i - 1).data() : nullptr;
        if (!previous) {
            box->position->setParentAnchor(nullptr);
            box->position->setCoords(area.left() + 10, area.bottom() - 10);
            continue;
        }
        box->position->setParentAnchor(previous->bottomRight);
        if (box->right->pixelPosition().x() > area.right() - 10) {
            // A new row above the box before.
            box->position->setParentAnchor(nullptr);
            box->position->setCoords(area.left() + 10, previous->top->pixelPosition().y() - 5);
        } else {
            box->position->setCoords(10, 0);
        }
    }
    replot(rpRefreshHint);
}
