// Reading channel-selection text into views, and channel selections in files and on the
// clipboard.

#include "SourceTestSupport.h"

#include "Dialogs.h"
#include "Locations.h"
#include "MessageCapture.h"
#include "MyIOAction.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cmath>
#include <sys/resource.h>

namespace {

// Fixture reading channel-selection text into views of one open source, "motor". It also provides
// helpers that build the text and read back what each axis shows.
class Reading : public SourceTest
{
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        // "t" 0 .. 1 s, "Speed" 0 .. 10, "Current" 0 .. 2, both registered as an open source.
        std::vector<ScriptedSource::IOSpec> ios = ScriptedSource::ramps({}, 11);
        // Both specs start with no samples and are filled from the same loop below.
        ScriptedSource::IOSpec speed { QStringLiteral("Speed"), {}, IOType::Double, QString() };
        ScriptedSource::IOSpec current { QStringLiteral("Current"), {}, IOType::Double, QString() };
        // For i from 0 to 10, Speed takes 0 to 10 and Current takes 0 to 2 (0.2 × 10), matching
        // the 11 time samples.
        for (int i = 0; i <= 10; ++i) {
            speed.samples.push_back(i);
            current.samples.push_back(0.2 * i);
        }
        ios.push_back(speed);
        ios.push_back(current);
        motor = source(QStringLiteral("motor"), ios);
        controller->showSource(motor, false);
    }

    // A full text of one view with these axis lines and the time channel "t".
    static QString full(const QStringList& lines, const QString& x = QStringLiteral("Name=t{0,1}"))
    {
        // Example: `full({"Speed", "Current{0,2}"})` gives
        // "[YAXIS]\nYAxis1=Speed\nYAxis2=Current{0,2}\n[XAXIS]\nName=t{0,1}\n". Keys are numbered
        // from 1.
        QString text = QStringLiteral("[YAXIS]\n");
        for (int i = 0; i < lines.size(); ++i)
            text += QStringLiteral("YAxis%1=%2\n").arg(i + 1).arg(lines.at(i));
        return text + QStringLiteral("[XAXIS]\n") + x + QLatin1Char('\n');
    }

    // Per value axis, oldest first, the names of its channels joined by "$".
    static QStringList axisNames(MyCustomPlot* plot)
    {
        // A label whose channel has gone is skipped, and an axis with no live channel still yields
        // an empty string. This keeps the list's length equal to the number of value axes.
        QStringList lines;
        for (MyAxis* axis : axesOf(plot)) {
            QStringList names;
            for (const MyAxisLabel& label : axis->labels()) {
                if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef())
                    names << channel->getName();
            }
            lines << names.join(QLatin1Char('$'));
        }
        return lines;
    }

    // Returns null unless the view has exactly one value axis carrying exactly one label.
    static QSharedPointer<MyChannel> onlyChannel(MyCustomPlot* plot)
    {
        const QList<MyAxis*> axes = axesOf(plot);
        if (axes.size() != 1 || axes.first()->labels().size() != 1)
            return {};
        return axes.first()->labels().first().channel.toStrongRef();
    }

    // Forgets the view selection the way a user does: closing the selected view's tab.
    void closeSelectedTab()
    {
        // With no selected dock this does nothing. Otherwise the tests rely on the selection being
        // empty afterwards.
        if (MyDockWidget* dock = controller->getSelectedDock())
            area->removeToolWindow(dock);
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    static QByteArray readAll(const QString& file)
    {
        QFile in(file);
        // A file that cannot be opened reads as empty bytes, so it never matches expected content.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    ScriptedSource* motor = nullptr;
};

} // namespace

TEST_F(Reading, EntriesTable)
{
    // NaN stands for "no limit given" in the cases below and is compared with `std::isnan`.
    const double none = qQNaN();
    struct Case
    {
        const char* name;
        QString entry;
        QString channel;
        bool customName;
        QColor color; // invalid: no custom colour
        double lower;
        double upper;
        // `logged` is a pattern counted among critical messages. When it is empty, no critical
        // message may appear at all.
        QString logged; // a critical message expected
    };
    // The cases show how entries are read. Blanks and operators in a name or formula become "_"
    // ("My speed" gives "My_speed"). A colour code with a "d" or "l" prefix darkens or lightens
    // the base colour. An unknown or invalid colour falls back to red or dark red and is reported.
    // Limits that are not finite count as not given.
    const std::vector<Case> cases = {
        { "IO, custom name and limits", QStringLiteral(" Speed //My speed {0,100}"),
            QStringLiteral("My_speed"), true, QColor(), 0, 100, QString() },
        { "lower limit only", QStringLiteral("Speed{5}"), QStringLiteral("Speed"), false, QColor(),
            5, none, QString() },
        { "upper limit and red", QStringLiteral("Speed{,100,rd}"), QStringLiteral("Speed"), false,
            QColor(255, 0, 0), none, 100, QString() },
        { "a fourth field", QStringLiteral("Speed{0,100,#00c800,x}"), QStringLiteral("Speed"),
            false, QColor(0, 200, 0), 0, 100, QStringLiteral("^Unknown Parameter .*x") },
        { "dark red", QStringLiteral("Speed{,,drd}"), QStringLiteral("Speed"), false,
            QColor(128, 0, 0), none, none, QString() },
        { "light red", QStringLiteral("Speed{,,lrd}"), QStringLiteral("Speed"), false,
            QColor(255, 128, 128), none, none, QString() },
        { "unknown code, darker", QStringLiteral("Speed{,,dx}"), QStringLiteral("Speed"), false,
            QColor(128, 0, 0), none, none, QStringLiteral("^Unknown color .*x") },
        { "invalid colour name", QStringLiteral("Speed{,,#12}"), QStringLiteral("Speed"), false,
            QColor(255, 0, 0), none, none, QStringLiteral("^Unknown color .*#12") },
        { "a formula", QStringLiteral("Speed*2+Current"), QStringLiteral("Speed_2_Current"), false,
            QColor(), none, none, QString() },
        // Read as numbers, but no axis can show them: not given.
        { "limits that are no finite number", QStringLiteral("Speed{-inf,inf}"),
            QStringLiteral("Speed"), false, QColor(), none, none, QString() },
        { "one limit that is no finite number", QStringLiteral("Speed{nan,5}"),
            QStringLiteral("Speed"), false, QColor(), none, 5, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new view, so an earlier case's axis cannot be mistaken for this one.
        MyCustomPlot* plot = view(motor);
        MessageCapture log;
        controller->interpretChs(plot, full({ c.entry }));
        const QSharedPointer<MyChannel> channel = onlyChannel(plot);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->getName(), c.channel);
        EXPECT_EQ(channel->hasCustomName(), c.customName);
        EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
        EXPECT_EQ(channel->hasCustomColor(), c.color.isValid());
        if (c.color.isValid()) {
            EXPECT_EQ(channel->getColor(), c.color);
        }
        MyAxis* axis = axesOf(plot).first();
        // The axis stores its default limits divided by 10 to the power of its exponent. With
        // exponent 2, the upper limit 100 is stored as 1, so the expected value is scaled the same
        // way.
        const double scale = std::pow(10.0, axis->getExponent());
        if (std::isnan(c.lower))
            EXPECT_TRUE(std::isnan(axis->getDefMin()));
        else
            EXPECT_DOUBLE_EQ(axis->getDefMin(), c.lower / scale);
        if (std::isnan(c.upper))
            EXPECT_TRUE(std::isnan(axis->getDefMax()));
        else
            EXPECT_DOUBLE_EQ(axis->getDefMax(), c.upper / scale);
        // Even when no limit is given, or a limit was infinite, the range shown must stay finite.
        EXPECT_TRUE(std::isfinite(axis->range().lower) && std::isfinite(axis->range().upper));
        if (!c.logged.isEmpty())
            EXPECT_EQ(log.count(QtCriticalMsg, c.logged), 1);
        else
            EXPECT_EQ(log.count(QtCriticalMsg), 0);
        // Custom names are per source: the next case's view may take the name again.
        controller->removePlot(plot);
        // Removing the view alone is not enough: the source's channels are cleared too, so the
        // next case starts from the plain IOs.
        motor->clearChannels();
    }
}

