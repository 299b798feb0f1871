#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Pieces of the program's start that tests reach without starting the program.
namespace StartUp {

// The program's version text.
QString version();

// The folder PYTHONPATH names: the folder of the running program file (as the system names it,
// whatever argv[0] says) followed by "/Lib".
QString pythonPath();

// What QT_SCALE_FACTOR gets from the stored "scale": its text when it reads as a number within
// the range the display settings accept, else "1.0".
QByteArray scaleFactor(const QVariant& stored);

// Makes folder with its missing parents, each new one readable by the user alone. False when it
// does not exist afterwards.
bool makePrivateFolder(const QString& folder);

// Deletes from the crash-report folder the first names (case-insensitive name order) until at
// most maxReports files are left. Returns the names deleted.
QStringList pruneCrashReports(const QString& folder, int maxReports = 100);

} // namespace StartUp
