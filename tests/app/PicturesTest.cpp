// Composed pictures: the header's layout and the screen order as pure functions, and the views a
// composed picture stacks, told apart by their background colours.

#include "AppTestSupport.h"

#include "ComposedPicture.h"
#include "MyAxis.h"
#include "MyDockWidget.h"
#include "XAxis.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Halves round toward positive infinity, not away from zero as std::round does: 2.5 gives 3 but
// -2.5 gives -2, and only -2.51 reaches -3.
TEST(PictureLayout, RoundsHalvesUpward)
{
    const struct
    {
        double x;
        int rounded;
    } rows[] = { { 0.0, 0 }, { 0.49, 0 }, { 0.5, 1 }, { 1.5, 2 }, { 2.5, 3 }, { -0.5, 0 },
        { -1.5, -1 }, { -2.5, -2 }, { -2.51, -3 } };
    for (const auto& row : rows)
        EXPECT_EQ(ComposedPicture::roundHalfUp(row.x), row.rounded) << row.x;
}

// The expected rows follow one rule: with c = roundHalfUp(h / 2), the title sits at 50 - c and the
// date at 50 + c, while the comment lines are spaced h apart starting at 50 - roundHalfUp((lines -
// 1) * h / 2). For h = 11 and 4 lines that is 50 - 17 = 33, then 44, 55 and 66.
TEST(PictureLayout, HeaderBaselines)
{
    // Expected values written out from the layout rule for each case.
    const struct
    {
        const char* name;
        int h;
        int lines;
        int title;
        int date;
        // Comment baselines from top to bottom, one per line; a single line sits exactly on row
        // 50.
        QVector<int> comment;
    } rows[] = {
        { "even height, one line", 20, 1, 40, 60, { 50 } },
        { "odd height rounds its half upward", 21, 1, 39, 61, { 50 } },
        { "two lines straddle the middle", 20, 2, 40, 60, { 40, 60 } },
        { "two lines, odd height: c = 10.5 -> 11", 21, 2, 39, 61, { 39, 60 } },
        { "three lines at 50 - h, 50, 50 + h", 17, 3, 41, 59, { 33, 50, 67 } },
        { "four lines", 10, 4, 45, 55, { 35, 45, 55, 65 } },
        { "four lines, odd height: c = 16.5 -> 17", 11, 4, 44, 56, { 33, 44, 55, 66 } },
    };
    for (const auto& row : rows) {
        // The first argument is the line height in pixels and the second is the number of comment
        // lines; the title and date baselines depend only on the height.
        const ComposedPicture::HeaderLayout layout = ComposedPicture::headerLayout(row.h, row.lines);
        EXPECT_EQ(layout.titleBaseline, row.title) << row.name;
        EXPECT_EQ(layout.dateBaseline, row.date) << row.name;
        EXPECT_EQ(layout.commentBaselines, row.comment) << row.name;
    }
}

// The expected values equal width / 2 - lineWidth / 2 in integer arithmetic, so the left edge
// moves left by half the line.
TEST(PictureLayout, CentredLeftHalvesEachSide)
{
    EXPECT_EQ(ComposedPicture::centredLeft(800, 100), 350);
    EXPECT_EQ(ComposedPicture::centredLeft(801, 101), 350); // 400 - 50
    // A line of zero width starts at the middle itself.
    EXPECT_EQ(ComposedPicture::centredLeft(800, 0), 400);
}