TEST_F(Reading, BlocksAndSections)
{
    // Empty text: no view is looked for or made.
    controller->interpretChs(nullptr, QString());
    // Empty text with no view asked for makes no view at all.
    EXPECT_TRUE(controller->getPlots().empty());

    // Windows line ends read like "\n", for one view and for several.
    const QString text = full({ QStringLiteral("Speed"), QStringLiteral("Current{0,2}") },
        QStringLiteral("Name=t{0.2,0.8}\nSynchronized=1"));
    MyCustomPlot* plain = view(motor);
    controller->interpretChs(plain, text);
    MyCustomPlot* windows = view(motor);
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    controller->interpretChs(windows, crlf);
    // Identical generated text shows that the CRLF copy was read exactly like the plain one,
    // including the x-axis keys.
    EXPECT_EQ(controller->generateChs(windows), controller->generateChs(plain));
    EXPECT_EQ(axisNames(windows), (QStringList { QStringLiteral("Speed"), QStringLiteral("Current") }));
    EXPECT_EQ(windows->xAxis->range(), QCPRange(0.2, 0.8));
    EXPECT_TRUE(qobject_cast<XAxis*>(windows->xAxis)->isSynchronized());

    const std::size_t views = controller->getPlots().size();
    MyCustomPlot* first = view(motor);
    // Two "[PLOT]" blocks: the first goes into `first`, and the second makes a new view, which
    // ends up last in `getPlots`.
    QString multi = QStringLiteral("[PLOT]\n") + full({ QStringLiteral("Speed") }) + QStringLiteral("\n[PLOT]\n")
        + full({ QStringLiteral("Current") }) + QLatin1Char('\n');
    multi.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    controller->interpretChs(first, multi);
    // The count grows by two: one view came from `view(motor)` and one was made for the second
    // block.
    ASSERT_EQ(controller->getPlots().size(), views + 2);
    EXPECT_EQ(axisNames(first), QStringList { QStringLiteral("Speed") });
    EXPECT_EQ(axisNames(controller->getPlots().back()), QStringList { QStringLiteral("Current") });
}

// The time channel's limits are default limits of the time axis; one that is no finite number
// is none, and the range stays finite.
TEST_F(Reading, TimeLimitsThatAreNoFiniteNumberAreNone)
{
    const double none = qQNaN();
    const struct
    {
        const char* x;
        double lower;
        double upper;
    } rows[] = {
        { "Name=t{0.25,inf}", 0.25, none },
        { "Name=t{nan,0.75}", none, 0.75 },
        { "Name=t{-inf,-inf}", none, none },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        MyCustomPlot* plot = view(motor);
        controller->interpretChs(plot, full({ QStringLiteral("Speed") }, QLatin1String(row.x)));
        auto* time = qobject_cast<XAxis*>(plot->xAxis);
        ASSERT_TRUE(time);
        EXPECT_EQ(axisNames(plot), QStringList { QStringLiteral("Speed") });
        // Each pair is (value read, value expected). An expected NaN requires a NaN, and anything
        // else must match as a double.
        for (const auto& limit : { std::make_pair(time->getDefMin(), row.lower),
                 std::make_pair(time->getDefMax(), row.upper) }) {
            if (std::isnan(limit.second))
                EXPECT_TRUE(std::isnan(limit.first)) << limit.first;
            else
                EXPECT_DOUBLE_EQ(limit.first, limit.second);
        }
        // The limits may be missing, but the time axis's range must still be a finite interval.
        EXPECT_TRUE(std::isfinite(time->range().lower) && std::isfinite(time->range().upper))
            << time->range().lower << " " << time->range().upper;
        controller->removePlot(plot);
        motor->clearChannels();
    }
}

TEST_F(Reading, FourierValues)
{
    struct Case
    {
        const char* line;
        bool fourier;
    };
    // Only the exact value after "=" counts, in the three spellings shown. A blank before the
    // value, or a blank before "=", does not switch Fourier on.
    const std::vector<Case> cases = {
        { "Fourier=1", true },
        { "Fourier=TRUE", true },
        { "Fourier=true", true },
        { "Fourier= 1", false },
        { "Fourier =1", false },
        { "Fourier=0", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The view is titled "motor", so a Fourier reading is seen as the title gaining " -
        // Fourier".
        MyCustomPlot* plot = view(motor, QStringLiteral("motor"));
        controller->interpretChs(plot,
            full({ QStringLiteral("Speed") }, QStringLiteral("Name=t\n") + QLatin1String(c.line)));
        EXPECT_EQ(plot->getDock()->windowTitle(),
            c.fourier ? QStringLiteral("motor - Fourier") : QStringLiteral("motor"));
        ASSERT_TRUE(plot->getT());
        // A Fourier view's time channel becomes the formula "FourierFrequency(t)" with unit Hz.
        // Otherwise it stays the plain "t" in seconds.
        EXPECT_EQ(plot->getT()->getFunction(),
            c.fourier ? QStringLiteral("FourierFrequency(t)") : QString());
        EXPECT_EQ(plot->getT()->getUnit(), c.fourier ? QStringLiteral("Hz") : QStringLiteral("s"));
        controller->removePlot(plot);
    }
}

TEST_F(Reading, TheTimeChannelIsOptionalAndCommentLinesLeaveNoAxis)
{
    MyCustomPlot* plot = view(motor);
    const QSharedPointer<MyChannel> before = plot->getT();
    recorder->clear();
    // There is no Name key in "[XAXIS]", so the time channel is reported as not found and the
    // view's previous one stays. An axis line holding only a comment makes no axis. Synchronized
    // is not applied without a name.
    controller->interpretChs(plot,
        QStringLiteral("[YAXIS]\nYAxis1=//only a comment\nYAxis2=Speed$//comment entry\n[XAXIS]\nSynchronized=1\n"));
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        QStringList { QStringLiteral("errorMessage(T Channel Error,t Channel not found)") });
    EXPECT_EQ(axisNames(plot), QStringList { QStringLiteral("Speed") });
    EXPECT_EQ(plot->getT(), before);
    EXPECT_FALSE(qobject_cast<XAxis*>(plot->xAxis)->isSynchronized()) << "ignored without a name";
}

