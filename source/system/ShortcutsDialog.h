#pragma once

#include <QDialog>

class QAction;
class QLabel;

// The keyboard shortcuts of the main window's commands and the plots' mouse gestures, read from
// the form's actions and the undo stack's actions when it is built, under the headings File,
// Edit, View and Plot. GUI thread only.
class ShortcutsDialog : public QDialog
{
public:
    // window: what holds the form's actions, found by their object names ("actionOpen", ...); an
    // action it lacks is listed as an empty line. undo and redo: the undo stack's actions.
    ShortcutsDialog(QWidget* parent, const QObject& window, QAction* undo, QAction* redo);

    // The two columns: the keys and, level with them, what they do.
    QLabel* keysLabel() const { return mKeys; }
    QLabel* descriptionsLabel() const { return mDescriptions; }

private:
    QLabel* mKeys = nullptr;
    QLabel* mDescriptions = nullptr;
};
