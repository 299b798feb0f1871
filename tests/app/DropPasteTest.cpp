// Files dropped on a view and pasted from the clipboard: channel selections applied to the view
// they were dropped on, a dropped file's view laid out like the view it was dropped on (also when
// that view closes meanwhile), crafted virtual files that stay inside the temporary folder, and
// pasted text and file lists.

#include "FileDescriptor.h"
#include "Locations.h"
#include "SourceTestSupport.h"
#include "Found.h"
#include "MessageCapture.h"

#include <libQ7Plc/ScopelixQ5Data.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using NVirdak::NLibQ7Plc::CScopelixQ5Data;
using NVirdak::NLibQ7Plc::CScopelixQ5Io;
using NVirdak::NLibQ7Plc::CScopelixQ5String;

namespace {

// The shell's list of virtual files: a little-endian count, then per file 72 bytes of fields and
// the name in 260 bytes (zero-padded unless it fills them), and the contents of file i under
// the contents format followed by i.
QMimeData* virtualFiles(const QList<QByteArray>& names, const QList<QByteArray>& contents)
{
    QByteArray list(4, '\0');
    qToLittleEndian(quint32(names.size()), list.data());
    for (const QByteArray& name : names) {
        list += QByteArray(72, '\x11');
        QByteArray field = name.left(260);
        field.append(QByteArray(260 - field.size(), '\0'));
        list += field;
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(fileGroupDescriptorFormat), list);
    for (int i = 0; i < contents.size(); ++i)
        data->setData(QLatin1String(fileContentsFormat) + QString::number(i), contents[i]);
    return data;
}

// Every file below folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray nativeTrace()
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = { 0, 0.5, 1 };
    auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
    io->SetName(CScopelixQ5String("Speed"));
    *io->poGetValues() = { 7, 8, 9 };
    trace.Add(io);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.pad"));
    trace.uiWrite(QFile::encodeName(file).toStdString());
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

class Dropping : public SourceTest
{
protected:
    static QStringList shown(MyCustomPlot* plot)
    {
        QStringList names;
        for (const QSharedPointer<MyChannel>& channel : toStrongRef(plot->getIOs()))
            names << channel->getName();
        return names;
    }

    MyCustomPlot* lastPlot() const { return controller->getPlots().back(); }

    // Drops data on the dock of plot, straight to its handler; whether it was accepted.
    static bool dropOn(MyCustomPlot* plot, QMimeData* data)
    {
        const std::unique_ptr<QMimeData> owned(data);
        MyDockWidget* dock = plot->getDock();
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        static_cast<QObject*>(dock)->event(&event);
        return event.isAccepted();
    }

    // A view of a scripted source "drive" (t, A, B), selected, showing A.
    MyCustomPlot* driveView()
    {
        drive = rampSource(QStringLiteral("drive"), { QStringLiteral("A"), QStringLiteral("B") });
        controller->registerSource(drive);
        controller->addToModel(drive->getName(), drive);
        MyCustomPlot* plot = view(drive);
        add(plot, channelOf(drive, QStringLiteral("A")));
        return plot;
    }

    ScriptedSource* drive = nullptr;
};

} // namespace

TEST_F(Dropping, AChannelSelectionFileAppliesToTheViewDroppedOn)
{
    MyCustomPlot* shows = driveView();
    MyCustomPlot* target = view(drive);
    add(target, channelOf(drive, QStringLiteral("B")));
    const QString text = controller->generateChs(shows);
    const QString file = write(QStringLiteral("selection.CHS"), text.toUtf8());
    const std::size_t views = controller->getPlots().size();
    const std::size_t sources = controller->getSources().size();

    controller->dockDropped(target, file);

    // The selection's channel joins what the view shows: no other view gets it.
    EXPECT_EQ(shown(target), (QStringList { QStringLiteral("B"), QStringLiteral("A") }));
    EXPECT_EQ(shown(shows), QStringList { QStringLiteral("A") });
    EXPECT_EQ(controller->getPlots().size(), views);
    EXPECT_EQ(controller->getSources().size(), sources);
}