// "YAxis" keys are placed by their number, not by their order in the text.
TEST_F(Reading, AxisKeysGoByTheirNumbers)
{
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("s%1").arg(i);
    ScriptedSource* many = rampSource(QStringLiteral("many"), names);
    controller->showSource(many, false);
    MyCustomPlot* plot = view(many);
    // Keys in a shuffled text order, another "YAxis" key and one that is none.
    QString text = QStringLiteral("[YAXIS]\nYAxisExtra=s1\nFoo=s2\n");
    for (int i : { 12, 3, 10, 1, 11, 2, 4, 5, 6, 7, 8, 9 })
        text += QStringLiteral("YAxis%1=s%1\n").arg(i);
    text += QStringLiteral("[XAXIS]\nName=t\n");
    MessageCapture log;
    controller->interpretChs(plot, text);
    // s1 to s12 come in numeric order. The extra "YAxisExtra" entry, which has no number, is
    // appended after them as a thirteenth axis holding s1. "Foo" is reported as an unknown key.
    QStringList expected = names;
    expected << QStringLiteral("s1");
    EXPECT_EQ(axisNames(plot), expected);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Unknown key .*Foo")), 1);
}

// The keys a section knows ("[XAXIS]": Name, Fourier, Histogram, Synchronized; "[YAXIS]": the
// "YAxis" keys) are read; any other key of either section is said as an unknown key, and a key
// given twice in a section as a duplicate key, once per kind with the first case. The later of
// two values stands.
TEST_F(Reading, KeysReadPastInEitherSectionAreSaid)
{
    // The rows show the rules. Keys are matched with case, so "name" counts as unknown. A later
    // value replaces an earlier one, so the YAxis1 duplicate ends as Current before YAxis2's
    // Speed. Three YAxis1 lines plus two Name lines make three duplicates: "YAxis1" and 2 more.
    const struct
    {
        const char* name;
        QString text;
        QStringList axes;
        const char* time;
        QStringList said;
    } rows[] = {
        { "known keys only",
            QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t{0,1}\nFourier=0\nHistogram=0\n"
                           "Synchronized=1\n"),
            { QStringLiteral("Speed") }, "t", {} },
        { "an unknown key of the time axis",
            QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t\nZoom=2\nname=Speed\n"),
            { QStringLiteral("Speed") }, "t",
            { QStringLiteral("Unknown key \"Zoom\" and 1 more") } },
        { "unknown keys of both sections",
            QStringLiteral("[YAXIS]\nYAxis1=Speed\nFoo=1\n[XAXIS]\nName=t\nBar=2\n"),
            { QStringLiteral("Speed") }, "t",
            { QStringLiteral("Unknown key \"Bar\" and 1 more") } },
        { "a value axis given twice",
            QStringLiteral(
                "[YAXIS]\nYAxis1=Speed\nYAxis2=Speed\nYAxis1=Current\n[XAXIS]\nName=t\n"),
            { QStringLiteral("Current"), QStringLiteral("Speed") }, "t",
            { QStringLiteral("Duplicate key \"YAxis1\"") } },
        { "the time channel given twice, in a second section of its own",
            QStringLiteral("[XAXIS]\nName=t\n[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=Speed\n"),
            { QStringLiteral("Speed") }, "Speed", { QStringLiteral("Duplicate key \"Name\"") } },
        { "each kind once",
            QStringLiteral("[YAXIS]\nYAxis1=Speed\nYAxis1=Current\nYAxis1=Speed\nFoo=1\n[XAXIS]\n"
                           "Name=t\nName=t\n"),
            { QStringLiteral("Speed") }, "t",
            { QStringLiteral("Duplicate key \"YAxis1\" and 2 more"),
                QStringLiteral("Unknown key \"Foo\"") } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MyCustomPlot* plot = view(motor);
        MessageCapture log;
        controller->interpretChs(plot, row.text);
        EXPECT_EQ(axisNames(plot), row.axes);
        ASSERT_TRUE(plot->getT());
        EXPECT_EQ(plot->getT()->getName(), QLatin1String(row.time));
        QStringList said;
        // Only key messages are collected, in the order they were logged, to compare with the
        // row's list.
        for (const QString& line : log.all()) {
            if (line.contains(QLatin1String(" key \"")))
                said << line;
        }
        EXPECT_EQ(said, row.said);
        // As the window says them: in a box each.
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral(" key \"")), row.said.size());
        controller->removePlot(plot);
        motor->clearChannels();
    }
}

