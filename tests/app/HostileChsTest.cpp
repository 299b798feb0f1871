// Channel selections made to cost: larger than any view needs, with more views, value axes or
// channels than a selection may hold, formulas that name each other, memory that runs out while
// one is read. Each is refused with its message, or read with work that grows with its lines
// (counted, never timed by the clock), and an innocent selection read after it still works. And
// binding a formula's inputs looks each name up once, whatever the number of IOs.

#include "SourceTestSupport.h"

#include "ChannelEvaluator.h"
#include "ChsEntry.h"
#include "ChsLimits.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <new>

namespace {

// Runs every evaluation in the interpreter (or, for speed, names the channel only) and counts
// them; a formula equal to exhausting finds no memory.
class CountingEvaluator : public ChannelEvaluator
{
public:
    CountingEvaluator() { setInstance(this); }
    ~CountingEvaluator() override { setInstance(nullptr); }
    CountingEvaluator(const CountingEvaluator&) = delete;
    CountingEvaluator& operator=(const CountingEvaluator&) = delete;

    bool evaluate(MyChannel& channel, const QString& function, bool progress) override
    {
        ++count;
        if (!exhausting.isEmpty() && function == exhausting)
            throw std::bad_alloc();
        return minimal ? mMinimal.evaluate(channel, function, progress)
                       : evaluateInInterpreter(channel, function, progress);
    }

    int count = 0;
    bool minimal = false;
    QString exhausting;

private:
    MinimalEvaluator mMinimal;
};

// Processor time of the calling thread, in seconds.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class HostileSelections : public SourceTest
{
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        // "t" 0 .. 1 s, "Speed" i, "Current" 2 i at sample i = 0 .. 10.
        motor = rampSource(QStringLiteral("motor"), { QStringLiteral("Speed"), QStringLiteral("Current") });
        controller->showSource(motor, false);
    }

    // A full text of one view with these axis lines and the time channel "t".
    static QString full(const QStringList& lines)
    {
        QString text = QStringLiteral("[YAXIS]\n");
        for (int i = 0; i < lines.size(); ++i)
            text += QStringLiteral("YAxis%1=%2\n").arg(i + 1).arg(lines.at(i));
        return text + QStringLiteral("[XAXIS]\nName=t{0,1}\n");
    }

    // The channels of a view in the order they were added.
    static QVector<QSharedPointer<MyChannel>> shown(MyCustomPlot* plot)
    {
        return toStrongRef(plot->getIOs());
    }

    static std::vector<double> ramp(const std::function<double(int)>& value)
    {
        std::vector<double> values;
        for (int i = 0; i <= 10; ++i)
            values.push_back(value(i));
        return values;
    }

    int errorCount() const { return recorder->of(QStringLiteral("errorMessage")).size(); }

    // An innocent selection into a view of its own: an IO and a formula over another, with the
    // values they stand for, and no error.
    void expectInnocentSelectionWorks()
    {
        SCOPED_TRACE("an innocent selection afterwards");
        const int errors = errorCount();
        MyCustomPlot* plot = view(motor, QStringLiteral("innocent"));
        controller->interpretChs(plot, full({ QStringLiteral("Speed"), QStringLiteral("Current*10") }));
        EXPECT_EQ(errorCount(), errors) << recorder->of(QStringLiteral("errorMessage")).join(QLatin1Char('\n')).toStdString();
        const QVector<QSharedPointer<MyChannel>> channels = shown(plot);
        ASSERT_EQ(channels.size(), 2);
        EXPECT_EQ(channels.at(0)->getArray(), ramp([](int i) { return double(i); }));
        ASSERT_TRUE(channels.at(1)->isValid()) << channels.at(1)->getError().toStdString();
        const std::vector<double> tenfold = channels.at(1)->getArray();
        ASSERT_EQ(tenfold.size(), 11u);
        for (int i = 0; i <= 10; ++i)
            EXPECT_DOUBLE_EQ(tenfold.at(i), 2.0 * i * 10);
        EXPECT_EQ(axesOf(plot).size(), 2);
    }

