// Closing sources, reloading them, the configuration tool's online IOs and the zipped export's
// channel selection.

#include "SourceTestSupport.h"

#include "StructuralCommands.h"
#include "XAxis.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class Closing : public SourceTest
{
protected:
    static QStringList stored() { return storedChs(); }

    // The texts of the undo stack's commands, oldest first.
    QStringList history() const
    {
        QStringList texts;
        for (int i = 0; i < stack()->count(); ++i)
            texts << stack()->text(i);
        return texts;
    }

    // The channel names a plot shows, in its order.
    static QStringList shown(MyCustomPlot* plot)
    {
        QStringList names;
        // A channel whose weak pointer no longer resolves is skipped, so only channels still alive
        // are named.
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            if (const QSharedPointer<MyChannel> channel = weak.toStrongRef())
                names << channel->getName();
        }
        return names;
    }
};

} // namespace

TEST_F(Closing, TheSelectedSourceWithItsSelectedView)
{
    for (const bool blocked : { false, true }) {
        SCOPED_TRACE(blocked ? "saving blocked by the caller" : "saving allowed");
        ScriptedSource* src = rampSource(QStringLiteral("closing"), { QStringLiteral("a") });
        ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("b") });
        // The other source is shown first and src last, so the last plot is src's view.
        controller->showSource(other, true);
        controller->showSource(src, true);
        MyCustomPlot* plot = controller->getPlots().back();
        add(plot, channelOf(src, QStringLiteral("a")));
        controller->dockSelected(plot->getDock());
        // A table row and a cursor row are added so that the close must visibly empty both models.
        tableModel->appendRow(new QStandardItem(QStringLiteral("row")));
        cursorModel->appendRow(new QStandardItem(QStringLiteral("cursor")));
        // The group is written and flushed now, so that it holds src's views and can be compared
        // after the close.
        controller->saveChs(src);
        controller->flushChs();
        const QStringList before = stored();
        ASSERT_FALSE(before.isEmpty());

        // The flag is set as a caller would; the close must keep the group unchanged and hand the
        // flag back as it found it, in both passes.
        controller->chsSaveBlocked = blocked;
        recorder->clear();
        controller->closeSource(QStringLiteral("closing"));
        settle();
        // The exact order of notifications: tree, table cleared and changed, an empty channel
        // selection, cursors, no selected dock, then the title of the remaining source.
        EXPECT_EQ(recorder->entries(),
            (QStringList { QStringLiteral("treeModelChanged()"), QStringLiteral("tableModelClear()"),
                QStringLiteral("tableModelChanged()"), QStringLiteral("chsChanged(null,,false)"),
                QStringLiteral("cursorModelChanged()"), QStringLiteral("dockSelectionChanged(false)"),
                QStringLiteral("titleChanged(other)") }));
        EXPECT_EQ(tableModel->rowCount(), 0);
        EXPECT_EQ(cursorModel->rowCount(), 0);
        EXPECT_EQ(controller->getSelectedDock(), nullptr);
        EXPECT_EQ(controller->getSelectedSource(), nullptr);
        EXPECT_EQ(controller->getPlots().size(), 1u);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(controller->chsSaveBlocked, blocked);
        // src is closed exactly once, and the controller no longer reports an opening for it.
        EXPECT_EQ(src->closeCalls, 1);
        EXPECT_FALSE(controller->openingOf(src));
        // Closing removes the view without pushing a Delete Plot command onto the undo stack.
        for (const QString& text : history())
            EXPECT_FALSE(text.startsWith(QStringLiteral("Delete Plot"))) << text.toStdString();

        recorder->clear();
        controller->closeSource(QStringLiteral("other"));
        // With the last source gone the title is emptied, and the tree has no rows.
        EXPECT_EQ(recorder->of(QStringLiteral("titleChanged")), QStringList { QStringLiteral("titleChanged()") });
        EXPECT_EQ(treeModel->rowCount(), 0);
        controller->chsSaveBlocked = false;
        // An unknown name closes nothing.
        recorder->clear();
        controller->closeSource(QStringLiteral("closing"));
        EXPECT_TRUE(recorder->entries().isEmpty());
    }
}

