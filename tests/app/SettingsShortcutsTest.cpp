// The settings dialog (what Save writes and keeps, the antialiasing items, the consent
// switches, the factors in the C locale, the report-log folder, a remote session) and the
// shortcuts dialog's two columns against texts built here from the form's actions.

#include "AppTestSupport.h"
#include "FormulaMenu.h"
#include "FunctionEdit.h"
#include "PrintDialog.h"
#include "Locations.h"
#include "Settings.h"
#include "SettingsDialog.h"
#include "ShortcutsDialog.h"
#include "StartUp.h"
#include "sentry.h"
#include "WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QUndoStack>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Fixture for the settings dialog. Settings and Sentry are single shared instances, so SetUp takes
// a snapshot of the values the cases change and TearDown writes them back, and every case starts
// from the same state.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = Settings::getInstance();
        sentry = Sentry::getInstance();
        // The snapshot is taken before any dialog exists, so it holds the values from before the
        // case and not values a dialog has saved.
        saved = { settings->getAntialiasing(), settings->getScale(), settings->getLineWidth(),
            sentry->crashEnabled, sentry->statEnabled };
    }
    void TearDown() override
    {
        // Unset here as well as in the remote-session case, so that variable can never reach a
        // later case, whatever path that case took.
        qunsetenv("SSH_CONNECTION");
        settings->setAntialiasing(saved.antialiasing);
        settings->setScale(saved.scale);
        settings->setLineWidth(saved.lineWidth);
        // Set to true, not restored, because the snapshot has no hardware-rendering value. The
        // remote-session case is the one that turns it off.
        settings->setHardwareRendering(true);
        sentry->crashEnabled = saved.crash;
        sentry->statEnabled = saved.stat;
    }

    // The file behind the store for organisation VIRDAK and application Scopelix, which is the
    // store that stored() reads back.
    static QString storeFile()
    {
        return QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix")).fileName();
    }
    static QByteArray storeBytes()
    {
        QFile file(storeFile());
        // The marker stands in for a store that does not exist yet. A save that creates the file
        // then still shows up as a change.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(absent)");
    }
    // Keys live under the V2/ group. An invalid QVariant means Save never wrote the key.
    static QVariant stored(const QString& key)
    {
        return QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"))
            .value(QStringLiteral("V2/") + key);
    }
    static void save(SettingsDialog& dialog)
    {
        // An ASSERT inside a helper ends only this helper. The calling case goes on and checks
        // what was saved.
        ASSERT_EQ(ScriptedDialogs::pressButton(dialog, QStringLiteral("Save")), QDialog::Accepted);
    }

    // The values read in SetUp and restored in TearDown.
    struct Saved
    {
        int antialiasing;
        double scale;
        double lineWidth;
        bool crash;
        bool stat;
    } saved {};
    Settings* settings = nullptr;
    Sentry* sentry = nullptr;
};

// The keys of the form's actions under each heading, as the dialog lists them.
const char* const fileActions[]
    = { "actionOpen", "actionReload", "actionClose", "actionPrint" };
// "undo" and "redo" are not object names on the form. actionOf in the shortcuts case maps them to
// the undo stack's actions.
const char* const editActions[] = { "undo", "redo", "actionCopy", "actionPaste",
    "actionCopy_channel_selection", "actionCopy_channel_selection_as_File",
    "actionPaste_channel_selection" };
const char* const viewActions[] = { "actionView", "actionChannel", "actionAlign_Scales",
    "actionAlign_Zero", "actionScale_Graphs", "actionScale_to_default_ranges", "actionScale_Y",
    "actionZoom_In", "actionZoom_Out", "actionZoom_Window", "actionSelect_first_Cursor",
    "actionSelect_second_Cursor", "actionDelete_first_Cursor", "actionDelete_second_Cursor" };

} // namespace

// Opening the dialog and saving with no edits must leave the store file unchanged, byte for byte.
// It must also leave both consent keys unwritten.
TEST_F(SettingsDialogTest, SaveWithoutChangeWritesNothing)
{
    const QByteArray before = storeBytes();
    SettingsDialog dialog(nullptr, RenderingTab);
    save(dialog);
    EXPECT_EQ(storeBytes(), before);
    EXPECT_FALSE(stored(QStringLiteral("crashEnabled")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("statEnabled")).isValid());
}

