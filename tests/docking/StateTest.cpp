// Saved layouts: a round trip through an INI settings file into a fresh manager, the fixed point
// of save and restore, names the manager lacks or the state does not hold, windows without a
// usable name, and maps that are no layout.

#include "DockingTestSupport.h"
#include "MessageCapture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using TWM = ToolWindowManager;

namespace {

// The layout of the tests below, built through placements:
//   a horizontal split 30 / 70 of [a, b] (b current) and a vertical split 60 / 40 of
//   [c] and [d, e] (d current, the selected area).
void buildLayout(DockingBench& bench)
{
    // Every window gets AlwaysShowTabBar, so each area of kLayout ends in "tabs". Only e also gets
    // NoCloseButton, and the round trip test expects e to come back without it, because the saved
    // state carries no properties.
    const TWM::ToolWindowProperties tabs = TWM::AlwaysShowTabBar;
    // c fills the empty space first. a goes left of c with 0.3, which gives the 30 / 70 horizontal
    // split. d goes below c with 0.4, which gives the 60 / 40 vertical split inside the 70 part.
    bench.add(s("c"), TWM::EmptySpace, {}, 0.5, tabs);
    bench.add(s("a"), TWM::LeftOf, s("c"), 0.3, tabs);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, tabs);
    bench.add(s("d"), TWM::Below, s("c"), 0.4, tabs);
    bench.add(s("e"), TWM::TabOf, s("d"), 0.5, tabs | TWM::NoCloseButton);
    // e was added last to d's area. kLayout expects d to be the current tab there (d*) and that
    // area to be the selected one once this call has run.
    bench.manager()->raiseToolWindow(bench.find(s("d")));
}

// printLayout's text for buildLayout: two spaces of indent per depth, split sizes as whole
// percentages, * on the current tab, and "selected" on the selected area.
const QStringList kLayout {
    s("split horizontal 30 70"),
    s("  area [a, b*] tabs"),
    s("  split vertical 60 40"),
    s("    area [c*] tabs"),
    s("    area [d*, e] tabs selected"),
};

// Fresh windows of the same names, all registered without an area.
void registerHidden(DockingBench& bench, const QStringList& names)
{
    // NoArea registers each window with the manager but places it nowhere. A restored state then
    // puts the windows into areas by name.
    for (const QString& name : names)
        bench.add(name, TWM::NoArea, {}, 0.5, TWM::AlwaysShowTabBar);
}

// Each split's part lengths as shares of the split, depth first.
QList<double> shares(QWidget* node)
{
    // Depth first: a splitter adds its own part lengths divided by their sum, then recurses into
    // its widgets in order. Anything that is not a splitter adds nothing. Example: sizes 300 and
    // 700 give 0.3 and 0.7, followed by the shares of each child.
    QList<double> list;
    if (auto* split = qobject_cast<QSplitter*>(node)) {
        double sum = 0;
        for (int size : split->sizes())
            sum += size;
        for (int size : split->sizes())
            list << size / sum;
        for (int i = 0; i < split->count(); ++i)
            list << shares(split->widget(i));
    }
    return list;
}

// An area node as the state format holds it: window names in tab order, the current tab's name and
// the selection flag. MapsThatAreNoLayoutChangeNothing shows that each of these is type checked.
QVariantMap area(const QStringList& windows, const QString& current, bool selected = false)
{
    return { { s("type"), s("area") }, { s("windows"), windows }, { s("current"), current },
        { s("selected"), selected } };
}

// A split node: sizes are shares given as doubles, and children are nested node maps in the same
// order as the sizes.
QVariantMap split(
    const QString& orientation, const QVariantList& sizes, const QVariantList& children)
{
    return { { s("type"), s("split") }, { s("orientation"), orientation }, { s("sizes"), sizes },
        { s("children"), children } };
}

// The outer map: version 1 and the root node. A version of 2, a text version or a missing version
// makes restoreState fail.
QVariantMap layout(const QVariant& root)
{
    return { { s("version"), 1 }, { s("root"), root } };
}

} // namespace

