#pragma once

#include "Attribute.h"
#include "AxisPainterBase.h"
#include "MyChannel.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QMetaType>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWeakPointer>

#include <functional>
#include <vector>

class MyCustomPlot;

// One channel shown on a value axis: the channel (which may have ceased to exist) and the
// label's place, computed by MyAxis::recalculateLabels in the axis-label frame: left is the
// offset of the box's right edge from the outer edge of the tick labels (negative: further out),
// width its extent outwards; top is the height of its lower edge above the bottom of the axis
// rectangle, height its extent upwards.
class MyAxisLabel
{
public:
    MyAxisLabel() = default;
    MyAxisLabel(QWeakPointer<MyChannel> channel, QRect rectangle);

    // What the label shows: the channel's original name (its name when the user gave one), the
    // unit in brackets when there is one, and " *ERROR*" for a channel that is not valid. Empty
    // when the channel no longer exists.
    QString text() const;

    QWeakPointer<MyChannel> channel;
    QRect rect;
};
Q_DECLARE_METATYPE(MyAxisLabel)

// The order in which the channel labels take their places: shorter channel names first; a label
// whose channel is gone counts as shorter than any.
bool compareLabels(const MyAxisLabel& a, const MyAxisLabel& b);

// Draws a value axis with its channel labels stacked in columns left of the tick labels, the
// exponent box at the top and the selection highlights.
class MyAxisPainterPrivate : public AxisPainterBase
{
public:
    explicit MyAxisPainterPrivate(QCustomPlot* parentPlot);
    ~MyAxisPainterPrivate() override;

    void draw(QCPPainter* painter) override;
    int size() override;

    // Boxes of the labels as last drawn, in label order, in the plot's pixel coordinates.
    QVector<QRect> labelSelectionBoxes() const { return mLabelSelectionBoxes; }
    // Where the exponent box was last drawn; empty when the exponent is 0.
    QRect exponentBox() const { return mExponentBox; }

    // The text as shown in at most width pixels: the leading characters are replaced by "..."
    // one at a time until it fits, down to "..." alone. The cut is found by bisection over the
    // end of the text that measuredText keeps, so a label of a megabyte costs no more than one
    // of a few hundred characters.
    static QString shortenText(const QString& text, const QFont& font, int width);
    // The same with the measurement given: the width of a text in pixels.
    static QString shortenText(
        const QString& text, const std::function<int(const QString&)>& measure, int width);
    // The part of text that is measured against width pixels: all of it, or for a longer text
    // than could ever fit (more characters than width plus a margin, taking a character as at
    // least a pixel wide) its end only, which is as wide as the width and is all that is shown.
    static QString measuredText(const QString& text, int width);

    // Set by the axis before every margin computation and drawing.
    QVector<MyAxisLabel> labels;
    QVector<QFont> labelFonts;
    QVector<QColor> labelColors;
    int exponent = 0;
    bool axisSelected = false;
    int selectedIndex = -1;
    int padding = 0;
    QBrush background;

protected:
    QVector<QRect> mLabelSelectionBoxes;
    QRect mExponentBox;
};

// A value axis: on the left of the plot's axis rectangle, one label per channel instead of a
// title, an exponent by which its channels' curve values are stored, a logarithmic switch, an
// auto-scale flag, default limits and an attribute set read and written by name.
//
// A part code is an int whose low three bits are a QCPAxis::SelectablePart; for a channel label
// the higher bits hold the channel id plus one: (id + 1) * 8 + 4.
class MyAxis : public QCPAxis
{
    Q_OBJECT
    Q_PROPERTY(QVector<MyAxisLabel> labels READ labels WRITE setLabels)

public:
    MyAxis(QCPAxisRect* rect, QCPAxis::AxisType type);
    ~MyAxis() override;

    // The next axis id; ids are never reused within a process.
    static int maxId;

    int getId() const { return mAttributes.id.get(); }

    QVector<MyAxisLabel> labels() const { return mLabels; }
    void setLabels(const QVector<MyAxisLabel>& labels);
    // Appends the label of a channel just shown. It is laid out with the others when the margin
    // is next computed (the next replot): a view built channel by channel measures each label
    // once, not every label of the axis again for every channel.
    void addLabel(const MyAxisLabel& label);
    bool hasLabel(int id) const;
    // The channel reference inside the first label of channel id, or null. Valid until the
    // label list changes.
    QWeakPointer<MyChannel>* getLabel(int id);
    QColor getLabelColor(int id) const;
    QVector<QColor> getLabelColors() const;
    QVector<QFont> getLabelFonts() const;
    // Lays the labels out in columns, shorter names first (before every margin computation); the
    // label list keeps its order. A label text is measured once for the label font; later
    // layouts take the size it had.
    void recalculateLabels();
    // The work of the label layouts since the axis was made: how many layouts ran, and how many
    // label texts they measured with the label font.
    int labelLayouts() const { return mLabelLayouts; }
    qint64 labelMeasurements() const { return mLabelMeasurements; }
    // Whether the labels were laid out for the axis rectangle's present height. They are laid out
    // before the plot's layout, for the height of the layout before: a layout that changes the
    // height (a view's first drawing, a resized window) leaves them for the old one.
    bool labelsFitAxisRect() const;
    // Label texts and colours are read from the channels at every drawing; these exist for
    // the plot to call when a channel changed and have nothing to do.
    void updateLabel(int id, const QString& name);
    void updateLabelColor(int id, const QColor& color);

