// The active area: selection signals and their order, which mouse presses select, the tab style
// sheets and palettes of the two states, two managers wired like the main window, and a picture
// of them.

#include "DockingTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using TWM = ToolWindowManager;

namespace {

// Gives the tab's centre in the tab bar's own coordinates, which is the frame QTest expects when
// the tab bar is the target widget.
QPoint centreOfTab(ToolWindowManagerArea* area, int index)
{
    return area->tabBar()->tabRect(index).center();
}

// Adds up the selected areas of all given managers. Tests expect 1, which means selection is
// exclusive across the wired managers, not just within one.
int selectedAreas(const QList<ToolWindowManager*>& managers)
{
    int n = 0;
    for (ToolWindowManager* manager : managers) {
        for (ToolWindowManagerArea* area : manager->areas())
            n += area->isSelected() ? 1 : 0;
    }
    return n;
}

// Rule -> declarations, as written in the sheet (whitespace around them dropped).
std::map<QString, QStringList> parseSheet(const QString& sheet)
{
    // Splitting on '}' leaves blocks such as "QTabBar { background: #C2C2C2; border: 0px" and a
    // trailing piece with no '{' that is skipped. The example gives key "QTabBar" with two
    // declarations. Comparing maps ignores rule order and line breaks but keeps the order of
    // declarations within a rule. If a selector is written twice, the later block wins.
    std::map<QString, QStringList> rules;
    for (const QString& block : sheet.split(QLatin1Char('}'))) {
        const int brace = block.indexOf(QLatin1Char('{'));
        if (brace < 0)
            continue;
        QStringList declarations;
        for (const QString& declaration : block.mid(brace + 1).split(QLatin1Char(';'))) {
            if (!declaration.trimmed().isEmpty())
                declarations << declaration.trimmed();
        }
        rules[block.left(brace).trimmed()] = declarations;
    }
    return rules;
}

} // namespace

// Three areas, so the manager's handler can see whether the two areas that were not picked are
// already deselected when it reports.
TEST(ActiveArea, SelectSignalsAreaThenManagerAndDeselectsTheOthers)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace);
    bench.add(s("b"), TWM::RightOf, s("a"));
    bench.add(s("c"), TWM::Below, s("b"));
    bench.show();
    ToolWindowManagerArea* area = bench.areaOf(s("a"));
    QStringList order;
    QObject::connect(
        area, &ToolWindowManagerArea::areaSelected, area, [&](ToolWindowManagerArea* from) {
            // Runs before the manager's handler, so "area" must come before "manager" in the list.
            order << (from == area ? s("area") : s("wrong area"));
        });
    QObject::connect(bench.manager(), &TWM::areaSelected, bench.manager(),
        [&](ToolWindowManager* manager, ToolWindowManagerArea* selected) {
            order << (manager == bench.manager() && selected == area ? s("manager") : s("wrong"));
            // Every other area was deselected before the manager reports.
            for (ToolWindowManagerArea* other : manager->areas())
                order << (other->isSelected() ? s("selected") : s("-"));
        });

    area->select();
    // The expected list assumes area a comes first in manager->areas().
    EXPECT_EQ(order, (QStringList { s("area"), s("manager"), s("selected"), s("-"), s("-") }));
    EXPECT_TRUE(area->isSelected());

    // deselect clears every area and emits neither signal, so the list keeps its five entries.
    bench.manager()->deselect();
    for (ToolWindowManagerArea* each : bench.manager()->areas())
        EXPECT_FALSE(each->isSelected());
    EXPECT_EQ(order.size(), 5) << "deselecting reports nothing";
}