    ScriptedSource* motor = nullptr;
};

QString repeated(const QString& entry, int count, const QString& separator)
{
    QStringList entries;
    for (int k = 0; k < count; ++k)
        entries << entry.arg(k);
    return entries.join(separator);
}

} // namespace

TEST_F(HostileSelections, RefusedBeforeAnyViewChanges)
{
    // One row leaves 16 MiB of text on the clipboard, which every later paste would take.
    const ClipboardKeeper clipboard;
    const QString refused = QStringLiteral(" and was not read.");
    const QString header = QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t{0,1}\n");
    QStringList axisLines;
    for (int k = 0; k < 4000; ++k)
        axisLines << QStringLiteral("Speed");
    const QString oneView = full({ QStringLiteral("Speed") });

    struct Case
    {
        const char* name;
        std::function<void()> read;
        QString error; // the message of the one "File Error"
    };
    QString bigFile;
    // An entry holds at most a formula of 65,536 characters, "//", a name of 4,094 bytes and a
    // parameter block of 4,096 characters: 73,728. The reader of trace text refuses a column
    // name of more than 4,094 bytes.
    const QString longEntry = QStringLiteral("The channel selection has an entry of more than 73728 characters") + refused;
    const QString longName = QStringLiteral("The channel selection has a channel name of more than 4094 bytes") + refused;
    const std::vector<Case> cases = {
        { "a file a byte above the bound: a short header and newlines",
            [&] {
                QByteArray bytes = header.toUtf8();
                bytes.append(QByteArray(int(ChsLimits::kMaxBytes + 1 - bytes.size()), '\n'));
                bigFile = write(QStringLiteral("newlines.chs"), bytes);
                controller->openChs(bigFile, nullptr);
            },
            QStringLiteral("%1:\nThe channel selection is larger than 16 MiB") + refused },
        { "pasted text a character above the bound",
            [&] {
                QGuiApplication::clipboard()->setText(
                    header + QString(int(ChsLimits::kMaxBytes + 1 - header.size()), QLatin1Char('\n')));
                controller->pasteChs();
            },
            QStringLiteral("The channel selection is larger than 16 MiB") + refused },
        { "65 views",
            [&] { controller->interpretChs(nullptr, repeated(QStringLiteral("[PLOT]\n") + oneView, 65, QString())); },
            QStringLiteral("The channel selection has more than 64 views") + refused },
        { "4,000 axis lines",
            [&] { controller->interpretChs(nullptr, full(axisLines)); },
            QStringLiteral("The channel selection has more than 256 value axes in a view") + refused },
        { "4,000 formula entries",
            [&] { controller->interpretChs(nullptr, full({ repeated(QStringLiteral("Speed*%1"), 4000, QStringLiteral("$")) })); },
            QStringLiteral("The channel selection has more than 2048 channels") + refused },
        { "2,049 channels over 33 views",
            [&] {
                const QString line = repeated(QStringLiteral("Current"), 64, QStringLiteral("$"));
                QString text = repeated(QStringLiteral("[PLOT]\n") + full({ line }), 32, QString());
                text += QStringLiteral("[PLOT]\n") + full({ QStringLiteral("Speed") });
                controller->interpretChs(nullptr, text);
            },
            QStringLiteral("The channel selection has more than 2048 channels") + refused },
        { "one entry of 16 MiB",
            [&] { controller->interpretChs(nullptr, QStringLiteral("[YAXIS]\nYAxis1=") + QString(16777016, QLatin1Char('a'))); },
            longEntry },
        { "an entry of 73,729 characters among others",
            [&] { controller->interpretChs(nullptr, full({ QStringLiteral("Speed$Speed") + QString(73724, QLatin1Char(' ')) + QStringLiteral("$Current") })); },
            longEntry },
        { "a time channel of 73,729 characters",
            [&] { controller->interpretChs(nullptr, QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t") + QString(73728, QLatin1Char(' '))); },
            longEntry },
        { "a custom name of 5,000 bytes",
            [&] { controller->interpretChs(nullptr, full({ QStringLiteral("Speed//") + QString(5000, QLatin1Char('L')) })); },
            longName },
        { "a time channel's custom name of 4,095 bytes",
            [&] { controller->interpretChs(nullptr, QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t//") + QString(4095, QLatin1Char('L')) + QStringLiteral("{0,1}")); },
            longName },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MyCustomPlot* selected = view(motor, QStringLiteral("selected"));
        controller->dockSelected(selected->getDock());
        const std::size_t views = controller->getPlots().size();
        const int commands = stack()->count();
        recorder->clear();
        c.read();
        const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(errors.first(),
            QStringLiteral("errorMessage(File Error,") + c.error.arg(bigFile) + QLatin1Char(')'));
        EXPECT_EQ(controller->getPlots().size(), views) << "no view was made";
        EXPECT_EQ(stack()->count(), commands) << "no channel was added";
        EXPECT_TRUE(selected->getIOs().isEmpty());
        EXPECT_TRUE(axesOf(selected).isEmpty());
        expectInnocentSelectionWorks();
    }
}

TEST_F(HostileSelections, ReadWithWorkThatGrowsWithTheLines)
{
    CountingEvaluator evaluator;
    struct Case
    {
        const char* name;
        // The selection of size n.
        std::function<QString(int)> text;
        int small;
        int large;
        bool interpreter;
        // The evaluations reading it may take, and the values of the channels in reading order.
        std::function<int(int)> evaluations;
        std::function<void(int, const QVector<QSharedPointer<MyChannel>>&)> check;
    };
    const auto speedPlus = [](const QSharedPointer<MyChannel>& channel, int k) {
        EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
        EXPECT_EQ(channel->getArray(), ramp([k](int i) { return double(i + k); }))
            << channel->getName().toStdString();
    };
    const std::vector<Case> cases = {
        { "axis lines of one IO",
            [](int n) {
                QStringList lines;
                for (int k = 0; k < n; ++k)
                    lines << QStringLiteral("Speed");
                return full(lines);
            },
            32, 128, false, [](int) { return 0; },
            [](int n, const QVector<QSharedPointer<MyChannel>>& channels) {
                ASSERT_EQ(channels.size(), n);
                for (const QSharedPointer<MyChannel>& channel : channels)
                    EXPECT_EQ(channel->getArray(), ramp([](int i) { return double(i); }));
            } },
        { "formula entries on one axis",
            [](int n) { return full({ repeated(QStringLiteral("Speed*%1"), n, QStringLiteral("$")) }); },
            128, 512, false, [](int n) { return n; },
            [](int n, const QVector<QSharedPointer<MyChannel>>& channels) {
                ASSERT_EQ(channels.size(), n);
                for (int k = 0; k < n; ++k)
                    EXPECT_EQ(channels.at(k)->getFunction(), QStringLiteral("Speed*%1").arg(k));
            } },
        { "named formulas, each naming the one before",
            [](int n) {
                QStringList lines { QStringLiteral("Speed//c0") };
                for (int k = 1; k < n; ++k)
                    lines << QStringLiteral("c%1+1//c%2").arg(k - 1).arg(k);
                return full(lines);
            },
            20, 80, true, [](int n) { return n - 1; },
            [&](int n, const QVector<QSharedPointer<MyChannel>>& channels) {
                ASSERT_EQ(channels.size(), n);
                for (int k = 0; k < n; ++k)
                    speedPlus(channels.at(k), k);
            } },
        { "named formulas, each naming the one after",
            [](int n) {
                QStringList lines;
                for (int k = n - 1; k > 0; --k)
                    lines << QStringLiteral("c%1+1//c%2").arg(k - 1).arg(k);
                lines << QStringLiteral("Speed//c0");
                return full(lines);
            },
            20, 80, true, [](int n) { return 2 * (n - 1); },
            [&](int n, const QVector<QSharedPointer<MyChannel>>& channels) {
                ASSERT_EQ(channels.size(), n);
                for (int k = 0; k < n; ++k)
                    speedPlus(channels.at(k), n - 1 - k);
            } },
    };
    for (const Case& c : cases) {
        for (const int n : { c.small, c.large }) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(c.name)).arg(n).toStdString());
            evaluator.minimal = !c.interpreter;
            MyCustomPlot* plot = view(motor, QStringLiteral("read"));
            controller->dockSelected(plot->getDock());
            recorder->clear();
            evaluator.count = 0;
            controller->interpretChs(plot, c.text(n));
            EXPECT_EQ(errorCount(), 0);
            // Each formula once as it is read, and once more only when it named one read later.
            EXPECT_EQ(evaluator.count, c.evaluations(n));
            // The channel editor and the stored selection follow once, not once per channel.
            EXPECT_EQ(recorder->of(QStringLiteral("chsChanged")).size(), 1);
            c.check(n, shown(plot));
            motor->clearChannels();
        }
        evaluator.minimal = false;
        expectInnocentSelectionWorks();
        motor->clearChannels();
    }
}

TEST_F(HostileSelections, MemoryRunningOutWhileReadingIsAFileError)
{
    CountingEvaluator evaluator;
    evaluator.exhausting = QStringLiteral("Speed*3");
    MyCustomPlot* plot = view(motor);
    controller->dockSelected(plot->getDock());
    recorder->clear();
    controller->interpretChs(plot, full({ QStringLiteral("Speed$Speed*2"), QStringLiteral("Speed*3"), QStringLiteral("Current") }));
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        QStringList { QStringLiteral("errorMessage(File Error,") + ChsLimits::memoryText() + QLatin1Char(')') });
    // What was built before stays, evaluated; nothing after it was read.
    const QVector<QSharedPointer<MyChannel>> channels = shown(plot);
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels.at(1)->getArray(), ramp([](int i) { return 2.0 * i; }));
    evaluator.exhausting.clear();
    expectInnocentSelectionWorks();
}