TEST_F(Dropping, ADroppedFilesViewIsLaidOutLikeTheViewDroppedOn)
{
    ScriptedSource* old = source(QStringLiteral("old"),
        { { QStringLiteral("t"), { 0, 1, 2 }, IOType::Double, QStringLiteral("s") },
            { QStringLiteral("a"), { 1, 2, 3 }, IOType::Double, {} },
            { QStringLiteral("b"), { 4, 5, 6 }, IOType::Double, {} },
            { QStringLiteral("x"), { 7, 8, 9 }, IOType::Double, {} } });
    controller->registerSource(old);
    MyCustomPlot* from = view(old);
    // A custom-named time channel.
    const auto time = channelOf(old, QStringLiteral("t"));
    time->setName(QStringLiteral("Zeit"), true);
    from->setT(time);
    channels << time;
    // Three value axes, oldest first: a; b named "Bee" in red and a formula; x, which the new
    // file lacks.
    MyAxis* first = add(from, channelOf(old, QStringLiteral("a")));
    const auto bee = channelOf(old, QStringLiteral("b"));
    bee->setName(QStringLiteral("Bee"), true);
    bee->setColor(QColor(Qt::red), true);
    MyAxis* second = add(from, bee, from->addAxis());
    const auto twice = QSharedPointer<MyChannel>::create(old, QStringLiteral("a * 2//Twice"));
    ASSERT_TRUE(twice->isValid()) << twice->getError().toStdString();
    add(from, twice, second);
    MyAxis* third = add(from, channelOf(old, QStringLiteral("x")), from->addAxis());
    ASSERT_EQ(axesOf(from), (QList<MyAxis*> { first, second, third }));
    first->setExponent(3);
    second->setLogarithmic(true);
    second->setRange(QCPRange(1, 1000));
    third->setExponent(-2);
    third->setRange(QCPRange(-5, 5));
    first->setRange(QCPRange(0, 40));

    const QString file = write(QStringLiteral("new.csv"), "t,a,b\n0,10,20\n1,11,21\n2,12,22\n");
    expectBusyDialog();
    recorder->clear();
    controller->dockDropped(from, file);

    ASSERT_EQ(controller->getPlots().size(), 2u);
    MyCustomPlot* made = lastPlot();
    ASSERT_NE(made, from);
    EXPECT_EQ(made->getDock()->windowTitle(), QStringLiteral("new.csv"));
    ASSERT_TRUE(made->getT());
    EXPECT_EQ(made->getT()->getName(), QStringLiteral("Zeit"));
    EXPECT_TRUE(made->getT()->hasCustomName());
    EXPECT_EQ(made->getT()->getArray(), (std::vector<double> { 0, 1, 2 }));

    const QList<MyAxis*> axes = axesOf(made);
    ASSERT_EQ(axes.size(), 3);
    const QList<MyAxis*> originals { first, second, third };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(axes[i]->getExponent(), originals[i]->getExponent());
        EXPECT_EQ(axes[i]->getLogarithmic(), originals[i]->getLogarithmic());
        EXPECT_EQ(axes[i]->range(), originals[i]->range());
    }
    EXPECT_EQ(shown(made),
        (QStringList { QStringLiteral("a"), QStringLiteral("Bee"), QStringLiteral("Twice") }));
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(made->getIOs())) {
        SCOPED_TRACE(channel->getName().toStdString());
        EXPECT_TRUE(channel->hasCustomColor());
        EXPECT_EQ(channel->getSource(), controller->getSources().back());
    }
    const auto copies = toStrongRef(made->getIOs());
    EXPECT_EQ(copies[1]->getColor(), QColor(Qt::red));
    EXPECT_EQ(copies[1]->getArray(), (std::vector<double> { 20, 21, 22 }));
    EXPECT_EQ(copies[2]->getArray(), (std::vector<double> { 20, 22, 24 }));
    EXPECT_TRUE(axes[0]->hasLabel(copies[0]->getId()));
    EXPECT_TRUE(axes[1]->hasLabel(copies[1]->getId()));
    EXPECT_TRUE(axes[1]->hasLabel(copies[2]->getId()));
    EXPECT_EQ(recorder->of(QStringLiteral("warningMessage")),
        QStringList { QStringLiteral("warningMessage(Error loading channel,x not found\n)") });

    const QImage picture = made->toPixmap(600, 400).toImage();
    picture.save(testOutputDir() + QStringLiteral("/dropped-copy.png"));
    from->toPixmap(600, 400).toImage().save(testOutputDir() + QStringLiteral("/dropped-on.png"));
}