TEST_F(Closing, UndoAndRedoAfterClosingAPlugin)
{
    setStandInIOs({ QStringLiteral("Speed"), QStringLiteral("Torque") });
    expectBusyDialog();
    DataSource* plugin = controller->showSourceProgress(QStringLiteral("grpc://c:1"), true, true);
    ASSERT_EQ(plugin, standIn());
    MyCustomPlot* plot = controller->getPlots().front();
    add(plot, channelOf(plugin, QStringLiteral("Speed")));
    // Torque gets an axis of its own so that one axis can be deleted while Speed stays.
    MyAxis* torque = add(plot, channelOf(plugin, QStringLiteral("Torque")), plot->addAxis());
    // An axis deletion is pushed so the stack holds a command that refers to the plugin's channels
    // when the source is closed.
    controller->addUndoCommand(new DeleteAxisCommand(plot, torque), true);
    channels.clear();
    // The count before the close; the close must not add a command.
    const int commands = stack()->count();

    controller->closeSource(QStringLiteral("grpc://c:1"));
    settle();
    EXPECT_EQ(stack()->count(), commands) << "no Delete Plot pushed";
    // Walking the whole stack back and forth after the close must not revive the plugin's
    // channels, IOs or the source.
    while (controller->hasUndo())
        controller->undo();
    while (controller->hasRedo())
        controller->redo();
    settle();
    EXPECT_TRUE(plugin->getChannels().isEmpty());
    EXPECT_EQ(plugin->getIOCount(), 0);
    EXPECT_TRUE(controller->getSources().empty());
    for (const QString& text : history())
        EXPECT_FALSE(text.startsWith(QStringLiteral("Delete Plot"))) << text.toStdString();
}

TEST_F(Closing, WindowClosingClosesEverySourceThenSaysClosing)
{
    ScriptedSource* first = rampSource(QStringLiteral("first"), { QStringLiteral("a") });
    ScriptedSource* second = rampSource(QStringLiteral("second"), { QStringLiteral("b") });
    controller->showSource(first, true);
    controller->showSource(second, false);
    // The window's own block is set before closing; windowClosing must leave it set.
    controller->chsSaveBlocked = true;
    recorder->clear();
    controller->windowClosing();
    EXPECT_TRUE(controller->getSources().empty());
    EXPECT_TRUE(controller->getPlots().empty());
    EXPECT_EQ(recorder->entries().last(), QStringLiteral("closing()"));
    // Closing first leaves the title at the second source, closing second empties it; closing()
    // comes after both.
    EXPECT_EQ(recorder->of(QStringLiteral("titleChanged")),
        (QStringList { QStringLiteral("titleChanged(second)"), QStringLiteral("titleChanged()") }));
    EXPECT_TRUE(controller->chsSaveBlocked) << "the main window's suppression holds";
    EXPECT_EQ(first->closeCalls + second->closeCalls, 2);
}