TEST_F(HostileSelections, BindingLooksEachNameUpOnce)
{
    // The names an evaluation binds are the words of its formula: IOs whose names are only part
    // of a word stay out, an IO whose name is no identifier is reached under the source's
    // prefix, and a word that "=" made stays as unbound as it was.
    ScriptedSource* src = source(QStringLiteral("src"),
        { { QStringLiteral("t"), { 0, 0.1, 0.2 }, IOType::Double, QString() },
            { QStringLiteral("a"), { 1, 2, 3 }, IOType::Double, QString() },
            { QStringLiteral("b"), { -4, 5, -6 }, IOType::Double, QString() },
            { QStringLiteral("1st"), { 7, 8, 9 }, IOType::Double, QString() },
            { QStringLiteral("src_c"), { 10, 20, 30 }, IOType::Double, QString() },
            { QStringLiteral("a_b"), { 100, 200, 300 }, IOType::Double, QString() } });
    const struct
    {
        const char* formula;
        QStringList inputs;
        std::vector<double> values; // empty: the formula fails
    } rows[] = {
        { "abs(b)", { QStringLiteral("b") }, { 4, 5, 6 } },
        { "src_1st*2", { QStringLiteral("1st") }, { 14, 16, 18 } },
        { "c+src_c", { QStringLiteral("src_c") }, { 20, 40, 60 } },
        { "a_b-a", { QStringLiteral("a"), QStringLiteral("a_b") }, { 99, 198, 297 } },
        { "b//a", { QStringLiteral("b") }, { -4, 5, -6 } },
        { "a=b", {}, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        auto channel = QSharedPointer<MyChannel>::create(src, QLatin1String(row.formula));
        QStringList inputs;
        for (const QSharedPointer<MyIO>& io : channel->getInputs())
            inputs << io->getName();
        EXPECT_EQ(inputs, row.inputs);
        if (row.values.empty()) {
            EXPECT_FALSE(channel->isValid());
        } else {
            EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
            EXPECT_EQ(channel->getArray(), row.values);
        }
    }

    // The work on the window's thread grows with the IOs and the formula's length, not with
    // their product: sixteen times the IOs and a formula sixteen times as long take at most
    // sixteen times the processor time, where testing each name against the whole formula took
    // 256 times. The bound leaves a factor of four for what a loaded machine adds to
    // milliseconds of work (page faults, caches).
    const auto bindingSeconds = [this](int ios, int terms) {
        std::vector<ScriptedSource::IOSpec> specs { { QStringLiteral("t"), { 0, 1 }, IOType::Double, QString() } };
        for (int k = 0; k < ios; ++k)
            specs.push_back({ QStringLiteral("io%1").arg(k), { double(k), 1 }, IOType::Double, QString() });
        ScriptedSource* many = source(QStringLiteral("many%1").arg(ios), specs);
        // Blanks make the formula long without making the interpreter's work deep.
        const QString formula = QStringLiteral("io1+io2") + QString(terms, QLatin1Char(' '));
        auto channel = QSharedPointer<MyChannel>::create(many, QStringLiteral("1"));
        // The fastest of three, with nothing else queued: the evaluation lets events through,
        // and work left by what came before must not count.
        double fastest = 1e9;
        for (int run = 0; run < 3; ++run) {
            settle();
            const double start = threadSeconds();
            channel->updateFunction(formula, false);
            fastest = qMin(fastest, threadSeconds() - start);
            EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
            EXPECT_EQ(channel->getArray(), (std::vector<double> { 3, 2 }));
        }
        return fastest;
    };
    bindingSeconds(100, 10); // the interpreter started and warm
    const double small = bindingSeconds(2000, 2000);
    const double large = bindingSeconds(32000, 32000);
    EXPECT_LT(large, 64 * small) << "small " << small << " s, large " << large << " s";
}

TEST_F(HostileSelections, EveryWayInRefusesBeyondTheBoundsWithTheSameError)
{
    const ClipboardKeeper clipboard;
    // One above each bound, as a full text and, where the channel editor can hold it, as the
    // editor's axis lines (empty: no such lines).
    const QString header = QStringLiteral("[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t{0,1}\n");
    QStringList axisLines;
    for (int k = 0; k <= ChsLimits::kMaxAxesPerView; ++k)
        axisLines << QStringLiteral("Speed");
    const QString entries = repeated(QStringLiteral("Speed"), ChsLimits::kMaxChannels + 1, QStringLiteral("$"));
    const QString padding(int(ChsLimits::kMaxBytes + 1 - header.size()), QLatin1Char('\n'));
    const QString longEntry = QStringLiteral("Current$Speed") + QString(ChsLimits::kMaxEntryChars - 4, QLatin1Char(' '));
    const QString longName = QStringLiteral("Current$Speed//") + QString(MyIO::kMaxNameBytes + 1, QLatin1Char('L'));
    // A comment is one entry, in an axis line and as a line of the channel editor.
    const QString longComment =
        QStringLiteral("//") + QString(ChsLimits::kMaxEntryChars - 1, QLatin1Char('c'));
    const struct
    {
        const char* name;
        QString full;
        QString lines;
        QString error;
    } bounds[] = {
        { "size", header + padding,
            QStringLiteral("Speed") + QString(int(ChsLimits::kMaxBytes + 1 - 5), QLatin1Char('\n')),
            ChsLimits::tooLargeText() },
        { "views",
            repeated(QStringLiteral("[PLOT]\n") + full({ QStringLiteral("Speed") }),
                ChsLimits::kMaxViews + 1, QString()),
            QString(), ChsLimits::tooManyViewsText() },
        { "axes", full(axisLines), axisLines.join(QLatin1Char('\n')),
            ChsLimits::tooManyAxesText() },
        { "channels", full({ entries }), entries, ChsLimits::tooManyChannelsText() },
        { "entry", full({ longEntry }), longEntry, ChsLimits::tooLongEntryText() },
        { "name", full({ longName }), longName, ChsLimits::tooLongNameText() },
        { "comment", full({ longComment }), QStringLiteral("Speed\n") + longComment,
            ChsLimits::tooLongEntryText() },
    };
    ASSERT_EQ(bounds[0].full.size(), ChsLimits::kMaxBytes + 1);
    ASSERT_EQ(bounds[0].lines.size(), ChsLimits::kMaxBytes + 1);
    ASSERT_EQ(longComment.size(), 73729);
    int zips = 0;

    // Each way in takes the selection to the view given (or selected) and returns the name the
    // error is said after ("" where the selection has no file).
    const struct
    {
        const char* name;
        std::function<QString(MyCustomPlot*, const QString& full, const QString& lines)> read;
        bool zipped;
    } ways[] = {
        { "file", [this](MyCustomPlot*, const QString& text, const QString&) {
             const QString file = write(QStringLiteral("refused.chs"), text.toUtf8());
             controller->openChs(file, nullptr);
             return file; }, false },
        { "file dropped on the view", [this](MyCustomPlot* plot, const QString& text, const QString&) {
             const QString file = write(QStringLiteral("dropped.chs"), text.toUtf8());
             controller->dockDropped(plot, file);
             return file; }, false },
        { "bytes dropped on the view", [this](MyCustomPlot* plot, const QString& text, const QString&) {
             controller->dockDropped(plot, text.toUtf8(), QStringLiteral("bytes.chs"));
             return QStringLiteral("bytes.chs"); }, false },
        { "clipboard", [this](MyCustomPlot*, const QString& text, const QString&) {
             QGuiApplication::clipboard()->setText(text);
             controller->pasteChs();
             return QString(); }, false },
        { "selection of a zipped export", [this, &zips](MyCustomPlot*, const QString& text, const QString&) {
             const QString file = path(QStringLiteral("refused%1.zyvscopelix").arg(++zips));
             EXPECT_TRUE(writeZip(file, { { QStringLiteral("Scopelix.txt"), QByteArray("t,Speed\n0,1\n1,2\n") },
                                            { QStringLiteral("Scopelix.chs"), text.toUtf8() } }));
             expectBusyDialog();
             controller->openZyvScopelix(file);
             return file; }, true },
        { "channel editor", [this](MyCustomPlot* plot, const QString&, const QString& lines) {
             controller->setChs(plot, lines);
             return QString(); }, false },
    };
    for (const auto& way : ways) {
        for (const auto& bound : bounds) {
            // A zipped export refuses a member that large before it is inflated, in words of
            // its own (the member and the file named).
            if ((way.zipped && QLatin1String(bound.name) == QLatin1String("size"))
                || (QLatin1String(way.name) == QLatin1String("channel editor") && bound.lines.isEmpty()))
                continue;
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(way.name), QLatin1String(bound.name)).toStdString());
            MyCustomPlot* selected = view(motor, QStringLiteral("selected"));
            controller->dockSelected(selected->getDock());
            const std::size_t views = controller->getPlots().size();
            const int commands = stack()->count();
            recorder->clear();
            const QString origin = way.read(selected, bound.full, bound.lines);
            const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
            ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(errors.first(),
                QStringLiteral("errorMessage(File Error,")
                    + (origin.isEmpty() ? QString() : origin + QLatin1String(":\n")) + bound.error
                    + QLatin1Char(')'));
            // No view is left: the zipped export's own view goes with its refused selection.
            EXPECT_EQ(controller->getPlots().size(), views);
            for (const QPointer<MyCustomPlot>& plot : controller->getPlots()) {
                EXPECT_TRUE(plot->getIOs().isEmpty()) << "no channel was added";
            }
            if (!way.zipped) {
                EXPECT_EQ(stack()->count(), commands);
            }
            EXPECT_TRUE(axesOf(selected).isEmpty());
            motor->clearChannels();
        }
    }
    expectInnocentSelectionWorks();
}

