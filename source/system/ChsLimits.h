#pragma once

#include "FormulaEngine.h"
#include "MyIO.h"

#include <QString>
#include <QtGlobal>

// What one channel selection may hold. A selection is text written for a few views by hand or by
// this program; one far beyond these bounds can only be a broken or hostile file, and building
// it would keep the window busy for minutes or take gigabytes. Such a selection is refused whole,
// with an error, before any view changes.
namespace ChsLimits {

// The size of a ".chs" file, of the selection member of a zipped export and of selection text
// that arrives otherwise (clipboard, dropped bytes), in bytes (in characters for text).
constexpr qint64 kMaxBytes = qint64(16) << 20;
// Blocks ("[PLOT]"): each becomes a view of its own.
constexpr int kMaxViews = 64;
// "YAxis" keys of one view: each becomes a value axis.
constexpr int kMaxAxesPerView = 256;
// Channel entries of one view (comments not counted); the whole selection holds at most as many.
// Every formula among them is evaluated once, and its place among the source's other formulas is
// found by comparing it with each of them.
constexpr int kMaxChannels = 2048;
// Characters of one entry: a channel's text between "$" in an axis line, or the time channel's
// "Name". It holds a formula or an IO's name, "//" and a custom name, and a parameter block of
// two limits and a colour: the longest formula the formula engine takes, the longest name and
// room for the block. An entry beyond it is refused before anything copies, evaluates or shows
// it (a single one of 16 MiB took a minute and more than a gigabyte).
constexpr int kMaxParameterChars = 4096;
// A channel's text without the block: the longest a channel takes (Properties refuse a longer
// one), so that every selection the program writes opens again.
constexpr int kMaxFunctionChars = FormulaEngine::kMaxFormulaLength + 2 + MyIO::kMaxNameBytes;
constexpr int kMaxEntryChars = kMaxFunctionChars + kMaxParameterChars;

// The byte bound as it is shown to the user.
inline QString maxBytesText()
{
    return QString::number(kMaxBytes >> 20) + QLatin1String(" MiB");
}

// Why a selection is refused, as the user reads it; every way a selection arrives (a file, the
// member of a zipped export, the clipboard, a drop, the channel editor) says the same, after the
// file's name where there is one.
inline QString refusal(const QString& what)
{
    return QStringLiteral("The channel selection ") + what + QStringLiteral(" and was not read.");
}

inline QString tooLargeText()
{
    return refusal(QStringLiteral("is larger than ") + maxBytesText());
}

inline QString tooManyViewsText()
{
    return refusal(QStringLiteral("has more than %1 views").arg(kMaxViews));
}

inline QString tooManyAxesText()
{
    return refusal(QStringLiteral("has more than %1 value axes in a view").arg(kMaxAxesPerView));
}

inline QString tooManyChannelsText()
{
    return refusal(QStringLiteral("has more than %1 channels").arg(kMaxChannels));
}

inline QString tooLongEntryText()
{
    return refusal(QStringLiteral("has an entry of more than %1 characters").arg(kMaxEntryChars));
}

// A custom name whose valid form is longer than MyIO::kMaxNameBytes: a file written of its view
// would not be read again.
inline QString tooLongNameText()
{
    return refusal(
        QStringLiteral("has a channel name of more than %1 bytes").arg(MyIO::kMaxNameBytes));
}

// What the user is told when memory runs out while a selection is read or built.
inline QString memoryText()
{
    return QStringLiteral("Not enough memory to read the channel selection");
}

} // namespace ChsLimits
