/*
 * Builds the formula part of a context menu and applies a chosen entry to a text range.
 * addFormulaMenuEntries creates one action per formula entry, plus a final Remove function action,
 * each carrying the range and its code. rewriteFormulaRange takes such a range and code and
 * returns the replacement for the selected text, rewritten line by line and segment by segment.
 */
#include "FormulaMenu.h"

#include "FormulaEntries.h"
#include "MyChannelEditorAction.h"

#include <QIcon>
#include <QDebug>
#include <QMenu>
#include <QStringList>

#include <algorithm>

namespace {

// Codes 0 to 49 wrap the piece and RemoveFunction unwraps it. Any other code is logged and leaves
// the piece as it was.
QString rewriteHead(const QString& head, int code)
{
    if (code >= 0 && code <= 49)
        return wrapFormula(code, head);
    if (code == int(ChannelEditorAction::RemoveFunction)) {
        const QString result = removeOuterFunction(head);
        qDebug().noquote() << QLatin1String("function: ") + result;
        return result;
    }
    qCritical().noquote() << QLatin1String("Action not found: ") + QString::number(code);
    return head;
}

} // namespace

QString rewriteFormulaRange(const QString& text, int start, int end, int code)
{
    QString output;
    int lineStart = 0;
    // The <= lets a text ending in a line feed have an empty last line, which a range at the very
    // end still reaches.
    while (lineStart <= text.size()) {
        int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        // Only lines overlapping the range are visited, each clipped to it, so the output replaces
        // just the selection.
        if (lineStart < end && lineEnd >= start) {
            const int from = std::max(lineStart, start);
            const int to = std::min(lineEnd, end);
            const QString part = text.mid(from, to - from);
            qDebug().noquote() << QLatin1String("selectedText ") + part;
            // Each '$'-separated item is cut before its first "[", "//" or "{", and only the part
            // before the cut is rewritten. With code 14, "a$b[0]" gives "abs(a)$abs(b)[0]".
            for (const QString& item : part.split(QLatin1Char('$'))) {
                int cut = item.size();
                for (const char* marker : { "[", "//", "{" }) {
                    const int at = item.indexOf(QLatin1String(marker));
                    if (at >= 0)
                        cut = std::min(cut, at);
                }
                output += rewriteHead(item.left(cut), code);
                output += item.midRef(cut);
                output += QLatin1Char('$');
            }
            // The '$' added after the last item becomes the line's line feed. The final line feed
            // is chopped after the loop.
            output[output.size() - 1] = QLatin1Char('\n');
        }
        lineStart = lineEnd + 1;
    }
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    // A range that ends at a line start holds the line feed before it; the line after stays a
    // line of its own.
    if (end > start && end <= text.size() && text.at(end - 1) == QLatin1Char('\n'))
        output += QLatin1Char('\n');
    return output;
}

// Every action shares the same start and end and is parented to actionParent. The returned list
// holds the actions in the order added, with Remove function last.
QList<MyChannelEditorAction*> addFormulaMenuEntries(
    QMenu& menu, int start, int end, QObject* actionParent)
{
    QList<MyChannelEditorAction*> actions;
    menu.addSeparator();
    FormulaSubmenus submenus(menu);
    const auto add = [&](QMenu* target, const char* iconName, const char* text, int code) {
        const QIcon icon = iconName ? QIcon(QString::fromLatin1(iconName)) : QIcon();
        auto* action = new MyChannelEditorAction(
            start, end, icon, QString::fromUtf8(text), ChannelEditorAction(code), actionParent);
        target->addAction(action);
        actions << action;
    };
    for (const FormulaEntry* entry = formulaEntriesBegin(); entry != formulaEntriesEnd(); ++entry)
        add(submenus.of(entry->place), entry->icon, entry->formulaMenuTextOrChannel(), entry->code);
    menu.addSeparator();
    add(&menu, ":Remove.svg", "Remove function", int(ChannelEditorAction::RemoveFunction));
    return actions;
}