// Each order lists indices into positions. Rows sort by y first and then by x. For (400,200),
// (0,200) and (400,0) this gives index 2 at y = 0, then 1 at x = 0, then 0.
TEST(PictureLayout, ScreenOrder)
{
    const struct
    {
        const char* name;
        // One point per view; the expected rows treat a larger y as lower on screen.
        std::vector<QPoint> positions;
        std::vector<int> order;
    } rows[] = {
        { "top to bottom", { { 0, 300 }, { 0, 0 }, { 0, 150 } }, { 1, 2, 0 } },
        { "side by side: left first", { { 400, 0 }, { 0, 0 } }, { 1, 0 } },
        { "rows first, then columns", { { 400, 200 }, { 0, 200 }, { 400, 0 } }, { 2, 1, 0 } },
        { "same place: reverse of the area's order", { { 5, 5 }, { 5, 5 }, { 5, 5 } },
            { 2, 1, 0 } },
        { "nothing", {}, {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ComposedPicture::screenOrder(row.positions), row.order) << row.name;
}

// The header of a composed picture drawn by hand, the comment lines' centres and baselines found
// again in the picture.
TEST(PictureLayout, ComposeDrawsViewsBelowTheHeader)
{
    // Two 50-high views, each filled with one colour, so the rows where one view ends and the next
    // begins can be read back from the pixels.
    QPixmap red(200, 50);
    red.fill(Qt::red);
    QPixmap blue(200, 50);
    blue.fill(Qt::blue);
    const QPixmap picture =
        ComposedPicture::compose({ red, blue }, QString(), QString(), QString(), QFont());
    // The 100-row header plus two stacked 50-row views gives 200. The width is the views' width.
    ASSERT_EQ(picture.size(), QSize(200, 200));
    const QImage image = picture.toImage();
    // Red fills rows 100 to 149 and blue starts at 150: the views follow the header in the order
    // given, with no gap between them.
    EXPECT_EQ(image.pixelColor(0, 100), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(199, 149), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 150), QColor(Qt::blue));
    // With empty title, date and comment, the header stays transparent wherever the logo does not
    // reach.
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0); // no title, date or comment there
    // The logo, 70 high, flush with the right edge from row 15.
    int opaque = 0;
    // The logo is looked for in rows 15 to 84, which is 70 rows, and only in the right half, since
    // it is flush with the right edge.
    for (int y = 15; y < 85; ++y) {
        for (int x = 100; x < 200; ++x)
            opaque += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    EXPECT_GT(opaque, 0);
    // Rows 14 and 85 must be fully transparent across the whole width, which pins the logo to
    // exactly rows 15 to 84.
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(image.pixelColor(x, 14).alpha(), 0) << x;
        EXPECT_EQ(image.pixelColor(x, 85).alpha(), 0) << x;
    }

    // With no views to stack, compose returns a null pixmap rather than a header alone.
    EXPECT_TRUE(ComposedPicture::compose({}, QString(), QString(), QString(), QFont()).isNull());
}

