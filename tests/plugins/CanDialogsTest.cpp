// The CAN plug-in's three dialogs and their models: the DBC file list, the signal selection tree
// and the trace statistic.

#include "PluginTestSupport.h"

#include "CanConversionSupport.h"
#include "DBCReaderLib.h"
#include "Dialog_DBC.h"
#include "Dialog_DBC_TreeModel.h"
#include "Dialog_DBC_TreeModel_TreeItem.h"
#include "Dialog_SelectDBC.h"
#include "Dialog_Statistic.h"
#include "Dialog_Statistic_TableModel.h"
#include "FileStatistic.h"
#include "MessageCapture.h"

#include "can_dbc_loader/DbcLoader.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeView>

#include <list>
#include <memory>

using plugintest::ScriptedScope;
using Kind = ScriptedDialogs::Kind;

namespace {

// Looks up the dialog's QDialogButtonBox named "buttonBox" and returns its Ok button, so a dialog
// must hold that box for the call to work.
QPushButton* okButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Ok);
}

// Collects the texts of the "listWidgetDBCs" rows in row order, so the tests can compare what the
// list shows with what ostrGetDbcFileNames returns.
QStringList listed(QDialog& dialog)
{
    QStringList texts;
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidgetDBCs"));
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// An empty path removes the "path" key rather than storing an empty value, which is the state the
// last row of ProposesTheDbcFileOfTheLastOpenedFile checks.
void setLastPath(const QString& path)
{
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2"));
    if (path.isEmpty())
        settings.remove(QStringLiteral("path"));
    else
        settings.setValue(QStringLiteral("path"), path);
}

// Each test gets a fresh Dialog_SelectDBC under the host window, and TearDown clears the stored
// last path so it cannot leak into later tests.
class SelectDbc : public ::testing::Test
{
protected:
    void SetUp() override { plugintest::hostWindow(); }
    void TearDown() override { setLastPath(QString()); }

    // Presses "Add..." with the file dialog answering files.
    void add(const QStringList& files)
    {
        // The file dialog answer has to be queued before the button is pressed, and it matches
        // only a title of exactly "Open DBC".
        dialogs.answerOpenFiles(ScriptedDialogs::exactly(QStringLiteral("Open DBC")), files);
        ScriptedDialogs::pressButton(dialog, QStringLiteral("pushButtonAdd"));
    }

    // Declared before dialog, so the scripted scope is built before the dialog and destroyed after
    // it.
    ScriptedScope dialogs;
    Dialog_SelectDBC dialog;
};

} // namespace

// The proposal keeps the folder of the last opened file and replaces every suffix of its file name
// with ".dbc": "x.tar.csv" gives "/d/x.dbc", while the dot in the folder "my.data" stays. With no
// stored path, the Documents folder plus ".dbc" is proposed.
TEST_F(SelectDbc, ProposesTheDbcFileOfTheLastOpenedFile)
{
    // value(0) gives an empty string if the platform reports no Documents location.
    const QString documents =
        QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    const struct
    {
        const char* path;
        QString proposal;
    } rows[] = {
        { "/d/logs/run1.mf4", QStringLiteral("/d/logs/run1.dbc") },
        { "/d/x.tar.csv", QStringLiteral("/d/x.dbc") },
        { "/d/my.data/trace", QStringLiteral("/d/my.data/trace.dbc") },
        { "", documents + QStringLiteral(".dbc") },
    };
    // Each pass adds one request, so back() is always the file dialog of this row.
    for (const auto& row : rows) {
        setLastPath(QString::fromLatin1(row.path));
        add({ QStringLiteral("/x/a.dbc") });
        // Guards back(), which would be undefined on an empty request list.
        ASSERT_FALSE(dialogs.requests().empty());
        const ScriptedDialogs::Request& request = dialogs.requests().back();
        EXPECT_EQ(request.kind, Kind::OpenFiles);
        EXPECT_EQ(request.directory, row.proposal) << row.path;
        EXPECT_EQ(request.text, QStringLiteral("CAN DBC File (*.dbc)"));
        // The file dialog is expected to open without a parent widget.
        EXPECT_FALSE(request.hadParent);
    }
}