// What a selection holds that the reader does not know is said once per kind and reading, with
// the first case (its start, when it is long) and how many more there were; a run without a
// user only logs it. The controller's reading of a whole selection and a view's own reading of
// its lines both say it so.
TEST_F(Reading, WhatIsReadPastIsSaidOncePerKind)
{
    // A 7000-character colour name is reported cut to 100 characters followed by an ellipsis, as
    // `shownColour` at 761 expects.
    const QString longColour(7000, QLatin1Char('q'));
    // Speed gets 500 extra ",f" fields, reported as "Unknown Parameter "f" and 499 more". Each of
    // the 20 Current entries carries the long unknown colour, reported as the first colour and 19
    // more.
    QString line = QStringLiteral("Speed{0,1,gn") + QStringLiteral(",f").repeated(500)
        + QLatin1Char('}');
    for (int i = 0; i < 20; ++i)
        line += QStringLiteral("$Current{,,%1}").arg(longColour);
    QString text = QStringLiteral("[YAXIS]\n");
    // The keys in the map's order: "Key0" comes first.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Key%1=x\n").arg(i);
    // 300 unknown keys come before the axis line, reported as "Key0" and 299 more.
    text += QStringLiteral("YAxis1=") + line + QStringLiteral("\n[XAXIS]\nName=t\n");
    const QString shownColour = QString(100, QLatin1Char('q')) + QChar(0x2026);

    struct Row
    {
        const char* name;
        bool batch;
        bool wholeSelection;
    };
    const Row rows[] = {
        { "a selection, on screen", false, true },
        { "a selection, batch run", true, true },
        { "a view's lines, on screen", false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BatchDialogs batch;
        // `install` returns the dialogs it replaced, so the batch dialogs can be removed again
        // after reading.
        Dialogs* const before = row.batch ? Dialogs::install(&batch) : nullptr;
        MyCustomPlot* plot = view(motor);
        MessageCapture log;
        if (row.wholeSelection)
            controller->interpretChs(plot, text);
        else
            plot->setChs({ line });
        if (row.batch)
            Dialogs::install(before);
        const QtMsgType said = row.batch ? QtWarningMsg : QtCriticalMsg;
        EXPECT_EQ(log.count(said, QStringLiteral("^Unknown key ")), row.wholeSelection ? 1 : 0);
        if (row.wholeSelection) {
            EXPECT_EQ(log.count(said, QStringLiteral("^Unknown key \"Key0\" and 299 more$")), 1);
        }
        EXPECT_EQ(log.count(said, QStringLiteral("^Unknown Parameter ")), 1);
        EXPECT_EQ(log.count(said, QStringLiteral("^Unknown Parameter \"f\" and 499 more$")), 1);
        EXPECT_EQ(log.count(said, QStringLiteral("^Unknown color ")), 1);
        EXPECT_EQ(log.count(said,
                      QStringLiteral("^Unknown color \"") + shownColour
                          + QStringLiteral("\" and 19 more$")),
            1);
        if (row.batch) {
            EXPECT_EQ(log.count(QtCriticalMsg), 0);
        }
        // Everything else was read: both channels are there, in red for the unknown colour.
        const QList<MyAxis*> axes = axesOf(plot);
        ASSERT_EQ(axes.size(), 1);
        // 21 labels on the one axis: Speed plus the 20 Current entries, all read despite their
        // unknown parts.
        EXPECT_EQ(axes.first()->labels().size(), 21);
        controller->removePlot(plot);
        motor->clearChannels();
    }
}

TEST_F(Reading, WhichViewTheTextGoesTo)
{
    const QString text = full({ QStringLiteral("Speed") });
    MyCustomPlot* a = view(motor, QStringLiteral("a"));
    MyCustomPlot* b = view(motor, QStringLiteral("b"));
    MyCustomPlot* c = view(motor, QStringLiteral("c"));

    // Given.
    controller->dockSelected(c->getDock());
    // A given view wins even though `c` is selected.
    controller->interpretChs(b, text);
    EXPECT_EQ(b->getIOs().size(), 1);
    // The selected view.
    controller->interpretChs(nullptr, text);
    EXPECT_EQ(c->getIOs().size(), 1);
    // None selected: the plot area's first view.
    closeSelectedTab();
    ASSERT_EQ(controller->getSelectedDock(), nullptr);
    controller->interpretChs(nullptr, text);
    EXPECT_EQ(a->getIOs().size(), 1);
    EXPECT_EQ(controller->getPlots().size(), 3u);

    // No view: a new view of the first source opened.
    for (MyCustomPlot* plot : { a, b, c })
        controller->removePlot(plot);
    // "later" is opened after "motor", so the new view made for the next reading must belong to
    // "motor", the first source.
    ScriptedSource* later = rampSource(QStringLiteral("later"), { QStringLiteral("Speed") });
    controller->showSource(later, false);
    controller->interpretChs(nullptr, text);
    ASSERT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(controller->getPlots().front()->getDataSource(), motor);

    // Three blocks: the first into the given view, the others into new views of that source.
    MyCustomPlot* given = controller->getPlots().front();
    controller->interpretChs(given,
        QStringLiteral("[PLOT]\n") + text + QStringLiteral("\n[PLOT]\n") + text + QStringLiteral("\n[PLOT]\n") + text);
    // The given view keeps the first block, and the other two blocks make one new view each: 1 + 2
    // = 3 views.
    ASSERT_EQ(controller->getPlots().size(), 3u);
    // `given` already showed Speed from the previous reading, and the first block adds Speed
    // again, making 2.
    EXPECT_EQ(given->getIOs().size(), 2);
    for (const QPointer<MyCustomPlot>& plot : controller->getPlots())
        EXPECT_EQ(plot->getDataSource(), motor);

    // No view and no source: nothing, and nothing said.
    controller->closeSource(QStringLiteral("motor"));
    controller->closeSource(QStringLiteral("later"));
    recorder->clear();
    controller->interpretChs(nullptr, text);
    EXPECT_TRUE(controller->getPlots().empty());
    // With no source left there is nothing to read into, and not even a message is recorded.
    EXPECT_TRUE(recorder->entries().isEmpty());
}

TEST_F(Reading, IntoAViewKeepsItsAxesAndEachChannelUndoesAlone)
{
    MyCustomPlot* plot = view(motor);
    add(plot, channelOf(motor, QStringLiteral("Current")));
    const int commands = stack()->count();
    // Both entries share one new axis after Current's. Each channel is one undo step, hence two,
    // and undo takes off Speed_3 before Speed.
    controller->interpretChs(plot, full({ QStringLiteral("Speed$Speed*3") }));
    EXPECT_EQ(axisNames(plot), (QStringList { QStringLiteral("Current"), QStringLiteral("Speed$Speed_3") }));
    EXPECT_EQ(stack()->count(), commands + 2);
    controller->undo();
    EXPECT_EQ(axisNames(plot), (QStringList { QStringLiteral("Current"), QStringLiteral("Speed") }));
    controller->undo();
    EXPECT_EQ(axisNames(plot), QStringList { QStringLiteral("Current") });
}

TEST_F(Reading, ARoundTripRestoresTheView)
{
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("s%1").arg(i);
    ScriptedSource* many = rampSource(QStringLiteral("many"), names);
    controller->showSource(many, false);
    MyCustomPlot* original = view(many, QStringLiteral("original"));

    // Twelve axes of one channel each; every third has a custom name, every fourth a custom
    // colour, every fifth default limits; a comment and a logarithmic axis.
    struct Expected
    {
        QString name;
        bool customName;
        QColor color;
        double lower;
        double upper;
    };
    std::vector<Expected> expected;
    // Custom names go on s3, s6, s9 and s12, custom colours on s4, s8 and s12, and default limits
    // on s5 and s10. For example, s8's colour is (80, 175, 56) and s5's limits are −7.5 to 12.5.
    for (int i = 1; i <= 12; ++i) {
        const QSharedPointer<MyChannel> channel = channelOf(many, QStringLiteral("s%1").arg(i));
        Expected e { channel->getName(), false, QColor(), qQNaN(), qQNaN() };
        if (i % 3 == 0) {
            channel->setName(QStringLiteral("named%1").arg(i), false);
            e.name = QStringLiteral("named%1").arg(i);
            e.customName = true;
        }
        if (i % 4 == 0) {
            e.color = QColor(10 * i, 255 - 10 * i, 7 * i);
            channel->setColor(e.color, true);
        }
        MyAxis* axis = add(original, channel, original->addAxis());
        if (i % 5 == 0) {
            axis->setDefMin(-1.5 * i);
            axis->setDefMax(2.5 * i);
            e.lower = -1.5 * i;
            e.upper = 2.5 * i;
        }
        // s7's axis is made logarithmic only to check, at 949, that this is not carried through
        // the text.
        if (i == 7)
            axis->setLogarithmic(true);
        expected.push_back(e);
    }
    // With twelve axes, the comment takes slot 13 and is written as the "YAxis13" line checked at
    // 921.
    original->insertComment(13, QStringLiteral("//the end"));
    auto* time = qobject_cast<XAxis*>(original->xAxis);
    time->setSynchronized(true);
    time->setDefMin(0.25);
    time->setDefMax(0.75);
    const QString text = controller->generateChs(original);
    EXPECT_TRUE(text.contains(QStringLiteral("YAxis13=//the end\n")));

    // Closed by the user: its channels leave the source, so the names are free again.
    area->removeToolWindow(original->getDock());
    MyCustomPlot* copy = view(many, QStringLiteral("copy"));
    controller->interpretChs(copy, text);
    const QList<MyAxis*> axes = axesOf(copy);
    ASSERT_EQ(axes.size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(axes.at(i)->labels().size(), 1);
        const QSharedPointer<MyChannel> channel = axes.at(i)->labels().first().channel.toStrongRef();
        ASSERT_TRUE(channel);
        const Expected& e = expected.at(std::size_t(i));
        EXPECT_EQ(channel->getName(), e.name);
        EXPECT_EQ(channel->hasCustomName(), e.customName);
        EXPECT_EQ(channel->hasCustomColor(), e.color.isValid());
        if (e.color.isValid()) {
            EXPECT_EQ(channel->getColor(), e.color);
        }
        const double scale = std::pow(10.0, axes.at(i)->getExponent());
        if (std::isnan(e.lower)) {
            EXPECT_TRUE(std::isnan(axes.at(i)->getDefMin()));
            EXPECT_TRUE(std::isnan(axes.at(i)->getDefMax()));
        } else {
            EXPECT_DOUBLE_EQ(axes.at(i)->getDefMin() * scale, e.lower);
            EXPECT_DOUBLE_EQ(axes.at(i)->getDefMax() * scale, e.upper);
        }
        EXPECT_FALSE(axes.at(i)->getLogarithmic()) << "log scale is not written";
    }
    window->grab().save(testOutputDir() + QStringLiteral("/app-chs-round-trip.png"));
    EXPECT_FALSE(copy->hasCommentAt(13)) << "comments are not read back";
    ASSERT_TRUE(copy->getT());
    EXPECT_EQ(copy->getT()->getName(), QStringLiteral("t"));
    EXPECT_EQ(copy->getT()->getUnit(), QStringLiteral("s"));
    auto* copyTime = qobject_cast<XAxis*>(copy->xAxis);
    EXPECT_TRUE(copyTime->isSynchronized());
    EXPECT_EQ(copyTime->getDefMin(), 0.25);
    EXPECT_EQ(copyTime->getDefMax(), 0.75);
    EXPECT_EQ(copy->xAxis->range(), QCPRange(0.25, 0.75));

    // A Fourier view comes back as one, with its frequency channel.
    MyCustomPlot* spectrum = view(many, QStringLiteral("many - Fourier"));
    // A view whose time channel is "FourierFrequency(s1)" is written with "Fourier=1". Reading it
    // back gives the title its " - Fourier" suffix and the same frequency formula.
    spectrum->setT(QSharedPointer<MyChannel>::create(many, QStringLiteral("FourierFrequency(s1)")));
    const QString fourier = controller->generateChs(spectrum);
    EXPECT_TRUE(fourier.contains(QStringLiteral("\nFourier=1\n")));
    MyCustomPlot* again = view(many, QStringLiteral("again"));
    controller->interpretChs(again, fourier);
    EXPECT_EQ(again->getDock()->windowTitle(), QStringLiteral("again - Fourier"));
    EXPECT_EQ(again->getT()->getFunction(), QStringLiteral("FourierFrequency(s1)"));
}

TEST_F(Reading, UntrustedTextRunsNothing)
{
    const ClipboardKeeper clipboard;
    const QString marker = path(QStringLiteral("marker"));
    // Would create the marker file if it ran as a script expression. It is put into a value
    // channel and into the time channel's name.
    const QString payload = QStringLiteral("__import__('os').system('touch ") + marker + QStringLiteral("')");
    const QString text = full({ QStringLiteral("Speed$") + payload, QStringLiteral("Current") },
        QStringLiteral("Name=") + payload + QStringLiteral("{0,1}"));
    // Shared by all three ways in. The marker is absent, and the expression's channel is shown but
    // invalid with "Formula rejected". Speed, Current and the rest of the text are still read.
    const auto check = [&](MyCustomPlot* plot) {
        EXPECT_FALSE(QFileInfo::exists(marker));
        const QList<MyAxis*> axes = axesOf(plot);
        ASSERT_EQ(axes.size(), 2);
        ASSERT_EQ(axes.at(0)->labels().size(), 2);
        const QSharedPointer<MyChannel> speed = axes.at(0)->labels().at(0).channel.toStrongRef();
        const QSharedPointer<MyChannel> rejected = axes.at(0)->labels().at(1).channel.toStrongRef();
        EXPECT_EQ(speed->getName(), QStringLiteral("Speed"));
        EXPECT_FALSE(rejected->isValid());
        EXPECT_TRUE(rejected->getError().contains(QStringLiteral("Formula rejected")))
            << rejected->getError().toStdString();
        EXPECT_EQ(axisNames(plot).at(1), QStringLiteral("Current"));
        ASSERT_TRUE(plot->getT());
        EXPECT_FALSE(plot->getT()->isValid());
        EXPECT_TRUE(plot->getT()->getError().contains(QStringLiteral("Formula rejected")));
    };

    {
        SCOPED_TRACE("a channel-selection file");
        MyCustomPlot* plot = view(motor);
        // The file is read into the given view rather than a new one.
        controller->openChs(write(QStringLiteral("payload.chs"), text.toUtf8()), plot);
        check(plot);
    }
    {
        SCOPED_TRACE("the clipboard");
        MyCustomPlot* plot = view(motor);
        controller->dockSelected(plot->getDock());
        QGuiApplication::clipboard()->setText(text);
        controller->pasteChs();
        check(plot);
    }
    {
        SCOPED_TRACE("a zipped export's member");
        const QString zip = path(QStringLiteral("payload.zyvscopelix"));
        // The zip has a data member and a channel-selection member. Opening it makes a new view,
        // which ends up last in `getPlots`, and reads the selection into it.
        ASSERT_TRUE(writeZip(zip,
            { { QStringLiteral("Scopelix.txt"), "t,Speed,Current\n0,1,2\n1,2,3\n" },
                { QStringLiteral("Scopelix.chs"), text.toUtf8() } }));
        expectBusyDialog();
        controller->openZyvScopelix(zip);
        check(controller->getPlots().back());
    }
}

TEST_F(Reading, OpeningAFile)
{
    MyCustomPlot* selected = view(motor, QStringLiteral("selected"));
    controller->dockSelected(selected->getDock());
    const QString file = write(QStringLiteral("one.chs"), full({ QStringLiteral("Speed") }).toUtf8());
    // Opening a file with no view given makes a new view of the first source, rather than filling
    // the selected one.
    controller->openChs(file, nullptr);
    ASSERT_EQ(controller->getPlots().size(), 2u);
    EXPECT_TRUE(selected->getIOs().isEmpty()) << "the selected view is left alone";
    EXPECT_EQ(axisNames(controller->getPlots().back()), QStringList { QStringLiteral("Speed") });
    EXPECT_EQ(controller->getPlots().back()->getDataSource(), motor);

    // A file that cannot be read makes no view.
    recorder->clear();
    const QString missing = path(QStringLiteral("missing.chs"));
    controller->openChs(missing, nullptr);
    EXPECT_EQ(controller->getPlots().size(), 2u);
    const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
    ASSERT_EQ(errors.size(), 1);
    // The File Error message starts with the file's path and a line break, followed by the reason.
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("errorMessage(File Error,") + missing + QStringLiteral(":\n")));
}