TEST_F(SettingsDialogTest, AntialiasingItems)
{
    struct Row
    {
        int stored;
        const char* shown;
        int saved;
    };
    // Each row gives a stored value, the item shown and the value saved. For example, 3 shows 2x
    // and saves 2, and 15 shows 8x and saves 8. 16 selects no item, shows an empty text and saves
    // 0.
    for (const Row& row : { Row { 0, "Off", 0 }, Row { 1, "Off", 0 }, Row { 3, "2x", 2 },
             Row { 4, "4x", 4 }, Row { 15, "8x", 8 }, Row { 16, "", 0 } }) {
        SCOPED_TRACE(row.stored);
        settings->setAntialiasing(row.stored);
        SettingsDialog dialog(nullptr, RenderingTab);
        EXPECT_EQ(dialog.antialiasingField()->currentText(), QString::fromLatin1(row.shown));
        save(dialog);
        EXPECT_EQ(settings->getAntialiasing(), row.saved);
        EXPECT_EQ(stored(QStringLiteral("antialiasing")).toInt(), row.saved);
    }
    struct Index
    {
        int index;
        int value;
    };
    // Index -1 (no item selected) and index 0 both give 0, then 1, 2 and 3 give 2, 4 and 8
    // samples.
    for (const Index& pair : { Index { -1, 0 }, Index { 0, 0 }, Index { 1, 2 }, Index { 2, 4 },
             Index { 3, 8 } })
        EXPECT_EQ(SettingsDialog::aaIdxToInt(pair.index), pair.value);
}

TEST_F(SettingsDialogTest, TabsAndTheFirstShown)
{
    // Both tabs exist whichever tab opens first. The current index equals the enum value, so
    // RenderingTab is 0 and PrivacyTab is 1.
    for (SettingsTabs tab : { RenderingTab, PrivacyTab }) {
        SettingsDialog dialog(nullptr, tab);
        ASSERT_EQ(dialog.tabs()->count(), 2);
        EXPECT_EQ(dialog.tabs()->tabText(0), QStringLiteral("Rendering"));
        EXPECT_EQ(dialog.tabs()->tabText(1), QStringLiteral("Privacy"));
        EXPECT_EQ(dialog.tabs()->currentIndex(), int(tab));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    }
}

// Unchecking both switches writes "disabled" for each and changes the Sentry flags as soon as Save
// is pressed.
TEST_F(SettingsDialogTest, ConsentSwitchedOffIsStoredAndTakesEffect)
{
    sentry->crashEnabled = true;
    sentry->statEnabled = true;
    SettingsDialog dialog(nullptr, PrivacyTab);
    EXPECT_TRUE(dialog.crashReportsField()->isChecked());
    EXPECT_TRUE(dialog.usageStatisticsField()->isChecked());
    dialog.crashReportsField()->setChecked(false);
    dialog.usageStatisticsField()->setChecked(false);
    save(dialog);
    EXPECT_FALSE(sentry->crashEnabled);
    EXPECT_FALSE(sentry->statEnabled);
    EXPECT_EQ(stored(QStringLiteral("crashEnabled")).toString(), QStringLiteral("disabled"));
    EXPECT_EQ(stored(QStringLiteral("statEnabled")).toString(), QStringLiteral("disabled"));

    // The second dialog starts from the flags the first save left, both false. Only crash reports
    // go back on, so statEnabled stays "disabled".
    SettingsDialog again(nullptr, PrivacyTab);
    again.crashReportsField()->setChecked(true);
    save(again);
    EXPECT_TRUE(sentry->crashEnabled);
    EXPECT_EQ(stored(QStringLiteral("crashEnabled")).toString(), QStringLiteral("enabled"));
    EXPECT_EQ(stored(QStringLiteral("statEnabled")).toString(), QStringLiteral("disabled"));
    // Both keys are removed afterwards because SaveWithoutChangeWritesNothing expects them absent,
    // and cases may run in any order.
    QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"))
        .remove(QStringLiteral("V2/crashEnabled"));
    QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"))
        .remove(QStringLiteral("V2/statEnabled"));
}