TEST(PictureLayout, CommentLinesCentredOnTheMiddle)
{
    // A 600-wide view makes the picture 600 wide, so each centred comment line should have its
    // middle at column 300.
    QPixmap view(600, 10);
    view.fill(Qt::white);
    const QPixmap picture = ComposedPicture::compose(
        { view }, QString(), QString(), QStringLiteral("MMMM\nMM\nMMMMMM"), QFont());
    const QImage image = picture.toImage();
    QFont font;
    // The metrics use a font 1.5 times the default point size, matching the size these expected
    // baselines assume for comment text.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    // The picture serves as the paint device so that the metrics use the same resolution as the
    // drawing.
    const QFontMetrics metrics(font, const_cast<QPixmap*>(&picture));
    const int h = metrics.lineSpacing();
    // The ink of each line: its columns and rows, left of the logo.
    const int logoLeft = 600 - 160;
    for (int j = 0; j < 3; ++j) {
        // For three lines the layout rule gives 50 - roundHalfUp(h), which is 50 - h, then steps
        // of h.
        const int baseline = 50 - h + h * j;
        int left = 600;
        int right = -1;
        // Only the band from the ascent down to the baseline is scanned, so ink from a
        // neighbouring line's descenders is not counted.
        for (int y = baseline - metrics.ascent(); y < baseline; ++y) {
            for (int x = 0; x < logoLeft; ++x) {
                if (image.pixelColor(x, y).alpha() > 0) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        ASSERT_LE(left, right) << "line " << j;
        // Rounding of glyph bearings and pixels leaves a few columns of slack around the true
        // middle.
        EXPECT_NEAR((left + right) / 2.0, 300.0, 3.0) << "line " << j;
    }
}

// The batch picture of a small view: 610 pixels wide, the output path as comment. The comment
// is drawn only in the room the title, the date and the logo leave, found in the picture without
// it.
TEST(PictureLayout, ACommentStaysInTheRoomBesideTheTextsAndTheLogo)
{
    const int width = 610;
    QPixmap view(width, 10);
    view.fill(Qt::white);
    const QString title = QStringLiteral("demo.pad");
    // A long-format date in the current locale makes the date text wide, so the room left for the
    // comment depends on the locale.
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 12, 15), QTime(6, 20, 59)), QLocale::LongFormat);
    // The path is long enough that, centred on its own, it would run into the texts or the logo.
    const QString path = QStringLiteral(
        "/tmp/a/rather/long/folder/name/that/a/batch/run/was/given/for/its/output/picture.png");
    // The logo is loaded from the Qt resource and scaled to 70 rows, the height the compose test
    // above found. Its width then gives the column where the logo starts.
    const QImage logo =
        QImage(QStringLiteral(":VIRDAK_Logo.png")).scaledToHeight(70, Qt::SmoothTransformation);
    ASSERT_FALSE(logo.isNull());
    const int logoLeft = width - logo.width();

    // The three rows leave less and less text to avoid: title with date, title alone, and nothing.
    const struct
    {
        const char* name;
        QString title;
        QString date;
    } rows[] = {
        { "beside title and date", title, date },
        { "beside a title alone", title, QString() },
        { "with no texts beside it", QString(), QString() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The two pictures differ only in the comment, so the pixels that change show exactly
        // where the comment was drawn.
        const QImage plain =
            ComposedPicture::compose({ view }, row.title, row.date, QString(), QFont()).toImage();
        const QImage withComment =
            ComposedPicture::compose({ view }, row.title, row.date, path, QFont()).toImage();
        // The right end of the title's and the date's ink, left of the logo.
        int textsRight = -1;
        // Ink found in the header's 100 rows, left of the logo, in the picture without a comment
        // belongs to the title or date.
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < logoLeft; ++x) {
                if (plain.pixelColor(x, y).alpha() > 0)
                    textsRight = qMax(textsRight, x);
            }
        }
        // The rows with a date also have a title, so the presence of ink is tied to the title
        // alone.
        EXPECT_EQ(textsRight >= 0, !row.title.isEmpty());
        int left = width;
        int right = -1;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < width; ++x) {
                // Raw pixel values are compared so that a change in alpha alone also counts as
                // comment ink.
                if (withComment.pixel(x, y) != plain.pixel(x, y)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        ASSERT_LE(left, right) << "no comment drawn";
        // With no texts, textsRight stays -1 and this check always passes, so the check on the
        // next lines bounds the comment from the left.
        EXPECT_GT(left, textsRight);
        EXPECT_LT(right, logoLeft);
        EXPECT_GE(left, 0);
        // The views below the header are untouched.
        EXPECT_EQ(withComment.copy(0, 100, width, 10), plain.copy(0, 100, width, 10));
    }
}

// The expected rooms run from textsRight + gap to logoLeft - gap. A textsRight of 0 counts as no
// texts, so the room starts at 0 rather than 8. Where left passes right, as 448 past 442, width()
// clamps to 0.
TEST(PictureLayout, CommentRoomAndPlace)
{
    const struct
    {
        const char* name;
        int textsRight;
        int logoLeft;
        int gap;
        int roomLeft;
        int roomRight;
    } rooms[] = {
        { "beside texts", 200, 450, 8, 208, 442 },
        { "no texts: from the left edge", 0, 450, 8, 0, 442 },
        { "texts up to the logo: no room", 440, 450, 8, 448, 442 },
    };
    for (const auto& row : rooms) {
        const ComposedPicture::Room room =
            ComposedPicture::commentRoom(row.textsRight, row.logoLeft, row.gap);
        EXPECT_EQ(room.left, row.roomLeft) << row.name;
        EXPECT_EQ(room.right, row.roomRight) << row.name;
        EXPECT_EQ(room.width(), qMax(0, row.roomRight - row.roomLeft)) << row.name;
    }

    ComposedPicture::Room room;
    room.left = 208;
    room.right = 442;
    // A room of 208 to 442 in every case below, the first room of the table above.
    const struct
    {
        const char* name;
        int pictureWidth;
        int lineWidth;
        int left;
    } places[] = {
        // 610 / 2 - 100 / 2 = 255: inside the room.
        { "centred where it fits", 610, 100, 255 },
        // Centred it would span 400 to 500, past 442: it ends at the room's end, 442 - 100.
        { "moved left, off the logo", 900, 100, 342 },
        // Centred it would start at 305 - 100 = 205 < 208.
        { "moved right, off the texts", 610, 200, 208 },
        { "moved right in a narrow picture", 200, 40, 208 },
        { "as wide as the room", 610, 234, 208 },
    };
    // commentLeft centres the line on the picture first. It shifts the line left so that it ends
    // at room.right, then right so that it starts at room.left. For 200 and 40, the centred start
    // is 80, below 208, so it becomes 208.
    for (const auto& row : places) {
        EXPECT_EQ(ComposedPicture::commentLeft(row.pictureWidth, row.lineWidth, room), row.left)
            << row.name;
    }
}

