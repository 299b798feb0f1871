#pragma once

#include "Attribute.h"
#include "AxisPainterBase.h"

#include <qcustomplot.h>

#include <QString>

#include <vector>

class MyCustomPlot;

// Draws the time axis: the library's axis with a highlight below the axis line when selected,
// the exponent in the lower right corner and the title right after the tick labels.
class XAxisPainterPrivate : public AxisPainterBase
{
public:
    explicit XAxisPainterPrivate(QCustomPlot* parentPlot);
    ~XAxisPainterPrivate() override;

    void draw(QCPPainter* painter) override;

    // Where the exponent was last drawn; empty when the exponent is 0.
    QRectF exponentBox() const { return mExponentBox; }

    int exponent = 0;
    bool selected = false;

protected:
    QRectF mExponentBox;
};

// The time axis of a plot, at the bottom of its axis rectangle. Besides the library's axis it
// carries an exponent it shows, the synchronisation flag by which the controller keeps the plots
// of one source in step, default limits and an attribute set read and written by name.
class XAxis : public QCPAxis
{
    Q_OBJECT

public:
    XAxis(QCPAxisRect* rect, QCPAxis::AxisType type);
    ~XAxis() override;

    int getExponent() const { return mExponent; }
    // Only shown: the time values are not rescaled.
    void setExponent(int exponent) { mExponent = exponent; }
    bool isSynchronized() const { return mSynchronized; }
    void setSynchronized(bool synchronized) { mSynchronized = synchronized; }
    double getDefMax() const { return mAttributes.defaultUpper.get(); }
    double getDefMin() const { return mAttributes.defaultLower.get(); }
    void setDefMax(double value) { mAttributes.defaultUpper.set(value); }
    void setDefMin(double value) { mAttributes.defaultLower.set(value); }
    bool hasDefaults() const;

    // The title as drawn: the label, with " *ERROR*" while the plot's time channel is missing
    // or not valid.
    QString title() const;
    void deselect();

    XAxisPainterPrivate* getPainter() const;

    // Public: the plot deselects its axes itself.
    void selectEvent(QMouseEvent* event, bool additive, const QVariant& details,
        bool* selectionStateChanged) override;

    // Fresh copies the caller deletes.
    virtual std::vector<BaseAttribute*> getAttributes();
    // False when the axis has no attribute name, or refuses the value (a text that is no finite
    // number where a number is wanted; an empty default limit is none): a refused value changes
    // nothing, and getRefusal says why.
    virtual bool setAttribute(const QString& name, const QString& value);
    // Why the last setAttribute refused its value; empty when it did not.
    QString getRefusal() const { return mRefusal; }

public slots:
    int beforeReplot();

protected:
    struct XAxisAttributes
    {
        Attribute<int> id { QStringLiteral("AxisID"), 0, false, 1 };
        Attribute<QString> axisType { QStringLiteral("Axis Type"), QStringLiteral("X-Axis"), false,
            0 };
        Attribute<double> upper { QStringLiteral("Upper"), 0.0, true, 0 };
        Attribute<double> lower { QStringLiteral("Lower"), 0.0, true, 0 };
        Attribute<double> defaultUpper { QStringLiteral("Default upper"), qQNaN(), true, 0 };
        Attribute<double> defaultLower { QStringLiteral("Default lower"), qQNaN(), true, 0 };
        Attribute<int> exponent { QStringLiteral("Exponent"), 0, true, 0 };
        Attribute<bool> logarithmic { QStringLiteral("Logarithmic"), false, false, 0 };
        Attribute<bool> synchronized { QStringLiteral("Synchronized"), false, true, 0 };
    };

    // reimplemented virtual methods:
    void draw(QCPPainter* painter) override;
    // The wheel is the axis rectangle's, also over the axis.
    void wheelEvent(QWheelEvent* event) override;

    MyCustomPlot* plot() const;

    XAxisAttributes mAttributes;
    int mExponent = 0;
    bool mSynchronized = false;
    QString mRefusal;
};