TEST_F(Dropping, TheViewDroppedOnClosingDuringTheCopy)
{
    MyCustomPlot* from = driveView();
    const QPointer<MyDockWidget> dock = from->getDock();
    // Closed as soon as events are let through after the new view was made.
    const QMetaObject::Connection closing =
        QObject::connect(controller, &Controller::dockAdded, controller, [dock] {
            QMetaObject::invokeMethod(
                dock, [dock] { dock->close(); }, Qt::QueuedConnection);
        });
    const QString file = write(QStringLiteral("other.csv"), "t,A\n0,1\n1,2\n");
    expectBusyDialog();
    controller->dockDropped(from, file);
    QObject::disconnect(closing);
    settle();

    EXPECT_TRUE(dock.isNull());
    ASSERT_EQ(controller->getSources().size(), 2u);
    ASSERT_FALSE(controller->getPlots().empty());
    MyCustomPlot* made = lastPlot();
    EXPECT_EQ(made->getDock()->windowTitle(), QStringLiteral("other.csv"));
    EXPECT_TRUE(shown(made).isEmpty());
}

TEST_F(Dropping, CraftedVirtualFilesStayInTheTemporaryFolder)
{
    MyCustomPlot* plot = driveView();
    const QString temp = Locations::temp();
    ASSERT_FALSE(temp.isEmpty());
    QDir(temp).removeRecursively();
    const QString zip = path(QStringLiteral("export.zip"));
    ASSERT_TRUE(writeZip(zip, { { QStringLiteral("Scopelix.txt"), "t,Torque\n0,4\n1,5\n" } }));
    QFile zipFile(zip);
    ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = zipFile.readAll();
    const QByteArray longName = QByteArray(256, 'n') + ".csv";
    const QStringList scratchBefore = filesBelow(dir.path());
    const QString cwd = QDir::currentPath();
    const QStringList cwdBefore = QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    struct Case
    {
        const char* name;
        QByteArray fileName;
        QByteArray contents;
        // The source it opens ("" none), and what the temporary folder holds afterwards.
        QString opened;
        QStringList stored;
    };
    const Case cases[] = {
        { "folders_taken_off", "../../x.zyvscopelix", zipBytes, QStringLiteral("x.zyvscopelix"),
            { QStringLiteral("x.zyvscopelix") } },
        { "drive_letter_and_backslashes", "C:\\a\\b.zyvscopelix", zipBytes,
            QStringLiteral("b.zyvscopelix"), { QStringLiteral("b.zyvscopelix") } },
        { "name_of_260_bytes_without_terminator", longName, "t,v\n0,1\n",
            QString::fromLatin1(longName), {} },
        { "empty_name", "", "t,v\n0,1\n", QString(), {} },
        { "native_trace_without_bytes", "empty.pad", "", QString(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.opened.isEmpty())
            expectBusyDialog();
        const std::size_t sources = controller->getSources().size();
        EXPECT_TRUE(dropOn(plot, virtualFiles({ c.fileName }, { c.contents })));
        if (c.opened.isEmpty()) {
            EXPECT_EQ(controller->getSources().size(), sources);
        } else {
            ASSERT_EQ(controller->getSources().size(), sources + 1);
            EXPECT_EQ(controller->getSources().back()->getName(), c.opened);
            controller->closeSource(c.opened);
        }
        EXPECT_EQ(filesBelow(temp), c.stored);
        QDir(temp).removeRecursively();
        scriptedDialogs().verifyAndReset();
    }

    // The slot itself reduces a name to a plain file name, and refuses one that is none.
    for (const char* name : { "..", "sub/..", "" }) {
        SCOPED_TRACE(name);
        controller->dockDropped(plot, zipBytes, QString::fromLatin1(name));
        EXPECT_EQ(controller->getSources().size(), 1u);
    }
    expectBusyDialog();
    controller->dockDropped(plot, zipBytes, QStringLiteral("../up.zyvscopelix"));
    EXPECT_EQ(filesBelow(temp), QStringList { QStringLiteral("up.zyvscopelix") });
    controller->closeSource(QStringLiteral("up.zyvscopelix"));

    // A channel selection whose formula would run a command: refused, nothing runs.
    const QStringList before = shown(plot);
    const QByteArray hostile = "[YAXIS]\nYAxis1=__import__('os').system('touch p')\n";
    EXPECT_TRUE(dropOn(plot, virtualFiles({ "evil.chs" }, { hostile })));
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(plot->getIOs())) {
        if (!before.contains(channel->getName())) {
            EXPECT_FALSE(channel->isValid()) << channel->getName().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(cwd).filePath(QStringLiteral("p"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(temp).filePath(QStringLiteral("p"))));

    // A folder where the file would go: "File Error", nothing opened.
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("taken.zyvscopelix")));
    recorder->clear();
    EXPECT_TRUE(dropOn(plot, virtualFiles({ "taken.zyvscopelix" }, { zipBytes })));
    const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("errorMessage(File Error,")))
        << errors.first().toStdString();
    EXPECT_EQ(controller->getSources().size(), 1u);
    QDir(temp).removeRecursively();

    // Nothing was written outside the temporary folder.
    EXPECT_EQ(filesBelow(dir.path()), scratchBefore);
    EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
}

