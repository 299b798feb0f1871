#pragma once

#include "ChsEntry.h"

#include <QString>
#include <QWeakPointer>

#include <vector>

class MyChannel;

// One reading of a channel selection by the controller: where its text came from, what it read
// past, and the channels it asked for, which are checked once their formulas are evaluated.
struct ChsReading
{
    struct Made
    {
        QWeakPointer<MyChannel> channel;
        QString entry;
    };

    // The file the text came from; empty when none (the clipboard, the channel editor).
    QString origin;
    ChsNotes notes;
    std::vector<Made> made;

    // An error's text about this selection: after the file's name (escaped) and a line break
    // where there is a file.
    QString aboutFile(const QString& text) const;

    // A failure line for each channel that could not be made, naming it, the file and the reason.
    // On screen each is in the log only (the channel shows its error in the view); in a batch
    // run, whose export goes on without it, on stderr too.
    void reportChannels() const;
};