    int getExponent() const { return mExponent; }
    // Shows the values divided by 10 to the power of exponent: the curves of the axis's channels
    // are computed again from the channels' samples, so that going back to an exponent gives
    // back the very values it had.
    void setExponent(int exponent);
    // The exponents whose power of ten is a finite double other than 0 (10^-323 is the smallest,
    // a subnormal one): the only ones the axis can scale its curves by. The exponent attribute
    // refuses others.
    static constexpr int kMinExponent = -323;
    static constexpr int kMaxExponent = 308;
    bool getLogarithmic() const { return mLogarithmic; }
    void setLogarithmic(bool logarithmic);
    bool getAutoScale() const { return mAutoScale; }
    void setAutoScale(bool autoScale) { mAutoScale = autoScale; }
    double getDefMax() const { return mAttributes.defaultUpper.get(); }
    double getDefMin() const { return mAttributes.defaultLower.get(); }
    void setDefMax(double value) { mAttributes.defaultUpper.set(value); }
    void setDefMin(double value) { mAttributes.defaultLower.set(value); }
    bool hasDefaults() const;

    int getPartAt(const QPointF& pos) const;
    double selectTest(
        const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    // Public: the plot deselects the other value axes itself.
    void selectEvent(QMouseEvent* event, bool additive, const QVariant& details,
        bool* selectionStateChanged) override;
    void deselectEvent(bool* selectionStateChanged) override;
    // Selects the label of channel id (0), or clears the selection when there is none (-1).
    int selectLabel(int id);
    int selectedLabel() const;
    // Ends a range drag that a press on a channel label started, when it became a channel drag.
    void stopDragging();

    MyAxisPainterPrivate* getPainter() const;

    // Attribute values given as text: every "." counts as the system locale's decimal separator;
    // text that is no number reads as 0, and ok (when given) tells which it was.
    static double attributeNumber(const QString& value, bool* ok = nullptr);
    static int attributeInteger(const QString& value, bool* ok = nullptr);
    static bool attributeBool(const QString& value);
    // Why the text value is refused for the number attribute name (the whole-number one where
    // whole is set), as the user reads it.
    static QString noNumberText(const QString& name, const QString& value, bool whole = false);
    // The value of the number attribute name into number; false, with refusal set to why, where
    // the text is no number or no finite one ("nan", "inf"). Where emptyIsNone, an empty text is
    // no limit: NaN.
    static bool readAttributeNumber(const QString& name, const QString& value, bool emptyIsNone,
        double* number, QString* refusal);

    // The text by which setAttribute (of a value or a time axis) gets the attribute's value
    // back: a default limit that is not set is the empty text, not the "nan" that no axis takes.
    static QString attributeText(const BaseAttribute& attribute);

    // Fresh copies the caller deletes.
    virtual std::vector<BaseAttribute*> getAttributes();
    // False when the axis has no attribute name, or refuses the value: a text that is no finite
    // number where a number is wanted, an exponent outside kMinExponent to kMaxExponent or one
    // its channels' values cannot be shown with. A refused value changes nothing, and getRefusal
    // says why.
    virtual bool setAttribute(const QString& name, const QString& value);
    // Why the last setAttribute refused its value; empty when it did not.
    QString getRefusal() const { return mRefusal; }

signals:
    void selectedLabelChanged(MyAxis* axis, int id);

public slots:
    // Invalidates the cached margin and computes it again.
    int beforeReplot();

protected:
    struct MyAxisAttributes
    {
        Attribute<int> id { QStringLiteral("AxisID"), 0, false, 1 };
        Attribute<QString> axisType { QStringLiteral("Axis Type"), QStringLiteral("Y-Axis"), false,
            0 };
        Attribute<double> upper { QStringLiteral("Upper"), 0.0, true, 0 };
        Attribute<double> lower { QStringLiteral("Lower"), 0.0, true, 0 };
        Attribute<double> defaultUpper { QStringLiteral("Default upper"), qQNaN(), true, 0 };
        Attribute<double> defaultLower { QStringLiteral("Default lower"), qQNaN(), true, 0 };
        Attribute<int> exponent { QStringLiteral("Exponent"), 0, true, 0 };
        Attribute<bool> logarithmic { QStringLiteral("Logarithmic"), false, true, 0 };
    };

    // reimplemented virtual methods:
    int calculateMargin() override;
    void draw(QCPPainter* painter) override;
    // The wheel is the axis rectangle's, also over an axis.
    void wheelEvent(QWheelEvent* event) override;

    MyCustomPlot* plot() const;
    // Why the axis cannot take exponent for the channels it shows, empty when it can: a sample
    // or a bound of the range, scaled by it, would not be finite, or the scaled range would be
    // one the plot library ignores.
    QString exponentRefusal(int exponent) const;
    // Runs f for the channel of every label whose channel still exists, in label order.
    template <typename F> void forEachLiveLabel(F f) const
    {
        for (const MyAxisLabel& label : mLabels) {
            if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef())
                f(*channel);
        }
    }
    bool isActiveSelection() const;
    bool isAxisSelected() const;

    MyAxisAttributes mAttributes;
    QVector<MyAxisLabel> mLabels;
    int mExponent = 0;
    int mSelectedLabel = -1;
    // The axis rectangle's height the labels were last laid out for; -1: never.
    int mLabelsHeight = -1;
    int mLabelLayouts = 0;
    qint64 mLabelMeasurements = 0;
    // The bounding rectangles of the label texts measured so far, in mMeasuredFont. A renamed
    // channel's label has a new text and is measured again; the texts of labels that are gone
    // are dropped once they outnumber the labels.
    QHash<QString, QRect> mLabelBounds;
    QFont mMeasuredFont;
    bool mLogarithmic = false;
    bool mAutoScale = true;
    QString mRefusal;
};