// The rows share one bench and run in order, each starting from the selection the row before left
// behind. Right presses never select; a left press selects an unselected bar; a press on the
// selected bar emits only when it changes the current tab.
TEST(ActiveArea, MousePressesOnTabBars)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("c"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    ToolWindowManagerArea* left = bench.areaOf(s("a"));
    ToolWindowManagerArea* right = bench.areaOf(s("c"));
    // c was added last, so its area starts selected; the first row relies on this.
    ASSERT_TRUE(right->isSelected());
    QSignalSpy selected(bench.manager(), &TWM::areaSelected);

    // emissions is the number of manager areaSelected signals from one press and release;
    // selectedAfter is the area that must be selected afterwards.
    struct Row
    {
        const char* name;
        ToolWindowManagerArea* area;
        int tab;
        Qt::MouseButton button;
        int emissions;
        ToolWindowManagerArea* selectedAfter;
    };
    const Row rows[] = {
        { "right press on an unselected bar", left, 1, Qt::RightButton, 0, right },
        { "left press on the current tab of an unselected bar", left, 1, Qt::LeftButton, 1, left },
        { "left press on the selected bar", left, 1, Qt::LeftButton, 0, left },
        { "left press on another tab of the selected bar", left, 0, Qt::LeftButton, 1, left },
        { "left press on the current tab of the other bar", right, 0, Qt::LeftButton, 1, right },
        { "left press on another tab of an unselected bar", left, 1, Qt::LeftButton, 1, left },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        selected.clear();
        QTest::mousePress(row.area->tabBar(), row.button, {}, centreOfTab(row.area, row.tab));
        QTest::mouseRelease(row.area->tabBar(), row.button, {}, centreOfTab(row.area, row.tab));
        EXPECT_EQ(selected.count(), row.emissions);
        EXPECT_TRUE(row.selectedAfter->isSelected());
        // After every row exactly one area is selected, whoever handled the press.
        EXPECT_EQ(selectedAreas({ bench.manager() }), 1);
    }
}

