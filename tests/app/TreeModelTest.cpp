// The IO tree's proxy on a hand-built model: the word filter (and how it follows changes of the
// model), the order of a source's children and the drag payload.

#include "AppTestSupport.h"
#include "MyIO.h"
#include "TreeItemModel.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QMimeData>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// The format under which Qt's item models put their default drag payload; the tests read the
// proxy's entries back from it.
const QString sListType = QStringLiteral("application/x-qabstractitemmodeldatalist");

// Each item's accessible text is set apart from its display text, and the payload cases below
// depend on that. Rows are appended, so the source order is insertion order and differs from the
// order the proxy sorts into.
QStandardItem* addItem(QStandardItem* parent, const QString& text, const QString& accessible)
{
    auto* item = new QStandardItem(text);
    item->setAccessibleText(accessible);
    item->setEditable(false);
    item->setDragEnabled(true);
    parent->appendRow(item);
    return item;
}

QStandardItem* addItem(QStandardItem* parent, const QString& text)
{
    return addItem(parent, text, text);
}

// The IO is stored only as a weak reference under Qt::UserRole + 1. Releasing the fixture's
// pointer can therefore leave the item pointing at nothing, which the last payload case uses.
QStandardItem* addIO(QStandardItem* parent, const QString& text, const QSharedPointer<MyIO>& io)
{
    QStandardItem* item = addItem(parent, text);
    item->setData(QVariant::fromValue(io.toWeakRef()), Qt::UserRole + 1);
    return item;
}

// A snapshot is recognised by its accessible text "filetype:snapshot" and cannot be dragged. The
// sort test places these rows last, and the drag-flag test expects the flag to be off.
QStandardItem* addSnapshot(QStandardItem* parent, const QString& name)
{
    QStandardItem* item = addItem(parent, name, QStringLiteral("filetype:snapshot"));
    item->setDragEnabled(false);
    return item;
}

// The proxy's rows depth first in its order, each as its display texts joined by "/".
void printRows(const QAbstractItemModel& model, const QModelIndex& parent, const QString& prefix,
    QStringList& rows)
{
    // Depth first, so a parent's row comes directly before its subtree. The prefix grows per
    // level, for example "Trace1/" then "Trace1/Axis1/" then "Trace1/Axis1/Pos".
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + index.data().toString();
        rows.append(path);
        printRows(model, index, path + QLatin1Char('/'), rows);
    }
}

QStringList printRows(const QAbstractItemModel& model)
{
    QStringList rows;
    printRows(model, QModelIndex(), QString(), rows);
    return rows;
}

// What the filter keeps, worked out the plain way: each item's lower-cased path built anew from
// its ancestors, an item kept when its path matches or any child is kept; printed in the
// proxy's order (sorted by display text, snapshots last; the fixtures have none).
bool referenceKeeps(const QStandardItem* item, const QRegularExpression& pattern)
{
    // Joined with '_' from the top down, so Pos gives "Trace1_Axis1_Pos". Lowercased, that
    // contains "pos".
    QString path = item->text();
    for (const QStandardItem* up = item->parent(); up; up = up->parent())
        path = up->text() + QLatin1Char('_') + path;
    if (path.toLower().contains(pattern))
        return true;
    // A non-matching item is still kept for a kept descendant. Log2 ("log2") stays for "pos"
    // because "log2_posaxis" matches.
    for (int row = 0; row < item->rowCount(); ++row) {
        if (referenceKeeps(item->child(row), pattern))
            return true;
    }
    return false;
}

void referenceRows(const QStandardItem* parent, const QString& prefix,
    const QRegularExpression& pattern, QStringList& rows)
{
    QList<const QStandardItem*> children;
    for (int row = 0; row < parent->rowCount(); ++row)
        children.append(parent->child(row));
    // QString's operator< compares UTF-16 code units, so '<' comes before uppercase and uppercase
    // before lowercase. That gives sAll's "<Default I/Os>", "Axis1", "speed[1]".
    std::sort(children.begin(), children.end(),
        [](const QStandardItem* a, const QStandardItem* b) { return a->text() < b->text(); });
    for (const QStandardItem* child : children) {
        // Skipping a child skips its whole subtree. A kept descendant would have made the child
        // kept, so nothing below it can be lost.
        if (!referenceKeeps(child, pattern))
            continue;
        rows.append(prefix + child->text());
        referenceRows(child, prefix + child->text() + QLatin1Char('/'), pattern, rows);
    }
}