TEST_F(Closing, AReloadOfAnUnchangedFileKeepsRangesAndDefaults)
{
    DataSource* source = openCsv(QStringLiteral("reload.csv"), 21, true);
    ASSERT_TRUE(source);
    // Old enough to be read at once.
    QFile file(source->getFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();

    MyCustomPlot* plot = controller->getPlots().front();
    MyAxis* axis = add(plot, channelOf(source, QStringLiteral("a")));
    auto* time = qobject_cast<XAxis*>(plot->xAxis);
    ASSERT_TRUE(time);
    // The ranges and the defaults mix NaN and finite values, so the reload is checked to keep each
    // kind on both axes.
    time->setRange(0.35, 1.45);
    time->setDefMin(qQNaN());
    time->setDefMax(1234.5678);
    axis->setRange(-3.25, 17.125);
    axis->setDefMin(1234.5678);
    axis->setDefMax(qQNaN());

    int reloaded = 0;
    // Counts the reload signal, which must arrive exactly once.
    QObject::connect(controller, &Controller::sourceReloadedSignal, [&reloaded] { ++reloaded; });
    controller->reload();
    settle();
    EXPECT_EQ(reloaded, 1);
    EXPECT_DOUBLE_EQ(time->range().lower, 0.35);
    EXPECT_DOUBLE_EQ(time->range().upper, 1.45);
    EXPECT_DOUBLE_EQ(axis->range().lower, -3.25);
    EXPECT_DOUBLE_EQ(axis->range().upper, 17.125);
    EXPECT_TRUE(std::isnan(time->getDefMin()));
    EXPECT_EQ(time->getDefMax(), 1234.5678);
    EXPECT_EQ(axis->getDefMin(), 1234.5678);
    EXPECT_TRUE(std::isnan(axis->getDefMax()));
    // The reload keeps the plot's single channel and the tree's single source row.
    EXPECT_EQ(shown(plot), QStringList { QStringLiteral("a") });
    EXPECT_EQ(treeModel->rowCount(), 1);
}

TEST_F(Closing, RunAndStopReachEverySource)
{
    struct Counting : ScriptedSource
    {
        using ScriptedSource::ScriptedSource;
        // Only counts calls, so the test sees how often the controller reaches the sources.
        void run() override { ++runs; }
        void stop() override { ++stops; }
        int runs = 0;
        int stops = 0;
    };
    Counting first(QStringLiteral("first"));
    Counting second(QStringLiteral("second"));
    controller->showSource(&first, false);
    controller->showSource(&second, false);
    controller->run();
    controller->stop();
    controller->stop();
    // The sums expected, 2 and 4, are one run and two stops over both sources.
    EXPECT_EQ(first.runs + second.runs, 2);
    EXPECT_EQ(first.stops + second.stops, 4);
    controller->closeSource(QStringLiteral("first"));
    controller->closeSource(QStringLiteral("second"));

    // A name no source has leaves no selected source.
    controller->setSelectedSource(QStringLiteral("nothing"));
    EXPECT_EQ(controller->getSelectedSource(), nullptr);
}

TEST_F(Closing, OnlineIOsGoToAViewOfTheirConnection)
{
    const QString connection = QStringLiteral("grpc://10.1.1.1:50051");
    setStandInIOs({ QStringLiteral("Speed"), QStringLiteral("Torque"), QStringLiteral("Current") });

    // Not open: opened, a new view, the IOs in it.
    expectBusyDialog();
    // The busy dialog is expected because the connection is opened first.
    controller->addOnlineIOs(connection, { QStringLiteral("Speed") });
    ASSERT_EQ(controller->getPlots().size(), 1u);
    MyCustomPlot* first = controller->getPlots().front();
    EXPECT_EQ(shown(first), QStringList { QStringLiteral("Speed") });
    EXPECT_EQ(controller->getSelectedDock(), first->getDock());

    // Its view selected: added there, nothing opened.
    controller->addOnlineIOs(connection, { QStringLiteral("Torque") });
    EXPECT_EQ(shown(first), (QStringList { QStringLiteral("Speed"), QStringLiteral("Torque") }));

    // Another source's view selected: the connection's first view.
    ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("x") });
    MyCustomPlot* foreign = view(other);
    controller->dockSelected(foreign->getDock());
    controller->addOnlineIOs(connection, { QStringLiteral("Current") });
    EXPECT_EQ(shown(first).size(), 3);
    EXPECT_TRUE(shown(foreign).isEmpty());
    EXPECT_EQ(controller->getSelectedDock(), first->getDock());

    // Open without a view: a new view.
    controller->removePlot(first);
    controller->addOnlineIOs(connection, { QStringLiteral("Speed") });
    ASSERT_EQ(controller->getPlots().size(), 2u);
    EXPECT_EQ(shown(controller->getPlots().back()), QStringList { QStringLiteral("Speed") });
    // The IOs went to the already open connection; no second source was opened.
    EXPECT_EQ(controller->getSources().size(), 1u);

    // A connection that cannot be opened.
    controller->closeSource(connection);
    setStandInFailure(QStringLiteral("runtime"), QStringLiteral("refused"));
    recorder->clear();
    expectBusyDialog();
    controller->addOnlineIOs(QStringLiteral("grpc://10.9.9.9:1"), { QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        (QStringList { QStringLiteral("errorMessage(Failed to load plugin,refused)"),
            QStringLiteral("errorMessage(Add Online I/O,Failed to open Source :grpc://10.9.9.9:1 : a,b)") }));

    // The connection and the IOs as a user typed them reach the message escaped: a line feed
    // there would start a line of the log that looks like an entry of its own.
    recorder->clear();
    expectBusyDialog();
    controller->addOnlineIOs(QStringLiteral("grpc://h\n2026-01-01 00:00:00.000 [ERROR] forged"),
        { QStringLiteral("a\x1b[2J"), QStringLiteral("b\rc") });
    // Control characters are written as \xNN: the line feed becomes \x0a, the escape \x1b and the
    // carriage return \x0d, while printable text stays as typed.
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        (QStringList { QStringLiteral("errorMessage(Failed to load plugin,refused)"),
            QStringLiteral(
                "errorMessage(Add Online I/O,Failed to open Source :grpc://h\\x0a2026-01-01 "
                "00:00:00.000 [ERROR] forged : a\\x1b[2J,b\\x0dc)") }));
}

