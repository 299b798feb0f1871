// Attribute copies and the attribute lists of IOs, channels and sources.

#include "Attribute.h"
#include "MyChannel.h"
#include "MyIO.h"
#include "TestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

// A copy made through the base class must carry name, editability, order number and value, and
// stay a separate object: setting it to 7.0 leaves the original at -2.5.
TEST(Attributes, CopyIsIndependent)
{
    Attribute<double> min(QStringLiteral("Min"), -2.5, false, 0);
    std::unique_ptr<BaseAttribute> copy(min.copy());
    EXPECT_EQ(copy->getName(), QStringLiteral("Min"));
    EXPECT_FALSE(copy->isEditable());
    EXPECT_EQ(copy->getOrderNum(), 0);
    EXPECT_EQ(copy->getValue().toDouble(), -2.5);

    // copy() hands back a BaseAttribute pointer, so the cast to the concrete Attribute<double> is
    // what reaches set().
    static_cast<Attribute<double>*>(copy.get())->set(7.0);
    EXPECT_EQ(min.getValue().toDouble(), -2.5);
    EXPECT_EQ(copy->getValue().toDouble(), 7.0);
}

TEST(Attributes, EveryInstanceCopiesItsFourFields)
{
    QObject object;
    // One attribute per value type used here, each with its own name, editability and order number
    // (negative ones too), so that a copy which lost or swapped any field would show in
    // describe().
    std::vector<BaseAttribute*> originals {
        new Attribute<QString>(QStringLiteral("s"), QStringLiteral("text"), true, 3),
        new Attribute<QColor>(QStringLiteral("c"), QColor(Qt::red), false, -1),
        new Attribute<QObject*>(QStringLiteral("o"), &object, false, 2),
        new Attribute<bool>(QStringLiteral("b"), true, true, -4),
        new Attribute<double>(QStringLiteral("d"), 0.125, false, 9),
        new Attribute<int>(QStringLiteral("i"), -17, true, 0),
    };
    // The originals are allocated with new and moved into the list; no delete appears in this
    // test.
    AttributeList owned(std::move(originals));
    std::vector<BaseAttribute*> copies;
    // Each copy goes through the virtual copy(), so every instance's own override is exercised,
    // not only the base's.
    for (const BaseAttribute* attribute : owned.items)
        copies.push_back(attribute->copy());
    AttributeList copied(std::move(copies));
    // describe() gives one "name|editable|order|value" text per attribute, as the lists below
    // show, so equal descriptions mean all four fields came over for all six.
    EXPECT_EQ(copied.describe(), owned.describe());
    // The QObject* attribute copies the pointer: the copy still names the same object, not a new
    // one.
    EXPECT_EQ(copied.items[2]->getValue().value<QObject*>(), &object);
    // Pointer inequality proves each copy is a new allocation and not the original handed back.
    for (std::size_t i = 0; i < owned.items.size(); ++i)
        EXPECT_NE(copied.items[i], owned.items[i]);

    // Copy construction and assignment carry all four fields too.
    Attribute<int> constructed(*static_cast<Attribute<int>*>(owned.items[5]));
    EXPECT_EQ(constructed.getName(), QStringLiteral("i"));
    EXPECT_EQ(constructed.get(), -17);
    // Starts with a different value in every field ("other", 1, false, 5), so each of the four
    // checks below would catch a field the assignment left alone.
    Attribute<int> assigned(QStringLiteral("other"), 1, false, 5);
    assigned = constructed;
    EXPECT_EQ(assigned.getName(), QStringLiteral("i"));
    EXPECT_TRUE(assigned.isEditable());
    EXPECT_EQ(assigned.getOrderNum(), 0);
    EXPECT_EQ(assigned.get(), -17);
}

// A null QObject* is still a stored value: the QVariant must be valid and hold nullptr, not be an
// empty variant.
TEST(Attributes, NullObjectIsAValidValue)
{
    Attribute<QObject*> source(QStringLiteral("Source"), nullptr, false, 0);
    const QVariant value = source.getValue();
    EXPECT_TRUE(value.isValid());
    EXPECT_EQ(value.value<QObject*>(), nullptr);
}

TEST(AttributeLists, IOListInItsOwnOrder)
{
    MyIO io(
        nullptr, QStringLiteral("\u00D6l"), IOType::Integer, QStringLiteral("bar"), { 2, -1, 5 });
    // The expected list fixes the order as the IO returns it, not sorted by name or order number.
    AttributeList list(io.getAttributes());
    EXPECT_EQ(list.describe(),
        QStringList({ QStringLiteral("Name|true|0|Oel"),
            QStringLiteral("OriginalName|false|0|\u00D6l"), QStringLiteral("Unit|true|0|bar"),
            QStringLiteral("Type|false|0|Integer"), QStringLiteral("Max|false|0|5"),
            QStringLiteral("Min|false|0|-1"), QStringLiteral("Data|false|-4|3 Points") }));

    // The copies are the caller's: changing them changes nothing in the IO.
    static_cast<Attribute<QString>*>(list.items[0])->set(QStringLiteral("changed"));
    // The listed attributes are snapshots: changing the first copy's value leaves the IO's name at
    // Oel.
    EXPECT_EQ(io.getName(), QStringLiteral("Oel"));

    // A later list reflects the appended value (4 Points), while the earlier list stays as it was
    // taken.
    io.append(1.0);
    AttributeList again(io.getAttributes());
    EXPECT_EQ(
        again.find(QStringLiteral("Data"))->getValue().toString(), QStringLiteral("4 Points"));
}

