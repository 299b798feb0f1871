#pragma once

#include <QWidget>

class QLabel;
class QPalette;
class QPushButton;

// The tool window "Crash Reporting / Usage Statistics": the consent text with its "More
// information" link above the buttons "Enable" and "Disable". Short, it scrolls its text and
// keeps the buttons in view. GUI thread only.
class ConsentPanel : public QWidget
{
    Q_OBJECT

public:
    // windowPalette: the tool window's colours; textPalette: the text's own.
    ConsentPanel(const QPalette& windowPalette, const QPalette& textPalette,
        QWidget* parent = nullptr);

    // The width of the two buttons side by side.
    int buttonsWidth() const;

signals:
    void enableClicked();
    void disableClicked();
    void moreInformation();

private:
    QLabel* mLabel = nullptr;
    QPushButton* mEnableButton = nullptr;
    QPushButton* mDisableButton = nullptr;
};
