/*
 * Builds a channel's context-menu entry and re-emits QAction's argument-less triggered as
 * triggered(this), so one receiver can read the channel, code and axis.
 */
#include "MyChannelAction.h"

MyChannelAction::MyChannelAction(QWeakPointer<MyChannel> channel, const QIcon& icon,
    const QString& text, ChannelAction code, QCPAxis* axis, QObject* parent)
    : QAction(text, parent)
    , channel(std::move(channel))
    , code(code)
    , axis(axis)
{
    setIcon(icon);
    connect(this, &QAction::triggered, this, &MyChannelAction::onTriggered);
}

MyChannelAction::~MyChannelAction() = default;

void MyChannelAction::onTriggered()
{
    emit triggered(this);
}
