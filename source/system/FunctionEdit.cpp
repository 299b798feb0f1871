/*
 * Implements the formula editor and its line-number margin. The margin widget only passes its size
 * and painting to the editor, which follows block count, scrolling and resizes to keep the
 * margin's width, place and numbers in step with the text. The key, focus and drop handlers lead
 * to commit, which appends a line feed, takes the result as the new reference and emits calculate
 * once, guarded against re-entry. When nothing is selected, a right-button press or release moves
 * the cursor to the clicked line, so released carries that line.
 */
#include "FunctionEdit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QDebug>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QUrl>

LineNumberArea::LineNumberArea(FunctionEdit* editor)
    : QWidget(editor)
    , mEditor(editor)
{
}

QSize LineNumberArea::sizeHint() const
{
    // Height 0: only the width matters, and resizeEvent sets the real geometry.
    return QSize(mEditor->lineNumberAreaWidth(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent* event)
{
    // The editor paints, as only it knows where the blocks lie.
    mEditor->lineNumberAreaPaintEvent(event);
}

FunctionEdit::FunctionEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , mLineNumberArea(new LineNumberArea(this))
{
    // A new block count can change the digit count and so the margin width; updateRequest on
    // scrolling and repaints keeps the numbers level with the text.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
        &FunctionEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &FunctionEdit::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
        &FunctionEdit::highlightCurrentLine);
    // Reserves the margin before the first paint.
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

FunctionEdit::FunctionEdit(const QString& text, QWidget* parent)
    : FunctionEdit(parent)
{
    // Calls the base version, not the override, so hasChanged reports any non-empty text as
    // changed.
    QPlainTextEdit::setPlainText(text);
}

bool FunctionEdit::hasChanged() const
{
    return toPlainText() != mReference;
}

void FunctionEdit::setPlainText(const QString& text)
{
    mReference = text;
    QPlainTextEdit::setPlainText(text);
    // The document shows "\r", U+2028 and U+2029 as line breaks (and U+00A0 as a blank): text
    // holding them is shown changed, but no one has edited it.
    mReference = toPlainText();
}

void FunctionEdit::setShowLineNumbers(bool on)
{
    mShowLineNumbers = on;
    // Repaints the margin over the whole viewport height.
    updateLineNumberArea(viewport()->rect(), 0);
    // The margin's place follows its width at once, not only on the next resize.
    const QRect contents = contentsRect();
    mLineNumberArea->setGeometry(
        QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
    mLineNumberArea->setVisible(on);
}

void FunctionEdit::setHighlightLine(bool on)
{
    mHighlightLine = on;
    highlightCurrentLine();
}

int FunctionEdit::lineNumberAreaWidth() const
{
    if (!mShowLineNumbers)
        return 0;
    // Example: 123 blocks give 123, 12, 1, so 3 digits and a width of 3 plus three widths of "9";
    // an empty document counts as one block, so one digit.
    int digits = 1;
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 3 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void FunctionEdit::updateLineNumberAreaWidth(int)
{
    // The left viewport margin leaves the room the margin widget covers.
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void FunctionEdit::updateLineNumberArea(const QRect& rect, int dy)
{
    // On scrolling, the margin's pixels move by dy; otherwise only the requested strip is
    // repainted.
    if (dy)
        mLineNumberArea->scroll(0, dy);
    else
        mLineNumberArea->update(0, rect.y(), mLineNumberArea->width(), rect.height());
    // A request covering the whole viewport also works out the width again.
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void FunctionEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // contentsRect leaves out the frame, so the margin sits inside the border, over the viewport
    // margin.
    const QRect contents = contentsRect();
    mLineNumberArea->setGeometry(
        QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
}

void FunctionEdit::lineNumberAreaPaintEvent(QPaintEvent* event)
{
    if (!mShowLineNumbers)
        return;
    QPainter painter(mLineNumberArea);
    painter.fillRect(event->rect(), QColor(192, 192, 192));

    QTextBlock block = firstVisibleBlock();
    int blockNumber = block.blockNumber();
    // Block geometry is in document coordinates, and shifting it by the content offset gives
    // viewport y.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // Stops below the damaged rectangle; each block's bottom becomes the next one's top, and
    // invisible blocks still count toward the numbers.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(Qt::black);
            painter.drawText(0, top, mLineNumberArea->width(), fontMetrics().height(),
                Qt::AlignRight, QString::number(blockNumber + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++blockNumber;
    }
}

void FunctionEdit::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly() && mHighlightLine) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(Qt::yellow).lighter(160));
        const QTextBlock block = textCursor().block();
        selection.cursor = QTextCursor(block);
        // block.length() counts the block separator, so subtracting 1 keeps the selection to the
        // line's own text.
        selection.cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        selections.append(selection);
    }
    // An empty list clears an earlier highlight when the editor is read-only or highlighting is
    // off.
    setExtraSelections(selections);
}

void FunctionEdit::commit()
{
    if (mCalculating) {
        qDebug() << "commit while calculating, dropped";
        return;
    }
    // Goes through the override, so the text with the added line feed becomes the reference and
    // hasChanged turns false.
    setPlainText(toPlainText() + QLatin1Char('\n'));
    mCalculating = true;
    // Reset even when the editor goes while its owner handles the signal.
    QPointer<FunctionEdit> self(this);
    emit calculate();
    if (self)
        mCalculating = false;
}

QString FunctionEdit::manualPath()
{
    return QCoreApplication::applicationDirPath()
        + QLatin1String("/Documentation/Scopelix_DE.pdf");
}

void FunctionEdit::keyPressEvent(QKeyEvent* event)
{
    qDebug().noquote() << event->key() << QLatin1String(" ") << event->modifiers();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With line numbers shown, a plain Return inserts a line and Ctrl+Return commits; without
        // them, every Return commits and inserts nothing.
        if ((event->modifiers() & Qt::ControlModifier) || !mShowLineNumbers) {
            commit();
            return;
        }
    } else if (key == Qt::Key_F1) {
        // F1 is not passed on to the base.
        QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath()));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FunctionEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    qDebug() << "focusOutEvent";
    // A popup opening over the editor, such as its context menu, takes the focus without ending
    // the edit.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
}

void FunctionEdit::dropEvent(QDropEvent* event)
{
    // The base inserts the dropped text first, so the commit includes it.
    QPlainTextEdit::dropEvent(event);
    commit();
}

void FunctionEdit::mousePressEvent(QMouseEvent* event)
{
    // Saved at press time because at release event->buttons() no longer holds the released button.
    mPressedButtons = event->buttons();
    // Where the context menu comes with the press (as on Linux), the clicked line must be the
    // current one already when the menu takes its range.
    if (event->button() == Qt::RightButton && !textCursor().hasSelection())
        setTextCursor(cursorForPosition(event->pos()));
    QPlainTextEdit::mousePressEvent(event);
}

void FunctionEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (mPressedButtons & Qt::RightButton) {
        // A selection is kept, so released reports it rather than the click position.
        if (!textCursor().hasSelection())
            setTextCursor(cursorForPosition(event->pos()));
        emit released(textCursor());
    }
}
