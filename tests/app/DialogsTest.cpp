// The dialog seam: what the batch form answers and writes, what the production form puts in
// front of the user (driven from a zero timer inside its modal loop), and the scripted form the
// tests rely on.

#include "AppTestSupport.h"
#include "Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// What the process writes to its standard error stream while one lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Flushes first so that anything stdio still holds for stderr goes to the real stream, not
        // into the capture. Then it keeps a duplicate of descriptor 2 and points descriptor 2 at
        // an anonymous temporary file, so stdio writes and raw writes to fd 2 both land in that
        // file.
        std::fflush(stderr);
        mFile = std::tmpfile();
        mSaved = dup(2);
        dup2(fileno(mFile), 2);
    }
    // Restores before closing, so fd 2 never refers to a closed file. If text() already restored,
    // restore returns at once because mSaved is -1.
    ~StderrCapture()
    {
        restore();
        std::fclose(mFile);
    }
    // Ends the capture at the first call: after restore, new output goes to the real stream again.
    // A later call rereads the same file from its start and gets the same bytes.
    QByteArray text()
    {
        restore();
        // Writing left the position at the end; without the rewind fread would return nothing.
        std::rewind(mFile);
        QByteArray bytes;
        char buffer[4096];
        size_t n = 0;
        // Reads 4096-byte chunks until fread returns 0, at end of file or on a read error.
        while ((n = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0)
            bytes.append(buffer, int(n));
        return bytes;
    }

private:
    // A negative mSaved marks a capture already ended, so text() and the destructor may both call
    // this.
    void restore()
    {
        if (mSaved < 0)
            return;
        // Pushes out what stdio still buffers for stderr while fd 2 is still the file; otherwise
        // the tail would reach the real stream later.
        std::fflush(stderr);
        dup2(mSaved, 2);
        close(mSaved);
        mSaved = -1;
    }

    FILE* mFile = nullptr;
    int mSaved = -1;
};

// Runs check on the modal widget the production form shows, once its loop runs; a dialog the
// check left open (a failed assertion) is rejected, so that the loop always ends.
void whenModal(std::function<void(QWidget*)> check)
{
    // A zero timer only fires once an event loop runs. The production form's exec starts a nested
    // modal loop, so the lambda runs inside it with the dialog already shown. It must therefore be
    // queued before the call that shows the dialog.
    QTimer::singleShot(0, [check = std::move(check)] {
        // The QPointer turns null if the check's action deletes the widget, so the visibility test
        // below never touches a destroyed dialog.
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        // ASSERT in a lambda returns from the lambda alone, not from the test that queued it.
        ASSERT_NE(modal, nullptr);
        check(modal);
        // A check whose assertion failed returns early with the dialog still up. Rejecting it here
        // lets exec return, so the test finishes instead of blocking in the modal loop.
        if (auto* dialog = qobject_cast<QDialog*>(modal.data()); dialog && dialog->isVisible()) {
            ADD_FAILURE() << "The dialog was left open";
            dialog->reject();
        }
    });
}

// Types a file name into the dialog's name field (selectFile leaves a focused field alone).
void typeFileName(QFileDialog* dialog, const QString& name)
{
    // Found by object name among the dialog's children. If it is missing, ASSERT_NE ends only this
    // helper; the caller's dialog stays open and whenModal rejects it.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
}

} // namespace