QStringList referenceRows(QStandardItemModel& model, const QRegularExpression& pattern)
{
    QStringList rows;
    referenceRows(model.invisibleRootItem(), QString(), pattern, rows);
    return rows;
}

// Two sources as the controller shows them in the view "Tree".
class TreeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source is parented to owner, which is destroyed last as the first-declared member.
        trace = new TestSource(QStringLiteral("Trace1"), &owner);
        pos = QSharedPointer<MyIO>::create(trace, QStringLiteral("Axis1_Pos"), IOType::Double,
            QString(), std::vector<double> { 1 });
        vel = QSharedPointer<MyIO>::create(trace, QStringLiteral("Axis1_Vel"), IOType::Double,
            QString(), std::vector<double> { 1 });

        traceItem = addItem(model.invisibleRootItem(), QStringLiteral("Trace1"));
        axisItem = addItem(traceItem, QStringLiteral("Axis1"));
        posItem = addIO(axisItem, QStringLiteral("Pos"), pos);
        addIO(axisItem, QStringLiteral("Vel"), vel);
        // This item's accessible text is empty while its display text is "<Default I/Os>". The
        // payload cases expect an empty segment where it stands: "Trace1_" and "Trace1__Time".
        defaultItem = addItem(traceItem, QStringLiteral("<Default I/Os>"), QString());
        addItem(defaultItem, QStringLiteral("Time"));
        addItem(traceItem, QStringLiteral("speed[1]"));
        logItem = addItem(model.invisibleRootItem(), QStringLiteral("Log2"));
        addItem(logItem, QStringLiteral("PosAxis"));
        addItem(logItem, QStringLiteral("Speed"));
        addItem(logItem, QStringLiteral("abc"));

        // Dynamic sorting and filtering make the proxy re-sort and re-filter on the model's
        // changes, which the rename, add and remove test relies on. The tester is made after the
        // tree is built and the first sort has run, and it checks each later change the proxy
        // reports.
        proxy.setDynamicSortFilter(true);
        proxy.setSourceModel(&model);
        proxy.sort(0, Qt::AscendingOrder);
        tester = std::make_unique<QAbstractItemModelTester>(&proxy);
    }

    QModelIndex proxyIndex(QStandardItem* item) const { return proxy.mapFromSource(item->index()); }

    QObject owner;
    TestSource* trace = nullptr;
    QSharedPointer<MyIO> pos;
    QSharedPointer<MyIO> vel;
    QStandardItemModel model;
    QStandardItem* traceItem = nullptr;
    QStandardItem* axisItem = nullptr;
    QStandardItem* posItem = nullptr;
    QStandardItem* defaultItem = nullptr;
    QStandardItem* logItem = nullptr;
    // Members are destroyed in reverse order. The tester goes before the proxy it watches, and the
    // proxy goes before its source model.
    TreeItemModel proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Shown in proxy order: Log2 sorts before Trace1, and inside Trace1 '<' sorts before 'A', which
// sorts before 's'.
const QStringList sAll = list({
    "Log2",
    "Log2/PosAxis",
    "Log2/Speed",
    "Log2/abc",
    "Trace1",
    "Trace1/<Default I/Os>",
    "Trace1/<Default I/Os>/Time",
    "Trace1/Axis1",
    "Trace1/Axis1/Pos",
    "Trace1/Axis1/Vel",
    "Trace1/speed[1]",
});
// Everything but the four Log2 rows.
const QStringList sTrace = sAll.mid(4);
// The paths containing "pos" are log2_posaxis and trace1_axis1_pos, together with their ancestors
// Log2, Trace1 and Axis1.
const QStringList sPos = list({
    "Log2",
    "Log2/PosAxis",
    "Trace1",
    "Trace1/Axis1",
    "Trace1/Axis1/Pos",
});

