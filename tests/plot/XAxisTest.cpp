// The time axis: attributes, synchronisation flag, exponent, selection and its title.

#include "PlotTestSupport.h"

#include "XAxis.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The plot's x axis is cast to XAxis without a check; every test here relies on it being one.
XAxis* timeAxis(const PlotView& view)
{
    return static_cast<XAxis*>(view.plot->xAxis);
}

} // namespace

TEST(TimeAxisAttributes, SevenEntriesInOrder)
{
    PlotView view;
    XAxis* axis = timeAxis(view);
    const AttributeList list(axis->getAttributes());
    // Each entry is matched in full by its described text: the range starts at 0 to 20, both
    // defaults at nan and Synchronized at false.
    EXPECT_EQ(list.describe(),
        (QStringList { QStringLiteral("AxisID|false|1|-1"),
            QStringLiteral("Axis Type|false|0|X-Axis"), QStringLiteral("Upper|true|0|20"),
            QStringLiteral("Lower|true|0|0"), QStringLiteral("Default upper|true|0|nan"),
            QStringLiteral("Default lower|true|0|nan"),
            QStringLiteral("Synchronized|true|0|false") }));
}

TEST(TimeAxisAttributes, SetByName)
{
    // A value the axis refuses changes nothing and says why; a name it does not have is logged.
    struct Row
    {
        const char* name;
        const char* value;
        bool accepted;
        const char* attribute;
        const char* shown;
        const char* refusal; // why a value is refused
    };
    // Names are case-sensitive: "synchronized" and "Logarithmic" are unknown, yet "Logarithmic" is
    // accepted and changes nothing; "Synchronized" becomes true for "True" but not for "1", and an
    // empty default lower is accepted as nan.
    const Row rows[] = {
        { "Upper", "12.5", true, "Upper", "12.5", nullptr },
        { "Lower", "-0.5", true, "Lower", "-0.5", nullptr },
        { "Lower", "nonsense", false, "Lower", "0", "Lower \"nonsense\" is no number" },
        { "Upper", "", false, "Upper", "20", "Upper \"\" is no number" },
        { "Default upper", "30", true, "Default upper", "30", nullptr },
        { "Default upper", "x", false, "Default upper", "nan", "Default upper \"x\" is no number" },
        { "Default lower", "", true, "Default lower", "nan", nullptr },
        { "Default lower", "2.25", true, "Default lower", "2.25", nullptr },
        // Read as numbers, but no axis can show them.
        { "Upper", "inf", false, "Upper", "20", "Upper \"inf\" is no finite number" },
        { "Lower", "nan", false, "Lower", "0", "Lower \"nan\" is no finite number" },
        { "Default upper", "-inf", false, "Default upper", "nan",
            "Default upper \"-inf\" is no finite number" },
        { "Synchronized", "True", true, "Synchronized", "true", nullptr },
        { "Synchronized", "1", true, "Synchronized", "false", nullptr },
        { "Logarithmic", "true", true, "Upper", "20", nullptr },
        { "AxisID", "3", false, "AxisID", "-1", nullptr },
        { "Axis Type", "Y-Axis", false, "Axis Type", "X-Axis", nullptr },
        { "synchronized", "true", false, "Synchronized", "false", nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " = " + row.value);
        PlotView view;
        XAxis* axis = timeAxis(view);
        MessageLog log;
        EXPECT_EQ(axis->setAttribute(QString::fromLatin1(row.name), QString::fromLatin1(row.value)),
            row.accepted);
        // fromLatin1(nullptr) is an empty string, so every accepted row must leave no refusal.
        EXPECT_EQ(axis->getRefusal(), QString::fromLatin1(row.refusal));
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("invalid Attribute:")),
            row.accepted || row.refusal ? 0 : 1);
        const AttributeList list(axis->getAttributes());
        EXPECT_EQ(list.find(QString::fromLatin1(row.attribute))->getValue().toString(),
            QString::fromLatin1(row.shown));
        // Whatever was set, the scale stays linear.
        EXPECT_EQ(axis->scaleType(), QCPAxis::stLinear);
    }
}

TEST(TimeAxisAttributes, ExponentSynchronisationAndDefaults)
{
    PlotView view;
    XAxis* axis = timeAxis(view);
    // Exponent is settable by name though getAttributes does not list it.
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Exponent"), QStringLiteral("3")));
    EXPECT_EQ(axis->getExponent(), 3);
    EXPECT_EQ(axis->range(), QCPRange(0, 20)); // shown only: the times stay
    EXPECT_FALSE(axis->setAttribute(QStringLiteral("Exponent"), QStringLiteral("x")));
    EXPECT_EQ(axis->getRefusal(), QStringLiteral("Exponent \"x\" is no whole number"));
    EXPECT_EQ(axis->getExponent(), 3);

    EXPECT_FALSE(axis->isSynchronized());
    axis->setSynchronized(true);
    EXPECT_TRUE(axis->isSynchronized());

    // hasDefaults holds while either default bound is a number; clearing lower with empty text
    // brings back nan and false, and setting upper alone makes it true again.
    EXPECT_FALSE(axis->hasDefaults());
    axis->setDefMin(1);
    EXPECT_TRUE(axis->hasDefaults());
    EXPECT_DOUBLE_EQ(axis->getDefMin(), 1);
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Default lower"), QString()));
    EXPECT_TRUE(std::isnan(axis->getDefMin()));
    EXPECT_FALSE(axis->hasDefaults());
    axis->setDefMax(5);
    EXPECT_TRUE(axis->hasDefaults());
}