namespace {

class Pasting : public Dropping
{
protected:
    // Every case sets the clipboard; the next case finds it as this one did.
    const ClipboardKeeper keeper;

    static void clipboardText(const QString& text) { QApplication::clipboard()->setText(text); }
    static void clipboardUrls(const QList<QUrl>& urls)
    {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QApplication::clipboard()->setMimeData(data);
    }

    DataSource* clipboardSource() const
    {
        for (DataSource* source : controller->getSources()) {
            if (source->getName() == QLatin1String("Clipboard"))
                return source;
        }
        return nullptr;
    }

    int clipboardSources() const
    {
        int count = 0;
        for (DataSource* source : controller->getSources())
            count += source->getName() == QLatin1String("Clipboard");
        return count;
    }

    // Pastes, and gives what the user was told: each critical log line ("critical: <text>"), then
    // each error box.
    QStringList pasteAndHear()
    {
        recorder->clear();
        QStringList said;
        {
            MessageCapture log;
            controller->paste();
            settle();
            for (const QString& text : log.all()) {
                const QString exactly =
                    QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
                if (log.count(QtCriticalMsg, exactly) > 0)
                    said << QStringLiteral("critical: ") + text;
            }
        }
        return said + recorder->of(QStringLiteral("errorMessage"));
    }

    void answerInUse(QMessageBox::StandardButton answer)
    {
        scriptedDialogs().answerMessage(QStringLiteral("^Clipboard already in use$"),
            ScriptedDialogs::exactly(
                QStringLiteral("A Clipboard is already open.\nDo you want to replace it?")),
            answer);
    }
};

} // namespace

TEST_F(Pasting, TextTwiceReplacesTheClipboardSourceAfterYes)
{
    clipboardText(QStringLiteral("t,v\n0,1\n1,2\n"));
    controller->paste();
    const QPointer<DataSource> first = clipboardSource();
    ASSERT_TRUE(first);
    EXPECT_EQ(found(first->getIO(QStringLiteral("v")), "IO v")->getArray(), (std::vector<double> { 1, 2 }));
    ASSERT_EQ(controller->getPlots().size(), 1u);
    const QPointer<MyDockWidget> firstView = lastPlot()->getDock();
    EXPECT_EQ(firstView->windowTitle(), QStringLiteral("Clipboard"));

    // No: nothing read, the first source stays.
    clipboardText(QStringLiteral("t,w\n0,5\n"));
    answerInUse(QMessageBox::No);
    controller->paste();
    EXPECT_EQ(clipboardSource(), first.data());
    EXPECT_FALSE(clipboardSource()->getIO(QStringLiteral("w")));
    EXPECT_EQ(scriptedDialogs().requests().back().parent, area);

    // Yes: the first source goes with its view, the new one comes with a view of its own.
    answerInUse(QMessageBox::Yes);
    controller->paste();
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstView.isNull() || !area->toolWindows().contains(firstView.data()));
    EXPECT_EQ(clipboardSources(), 1);
    ASSERT_TRUE(clipboardSource());
    ASSERT_TRUE(clipboardSource()->getIO(QStringLiteral("w")));
    EXPECT_EQ(lastPlot()->getDataSource(), clipboardSource());
    EXPECT_TRUE(area->toolWindows().contains(lastPlot()->getDock()));
}

