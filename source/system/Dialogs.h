#pragma once

#include "ScopelixV2DataExport.h"

#include <QColor>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QWidget;

// The one way the program and the plug-ins put a question, a message, a file or colour dialog, a
// modal dialog of their own or a context menu in front of the user. One instance is installed per
// process (the production form until something else is installed): a batch run installs a form
// that never shows anything, tests install one that answers from a script. Callers never show a
// box or a dialog themselves. GUI thread only.
class SCOPELIXV2DATA_EXPORT Dialogs
{
public:
    // One message box. The result of message() is the standard button the user chose.
    struct Message
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QString informativeText;
        // Qt::RichText for a text with markup (a link, a line break as <br>).
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Links in a rich text open in the desktop's browser when set.
        bool openLinks = false;
    };

    // The outcome of the modal save dialog: the files chosen (empty when it was cancelled) and
    // the name filter that was selected when it closed.
    struct FileChoice
    {
        bool accepted = false;
        QStringList files;
        QString filter;
    };

    virtual ~Dialogs();

    // The installed instance; the production form when none was installed.
    static Dialogs& get();
    // Installs dialogs (not owned; it must outlive its installation) and returns the instance
    // installed before, null for the production form. Null installs the production form again.
    static Dialogs* install(Dialogs* dialogs);

    // A modal message box parented to parent (null: no parent).
    virtual QMessageBox::StandardButton message(QWidget* parent, const Message& message) = 0;

    // File dialogs of Qt's own (not the desktop's, so that a filter matches names in any case).
    // selectedFilter, when given, preselects a filter and receives the one chosen. An empty
    // result means cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& directory,
        const QString& filter, QString* selectedFilter = nullptr) = 0;
    // The modal dialog in file mode AnyFile and accept mode AcceptSave.
    virtual FileChoice saveFiles(QWidget* parent, const QString& title, const QString& directory,
        const QString& filters) = 0;

    // A colour dialog starting at initial; an invalid colour when it was cancelled.
    virtual QColor color(
        QWidget* parent, const QColor& initial, const QString& title = QString()) = 0;

    // Runs a modal dialog of the program or of a plug-in (the caller keeps it) and returns its
    // result code (QDialog::Accepted, QDialog::Rejected or the dialog's own).
    virtual int exec(QDialog* dialog) = 0;

    // A context menu: popup shows it without waiting (the caller keeps the menu and handles its
    // actions' signals); exec waits and returns the action chosen, null for none.
    virtual void popup(QMenu* menu, const QPoint& globalPosition) = 0;
    virtual QAction* exec(QMenu* menu, const QPoint& globalPosition) = 0;

    // A failure that no box reports, as one line: in the log at warning level, and in a batch run
    // also on stderr, where it is the run's only word on that failure.
    virtual void failure(const QString& line);

    // A fault in a file that was read past (a key, a field or a colour the reader does not know),
    // as one line: logged as critical, which shows the error box; a batch run only logs it, at
    // warning level: its stderr carries the lines of the run's failures alone.
    virtual void notice(const QString& line);

    // What a reader changed of a file it read whole (values made 0, rows skipped), as one line:
    // the user must know it, but the file was read. Shown as notice() shows a line (the error
    // box); a batch run writes it on stderr as failure() does, and it fails nothing there.
    virtual void note(const QString& line);

    // Message boxes of the usual kinds, through message().
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton information(QWidget* parent, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The answer that refuses: No, else Cancel, Abort or Close when the box offers one, else the
    // box's only way out (Ok for a plain message). What the batch form and an unscripted test
    // request answer.
    static QMessageBox::StandardButton refusal(QMessageBox::StandardButtons buttons);
    // A line naming a message box, for logs and test failures: title, text and informative text.
    static QString describe(const Message& message);

private:
    QMessageBox::StandardButton box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton);
};

// Qt's boxes and dialogs, shown and waited for.
class SCOPELIXV2DATA_EXPORT ProductionDialogs : public Dialogs
{
public:
    ~ProductionDialogs() override;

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
};

// A run without a user (the batch exports): nothing is shown. What a box would say goes to the
// standard error stream and to the log, as one line (title, text and informative text, line
// breaks as blanks); questions get the refusal, file and colour dialogs are
// cancelled, modal dialogs rejected, menus not shown.
class SCOPELIXV2DATA_EXPORT BatchDialogs : public Dialogs
{
public:
    ~BatchDialogs() override;

    QMessageBox::StandardButton message(QWidget* parent, const Message& message) override;
    void failure(const QString& line) override;
    void notice(const QString& line) override;
    void note(const QString& line) override;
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

private:
    // One line to stderr and, as a warning, to the log (never as critical: the message handler
    // turns critical messages into boxes, which would come back here).
    static void report(const QString& text);
};
