#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

// What reading one channel selection found wrong and read past: unknown keys, parameter fields
// and colours. Each kind is said once per selection, when the reading ends (the notes go out of
// scope), with its first case and how many there were: a file of a million unknown keys is one
// line, not a million error boxes or stderr lines. Said through Dialogs::notice; a first case of
// more than 100 characters is shown by its first 100.
class ChsNotes
{
public:
    ChsNotes() = default;
    ChsNotes(const ChsNotes&) = delete;
    ChsNotes& operator=(const ChsNotes&) = delete;
    ~ChsNotes();

    // kind: the start of the line ("Unknown key"); what: the case, shown quoted.
    void add(const QString& kind, const QString& what);

    // The lines said so far kept back are said now, and the notes start empty.
    void report();

private:
    struct Kind
    {
        QString kind;
        QString first;
        qint64 count = 0;
    };
    std::vector<Kind> mKinds;
};

// One channel entry of a channel selection's axis line, as the plot's own reader and the
// controller's reader of whole selections both take it apart:
// "reference//custom name{lower,upper,colour}". What follows a second "{" is not read.
struct ChsEntry
{
    // The IO name or formula, trimmed.
    QString name;
    // The part after the first "//", trimmed; empty when there is none.
    QString customName;
    // The fields of the parameter block, "}" removed, split at ",".
    QStringList parameters;
    bool hasParameters = false;

    static ChsEntry parse(const QString& text);

    // Reads the parameter block into the limits of the entry's axis: field 1 the lower, field 2
    // the upper limit (a number sets it and given, anything else sets none; a field not there
    // leaves the limit as it is). Field 3, when not empty, goes to color (chsColor). Further
    // fields are noted ("Unknown Parameter") and ignored.
    void readParameters(double& lower, double& upper, bool& given,
        const std::function<void(const QColor&)>& color, ChsNotes& notes) const;
};

// Whether an entry or line of a channel selection is a comment.
bool isChsComment(const QString& text);

// The text with every line break the channel editor makes of it ("\r\n", a lone "\r", U+2028
// LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR) written as "\n". Every reader of a selection takes
// its text through here first, so that a selection reads alike from a file, the clipboard, a drop
// or the editor, and the text written back from a view reads as the view was built.
QString chsLineBreaks(QString text);

// Why the channel editor's axis lines (text, and the lines taken from it) are refused, in the
// words of ChsLimits; empty when they are within its bounds. Each line is a value axis; entries
// count as channels, comments not; a comment line is one entry.
QString chsLinesRefusal(const QString& text, const QStringList& lines);

// One block of a channel selection (one view) taken apart: the keys of its "[XAXIS]" section, and
// per "YAxis" key, in the order of their lines, the entries of its value (comments and empty
// entries left out).
// Reading it is linear in the block's length; nothing is built yet. Beyond ChsLimits::kMaxChannels
// entries it stops: channels then exceeds the bound and the rest is not taken apart. So it does
// at the first "YAxis" key beyond ChsLimits::kMaxAxesPerView, at the first entry (the time
// channel's "Name" too) longer than ChsLimits::kMaxEntryChars and at the first custom name too
// long for a channel (MyIO::nameTooLong): refusal then says why.
struct ChsBlock
{
    QMap<QString, QString> x;
    QVector<QStringList> axes;
    // The entries of all axes.
    int channels = 0;
    // Why the block is refused, in the words of ChsLimits; empty when it is not (its channels
    // may still be too many).
    QString refusal;

    // Keys of "[XAXIS]" other than "Name", "Fourier", "Histogram" and "Synchronized" and keys of
    // "[YAXIS]" that are no "YAxis" keys are noted ("Unknown key"), and so is a key given again
    // in a section ("Duplicate key"), whose later value stands.
    static ChsBlock read(const QString& block, ChsNotes& notes);
};

// The colour field of a parameter block: "#" and hexadecimal digits as QColor reads them, else an
// optional shading letter "d" (darker) or "l" (lighter) before one of the six colour codes "rd",
// "gn", "bl", "ye", "cn", "mg". Anything else is noted ("Unknown color") and gives red, shaded as
// asked; so does an invalid "#" name (black would hide the curve on the default background).
QColor chsColor(QString text, ChsNotes& notes);
