// What the program reads of the layer: screen positions of tool windows, the manager's own
// style sheet background (the plot area's logo), its contents margins, a layout the form makes
// on it, and tab texts and icons that follow the windows.

#include "DockingTestSupport.h"
#include "MessageCapture.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using TWM = ToolWindowManager;

namespace {

// The position the program sorts views by.
QPoint screenPosition(QWidget* window)
{
    return window->mapToGlobal(window->pos());
}

} // namespace

TEST(ProgramReads, ScreenOrderOfWindows)
{
    DockingBench bench;
    bench.add(s("top"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("tab"), TWM::TabOf, s("top"), 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("third"), TWM::TabOf, s("top"), 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("below"), TWM::ContentBottom, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("beside"), TWM::TabOf, s("below"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    // Raising changes which page is laid out; the hidden ones must keep the same place.
    bench.manager()->raiseToolWindow(bench.find(s("tab")));
    bench.manager()->raiseToolWindow(bench.find(s("top")));
    bench.manager()->resize(900, 700);
    settle();

    const QPoint top = screenPosition(bench.find(s("top")));
    EXPECT_EQ(screenPosition(bench.find(s("tab"))), top);
    EXPECT_EQ(screenPosition(bench.find(s("third"))), top);
    EXPECT_GT(screenPosition(bench.find(s("below"))).y(), top.y());

    // "beside" dragged to the right quarter of its area: same height, further right.
    ToolWindowManagerArea* area = bench.areaOf(s("below"));
    bench.manager()->moveToolWindow(
        bench.find(s("beside")), TWM::AreaReference(TWM::RightOf, area, 0.5));
    settle();
    const QPoint below = screenPosition(bench.find(s("below")));
    const QPoint beside = screenPosition(bench.find(s("beside")));
    EXPECT_EQ(beside.y(), below.y());
    EXPECT_GT(beside.x(), below.x());
}

TEST(ProgramReads, EmptyManagerPaintsItsStyleSheetBackground)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage logo(120, 60, QImage::Format_ARGB32);
    logo.fill(QColor(200, 30, 30));
    const QString path = folder.filePath(s("logo.png"));
    ASSERT_TRUE(logo.save(path));

    DockingBench bench;
    ToolWindowManager* manager = bench.manager();
    manager->setAutoFillBackground(true);
    QPalette palette = manager->palette();
    palette.setColor(QPalette::Window, QColor(90, 90, 90));
    manager->setPalette(palette);
    manager->setStyleSheet(s("background-image:url(\"%1\"); background-repeat: no-repeat; "
                             "background-position: center;")
                               .arg(path));
    bench.show(QSize(400, 300));
    const QImage picture = manager->grab().toImage();
    const QColor centre(picture.pixel(200, 150));
    const QColor corner(picture.pixel(5, 5));
    EXPECT_NE(centre, corner);
    EXPECT_EQ(centre, QColor(200, 30, 30));

    // With a window and no style sheet, the window covers the space.
    manager->setStyleSheet(QString());
    bench.add(s("view"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    settle();
    EXPECT_NE(QColor(manager->grab().toImage().pixel(200, 150)), QColor(200, 30, 30));
}

TEST(ProgramReads, ContentsMarginsAndTheFormsLayout)
{
    DockingBench bench;
    ToolWindowManager* manager = bench.manager();
    MessageCapture log;
    // As the designer form builds it: an empty vertical layout on the manager.
    auto* layout = new QVBoxLayout(manager);
    layout->setSpacing(0);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setObjectName(s("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    manager->setContentsMargins(0, 3, 0, 3);
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.show(QSize(500, 400));
    EXPECT_EQ(log.count(QtWarningMsg), 0) << log.all().join(s("\n")).toStdString();
    EXPECT_EQ(manager->layout(), layout);

    ToolWindowManagerArea* area = bench.areaOf(s("a"));
    const QRect placed(area->mapTo(manager, QPoint(0, 0)), area->size());
    EXPECT_EQ(placed, QRect(0, 3, 500, 394));
}

TEST(ProgramReads, TabFollowsTitleAndIcon)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    ToolWindowManagerArea* area = bench.areaOf(s("a"));
    EXPECT_EQ(area->tabText(0), s("a"));

    bench.find(s("a"))->setWindowTitle(s("run.pad - Fourier"));
    EXPECT_EQ(area->tabText(0), s("run.pad - Fourier"));
    EXPECT_EQ(area->tabText(1), s("b"));

    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    bench.find(s("b"))->setWindowIcon(QIcon(picture));
    EXPECT_FALSE(area->tabIcon(1).isNull());
    EXPECT_TRUE(area->tabIcon(0).isNull());

    // A hidden window's title change waits for its next placement.
    bench.manager()->hideToolWindow(bench.find(s("b")));
    bench.find(s("b"))->setWindowTitle(s("renamed"));
    bench.manager()->moveToolWindow(bench.find(s("b")), TWM::AreaReference(TWM::TabOf, area));
    EXPECT_EQ(area->tabText(area->indexOf(bench.find(s("b")))), s("renamed"));
}