TEST_F(TreeModelTest, FilterKeepsMatchingPathsWithTheirAncestors)
{
    struct Case
    {
        const char* text;
        QStringList rows;
    };
    // Several words must all occur, in any order and in any case. "^log2_.$" needs a one-letter
    // child of Log2, and there is none. "speed[ log" needs both words in one path, but "speed["
    // occurs only under Trace1 and "log" only under Log2. The final empty text checks that
    // clearing the filter restores every row.
    const Case cases[] = {
        { "", sAll },
        { "trace1", sTrace },
        { "TRACE1", sTrace },
        { "pos", sPos },
        { "AXIS POS", sPos },
        { "pos axis", sPos },
        // An empty last word asks for nothing more.
        { "pos ", sPos },
        // One word is a regular expression: "a.c" finds abc (and "a", any, "c" nowhere else).
        { "a.c", list({ "Log2", "Log2/abc" }) },
        { "^log2_.$", {} },
        { "^log2_[ps]", list({ "Log2", "Log2/PosAxis", "Log2/Speed" }) },
        // Not yet a valid expression: the literal text.
        { "speed[", list({ "Trace1", "Trace1/speed[1]" }) },
        { "speed[ log", {} },
        { "nothing", {} },
        { "", sAll },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        proxy.setFilterText(text);
        EXPECT_EQ(printRows(proxy), c.rows) << c.text;
        // The reference is built from the proxy's own expression. This line therefore checks the
        // keep-with-ancestors rule; the pattern text itself is checked in the next test.
        EXPECT_EQ(printRows(proxy), referenceRows(model, proxy.filterRegularExpression()))
            << c.text;
    }
}

TEST(TreeModelPattern, WordsBecomeLookaheadsAndBrokenTextsLiteralWords)
{
    // Two or more words become one lookahead each, so every word must match somewhere in the path.
    // A single word stays as it is, lowercased. Text that does not parse is escaped, and a
    // trailing empty word gives "(?=.*)", which any path satisfies.
    const struct
    {
        const char* text;
        const char* pattern;
    } cases[] = {
        { "", "" },
        { "Speed", "speed" },
        { "a.c", "a.c" },
        { "AXIS POS", "(?=.*axis)(?=.*pos)" },
        { "pos ", "(?=.*pos)(?=.*)" },
        { "speed[", "speed\\[" },
        { "speed[ (x", "(?=.*speed\\[)(?=.*\\(x)" },
    };
    for (const auto& c : cases) {
        const QRegularExpression pattern = TreeItemModel::filterPattern(QString::fromUtf8(c.text));
        EXPECT_TRUE(pattern.isValid()) << c.text;
        EXPECT_EQ(pattern.pattern(), QString::fromUtf8(c.pattern)) << c.text;
    }
}