// Adding a,b and then c,a shows that a duplicate is dropped on its second arrival, keeping the
// order a, b, c. Ok depends only on the list being non-empty.
TEST_F(SelectDbc, KeepsTheFirstOfDuplicatesAndEnablesOkOnlyWithFiles)
{
    EXPECT_FALSE(okButton(dialog)->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("pushButtonRemove"))->isEnabled());
    add({ QStringLiteral("/a.dbc"), QStringLiteral("/b.dbc") });
    add({ QStringLiteral("/c.dbc"), QStringLiteral("/a.dbc") });
    const QStringList expected = { QStringLiteral("/a.dbc"), QStringLiteral("/b.dbc"),
        QStringLiteral("/c.dbc") };
    EXPECT_EQ(dialog.ostrGetDbcFileNames(), expected);
    EXPECT_EQ(listed(dialog), expected);
    EXPECT_TRUE(okButton(dialog)->isEnabled());

    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidgetDBCs"));
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("pushButtonRemove"));
    // Removes row 0 three times, with left going 2, 1, 0. After each removal no row is current, so
    // Remove turns off until a row is chosen again, and Ok turns off only once the list is empty.
    for (int left = 2; left >= 0; --left) {
        list->setCurrentRow(0);
        EXPECT_TRUE(remove->isEnabled());
        remove->click();
        EXPECT_EQ(dialog.ostrGetDbcFileNames().size(), left);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_EQ(okButton(dialog)->isEnabled(), left > 0) << left;
    }
    // Adding a file to the emptied list turns Ok back on.
    add({ QStringLiteral("/d.dbc") });
    EXPECT_TRUE(okButton(dialog)->isEnabled());
}

TEST_F(SelectDbc, AnEmptyChoiceSaysSoAndChangesNothing)
{
    add({ QStringLiteral("/a.dbc") });
    // An empty answer from the file dialog stands for a choice of no files; the empty title
    // pattern accepts any title.
    dialogs.answerOpenFiles(QString(), QStringList());
    dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("DBC-File")),
        ScriptedDialogs::exactly(QStringLiteral("Selected DBC file-path is empty")),
        QMessageBox::Ok);
    ScriptedDialogs::pressButton(dialog, QStringLiteral("pushButtonAdd"));
    // The complaint is a critical box parented to the dialog itself, and the list keeps its
    // earlier file.
    EXPECT_EQ(dialogs.requests().back().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.requests().back().parent, &dialog);
    EXPECT_EQ(listed(dialog), QStringList({ QStringLiteral("/a.dbc") }));
}

// bDoConversion follows the last button pressed, not the dialog's result: OK sets it, Cancel
// clears it, and a rejection without a button leaves the old value.
TEST_F(SelectDbc, TheAnswerOfOkStaysAfterEscape)
{
    EXPECT_FALSE(dialog.bDoConversion());
    add({ QStringLiteral("/a.dbc") });
    dialogs.driveExec(QString(), QStringLiteral("Dialog_SelectDBC"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    // The dialog runs through Dialogs::get(), so the scripted scope answers it instead of a real
    // event loop.
    Dialogs::get().exec(&dialog);
    EXPECT_TRUE(dialog.bDoConversion());
    // Escape: the dialog is rejected without a button of its own; the flag is stale.
    dialogs.answerExec(QString(), QStringLiteral("Dialog_SelectDBC"), QDialog::Rejected);
    Dialogs::get().exec(&dialog);
    EXPECT_TRUE(dialog.bDoConversion());
    EXPECT_TRUE(okButton(dialog)->isEnabled());
    dialogs.driveExec(QString(), QStringLiteral("Dialog_SelectDBC"), [](QDialog& shown) {
        return ScriptedDialogs::pressButton(shown, QStringLiteral("Cancel"));
    });
    Dialogs::get().exec(&dialog);
    EXPECT_FALSE(dialog.bDoConversion());
}

// SelectConvert with an empty list shows the "Please select at least one DBC-File" box and leaves
// the flag false.
TEST_F(SelectDbc, OkWithoutFilesIsRefused)
{
    dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("DBC-File")),
        ScriptedDialogs::exactly(QStringLiteral("Please select at least one DBC-File")),
        QMessageBox::Ok);
    dialog.SelectConvert();
    EXPECT_FALSE(dialog.bDoConversion());
}

