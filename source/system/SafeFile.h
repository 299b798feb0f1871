#pragma once

#include "ScopelixV2DataExport.h"

#include <QString>

#include <functional>

class QByteArray;
class QIODevice;

// Writing a file without ever losing the old one: the new content goes into a temporary file in
// the same folder, which is synced and renamed over the target with its permission bits only
// once it is whole. A device or a pipe cannot be replaced by a renamed file and is written
// directly. Nothing is reported: the caller knows whom to tell.
class SCOPELIXV2DATA_EXPORT SafeFile
{
public:
    // Writes the content into the device; throws a std::exception to give up (the old file
    // stays), with the reason as its text.
    using Content = std::function<void(QIODevice&)>;

    // The device is unbuffered, so a short write shows in the count write returns. False, with
    // the reason in error, when the file cannot be opened, written (content throws; for
    // std::bad_alloc the reason is notEnoughMemory()) or committed.
    static bool write(const QString& path, const Content& content, QString* error = nullptr);
    // The same with bytes as the whole new content.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // The reason of a write that memory running out stopped: "not enough memory".
    static QString notEnoughMemory();

    // Writes bytes unchanged into the private temporary folder (Locations::temp()) under the
    // plain file name of name, replacing a file of that name whole. Returns the path written;
    // empty on failure, with the reason in error. For bytes whose source reads only files of its
    // own (native traces, zipped exports).
    static QString writeTemporary(
        const QString& name, const QByteArray& bytes, QString* error = nullptr);
};

// Names that come from outside (a drop, an archive member) are never used as paths: the part
// after the last "/" or "\"; empty for a name that is empty there, ".", or "..".
SCOPELIXV2DATA_EXPORT QString plainFileName(const QString& name);
