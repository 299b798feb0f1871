#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QMenu;

// The files the Quick Load menu offers: per section (channel selections, native traces, text
// traces, zipped exports) the matching files of the folders searched, as read when the menu's
// button was pressed. A change of the filter text only filters this listing again; the folders
// are read at the next press.
class QuickLoadListing
{
public:
    struct Section
    {
        QString header;
        // Full paths in the order the folders and their directory listings gave them.
        QStringList files;
    };

    // Lists the files of every section in folders, in that order. A folder that does not exist
    // is skipped (after its "search in " log line).
    static QuickLoadListing read(const QStringList& folders);

    // Adds to menu, after what it holds, each section with a file whose full path contains
    // filter, ignoring case: its header (a disabled label) and one entry per such file. A
    // section whose files the filter all hides is left out, header and all.
    void fill(QMenu* menu, const QString& filter) const;

    const QList<Section>& sections() const { return mSections; }

private:
    QList<Section> mSections;
};