TEST_F(HostileSelections, AtEachBoundReadOneAboveRefused)
{
    const auto lines = [](int n, const QString& line) {
        QStringList list;
        for (int k = 0; k < n; ++k)
            list << line;
        return list;
    };
    const auto views = [](int n, const QString& block) {
        return repeated(QStringLiteral("[PLOT]\n") + block, n, QString());
    };
    const QString header = full({ QStringLiteral("Speed") });
    const auto sized = [&](qint64 bytes) {
        return header + QString(int(bytes - header.size()), QLatin1Char('\n'));
    };
    const QString sixtyFour = repeated(QStringLiteral("Current"), 64, QStringLiteral("$"));
    const struct
    {
        const char* name;
        QString at;
        QString above;
        QString error;
        // What the text at the bound builds: views holding channels, value axes, channels.
        int views;
        int axes;
        int channels;
        bool file;
    } rows[] = {
        { "16 MiB", sized(ChsLimits::kMaxBytes), sized(ChsLimits::kMaxBytes + 1), ChsLimits::tooLargeText(), 1, 1, 1, true },
        { "64 views", views(64, header), views(65, header), ChsLimits::tooManyViewsText(), 64, 64, 64, false },
        { "256 axes", full(lines(256, QStringLiteral("Speed"))), full(lines(257, QStringLiteral("Speed"))),
            ChsLimits::tooManyAxesText(), 1, 256, 256, false },
        { "2,048 channels in 32 views of 64", views(32, full({ sixtyFour })),
            views(32, full({ sixtyFour })) + views(1, header), ChsLimits::tooManyChannelsText(), 32, 32, 2048, false },
        { "an entry of 73,728 characters", full({ QStringLiteral("Speed") + QString(73728 - 5, QLatin1Char(' ')) }),
            full({ QStringLiteral("Speed") + QString(73728 - 4, QLatin1Char(' ')) }), ChsLimits::tooLongEntryText(), 1, 1, 1, true },
        { "a name of 4,094 bytes", full({ QStringLiteral("Speed//") + QString(4094, QLatin1Char('L')) }),
            full({ QStringLiteral("Speed//") + QString(4095, QLatin1Char('L')) }), ChsLimits::tooLongNameText(), 1, 1, 1, false },
        // As written: an umlaut takes two letters ("ae"), a euro sign one underscore.
        { "a name of 2,047 umlauts", full({ QStringLiteral("Speed//") + QString(2047, QChar(0xe4)) }),
            full({ QStringLiteral("Speed//L") + QString(2047, QChar(0xe4)) }), ChsLimits::tooLongNameText(), 1, 1, 1, false },
        { "a name of 4,094 euro signs", full({ QStringLiteral("Speed//") + QString(4094, QChar(0x20ac)) }),
            full({ QStringLiteral("Speed//") + QString(4095, QChar(0x20ac)) }), ChsLimits::tooLongNameText(), 1, 1, 1, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = [&](const QString& text) {
            MyCustomPlot* selected = view(motor, QStringLiteral("selected"));
            controller->dockSelected(selected->getDock());
            recorder->clear();
            if (row.file) {
                const QString file = write(QStringLiteral("bound.chs"), text.toUtf8());
                ASSERT_EQ(QFileInfo(file).size(), text.size());
                controller->openChs(file, selected);
            } else {
                controller->interpretChs(selected, text);
            }
        };
        read(row.at);
        EXPECT_EQ(errorCount(), 0) << recorder->of(QStringLiteral("errorMessage")).join(QLatin1Char('\n')).toStdString();
        int filled = 0;
        int axes = 0;
        int channels = 0;
        for (const QPointer<MyCustomPlot>& plot : controller->getPlots()) {
            filled += plot->getIOs().isEmpty() ? 0 : 1;
            axes += axesOf(plot).size();
            channels += plot->getIOs().size();
        }
        EXPECT_EQ(filled, row.views);
        EXPECT_EQ(axes, row.axes);
        EXPECT_EQ(channels, row.channels);

        for (const QPointer<MyCustomPlot>& plot : controller->getPlots())
            controller->removePlot(plot);
        motor->clearChannels();
        read(row.above);
        const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().endsWith(row.error + QLatin1Char(')'))) << errors.first().toStdString();
        EXPECT_EQ(controller->getPlots().size(), 1u) << "no view was made";
        EXPECT_TRUE(controller->getPlots().front()->getIOs().isEmpty());
        controller->removePlot(controller->getPlots().front());
        motor->clearChannels();
    }
}