TEST_F(TreeModelTest, FilterFollowsRowsAddedRemovedAndRenamed)
{
    proxy.setFilterText(QStringLiteral("pos"));
    ASSERT_EQ(printRows(proxy), sPos);
    const auto check = [this](const QStringList& expected, const char* step) {
        EXPECT_EQ(printRows(proxy), expected) << step;
        EXPECT_EQ(printRows(proxy), referenceRows(model, proxy.filterRegularExpression())) << step;
    };

    // A group renamed: the paths below it change too.
    defaultItem->setText(QStringLiteral("Positions"));
    // "positions" now matches, so the renamed group comes back together with Time, whose path is
    // "trace1_positions_time".
    check(list({ "Log2", "Log2/PosAxis", "Trace1", "Trace1/Axis1", "Trace1/Axis1/Pos",
              "Trace1/Positions", "Trace1/Positions/Time" }),
        "renamed group");

    // A row added below an item that was hidden brings that item back.
    QStandardItem* speed = logItem->child(1);
    // Child 1 in source order (PosAxis, Speed, abc), not in proxy order.
    ASSERT_EQ(speed->text(), QStringLiteral("Speed"));
    // Speed was hidden. Its new child's path "log2_speed_pos9" matches, which brings Speed back.
    addItem(speed, QStringLiteral("Pos9"));
    check(list({ "Log2", "Log2/PosAxis", "Log2/Speed", "Log2/Speed/Pos9", "Trace1", "Trace1/Axis1",
              "Trace1/Axis1/Pos", "Trace1/Positions", "Trace1/Positions/Time" }),
        "added row");

    // The last matching rows removed: their source goes.
    logItem->removeRow(0);
    check(list({ "Log2", "Log2/Speed", "Log2/Speed/Pos9", "Trace1", "Trace1/Axis1",
              "Trace1/Axis1/Pos", "Trace1/Positions", "Trace1/Positions/Time" }),
        "removed PosAxis");
    // Row 0 is now Speed, so it leaves with Pos9. Only abc remains under Log2, it does not match,
    // and Log2 goes.
    logItem->removeRow(0);
    check(list({ "Trace1", "Trace1/Axis1", "Trace1/Axis1/Pos", "Trace1/Positions",
              "Trace1/Positions/Time" }),
        "removed Speed");

    // A leaf renamed out of the match hides its group; renamed back, both return.
    posItem->setText(QStringLiteral("Angle"));
    check(list({ "Trace1", "Trace1/Positions", "Trace1/Positions/Time" }), "renamed leaf");
    posItem->setText(QStringLiteral("Pos"));
    check(list({ "Trace1", "Trace1/Axis1", "Trace1/Axis1/Pos", "Trace1/Positions",
              "Trace1/Positions/Time" }),
        "renamed back");

    // A source branch added anew, as a reload builds it.
    QStandardItem* fresh = addItem(model.invisibleRootItem(), QStringLiteral("Fresh"));
    // The branch is attached to the model first and then filled, so the proxy sees each insertion
    // under a row it already holds.
    addItem(addItem(fresh, QStringLiteral("Gear")), QStringLiteral("Pos"));
    check(list({ "Fresh", "Fresh/Gear", "Fresh/Gear/Pos", "Trace1", "Trace1/Axis1",
              "Trace1/Axis1/Pos", "Trace1/Positions", "Trace1/Positions/Time" }),
        "added source");

    // clear() removes every row, so the check expects an empty list.
    model.clear();
    check(list({}), "cleared");
}

TEST(TreeModelSort, CodeUnitOrderWithSnapshotsLast)
{
    QStandardItemModel model;
    QStandardItem* source = addItem(model.invisibleRootItem(), QStringLiteral("Export"));
    addSnapshot(source, QStringLiteral("a.cfg"));
    // The source order is a.cfg, b, z, B, a, 0.cfg. The proxy must reorder by code unit, B (0x42)
    // before a before b before z, and put the snapshots after the plain items.
    for (const char* name : { "b", "z", "B", "a" })
        addItem(source, QString::fromLatin1(name));
    addSnapshot(source, QStringLiteral("0.cfg"));
    TreeItemModel proxy;
    proxy.setDynamicSortFilter(true);
    proxy.setSourceModel(&model);
    // The tester is attached before sort(), so it also checks the layout change that the sort
    // reports.
    QAbstractItemModelTester tester(&proxy);
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(printRows(proxy),
        list({ "Export", "Export/B", "Export/a", "Export/b", "Export/z", "Export/0.cfg",
            "Export/a.cfg" }));

    // Order follows a rename.
    source->child(1)->setText(QStringLiteral("A"));
    EXPECT_EQ(printRows(proxy),
        list({ "Export", "Export/A", "Export/B", "Export/a", "Export/z", "Export/0.cfg",
            "Export/a.cfg" }));
}

// The data-list entries as a reader takes them: strings until the stream ends.
QStringList readEntries(const QByteArray& bytes)
{
    // QDataStream reads big-endian by default. Each QString is read as a 32-bit byte length
    // followed by its UTF-16 code units, the layout the expected bytes below spell out.
    QDataStream stream(bytes);
    QStringList entries;
    while (!stream.atEnd()) {
        QString entry;
        stream >> entry;
        entries.append(entry);
    }
    return entries;
}