TEST_F(Reading, TheChannelEditorsLines)
{
    MyCustomPlot* plot = view(motor);
    add(plot, channelOf(motor, QStringLiteral("Speed")));
    const int commands = stack()->count();
    // The view already shows exactly "Speed", so setting the same lines pushes no undo step.
    controller->setChs(plot, QStringLiteral("Speed"));
    EXPECT_EQ(stack()->count(), commands) << "equal text pushes nothing";

    recorder->clear();
    // Blank lines are dropped: the lines read back as "Speed\nCurrent". One undo step and one
    // "chsChanged" signal with text "set" are pushed.
    controller->setChs(plot, QStringLiteral("Speed\n\nCurrent\n"));
    EXPECT_EQ(stack()->count(), commands + 1);
    EXPECT_EQ(controller->getChs(plot), QStringLiteral("Speed\nCurrent"));
    EXPECT_EQ(recorder->of(QStringLiteral("chsChanged")).last(),
        QStringLiteral("chsChanged(set,Speed\nCurrent,true)"));
    controller->undo();
    EXPECT_EQ(controller->getChs(plot), QStringLiteral("Speed"));

    // A histogram view takes the first entry of the first line.
    MyCustomPlot* histogram = view(motor, QStringLiteral("motor - Histogram"));
    // A histogram shows only one channel, so only "Speed", the first entry of the first line, is
    // taken.
    controller->setChs(histogram, QStringLiteral("Speed$Current\nCurrent"));
    ASSERT_EQ(axesOf(histogram).size(), 1);
    ASSERT_EQ(histogram->getIOs().size(), 1);
    EXPECT_TRUE(histogram->getIOs().first().toStrongRef()->getOriginalName().contains(QStringLiteral("Speed")));
}