TEST(BatchDialogs, RefuseWriteOneLineAndShowNothing)
{
    // One set of offered buttons and the answer the batch form must give for it.
    struct Case
    {
        const char* name;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    };
    // The answers, traced: Yes|No gives No, Ok|No gives No, Ok|Cancel gives Cancel,
    // Abort|Retry|Ignore gives Abort, Ok alone gives Ok, and Yes alone, with no refusing button
    // offered, gives NoButton.
    const std::vector<Case> cases = {
        { "yes or no", QMessageBox::Yes | QMessageBox::No, QMessageBox::No },
        { "ok or no", QMessageBox::Ok | QMessageBox::No, QMessageBox::No },
        { "ok or cancel", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel },
        { "abort, retry, ignore", QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
            QMessageBox::Abort },
        { "a plain message", QMessageBox::Ok, QMessageBox::Ok },
        { "only yes", QMessageBox::Yes, QMessageBox::NoButton },
    };
    BatchDialogs batch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log and capture in each case, so each count and text covers exactly one call.
        MessageLog log;
        StderrCapture err;
        EXPECT_EQ(batch.question(nullptr, QStringLiteral("Add 11 I/Os"),
                      QStringLiteral("Do you really want to add 11 I/Os"), c.buttons),
            c.answer);
        // The line is the title, a colon and a blank, then the text and one newline; text() ends
        // the capture before the comparison.
        EXPECT_EQ(err.text(), QByteArray("Add 11 I/Os: Do you really want to add 11 I/Os\n"));
        // The same line also reaches the Qt message log, exactly once, at warning level.
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Add 11 I/Os: Do you really want")), 1);
        EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);
    }

    // Rich text comes out as plain text; line breaks and the informative text stay on one line.
    Dialogs::Message rich;
    // Expected line below: the tags are gone, the break becomes a blank, the link keeps only its
    // text, and the informative text follows after one blank.
    rich.title = QStringLiteral("Snapshot saved");
    rich.text = QStringLiteral("Snapshot saved to<br><a href=\"/tmp/s\">/tmp/s/a.csv</a>");
    rich.textFormat = Qt::RichText;
    rich.informativeText = QStringLiteral("More");
    MessageLog log;
    StderrCapture err;
    batch.message(nullptr, rich);
    EXPECT_EQ(err.text(), QByteArray("Snapshot saved: Snapshot saved to /tmp/s/a.csv More\n"));

    // Preset to a known value to prove that a refused openFile leaves the selected-filter
    // out-parameter untouched.
    QString filter = QStringLiteral("kept");
    EXPECT_TRUE(batch
                    .openFile(nullptr, QStringLiteral("Open File"), QString(),
                        QStringLiteral("*.pad"), &filter)
                    .isEmpty());
    EXPECT_EQ(filter, QStringLiteral("kept"));
    // Each file chooser returns nothing. saveFiles also reports not accepted, and color returns an
    // invalid QColor.
    EXPECT_TRUE(batch.openFiles(nullptr, QString(), QString(), QString()).isEmpty());
    EXPECT_TRUE(batch.saveFile(nullptr, QString(), QString(), QString()).isEmpty());
    const Dialogs::FileChoice choice = batch.saveFiles(nullptr, QString(), QString(), QString());
    EXPECT_FALSE(choice.accepted);
    EXPECT_TRUE(choice.files.isEmpty());
    EXPECT_FALSE(batch.color(nullptr, Qt::red).isValid());

    // exec refuses without showing the dialog and without emitting finished, so handlers connected
    // to finished never run in a batch run.
    QDialog dialog;
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    EXPECT_EQ(batch.exec(&dialog), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(finished);

    // popup shows nothing and exec chooses no action, so no menu action can trigger.
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    batch.popup(&menu, QPoint(10, 10));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(batch.exec(&menu, QPoint(10, 10)), nullptr);
}

