#pragma once

#include "FormulaEntries.h"

#include <QAction>
#include <QIcon>
#include <QString>

// The entries of the channel editor's formula menu: the wrappers and operators of a channel's
// context menu (0 to 49, with the same codes) and removing the outermost function (50).
enum class ChannelEditorAction
{
    SCOPELIX_FORMULA_ENTRIES(SCOPELIX_FORMULA_ENUMERATOR)
    RemoveFunction = 50
};

// An entry of the channel editor's formula menu: the range of the editor's text it rewrites
// (character positions, taken when the menu opened) and how. Triggered, it says so with itself.
// GUI thread only.
class MyChannelEditorAction : public QAction
{
    Q_OBJECT

public:
    MyChannelEditorAction(int start, int end, const QIcon& icon, const QString& text,
        ChannelEditorAction code, QObject* parent);
    ~MyChannelEditorAction() override;

    const int start;
    const int end;
    const ChannelEditorAction code;

signals:
    void triggered(MyChannelEditorAction* action);

public slots:
    void onTriggered();
};