TEST_F(Reading, FilesAndTheClipboard)
{
    const ClipboardKeeper clipboard;
    // The time channel's formula keeps its "//" part (the name after it is taken) and an
    // umlaut, which a file must carry as UTF-8.
    MyCustomPlot* plot = view(motor);
    // The channel on the axis also has a "//" part. Only the time channel's written text is
    // checked here.
    add(plot, QSharedPointer<MyChannel>::create(motor, QStringLiteral("t*2//Zeitae")));
    plot->setT(QSharedPointer<MyChannel>::create(motor, QStringLiteral("t*1//Zeit\u00e4")));
    ASSERT_EQ(plot->getT()->getFunction(), QStringLiteral("t*1//Zeit\u00e4"));
    controller->dockSelected(plot->getDock());
    const QString text = controller->generateChs(plot);
    ASSERT_TRUE(text.contains(QStringLiteral("Name=t*1//Zeit\u00e4{")));

    const QString saved = path(QStringLiteral("saved.chs"));
    controller->saveChs(saved);
    // The saved file holds the generated text as UTF-8, byte for byte, umlaut included.
    EXPECT_EQ(readAll(saved), text.toUtf8());

    // Each copy as file writes the next numbered file in the temp folder: 1 for a single
    // selection, 2 for the multi one wrapped in a "[PLOT]" block, and 3 for a single one again.
    const QString counted = Locations::temp() + QStringLiteral("selection%1.chs");
    controller->copyChsFile();
    controller->copyMultiChsFile();
    controller->copyChsFile();
    EXPECT_EQ(readAll(counted.arg(1)), text.toUtf8());
    EXPECT_EQ(readAll(counted.arg(2)), (QStringLiteral("[PLOT]\n") + text + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(readAll(counted.arg(3)), text.toUtf8());
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData());
    // The clipboard holds the URL of only the last file written.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
        QList<QUrl> { QUrl::fromLocalFile(counted.arg(3)) });

    controller->copyChs();
    EXPECT_EQ(clipboardText(), text);

    // Read back: the formula with its umlaut.
    MyCustomPlot* back = view(motor, QStringLiteral("back"));
    controller->openChs(counted.arg(1), back);
    ASSERT_TRUE(back->getT());
    // The original name keeps the "//Zeitä" part, umlaut included, after the round trip through a
    // file.
    EXPECT_EQ(back->getT()->getOriginalName(), QStringLiteral("t*1//Zeit\u00e4"));
}

