#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPrinter;
class QTextEdit;

// The options of a picture of a view before it is printed, written to a file or put on the
// clipboard: its size in pixels, a transparent background, line width, scaling, whether the
// synchronized views are included and a comment for the picture's header. Given a printer, OK
// leads on to the system's print dialog for it (through the dialog seam). The commands create
// it with the plot's widget size, run it modally and read the options after acceptance.
// GUI thread only.
class PrintDialog : public QDialog
{
public:
    // size: the plot's widget size; synchronized: whether its time axis is synchronized (only
    // then the row "All synchronized plots" is made). printer may be null; it is not owned.
    PrintDialog(QPrinter* printer, QSize size, bool synchronized, QWidget* parent);

    // The options, read from the fields at the time of the call.
    QSize size() const;
    bool transparent() const;
    bool synchronized() const;
    double lineWidth() const;
    double scale() const;
    QString comment() const;

    // OK: with a printer the system's print dialog decides, else the dialog is accepted.
    void accepted();

private:
    QPrinter* printer;
    QDialogButtonBox* buttonBox = nullptr;
    QComboBox* presetBox = nullptr;
    QTextEdit* commentEdit = nullptr;
    QCheckBox* transparentBox = nullptr;
    QComboBox* ratioBox = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QLineEdit* lineWidthEdit = nullptr;
    QLineEdit* scaleEdit = nullptr;
    QCheckBox* synchronizedBox = nullptr;
    double keptRatio;
    int initialWidth;
};