// A batch run's line shows every control character that reached it escaped, in the line on
// stderr and in the log alike; the line breaks of a box's own layout become blanks.
TEST(BatchDialogs, LinesShowControlCharactersEscaped)
{
    BatchDialogs batch;
    // say makes one call to the batch form; line is the exact stderr output without its trailing
    // newline.
    struct Case
    {
        const char* name;
        std::function<void()> say;
        QByteArray line;
    };
    const std::vector<Case> cases = {
        { "a failure line",
            [&batch] {
                // Expected: each control character, including U+0085 beyond ASCII, appears as a
                // backslash, an x and two hex digits, while the printable characters between them
                // are kept.
                batch.failure(QStringLiteral("Open a\x1b]0;title\x07\x0b\x0c\u0085.pad failed"));
            },
            "Open a\\x1b]0;title\\x07\\x0b\\x0c\\x85.pad failed" },
        { "a box",
            [&batch] {
                // The newline between "chs:" and "broken" becomes a blank, but the DEL character
                // at the end is escaped. This keeps the box's own breaks apart from control
                // characters in the data.
                batch.critical(nullptr, QStringLiteral("File Error"),
                    QStringLiteral("x\x1b[2J.chs:\nbroken\x7f"), QMessageBox::Ok);
            },
            "File Error: x\\x1b[2J.chs: broken\\x7f" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        StderrCapture err;
        c.say();
        EXPECT_EQ(err.text(), c.line + '\n');
        // The expected bytes are regex-escaped and anchored at both ends, so the backslashes in
        // the log line are compared literally and the whole line must match, exactly once.
        EXPECT_EQ(log.count(QtWarningMsg,
                      QLatin1Char('^') + QRegularExpression::escape(QString::fromLatin1(c.line))
                          + QLatin1Char('$')),
            1);
    }
}

TEST(ProductionDialogs, MessageBoxShowsWhatTheCallerAsked)
{
    ProductionDialogs production;
    QWidget parent;
    Dialogs::Message message;
    message.icon = QMessageBox::Warning;
    message.title = QStringLiteral("Unsupported Format");
    message.text = QStringLiteral("x.gz does not have an supported Format.");
    message.informativeText = QStringLiteral("Continue?");
    message.buttons = QMessageBox::Yes | QMessageBox::No;
    message.defaultButton = QMessageBox::No;
    // Queued before production.message, whose exec blocks in the modal loop where this check then
    // runs.
    whenModal([&parent](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &parent);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Unsupported Format"));
        EXPECT_EQ(box->text(), QStringLiteral("x.gz does not have an supported Format."));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Continue?"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // Compares button pointers: the default must be the very No button the box created.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        // Clicking Yes closes the box, and message returns the clicked standard button.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(production.message(&parent, message), QMessageBox::Yes);

    // No parent at all: a box of its own.
    message.defaultButton = QMessageBox::NoButton;
    whenModal([](QWidget* modal) {
        EXPECT_EQ(modal->parentWidget(), nullptr);
        // Clicking No makes message return No.
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(production.message(nullptr, message), QMessageBox::No);
}

TEST(ProductionDialogs, FileDialogIsQtsOwnAndMatchesAnyCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two of the three names end in dbc in different cases; only a filter that ignores case lists
    // both.
    for (const char* name : { "X.DBC", "y.dbc", "z.txt" }) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ProductionDialogs production;
    whenModal([&dir](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The QFileSystemModel and the name field looked up below are children of Qt's own dialog.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open DBC"));
        EXPECT_EQ(dialog->nameFilters(), QStringList { QStringLiteral("DBC (*.dbc)") });
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The names the dialog lists in the folder, once the model has read it.
        const auto listed = [model, &dir] {
            const QModelIndex folder = model->index(dir.path());
            QStringList names;
            for (int row = 0; row < model->rowCount(folder); ++row)
                names << model->index(row, 0, folder).data().toString();
            names.sort();
            return names;
        };
        // Waits up to 10000 ms for two entries. X.DBC and y.dbc pass "*.dbc" whatever their case;
        // z.txt does not.
        EXPECT_TRUE(QTest::qWaitFor([&listed] { return listed().size() == 2; }, 10000));
        EXPECT_EQ(listed(), (QStringList { QStringLiteral("X.DBC"), QStringLiteral("y.dbc") }));
        typeFileName(dialog, QStringLiteral("X.DBC"));
        // Called through QDialog, whose accept is public. Being virtual, it runs the file dialog's
        // own accept, which turns the typed name into the selected file.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(production.openFile(
                  nullptr, QStringLiteral("Open DBC"), dir.path(), QStringLiteral("DBC (*.dbc)")),
        dir.filePath(QStringLiteral("X.DBC")));

    // The modal save dialog: files and the filter chosen.
    whenModal([&dir](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // A save dialog that takes names of files that do not exist yet, such as out.csv.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The filters arrive as one string separated by ";;"; picking the second one here is what
        // choice.filter must report.
        dialog->selectNameFilter(QStringLiteral("CSV Excel (*.csv)"));
        typeFileName(dialog, QStringLiteral("out.csv"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const Dialogs::FileChoice choice = production.saveFiles(nullptr, QStringLiteral("Save File"),
        dir.path(), QStringLiteral("Q7 Scopelix Files (*.pad *.dat);;CSV Excel (*.csv)"));
    EXPECT_TRUE(choice.accepted);
    // The typed relative name comes back resolved against the starting folder.
    EXPECT_EQ(choice.files, QStringList { dir.filePath(QStringLiteral("out.csv")) });
    EXPECT_EQ(choice.filter, QStringLiteral("CSV Excel (*.csv)"));
}

TEST(ProductionDialogs, ColourAndOwnDialogs)
{
    ProductionDialogs production;
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
        // The initial colour passed to color is what the dialog opens on.
        EXPECT_EQ(dialog->currentColor(), QColor(0, 200, 0));
        dialog->setCurrentColor(QColor(12, 34, 56));
        // Accepting returns the dialog's current colour, the one set just above.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(
        production.color(nullptr, QColor(0, 200, 0), QStringLiteral("Colour")), QColor(12, 34, 56));

    QDialog own;
    whenModal([&own](QWidget* modal) {
        EXPECT_EQ(modal, &own);
        // exec runs this dialog's own modal loop and returns the result code given to done
        // unchanged, not only Accepted or Rejected.
        own.done(7);
    });
    EXPECT_EQ(production.exec(&own), 7);
}

TEST(ScriptedDialogs, AnswersInOrderRecordsAndRefusesTheUnscripted)
{
    ScriptedDialogs script;
    // Queued answers are used in order by the calls that match them; the anchors show the title
    // argument is a pattern.
    script.answerMessage(QStringLiteral("^Add 11 I/Os$"),
        ScriptedDialogs::exactly(QStringLiteral("Do you really want to add 11 I/Os")),
        QMessageBox::Yes);
    script.answerSaveFiles(QStringLiteral("Save File"), { QStringLiteral("/x/a.csv") },
        QStringLiteral("CSV Excel (*.csv)"));
    QWidget parent;
    // question without a buttons argument; the recorded request shows it as a Question box.
    EXPECT_EQ(script.question(&parent, QStringLiteral("Add 11 I/Os"),
                  QStringLiteral("Do you really want to add 11 I/Os")),
        QMessageBox::Yes);
    const Dialogs::FileChoice choice = script.saveFiles(nullptr, QStringLiteral("Save File"),
        QStringLiteral("/x"), QStringLiteral("CSV Excel (*.csv)"));
    EXPECT_TRUE(choice.accepted);
    EXPECT_EQ(choice.filter, QStringLiteral("CSV Excel (*.csv)"));
    // Both queued answers were used, so nothing is left pending.
    EXPECT_EQ(script.pending(), 0);
    // Every call is recorded in order with what it was given, such as its parent or starting
    // folder.
    ASSERT_EQ(script.requests().size(), 2u);
    EXPECT_EQ(script.requests()[0].parent, &parent);
    EXPECT_EQ(script.requests()[0].icon, QMessageBox::Question);
    EXPECT_EQ(script.requests()[1].directory, QStringLiteral("/x"));

    // Unscripted, and not what comes next: the test fails, the answer refuses.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(
            script.question(nullptr, QStringLiteral("t"), QStringLiteral("x")), QMessageBox::No),
        "Unscripted message box");
    // Queued for title "Other", so the "t" box below does not match. It fails as unexpected and
    // returns Cancel, the refusal among Ok|Cancel.
    script.answerMessage(QStringLiteral("Other"), QString(), QMessageBox::Yes);
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(script.warning(nullptr, QStringLiteral("t"), QStringLiteral("x"),
                      QMessageBox::Ok | QMessageBox::Cancel),
            QMessageBox::Cancel),
        "Unexpected message box");
    // The unused "Other" answer is reported as never having come, and reset drops it, so pending
    // falls to 0.
    EXPECT_NONFATAL_FAILURE(script.verifyAndReset(), "never came");
    EXPECT_EQ(script.pending(), 0);
}

TEST(ScriptedDialogs, DrivesDialogsAndHandsMenusOver)
{
    ScriptedDialogs script;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Select DBC"));
    // Owned by the dialog. Ok gets an object name so that pressButton can find it.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Matched by window title and class name pattern; the function acts on the dialog and returns
    // the result that exec reports.
    script.driveExec(
        QStringLiteral("^Select DBC$"), QStringLiteral("^QDialog$"), [](QDialog& shown) {
            return ScriptedDialogs::pressButton(shown, QStringLiteral("okButton"));
        });
    // A fixed result with nothing shown; the second exec below returns this 5.
    script.answerExec(QString(), QStringLiteral("QDialog"), 5);
    EXPECT_EQ(script.exec(&dialog), int(QDialog::Accepted));
    EXPECT_EQ(script.exec(&dialog), 5);

    QMenu menu(QStringLiteral("src_Speed"));
    QAction* remove = menu.addAction(QStringLiteral("&Delete"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Copy"));
    int triggered = 0;
    QObject::connect(remove, &QAction::triggered, [&triggered] { ++triggered; });
    // The menu is described by its action texts, one per line, with the mnemonic ampersand dropped
    // and the separator written as "-".
    script.answerPopup(QStringLiteral("src_Speed"),
        ScriptedDialogs::exactly(QStringLiteral("Delete\n-\nCopy")),
        [](QMenu& shown) { ScriptedDialogs::action(shown, QStringLiteral("Delete"))->trigger(); });
    script.answerMenu(QString(), QString(),
        [](QMenu& shown) { return ScriptedDialogs::action(shown, QStringLiteral("Copy")); });
    script.popup(&menu, QPoint(3, 4));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(script.lastMenu(), &menu);
    // The exec answer returns the action it chose, here Copy.
    EXPECT_EQ(script.exec(&menu, QPoint())->text(), QStringLiteral("Copy"));
    // Index 2 is the popup, since the two dialog exec calls were recorded as 0 and 1.
    EXPECT_EQ(script.requests()[2].position, QPoint(3, 4));
    EXPECT_EQ(script.pending(), 0);
}