TEST(TreeModelPayload, OneEntryIsTheStringsBytes)
{
    QObject owner;
    auto* source = new TestSource(QStringLiteral("S"), &owner);
    auto io = QSharedPointer<MyIO>::create(
        source, QStringLiteral("A"), IOType::Double, QString(), std::vector<double> { 1 });
    QStandardItemModel model;
    QStandardItem* root = addItem(model.invisibleRootItem(), QStringLiteral("S"));
    addIO(root, QStringLiteral("A"), io);
    TreeItemModel proxy;
    proxy.setSourceModel(&model);

    // The first child of the first top-level row, which is the IO leaf "A".
    const QModelIndex leaf = proxy.index(0, 0, proxy.index(0, 0));
    std::unique_ptr<QMimeData> data(proxy.mimeData({ leaf }));
    ASSERT_TRUE(data);
    // Length 6 (three UTF-16 code units), then 'S', '_', 'A' big-endian.
    const QByteArray expected = QByteArray::fromHex("00000006"
                                                    "0053"
                                                    "005F"
                                                    "0041");
    EXPECT_EQ(data->data(sListType), expected);
    EXPECT_EQ(data->text(), QStringLiteral("A"));
}

TEST_F(TreeModelTest, PayloadNamesEachKindOfItem)
{
    struct Case
    {
        const char* what;
        QStandardItem* item;
        const char* entry;
        const char* text;
    };
    // The entry joins accessible texts from the top level with '_'. The expected text is the entry
    // minus its top-level segment, for example "Trace1__Time" gives "_Time", while a top-level
    // item keeps its whole name.
    const Case cases[] = {
        { "IO leaf", posItem, "Trace1_Axis1_Pos", "Axis1_Pos" },
        { "group", axisItem, "Trace1_Axis1", "Axis1" },
        { "default group", defaultItem, "Trace1_", "" },
        { "plain leaf", defaultItem->child(0), "Trace1__Time", "_Time" },
        { "top-level item", traceItem, "Trace1", "Trace1" },
        { "other source", logItem->child(2), "Log2_abc", "abc" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(proxy.mimeData({ proxyIndex(c.item) }));
        ASSERT_TRUE(data) << c.what;
        // The data-list format must be the first format the payload lists.
        EXPECT_EQ(data->formats().value(0), sListType) << c.what;
        EXPECT_EQ(readEntries(data->data(sListType)), QStringList { QString::fromUtf8(c.entry) })
            << c.what;
        EXPECT_EQ(data->text(), QString::fromUtf8(c.text)) << c.what;
    }

    // Several items: one entry each in list order, the text from the first.
    std::unique_ptr<QMimeData> data(
        proxy.mimeData({ proxyIndex(axisItem), proxyIndex(posItem), proxyIndex(traceItem) }));
    ASSERT_TRUE(data);
    EXPECT_EQ(
        readEntries(data->data(sListType)), list({ "Trace1_Axis1", "Trace1_Axis1_Pos", "Trace1" }));
    EXPECT_EQ(data->text(), QStringLiteral("Axis1"));

    // An empty selection yields no payload at all.
    EXPECT_EQ(proxy.mimeData({}), nullptr);

    // An IO that is gone is named by its path.
    pos.reset();
    std::unique_ptr<QMimeData> gone(proxy.mimeData({ proxyIndex(posItem) }));
    ASSERT_TRUE(gone);
    EXPECT_EQ(readEntries(gone->data(sListType)), list({ "Trace1_Axis1_Pos" }));
    EXPECT_EQ(gone->text(), QStringLiteral("Axis1_Pos"));
}

TEST(TreeModelPayload, SnapshotIsNotDraggable)
{
    QStandardItemModel model;
    QStandardItem* source = addItem(model.invisibleRootItem(), QStringLiteral("Export"));
    addItem(source, QStringLiteral("Speed"));
    addSnapshot(source, QStringLiteral("a.cfg"));
    TreeItemModel proxy;
    proxy.setSourceModel(&model);
    const QModelIndex parent = proxy.index(0, 0);
    EXPECT_TRUE(proxy.flags(parent).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(proxy.flags(proxy.index(0, 0, parent)).testFlag(Qt::ItemIsDragEnabled));
    // Row 1 is the snapshot. Its parent and its plain sibling stay draggable.
    EXPECT_FALSE(proxy.flags(proxy.index(1, 0, parent)).testFlag(Qt::ItemIsDragEnabled));
}

} // namespace
