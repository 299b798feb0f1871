#pragma once

#include <QList>
#include <QString>

class MyChannelEditorAction;
class QMenu;
class QObject;

// The text that replaces the range [start, end) of text when the formula menu's entry code is
// chosen: the range's part of every line it touches, split at "$", each item's formula (before
// its first "[", "//" or "{") wrapped in the entry's function or operator, or its outermost call
// removed (code 50). The lines' parts are joined by line feeds; a range that ends at a line start
// keeps its last line feed. An unknown code keeps the items.
QString rewriteFormulaRange(const QString& text, int start, int end, int code);

// Appends the formula entries after a separator: the filters, the submenus "Add trigonometric
// functions", "Add other functions" and "Add operator", a separator and "Remove function". Each
// entry carries the range [start, end) and is parented to actionParent; they are returned in
// menu order for the caller to connect.
QList<MyChannelEditorAction*> addFormulaMenuEntries(
    QMenu& menu, int start, int end, QObject* actionParent);