// Adding a window and switching tabs both select, even with no mouse involved.
TEST(ActiveArea, InsertionAndTabChangeSelect)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    ToolWindowManagerArea* left = bench.areaOf(s("a"));
    // b went in last, so its area, not a's, is the selected one.
    ASSERT_FALSE(left->isSelected());
    QSignalSpy selected(bench.manager(), &TWM::areaSelected);

    // Also in a manager that was never shown (a batch run).
    bench.add(s("c"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    ASSERT_EQ(selected.count(), 1);
    // Argument 1 is the area in areaSelected(manager, area); argument 0 is the manager.
    EXPECT_EQ(selected.at(0).at(1).value<ToolWindowManagerArea*>(), left);
    EXPECT_EQ(left->currentWidget(), bench.find(s("c")));

    bench.areaOf(s("b"))->select();
    selected.clear();
    // left is not selected at this point, so changing its tab must select it and take the
    // selection from b's area.
    left->setCurrentIndex(0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(1).value<ToolWindowManagerArea*>(), left);
    EXPECT_FALSE(bench.areaOf(s("b"))->isSelected());
}

// The expected rules are checked against both resource files and the sheets the tab bars carry, so
// any edit to the .qss resources must be repeated here.
TEST(ActiveArea, SheetTextsAndColours)
{
    // The two sheets, rule by rule, as the program's look defines them.
    const std::map<QString, QStringList> active {
        { s("QTabBar::close-button"), { s("image: url(:/close.png)") } },
        { s("QTabBar::close-button:hover"), { s("image: url(:/close_hot.png)") } },
        { s("QTabBar"), { s("background: #96B6CB"), s("border-bottom: 1px solid #0089BB") } },
        { s("QTabBar::tab"),
            { s("background: #96B6CB"), s("border: 0px solid #96B6CB"),
                s("border-bottom: 1px solid #0089BB"), s("border-top-left-radius: 1px"),
                s("border-top-right-radius: 1px"), s("min-width: 8ex"), s("padding: 5px") } },
        { s("QTabBar::tab:selected"),
            { s("background: #C0D3DF"), s("border: 1px solid #0089BB"),
                s("border-bottom-color: #C0D3DF") } },
    };
    const std::map<QString, QStringList> inactive {
        { s("QTabBar::close-button"), { s("image: url(:/close_inactive.png)") } },
        { s("QTabBar::close-button:hover"), { s("image: url(:/close_hot.png)") } },
        { s("QTabBar"), { s("background: #C2C2C2"), s("border-bottom: 1px solid #C2C2C2") } },
        { s("QTabBar::tab"),
            { s("background: #C2C2C2"), s("border: 0px solid #C2C2C2"),
                s("border-bottom: 1px solid #9C9C9C"), s("border-top-left-radius: 1px"),
                s("border-top-right-radius: 1px"), s("min-width: 8ex"), s("padding: 5px") } },
        { s("QTabBar::tab:selected"),
            { s("background: #EEEEEE"), s("border: 1px solid #9C9C9C"),
                s("border-bottom-color: #EEEEEE") } },
    };

    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    ToolWindowManagerArea* on = bench.areaOf(s("b"));
    ToolWindowManagerArea* off = bench.areaOf(s("a"));
    // b was added last, so its area is the active one and a's the inactive one.
    ASSERT_TRUE(on->isSelected());

    QFile activeFile(s(":/activeTab.qss"));
    QFile inactiveFile(s(":/inactiveTab.qss"));
    ASSERT_TRUE(activeFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(inactiveFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseSheet(QString::fromUtf8(activeFile.readAll())), active);
    EXPECT_EQ(parseSheet(QString::fromUtf8(inactiveFile.readAll())), inactive);
    EXPECT_EQ(parseSheet(on->tabBar()->styleSheet()), active);
    EXPECT_EQ(parseSheet(off->tabBar()->styleSheet()), inactive);
    // The close-button pictures the sheets name must load and carry transparency.
    for (const char* picture : { ":/close.png", ":/close_hot.png", ":/close_inactive.png" }) {
        const QImage image(s(picture));
        EXPECT_FALSE(image.isNull()) << picture;
        EXPECT_TRUE(image.hasAlphaChannel()) << picture;
    }

    // The page colours in decimal match the sheets: 192,211,223 is #C0D3DF and 0,137,187 is
    // #0089BB for the active area; 238 is #EE and 156 is #9C for the inactive one.
    const struct
    {
        ToolWindowManagerArea* area;
        QColor window;
        QColor dark;
    } looks[] = { { on, QColor(192, 211, 223), QColor(0, 137, 187) },
        { off, QColor(238, 238, 238), QColor(156, 156, 156) } };
    for (const auto& look : looks) {
        QWidget* page = look.area->currentWidget();
        EXPECT_EQ(page->palette().color(QPalette::Window), look.window);
        EXPECT_EQ(page->palette().color(QPalette::Dark), look.dark);
        // The margin of the page shows the area's state.
        const QImage image = page->grab().toImage();
        // x = 3 lies inside the ProbeWindow's 10-pixel margin, so the grabbed pixel shows the
        // palette's Window colour.
        EXPECT_EQ(QColor(image.pixel(3, image.height() / 2)), look.window);
    }
    // Both palettes can be read from either area, whatever its state.
    EXPECT_EQ(on->activePalette().color(QPalette::Window), QColor(192, 211, 223));
    EXPECT_EQ(on->activePalette().color(QPalette::Dark), QColor(0, 137, 187));
    EXPECT_EQ(on->inactivePalette().color(QPalette::Window), QColor(238, 238, 238));
    EXPECT_EQ(on->inactivePalette().color(QPalette::Dark), QColor(156, 156, 156));

    // Swapping the states swaps the looks.
    off->select();
    // Selecting off deselects on, so the sheets and page palettes trade places.
    EXPECT_EQ(parseSheet(off->tabBar()->styleSheet()), active);
    EXPECT_EQ(parseSheet(on->tabBar()->styleSheet()), inactive);
    EXPECT_EQ(on->currentWidget()->palette().color(QPalette::Window), QColor(238, 238, 238));
    EXPECT_EQ(off->currentWidget()->palette().color(QPalette::Window), QColor(192, 211, 223));
}

namespace {

// Counts the restyling and repainting triggers a widget receives.
class ChangeCounter : public QObject
{
public:
    int styleChanges = 0;
    int paletteChanges = 0;

protected:
    // Returns false so that the widget still gets every event; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++styleChanges;
        if (event->type() == QEvent::PaletteChange)
            ++paletteChanges;
        return false;
    }
};

} // namespace

// Hover moves, repaints and selecting an area that is already selected must not set the sheet or
// palette again. Each new setting would send a StyleChange or PaletteChange and restyle the bar.
TEST(ActiveArea, LookIsSetOnlyWhenItChanges)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    ToolWindowManagerArea* area = bench.areaOf(s("a"));
    ChangeCounter bar;
    ChangeCounter page;
    area->tabBar()->installEventFilter(&bar);
    bench.find(s("a"))->installEventFilter(&page);

    for (int i = 0; i < 20; ++i) {
        // Two kinds of moves: QTest's move and a raw MouseMove event delivered straight to the tab
        // bar, both inside the first tab.
        QTest::mouseMove(area->tabBar(), QPoint(5 + i, 5));
        QMouseEvent move(
            QEvent::MouseMove, QPointF(5 + i, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area->tabBar(), &move);
        area->tabBar()->repaint();
    }
    // The area is already selected, because both windows were added into it, so these calls change
    // no state.
    area->select();
    area->select();
    EXPECT_EQ(bar.styleChanges, 0);
    EXPECT_EQ(bar.paletteChanges, 0);
    EXPECT_EQ(page.paletteChanges, 0);

    // Only a real change of state may restyle the bar and recolour the page.
    area->deselect();
    EXPECT_GT(bar.styleChanges, 0);
    EXPECT_GT(page.paletteChanges, 0);
}

namespace {

// A view as the plot area shows them: a black plot inside the page's 10-pixel margin.
QWidget* viewWindow(DockingBench& bench, const QString& name)
{
    ProbeWindow* page = bench.window(name);
    // Zero layout margins let the label fill the contents rect, which leaves just the
    // ProbeWindow's own 10-pixel margins showing the area's palette.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* plot = new QLabel(name, page);
    plot->setAlignment(Qt::AlignCenter);
    plot->setAutoFillBackground(true);
    QPalette palette = plot->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    plot->setPalette(palette);
    layout->addWidget(plot);
    return page;
}

QWidget* toolWindow(DockingBench& bench, const QString& name)
{
    // Built like viewWindow but with a white label, so that a tool window's margin is set off from
    // its content.
    ProbeWindow* page = bench.window(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QLabel(name, page);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    layout->addWidget(content);
    return page;
}

// Each channel may differ by up to `tolerance`. For example, pixel 190,214,220 is near #C0D3DF
// (192,211,223), because the differences 2, 3 and 3 are at most 6.
bool near(QRgb pixel, const QColor& colour, int tolerance = 6)
{
    const QColor c(pixel);
    return std::abs(c.red() - colour.red()) <= tolerance
        && std::abs(c.green() - colour.green()) <= tolerance
        && std::abs(c.blue() - colour.blue()) <= tolerance;
}

} // namespace

TEST(ActiveArea, TwoManagersWiredLikeTheMainWindow)
{
    // A fixed font keeps tab sizes, and with them the pixel positions sampled below, the same from
    // run to run.
    QApplication::setFont(QFont(s("DejaVu Sans"), 9));
    DockingBench outerBench;
    DockingBench plotBench;
    ToolWindowManager* outer = outerBench.manager();
    ToolWindowManager* plots = plotBench.manager();
    plots->setObjectName(s("Plots"));
    plots->setWindowTitle(s("Plots"));
    const TWM::ToolWindowProperties tool = TWM::AlwaysShowTabBar;
    const TWM::AreaReference bottom(TWM::ContentBottom, nullptr, 0.5);

    outer->addToolWindow(toolWindow(outerBench, s("I/O")), TWM::AreaReference(), tool);
    outer->addToolWindow(toolWindow(outerBench, s("Cursors")),
        TWM::AreaReference(TWM::TabOf, outer->areaOf(outerBench.find(s("I/O")))), tool);
    outer->addToolWindow(toolWindow(outerBench, s("Properties")),
        TWM::AreaReference(TWM::Below, outer->areaOf(outerBench.find(s("I/O")))), tool);
    outer->addToolWindow(toolWindow(outerBench, s("Channel Editor")),
        TWM::AreaReference(TWM::TabOf, outer->areaOf(outerBench.find(s("Properties")))), tool);
    // The plots manager is itself a tool window of outer, with the flags that keep it from being
    // moved, floated, closed or tab-dragged.
    outer->addToolWindow(plots, TWM::AreaReference(TWM::ContentRight, nullptr, 0.75),
        TWM::NoUserMove | TWM::NoFloating | TWM::NoCloseButton | TWM::NoTabDrag);
    plots->addToolWindow(
        viewWindow(plotBench, s("run1.pad")), TWM::AreaReference(TWM::EmptySpace), tool);
    plots->addToolWindow(viewWindow(plotBench, s("run2.pad")), bottom, tool);
    plots->addToolWindow(viewWindow(plotBench, s("run2.pad - Fourier")),
        TWM::AreaReference(TWM::TabOf, plots->areaOf(plotBench.find(s("run2.pad")))), tool);

    // The main window's wiring: an area selected in one manager clears the other's marking.
    QObject::connect(outer, &TWM::areaSelected, plots, [plots] { plots->deselect(); });
    QObject::connect(plots, &TWM::areaSelected, outer, [outer] { outer->deselect(); });
    // Before showing, one area of outer is selected, so there is a selection for the click to move
    // into the other manager.
    outer->areas().first()->select();
    showAt(outer, QSize(1000, 560));
    EXPECT_EQ(selectedAreas({ outer, plots }), 1);

    // A click on a view's tab bar moves the active area into the plot area.
    ToolWindowManagerArea* views = plots->areaOf(plotBench.find(s("run2.pad")));
    QTest::mousePress(views->tabBar(), Qt::LeftButton, {}, centreOfTab(views, 0));
    QTest::mouseRelease(views->tabBar(), Qt::LeftButton, {}, centreOfTab(views, 0));
    settle();
    EXPECT_EQ(selectedAreas({ outer, plots }), 1);
    EXPECT_TRUE(views->isSelected());

    // The grab of outer, plots included, is saved for inspection by eye, and its path is printed.
    const QImage picture = outer->grab().toImage();
    const QString folder = s(SCOPELIX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + s("/docking-two-managers.png");
    ASSERT_TRUE(picture.save(file));
    std::cout << "picture: " << file.toStdString() << std::endl;

    // One blue tab bar, every other grey: each bar's empty stretch and its current tab.
    int blue = 0;
    int grey = 0;
    for (ToolWindowManager* manager : { outer, plots }) {
        for (ToolWindowManagerArea* area : manager->areas()) {
            if (area->tabBar()->isHidden())
                continue;
            // The picture is a grab of outer, so every point is mapped into outer's coordinates.
            const QPoint corner = area->tabBar()->mapTo(outer, QPoint(0, 0));
            const QRect tab = area->tabBar()->tabRect(area->currentIndex()).translated(corner);
            // Three pixels below the top of the current tab lies inside the tab's face, clear of
            // its border.
            const QRgb face = picture.pixel(tab.center().x(), tab.top() + 3);
            if (near(face, QColor(0xC0, 0xD3, 0xDF)))
                ++blue;
            else if (near(face, QColor(0xEE, 0xEE, 0xEE)))
                ++grey;
            // The page's margin below shows the same state.
            const QWidget* page = area->currentWidget();
            // y = 4 lies inside the page's 10-pixel top margin, at its horizontal middle.
            const QPoint margin = page->mapTo(outer, QPoint(page->width() / 2, 4));
            EXPECT_TRUE(near(picture.pixel(margin),
                area->isSelected() ? QColor(192, 211, 223) : QColor(238, 238, 238)))
                << area->currentWidget()->objectName().toStdString();
        }
    }
    // Four tab bars must be visible across both managers, and only the clicked view area may show
    // the active colour.
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(grey, 3);
}
