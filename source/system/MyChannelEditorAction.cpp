/*
 * Builds an entry of the channel editor's formula menu and re-emits QAction's triggered as
 * triggered(this), so the receiver reads the text range and code.
 */
#include "MyChannelEditorAction.h"

MyChannelEditorAction::MyChannelEditorAction(int start, int end, const QIcon& icon,
    const QString& text, ChannelEditorAction code, QObject* parent)
    : QAction(text, parent)
    , start(start)
    , end(end)
    , code(code)
{
    setIcon(icon);
    connect(this, &QAction::triggered, this, &MyChannelEditorAction::onTriggered);
}

MyChannelEditorAction::~MyChannelEditorAction() = default;

void MyChannelEditorAction::onTriggered()
{
    emit triggered(this);
}
