// The tool windows: where the Show/Hide toggles put a window by the states of the others, a
// closed tab unchecking its toggle and checking bringing it back, the toggles' icons, and the one
// active area of both docking managers as the window shows it.

#include "WindowTestSupport.h"

#include "MessageCapture.h"
#include "MyDockWidget.h"
#include "PropertyPanel.h"

#include <ToolWindowManager.h>

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <vector>

namespace {

using namespace ToolWindowIndex;

// Reaches the tool windows, their toggles and their areas through the main window that WindowTest
// provides; each helper reads the window's state at the time of the call.
class ToolWindows : public WindowTest
{
protected:
    ToolWindowManager* manager() const { return toolAreaOf(*window); }
    // toolWindows() is indexed by the Tool value, the same order that toggle() maps from.
    QWidget* tool(Tool which) const { return window->toolWindows().at(which); }
    // The toggles in the order of the tool windows.
    QAction* toggle(Tool which) const
    {
        // showActions() is in menu order: I/O, consent, Properties, Cursors, Channel Editor.
        static const int menuIndex[] = { 0, 3, 1, 2, 4 };
        // menuIndex maps a Tool value to its position in the menu order: value 1 goes to position
        // 3, Cursors, and value 2 to position 1, consent.
        return window->showActions().at(menuIndex[which]);
    }
    // Null while the tool window is in no area of the manager, which is how the tests see a hidden
    // window.
    ToolWindowManagerArea* areaOf(Tool which) const { return manager()->areaOf(tool(which)); }

    // The rectangle of an area in the manager's coordinates.
    QRect rectOf(QWidget* area) const
    {
        // Mapping the area's origin into the manager puts the rectangles of all areas into one
        // coordinate system, so their edges can be compared.
        return QRect(area->mapTo(manager(), QPoint()), area->size());
    }
};

} // namespace

TEST_F(ToolWindows, ShownWindowsArePlacedByTheOtherToggles)
{
    // TabOf: in the same area as beside; Above and Below: an area of its own directly above or
    // below beside's; LeftEdge: a column of its own at the left, where beside is not used.
    enum Place
    {
        TabOf,
        Above,
        Below,
        LeftEdge
    };
    struct Row
    {
        const char* name;
        Tool shown;
        // The other toggles left checked; every other one is unchecked first.
        std::vector<Tool> checked;
        Place place;
        Tool beside;
    };
    // Each row checks where the shown window lands given which of the other four stay checked; I/O
    // with Cursors checked goes into Cursors' area, but with Cursors unchecked and Properties
    // checked it goes above Properties.
    const std::vector<Row> rows = {
        { "I/O beside Cursors", IO, { Cursors, Properties }, TabOf, Cursors },
        { "I/O above Properties", IO, { Properties, ChannelEditor }, Above, Properties },
        { "I/O alone", IO, { Consent, ChannelEditor }, LeftEdge, IO },
        { "consent below I/O", Consent, { IO, Properties }, Below, IO },
        { "consent alone", Consent, { Cursors, Properties }, LeftEdge, IO },
        { "Properties beside the channel editor", Properties, { ChannelEditor, Consent, IO },
            TabOf, ChannelEditor },
        { "Properties below consent", Properties, { Consent, IO }, Below, Consent },
        { "Properties below I/O", Properties, { IO, Cursors }, Below, IO },
        { "Properties alone", Properties, { Cursors }, LeftEdge, IO },
        { "Cursors beside I/O", Cursors, { IO, Consent }, TabOf, IO },
        { "Cursors above consent", Cursors, { Consent, Properties }, Above, Consent },
        { "Cursors above Properties", Cursors, { Properties }, Above, Properties },
        { "Cursors alone", Cursors, { ChannelEditor }, LeftEdge, IO },
        { "channel editor beside Properties", ChannelEditor, { Properties, IO }, TabOf,
            Properties },
        { "channel editor below consent", ChannelEditor, { Consent, IO }, Below, Consent },
        { "channel editor below I/O", ChannelEditor, { IO }, Below, IO },
        { "channel editor alone", ChannelEditor, {}, LeftEdge, IO },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous window is destroyed and the saved layout under V2 removed before a new
        // window is built, so every row starts from the default layout rather than the one the
        // last row left.
        window.reset();
        settings().remove(QStringLiteral("V2"));
        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 700);
        window->show();
        // Lets the window finish showing and laying out before the toggles are read.
        QApplication::processEvents();
        for (Tool other : { IO, Cursors, Consent, Properties, ChannelEditor }) {
            const bool keep =
                std::find(row.checked.begin(), row.checked.end(), other) != row.checked.end();
            // In the default layout every toggle starts checked; unchecking the ones not kept must
            // take their windows out of every area, as the next loop checks.
            ASSERT_TRUE(toggle(other)->isChecked());
            if (!keep)
                toggle(other)->setChecked(false);
        }
        for (Tool other : { IO, Cursors, Consent, Properties, ChannelEditor })
            EXPECT_EQ(areaOf(other) != nullptr, toggle(other)->isChecked());
        // Only now is the shown window's toggle checked, so its place is chosen from the toggles
        // left checked.
        toggle(row.shown)->setChecked(true);
        QApplication::processEvents();

        ToolWindowManagerArea* area = areaOf(row.shown);
        ASSERT_TRUE(area);
        // A window placed by its toggle always shows its tab bar, even alone in its area.
        EXPECT_EQ(manager()->toolWindowProperties(tool(row.shown)),
            ToolWindowManager::AlwaysShowTabBar);
        EXPECT_TRUE(tool(row.shown)->isVisible());
        const QRect own = rectOf(area);
        if (row.place == TabOf) {
            EXPECT_EQ(area, areaOf(row.beside));
            // A tab beside another window has no geometry of its own to check.
            continue;
        }
        if (row.place == LeftEdge) {
            // A column of its own at the left, as high as the plot area's column.
            EXPECT_EQ(area->toolWindows(), QWidgetList { tool(row.shown) });
            ToolWindowManagerArea* plots = manager()->areaOf(plotAreaOf(*window));
            ASSERT_TRUE(plots);
            EXPECT_EQ(own.top(), rectOf(plots).top());
            EXPECT_EQ(own.height(), rectOf(plots).height());
            for (ToolWindowManagerArea* other : manager()->areas()) {
                if (other != area) {
                    // Every other area, the plot area included, must begin to the right of this
                    // column.
                    EXPECT_GT(rectOf(other).left(), own.right());
                }
            }
            continue;
        }
        ToolWindowManagerArea* besideArea = areaOf(row.beside);
        ASSERT_TRUE(besideArea);
        EXPECT_NE(area, besideArea);
        EXPECT_EQ(area->toolWindows(), QWidgetList { tool(row.shown) });
        const QRect beside = rectOf(besideArea);
        // Same column; touching, with at most a splitter handle between them.
        EXPECT_EQ(own.left(), beside.left());
        EXPECT_EQ(own.width(), beside.width());
        // QRect::bottom() is top + height - 1, so areas that touch give a gap of 1, as
        // own.bottom() 299 and beside.top() 300 for Above; the bound of 8 leaves room for a
        // splitter handle of up to 7 pixels.
        const int gap = row.place == Above ? beside.top() - own.bottom() : own.top() - beside.bottom();
        EXPECT_GE(gap, 1);
        EXPECT_LE(gap, 8);
    }
}

