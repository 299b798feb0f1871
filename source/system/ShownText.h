#pragma once

#include "ScopelixV2DataExport.h"

#include <QString>

// Text that comes from a file or a user (a path, a name, a selection entry) on its way into a
// message, a failure line or the log. Such text may hold anything: escape sequences that retitle
// or clear a terminal, line breaks that split one failure into two lines, megabytes of one name.
namespace ShownText {

// How many characters of such a text a message shows.
constexpr int kMaxShown = 100;

// text with every character that is not printable (controls, line and paragraph separators,
// format characters, private and unassigned code points, unpaired surrogates) written as an escape: "\x1b"
// below U+0100, "\u0085" or "\U0001d173" above; printable text, blanks and backslashes as they are.
SCOPELIXV2DATA_EXPORT QString escaped(const QString& text);

// The start of text (at most maxChars of its characters, then an ellipsis), escaped.
SCOPELIXV2DATA_EXPORT QString shown(const QString& text, int maxChars = kMaxShown);

// How many characters of one message the log, the terminal and a box take.
constexpr int kMaxMessage = 65536;

// A message on its way into the log, onto the terminal or into a box, whatever reached it
// unescaped: its own line feeds and tabs kept, every other character that is not printable
// escaped as escaped() does, and beyond maxChars characters cut, saying how many were left out.
SCOPELIXV2DATA_EXPORT QString message(const QString& text, int maxChars = kMaxMessage);

} // namespace ShownText