class Pictures : public ControllerTest
{
protected:
    // A view of source with this background colour, synchronised or not.
    MyCustomPlot* colouredView(
        DataSource* source, const QString& title, const QColor& colour, bool synchronized)
    {
        // The view's own title is set here, separate from the background colour set next.
        MyCustomPlot* plot = view(source, title);
        // The colour is given as its name string, because the attribute takes text.
        plot->setAttribute(QStringLiteral("Background Color"), colour.name());
        // Whether the time axis is synchronised decides if the view joins a composed picture of
        // all views.
        qobject_cast<XAxis*>(plot->xAxis)->setSynchronized(synchronized);
        return plot;
    }

    MyDockWidget* dockOf(MyCustomPlot* plot) const
    {
        // Docks are held by QPointer, so those already closed read as null and are skipped. An
        // unknown plot gives nullptr.
        for (const QPointer<MyDockWidget>& dock : controller->getDocks()) {
            if (dock && dock->getPlot() == plot)
                return dock;
        }
        return nullptr;
    }

    void select(MyCustomPlot* plot)
    {
        controller->dockSelected(dockOf(plot));
        // Selection is not seen by later calls until pending work is settled.
        settle();
    }

    // The background colours of the stacked views, top to bottom, read a few pixels into each.
    static QList<QColor> stacked(const QPixmap& picture, int viewHeight)
    {
        const QImage image = picture.toImage();
        QList<QColor> colours;
        // Sampling starts below the 100-row header and stops at the last view that fits whole.
        // Reading 3 pixels in keeps each sample clear of a view's border.
        for (int top = 100; top + viewHeight <= image.height(); top += viewHeight)
            colours.append(image.pixelColor(3, top + 3));
        return colours;
    }

    void layOut()
    {
        settle();
        // Docks moved between areas only get their new geometry once queued events are processed,
        // and screen order depends on that geometry.
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(Pictures, SingleViewUnderTheHeader)
{
    DataSource* source = rampSource(QStringLiteral("one"), { QStringLiteral("a") });
    MyCustomPlot* plot = colouredView(source, QStringLiteral("One view"), Qt::darkGreen, false);
    add(plot, channelOf(source, QStringLiteral("a")));
    select(plot);

    const QPixmap picture =
        controller->getPixmap(QSize(800, 600), false, 1.0, 1.0, true, QStringLiteral("note"));
    // One 600-row view under the 100-row header gives 700 rows.
    ASSERT_EQ(picture.size(), QSize(800, 700));
    EXPECT_EQ(stacked(picture, 600), QList<QColor>({ QColor(Qt::darkGreen) }));
    const QImage image = picture.toImage();
    // The top middle of the header has no text or logo, so it is transparent even with a comment
    // present.
    EXPECT_EQ(image.pixelColor(400, 2).alpha(), 0);
    // The folder is created before saving, because save needs an existing folder.
    ASSERT_TRUE(QDir().mkpath(testOutputDir()));
    picture.save(testOutputDir() + QLatin1String("/composed-single.png"));
}

TEST_F(Pictures, SynchronisedViewsInScreenOrder)
{
    window->resize(900, 1000);
    DataSource* source = rampSource(QStringLiteral("sync"), { QStringLiteral("a") });
    DataSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("b") });
    MyCustomPlot* first = colouredView(source, QStringLiteral("first"), Qt::red, true);
    MyCustomPlot* second = colouredView(source, QStringLiteral("second"), Qt::green, true);
    MyCustomPlot* third = colouredView(source, QStringLiteral("third"), Qt::blue, true);
    colouredView(other, QStringLiteral("other source"), Qt::yellow, true);
    colouredView(source, QStringLiteral("unsynchronised"), Qt::cyan, false);
    // The first view goes to the bottom: screen order is now second, third, ..., first.
    area->moveToolWindow(dockOf(first),
        ToolWindowManager::AreaReference(ToolWindowManager::ContentBottom, nullptr, 0.2));
    layOut();
    select(third);