TEST_F(ToolWindows, ClosingATabUnchecksItsToggleAndCheckingBringsItBack)
{
    // Collects warnings so the check further down can find any complaint raised while the window
    // is closed and reopened.
    MessageCapture messages;
    ToolWindowManagerArea* area = areaOf(Cursors);
    ASSERT_TRUE(area);
    const int index = area->indexOf(tool(Cursors));
    ASSERT_GE(index, 0);
    // The close button sits on the side the style names, so it is looked up there rather than
    // assumed on one side.
    const auto side = static_cast<QTabBar::ButtonPosition>(area->style()->styleHint(
        QStyle::SH_TabBar_CloseButtonPosition, nullptr, area->toolTabBar()));
    QWidget* close = area->toolTabBar()->tabButton(index, side);
    ASSERT_TRUE(close);
    // The event loop runs after the click so the toggle can follow the closed tab.
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_FALSE(toggle(Cursors)->isChecked());
    // A closed tab takes the window out of the manager altogether, not only out of its area.
    EXPECT_FALSE(manager()->toolWindows().contains(tool(Cursors)));
    EXPECT_EQ(areaOf(Cursors), nullptr);
    EXPECT_FALSE(tool(Cursors)->isVisible());
    for (Tool other : { IO, Consent, Properties, ChannelEditor })
        EXPECT_TRUE(toggle(other)->isChecked());

    toggle(Cursors)->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(manager()->toolWindows().contains(tool(Cursors)));
    // Checked again, Cursors goes back into I/O's area because I/O is still checked.
    EXPECT_EQ(areaOf(Cursors), areaOf(IO));
    EXPECT_TRUE(tool(Cursors)->isVisible());
    EXPECT_EQ(manager()->toolWindowProperties(tool(Cursors)), ToolWindowManager::AlwaysShowTabBar);

    // Hidden through the toggle, closed by the tab again, shown again: no complaint on the way.
    toggle(Cursors)->setChecked(false);
    EXPECT_EQ(areaOf(Cursors), nullptr);
    toggle(Cursors)->setChecked(true);
    // Removing the window from the manager directly must uncheck the toggle just as a closed tab
    // does.
    manager()->removeToolWindow(tool(Cursors));
    EXPECT_FALSE(toggle(Cursors)->isChecked());
    toggle(Cursors)->setChecked(true);
    EXPECT_EQ(areaOf(Cursors), areaOf(IO));
    EXPECT_EQ(messages.count(QtWarningMsg, QString()), 0)
        << messages.all().join(QLatin1Char('\n')).toStdString();

    // Another widget's closed tab changes no toggle.
    window->closeTab(plotAreaOf(*window));
    for (Tool any : { IO, Cursors, Consent, Properties, ChannelEditor })
        EXPECT_TRUE(toggle(any)->isChecked());
}