TEST_F(Reading, TargetsThatCannotBeWritten)
{
    const ClipboardKeeper clipboard;
    MyCustomPlot* plot = view(motor);
    add(plot, channelOf(motor, QStringLiteral("Speed")));
    controller->dockSelected(plot->getDock());
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // A folder in the file's place.
    const QString folder = path(QStringLiteral("folder.chs"));
    // A folder in the file's place makes both saves fail with one File Error each.
    ASSERT_TRUE(QDir().mkpath(folder));
    recorder->clear();
    controller->saveChs(folder);
    controller->saveMultiChs(folder);
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")).size(), 2);
    for (const QString& error : recorder->of(QStringLiteral("errorMessage")))
        EXPECT_TRUE(error.startsWith(QStringLiteral("errorMessage(File Error,") + folder + QStringLiteral(":\n")));
    // (An earlier test of this process may have left a file of that name.)
    QFile::remove(Locations::temp() + QStringLiteral("selection1.chs"));
    // A folder under the next copy file's name makes the copy fail. The clipboard keeps "kept"
    // because nothing is put on it after a failed write.
    ASSERT_TRUE(QDir().mkpath(Locations::temp() + QStringLiteral("selection1.chs")));
    recorder->clear();
    controller->copyChsFile();
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")).size(), 1);
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    // The folder is removed again, so later copies can use that name.
    QDir(Locations::temp() + QStringLiteral("selection1.chs")).removeRecursively();

    // A file-size limit: the write fails part way, the old file stays whole.
    const QString old = write(QStringLiteral("old.chs"), "old content");
    const QString next = Locations::temp() + QStringLiteral("selection2.chs");
    QFile::remove(next);
    // The file-size limit is cut to 16 bytes, so any longer write fails part way. SIGXFSZ is
    // ignored, so the write reports an error instead of ending the process.
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit saved = limit;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    recorder->clear();
    controller->saveChs(old);
    controller->copyChsFile();
    // The old limit and signal handler are restored before any check, so a failing expectation
    // cannot leave them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")).size(), 2);
    EXPECT_EQ(readAll(old), QByteArray("old content"));
    // The failed copy leaves no "selection2.chs" behind, and `old` keeps its earlier content.
    EXPECT_FALSE(QFileInfo::exists(next));
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));

    // Without a selected view nothing is written or copied.
    closeSelectedTab();
    ASSERT_EQ(controller->getSelectedDock(), nullptr);
    const QString none = path(QStringLiteral("none.chs"));
    // The stale file is removed first, so the check at 1165 shows that nothing was written.
    QFile::remove(Locations::temp() + QStringLiteral("selection3.chs"));
    controller->saveChs(none);
    controller->saveMultiChs(none);
    controller->copyChs();
    controller->copyMultiChs();
    controller->copyChsFile();
    controller->copyMultiChsFile();
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_FALSE(QFileInfo::exists(Locations::temp() + QStringLiteral("selection3.chs")));
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
}

TEST_F(Reading, OtherLineBreaksEndALineOnEveryWayIn)
{
    // The channel editor (a plain-text document) ends a line at "\r", U+2028 and U+2029 alike;
    // so does every reader. Five "a=b" pieces after the axis line would otherwise be read into
    // one formula and, through the editor, become five axes more.
    const QString pieces = QStringLiteral("a=b");
    const struct
    {
        const char* name;
        QString text;
    } rows[] = {
        { "carriage return inside a line",
            QStringLiteral("[YAXIS]\nYAxis1=Speed") + QString(QStringLiteral("\r") + pieces).repeated(5)
                + QStringLiteral("\nYAxis2=Current\n[XAXIS]\nName=t{0,1}\n") },
        { "line separator inside a line",
            QStringLiteral("[YAXIS]\nYAxis1=Speed") + (QString(QChar::LineSeparator) + pieces).repeated(5)
                + QStringLiteral("\nYAxis2=Current\n[XAXIS]\nName=t{0,1}\n") },
        { "paragraph separator inside a line",
            QStringLiteral("[YAXIS]\nYAxis1=Speed") + (QString(QChar::ParagraphSeparator) + pieces).repeated(5)
                + QStringLiteral("\nYAxis2=Current\n[XAXIS]\nName=t{0,1}\n") },
        { "lines ending in a lone carriage return",
            QStringLiteral("[YAXIS]\rYAxis1=Speed\rYAxis2=Current\r[XAXIS]\rName=t{0,1}\r") },
    };
    const QStringList expected { QStringLiteral("Speed"), QStringLiteral("Current") };
    const struct
    {
        const char* name;
        std::function<void(MyCustomPlot*, const QString&)> read;
    } ways[] = {
        { "file", [this](MyCustomPlot* plot, const QString& text) {
             controller->openChs(write(QStringLiteral("breaks.chs"), text.toUtf8()), plot); } },
        { "clipboard", [this](MyCustomPlot*, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             controller->pasteChs(); } },
        { "bytes dropped", [this](MyCustomPlot* plot, const QString& text) {
             controller->dockDropped(plot, text.toUtf8(), QStringLiteral("breaks.chs")); } },
    };
    const ClipboardKeeper clipboard;
    QPlainTextEdit editor;
    for (const auto& row : rows) {
        for (const auto& way : ways) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(row.name), QLatin1String(way.name)).toStdString());
            MyCustomPlot* plot = view(motor, QStringLiteral("read"));
            controller->dockSelected(plot->getDock());
            way.read(plot, row.text);
            EXPECT_EQ(axisNames(plot), expected);

            // The text written back, as the channel editor shows it, applied again: the same
            // view, no axis added.
            editor.setPlainText(controller->getChs(plot));
            const int commands = stack()->count();
            controller->setChs(plot, editor.toPlainText());
            EXPECT_EQ(stack()->count(), commands);
            EXPECT_EQ(axisNames(plot), expected);
            const QString full = controller->generateChs(plot);
            MyCustomPlot* again = view(motor, QStringLiteral("again"));
            // Generated text read into another view must give the same two axes, so the breaks did
            // not survive into anything written.
            controller->interpretChs(again, full);
            EXPECT_EQ(axisNames(again), expected);
            controller->removePlot(again);
            controller->removePlot(plot);
        }

        // The editor's lines with these breaks are the lines they break.
        MyCustomPlot* edited = view(motor, QStringLiteral("edited"));
        // Takes the text from "Speed" up to "[XAXIS]" and drops "YAxis2=". What is left is editor
        // lines where the foreign breaks separate Speed, the pieces and Current.
        QString lines = row.text.mid(row.text.indexOf(QStringLiteral("Speed")));
        lines.truncate(lines.indexOf(QStringLiteral("[XAXIS]")));
        lines.replace(QStringLiteral("YAxis2="), QString());
        controller->setChs(edited, lines);
        EXPECT_EQ(axisNames(edited).first(), QStringLiteral("Speed"));
        EXPECT_EQ(axisNames(edited).last(), QStringLiteral("Current"));
        controller->removePlot(edited);
    }
}

