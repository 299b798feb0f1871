#pragma once

#include "FileSource.h"
#include "ScopelixV2DataExport.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

struct TextReadControl;
struct TextTable;

// What the two text sources (DataCsv, DataZyvScopelix) share: the table that init leaves for
// open, building the IOs from it, clipboard text and aborting a load.
//
// Threading: init runs on the controller's loading thread and parses the whole text there (on
// helper threads of its own, all joined before it returns); open, fromClipboard, close and the
// reload slots run on the GUI thread. cancelLoad may be called from any thread.
class SCOPELIXV2DATA_EXPORT TextSource : public FileSource
{
    Q_OBJECT

public:
    // ageThreshold: see FileSource.
    explicit TextSource(int ageThreshold, QObject* parent = nullptr);
    ~TextSource() override;

    // Makes the source "Clipboard" from text: init over the text, then open; text they refuse
    // (memory, a column name too long) is logged at critical level and gives an empty "t". Text
    // read only in part gives the rows read, and partialRead says why.
    void fromClipboard(const QString& text);
    // Why the text of the last fromClipboard was read only in part (the text of init's
    // PartialRead); empty when it was read whole.
    QString partialRead() const;
    // What the last init that read its text whole changed of it (values that are no number read
    // as 0, rows of one field skipped; TextTable.h, readNotes), for the user; empty when nothing,
    // and after a reload, whose reading only the log tells.
    QString readNote() const;
    // Why the last reload read its text only in part (the text an open's PartialRead has), once:
    // the call empties it. Empty where the reload read the text whole, where the row that ended
    // it is the text's last line with no line end after it (a writer may still be at it: the
    // log alone says so), and where the reading before it ended the same way, so that a file
    // that keeps changing behind the same bad row is told once.
    QString takeReloadPartialRead();
    // Stops a running init between two chunks of text; the load then ends without data. The
    // request holds until the next open.
    void cancelLoad();
    // Parsing threads of init: 0 (the default) one per core, 1 none besides the caller.
    void setParseThreads(unsigned threads);
    // Whether the last open had a table to build from: false where init found no header or could
    // not read the text, or fromClipboard's text was refused (each logged at critical level), and
    // the source holds an empty "t".
    bool textRead() const;

public slots:
    // Builds the IOs from what init read. When memory runs out the source keeps an empty "t" and
    // std::runtime_error "Read error: not enough memory for " and path is thrown.
    void open(const QString& path) override;

protected:
    // Called after each chunk of text that init parsed and keeps, with the number of such chunks
    // so far; on a parsing thread, one call at a time.
    virtual void chunkParsed(std::size_t chunks);

    // The start of every init: the reload slots connected once, the table of the last read gone.
    void beginInit();
    // The end of every init that read a table: a table of only the first part of the text throws
    // PartialRead (what was read stays for open), one of the whole text leaves its notes for
    // readNote. A reload keeps what it read without either, the view must go on, and leaves
    // the read in part for takeReloadPartialRead.
    void endInit();
    TextReadControl readControl();
    bool cancelRequested() const;

    // What init read, until open builds the IOs from it; null when init read nothing.
    std::unique_ptr<TextTable> mReader;

private:
    std::atomic<bool> mCancel { false };
    unsigned mThreads = 0;
    bool mTextRead = false;
    QString mPartialRead;
    QString mReadNote;
    // What the last init that was told said of its read in part, and what a reload has still to
    // tell.
    QString mToldPartialRead;
    QString mReloadPartialRead;
};