TEST_F(Closing, TheZippedExportAppliesItsOwnSelection)
{
    const QByteArray table = "t,a,b\n0,1,2\n1,3,4\n2,5,6\n";
    // The selection template: %1 is replaced by the one channel each archive selects, with the
    // time axis from 0 to 2.
    const QByteArray chsOf = "[YAXIS]\nYAxis1=%1\n[XAXIS]\nName=t{0,2}\nFourier=0\nHistogram=0\nSynchronized=0\n";
    const QString both = path(QStringLiteral("both.zyvscopelix"));
    // Two selections in one archive: the Fpga one picks b, the other picks a, and the view shows
    // a, so Scopelix.chs is the one applied.
    ASSERT_TRUE(writeZip(both,
        { { QStringLiteral("Fpga_Scopelix.chs"), QByteArray(chsOf).replace("%1", "b") },
            { QStringLiteral("Scopelix.txt"), table },
            { QStringLiteral("Scopelix.chs"), QByteArray(chsOf).replace("%1", "a") } }));
    expectBusyDialog();
    controller->openZyvScopelix(both);
    ASSERT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(shown(controller->getPlots().front()), QStringList { QStringLiteral("a") });

    // Without a time IO the export gets no view; the other source's view is left alone.
    const QString empty = path(QStringLiteral("untimed.zyvscopelix"));
    ASSERT_TRUE(writeZip(empty, { { QStringLiteral("Scopelix.chs"), QByteArray(chsOf).replace("%1", "b") } }));
    // The existing view's text is taken first, to show that the untimed export does not touch it.
    const QString before = controller->generateChs(controller->getPlots().front());
    // (The export reader always makes a time IO; a source without one comes from the factory.)
    useScriptedSources([](ScriptedSource& source) {
        source.setIOs({ { QStringLiteral("b"), { 1.0, 2.0 } } });
    });
    expectBusyDialog();
    controller->openZyvScopelix(empty);
    ASSERT_EQ(controller->getSources().size(), 2u);
    // The new source has no time IO, which is why no view is made for it.
    ASSERT_FALSE(controller->getSources().back()->getT());
    ASSERT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(controller->generateChs(controller->getPlots().front()), before);
    controller->setSourceFactory({});

    // A selection too large to be a channel selection is not inflated.
    const QString huge = path(QStringLiteral("huge.zyvscopelix"));
    ASSERT_TRUE(writeZip(huge,
        { { QStringLiteral("Scopelix.txt"), table },
            { QStringLiteral("Scopelix.chs"), QByteArray(17 * 1024 * 1024, ' ') } }));
    recorder->clear();
    expectBusyDialog();
    controller->openZyvScopelix(huge);
    const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
    ASSERT_EQ(errors.size(), 1);
    // In the words every other way of a selection has.
    EXPECT_EQ(errors.first(),
        QStringLiteral("errorMessage(File Error,") + huge
            + QStringLiteral(":\nThe channel selection is larger than 16 MiB and was not read.)"));
    // The signals open without a view.
    EXPECT_EQ(controller->getSources().size(), 3u);
    EXPECT_EQ(controller->getPlots().size(), 1u);

    // A file that does not open.
    recorder->clear();
    // Every scripted source now fails at init, and this file is never written, so the open fails
    // with its path.
    useScriptedSources([](ScriptedSource& source) { source.initFailure = ScriptedSource::Failure::Runtime; });
    expectBusyDialog();
    controller->openZyvScopelix(path(QStringLiteral("broken.zyvscopelix")));
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")).last(),
        QStringLiteral("errorMessage(Open ZYV Scopelix,Failed to open ") + path(QStringLiteral("broken.zyvscopelix")) + QLatin1Char(')'));
}

