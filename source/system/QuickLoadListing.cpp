/*
 * Builds the Quick Load listing. read scans each folder once per section, using that section's
 * name patterns, and keeps the sections that found a file, in table order. fill later turns the
 * kept listing into menu entries under a filter, without reading the disk again.
 */
#include "QuickLoadListing.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace {

struct SectionPatterns
{
    const char* header;
    QStringList patterns;
};

// The order of this table is the order of the sections in the menu.
const QList<SectionPatterns>& sectionTable()
{
    static const QList<SectionPatterns> table = {
        { "Chs", { QStringLiteral("*.chs") } },
        { "Pad", { QStringLiteral("*.pad"), QStringLiteral("*.dat") } },
        { "Csv", { QStringLiteral("*.csv"), QStringLiteral("*.txt") } },
        { "ZYVScopelix", { QStringLiteral("*.zyvscopelix") } },
    };
    return table;
}

} // namespace

QuickLoadListing QuickLoadListing::read(const QStringList& folders)
{
    QuickLoadListing listing;
    for (const SectionPatterns& table : sectionTable()) {
        Section section { QString::fromLatin1(table.header), {} };
        for (const QString& folder : folders) {
            qInfo() << "search in " << folder;
            if (!QDir(folder).exists())
                continue;
            // QDir::Files without a Subdirectories flag lists only the folder's own files, not its
            // subfolders. A folder given twice lists its files twice.
            QDirIterator it(folder, table.patterns, QDir::Files);
            while (it.hasNext())
                section.files << it.next();
        }
        if (!section.files.isEmpty())
            listing.mSections.append(section);
    }
    return listing;
}

void QuickLoadListing::fill(QMenu* menu, const QString& filter) const
{
    for (const Section& section : mSections) {
        QStringList shown;
        for (const QString& file : section.files) {
            // An empty filter is contained in every path, so it shows every file.
            if (file.contains(filter, Qt::CaseInsensitive))
                shown << file;
        }
        if (shown.isEmpty())
            continue;
        auto* header = new QWidgetAction(menu);
        header->setText(section.header);
        auto* label = new QLabel(section.header);
        label->setMargin(4);
        // The label takes the place of the action's text in the menu. Being disabled, the header
        // cannot be triggered.
        header->setDefaultWidget(label);
        header->setEnabled(false);
        menu->addAction(header);
        for (const QString& file : shown)
            menu->addAction(file);
    }
}