TEST_F(HostileSelections, TheChannelEditorsLinesAtTheBoundsAreApplied)
{
    QStringList axisLines;
    for (int k = 0; k < ChsLimits::kMaxAxesPerView; ++k)
        axisLines << QStringLiteral("Speed");
    // 2,048 channels on 8 lines of 256.
    QStringList channelLines;
    for (int line = 0; line < 8; ++line)
        channelLines << repeated(QStringLiteral("Current"), 256, QStringLiteral("$"));
    const struct
    {
        const char* name;
        QString lines;
        int axes;
        int channels;
    } rows[] = {
        { "256 axes", axisLines.join(QLatin1Char('\n')), 256, 256 },
        { "2,048 channels", channelLines.join(QLatin1Char('\n')), 8, 2048 },
        { "16 MiB", QStringLiteral("Speed") + QString(int(ChsLimits::kMaxBytes) - 5, QLatin1Char('\n')), 1, 1 },
        { "an entry of 73,728 characters", QStringLiteral("Speed") + QString(73728 - 5, QLatin1Char(' ')), 1, 1 },
        { "a name of 4,094 bytes", QStringLiteral("Speed//") + QString(4094, QLatin1Char('L')), 1, 1 },
        { "a comment line of 73,728 characters", QStringLiteral("//") + QString(73728 - 2, QLatin1Char('c')) + QStringLiteral("\nSpeed"), 1, 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.lines.size(), ChsLimits::kMaxBytes);
        MyCustomPlot* plot = view(motor, QStringLiteral("edited"));
        recorder->clear();
        controller->setChs(plot, row.lines);
        EXPECT_EQ(errorCount(), 0) << recorder->of(QStringLiteral("errorMessage")).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(axesOf(plot).size(), row.axes);
        EXPECT_EQ(plot->getIOs().size(), row.channels);
        controller->removePlot(plot);
        motor->clearChannels();
    }
}

