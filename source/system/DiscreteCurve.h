#pragma once

#include <qcustomplot.h>

#include <QPointF>
#include <QVector>

// A curve drawn as steps: each value holds until the next sample, where the line jumps. With
// fill, every step is also filled between its level and the zero line (histograms).
class DiscreteCurve : public QCPCurve
{
    Q_OBJECT

public:
    DiscreteCurve(QCPAxis* keyAxis, QCPAxis* valueAxis, bool fill);
    ~DiscreteCurve() override;

    bool hasFill() const { return mFill; }

    // The polyline of the steps through points (pixels): a corner at the old level before every
    // point whose level differs from its predecessor's.
    static QVector<QPointF> stepPoints(const QVector<QPointF>& points);

protected:
    // reimplemented virtual methods:
    void drawCurveLine(QCPPainter* painter, const QVector<QPointF>& points) const override;

private:
    bool mFill;
};