    const QPixmap picture =
        controller->getPixmap(QSize(800, 600), false, 1.0, 1.0, true, QString());
    // Only the three synchronised views of the selected view's source are stacked: 100 + 3 * 600 =
    // 1900. The view of the other source and the unsynchronised view are left out.
    EXPECT_EQ(picture.size(), QSize(800, 1900));
    EXPECT_EQ(stacked(picture, 600),
        QList<QColor>({ QColor(Qt::green), QColor(Qt::blue), QColor(Qt::red) }));
    picture.save(testOutputDir() + QLatin1String("/composed-synchronised.png"));

    // Not asked for all: the selected view alone.
    const QPixmap alone =
        controller->getPixmap(QSize(800, 600), false, 1.0, 1.0, false, QString());
    EXPECT_EQ(stacked(alone, 600), QList<QColor>({ QColor(Qt::blue) }));
    // The second view is checked only through its colour in the stacked picture.
    Q_UNUSED(second)
}

TEST_F(Pictures, SideBySideLeftFirst)
{
    DataSource* source = rampSource(QStringLiteral("sync"), { QStringLiteral("a") });
    MyCustomPlot* left = colouredView(source, QStringLiteral("left"), Qt::red, true);
    MyCustomPlot* right = colouredView(source, QStringLiteral("right"), Qt::blue, true);
    // The second view beside the first, at the same height, the left one added last.
    area->moveToolWindow(dockOf(left),
        ToolWindowManager::AreaReference(ToolWindowManager::LeftOf, area->areaOf(dockOf(right)), 0.5));
    layOut();
    select(right);
    const QPixmap picture = controller->getPixmap(QSize(300, 200), false, 1.0, 1.0, true, QString());
    // Red comes first because it is on the left on screen, although it was moved there last.
    EXPECT_EQ(stacked(picture, 200), QList<QColor>({ QColor(Qt::red), QColor(Qt::blue) }));
}

TEST_F(Pictures, SelectedViewNotSynchronisedIsDrawnAlone)
{
    DataSource* source = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    colouredView(source, QStringLiteral("synchronised"), Qt::red, true);
    MyCustomPlot* loose = colouredView(source, QStringLiteral("loose"), Qt::blue, false);
    select(loose);
    const QPixmap picture = controller->getPixmap(QSize(300, 200), false, 1.0, 1.0, true, QString());
    // The synchronised red view of the same source is not added when the selected view itself is
    // not synchronised.
    EXPECT_EQ(stacked(picture, 200), QList<QColor>({ QColor(Qt::blue) }));
}