TEST_F(Pasting, TextThatCannotBeReadAddsNothingAndKeepsTheClipboardSource)
{
    // Each paste says once why (the reader at critical level, or the controller's error) and adds
    // no source, no view and no undo step; a "Clipboard" source already open stays as it was,
    // also when the user agreed to replace it.
    const struct
    {
        const char* name;
        std::function<void()> put;
        QString said; // the one report: a critical message, or an error signal
    } cases[] = {
        // What a session's clipboard offers before anything was copied.
        { "an empty clipboard", [] { QApplication::clipboard()->setMimeData(new QMimeData); },
            QStringLiteral("critical: No CSV Header") },
        { "a picture only",
            [] {
                auto* data = new QMimeData;
                data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
                QApplication::clipboard()->setMimeData(data);
            },
            QStringLiteral("critical: No CSV Header") },
        { "a column name the reader refuses",
            [] { clipboardText(QString(5000, QLatin1Char('n')) + QStringLiteral("\n1\n2\n")); },
            QStringLiteral("critical: Read error: stream: the name of column 1 has 5000 bytes, "
                           "more than the 4094 a column name may have") },
        { "a header without samples", [] { clipboardText(QStringLiteral("t,v\n")); },
            QStringLiteral("errorMessage(Paste Error,The clipboard text holds no samples)") },
    };
    for (const bool inUse : { false, true }) {
        QPointer<DataSource> first;
        std::vector<double> firstSamples;
        if (inUse) {
            clipboardText(QStringLiteral("t,v\n0,1\n1,2\n"));
            controller->paste();
            first = clipboardSource();
            ASSERT_TRUE(first);
            firstSamples = found(first->getIO(QStringLiteral("v")), "IO v")->getArray();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inUse ? ", a clipboard source open" : ""));
            c.put();
            if (inUse)
                answerInUse(QMessageBox::Yes);
            const std::size_t sources = controller->getSources().size();
            const std::size_t plots = controller->getPlots().size();
            const int views = area->toolWindows().size();
            const int rows = treeModel->rowCount();
            const int steps = stack()->count();
            const QString undoText = stack()->undoText();
            EXPECT_EQ(pasteAndHear(), QStringList { c.said });
            EXPECT_EQ(scriptedDialogs().pending(), 0);
            EXPECT_EQ(controller->getSources().size(), sources);
            EXPECT_EQ(controller->getPlots().size(), plots);
            EXPECT_EQ(area->toolWindows().size(), views);
            EXPECT_EQ(treeModel->rowCount(), rows);
            EXPECT_EQ(stack()->count(), steps);
            EXPECT_EQ(stack()->undoText(), undoText);
            EXPECT_EQ(clipboardSource(), first.data());
            if (inUse) {
                ASSERT_TRUE(first);
                EXPECT_EQ(
                    found(first->getIO(QStringLiteral("v")), "IO v")->getArray(), firstSamples);
                EXPECT_EQ(lastPlot()->getDataSource(), first.data());
            }
        }
    }
}

