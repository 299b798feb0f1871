#pragma once

#include <QDialog>

class QAction;

namespace Ui {
class MainWindow;
}

// The keyboard shortcuts of the main window's commands and the plots' mouse gestures, read from
// the form's actions and the undo stack's actions when it is built. GUI thread only.
class ShortcutsDialog : public QDialog
{
public:
    // ui: the form whose actions are listed (not owned); undo and redo: the undo stack's actions.
    ShortcutsDialog(QWidget* parent, Ui::MainWindow* ui, QAction* undo, QAction* redo);

private:
    Ui::MainWindow* ui;
};