TEST_F(ToolWindows, IOAndPropertiesTogglesSwapTheirIcons)
{
    // Renders an icon at 16 x 16 so icons compare as images.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const struct
    {
        Tool tool;
        const char* icon;
        bool swaps;
    } rows[] = {
        { IO, ":/icons/list.svg", true },
        { Properties, ":/icons/settings-document.svg", true },
        { Cursors, ":/icons/module-layout.svg", false },
        { ChannelEditor, ":/icons/edit-document.svg", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.icon);
        QIcon own;
        own.addFile(QString::fromLatin1(row.icon), QSize(), QIcon::Normal, QIcon::Off);
        const QImage active = own.pixmap(16, 16, QIcon::Active, QIcon::Off).toImage();
        const QImage disabled = own.pixmap(16, 16, QIcon::Disabled, QIcon::Off).toImage();
        // The two renderings must differ, or the comparisons below could not tell the states
        // apart.
        ASSERT_NE(active, disabled);
        const QImage before = image(toggle(row.tool)->icon());
        toggle(row.tool)->setChecked(false);
        EXPECT_EQ(image(toggle(row.tool)->icon()), row.swaps ? disabled : before);
        toggle(row.tool)->setChecked(true);
        EXPECT_EQ(image(toggle(row.tool)->icon()), row.swaps ? active : before);
    }
}

TEST_F(ToolWindows, OneActiveAreaInTheWholeWindow)
{
    // A view must be open so the plot area has a tab bar to press.
    ASSERT_TRUE(openCsvView(QStringLiteral("active.csv"), 20));
    MyDockWidget* dock = controller()->getSelectedDock();
    ASSERT_TRUE(dock);
    // The view's area belongs to the plot area's own manager, not the tool one; both managers are
    // searched below.
    ToolWindowManagerArea* plotArea = plotAreaOf(*window)->areaOf(dock);
    ASSERT_TRUE(plotArea);
    ToolWindowManagerArea* ioArea = areaOf(IO);
    ASSERT_TRUE(ioArea);
    ASSERT_TRUE(QDir().mkpath(testOutputDir()));

    const struct
    {
        const char* picture;
        ToolWindowManagerArea* pressed;
    } steps[] = {
        { "active-area-io.png", ioArea },
        { "active-area-plot.png", plotArea },
        { "active-area-io-again.png", ioArea },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.picture);
        QTabBar* bar = step.pressed->toolTabBar();
        ASSERT_TRUE(bar->isVisible());
        const QPoint onTab = bar->tabRect(bar->currentIndex()).center();
        // Press and release on the current tab, at the centre of its rectangle, make its area the
        // active one.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, onTab);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, onTab);
        QApplication::processEvents();

        // Areas of both managers are counted together: there is one selection across the window,
        // not one per manager.
        QList<ToolWindowManagerArea*> all = manager()->areas() + plotAreaOf(*window)->areas();
        int selected = 0;
        for (ToolWindowManagerArea* area : all)
            selected += area->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, 1);
        EXPECT_TRUE(step.pressed->isSelected());

        const QImage shot = window->grab().toImage();
        // The picture is saved before the colours are checked, so a failing step leaves it to look
        // at.
        shot.save(testOutputDir() + QLatin1Char('/') + QLatin1String(step.picture));
        // Inside a tab's padding, clear of its border and text; tabs scrolled out of a narrow
        // column (under its scroll buttons) are left out.
        const auto probePoint = [](QTabBar* tabs, int index, QPoint* point) {
            *point = tabs->tabRect(index).topLeft() + QPoint(4, 4);
            // A point 4 pixels in from a tab's top left corner is rejected when it lies outside
            // the bar or under a visible child, such as a scroll or close button.
            if (!tabs->rect().contains(*point))
                return false;
            for (QWidget* child : tabs->findChildren<QWidget*>()) {
                if (child->isVisible() && child->geometry().contains(*point))
                    return false;
            }
            return true;
        };
        int probedAreas = 0;
        for (ToolWindowManagerArea* area : all) {
            QTabBar* tabs = area->toolTabBar();
            if (!tabs->isVisible())
                continue;
            const bool active = area == step.pressed;
            for (int i = 0; i < tabs->count(); ++i) {
                QPoint point;
                const bool current = i == tabs->currentIndex();
                if (!probePoint(tabs, i, &point)) {
                    // A tab that cannot be probed must not be the current one, so every current
                    // tab is checked.
                    EXPECT_FALSE(current) << tabs->tabText(i).toStdString();
                    continue;
                }
                // The colour depends on whether the tab's area is the pressed one and whether the
                // tab is current in it; name() gives the colour as lowercase #rrggbb, the form
                // these strings use.
                const char* wanted = active ? (current ? "#c0d3df" : "#96b6cb")
                                            : (current ? "#eeeeee" : "#c2c2c2");
                EXPECT_EQ(shot.pixelColor(tabs->mapTo(window.get(), point)).name(),
                    QLatin1String(wanted))
                    << tabs->tabText(i).toStdString();
                // Only current tabs are counted, one per visible area, so the count is the number
                // of areas probed.
                probedAreas += current ? 1 : 0;
            }
        }
        // I/O with Cursors, the consent window, Properties with Channel Editor, the view.
        EXPECT_EQ(probedAreas, 4);
    }
}