// Pasted text read in part keeps the rows read and says why; pasted text whose values were read
// as 0 says so. Either way the source opens with its view.
TEST_F(Pasting, TextReadInPartOrChangedIsSaid)
{
    const struct
    {
        const char* name;
        QString text;
        std::vector<double> time;
        QStringList said;
    } cases[] = {
        { "a row too short", QStringLiteral("t,a,b\n0,1,2\n1,2\n2,3,4\n"), { 0 },
            { QStringLiteral("errorMessage(Read Error,Clipboard:\nLine 3: the row has 2 fields, "
                             "the header 3; the first row was read)") } },
        { "a value that is no number", QStringLiteral("t,a\n0,x\n1,2\n"), { 0, 1 },
            { QStringLiteral("critical: Clipboard:\n1 value is no number and was read as 0, the "
                             "first at line 2, column \"a\"") } },
        { "read whole", QStringLiteral("t,a\n0,1\n"), { 0 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboardText(c.text);
        if (clipboardSource())
            answerInUse(QMessageBox::Yes);
        EXPECT_EQ(pasteAndHear(), c.said);
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        ASSERT_TRUE(clipboardSource());
        EXPECT_EQ(found(clipboardSource()->getT(), "time IO")->getArray(), c.time);
        EXPECT_EQ(lastPlot()->getDataSource(), clipboardSource());
    }
}

TEST_F(Pasting, FileListsOpenSourcesAndAskForUnknownSuffixes)
{
    const QString pad = write(QStringLiteral("trace.pad"), nativeTrace());
    const QString gz = write(QStringLiteral("table.csv.gz"), "t,g\n0,3\n1,4\n");
    const QString question =
        QStringLiteral(" does not have an supported Format.\nSupported formats are .pad .dat .csv "
                       ".txt .chs\nContinue?");

    // No stops before the unknown file; the native trace before it is open.
    clipboardUrls({ QUrl::fromLocalFile(pad), QUrl::fromLocalFile(gz) });
    expectBusyDialog();
    scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
        ScriptedDialogs::exactly(QStringLiteral("table.csv.gz") + question), QMessageBox::No);
    controller->paste();
    ASSERT_EQ(controller->getSources().size(), 1u);
    EXPECT_EQ(controller->getSources().front()->getName(), QStringLiteral("trace.pad"));
    EXPECT_EQ(scriptedDialogs().requests().back().icon, QMessageBox::Warning);
    EXPECT_EQ(scriptedDialogs().requests().back().parent, area);
    controller->closeSource(QStringLiteral("trace.pad"));

    // Yes opens it as text, with a first view; web addresses are skipped.
    clipboardUrls({ QUrl(QStringLiteral("https://example.com/a.csv")), QUrl::fromLocalFile(gz) });
    scriptedDialogs().answerMessage(QStringLiteral("^Unsupported Format$"),
        ScriptedDialogs::exactly(QStringLiteral("table.csv.gz") + question), QMessageBox::Yes);
    expectBusyDialog();
    controller->paste();
    ASSERT_EQ(controller->getSources().size(), 1u);
    DataSource* text = controller->getSources().front();
    ASSERT_TRUE(text->getIO(QStringLiteral("g")));
    EXPECT_EQ(text->getIO(QStringLiteral("g"))->getArray(), (std::vector<double> { 3, 4 }));
    EXPECT_EQ(lastPlot()->getDataSource(), text);

    // Only web addresses: nothing.
    clipboardUrls({ QUrl(QStringLiteral("https://example.com/b.pad")) });
    controller->paste();
    EXPECT_EQ(controller->getSources().size(), 1u);
}

TEST_F(Pasting, AChannelSelectionFileMakesANewViewOfTheSelectedViewsSource)
{
    MyCustomPlot* shows = driveView();
    add(shows, channelOf(drive, QStringLiteral("B")));
    const QString file =
        write(QStringLiteral("pasted.chs"), controller->generateChs(shows).toUtf8());
    controller->dockSelected(shows->getDock());
    clipboardUrls({ QUrl::fromLocalFile(file) });
    controller->paste();
    ASSERT_EQ(controller->getPlots().size(), 2u);
    MyCustomPlot* made = lastPlot();
    EXPECT_EQ(made->getDataSource(), drive);
    EXPECT_EQ(shown(made), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    EXPECT_EQ(controller->getSources().size(), 1u);
}

// A file manager's copy carries a file's name as its bytes, percent-encoded ("d%D6l.csv"). A
// name whose bytes the system's encoding does not give back is refused as the command line
// refuses it, its bytes shown escaped; the file the decoded name would name (U+FFFD's bytes in
// place of the byte) is not opened in its place. A name in the encoding opens.
TEST_F(Pasting, ANameTheSystemsEncodingDoesNotHoldIsRefused)
{
    const QByteArray latin1 = "d\xd6l.csv";
    if (QFile::encodeName(QFile::decodeName(latin1)) == latin1)
        GTEST_SKIP() << "the system's encoding holds the byte 0xd6: run in a UTF-8 locale";
    // The name, the one the decoded name would give (U+FFFD's bytes in place of the byte) and
    // one the encoding holds.
    const FilesNamedByBytes files(
        dir.path(), { latin1, "d\xef\xbf\xbdl.csv", "d\xc3\xa4l.csv" }, "t,a\n0,1\n1,2\n");
    ASSERT_TRUE(files.written());
    const QString address = QString::fromLatin1(QUrl::fromLocalFile(dir.path()).toEncoded());
    const struct
    {
        const char* name;
        const char* file;
        QStringList errors;
        QStringList sources;
    } rows[] = {
        { "a byte the encoding does not hold", "d%D6l.csv",
            { QStringLiteral("errorMessage(File Error,Open %1/d\\xd6l.csv failed: the name is not "
                             "valid in the system's encoding)")
                    .arg(dir.path()) },
            {} },
        { "an umlaut in the encoding", "d%C3%A4l.csv", {}, { QStringLiteral("d\u00e4l.csv") } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = QUrl::fromEncoded(address.toLatin1() + '/' + row.file);
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        clipboardUrls({ url });
        if (!row.sources.isEmpty())
            expectBusyDialog();
        recorder->clear();
        controller->paste();
        EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")), row.errors);
        QStringList sources;
        for (DataSource* source : controller->getSources())
            sources << source->getName();
        EXPECT_EQ(sources, row.sources);
        for (const QString& source : sources)
            controller->closeSource(source);
    }
}
