#pragma once

// The dialog seam of the tests: every box, file or colour dialog, modal dialog and context menu
// the code under test asks for is answered from a queue of expected requests, in order, and
// recorded. A request that no expectation was queued for (or that differs from the next one)
// fails the running test and gets the refusal at once: No/Cancel, an empty file list, an invalid
// colour, a rejected dialog, no menu action. Nothing is ever shown, so no test can block.
//
//     dialogs.answerMessage(QStringLiteral("^Add 11 I/Os$"),
//         ScriptedDialogs::exactly(QStringLiteral("Do you really want to add 11 I/Os")),
//         QMessageBox::Yes);
//     controller.addToPlot(...);
//     EXPECT_EQ(dialogs.pending(), 0);
//
// Titles and texts are matched as regular expressions (partial match, "." matching line breaks
// too); an empty pattern matches anything; exactly() makes a pattern of a literal text.

#include "Dialogs.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QAbstractButton;

class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind
    {
        Message,
        OpenFile,
        OpenFiles,
        SaveFile,
        SaveFiles,
        Color,
        Exec,
        Popup,
        MenuExec
    };

    // One request as the code under test made it.
    struct Request
    {
        Kind kind = Kind::Message;
        // The box's or dialog's window title, the menu's title.
        QString title;
        // The box's text; the filter text of a file dialog; the class name of an executed dialog;
        // the texts of a menu's actions, one per line (separators as "-").
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        bool openLinks = false;
        // The start folder of a file dialog, the initial colour of a colour dialog.
        QString directory;
        QColor initialColor;
        QPoint position;
        // The parent the caller gave (null allowed) and whether it gave one.
        QPointer<QWidget> parent;
        bool hadParent = false;
        // The dialog or menu itself, while it lives.
        QPointer<QObject> object;
    };

    struct Answer
    {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        // File dialogs: the files chosen (the first for the single-file forms) and the filter.
        QStringList files {};
        QString filter {};
        QColor color {};
        // Exec: the result code, unless drive is set; drive gets the dialog (fill fields, press a
        // button) and returns the code.
        int code = 0;
        std::function<int(QDialog&)> drive {};
        // Menus: gets the menu (trigger an action, look at its entries); for exec the action it
        // returns is the one chosen.
        std::function<QAction*(QMenu&)> menu {};
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    ScriptedDialogs& expect(
        Kind kind, const QString& titlePattern, const QString& textPattern, Answer answer);
    ScriptedDialogs& answerMessage(const QString& titlePattern, const QString& textPattern,
        QMessageBox::StandardButton button);
    ScriptedDialogs& answerOpenFile(const QString& titlePattern, const QString& file);
    ScriptedDialogs& answerOpenFiles(const QString& titlePattern, const QStringList& files);
    ScriptedDialogs& answerSaveFile(const QString& titlePattern, const QString& file);
    // The modal save dialog; an empty list answers cancelled.
    ScriptedDialogs& answerSaveFiles(
        const QString& titlePattern, const QStringList& files, const QString& filter);
    ScriptedDialogs& answerColor(const QString& titlePattern, const QColor& color);
    // Exec matched by window title and class name.
    ScriptedDialogs& answerExec(const QString& titlePattern, const QString& classPattern, int code);
    ScriptedDialogs& driveExec(const QString& titlePattern, const QString& classPattern,
        std::function<int(QDialog&)> drive);
    // Menus matched by title and action texts; popup's function may trigger an action now, or the
    // test does later through lastMenu().
    ScriptedDialogs& answerPopup(const QString& titlePattern, const QString& actionsPattern,
        std::function<void(QMenu&)> handle = {});
    ScriptedDialogs& answerMenu(const QString& titlePattern, const QString& actionsPattern,
        std::function<QAction*(QMenu&)> choose);

    // A pattern matching exactly text.
    static QString exactly(const QString& text);
    // Clicks the dialog's button whose object name, else whose text without "&", is name, and
    // returns the dialog's result code afterwards; fails the test when there is none.
    static int pressButton(QDialog& dialog, const QString& name);
    // Runs the dialog for real (something must end it, for example a worker's finished signal).
    static int run(QDialog& dialog);
    // The action of menu whose text without "&" is text, or null.
    static QAction* action(QMenu& menu, const QString& text);

    // Every request so far, in order.
    const std::vector<Request>& requests() const { return mRequests; }
    // Expectations not yet met.
    int pending() const { return int(mExpected.size()); }
    // The menu of the last popup or menu request, while it lives.
    QPointer<QMenu> lastMenu() const { return mLastMenu; }
    // Fails the running test for every expectation left; then forgets expectations and requests.
    void verifyAndReset();
    // Forgets expectations and requests without a check.
    void reset();

    QMessageBox::StandardButton message(QWidget* parent, const Message& message) override;
    QString openFile(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) override;
    FileChoice saveFiles(QWidget* parent, const QString& title, const QString& directory,
        const QString& filters) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title = QString()) override;
    int exec(QDialog* dialog) override;
    void popup(QMenu* menu, const QPoint& globalPosition) override;
    QAction* exec(QMenu* menu, const QPoint& globalPosition) override;

    static QString kindName(Kind kind);

private:
    struct Expectation
    {
        Kind kind;
        QString title;
        QString text;
        Answer answer;
    };

    // Records the request and takes the next expectation when it matches; null (after failing
    // the test) when it does not.
    const Answer* take(Request request);
    QStringList askFiles(Kind kind, QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter);
    static QString describe(const Request& request);
    static QString menuText(QMenu& menu);

    std::deque<Expectation> mExpected;
    // The answer being given; kept here so that take() can hand out a pointer.
    Answer mCurrent;
    std::vector<Request> mRequests;
    QPointer<QMenu> mLastMenu;
};