TEST_F(ToolWindows, AConsentButtonHidesTheConsentWindow)
{
    ASSERT_TRUE(areaOf(Consent));
    QPushButton* disable = nullptr;
    // The Disable button is found by its text; if several had it, the last would be used.
    for (QPushButton* button : tool(Consent)->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Disable"))
            disable = button;
    }
    ASSERT_TRUE(disable);
    QTest::mouseClick(disable, Qt::LeftButton);
    EXPECT_FALSE(toggle(Consent)->isChecked());
    EXPECT_EQ(areaOf(Consent), nullptr);
    EXPECT_FALSE(tool(Consent)->isVisible());
    // Unlike a closed tab, the button hides the window but leaves it registered with the manager.
    EXPECT_TRUE(manager()->toolWindows().contains(tool(Consent)));
    // Shown again through its toggle, below the I/O window.
    toggle(Consent)->setChecked(true);
    ASSERT_TRUE(areaOf(Consent));
    // It comes back in an area of its own, not as a tab beside I/O.
    EXPECT_NE(areaOf(Consent), areaOf(IO));
}

// A first start at the window's first size and maximised on a larger screen: the consent window
// shows its text and both buttons whole, and the property table has room for its values.
TEST_F(ToolWindows, AtFirstStartTheToolColumnCanBeRead)
{
    ASSERT_TRUE(areaOf(Consent));
    ASSERT_TRUE(openCsvView(QStringLiteral("first.csv")));
    QTableView* table = panel<PropertyPanel>(*window)->table();
    QLabel* text = tool(Consent)->findChild<QLabel*>();
    ASSERT_TRUE(text);
    const QList<QPushButton*> buttons = tool(Consent)->findChildren<QPushButton*>();
    // The consent window is expected to hold exactly these two buttons.
    ASSERT_EQ(buttons.size(), 2);
    // A value as the table writes numbers: up to fifteen significant digits with sign and point.
    const int valueWidth =
        QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("-1234.5678901234"));

    // 1119 x 508 is the window's first size; 1600 x 960 is what a maximised window gets on a 1600
    // x 1000 screen, as the row's name says.
    const struct
    {
        const char* name;
        QSize size;
    } rows[] = {
        { "the window's first size", QSize(1119, 508) },
        { "maximised on a screen of 1600 x 1000", QSize(1600, 960) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window->resize(row.size);
        QApplication::processEvents();
        // The checks mean something only if the window really took this size, so a refused size
        // stops the row.
        ASSERT_EQ(window->size(), row.size);
        const QRect consent = tool(Consent)->rect();
        for (QPushButton* button : buttons) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(button->isVisible());
            // Each button must get at least its size hint, so its text is not cut.
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_GE(button->height(), button->sizeHint().height());
            // The button's rectangle, mapped into the consent window's coordinates, must lie
            // wholly inside it.
            EXPECT_TRUE(
                consent.contains(QRect(button->mapTo(tool(Consent), QPoint()), button->size())));
        }
        // The text has the height its lines need at its width.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        ASSERT_GT(table->model()->rowCount(), 0);
        // Column 1 is the value column; it must fit the sample value measured above in the table's
        // font.
        EXPECT_GE(table->columnWidth(1), valueWidth);
        // The views keep most of the width.
        EXPECT_GT(plotAreaOf(*window)->width(), row.size.width() / 2);
    }
}
