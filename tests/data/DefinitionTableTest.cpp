// The alias table ":definition.py", read from the data library's resources as the evaluation
// reads it, and the slots of the vector type that its names bind.

#include "MyVectorWrapper.h"

#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Returns the resource's raw bytes, or an empty array when ":definition.py" cannot be opened, so a
// missing resource shows up as failed size and line-count checks rather than a crash.
QByteArray tableBytes()
{
    QFile file(QStringLiteral(":definition.py"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Public slot names of the vector type with how often each is declared.
QHash<QString, int> publicSlots()
{
    QHash<QString, int> names;
    const QMetaObject& meta = MyVectorWrapper::staticMetaObject;
    // Starting at methodOffset skips methods inherited from base classes, so only the slots the
    // vector type itself declares are counted; overloads share one name, so each overload raises
    // that name's count by one.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
            ++names[QString::fromLatin1(method.name())];
    }
    return names;
}

} // namespace

TEST(DefinitionTable, SizeAndLineForm)
{
    const QByteArray bytes = tableBytes();
    EXPECT_EQ(bytes.size(), 2346);
    // ASSERT stops the test here when the trailing newline is missing, because chopped(1) below
    // assumes the last byte is that newline.
    ASSERT_TRUE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_FALSE(bytes.contains('#'));
    // Dropping the final newline before splitting keeps split from producing an empty last
    // element, so the expected 123 counts only real lines.
    const QStringList lines = QString::fromLatin1(bytes.chopped(1)).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 123);
    EXPECT_EQ(lines.mid(0, 5),
        (QStringList { QStringLiteral("Pow=pow"), QStringLiteral("POW=pow"),
            QStringLiteral("sqrt=res.sqrt"), QStringLiteral("Sqrt=sqrt"),
            QStringLiteral("SQRT=sqrt") }));
    EXPECT_TRUE(lines.contains(QStringLiteral("pi=3.1415926535897932384626433832795")));
    EXPECT_TRUE(lines.contains(QStringLiteral("e=2.718281828459045235360287471352")));
}

TEST(DefinitionTable, EveryLineBindsASlotAnEarlierNameABuiltinOrAConstant)
{
    const QHash<QString, int> slotNames = publicSlots();
    const QStringList lines =
        QString::fromLatin1(tableBytes()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each line must be one identifier, an equals sign and a non-empty value; because spaces are
    // already forbidden, "sqrt=res.sqrt" splits into name "sqrt" and value "res.sqrt".
    const QRegularExpression form(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)=(.+)$"));
    // Only decimals with a dot count as constants, so the pi and e values need no binding, while a
    // bare integer would have to be a bound name.
    const QRegularExpression number(QStringLiteral("^[0-9]+\\.[0-9]+$"));
    QSet<QString> bound;
    QStringList slotTargets;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QString name = match.captured(1);
        const QString value = match.captured(2);
        // Lines are checked in file order, so a value may only name something bound on an earlier
        // line; "Sqrt=sqrt" passes because "sqrt=res.sqrt" comes first.
        EXPECT_FALSE(bound.contains(name)) << "bound twice: " << name.toStdString();
        if (value.startsWith(QLatin1String("res."))) {
            const QString slot = value.mid(4);
            EXPECT_TRUE(slotNames.contains(slot)) << "no slot " << slot.toStdString();
            slotTargets << slot;
        } else if (value == QLatin1String("pow") || value == QLatin1String("abs")) {
            // pow and abs may only be bound by a name that equals them ignoring case, such as
            // "Pow" or "POW".
            EXPECT_TRUE(name.compare(value, Qt::CaseInsensitive) == 0) << line.toStdString();
        } else if (value.startsWith(QLatin1Char('"'))) {
            // A quoted value must be exactly the line's own name wrapped in double quotes.
            EXPECT_EQ(value, QLatin1Char('"') + name + QLatin1Char('"'));
        } else if (!number.match(value).hasMatch()) {
            EXPECT_TRUE(bound.contains(value)) << "unbound " << value.toStdString();
        }
        // The name is inserted only after its checks, so a line cannot satisfy its own reference.
        bound.insert(name);
    }
    // This counts lines, not distinct slots, so two names bound to the same slot add two.
    EXPECT_EQ(slotTargets.size(), 45);
    // Only the listed spellings exist.
    for (const char* name : { "dutycycle", "DutyCycle", "int", "INT", "FourierSpectrumFast",
             "FourierSpectrumSlow", "lnot", "WindowFlatTop", "hann", "ToDouble" })
        EXPECT_TRUE(bound.contains(QString::fromLatin1(name))) << name;
    for (const char* name :
        { "DUTYCYCLE", "sQRT", "FREQUENCY", "T1x", "fourierrealimagslow", "Hann", "PI" })
        EXPECT_FALSE(bound.contains(QString::fromLatin1(name))) << name;
}

TEST(DefinitionTable, TheVectorTypeDeclaresItsSlots)
{
    const QHash<QString, int> slotNames = publicSlots();
    int total = 0;
    for (int count : slotNames)
        total += count;
    // Each overload is counted separately, so this total exceeds the number of distinct slot
    // names.
    EXPECT_EQ(total, 266);
    struct Overloads
    {
        const char* name;
        int count;
    };
    for (const Overloads& o : { Overloads { "__add__", 4 }, Overloads { "__pow__", 4 },
             Overloads { "__getitem__", 3 }, Overloads { "set", 2 }, Overloads { "log", 4 },
             Overloads { "t1", 9 }, Overloads { "windowhann", 9 }, Overloads { "histogram", 6 },
             Overloads { "fourierrealimagslow", 1 }, Overloads { "exp", 1 } })
        EXPECT_EQ(slotNames.value(QString::fromLatin1(o.name)), o.count) << o.name;
    // No slot for comparisons, lengths or reflected multiplication.
    for (const char* absent : { "__len__", "__eq__", "__lt__", "__rmul__" })
        EXPECT_FALSE(slotNames.contains(QString::fromLatin1(absent))) << absent;
}
