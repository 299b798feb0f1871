/*
 * Relays QAction::triggered as a signal carrying this action, so one slot can read its name and
 * code.
 */
#include "MyIOAction.h"

MyIOAction::MyIOAction(
    const QString& name, const QIcon& icon, const QString& text, IOAction code, QObject* parent)
    : QAction(text, parent)
    , name(name)
    , code(code)
{
    setIcon(icon);
    connect(this, &QAction::triggered, this, &MyIOAction::onTriggered);
}

MyIOAction::~MyIOAction() = default;

void MyIOAction::onTriggered()
{
    emit triggered(this);
}
