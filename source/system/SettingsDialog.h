#pragma once

#include <QDialog>

// The tab the settings dialog shows first (its index).
enum SettingsTabs : int
{
    RenderingTab = 0,
    PrivacyTab = 1
};

// The user's display settings and the consent to crash reports and usage statistics, on the
// tabs "Rendering" and "Privacy". Run modally by the main window's showSettings, which compares
// the values before and after and updates the views. GUI thread only.
class SettingsDialog : public QDialog
{
public:
    SettingsDialog(QWidget* parent, SettingsTabs tab);

    SettingsTabs tab() const { return mTab; }

private:
    SettingsTabs mTab;
};
