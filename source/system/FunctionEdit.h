#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class FunctionEdit;

// The line-number margin of a FunctionEdit, its child.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(FunctionEdit* editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FunctionEdit* mEditor;
};

// The text editor of formulas and channel selections, with an optional line-number margin and
// an optional highlight of the cursor's line. It keeps the text last set through setPlainText as
// its reference and says calculate() when the user has finished an edit: Return or Enter with
// Ctrl held or without line numbers, the keyboard focus going elsewhere (not to a popup over it),
// or a drop. A commit first adds a line feed to the text and makes it the reference. F1 opens the
// German manual. GUI thread only.
class FunctionEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit FunctionEdit(QWidget* parent = nullptr);
    // Shows text; the reference stays empty.
    FunctionEdit(const QString& text, QWidget* parent);

    // Whether the shown text differs from the reference (exactly).
    bool hasChanged() const;
    void setShowLineNumbers(bool on);
    void setHighlightLine(bool on);
    bool showsLineNumbers() const { return mShowLineNumbers; }
    bool highlightsLine() const { return mHighlightLine; }

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    QWidget* lineNumberArea() const { return mLineNumberArea; }

    // The manual F1 opens: the Help menu's German manual in the program folder.
    static QString manualPath();

signals:
    void calculate();
    void released(const QTextCursor& cursor);

public slots:
    // Shows text and makes what it shows (toPlainText) the reference.
    void setPlainText(const QString& text);
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void commit();

    Qt::MouseButtons mPressedButtons = Qt::AllButtons;
    LineNumberArea* mLineNumberArea = nullptr;
    bool mShowLineNumbers = true;
    bool mHighlightLine = true;
    QString mReference;
    // Set while calculate() is being handled: a commit then (a progress dialog or an error box
    // taking the focus) would start a second evaluation inside the first and is dropped.
    bool mCalculating = false;
};
