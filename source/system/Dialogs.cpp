/*
 * Implements the per-process dialog switch and its two forms. get() returns whatever install() set
 * last, or else a ProductionDialogs built on first use. question, warning, critical and
 * information each pack a Message through box() and hand it to the virtual message(), so a form
 * only has to override message(). ProductionDialogs shows Qt's own boxes and non-native dialogs
 * and waits for them. BatchDialogs shows nothing: it reports each box as one escaped line and
 * answers with refusal().
 */
#include "Dialogs.h"

#include "ShownText.h"

#include <QColorDialog>
#include <QDebug>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>

namespace {

// The installed form, not owned by this file; null means the production form is used.
Dialogs* installed = nullptr;

// A function-local static, so it is built only when get() runs with nothing installed.
ProductionDialogs& production()
{
    static ProductionDialogs instance;
    return instance;
}

} // namespace

Dialogs::~Dialogs() = default;

Dialogs& Dialogs::get()
{
    return installed ? *installed : production();
}

Dialogs* Dialogs::install(Dialogs* dialogs)
{
    // Returning the previous pointer lets a caller, such as a test, put it back later by
    // installing it again.
    Dialogs* previous = installed;
    installed = dialogs;
    return previous;
}

QMessageBox::StandardButton Dialogs::box(QWidget* parent, QMessageBox::Icon icon,
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    Message box;
    box.icon = icon;
    box.title = title;
    box.text = text;
    box.buttons = buttons;
    box.defaultButton = defaultButton;
    return message(parent, box);
}

void Dialogs::failure(const QString& line)
{
    qWarning().noquote() << line;
}

void Dialogs::notice(const QString& line)
{
    // At critical level, which the header says makes the error box appear; a batch run overrides
    // this so that no box is raised.
    qCritical().noquote() << line;
}