namespace {

using Item = Dialog_DBC_TreeModel_TreeItem;

// Two files both defining 0x100 (one message each with two signals), the second also 0x200.
class SignalSelection : public ::testing::Test
{
protected:
    // one.dbc holds 0x100 Alpha with A and B; two.dbc holds 0x100 Beta with C and 0x200 Gamma with
    // D. 0x100 is therefore enabled twice from the start.
    void SetUp() override
    {
        plugintest::hostWindow();
        dbcs.push_back(cantest::loadDbc(folder.path(), "one.dbc",
            "BU_: N\nBO_ 256 Alpha: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
            " SG_ B : 8|8@1+ (1,0) [0|0] \"\" N\n"));
        dbcs.push_back(cantest::loadDbc(folder.path(), "two.dbc",
            "BU_: N\nBO_ 256 Beta: 8 N\n SG_ C : 0|8@1+ (1,0) [0|0] \"\" N\n"
            "BO_ 512 Gamma: 8 N\n SG_ D : 0|8@1+ (1,0) [0|0] \"\" N\n"));
    }
    // The fixture owns the readers; dialog only receives a pointer to the list, so they are
    // deleted here.
    void TearDown() override
    {
        for (DBCReaderLib* reader : dbcs)
            delete reader;
    }

    // Column 1 is the check column headed "Enabled".
    QModelIndex fileIndex(int file) { return dialog.model()->index(file, 1); }
    // The message row of identifier id under file, in column 1.
    QModelIndex messageIndex(int file, unsigned id)
    {
        Dialog_DBC_TreeModel* model = dialog.model();
        const QModelIndex parent = model->index(file, 0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 1, parent);
            if (model->getItem(index)->getMessage() == id)
                return index;
        }
        ADD_FAILURE() << "no message " << id;
        return QModelIndex();
    }
    // Children hang under the column-0 sibling, so the message index is moved there before its
    // rows are walked.
    QModelIndex signalIndex(const QModelIndex& message, const char* name)
    {
        Dialog_DBC_TreeModel* model = dialog.model();
        const QModelIndex parent = message.siblingAtColumn(0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 1, parent);
            if (model->getItem(index)->getSignal() == name)
                return index;
        }
        ADD_FAILURE() << "no signal " << name;
        return QModelIndex();
    }
    bool checked(const QModelIndex& index)
    {
        return dialog.model()->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    // All three marks must hold at once: bold font, yellow background (255, 255, 40) and red text,
    // all read from column 0.
    bool highlighted(const QModelIndex& index)
    {
        Dialog_DBC_TreeModel* model = dialog.model();
        const QModelIndex text = index.siblingAtColumn(0);
        return model->data(text, Qt::FontRole).value<QFont>().bold()
            && model->data(text, Qt::BackgroundRole).value<QBrush>().color() == QColor(255, 255, 40)
            && model->data(text, Qt::ForegroundRole).value<QBrush>().color() == QColor(Qt::red);
    }
    // Also expects the model to accept the change, so a refused setData fails the test.
    void setChecked(const QModelIndex& index, bool on)
    {
        EXPECT_TRUE(
            dialog.model()->setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }

    dbctest::TempFolder folder;
    std::list<DBCReaderLib*> dbcs;
    ScriptedScope dialogs;
    // Declared last, so dialog is destroyed first; TearDown has already run by then, because it
    // runs before any member is destroyed.
    Dialog_DBC dialog;
};

} // namespace