// Saves from one bench into an INI file, then restores into a second bench whose windows were
// registered in reverse order. Checks the layout text, the split shares, the signals and the
// properties.
TEST(SavedState, RoundTripThroughAnIniFileIntoAFreshManager)
{
    // QTemporaryDir removes the folder and the INI file when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(s("layout.ini"));
    QStringList before;
    QList<double> sharesBefore;
    {
        // The first bench is destroyed at the end of this block, so the restore below cannot draw
        // on any of its windows.
        DockingBench bench;
        buildLayout(bench);
        bench.show();
        before = printLayout(bench.manager());
        ASSERT_EQ(before, kLayout);
        // Read after show, when the splitters have real pixel sizes to divide.
        sharesBefore = shares(bench.manager()->wrapper()->root());
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(s("V2"));
        settings.setValue(s("widIO"), bench.manager()->wrapperOf(bench.find(s("a")))->saveState());
        settings.setValue(s("windows"), bench.manager()->saveState());
        // sync writes the file now, so that status reports any error in writing it.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    // A new QSettings reads the file back, so the nested maps and lists must survive the INI
    // format.
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(s("V2"));
    const QVariantMap state = settings.value(s("widIO")).toMap();
    EXPECT_EQ(settings.value(s("windows")).toMap(), state);

    DockingBench fresh;
    // Registered in reverse order, so the tab order that comes back is the state's. toolWindows
    // still lists the registration order (checked at the end).
    registerHidden(fresh, { s("e"), s("d"), s("c"), s("b"), s("a") });
    fresh.show();
    // The spies are connected before the restore, so they count only the signals of the restore
    // itself.
    QSignalSpy selected(fresh.manager(), &TWM::areaSelected);
    QSignalSpy closed(fresh.manager(), &TWM::closeTab);
    ASSERT_TRUE(fresh.manager()->wrapper()->restoreState(state));
    settle();

    EXPECT_EQ(printLayout(fresh.manager()), before);
    const QList<double> sharesAfter = shares(fresh.manager()->wrapper()->root());
    // Pixel sizes are rounded, so each share may differ from the saved one by up to 0.01.
    ASSERT_EQ(sharesAfter.size(), sharesBefore.size());
    for (int i = 0; i < sharesAfter.size(); ++i)
        EXPECT_NEAR(sharesAfter[i], sharesBefore[i], 0.01) << "share " << i;
    // Only the area that was active is selected, once, at the end.
    ASSERT_EQ(selected.count(), 1);
    // areaSelected's second argument is the area. It must be d's area, the one saved as selected.
    EXPECT_EQ(selected.at(0).at(1).value<ToolWindowManagerArea*>(), fresh.areaOf(s("d")));
    EXPECT_EQ(closed.count(), 0);
    // Properties stay as added.
    EXPECT_EQ(fresh.manager()->toolWindowProperties(fresh.find(s("e"))), TWM::AlwaysShowTabBar);
    EXPECT_EQ(namesOf(fresh.manager()->toolWindows()),
        (QStringList { s("e"), s("d"), s("c"), s("b"), s("a") }));
}

TEST(SavedState, SaveRestoreSaveIsAFixedPoint)
{
    DockingBench bench;
    buildLayout(bench);
    // Taken before the first show, so the state describes the layout even while nothing has a
    // size.
    const QVariantMap first = bench.manager()->saveState();

    {
        SCOPED_TRACE("into a manager never shown");
        DockingBench fresh;
        registerHidden(fresh, { s("a"), s("b"), s("c"), s("d"), s("e") });
        // The fresh manager is never shown before this point. Its saveState must still return the
        // same map, so the restored shares are held rather than read from unsized widgets.
        ASSERT_TRUE(fresh.manager()->wrapper()->restoreState(first));
        EXPECT_EQ(fresh.manager()->saveState(), first);
        // Shares given before the first show hold once it is shown.
        fresh.show();
        EXPECT_EQ(printLayout(fresh.manager()), kLayout);
        EXPECT_EQ(fresh.manager()->saveState(), first);
    }
    {
        SCOPED_TRACE("into the same, shown manager");
        bench.show();
        // Restoring the layout the manager already has leaves both its state and its printed
        // layout unchanged.
        ASSERT_TRUE(bench.manager()->wrapper()->restoreState(first));
        settle();
        EXPECT_EQ(bench.manager()->saveState(), first);
        EXPECT_EQ(printLayout(bench.manager()), kLayout);
    }
}

TEST(SavedState, HandWrittenLayoutIsRestoredAsWritten)
{
    DockingBench bench;
    registerHidden(bench, { s("a"), s("b"), s("c") });
    // A vertical split of 0.25 / 0.75. The first area holds a and is selected; the second holds c
    // then b, with b current. The printed layout keeps c before b, as written.
    const QVariantMap state = layout(split(s("vertical"), { 0.25, 0.75 },
        { area({ s("a") }, s("a"), true), area({ s("c"), s("b") }, s("b")) }));
    ASSERT_TRUE(bench.manager()->wrapper()->restoreState(state));
    // Shown only after the restore, so the shares come from the state alone.
    bench.show();
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList {
            s("split vertical 25 75"), s("  area [a*] tabs selected"), s("  area [c, b*] tabs") }));
}