void Dialogs::note(const QString& line)
{
    // Shown the way notice() shows a line, so a form that overrides notice() but not note()
    // changes both; BatchDialogs overrides both.
    notice(line);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return box(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Dialogs::warning(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return box(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Dialogs::critical(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return box(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Dialogs::information(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return box(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Dialogs::refusal(QMessageBox::StandardButtons buttons)
{
    // The order is the preference. For Yes|No the answer is No, for Ok|Cancel it is Cancel, and
    // for Ok alone it is Ok. A box offering only Yes gets NoButton.
    for (QMessageBox::StandardButton button : { QMessageBox::No, QMessageBox::NoToAll,
             QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Close, QMessageBox::Ok }) {
        if (buttons.testFlag(button))
            return button;
    }
    return QMessageBox::NoButton;
}

QString Dialogs::describe(const Message& message)
{
    // Text counts as rich when it is marked RichText, or when it is AutoText and mightBeRichText
    // takes it for markup. Rich text is flattened so that no tags reach the line: title "Open"
    // with text "<b>x</b>" gives "Open: x".
    const auto plain = [&message](const QString& text) {
        const bool rich = message.textFormat == Qt::RichText
            || (message.textFormat == Qt::AutoText && Qt::mightBeRichText(text));
        return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    };
    QString line = message.title + QLatin1String(": ") + plain(message.text);
    if (!message.informativeText.isEmpty())
        line += QLatin1Char(' ') + plain(message.informativeText);
    return line;
}

ProductionDialogs::~ProductionDialogs() = default;

QMessageBox::StandardButton ProductionDialogs::message(QWidget* parent, const Message& message)
{
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    box.setTextFormat(message.textFormat);
    box.setInformativeText(message.informativeText);
    // NoButton leaves Qt's own choice of default in place.
    if (message.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton);
    if (message.openLinks) {
        // qt_msgbox_label is the object name Qt gives the box's text label. If the lookup finds
        // nothing, the text stays selectable but its links do not open.
        box.setTextInteractionFlags(Qt::TextBrowserInteraction);
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setOpenExternalLinks(true);
    }
    box.exec();
    // A null clicked button maps to NoButton.
    return box.standardButton(box.clickedButton());
}

QString ProductionDialogs::openFile(QWidget* parent, const QString& title, const QString& directory,
    const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(
        parent, title, directory, filter, selectedFilter, QFileDialog::DontUseNativeDialog);
}

QStringList ProductionDialogs::openFiles(QWidget* parent, const QString& title,
    const QString& directory, const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getOpenFileNames(
        parent, title, directory, filter, selectedFilter, QFileDialog::DontUseNativeDialog);
}

QString ProductionDialogs::saveFile(QWidget* parent, const QString& title, const QString& directory,
    const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(
        parent, title, directory, filter, selectedFilter, QFileDialog::DontUseNativeDialog);
}

Dialogs::FileChoice ProductionDialogs::saveFiles(
    QWidget* parent, const QString& title, const QString& directory, const QString& filters)
{
    QFileDialog dialog(parent, title, directory, filters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    FileChoice choice;
    // The files are read only on acceptance, so a cancelled choice keeps an empty list; the filter
    // is read either way.
    choice.accepted = dialog.exec() == QDialog::Accepted;
    if (choice.accepted)
        choice.files = dialog.selectedFiles();
    choice.filter = dialog.selectedNameFilter();
    return choice;
}

QColor ProductionDialogs::color(QWidget* parent, const QColor& initial, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title, QColorDialog::DontUseNativeDialog);
}

int ProductionDialogs::exec(QDialog* dialog)
{
    // A null dialog counts as rejected, and nothing is shown.
    return dialog ? dialog->exec() : int(QDialog::Rejected);
}

void ProductionDialogs::popup(QMenu* menu, const QPoint& globalPosition)
{
    if (menu)
        menu->popup(globalPosition);
}

QAction* ProductionDialogs::exec(QMenu* menu, const QPoint& globalPosition)
{
    return menu ? menu->exec(globalPosition) : nullptr;
}

BatchDialogs::~BatchDialogs() = default;

void BatchDialogs::report(const QString& text)
{
    QString line = text;
    // The breaks become blanks before escaping, so a multi-line message still takes exactly one
    // line on stderr.
    for (QChar breakChar : { QChar(QLatin1Char('\n')), QChar(QLatin1Char('\r')),
             QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator) })
        line.replace(breakChar, QLatin1Char(' '));
    // What a message took from a file or a command line unescaped still reaches no terminal raw.
    line = ShownText::escaped(line);
    const QByteArray bytes = line.toLocal8Bit();
    // Flushed at once, so that the line is out before anything that follows it.
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
    qWarning().noquote() << line;
}

QMessageBox::StandardButton BatchDialogs::message(QWidget*, const Message& message)
{
    report(describe(message));
    // The caller goes on as if the user had declined, or had closed a plain message.
    return refusal(message.buttons);
}

void BatchDialogs::failure(const QString& line)
{
    report(line);
}

void BatchDialogs::notice(const QString& line)
{
    // Logged only, never printed on stderr, which carries only the run's failures and notes.
    qWarning().noquote() << line;
}

void BatchDialogs::note(const QString& line)
{
    report(line);
}

QString BatchDialogs::openFile(
    QWidget*, const QString& title, const QString&, const QString&, QString*)
{
    // An empty path is what callers read as a cancelled dialog.
    qInfo() << "No file dialog in a batch run:" << title;
    return QString();
}

QStringList BatchDialogs::openFiles(
    QWidget*, const QString& title, const QString&, const QString&, QString*)
{
    qInfo() << "No file dialog in a batch run:" << title;
    return QStringList();
}

QString BatchDialogs::saveFile(
    QWidget*, const QString& title, const QString&, const QString&, QString*)
{
    qInfo() << "No file dialog in a batch run:" << title;
    return QString();
}

Dialogs::FileChoice BatchDialogs::saveFiles(
    QWidget*, const QString& title, const QString&, const QString&)
{
    qInfo() << "No file dialog in a batch run:" << title;
    return FileChoice();
}

QColor BatchDialogs::color(QWidget*, const QColor&, const QString& title)
{
    qInfo() << "No colour dialog in a batch run:" << title;
    return QColor();
}

int BatchDialogs::exec(QDialog* dialog)
{
    // The title is only logged; the dialog is never shown, and the result is always Rejected.
    qInfo() << "No dialog in a batch run:" << (dialog ? dialog->windowTitle() : QString());
    return QDialog::Rejected;
}

// Nothing is shown, so the menu's actions never fire.
void BatchDialogs::popup(QMenu*, const QPoint&) { }

QAction* BatchDialogs::exec(QMenu*, const QPoint&)
{
    return nullptr;
}