// A formula of a selection that runs out of memory refuses the whole selection as memory
// running out anywhere in it does: the view made for it goes, one "File Error" names the file,
// and no channel is said to be "not made".
TEST_F(Reading, AFormulaThatRunsOutOfMemoryRefusesTheSelection)
{
    RecordingEvaluator evaluator;
    // Reading "Speed*3" is made to run out of memory, in the second axis line, after the first
    // line has been read.
    evaluator.exhausted << QStringLiteral("Speed*3");
    MyCustomPlot* selected = view(motor, QStringLiteral("selected"));
    controller->dockSelected(selected->getDock());
    const QString file = write(QStringLiteral("memory.chs"),
        full({ QStringLiteral("Speed$Speed*2"), QStringLiteral("Speed*3$Current") }).toUtf8());
    recorder->clear();
    const MessageLog log;
    // No view is passed and the open reports failure. The view made for the file is gone, leaving
    // only `selected`, and that view was not filled.
    EXPECT_FALSE(controller->openChs(file, nullptr));
    ASSERT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(controller->getPlots().front(), selected);
    EXPECT_TRUE(selected->getIOs().isEmpty());
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        QStringList { QStringLiteral("errorMessage(File Error,") + file
            + QStringLiteral(":\nNot enough memory to read the channel selection)") });
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("not made")), 0);
}

// Every kind of view the program makes, written as Copy Multi Channel Selection as File writes
// it, pasted back with Paste (its views closed before) and written again, gives the same file
// byte for byte: the program reads back what it wrote.
TEST_F(Reading, EveryKindOfViewReadsBackAsItWasWritten)
{
    const ClipboardKeeper clipboard;
    // Triggers the IO context entry with this code on a path, as the tree's menu would. "motor"
    // names the source, and "motor_Speed" names one of its IOs.
    const auto act = [this](const QString& path, IOAction code) {
        MyIOAction action(path, QIcon(), QString(), code, nullptr);
        controller->contextTriggered(&action);
    };
    // The views of motor in the plot area, in the order they were made.
    const auto shown = [this] {
        std::vector<MyCustomPlot*> plots;
        for (const QPointer<MyCustomPlot>& plot : controller->getPlots()) {
            if (plot && plot->getDataSource() == motor
                && area->toolWindows().contains(plot->getDock()))
                plots.push_back(plot);
        }
        return plots;
    };
    // Edit > Copy Multi Channel Selection as File with the first view selected: the file's bytes.
    const auto copied = [this, &shown]() -> QByteArray {
        const std::vector<MyCustomPlot*> plots = shown();
        if (plots.empty())
            return QByteArray("no view");
        controller->dockSelected(plots.front()->getDock());
        controller->copyMultiChsFile();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || data->urls().size() != 1)
            return QByteArray("no file on the clipboard");
        return readAll(data->urls().first().toLocalFile());
    };
    const auto closeAll = [this, &shown] {
        for (MyCustomPlot* plot : shown())
            area->removeToolWindow(plot->getDock());
    };

    const struct
    {
        const char* name;
        std::function<void()> make;
    } kinds[] = {
        { "a new view left empty", [&] { act(QStringLiteral("motor"), IOAction::NewView); } },
        { "a new view of an IO", [&] { act(QStringLiteral("motor_Speed"), IOAction::AddToNewView); } },
        { "a Fourier view", [&] { act(QStringLiteral("motor_Speed"), IOAction::ViewFourier); } },
        { "a fast Fourier view", [&] { act(QStringLiteral("motor_Speed"), IOAction::ViewFastFourier); } },
        { "a histogram", [&] { act(QStringLiteral("motor_Current"), IOAction::ViewHistogram); } },
        { "a view over another time channel",
            [&] {
                act(QStringLiteral("motor_Speed"), IOAction::AddToNewView);
                act(QStringLiteral("motor_Current"), IOAction::SetAsT);
            } },
        { "derived channels and a new channel",
            [&] {
                act(QStringLiteral("motor_Speed"), IOAction::AddToNewView);
                act(QStringLiteral("motor_Speed"), IOAction::AddFirstDifferentiation);
                act(QStringLiteral("motor_Current"), IOAction::AddLowPass);
                act(QStringLiteral("motor"), IOAction::NewChannel);
            } },
        { "a view read from a selection of names, colours, limits and a synchronised time",
            [&] {
                controller->interpretChs(view(motor, QStringLiteral("motor")),
                    full({ QStringLiteral("Speed//Drehzahl{0,12,#00c800}$Current"),
                             QStringLiteral("Current*2{,5,dbl}") },
                        QStringLiteral("Name=t{0.1,0.9}\nSynchronized=1")));
            } },
        { "several views of every kind",
            [&] {
                act(QStringLiteral("motor_Speed"), IOAction::AddToNewView);
                act(QStringLiteral("motor"), IOAction::NewView);
                act(QStringLiteral("motor_Current"), IOAction::ViewHistogram);
                act(QStringLiteral("motor_Speed"), IOAction::ViewFourier);
                act(QStringLiteral("motor"), IOAction::NewView);
            } },
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Each kind adds its views to those left by earlier kinds only after the previous kind's
        // views were closed at 1372.
        kind.make();
        // How many channels each view shows.
        const auto channelCounts = [&shown] {
            std::vector<int> counts;
            for (MyCustomPlot* plot : shown())
                counts.push_back(plot->getIOs().size());
            return counts;
        };
        const std::vector<int> counts = channelCounts();
        ASSERT_GE(counts.size(), 1u);
        const QByteArray written = copied();
        // Copy Multi Channel Selection as File writes one "[PLOT]" block per view, so the file
        // starts with one.
        ASSERT_TRUE(written.startsWith("[PLOT]\n")) << written.toStdString();
        // Closing every view first means the paste below makes the only views that `shown` finds.
        closeAll();

        // Edit > Paste of the file on the clipboard.
        recorder->clear();
        // Paste reads the file whose URL is on the clipboard. It must report no error and give
        // each view the same number of channels, all valid.
        controller->paste();
        EXPECT_TRUE(recorder->of(QStringLiteral("errorMessage")).isEmpty())
            << recorder->of(QStringLiteral("errorMessage")).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(channelCounts(), counts);
        for (MyCustomPlot* plot : shown()) {
            for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
                const QSharedPointer<MyChannel> channel = weak.toStrongRef();
                EXPECT_TRUE(channel && channel->isValid())
                    << (channel ? channel->getName() + QLatin1Char(' ') + channel->getError() : QString())
                           .toStdString();
            }
        }
        // Writing the pasted views again must give the very bytes written before.
        EXPECT_EQ(copied(), written);
        closeAll();
    }
}