TEST_F(SignalSelection, TheTreeShowsFilesMessagesAndSignals)
{
    MessageCapture log;
    dialog.SetDbcData(&dbcs);
    Dialog_DBC_TreeModel* model = dialog.model();
    // Warning mode turns the tester's findings into warnings; log collects them and the final
    // check counts those containing "FAIL".
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Changes are made while the tester watches, so the signals they emit are checked too.
    setChecked(messageIndex(1, 0x100), false);
    setChecked(signalIndex(messageIndex(0, 0x100), "A"), true);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("DBC/Message/Signal"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Enabled"));
    EXPECT_EQ(
        model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CAN-ID"));
    // A file row shows the full path of its DBC file.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(),
        QString::fromStdString(folder.file("one.dbc")));
    const QModelIndex gamma = messageIndex(1, 0x200);
    EXPECT_EQ(model->data(gamma.siblingAtColumn(0), Qt::DisplayRole).toString(),
        QStringLiteral("0x200 'Gamma'"));
    EXPECT_EQ(
        model->data(gamma.siblingAtColumn(2), Qt::DisplayRole).toString(), QStringLiteral("0x200"));
    // The check column also reports its state as display text.
    EXPECT_EQ(model->data(gamma, Qt::DisplayRole).toString(), QStringLiteral("true"));
    // Only column 0 has children: the message owns one signal row there and none under column 1.
    EXPECT_EQ(model->rowCount(gamma.siblingAtColumn(0)), 1);
    EXPECT_EQ(model->rowCount(gamma), 0);
    // Only column 1 is user-checkable; the text column is not.
    EXPECT_EQ(model->flags(gamma) & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
    EXPECT_EQ(model->flags(gamma.siblingAtColumn(0)) & Qt::ItemIsUserCheckable, Qt::NoItemFlags);
    // The files open, the messages closed.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("view_TreeView"));
    EXPECT_TRUE(view->isExpanded(model->index(0, 0)));
    EXPECT_FALSE(view->isExpanded(gamma.siblingAtColumn(0)));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("FAIL")), 0)
        << log.all().join(QLatin1Char('\n')).toStdString();
}