TEST(ChsBlockReading, StopsAtTheFirstAxisKeyBeyondTheBound)
{
    // A million comment-only axis keys took seconds and hundreds of megabytes only to be
    // refused: the reading stops at the first key beyond the bound and reads nothing after it.
    const struct
    {
        int keys;
        bool refused;
    } rows[] = { { ChsLimits::kMaxAxesPerView, false }, { ChsLimits::kMaxAxesPerView + 1, true },
        { 40 * ChsLimits::kMaxAxesPerView, true } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        QString block = QStringLiteral("[YAXIS]\n");
        for (int k = 1; k <= row.keys; ++k)
            block += QStringLiteral("YAxis%1=//\n").arg(k);
        // The same key twice is one axis.
        block += QStringLiteral("YAxis1=//\n[XAXIS]\nName=t\n");
        ChsNotes notes;
        const ChsBlock read = ChsBlock::read(block, notes);
        if (row.refused) {
            EXPECT_EQ(read.refusal, ChsLimits::tooManyAxesText());
            EXPECT_TRUE(read.axes.isEmpty());
            EXPECT_TRUE(read.x.isEmpty()) << "the section after the keys is not read";
        } else {
            EXPECT_EQ(read.refusal, QString());
            EXPECT_EQ(read.axes.size(), row.keys);
            EXPECT_EQ(read.x.value(QStringLiteral("Name")), QStringLiteral("t"));
        }
    }
}
