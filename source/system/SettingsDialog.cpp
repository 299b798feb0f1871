#include "SettingsDialog.h"

SettingsDialog::SettingsDialog(QWidget* parent, SettingsTabs tab)
    : QDialog(parent)
    , mTab(tab)
{
    setWindowTitle(QStringLiteral("Settings"));
}