TEST(SavedState, NamesTheManagerLacksAndWindowsTheStateLacks)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("x"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    // Connected after the initial adds, so it counts only the restores below.
    QSignalSpy closed(bench.manager(), &TWM::closeTab);
    // "gone" is no window of the manager: its area is left empty and goes, and the split of one
    // part left gives way to that part.
    const QVariantMap state = layout(split(s("horizontal"), { 0.3, 0.7 },
        { area({ s("gone") }, s("gone"), true), area({ s("a"), s("ghost") }, s("ghost")) }));
    // The second area keeps only a, and its current name "ghost" gives way to a (a*). The selected
    // flag belonged to the area that went, so no area is printed as selected.
    ASSERT_TRUE(bench.manager()->wrapper()->restoreState(state));
    settle();

    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a*] tabs") });
    // x is not in the state: no area, still held, no closeTab.
    ProbeWindow* x = bench.find(s("x"));
    // x is taken out of its area but stays registered and hidden, and it gets no close event.
    EXPECT_EQ(bench.manager()->areaOf(x), nullptr);
    EXPECT_TRUE(bench.manager()->toolWindows().contains(x));
    EXPECT_TRUE(x->isHidden());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(x->closeEvents, 0);

    // An empty layout leaves every window without an area.
    ASSERT_TRUE(bench.manager()->wrapper()->restoreState({ { s("version"), 1 } }));
    settle();
    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("(empty)") });
    EXPECT_EQ(closed.count(), 0);
}

TEST(SavedState, WindowsWithoutAUsableNameAreLeftOut)
{
    DockingBench bench;
    // The capture starts before the adds, so it counts their warnings.
    MessageCapture log;
    bench.add(s("a"), TWM::EmptySpace);
    QWidget* unnamed = bench.window(s("unnamed"));
    // With the object name cleared, the add is still accepted, with one warning.
    unnamed->setObjectName(QString());
    bench.manager()->addToolWindow(unnamed, TWM::AreaReference(TWM::TabOf, bench.areaOf(s("a"))));
    EXPECT_EQ(log.count(QtWarningMsg, s("without an object name")), 1);
    QWidget* twin = bench.window(s("twin"));
    bench.add(s("twin"), TWM::RightOf, s("a"));
    // other is not made by the bench and shares the name twin. The test removes and deletes it
    // itself at the end.
    QWidget* other = new ProbeWindow(s("twin"));
    bench.manager()->addToolWindow(
        other, TWM::AreaReference(TWM::TabOf, bench.manager()->areaOf(twin)));
    EXPECT_EQ(log.count(QtWarningMsg, s("used twice")), 1);
    // Four windows: a, the unnamed one, twin and other.
    EXPECT_EQ(bench.manager()->toolWindows().size(), 4) << "accepted all the same";

    // Only a is saved. The unnamed window and both windows named twin are left out, and with them
    // their areas and the split a shared with twin, so the root is a's area alone.
    const QVariantMap expected = layout(area({ s("a") }, s("a")));
    EXPECT_EQ(bench.manager()->saveState(), expected);
    bench.manager()->removeToolWindow(other);
    delete other;
}

