/*
 * Shared steps of the file sources: repeated IO names get a numbered suffix, and a newly opened
 * source gets its view type.
 */
#include "SourceIOs.h"

#include "Datasource.h"
#include "Settings.h"

#include <QHash>
#include <QSet>

#include <algorithm>

void keepNamesApart(std::vector<MyIO>& ios)
{
    QSet<QString> taken;
    for (const MyIO& io : ios)
        taken.insert(io.getName());
    QSet<QString> used;
    // The number to try next per name: thousands of equal names cost one pass, not a search from
    // 2 for each.
    QHash<QString, int> next;
    for (MyIO& io : ios) {
        const QString name = io.getName();
        if (used.contains(name)) {
            int& n = next[name];
            // Suffixes start at 2 and resume where the last search for this name stopped: for "a",
            // "a", "a", the second becomes "a_2" and the third, finding "a_2" used, "a_3".
            n = std::max(n, 2);
            QString free;
            for (;; ++n) {
                free = name + QLatin1Char('_') + QString::number(n);
                // A candidate must clash with no original name, so a later IO already called "a_2"
                // keeps it.
                if (!taken.contains(free) && !used.contains(free))
                    break;
            }
            io.setOriginalName(free);
        }
        used.insert(io.getName());
    }
}

void chooseView(DataSource& source, std::size_t count)
{
    const ViewType setting = Settings::getInstance()->getViewType();
    if (setting != ViewType::Auto)
        source.setView(setting);
    else
        source.setView(count >= 40 ? ViewType::Tree : ViewType::FlatNoRaw);
}