TEST(TimeAxisTitle, ErrorWithoutTimeChannel)
{
    PlotView view;
    XAxis* axis = timeAxis(view);
    ASSERT_FALSE(view.plot->getT().isNull());
    EXPECT_EQ(axis->title(), QStringLiteral("t [s]"));
    view.plot->resetT();
    ASSERT_TRUE(view.plot->getT().isNull());
    EXPECT_EQ(axis->label(), QStringLiteral("t [s]"));
    // Without a time channel the label stays as it was, but the title gains " *ERROR*", and the
    // painter draws that title.
    EXPECT_EQ(axis->title(), QStringLiteral("t [s] *ERROR*"));
    view.render();
    EXPECT_EQ(axis->getPainter()->label, QStringLiteral("t [s] *ERROR*"));
}

TEST(TimeAxisSelection, AnyPartSelectsAllThree)
{
    const QCPAxis::SelectableParts all =
        QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel;
    for (const QCPAxis::SelectablePart part :
        { QCPAxis::spAxis, QCPAxis::spTickLabels, QCPAxis::spAxisLabel }) {
        SCOPED_TRACE(int(part));
        PlotView view;
        XAxis* axis = timeAxis(view);
        bool changed = false;
        // A click on any one part selects all three; the same click again changes nothing, and an
        // additive click clears only the clicked part.
        axis->selectEvent(nullptr, false, QVariant::fromValue(part), &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(axis->selectedParts(), all);
        axis->selectEvent(nullptr, false, QVariant::fromValue(part), &changed);
        EXPECT_FALSE(changed);
        // Additive: toggled.
        axis->selectEvent(nullptr, true, QVariant::fromValue(part), &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(axis->selectedParts(), all & ~QCPAxis::SelectableParts(part));
        axis->deselect();
        EXPECT_EQ(axis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
    }

    PlotView view;
    XAxis* axis = timeAxis(view);
    // A click on a part that is not selectable selects nothing, not even the selectable axis line.
    axis->setSelectableParts(QCPAxis::spAxis);
    axis->selectEvent(nullptr, false, QVariant::fromValue(QCPAxis::spTickLabels), nullptr);
    EXPECT_EQ(axis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
}

TEST(TimeAxisDrawing, ExponentInTheLowerRightCorner)
{
    PlotView view;
    XAxis* axis = timeAxis(view);
    view.render();
    // Without an exponent, no box is laid out.
    EXPECT_TRUE(axis->getPainter()->exponentBox().isEmpty());

    axis->setExponent(3);
    const QImage image = view.render();
    const QRectF box = axis->getPainter()->exponentBox();
    const QRect bounds = QFontMetrics(axis->tickLabelFont())
                             .boundingRect(0, 0, 0, 0, Qt::TextDontClip, QStringLiteral("[10^3]"));
    const QRect viewport = view.plot->viewport();
    // The outward length is the longer of tick and subtick, never below zero.
    const int outer = qMax(0, qMax(axis->tickLengthOut(), axis->subTickLengthOut()));
    // The box sits 1.2 text widths plus the outward tick length left of the right edge and 1.5
    // text heights above the bottom.
    EXPECT_DOUBLE_EQ(box.left(), viewport.width() - 1.2 * bounds.width() - outer);
    EXPECT_DOUBLE_EQ(box.top(), viewport.height() - 1.5 * bounds.height());
    EXPECT_DOUBLE_EQ(box.width(), bounds.width());
    int lit = 0;
    const QRect pixels = box.toAlignedRect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            lit += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    // More than five pixels inside the box must have a grey above 128.
    EXPECT_GT(lit, 5);
}

TEST(TimeAxisDrawing, HighlightBelowTheAxisLineWhenSelectedInTheSelectedView)
{
    PlotView view;
    XAxis* axis = timeAxis(view);
    const QColor highlight(10, 31, 51);
    const QColor black(0, 0, 0);
    const QRect area = view.plot->axisRect()->rect();
    // Low in the axis band, left of the tick labels' text.
    const QPoint spot(area.left() + 3, view.plot->height() - 4);

    axis->selectEvent(nullptr, false, QVariant::fromValue(QCPAxis::spAxis), nullptr);
    // A selected axis alone still draws black there; the highlight needs the view's dock selected
    // as well.
    EXPECT_TRUE(nearColor(pixelAt(view.render(), spot), black, 2));
    view.dock->select();
    const QColor selected = pixelAt(view.render(), spot);
    EXPECT_TRUE(nearColor(selected, highlight, 2)) << selected.name().toStdString();
    axis->deselect();
    EXPECT_TRUE(nearColor(pixelAt(view.render(), spot), black, 2));
}