TEST(AttributeLists, PlainChannelList)
{
    auto io = QSharedPointer<MyIO>::create(nullptr, QStringLiteral("Speed 1"), IOType::Double,
        QStringLiteral("m/s"), std::vector<double> { 1, 2 });
    MyChannel channel(io);
    // A channel lists the IO's seven attributes first, then ID, Function and Color; the space in
    // "Speed 1" becomes "_" in the function name.
    AttributeList list(channel.getAttributes());
    // No custom name: the listed name is empty and "Function" is the valid original name.
    EXPECT_EQ(list.describe(),
        QStringList({ QStringLiteral("Name|true|0|"),
            QStringLiteral("OriginalName|false|0|Speed 1"), QStringLiteral("Unit|true|0|m/s"),
            QStringLiteral("Type|false|0|Double"), QStringLiteral("Max|false|0|2"),
            QStringLiteral("Min|false|0|1"), QStringLiteral("Data|false|-4|2 Points"),
            QStringLiteral("ID|false|1|") + QString::number(channel.getId()),
            QStringLiteral("Function|true|1|Speed_1"), QStringLiteral("Color|true|-1|#ffffff") }));
    // The channel keeps its own name.
    EXPECT_EQ(channel.getName(), QStringLiteral("Speed_1"));
}

TEST(AttributeLists, InvalidChannelListsItsError)
{
    // The evaluator is told to fail the formula "a+b", so the channel built from "a+b//sum" gets
    // the Error entry, placed between Data and ID.
    RecordingEvaluator evaluator;
    evaluator.failing << QStringLiteral("a+b");
    MyChannel channel(nullptr, QStringLiteral("a+b//sum"));
    // Passing true marks the colour as custom; the list then shows it as #0000ff.
    channel.setColor(QColor(Qt::blue), true);
    AttributeList list(channel.getAttributes());
    EXPECT_EQ(list.describe(),
        QStringList({ QStringLiteral("Name|true|0|sum"),
            QStringLiteral("OriginalName|false|0|a+b//sum"), QStringLiteral("Unit|true|0|"),
            QStringLiteral("Type|false|0|Double"), QStringLiteral("Max|false|0|0"),
            QStringLiteral("Min|false|0|0"), QStringLiteral("Data|false|-4|0 Points"),
            QStringLiteral("Error|false|1|Message: injected failure"),
            QStringLiteral("ID|false|1|") + QString::number(channel.getId()),
            QStringLiteral("Function|true|1|a+b"), QStringLiteral("Color|true|-1|#0000ff") }));
}

TEST(AttributeLists, SourceList)
{
    // A source lists only its Source attribute, read-only, holding the name it was made with.
    TestSource source(QStringLiteral("run1.pad"));
    AttributeList list(source.getAttributes());
    EXPECT_EQ(list.describe(), QStringList({ QStringLiteral("Source|false|0|run1.pad") }));
}

TEST(AttributeLists, SetAttributePerName)
{
    // What the attributes accept, not what a formula computes.
    RecordingEvaluator evaluator;
    TestSource source(QStringLiteral("src"));
    auto io = QSharedPointer<MyIO>::create(
        &source, QStringLiteral("raw"), IOType::Double, QString(), std::vector<double> {});
    auto channel = QSharedPointer<MyChannel>::create(io);
    auto other = QSharedPointer<MyChannel>::create(io);
    // Both channels share one source, which is what makes the name "Taken", held by the other
    // channel, refused for this one.
    source.addChannel(channel, false);
    source.addChannel(other, false);
    ASSERT_EQ(other->setName(QStringLiteral("Taken"), true), QStringLiteral("Taken"));

    // Rows run in order and each can overwrite an earlier one: the final state is unit kW, colour
    // red ("no colour" is refused and leaves it) and formula raw*2.
    const struct
    {
        const char* name;
        QString value;
        bool accepted;
    } rows[] = {
        { "Name", QStringLiteral("Fine"), true },
        { "Name", QStringLiteral("not valid"), true }, // applied as validName gives it: not_valid
        { "Name", QStringLiteral("Taken"), false },
        { "Unit", QStringLiteral("kW"), true },
        { "Color", QStringLiteral("#336699"), true },
        { "Color", QStringLiteral("red"), true },
        { "Color", QStringLiteral("no colour"), false },
        { "Function", QString(), true }, // unchanged formula
        { "Function", QStringLiteral("raw*2"), true },
        { "ID", QStringLiteral("7"), false },
        { "Error", QStringLiteral("x"), false },
        { "name", QStringLiteral("x"), false },
        { "Min", QStringLiteral("1"), false },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(channel->setAttribute(QString::fromLatin1(row.name), row.value), row.accepted)
            << row.name << " = " << row.value.toStdString();
    }
    EXPECT_TRUE(channel->hasCustomUnit());
    EXPECT_EQ(channel->getUnit(), QStringLiteral("kW"));
    EXPECT_TRUE(channel->hasCustomColor());
    EXPECT_EQ(channel->getColor(), QColor(Qt::red));
    EXPECT_EQ(channel->getFunction(), QStringLiteral("raw*2"));

    // The log is made right before the call so that only its messages count: exactly one critical
    // message naming Source and the value x.
    MessageLog log;
    EXPECT_FALSE(source.setAttribute(QStringLiteral("Source"), QStringLiteral("x")));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("invalid Attribute:.*Source.*x")), 1);
}