// With 0x100 enabled in both files, both rows are highlighted, Ok is off, and the duplicate is
// logged once in three info lines, the last giving a count of 2.
TEST_F(SignalSelection, DuplicatedEnabledIdentifiersBlockOk)
{
    MessageCapture log;
    dialog.SetDbcData(&dbcs);
    QAbstractItemModelTester tester(
        dialog.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const QModelIndex alpha = messageIndex(0, 0x100);
    const QModelIndex beta = messageIndex(1, 0x100);
    const QModelIndex gamma = messageIndex(1, 0x200);
    EXPECT_TRUE(highlighted(alpha));
    EXPECT_TRUE(highlighted(beta));
    EXPECT_FALSE(highlighted(gamma));
    EXPECT_FALSE(okButton(dialog)->isEnabled());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Duplicate DBC message detected.$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^ID: 0x100$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^ Count:  2$")), 1)
        << log.all().join(QLatin1Char('|')).toStdString();

    // With one copy of 0x100 left enabled, neither row is marked any more and Ok comes back.
    setChecked(beta, false);
    EXPECT_FALSE(highlighted(alpha));
    EXPECT_FALSE(highlighted(beta));
    EXPECT_TRUE(okButton(dialog)->isEnabled());
    // Its signals went off with it; the file stays on.
    EXPECT_FALSE(checked(signalIndex(beta, "C")));
    EXPECT_TRUE(checked(fileIndex(1)));
}

// A third file also defines 0x100. Unchecking it leaves two enabled copies, so the disabled third
// is still highlighted; only when one enabled copy remains does every mark go and Ok return.
TEST_F(SignalSelection, ADisabledThirdIsHighlightedOnlyWhileTwoAreEnabled)
{
    dbcs.push_back(cantest::loadDbc(folder.path(), "three.dbc",
        "BU_: N\nBO_ 256 Delta: 8 N\n SG_ E : 0|8@1+ (1,0) [0|0] \"\" N\n"));
    dialog.SetDbcData(&dbcs);
    const QModelIndex third = messageIndex(2, 0x100);
    setChecked(third, false);
    EXPECT_TRUE(highlighted(third));
    EXPECT_FALSE(okButton(dialog)->isEnabled());
    setChecked(messageIndex(1, 0x100), false);
    EXPECT_FALSE(highlighted(third));
    EXPECT_FALSE(highlighted(messageIndex(0, 0x100)));
    EXPECT_TRUE(okButton(dialog)->isEnabled());
}

TEST_F(SignalSelection, CheckingASignalChecksItsMessageAndFile)
{
    dialog.SetDbcData(&dbcs);
    // Unchecking a file clears every message and signal beneath it.
    setChecked(fileIndex(1), false);
    const QModelIndex gamma = messageIndex(1, 0x200);
    EXPECT_FALSE(checked(gamma));
    EXPECT_FALSE(checked(signalIndex(gamma, "D")));
    EXPECT_EQ(dialog.model()->data(gamma, Qt::DisplayRole), QVariant(false));
    // Checking signal D turns on its message and file upward, but not the sibling 0x100.
    setChecked(signalIndex(gamma, "D"), true);
    EXPECT_TRUE(checked(gamma));
    EXPECT_TRUE(checked(fileIndex(1)));
    // Its sibling message stays off; the column title is kept.
    EXPECT_FALSE(checked(messageIndex(1, 0x100)));
    EXPECT_EQ(dialog.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Enabled"));
    // Only the check state role changes anything.
    EXPECT_FALSE(dialog.model()->setData(gamma, Qt::Unchecked, Qt::EditRole));
    EXPECT_TRUE(checked(gamma));
}

TEST_F(SignalSelection, OkDeletesWhatIsDisabled)
{
    // A file of 1000 messages unchecked as a whole.
    std::string big = "BU_: N\n";
    for (int id = 1; id <= 1000; ++id)
        big += "BO_ " + std::to_string(id) + " M" + std::to_string(id)
            + ": 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\n";
    dbcs.push_back(cantest::loadDbc(folder.path(), "big.dbc", big));
    ASSERT_EQ(dbcs.back()->oGetMessages().size(), 1000u);
    dialog.SetDbcData(&dbcs);
    setChecked(messageIndex(1, 0x100), false);
    setChecked(signalIndex(messageIndex(0, 0x100), "B"), false);
    setChecked(fileIndex(2), false);
    ASSERT_TRUE(okButton(dialog)->isEnabled());
    dialogs.driveExec(ScriptedDialogs::exactly(QStringLiteral("DBC Signal Selection")),
        QStringLiteral("Dialog_DBC"),
        [](QDialog& shown) { return ScriptedDialogs::pressButton(shown, QStringLiteral("OK")); });
    Dialogs::get().exec(&dialog);
    EXPECT_TRUE(dialog.bDoConversion());
    // After OK, what was unchecked is gone from the readers: big.dbc is empty, one.dbc keeps 0x100
    // with only A, and two.dbc loses 0x100 but keeps 0x200.
    auto it = dbcs.begin();
    DBCReaderLib* one = *it++;
    DBCReaderLib* two = *it++;
    DBCReaderLib* three = *it;
    EXPECT_TRUE(three->oGetMessages().empty());
    ASSERT_NE(one->IdToMessage(0x100), nullptr);
    EXPECT_EQ(one->IdToMessage(0x100)->getSignls().size(), 1u);
    EXPECT_EQ(one->IdToMessage(0x100)->getSignls().count("A"), 1u);
    EXPECT_EQ(two->IdToMessage(0x100), nullptr);
    EXPECT_NE(two->IdToMessage(0x200), nullptr);
}

// Both files are unchecked, but Cancel writes nothing back to the readers.
TEST_F(SignalSelection, CancelChangesNothing)
{
    dialog.SetDbcData(&dbcs);
    setChecked(fileIndex(0), false);
    setChecked(fileIndex(1), false);
    dialogs.driveExec(QString(), QStringLiteral("Dialog_DBC"), [](QDialog& shown) {
        return ScriptedDialogs::pressButton(shown, QStringLiteral("Cancel"));
    });
    Dialogs::get().exec(&dialog);
    EXPECT_FALSE(dialog.bDoConversion());
    EXPECT_EQ(dbcs.front()->oGetMessages().size(), 1u);
    EXPECT_EQ(dbcs.front()->IdToMessage(0x100)->getSignls().size(), 2u);
    EXPECT_EQ(dbcs.back()->oGetMessages().size(), 2u);
    // A new SetDbcData starts afresh with a new model.
    Dialog_DBC_TreeModel* before = dialog.model();
    // A fresh model starts with everything checked again, whatever the previous one held.
    dialog.SetDbcData(&dbcs);
    EXPECT_NE(dialog.model(), before);
    EXPECT_TRUE(checked(fileIndex(0)));
}

namespace {

// Builds a statistic holding only the given identifier entries, with every other field left at its
// default.
sFileStatistic statistic(
    std::initializer_list<std::pair<const unsigned, DbcTraceInformation>> entries)
{
    sFileStatistic result;
    result.oEntries = entries;
    return result;
}

// A null message leaves the name unset. bReceived is derived from the count, so a count of 0
// yields a message that was never received.
DbcTraceInformation entry(const char* message, const char* dbc, bool defined, int count)
{
    DbcTraceInformation result;
    if (message)
        result.strMessageName = QString::fromLatin1(message);
    result.strDbcFileName = QString::fromLatin1(dbc);
    result.bDefinedInDbc = defined;
    result.bReceived = count > 0;
    result.iFrameCount = count;
    return result;
}

// Joins the display text of every column with '|', so empty cells show as adjacent bars, as in
// "0x20|7|No DBC information||".
QStringList rows(QAbstractItemModel& model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.data(model.index(row, column)).toString();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

QString label(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

TEST(StatisticDialog, ShowsTheRecord)
{
    plugintest::hostWindow();
    // Fixes the time zone so that the end time of 86400 + 3600 + 61 s prints as 1970.01.02
    // 01:01:01.
    cantest::TimeZone utc("UTC");
    MessageCapture log;
    Dialog_Statistic dialog;
    QAbstractItemModelTester tester(
        dialog.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    sFileStatistic first = statistic(
        { { 0x20, entry(nullptr, "", false, 7) }, { 0x100, entry("Speed", "/d/a.dbc", true, 0) },
            { 0x7ff, entry("Gear", "/d/a.dbc", true, 3) } });
    // Only 0x7ff has short frames, so only its column 4 shows a count (2), coloured red.
    first.oEntries.at(0x7ff).iShortFrameCount = 2;
    first.oFilePath = "/d/trace.trc";
    first.iErrorCount = 3;
    first.iWarningCount = 12;
    first.iSampleCount = 10;
    first.oStartTime = std::chrono::nanoseconds(0);
    first.oEndTime = std::chrono::seconds(86400 + 3600 + 61);
    dialog.SetStatistic(&first);
    EXPECT_EQ(rows(*dialog.model()),
        QStringList({ QStringLiteral("0x20|7|No DBC information||"),
            QStringLiteral("0x100|0|Speed|/d/a.dbc|"),
            QStringLiteral("0x7ff|3|Gear|/d/a.dbc|2") }));
    Dialog_Statistic_TableModel& model = *dialog.model();
    const QColor red(Qt::red);
    // Red marks a missing DBC entry in column 2 (row 0) and a frame count of 0 in column 1 (row
    // 1), and nothing else in those rows.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), red);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), red);
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ForegroundRole).isValid());
    // Frames too short for a signal of their message: counted in red, nothing where there are none.
    EXPECT_EQ(model.data(model.index(2, 4), Qt::ForegroundRole).value<QBrush>().color(), red);
    EXPECT_FALSE(model.data(model.index(1, 4), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Short frames"));
    EXPECT_EQ(
        model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CAN-ID"));
    EXPECT_EQ(
        model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("DBC"));
    EXPECT_EQ(label(dialog, "labelFileName"), QStringLiteral("Filename: /d/trace.trc"));
    EXPECT_EQ(label(dialog, "labelSamples"), QStringLiteral("Samples: 10"));
    EXPECT_EQ(label(dialog, "labelTimeStart"), QStringLiteral("Start: 1970.01.01 00:00:00"));
    EXPECT_EQ(label(dialog, "labelTimeEnd"), QStringLiteral("  End: 1970.01.02 01:01:01"));
    EXPECT_EQ(label(dialog, "labelErrors"), QStringLiteral("Errors: 3 Warnings: 12"));

    // The identifiers sort as text.
    auto* view = dialog.findChild<QTableView*>(QStringLiteral("tableView"));
    // Sorting goes through the view's model, which sorts the text, so "0x100" comes before "0x20"
    // because '1' is less than '2'.
    view->sortByColumn(0, Qt::AscendingOrder);
    QAbstractItemModel* sorted = view->model();
    EXPECT_EQ(sorted->data(sorted->index(0, 0)).toString(), QStringLiteral("0x100"));
    EXPECT_EQ(sorted->data(sorted->index(1, 0)).toString(), QStringLiteral("0x20"));

    // A second statistic with fewer rows replaces all of them.
    sFileStatistic second = statistic({ { 0x5, entry("Five", "/d/b.dbc", true, 1) } });
    dialog.SetStatistic(&second);
    EXPECT_EQ(rows(*dialog.model()), QStringList({ QStringLiteral("0x5|1|Five|/d/b.dbc|") }));
    EXPECT_EQ(sorted->rowCount(), 1);
    EXPECT_EQ(label(dialog, "labelErrors"), QStringLiteral("Errors: 0 Warnings: 0"));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("FAIL")), 0)
        << log.all().join(QLatin1Char('\n')).toStdString();
}

TEST(StatisticDialog, FileInformationIsPlainText)
{
    plugintest::hostWindow();
    ScriptedScope dialogs;
    Dialog_Statistic dialog;
    // "^$" requires an empty title; before any statistic is set, the button reports that no
    // information is available.
    dialogs.answerMessage(QStringLiteral("^$"),
        ScriptedDialogs::exactly(QStringLiteral("No file information available")), QMessageBox::Ok);
    ScriptedDialogs::pressButton(dialog, QStringLiteral("Show file information"));

    sFileStatistic record;
    record.oInformationLines = { QStringLiteral("<b>x</b>"), QStringLiteral("second") };
    dialog.SetStatistic(&record);
    // Each line is followed by a newline, and the markup stays as literal text because the box
    // uses Qt::PlainText.
    dialogs.answerMessage(QStringLiteral("^$"),
        ScriptedDialogs::exactly(QStringLiteral("<b>x</b>\nsecond\n")), QMessageBox::Ok);
    ScriptedDialogs::pressButton(dialog, QStringLiteral("Show file information"));
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests().back().textFormat, Qt::PlainText);
    EXPECT_EQ(dialogs.requests().back().icon, QMessageBox::NoIcon);
    EXPECT_EQ(dialogs.requests().back().parent, &dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("CAN-Trace / DBC - Statistic"));
}

namespace {

// The picture of a dialog at its form's size: not one colour, and written to the folder named by
// SCOPELIX_PICTURE_DIR when it is set, for a look at it.
void checkPicture(QDialog& dialog, const char* name)
{
    // Grows the dialog to at least its size hint, so the layout is drawn at the size its form asks
    // for.
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()));
    const QImage image = dialog.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    QSet<QRgb> colours;
    // Samples every third pixel; more than three colours shows that something beyond the
    // background was drawn.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 3) << name;
    // The picture is saved only when SCOPELIX_PICTURE_DIR is set.
    const QByteArray folder = qgetenv("SCOPELIX_PICTURE_DIR");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

TEST_F(SignalSelection, TheDialogsDraw)
{
    dialog.SetDbcData(&dbcs);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("view_TreeView"));
    view->expandAll();
    checkPicture(dialog, "dialog_dbc.png");

    setLastPath(QStringLiteral("/d/logs/run1.mf4"));
    Dialog_SelectDBC select;
    dialogs.answerOpenFiles(QString(),
        { QString::fromStdString(folder.file("one.dbc")),
            QString::fromStdString(folder.file("two.dbc")) });
    ScriptedDialogs::pressButton(select, QStringLiteral("pushButtonAdd"));
    checkPicture(select, "dialog_selectdbc.png");
    setLastPath(QString());

    Dialog_Statistic statisticDialog;
    // Uses the same kinds of rows as ShowsTheRecord: one with no DBC entry, one never received and
    // one received, so each colouring appears in the picture.
    sFileStatistic record = statistic(
        { { 0x20, entry(nullptr, "", false, 7) }, { 0x100, entry("Alpha", "one.dbc", true, 0) },
            { 0x200, entry("Gamma", "two.dbc", true, 3) } });
    record.oFilePath = "/d/logs/run1.mf4";
    record.iSampleCount = 10;
    record.iErrorCount = 3;
    record.iWarningCount = 12;
    statisticDialog.SetStatistic(&record);
    checkPicture(statisticDialog, "dialog_statistic.png");
}
