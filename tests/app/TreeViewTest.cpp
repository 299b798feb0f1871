// The IO tree's view (which item a release was over, with the buttons of the press) and the
// delegate that elides long names at their left end.

#include "AppTestSupport.h"
#include "CustomTreeView.h"
#include "IODelegate.h"

#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* text : { "one", "two", "three" })
            model.appendRow(new QStandardItem(QString::fromLatin1(text)));
        view.setHeaderHidden(true);
        view.setModel(&model);
        view.resize(200, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QPoint centreOf(int row) const { return view.visualRect(model.index(row, 0)).center(); }
    // Below the last row, over no item.
    QPoint empty() const { return QPoint(20, view.viewport()->height() - 5); }

    QStandardItemModel model;
    CustomTreeView view;
};

TEST_F(TreeViewTest, ReleaseNamesTheItemUnderItWithTheButtonsOfThePress)
{
    ASSERT_FALSE(view.indexAt(empty()).isValid());
    QList<QPair<QModelIndex, Qt::MouseButtons>> spy;
    QObject::connect(&view, &CustomTreeView::released,
        [&spy](const QModelIndex& index, const Qt::MouseButtons& buttons) {
            spy.append({ index, buttons });
        });

    struct Case
    {
        const char* what;
        Qt::MouseButton button;
        int pressRow;
        int releaseRow; // -1: empty space
    };
    const Case cases[] = {
        { "right, release on another item", Qt::RightButton, 0, 1 },
        { "left, same item", Qt::LeftButton, 2, 2 },
        { "right, release on empty space", Qt::RightButton, 1, -1 },
        { "left, release on empty space", Qt::LeftButton, 0, -1 },
    };
    for (const Case& c : cases) {
        spy.clear();
        QTest::mousePress(view.viewport(), c.button, Qt::NoModifier, centreOf(c.pressRow));
        EXPECT_EQ(view.currentIndex(), model.index(c.pressRow, 0)) << c.what;
        QTest::mouseRelease(view.viewport(), c.button, Qt::NoModifier,
            c.releaseRow < 0 ? empty() : centreOf(c.releaseRow));
        if (c.releaseRow < 0) {
            EXPECT_EQ(spy.count(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(spy.count(), 1) << c.what;
        EXPECT_EQ(spy.at(0).first, model.index(c.releaseRow, 0)) << c.what;
        EXPECT_EQ(spy.at(0).second, Qt::MouseButtons(c.button)) << c.what;
    }

    // The buttons of the last press were cleared by the release over empty space: a release
    // without a press of its own carries none.
    spy.clear();
    QTest::mouseRelease(view.viewport(), Qt::RightButton, Qt::NoModifier, centreOf(1));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).second, Qt::MouseButtons(Qt::NoButton));
}

// A one-cell table of a long name, narrower than the name.
QImage renderList(QAbstractItemDelegate* delegate, Qt::TextElideMode mode, const QString& name)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(name));
    QTableView list;
    list.horizontalHeader()->hide();
    list.verticalHeader()->hide();
    list.setModel(&model);
    if (delegate)
        list.setItemDelegate(delegate);
    list.setTextElideMode(mode);
    list.setColumnWidth(0, 110);
    list.resize(120, 40);
    list.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    return list.grab().toImage();
}

TEST(IODelegate, ElidesAtTheLeft)
{
    const QString name = QStringLiteral("Source_EngineData_0123_VeryLongGroupName_Speed");
    IODelegate delegate;
    const QImage withDelegate = renderList(&delegate, Qt::ElideRight, name);
    // The same text drawn by the plain delegate of a view that elides at the left, and at the
    // right.
    const QImage left = renderList(nullptr, Qt::ElideLeft, name);
    const QImage right = renderList(nullptr, Qt::ElideRight, name);
    ASSERT_FALSE(left.isNull());
    EXPECT_NE(left, right);
    EXPECT_EQ(withDelegate, left);
    EXPECT_NE(withDelegate, right);

    QDir().mkpath(testOutputDir());
    withDelegate.save(testOutputDir() + QStringLiteral("/io-delegate-elide-left.png"));
    right.save(testOutputDir() + QStringLiteral("/io-delegate-elide-right.png"));
}

} // namespace