TEST_F(SettingsDialogTest, FactorsOutsideTheRangeKeepTheirValue)
{
    struct Row
    {
        const char* text;
        double expected; // the previous value is 2.0
    };
    // Each case starts from 2.0. The empty text, 7, 0.5, letters and the comma form "1,5" all keep
    // 2.0. 1, 1.5 and 5 are taken as typed. The same text goes into both fields.
    for (const Row& row : { Row { "", 2.0 }, Row { "7", 2.0 }, Row { "0.5", 2.0 },
             Row { "abc", 2.0 }, Row { "1,5", 2.0 }, Row { "1.5", 1.5 }, Row { "5", 5.0 },
             Row { "1", 1.0 } }) {
        SCOPED_TRACE(row.text);
        settings->setScale(2.0);
        settings->setLineWidth(2.0);
        SettingsDialog dialog(nullptr, RenderingTab);
        // 2.0 is shown with one decimal, not as "2".
        EXPECT_EQ(dialog.scaleField()->text(), QStringLiteral("2.0"));
        dialog.scaleField()->setText(QString::fromLatin1(row.text));
        dialog.lineWidthField()->setText(QString::fromLatin1(row.text));
        save(dialog);
        EXPECT_DOUBLE_EQ(settings->getScale(), row.expected);
        EXPECT_DOUBLE_EQ(settings->getLineWidth(), row.expected);
    }
}

TEST_F(SettingsDialogTest, DISABLED_CommaLocaleFactors)
{
    // The case only runs under a locale whose decimal point is a comma, and it stops at once
    // otherwise. It checks that the fields still show and accept the dot form, and that the
    // untouched line width stays 1.0.
    ASSERT_EQ(QLocale().decimalPoint(), QLatin1Char(','));
    settings->setScale(1.0);
    settings->setLineWidth(1.0);
    SettingsDialog dialog(nullptr, RenderingTab);
    EXPECT_EQ(dialog.scaleField()->text(), QStringLiteral("1.0"));
    EXPECT_EQ(dialog.lineWidthField()->text(), QStringLiteral("1.0"));
    dialog.scaleField()->setText(QStringLiteral("1.5"));
    save(dialog);
    EXPECT_DOUBLE_EQ(settings->getScale(), 1.5);
    EXPECT_DOUBLE_EQ(settings->getLineWidth(), 1.0);
}

TEST_F(SettingsDialogTest, TheReportFolderIsMadeAndLinked)
{
    const QString folder = Locations::sentry();
    // The folder is removed first so the check after construction shows that the dialog made it.
    QDir(folder).removeRecursively();
    ASSERT_FALSE(QDir(folder).exists());
    SettingsDialog dialog(nullptr, PrivacyTab);
    EXPECT_TRUE(QDir(folder).exists());
    bool linked = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Only the label with a "here" link is checked. If no such label exists, linked stays
        // false and the final expectation fails.
        if (label->text().contains(QStringLiteral(">here</a>"))) {
            linked = label->text().contains(
                QLatin1Char('"') + QUrl::fromLocalFile(folder).toString() + QLatin1Char('"'));
            EXPECT_TRUE(label->openExternalLinks());
        }
    }
    EXPECT_TRUE(linked);
}

TEST_F(SettingsDialogTest, ARemoteSessionShowsAndSavesNoHardwareRendering)
{
    settings->setHardwareRendering(true);
    // With SSH_CONNECTION set, the checkbox shows unchecked even though the setting is true.
    // Saving then writes false to the singleton and to the store.
    qputenv("SSH_CONNECTION", "10.0.0.1 50000 10.0.0.2 22");
    SettingsDialog dialog(nullptr, RenderingTab);
    EXPECT_FALSE(dialog.hardwareRenderingField()->isChecked());
    save(dialog);
    qunsetenv("SSH_CONNECTION");
    EXPECT_FALSE(settings->getHardwareRendering());
    EXPECT_FALSE(stored(QStringLiteral("hardwareRendering")).toBool());
}

namespace {

// The dialog that lists the main window's commands, over a window of its own.
class ShortcutsDialogTest : public WindowTest
{
};

} // namespace

