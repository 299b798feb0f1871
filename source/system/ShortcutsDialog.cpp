#include "ShortcutsDialog.h"

ShortcutsDialog::ShortcutsDialog(QWidget* parent, Ui::MainWindow* ui, QAction* undo, QAction* redo)
    : QDialog(parent)
    , ui(ui)
{
    Q_UNUSED(undo)
    Q_UNUSED(redo)
    setWindowTitle(QStringLiteral("Shortcuts"));
}
