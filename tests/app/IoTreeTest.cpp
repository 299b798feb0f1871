// The IO tree: a source's branch for each view type, printed item by item (text, accessible
// text, flags, icon, data), and the model seen through a sorting, filtering proxy while
// branches come and go.

#include "AppTestSupport.h"
#include "DataZyvScopelix.h"
#include "Settings.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The pictures the tree's icons are made of, to tell them apart in a print.
class IconNames
{
public:
    // Renders each icon picture into a 24 by 24 premultiplied image on a transparent background,
    // so untouched pixels are equal in every rendering and images can be compared pixel for pixel.
    IconNames()
    {
        for (const char* name : { "folder", "boolean", "digital", "analog", "snapshot" }) {
            QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QSvgRenderer renderer(
                QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
            EXPECT_TRUE(renderer.isValid()) << name;
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            mImages.append({ QLatin1String(name), image });
        }
    }

    // Names an icon by finding the reference image equal to its 24 by 24 pixmap, converted to the
    // same format as the references. A null icon gives "none", an icon matching none of them
    // "unknown", and the first equal picture wins.
    QString of(const QIcon& icon) const
    {
        if (icon.isNull())
            return QStringLiteral("none");
        const QImage image =
            icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const auto& known : mImages) {
            if (known.second == image)
                return known.first;
        }
        return QStringLiteral("unknown");
    }

private:
    QVector<QPair<QString, QImage>> mImages;
};

// The letters come in a fixed order, E, C, D, so equal flag sets print the same. "-" stands for no
// flags, so every line keeps the same number of fields.
QString flagsOf(const QStandardItem* item)
{
    QString flags;
    if (item->isEditable())
        flags += QLatin1Char('E');
    if (item->isCheckable())
        flags += QLatin1Char('C');
    if (item->isDragEnabled())
        flags += QLatin1Char('D');
    return flags.isEmpty() ? QStringLiteral("-") : flags;
}

// Reads the item's UserRole + 1 data. A weak MyIO pointer prints as "io:" plus the IO's original
// name, and a DataSource QPointer as "source:" plus its name; either prints "gone" once its target
// is destroyed. Any other valid value prints "other", and no data gives an empty field.
QString dataOf(const QStandardItem* item)
{
    const QVariant data = item->data(Qt::UserRole + 1);
    if (data.userType() == qMetaTypeId<QWeakPointer<MyIO>>()) {
        const QSharedPointer<MyIO> io = data.value<QWeakPointer<MyIO>>().toStrongRef();
        return QStringLiteral("io:") + (io ? io->getOriginalName() : QStringLiteral("gone"));
    }
    if (data.userType() == qMetaTypeId<QPointer<DataSource>>()) {
        const QPointer<DataSource> source = data.value<QPointer<DataSource>>();
        return QStringLiteral("source:") + (source ? source->getName() : QStringLiteral("gone"));
    }
    return data.isValid() ? QStringLiteral("other") : QString();
}

// "text [accessible] flags icon data", indented two blanks per level.
void print(const QStandardItem* item, int depth, const IconNames& icons, QStringList& lines)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + item->text() + QStringLiteral(" [")
        + item->accessibleText() + QStringLiteral("] ") + flagsOf(item) + QLatin1Char(' ')
        + icons.of(item->icon()) + QLatin1Char(' ') + dataOf(item);
    // Items without data, or without data and icon, would end in blanks; trimming lets them be
    // written as, for example, "  A [A] D folder".
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    lines << line;
    for (int row = 0; row < item->rowCount(); ++row)
        print(item->child(row), depth + 1, icons, lines);
}

// The reference icons are rendered once and kept for all later prints.
QStringList printModel(const QStandardItemModel& model)
{
    static const IconNames icons;
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        print(model.item(row), 0, icons, lines);
    return lines;
}

using Spec = ScriptedSource::IOSpec;

QStringList texts(const std::vector<const char*>& items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// An IO spec with the two samples 1 and 2, the given type (Double by default) and an empty last
// field.
Spec io(const char* name, IOType type = IOType::Double)
{
    return Spec { QLatin1String(name), { 1, 2 }, type, QString() };
}

class IoTree : public ControllerTest
{
};

} // namespace

