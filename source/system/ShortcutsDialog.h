#pragma once

#include <QDialog>

class QAction;
class QLabel;

namespace Ui {
class MainWindow;
}

// The keyboard shortcuts of the main window's commands and the plots' mouse gestures, read from
// the form's actions and the undo stack's actions when it is built, under the headings File,
// Edit, View and Plot. GUI thread only.
class ShortcutsDialog : public QDialog
{
public:
    // ui: the form whose actions are listed (not owned); undo and redo: the undo stack's actions.
    ShortcutsDialog(QWidget* parent, Ui::MainWindow* ui, QAction* undo, QAction* redo);

    // The two columns: the keys and, level with them, what they do.
    QLabel* keysLabel() const { return mKeys; }
    QLabel* descriptionsLabel() const { return mDescriptions; }

private:
    Ui::MainWindow* ui;
    QLabel* mKeys = nullptr;
    QLabel* mDescriptions = nullptr;
};
