#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QObject;

// Qt's message handler of the program, installed by main once the command line is parsed. Every
// message goes to the log sink (to stderr while there is none) with its function, file and line;
// a critical one raises an error box on the main window ("OpenGL" ones are reported, with the
// user's consent, and offer to switch hardware rendering off; Qt's "QThread::start: " ones are
// warnings, for the program works on without the thread); a fatal one shows its box and
// aborts. Runs on whichever thread issues the message; a message issued while the same thread is
// already inside the handler (the report client's log line, the batch form's warning about a box)
// is only logged.
//
// Boxes: the main window's through queued calls of its slots showErrorMessage and
// showOpenGlErrorMessage (title, text); the parent-less ones (critical before the window exists,
// fatal, a crash) through Dialogs, and only on the GUI thread of a QApplication: from another
// thread they are posted there, and for a fatal message or a crash the thread waits until the box
// is closed (the text goes to stderr instead when the box is not up within 5 seconds).
void ScopelixMessageHandler(
    QtMsgType type, const QMessageLogContext& context, const QString& message);

// The main window that receives the queued calls; null when there is none. Its constructor and
// destructor call this; a call already posted when it goes is dropped by Qt with the object.
void setMessageWindow(QObject* window);

// The crash handler's callback: reports the crash (with the user's consent) and tells the user
// where the crash log is. The log sink's last entries go with the report.
void crashCallback(const QString& logFile, bool written);
// The same with the last entries given: in the process that reports another one's crash, those
// of the crashed process's log file.
void crashCallback(const QString& logFile, bool written, const QStringList& lastEntries);

namespace MessageHandler {

constexpr int boxShownWithinMs = 5000;
constexpr int crashReportFlushMs = 3000;
// How long the crash callback waits for the log sink, which the crashed thread may hold.
constexpr int crashLogWaitMs = 500;

// The log's last entries joined by "\n", each occurrence of the login name (USER, else
// USERNAME; case-sensitive) replaced by its digest. An empty login name replaces nothing.
QString anonymisedLogTail(const QStringList& entries);

// The last entries (at most maxEntries, oldest first) of a log file the log sink wrote, without
// their line ends; an entry runs from a line that starts with the sink's time stamp and level to
// the next such line. Empty when the file cannot be read.
QStringList lastEntries(const QString& logFile, int maxEntries);

// What the crash callback reads from a crash log, given as its lines.
struct CrashLogText
{
    QString reason; // line 4
    QString logText; // every line but line 4, each followed by "\n"
    QString stackText; // lines 5 on without "[n] 0x... " and without "?? ??:0" frames
};
CrashLogText parseCrashLog(const QStringList& lines);

// Lower-case hex SHA-256 of text's Latin-1 bytes: the fingerprints of the reports.
QString fingerprint(const QString& text);

} // namespace MessageHandler
