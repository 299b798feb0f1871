#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPrinter;
class QTextDocument;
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

    // The handlers. textChanged keeps the comment at 4 laid-out lines at most: characters
    // before the cursor are removed, as few as that needs. presetChanged applies "As seen" or
    // "Document"; ratioChanged, widthChanged and heightChanged couple the size through the
    // current ratio (rounded toward zero, kept within int).
    void textChanged();
    void presetChanged();
    void ratioChanged();
    void widthChanged(const QString& text);
    void heightChanged(const QString& text);
    // The comment field: six lines high, 150 blanks wide.
    void setTextHeight();

    // The ratio the size coupling uses: by the ratio box's text, else the kept ratio.
    double currentRatio() const;
    // The laid-out lines of a document (wrapped lines count).
    static int laidOutLines(QTextDocument& document);

    QComboBox* presetField() const { return presetBox; }
    QComboBox* ratioField() const { return ratioBox; }
    QTextEdit* commentField() const { return commentEdit; }
    QCheckBox* transparentField() const { return transparentBox; }
    QLineEdit* widthField() const { return widthEdit; }
    QLineEdit* heightField() const { return heightEdit; }
    QLineEdit* lineWidthField() const { return lineWidthEdit; }
    QLineEdit* scaleField() const { return scaleEdit; }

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
    // Set while textChanged edits the comment itself.
    bool limiting = false;
};