// Prints the branch built for each view type and compares it item by item. It also checks that
// adding a source emits exactly treeModelChanged then treeItemExpand and makes that source the
// selected one.
TEST_F(IoTree, BranchPerViewType)
{
    struct Case
    {
        const char* name;
        ViewType view;
        std::vector<Spec> ios;
        std::vector<const char*> printed;
    };
    // In Tree view, underscores split a name into levels. A leading underscore puts the IO under
    // "<Default I/Os>", and "A__B" gets an empty-named folder between A and B. An IO named like a
    // group carries its io data only if it comes before its group's members; after them, as in
    // "Motor" and "A", the group item just takes its icon. Flat keeps whole names. FlatNoRaw drops
    // only the exact "_rawValue" ending. Type always shows its three groups, places a Channel IO
    // at the end without an icon, and Auto prints as Type.
    const std::vector<Case> cases = {
        { "tree with underscores and an IO named like a group", ViewType::Tree,
            { io("_Speed"), io("_Accel"), io("A__B"), io("Motor"), io("Motor_Speed") },
            { "src [src] ED folder source:src", "  <Default I/Os> [] D folder",
                "    Speed [Speed] D analog io:_Speed", "    Accel [Accel] D analog io:_Accel",
                "  A [A] D folder", "     [] D folder", "      B [B] D analog io:A__B",
                "  Motor [Motor] D analog io:Motor",
                "    Speed [Speed] D analog io:Motor_Speed" } },
        { "tree with the group first", ViewType::Tree,
            { io("Motor_Speed", IOType::Integer), io("Motor", IOType::Bool) },
            { "src [src] ED folder source:src", "  Motor [Motor] D boolean",
                "    Speed [Speed] D digital io:Motor_Speed" } },
        { "tree with a group revisited", ViewType::Tree,
            { io("A_x"), io("B_y"), io("A_z"), io("A"), io("B_y_w") },
            { "src [src] ED folder source:src", "  A [A] D analog", "    x [x] D analog io:A_x",
                "    z [z] D analog io:A_z", "  B [B] D folder", "    y [y] D analog io:B_y",
                "      w [w] D analog io:B_y_w" } },
        { "flat", ViewType::Flat, { io("t"), io("Current_rawValue"), io("a_b", IOType::Bool) },
            { "src [src] ED folder source:src", "  t [t] D analog io:t",
                "  Current_rawValue [Current_rawValue] D analog io:Current_rawValue",
                "  a_b [a_b] D boolean io:a_b" } },
        { "flat without raw values", ViewType::FlatNoRaw,
            { io("Current_rawValue"), io("rawValueX"), io("Current_RawValue") },
            { "src [src] ED folder source:src", "  rawValueX [rawValueX] D analog io:rawValueX",
                "  Current_RawValue [Current_RawValue] D analog io:Current_RawValue" } },
        { "type, empty", ViewType::Type, {},
            { "src [src] ED folder source:src", "  Boolean [Boolean] D boolean",
                "  Digital [Digital] D digital", "  Analog [Analog] D analog" } },
        { "type with a channel IO", ViewType::Type,
            { io("c", IOType::Channel), io("d"), io("b", IOType::Bool), io("i", IOType::Integer) },
            { "src [src] ED folder source:src", "  Boolean [Boolean] D boolean",
                "    b [b] D boolean io:b", "  Digital [Digital] D digital",
                "    i [i] D digital io:i", "  Analog [Analog] D analog", "    d [d] D analog io:d",
                "  c [c] D none io:c" } },
        { "auto as type", ViewType::Auto, { io("d") },
            { "src [src] ED folder source:src", "  Boolean [Boolean] D boolean",
                "  Digital [Digital] D digital", "  Analog [Analog] D analog",
                "    d [d] D analog io:d" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the print holds only this case's branch.
        treeModel->clear();
        ScriptedSource* src = source(QStringLiteral("src"), c.ios);
        src->setView(c.view);
        recorder->clear();
        controller->addToModel(QStringLiteral("src"), src);
        EXPECT_EQ(printModel(*treeModel), texts(c.printed));
        EXPECT_EQ(recorder->names(),
            (QStringList { QStringLiteral("treeModelChanged"), QStringLiteral("treeItemExpand") }));
        EXPECT_EQ(controller->getSelectedSource(), src);
    }
}

// A zipped export with a data file and two snapshots written as b then a. The snapshots appear
// after the IOs sorted by name, with the accessible text "filetype:snapshot", no flags and no
// data.
TEST_F(IoTree, SnapshotEntriesOfAZippedExport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.zyvscopelix"));
    {
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>> {
                 { QStringLiteral("Scopelix.txt"), "t,x_y\n0,1\n1,2\n" },
                 { QStringLiteral("b.zyvcfg"), "b" }, { QStringLiteral("a.zyvcfg"), "a" } }) {
            QuaZipFile member(&zip);
            ASSERT_TRUE(member.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            member.write(bytes);
            member.close();
        }
        zip.close();
    }
    // The view type lives in the Settings singleton, which outlives the test, so it is put back to
    // Auto at the end. The archive is taken out of the model before it goes out of scope.
    Settings::getInstance()->setViewType(ViewType::Flat);
    DataZyvScopelix archive;
    archive.init(path);
    archive.open(path);
    controller->addToModel(archive.getName(), &archive);
    EXPECT_EQ(printModel(*treeModel),
        texts({ "trace.zyvscopelix [trace.zyvscopelix] ED folder source:trace.zyvscopelix",
            "  t [t] D analog io:t", "  x_y [x_y] D analog io:x_y",
            "  a.zyvcfg [filetype:snapshot] - snapshot",
            "  b.zyvcfg [filetype:snapshot] - snapshot" }));
    controller->removeFromModel(&archive);
    Settings::getInstance()->setViewType(ViewType::Auto);
}

// Adds and removes branches under a sorting, recursively filtering proxy while
// QAbstractItemModelTester watches it. In Warning mode the tester reports broken model rules as
// warnings containing "FAIL", which the log counts at the end.
TEST_F(IoTree, BranchesComeAndGoUnderASortingFilteringProxy)
{
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(treeModel);
    proxy.setDynamicSortFilter(true);
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterKeyColumn(0);
    proxy.sort(0, Qt::AscendingOrder);
    QAbstractItemModelTester tester(
        &proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    MessageLog log;

    ScriptedSource* first = source(QStringLiteral("same"), { io("x_1"), io("x_2"), io("y") });
    ScriptedSource* other = source(QStringLiteral("other"), { io("z") });
    ScriptedSource* second = source(QStringLiteral("same"), { io("w") });
    for (ScriptedSource* src : { first, other, second })
        src->setView(ViewType::Tree);
    controller->addToModel(QStringLiteral("same"), first);
    // The filter is active while "other" is inserted and cleared before the second "same", so
    // insertions are checked with and without rows hidden.
    proxy.setFilterRegularExpression(QStringLiteral("x"));
    controller->addToModel(QStringLiteral("other"), other);
    proxy.setFilterRegularExpression(QString());
    controller->addToModel(QStringLiteral("same"), second);
    ASSERT_EQ(proxy.rowCount(), 3);
    // Sorted ascending, "other" comes before both rows named "same".
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("other"));

    // The first row of a name that stands twice goes.
    recorder->clear();
    controller->removeFromModel(second);
    EXPECT_EQ(recorder->names(), QStringList { QStringLiteral("treeModelChanged") });
    QStringList roots;
    for (int row = 0; row < treeModel->rowCount(); ++row)
        roots << treeModel->item(row)->text() + QLatin1Char('/')
                + treeModel->item(row)->child(0)->text();
    // The "same" row left holds w, the IO of the source just removed, so the branch that went was
    // the earlier one of that name, first's.
    EXPECT_EQ(roots, (QStringList { QStringLiteral("other/z"), QStringLiteral("same/w") }));
    controller->removeFromModel(other);
    controller->removeFromModel(first);
    EXPECT_EQ(treeModel->rowCount(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("FAIL")), 0)
        << log.texts(QtWarningMsg).join(QLatin1Char('\n')).toStdString();
}

// A controller with every argument but the plot area null: adding and removing a source must emit
// no signal and leave no source selected.
TEST(IoTreeWithoutModel, AddingAndRemovingDoNothing)
{
    ToolWindowManager plotArea;
    Controller controller(nullptr, &plotArea, nullptr, nullptr, nullptr, nullptr);
    SignalRecorder recorder(&controller);
    ScriptedSource src;
    controller.addToModel(QStringLiteral("src"), &src);
    controller.removeFromModel(&src);
    EXPECT_TRUE(recorder.entries().isEmpty());
    EXPECT_EQ(controller.getSelectedSource(), nullptr);
}
