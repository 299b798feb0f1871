/*
 * Builds a two-column shortcut list from actions looked up by object name in the given window,
 * plus the undo and redo actions passed in, then adds a fixed list of plot mouse gestures. Keys
 * and descriptions are built as two rich-text strings with one <br/> per line, so line n of one
 * label sits level with line n of the other. Every step adds the same number of lines to both
 * strings. A missing action becomes an empty line on both sides rather than being skipped, which
 * keeps the columns aligned.
 */
#include "ShortcutsDialog.h"

#include <QAction>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>

namespace {

struct Gesture
{
    const char* key;
    const char* description; // null: the text of the action given with it
};

// PortableText gives the same key names on every platform; a missing action, or one without a
// shortcut, gives an empty string.
QString keyOf(const QAction* action)
{
    return action ? action->shortcut().toString(QKeySequence::PortableText) : QString();
}

QString descriptionOf(const QAction* action)
{
    // Removes the ampersands that mark mnemonics, so "&Open" is shown as "Open".
    return action ? action->text().remove(QLatin1Char('&')) : QString();
}

} // namespace

ShortcutsDialog::ShortcutsDialog(
    QWidget* parent, const QObject& window, QAction* undo, QAction* redo)
    : QDialog(parent)
{
    // findChild searches the window's children recursively by object name and returns null when
    // none matches.
    const auto formAction = [&window](const char* name) {
        return window.findChild<QAction*>(QLatin1String(name));
    };
    setWindowTitle(QStringLiteral("Shortcuts"));
    auto* layout = new QGridLayout(this);
    auto* inner = new QWidget(this);
    auto* innerLayout = new QGridLayout(inner);
    layout->addWidget(inner);
    // The inner widget paints a white background behind both labels; setAutoFillBackground is
    // needed for the palette's Window colour to be drawn.
    QPalette palette = inner->palette();
    palette.setColor(QPalette::Window, Qt::white);
    inner->setPalette(palette);
    inner->setAutoFillBackground(true);

    mKeys = new QLabel(this);
    mDescriptions = new QLabel(this);

    const QList<QPair<QString, QList<QAction*>>> sections = {
        { QStringLiteral("File"),
            { formAction("actionOpen"), formAction("actionReload"), formAction("actionClose"),
                formAction("actionPrint") } },
        { QStringLiteral("Edit"),
            { undo, redo, formAction("actionCopy"), formAction("actionPaste"),
                formAction("actionCopy_channel_selection"),
                formAction("actionCopy_channel_selection_as_File"),
                formAction("actionPaste_channel_selection") } },
        { QStringLiteral("View"),
            { formAction("actionView"), formAction("actionChannel"),
                formAction("actionAlign_Scales"), formAction("actionAlign_Zero"),
                formAction("actionScale_Graphs"), formAction("actionScale_to_default_ranges"),
                formAction("actionScale_Y"), formAction("actionZoom_In"),
                formAction("actionZoom_Out"), formAction("actionZoom_Window"),
                formAction("actionSelect_first_Cursor"), formAction("actionSelect_second_Cursor"),
                formAction("actionDelete_first_Cursor"),
                formAction("actionDelete_second_Cursor") } },
    };
    const QString br = QStringLiteral("<br/>");
    QString keys;
    QString descriptions;
    for (const auto& section : sections) {
        // The heading's line: its name on the key side, empty on the other; an empty line
        // before every heading but the first.
        if (!keys.isEmpty()) {
            keys += br;
            descriptions += br;
        }
        keys += section.first + br;
        descriptions += br;
        for (const QAction* action : section.second) {
            keys += keyOf(action) + br;
            descriptions += descriptionOf(action) + br;
        }
    }
    // The two cursor gestures reuse the cursor actions' texts, so they read the same as the View
    // entries; the other gestures have fixed text.
    const QString gestures[][2] = {
        { QStringLiteral("Alt+LeftMouse"), descriptionOf(formAction("actionSelect_first_Cursor")) },
        { QStringLiteral("Alt+RightMouse"),
            descriptionOf(formAction("actionSelect_second_Cursor")) },
        { QStringLiteral("Ctrl+Shift+LeftMouse"), QStringLiteral("Zoom in") },
        { QStringLiteral("Ctrl+Shift+RightMouse"), QStringLiteral("Zoom out") },
        { QStringLiteral("Ctrl+Shift+HoldLeftMouse"), QStringLiteral("Draw Zoom Box") },
        { QStringLiteral("Ctrl+Shift+MouseWheel"), QStringLiteral("Zoom in/out") },
        { QStringLiteral("MouseWheel"), QStringLiteral("Move Y Axis") },
        { QStringLiteral("Shift+MouseWheel"), QStringLiteral("Move X Axis") },
    };
    // The Plot heading gets the same blank line and heading line as the other sections. Its
    // entries are joined, though, so neither column ends with a trailing break.
    keys += br + QStringLiteral("Plot") + br;
    descriptions += br + br;
    QStringList gestureKeys;
    QStringList gestureDescriptions;
    for (const auto& gesture : gestures) {
        gestureKeys << gesture[0];
        gestureDescriptions << gesture[1];
    }
    keys += gestureKeys.join(br);
    descriptions += gestureDescriptions.join(br);
    mKeys->setText(keys);
    mDescriptions->setText(descriptions);

    innerLayout->addWidget(mKeys, 0, 0);
    innerLayout->addWidget(mDescriptions, 0, 1);
}