TEST_F(Pictures, NoSelectedViewTakesTheFirstView)
{
    DataSource* source = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    // With no views at all, both the pixmap and the SVG export fail, as a null pixmap and a false
    // return.
    EXPECT_TRUE(controller->getPixmap(QSize(300, 200), false, 1.0, 1.0, true, QString()).isNull());
    EXPECT_FALSE(controller->saveSvg(
        QDir::temp().filePath(QStringLiteral("none.svg")), QSize(300, 200), false, 1.0, 1.0, false,
        QString()));

    colouredView(source, QStringLiteral("oldest"), Qt::red, true);
    colouredView(source, QStringLiteral("newer"), Qt::blue, true);
    // A new view is selected; closing another source's view takes the selection with it.
    DataSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("b") });
    colouredView(other, QStringLiteral("selected"), Qt::green, true);
    controller->removeViewsOf(other);
    settle();
    // Removing the selected view's source clears the selection instead of passing it to another
    // view.
    ASSERT_EQ(controller->getSelectedDock(), nullptr);
    const QPixmap picture = controller->getPixmap(QSize(300, 200), false, 1.0, 1.0, true, QString());
    // Without a selection, the oldest view is drawn alone, even though the blue view is
    // synchronised with the same source.
    EXPECT_EQ(stacked(picture, 200), QList<QColor>({ QColor(Qt::red) }));

    const QList<QPixmap> all = controller->getPixmaps();
    ASSERT_EQ(all.size(), 2);
    // getPixmaps returns one picture per remaining view, and the first of them is 1920 by 1080.
    EXPECT_EQ(all[0].size(), QSize(1920, 1080));
}

// A selected axis shows on screen (a band behind it) and never in a picture of the view: the
// picture with the selection is the picture of the same view without one.
TEST_F(Pictures, APictureShowsNoSelection)
{
    DataSource* source = rampSource(QStringLiteral("sel"), { QStringLiteral("a"), QStringLiteral("b") });
    MyCustomPlot* plot = view(source, QStringLiteral("Selected"));
    add(plot, channelOf(source, QStringLiteral("a")));
    add(plot, channelOf(source, QStringLiteral("b")));
    select(plot);
    layOut();
    ASSERT_TRUE(plot->isDockSelected());
    MyAxis* axis = nullptr;
    // The first MyAxis among the left axes is a value axis. Other left axes of other types are
    // skipped.
    for (QCPAxis* candidate : plot->axisRect()->axes(QCPAxis::atLeft)) {
        if ((axis = qobject_cast<MyAxis*>(candidate)))
            break;
    }
    ASSERT_TRUE(axis);

    const struct
    {
        const char* name;
        // Each row applies one kind of selection, so the same comparison covers both a value axis
        // and the time axis.
        std::function<void()> selectIt;
    } rows[] = {
        { "a value axis", [&] { axis->setSelectedParts(QCPAxis::spAxis); } },
        { "the time axis", [&] { plot->xAxis->setSelectedParts(QCPAxis::spAxis); } },
    };
    const QSize size(480, 320);
    for (const auto& row : rows) {
        // Both backgrounds are checked because the selection band could show in one and not in the
        // other.
        for (const bool transparent : { false, true }) {
            SCOPED_TRACE(std::string(row.name) + (transparent ? ", transparent" : ", opaque"));
            plot->deselectAll();
            // An immediate replot makes grab see the current selection state instead of an earlier
            // frame.
            plot->replot(QCustomPlot::rpImmediateRefresh);
            const QImage screenPlain = plot->grab().toImage();
            const QImage plain = plot->getPixmap(size, transparent, 1.0, 1.0).toImage();

            row.selectIt();
            plot->replot(QCustomPlot::rpImmediateRefresh);
            ASSERT_TRUE(plot->isDockSelected());
            // The screen shows the selection: the comparison below is not one of equals anyway.
            ASSERT_NE(plot->grab().toImage(), screenPlain);
            const QImage selected = plot->getPixmap(size, transparent, 1.0, 1.0).toImage();
            ASSERT_EQ(selected.size(), plain.size());
            int differing = 0;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x)
                    differing += selected.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
            }
            EXPECT_EQ(differing, 0);
            // On failure both images are saved so that the differing pixels can be inspected.
            if (differing > 0) {
                selected.save(testOutputDir() + QLatin1String("/selection-in-picture.png"));
                plain.save(testOutputDir() + QLatin1String("/selection-plain.png"));
            }
            // The screen shows it again afterwards.
            EXPECT_NE(plot->grab().toImage(), screenPlain);
        }
    }
    // The selection is cleared so that the plot is left in its plain state.
    plot->deselectAll();
}