TEST(SavedState, MapsThatAreNoLayoutChangeNothing)
{
    // Two areas side by side, with b's area selected. The first restore below shows that this map
    // is accepted.
    const QVariantMap valid = layout(split(s("horizontal"), { 0.5, 0.5 },
        { area({ s("a") }, s("a")), area({ s("b") }, s("b"), true) }));
    using Edit = std::function<void(QVariantMap&)>;
    // A QVariant holds copies, so each level is taken out, edited and written back: the child
    // node, the children list, the root, then the state.
    auto child = [](QVariantMap& state, int index, const Edit& edit) {
        QVariantMap root = state[s("root")].toMap();
        QVariantList children = root[s("children")].toList();
        QVariantMap node = children[index].toMap();
        edit(node);
        children[index] = node;
        root[s("children")] = children;
        state[s("root")] = root;
    };
    // The same copy, edit and write back, one level up: for the root node itself.
    auto rootEdit = [](QVariantMap& state, const Edit& edit) {
        QVariantMap root = state[s("root")].toMap();
        edit(root);
        state[s("root")] = root;
    };
    struct Row
    {
        const char* name;
        Edit edit;
    };
    // Each row spoils a copy of valid in one way. Every one must be refused as a whole.
    const std::vector<Row> rows {
        { "empty map", [](QVariantMap& state) { state.clear(); } },
        { "version as text", [](QVariantMap& state) { state[s("version")] = s("1"); } },
        { "unknown version", [](QVariantMap& state) { state[s("version")] = 2; } },
        { "root that is no map", [](QVariantMap& state) { state[s("root")] = s("area"); } },
        { "unknown node",
            [&](QVariantMap& state) {
                // "tabs" is no node type.
                rootEdit(state, [](QVariantMap& n) { n[s("type")] = s("tabs"); });
            } },
        { "orientation unknown",
            [&](QVariantMap& state) {
                // Only "horizontal" and "vertical" are orientations.
                rootEdit(state, [](QVariantMap& n) { n[s("orientation")] = s("diagonal"); });
            } },
        { "sizes as text",
            [&](QVariantMap& state) {
                // Text that would convert to 0.5 is still refused: the sizes must be numbers.
                rootEdit(state, [](QVariantMap& n) {
                    n[s("sizes")] = QVariantList { s("0.5"), s("0.5") };
                });
            } },
        { "negative size",
            [&](QVariantMap& state) {
                // Refused even though the two sizes add up to 1.
                rootEdit(state, [](QVariantMap& n) { n[s("sizes")] = QVariantList { -0.5, 1.5 }; });
            } },
        { "sizes all zero",
            [&](QVariantMap& state) {
                // Zero in total leaves nothing to divide into shares.
                rootEdit(state, [](QVariantMap& n) { n[s("sizes")] = QVariantList { 0.0, 0.0 }; });
            } },
        { "fewer sizes than children",
            [&](QVariantMap& state) {
                // One size for two children.
                rootEdit(state, [](QVariantMap& n) { n[s("sizes")] = QVariantList { 1.0 }; });
            } },
        { "no children",
            [&](QVariantMap& state) {
                // A split with no parts, and sizes to match.
                rootEdit(state, [](QVariantMap& n) {
                    n[s("children")] = QVariantList();
                    n[s("sizes")] = QVariantList();
                });
            } },
        { "empty area",
            [&](QVariantMap& state) {
                // An area with no windows and no current tab.
                child(state, 0, [](QVariantMap& n) {
                    n[s("windows")] = QStringList();
                    n[s("current")] = QString();
                });
            } },
        { "windows that are no list",
            [&](QVariantMap& state) {
                // The windows must be a list, not a number.
                child(state, 0, [](QVariantMap& n) { n[s("windows")] = 7; });
            } },
        { "window name that is no text",
            [&](QVariantMap& state) {
                // A list whose only entry is a number, not a name.
                child(state, 0, [](QVariantMap& n) { n[s("windows")] = QVariantList { 3 }; });
            } },
        { "name twice",
            [&](QVariantMap& state) {
                // b is then named by both areas, since the second area already holds b.
                child(state, 0, [](QVariantMap& n) {
                    n[s("windows")] = QStringList { s("a"), s("b") };
                });
            } },
        { "current tab not in the area",
            [&](QVariantMap& state) {
                // b is not one of this area's windows, which hold only a.
                child(state, 0, [](QVariantMap& n) { n[s("current")] = s("b"); });
            } },
        { "selection flag as text",
            [&](QVariantMap& state) {
                // The flag must be a bool; the text "true" is refused.
                child(state, 1, [](QVariantMap& n) { n[s("selected")] = s("true"); });
            } },
    };

    // A layout that differs from valid (a and c as tabs, b below), so a failed restore that still
    // changed something would show.
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::Below, s("a"), 0.3, TWM::AlwaysShowTabBar);
    bench.add(s("c"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    const QStringList before = printLayout(bench.manager());
    const QVariantMap saved = bench.manager()->saveState();
    QSignalSpy selected(bench.manager(), &TWM::areaSelected);
    QSignalSpy closed(bench.manager(), &TWM::closeTab);
    // Restoring saved after valid brings the original layout back, so every row starts from
    // before.
    ASSERT_TRUE(bench.manager()->wrapper()->restoreState(valid)) << "the unedited map is valid";
    ASSERT_TRUE(bench.manager()->wrapper()->restoreState(saved));
    settle();
    ASSERT_EQ(printLayout(bench.manager()), before);
    // Cleared so that the final count covers only the failed restores.
    selected.clear();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row edits its own copy, so the rows do not add up.
        QVariantMap state = valid;
        row.edit(state);
        MessageCapture log;
        // Each failure returns false, logs exactly one warning, and leaves both the printed layout
        // and the saved state as they were.
        EXPECT_FALSE(bench.manager()->wrapper()->restoreState(state));
        settle();
        EXPECT_EQ(log.count(QtWarningMsg, s("not a saved layout")), 1);
        EXPECT_EQ(printLayout(bench.manager()), before);
        EXPECT_EQ(bench.manager()->saveState(), saved);
    }
    // A refused map neither selects an area nor asks to close a tab.
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(closed.count(), 0);
}