// Builds the two expected columns here from the form's actions and compares the dialog's labels
// with them exactly. Each line of the keys column sits beside the same line of the descriptions
// column.
TEST_F(ShortcutsDialogTest, ColumnsFromTheFormsActions)
{
    // One pushed command gives the undo action a text that names it. The assertion below confirms
    // this before the dialog is built.
    QUndoStack stack;
    auto* command = new QUndoCommand(QStringLiteral("Add Channel"));
    stack.push(command);
    QAction* undo = stack.createUndoAction(&stack, QString());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = stack.createRedoAction(&stack, QString());
    redo->setShortcut(QKeySequence::Redo);
    ASSERT_TRUE(undo->text().contains(QStringLiteral("Add Channel")));

    const auto actionOf = [&](const char* name) -> QAction* {
        if (QLatin1String(name) == QLatin1String("undo"))
            return undo;
        if (QLatin1String(name) == QLatin1String("redo"))
            return redo;
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    };
    QStringList keyLines;
    QStringList descriptionLines;
    // names is an array, so auto& keeps its length for the range-for. A heading adds an empty
    // description line, and every heading after the first is preceded by an empty line in both
    // columns. For example, File adds 5 lines (the heading and 4 actions), and Edit adds a blank
    // line, its heading and 7 actions.
    const auto section = [&](const char* heading, auto& names) {
        if (!keyLines.isEmpty()) {
            keyLines << QString();
            descriptionLines << QString();
        }
        keyLines << QString::fromLatin1(heading);
        descriptionLines << QString();
        for (const char* name : names) {
            QAction* action = actionOf(name);
            // A missing action adds empty lines to both columns, which keeps them aligned. The
            // EXPECT_NE in actionOf has already reported it.
            keyLines << (action ? action->shortcut().toString(QKeySequence::PortableText)
                                : QString());
            descriptionLines << (action ? action->text().remove(QLatin1Char('&')) : QString());
        }
    };
    section("File", fileActions);
    section("Edit", editActions);
    section("View", viewActions);
    // The Plot block is fixed text for mouse gestures, with no actions behind it. It follows the
    // View section after a blank line.
    keyLines << QString() << QStringLiteral("Plot");
    descriptionLines << QString() << QString();
    // The two Alt+click rows reuse the texts of the cursor-selecting actions, so their
    // descriptions follow the form.
    const QString first = actionOf("actionSelect_first_Cursor")->text().remove(QLatin1Char('&'));
    const QString second = actionOf("actionSelect_second_Cursor")->text().remove(QLatin1Char('&'));
    keyLines << QStringLiteral("Alt+LeftMouse") << QStringLiteral("Alt+RightMouse")
             << QStringLiteral("Ctrl+Shift+LeftMouse") << QStringLiteral("Ctrl+Shift+RightMouse")
             << QStringLiteral("Ctrl+Shift+HoldLeftMouse")
             << QStringLiteral("Ctrl+Shift+MouseWheel") << QStringLiteral("MouseWheel")
             << QStringLiteral("Shift+MouseWheel");
    descriptionLines << first << second << QStringLiteral("Zoom in") << QStringLiteral("Zoom out")
                     << QStringLiteral("Draw Zoom Box") << QStringLiteral("Zoom in/out")
                     << QStringLiteral("Move Y Axis") << QStringLiteral("Move X Axis");

    ShortcutsDialog dialog(window.get(), *window, undo, redo);
    const QString keys = dialog.keysLabel()->text();
    const QString descriptions = dialog.descriptionsLabel()->text();
    EXPECT_EQ(keys, keyLines.join(QStringLiteral("<br/>")));
    EXPECT_EQ(descriptions, descriptionLines.join(QStringLiteral("<br/>")));
    // Equal separator counts mean both columns have the same number of lines.
    EXPECT_EQ(keys.count(QStringLiteral("<br/>")), descriptions.count(QStringLiteral("<br/>")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shortcuts"));

    // What the form holds, in the portable text and without "&".
    const QStringList keyList = keys.split(QStringLiteral("<br/>"));
    const QStringList descriptionList = descriptions.split(QStringLiteral("<br/>"));
    // The row is found by its portable shortcut text, and the description at the same index must
    // have lost its '&'.
    const int open = keyList.indexOf(QStringLiteral("Ctrl+O"));
    ASSERT_GE(open, 0);
    EXPECT_FALSE(descriptionList.at(open).contains(QLatin1Char('&')));
    // The undo text currently names "Add Channel", so this shows the dialog lists the action's
    // live text.
    EXPECT_TRUE(descriptionList.contains(undo->text()));
    const int alignZero =
        descriptionList.indexOf(action("actionAlign_Zero")->text().remove(QLatin1Char('&')));
    ASSERT_GE(alignZero, 0);
    // Align Zero's key cell is expected to be an empty line.
    EXPECT_EQ(keyList.at(alignZero), QString());
}

namespace {

// Whether a picture holds more than one colour (something was drawn).
bool drawn(const QImage& image)
{
    // Compares every third pixel in both directions with the top-left one and returns at the first
    // that differs. For example, a 9x9 image is sampled at x and y in {0, 3, 6}.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

class DialogPictures : public WindowTest
{
};

} // namespace

// Shows each dialog, editor and menu in turn and checks that its grabbed picture is not a single
// colour. Each picture is saved as dialog-<name>.png in the test output folder.
TEST_F(DialogPictures, RenderedForALook)
{
    QUndoStack stack;
    stack.push(new QUndoCommand(QStringLiteral("Add Channel")));
    QAction* undo = stack.createUndoAction(&stack, QString());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = stack.createRedoAction(&stack, QString());
    redo->setShortcut(QKeySequence::Redo);

    std::vector<std::pair<QString, std::unique_ptr<QWidget>>> shown;
    auto print = std::make_unique<PrintDialog>(nullptr, QSize(1119, 508), true, nullptr);
    print->commentField()->setPlainText(QStringLiteral("Test bench 3, run 12\nsecond line"));
    shown.emplace_back(QStringLiteral("print"), std::move(print));
    shown.emplace_back(QStringLiteral("settings-rendering"),
        std::make_unique<SettingsDialog>(nullptr, RenderingTab));
    shown.emplace_back(QStringLiteral("settings-privacy"),
        std::make_unique<SettingsDialog>(nullptr, PrivacyTab));
    shown.emplace_back(QStringLiteral("shortcuts"),
        std::make_unique<ShortcutsDialog>(nullptr, *window, undo, redo));
    auto editor = std::make_unique<FunctionEdit>(nullptr);
    editor->resize(360, 200);
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("speed$sin(a%1)//angle{0,10}").arg(i);
    editor->setPlainText(lines.join(QLatin1Char('\n')));
    // Block numbers count from 0, so this puts the cursor at the start of the second line.
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(1)));
    shown.emplace_back(QStringLiteral("formula-editor"), std::move(editor));
    auto menu = std::make_unique<QMenu>();
    QObject owner;
    menu->addAction(QStringLiteral("Undo"));
    addFormulaMenuEntries(*menu, 0, 1, &owner);
    shown.emplace_back(QStringLiteral("formula-menu"), std::move(menu));
    for (auto& [name, widget] : shown) {
        SCOPED_TRACE(name.toStdString());
        widget->show();
        // Handles pending events so the widget is laid out and painted before grab() reads it.
        QApplication::processEvents();
        const QImage image = widget->grab().toImage();
        EXPECT_TRUE(drawn(image));
        image.save(testOutputDir() + QStringLiteral("/dialog-") + name + QStringLiteral(".png"));
    }
}

TEST(ScaleAtStartUp, TheDialogsWholeRangeSurvivesARestart)
{
    struct Row
    {
        const char* stored;
        const char* factor;
    };
    // The dialog offers 1 to 5; the start-up takes 0.5 to 5 and 1.0 for anything else.
    for (const Row& row : { Row { "4.5", "4.5" }, Row { "5.0", "5.0" }, Row { "1.5", "1.5" },
             Row { "0.5", "0.5" }, Row { "5.1", "1.0" }, Row { "0.4", "1.0" },
             Row { "x", "1.0" } }) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(StartUp::scaleFactor(QVariant(QString::fromLatin1(row.stored))),
            QByteArray(row.factor));
    }
}
