// The clipboard: the selected view's samples copied as trace text between the cursors.

#include "AppTestSupport.h"
#include "TraceText.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

namespace {

class Clipboard : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // The marker text lets a case tell a copy that wrote nothing from one that wrote, as the
        // case without a selected view checks.
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // A registered source of t = 0, 0.1, ..., 1.0 and A = 0, 1, ..., 10 and its selected view
    // of A.
    MyCustomPlot* rampView()
    {
        ScriptedSource* ramps = rampSource(QStringLiteral("ramps"), { QStringLiteral("A") }, 11);
        controller->registerSource(ramps);
        MyCustomPlot* plot = view(ramps);
        add(plot, channelOf(ramps, QStringLiteral("A")));
        return plot;
    }

    static QString clipboardText() { return QApplication::clipboard()->text(); }

    // Every case sets the clipboard; the next case finds it as this one did.
    const ClipboardKeeper keeper;
};

} // namespace

TEST_F(Clipboard, CopyTakesTheRowsBetweenBothCursors)
{
    // A point is fixed as the decimal separator so that the expected texts hold whatever the
    // system locale is; the last line of the case sets it back.
    TextSeparators::setDecimalForTests('.');
    MyCustomPlot* plot = rampView();
    const QString everything = QStringLiteral("\"t\"\t\"A\"\n"
                                              "\"0\"\t\"0\"\n\"0.1\"\t\"1\"\n\"0.2\"\t\"2\"\n"
                                              "\"0.3\"\t\"3\"\n\"0.4\"\t\"4\"\n\"0.5\"\t\"5\"\n"
                                              "\"0.6\"\t\"6\"\n\"0.7\"\t\"7\"\n\"0.8\"\t\"8\"\n"
                                              "\"0.9\"\t\"9\"\n\"1\"\t\"10\"\n");
    // No cursor is placed yet, so all 11 rows from t = 0 to t = 1 are copied.
    controller->copy();
    EXPECT_EQ(clipboardText(), everything);

    // One cursor alone, at row 9, still gives every row.
    plot->setPlotCursor(0);
    plot->movePlotCursorTo(0, 9);
    controller->copy();
    EXPECT_EQ(clipboardText(), everything);

    plot->setPlotCursor(1);
    plot->movePlotCursorTo(1, 5);
    ASSERT_EQ(plot->getPlotCursorIdx(0), 9);
    ASSERT_EQ(plot->getPlotCursorIdx(1), 5);
    // Cursor 0 at 9 and cursor 1 at 5 give rows 5 to 9, both included and lower index first: t =
    // 0.5 to 0.9, five rows.
    controller->copy();
    EXPECT_EQ(clipboardText(),
        QStringLiteral("\"t\"\t\"A\"\n\"0.5\"\t\"5\"\n\"0.6\"\t\"6\"\n\"0.7\"\t\"7\"\n"
                       "\"0.8\"\t\"8\"\n\"0.9\"\t\"9\"\n"));
    TextSeparators::setDecimalForTests(0);
}

TEST_F(Clipboard, CopyWithoutSelectedViewLeavesTheClipboard)
{
    // No view was made, so there is nothing selected to copy.
    controller->copy();
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(Clipboard, DISABLED_CommaLocaleCopy)
{
    MyCustomPlot* plot = rampView();
    plot->setPlotCursor(0);
    plot->movePlotCursorTo(0, 5);
    plot->setPlotCursor(1);
    plot->movePlotCursorTo(1, 6);
    // Nothing sets the separator here, so the commas come from the system locale; cursors at 5 and
    // 6 give two rows.
    controller->copy();
    EXPECT_EQ(clipboardText(), QStringLiteral("\"t\"\t\"A\"\n\"0,5\"\t\"5\"\n\"0,6\"\t\"6\"\n"));
}
