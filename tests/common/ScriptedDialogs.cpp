/*
 * Implements the scripted dialog seam. Each override (message, the file forms, color, both exec
 * forms, popup) packs what the caller passed into a Request and hands it to take(). take() records
 * it and compares it with the front of the expectation queue by kind, title pattern and text
 * pattern. A match pops that expectation and copies its answer into mCurrent, whose address it
 * returns; an empty queue or a mismatch fails the running test and returns null, so the override
 * falls back to its refusal. All builders go through expect(), which only appends, so requests
 * must come in the order the expectations were queued.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QRegularExpression>

namespace {

// An empty pattern matches anything. Otherwise it is a partial match with no anchors added, and
// "." also spans line breaks, so it can cover several lines of a menu's text. An invalid pattern
// fails the test and counts as no match, so take() also reports the request as unexpected.
bool matches(const QString& pattern, const QString& text)
{
    if (pattern.isEmpty())
        return true;
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    if (!expression.isValid()) {
        ADD_FAILURE() << "Invalid dialog pattern: " << pattern.toStdString();
        return false;
    }
    return expression.match(text).hasMatch();
}

// Drops every '&', so "&Save" compares as "Save"; a doubled "&&" is dropped entirely as well.
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

ScriptedDialogs::ScriptedDialogs() = default;

ScriptedDialogs::~ScriptedDialogs() = default;

// Names used only in failure messages; the empty string after the switch is reached only for a
// value outside the enum.
QString ScriptedDialogs::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("message box");
    case Kind::OpenFile:
        return QStringLiteral("open-file dialog");
    case Kind::OpenFiles:
        return QStringLiteral("open-files dialog");
    case Kind::SaveFile:
        return QStringLiteral("save-file dialog");
    case Kind::SaveFiles:
        return QStringLiteral("modal save dialog");
    case Kind::Color:
        return QStringLiteral("colour dialog");
    case Kind::Exec:
        return QStringLiteral("modal dialog");
    case Kind::Popup:
        return QStringLiteral("popup menu");
    case Kind::MenuExec:
        return QStringLiteral("modal menu");
    }
    return QString();
}

// Appends at the back while take() only reads the front, so the order of these calls is the order
// the requests must arrive in. Returns *this so calls can be chained.
ScriptedDialogs& ScriptedDialogs::expect(
    Kind kind, const QString& titlePattern, const QString& textPattern, Answer answer)
{
    mExpected.push_back(Expectation { kind, titlePattern, textPattern, std::move(answer) });
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerMessage(
    const QString& titlePattern, const QString& textPattern, QMessageBox::StandardButton button)
{
    Answer answer;
    answer.button = button;
    return expect(Kind::Message, titlePattern, textPattern, std::move(answer));
}

// An empty file leaves the list empty, which openFile turns into an empty string, the cancelled
// answer. The empty text pattern matches any filter.
ScriptedDialogs& ScriptedDialogs::answerOpenFile(const QString& titlePattern, const QString& file)
{
    Answer answer;
    if (!file.isEmpty())
        answer.files << file;
    return expect(Kind::OpenFile, titlePattern, QString(), std::move(answer));
}

ScriptedDialogs& ScriptedDialogs::answerOpenFiles(
    const QString& titlePattern, const QStringList& files)
{
    Answer answer;
    answer.files = files;
    return expect(Kind::OpenFiles, titlePattern, QString(), std::move(answer));
}

// As for open: an empty file answers cancelled.
ScriptedDialogs& ScriptedDialogs::answerSaveFile(const QString& titlePattern, const QString& file)
{
    Answer answer;
    if (!file.isEmpty())
        answer.files << file;
    return expect(Kind::SaveFile, titlePattern, QString(), std::move(answer));
}

// An empty list makes saveFiles report not accepted, though the filter is still handed back.
ScriptedDialogs& ScriptedDialogs::answerSaveFiles(
    const QString& titlePattern, const QStringList& files, const QString& filter)
{
    Answer answer;
    answer.files = files;
    answer.filter = filter;
    return expect(Kind::SaveFiles, titlePattern, QString(), std::move(answer));
}

ScriptedDialogs& ScriptedDialogs::answerColor(const QString& titlePattern, const QColor& color)
{
    Answer answer;
    answer.color = color;
    return expect(Kind::Color, titlePattern, QString(), std::move(answer));
}

// The class pattern takes the text slot, because exec(QDialog*) puts the dialog's class name into
// Request::text.
ScriptedDialogs& ScriptedDialogs::answerExec(
    const QString& titlePattern, const QString& classPattern, int code)
{
    Answer answer;
    answer.code = code;
    return expect(Kind::Exec, titlePattern, classPattern, std::move(answer));
}

ScriptedDialogs& ScriptedDialogs::driveExec(
    const QString& titlePattern, const QString& classPattern, std::function<int(QDialog&)> drive)
{
    Answer answer;
    answer.drive = std::move(drive);
    return expect(Kind::Exec, titlePattern, classPattern, std::move(answer));
}

// The void handler is wrapped to return null so Answer::menu has one type for both menu kinds.
// Without a handler, menu stays empty and popup only records the request.
ScriptedDialogs& ScriptedDialogs::answerPopup(
    const QString& titlePattern, const QString& actionsPattern, std::function<void(QMenu&)> handle)
{
    Answer answer;
    if (handle) {
        answer.menu = [handle = std::move(handle)](QMenu& menu) -> QAction* {
            handle(menu);
            return nullptr;
        };
    }
    return expect(Kind::Popup, titlePattern, actionsPattern, std::move(answer));
}

// The action choose returns is what exec(QMenu*) hands back to the code under test.
ScriptedDialogs& ScriptedDialogs::answerMenu(const QString& titlePattern,
    const QString& actionsPattern, std::function<QAction*(QMenu&)> choose)
{
    Answer answer;
    answer.menu = std::move(choose);
    return expect(Kind::MenuExec, titlePattern, actionsPattern, std::move(answer));
}

// Escapes the text and anchors it with \A and \z. For example, "a.b" becomes "\Aa\.b\z", which
// matches neither "xa.by" nor "a.b" followed by a newline (which "$" would allow).
QString ScriptedDialogs::exactly(const QString& text)
{
    return QLatin1String("\\A") + QRegularExpression::escape(text) + QLatin1String("\\z");
}

// Object names take precedence: the text pass below runs only when no object name matched. In both
// passes the first match wins. The result is read after the click, so an accept or reject the
// button triggers shows up; when no button is found, the unchanged result is returned.
int ScriptedDialogs::pressButton(QDialog& dialog, const QString& name)
{
    const QList<QAbstractButton*> buttons = dialog.findChildren<QAbstractButton*>();
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : buttons) {
        if (button->objectName() == name) {
            chosen = button;
            break;
        }
    }
    for (QAbstractButton* button : buttons) {
        if (!chosen && withoutMnemonic(button->text()) == name)
            chosen = button;
    }
    if (!chosen) {
        ADD_FAILURE() << "No button " << name.toStdString() << " in "
                      << dialog.metaObject()->className();
        return dialog.result();
    }
    chosen->click();
    return dialog.result();
}

// A real, blocking exec.
int ScriptedDialogs::run(QDialog& dialog)
{
    return dialog.exec();
}

// Returns the first action whose text, without '&', equals text.
QAction* ScriptedDialogs::action(QMenu& menu, const QString& text)
{
    for (QAction* entry : menu.actions()) {
        if (withoutMnemonic(entry->text()) == text)
            return entry;
    }
    return nullptr;
}

// Reports one failure per leftover expectation, in queue order, before clearing.
void ScriptedDialogs::verifyAndReset()
{
    for (const Expectation& expected : mExpected) {
        ADD_FAILURE() << "Expected " << kindName(expected.kind).toStdString()
                      << " never came: " << expected.title.toStdString() << " / "
                      << expected.text.toStdString();
    }
    reset();
}

// mCurrent is left as it is; only the queue, the record and the last menu are cleared.
void ScriptedDialogs::reset()
{
    mExpected.clear();
    mRequests.clear();
    mLastMenu = nullptr;
}

// For example: message box "Title": "Text".
QString ScriptedDialogs::describe(const Request& request)
{
    return kindName(request.kind) + QLatin1String(" \"") + request.title + QLatin1String("\": \"")
        + request.text + QLatin1Char('"');
}

// One line per action, "-" for a separator. For example, "Copy\n-\nPaste" lets a pattern check
// neighbouring entries.
QString ScriptedDialogs::menuText(QMenu& menu)
{
    QStringList lines;
    for (QAction* entry : menu.actions())
        lines << (entry->isSeparator() ? QStringLiteral("-") : withoutMnemonic(entry->text()));
    return lines.join(QLatin1Char('\n'));
}

// The request is recorded before any check, so requests() also lists unscripted and mismatched
// ones.
const ScriptedDialogs::Answer* ScriptedDialogs::take(Request request)
{
    mRequests.push_back(request);
    if (mExpected.empty()) {
        ADD_FAILURE() << "Unscripted " << describe(request).toStdString();
        return nullptr;
    }
    const Expectation& next = mExpected.front();
    if (next.kind != request.kind || !matches(next.title, request.title)
        || !matches(next.text, request.text)) {
        ADD_FAILURE() << "Unexpected " << describe(request).toStdString() << "; next expected "
                      << kindName(next.kind).toStdString() << " \"" << next.title.toStdString()
                      << "\": \"" << next.text.toStdString() << '"';
        return nullptr;
    }
    // Copied before pop_front, which destroys the element next refers to. mCurrent is overwritten
    // by each successful take, so the returned pointer holds only until the next one.
    mCurrent = next.answer;
    mExpected.pop_front();
    return &mCurrent;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget* parent, const Message& message)
{
    Request request;
    request.kind = Kind::Message;
    request.title = message.title;
    request.text = message.text;
    request.informativeText = message.informativeText;
    request.icon = message.icon;
    request.textFormat = message.textFormat;
    request.buttons = message.buttons;
    request.defaultButton = message.defaultButton;
    request.openLinks = message.openLinks;
    request.parent = parent;
    // Kept apart from parent because the QPointer turns null once the widget is destroyed, while
    // this still says whether one was given.
    request.hadParent = parent != nullptr;
    const Answer* answer = take(request);
    return answer ? answer->button : refusal(message.buttons);
}

QStringList ScriptedDialogs::askFiles(Kind kind, QWidget* parent, const QString& title,
    const QString& directory, const QString& filter, QString* selectedFilter)
{
    Request request;
    request.kind = kind;
    request.title = title;
    // The filter takes the text slot. The file builders queue an empty text pattern, so any filter
    // matches.
    request.text = filter;
    request.directory = directory;
    request.parent = parent;
    request.hadParent = parent != nullptr;
    const Answer* answer = take(request);
    if (!answer)
        return QStringList();
    // The caller's selected filter is overwritten only when the answer names one.
    if (selectedFilter && !answer->filter.isEmpty())
        *selectedFilter = answer->filter;
    return answer->files;
}

QString ScriptedDialogs::openFile(QWidget* parent, const QString& title, const QString& directory,
    const QString& filter, QString* selectedFilter)
{
    // value(0) yields the first file, or an empty string for an empty or refused list.
    return askFiles(Kind::OpenFile, parent, title, directory, filter, selectedFilter).value(0);
}

QStringList ScriptedDialogs::openFiles(QWidget* parent, const QString& title,
    const QString& directory, const QString& filter, QString* selectedFilter)
{
    return askFiles(Kind::OpenFiles, parent, title, directory, filter, selectedFilter);
}

QString ScriptedDialogs::saveFile(QWidget* parent, const QString& title, const QString& directory,
    const QString& filter, QString* selectedFilter)
{
    return askFiles(Kind::SaveFile, parent, title, directory, filter, selectedFilter).value(0);
}

Dialogs::FileChoice ScriptedDialogs::saveFiles(
    QWidget* parent, const QString& title, const QString& directory, const QString& filters)
{
    Request request;
    request.kind = Kind::SaveFiles;
    request.title = title;
    request.text = filters;
    request.directory = directory;
    request.parent = parent;
    request.hadParent = parent != nullptr;
    // On a refusal, the default-constructed choice is returned.
    FileChoice choice;
    const Answer* answer = take(request);
    if (answer) {
        // Accepted only with at least one file, so an empty list answers cancelled.
        choice.accepted = !answer->files.isEmpty();
        choice.files = answer->files;
        choice.filter = answer->filter;
    }
    return choice;
}

QColor ScriptedDialogs::color(QWidget* parent, const QColor& initial, const QString& title)
{
    Request request;
    request.kind = Kind::Color;
    request.title = title;
    request.initialColor = initial;
    request.parent = parent;
    request.hadParent = parent != nullptr;
    const Answer* answer = take(request);
    // A refusal gives an invalid colour.
    return answer ? answer->color : QColor();
}

int ScriptedDialogs::exec(QDialog* dialog)
{
    Request request;
    request.kind = Kind::Exec;
    // A null dialog is still recorded, with empty title and class, and is then rejected.
    if (dialog) {
        request.title = dialog->windowTitle();
        request.text = QString::fromLatin1(dialog->metaObject()->className());
        request.parent = dialog->parentWidget();
        request.hadParent = dialog->parentWidget() != nullptr;
        request.object = dialog;
    }
    const Answer* answer = take(request);
    if (!answer || !dialog)
        return QDialog::Rejected;
    // The answer is copied: a driver may run code that asks the seam again.
    const Answer given = *answer;
    // drive takes precedence over code whenever it is set.
    return given.drive ? given.drive(*dialog) : given.code;
}

void ScriptedDialogs::popup(QMenu* menu, const QPoint& globalPosition)
{
    Request request;
    request.kind = Kind::Popup;
    request.position = globalPosition;
    if (menu) {
        request.title = menu->title();
        request.text = menuText(*menu);
        request.parent = menu->parentWidget();
        request.hadParent = menu->parentWidget() != nullptr;
        request.object = menu;
    }
    // Set before take(), so even an unscripted menu stays reachable through lastMenu().
    mLastMenu = menu;
    const Answer* answer = take(request);
    if (answer && menu && answer->menu) {
        // Copied because the handler may ask the seam again, which overwrites mCurrent.
        const Answer given = *answer;
        given.menu(*menu);
    }
}

QAction* ScriptedDialogs::exec(QMenu* menu, const QPoint& globalPosition)
{
    Request request;
    request.kind = Kind::MenuExec;
    request.position = globalPosition;
    if (menu) {
        request.title = menu->title();
        request.text = menuText(*menu);
        request.parent = menu->parentWidget();
        request.hadParent = menu->parentWidget() != nullptr;
        request.object = menu;
    }
    mLastMenu = menu;
    const Answer* answer = take(request);
    // Without a chooser, no action is chosen.
    if (!answer || !menu || !answer->menu)
        return nullptr;
    const Answer given = *answer;
    return given.menu(*menu);
}
