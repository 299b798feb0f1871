#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;

// The tab the settings dialog shows first (its index).
enum SettingsTabs : int
{
    RenderingTab = 0,
    PrivacyTab = 1
};

// The user's display settings and the consent to crash reports and usage statistics, on the
// tabs "Rendering" and "Privacy". Run modally by the main window's showSettings, which compares
// the values before and after and updates the views. Save writes back what changed; Cancel
// writes nothing. GUI thread only.
class SettingsDialog : public QDialog
{
public:
    SettingsDialog(QWidget* parent, SettingsTabs tab);

    SettingsTabs tab() const { return mTab; }

    // Save: the consent switches that changed (stored as "enabled" or "disabled"), then every
    // display setting through the Settings setters, which write only changed values. A scale or
    // line width that is empty, no number or outside 1 to 5 keeps its previous value.
    void accepted();

    // The antialiasing box's item of a multisampling value (floor of log2, 0 for 0 and 1) and
    // back (0, 2, 4, 8).
    static int aaIntToIdx(int value);
    static int aaIdxToInt(int index);
    // The privacy notice's rich text.
    static QString privacyNotice();

    QTabWidget* tabs() const { return tabWidget; }
    QCheckBox* hardwareRenderingField() const { return hardwareRenderingBox; }
    QCheckBox* gridLinesField() const { return gridLinesBox; }
    QComboBox* antialiasingField() const { return antialiasingBox; }
    QLineEdit* scaleField() const { return scaleEdit; }
    QLineEdit* lineWidthField() const { return lineWidthEdit; }
    QCheckBox* highDpiScalingField() const { return highDpiScalingBox; }
    QCheckBox* crashReportsField() const { return crashReportsBox; }
    QCheckBox* usageStatisticsField() const { return usageStatisticsBox; }
    QComboBox* viewTypeField() const { return viewTypeBox; }

private:
    void buildRenderTab();
    void buildPrivacyTab();

    SettingsTabs mTab;
    QDialogButtonBox* buttonBox = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* renderTab = nullptr;
    QWidget* privacyTab = nullptr;
    QCheckBox* hardwareRenderingBox = nullptr;
    QCheckBox* gridLinesBox = nullptr;
    QComboBox* antialiasingBox = nullptr;
    QLineEdit* scaleEdit = nullptr;
    QLineEdit* lineWidthEdit = nullptr;
    QCheckBox* highDpiScalingBox = nullptr;
    QCheckBox* crashReportsBox = nullptr;
    QCheckBox* usageStatisticsBox = nullptr;
    QComboBox* viewTypeBox = nullptr;
};