// The selection member is checked as the text member is: a member whose bytes are not those the
// archive's directory describes is refused with an error that names it, and no view shows what
// it holds.
TEST_F(Closing, TheZippedExportsDamagedSelectionIsRefused)
{
    // The table has an Xpeed column, so a selection damaged into naming it would still be a
    // channel a view could show.
    const QByteArray table = "t,Speed,Xpeed\n0,1,2\n1,3,4\n";
    const QByteArray chs = "[YAXIS]\nYAxis1=Speed\n[XAXIS]\nName=t{0,1}\n";
    const QString member = QStringLiteral("Scopelix.chs");
    // Local file headers begin "PK\3\4", central directory entries "PK\1\2"; an entry's name
    // length is at 28, its name at 46 and the member's size at 24 (little-endian).
    const auto changeBytes = [](const QString& file,
                                 const std::function<void(QByteArray&)>& change) {
        QFile zip(file);
        ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        change(bytes);
        ASSERT_TRUE(zip.seek(0));
        ASSERT_EQ(zip.write(bytes), bytes.size());
    };
    const struct
    {
        const char* name;
        // Whether the members are written uncompressed; the text search of the first row needs the
        // plain bytes.
        bool stored;
        std::function<void(QByteArray&)> damage;
    } rows[] = {
        { "a stored byte changed", true,
            [](QByteArray& bytes) {
                const int at = bytes.indexOf("YAxis1=Speed");
                ASSERT_GE(at, 0);
                // Seven bytes in is the S of Speed after YAxis1=, so the member now selects Xpeed.
                bytes[at + 7] = 'X';
            } },
        { "a deflated member said to be 100 bytes", false,
            [&member](QByteArray& bytes) {
                const QByteArray name = member.toUtf8();
                // Walks the central directory entries until the one named after the member; local
                // headers are not touched, so only the directory claims the new size.
                for (int at = bytes.indexOf("PK\1\2"); at >= 0;
                     at = bytes.indexOf("PK\1\2", at + 1)) {
                    if (bytes.mid(at + 46, name.size()) != name)
                        continue;
                    ASSERT_LT(quint8(bytes[at + 24]), 100) << "the member is longer";
                    // With the three upper bytes zeroed, the little-endian size reads 100.
                    bytes[at + 24] = 100;
                    bytes[at + 25] = bytes[at + 26] = bytes[at + 27] = 0;
                    return;
                }
                FAIL() << "no directory entry of the member";
            } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(QStringLiteral("damaged.zyvscopelix"));
        // A file left by the previous row is removed before the archive is written again.
        QFile::remove(file);
        ASSERT_TRUE(writeZip(
            file, { { QStringLiteral("Scopelix.txt"), table }, { member, chs } }, row.stored));
        changeBytes(file, row.damage);
        recorder->clear();
        expectBusyDialog();
        controller->openZyvScopelix(file);
        const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
        // Exactly one error: the damaged member, named with the archive's path.
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            errors.first().startsWith(QStringLiteral("errorMessage(File Error,Scopelix.chs in ")
                + file + QStringLiteral(" is damaged")))
            << errors.first().toStdString();
        // The signals open without a view.
        ASSERT_EQ(controller->getSources().size(), 1u);
        EXPECT_TRUE(controller->getPlots().empty());
        // Closing the source lets the next row count exactly one source again.
        controller->closeSource(QStringLiteral("damaged.zyvscopelix"));
    }
}
