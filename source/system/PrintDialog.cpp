/*
 * Builds a grid of option fields from the plot's widget size, and its handlers keep them
 * consistent: width and height are coupled through the current ratio, a preset fills several
 * fields at once, and textChanged trims the comment to four laid-out lines. The getters read the
 * fields when called, so the caller reads them after exec returns. OK goes to accepted, which runs
 * the system print dialog when a printer was given.
 */
#include "PrintDialog.h"

#include "Dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {

// The comment's limit in laid-out lines; setTextHeight makes the field six lines high, so the
// limit is reached before the field is full.
const int maxCommentLines = 4;

// value rounded toward zero, within int.
int toInt(double value)
{
    // A ratio of 0 (a plot of no width) makes the coupling divide by 0: 0/0 gives NaN, which reads
    // as 0, and any other value gives an infinity, which is clamped below.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // The double is compared before it is converted, since converting a value outside int's range
    // is undefined; 3e9, for example, gives the int maximum.
    if (truncated >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(truncated);
}

// A decimal field in the C locale: it shows, takes and is read with "." as the decimal point,
// whatever the user's locale.
QLineEdit* decimalField(const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    auto* validator = new QDoubleValidator(field);
    validator->setLocale(QLocale::c());
    field->setValidator(validator);
    return field;
}

} // namespace

// keptRatio is width over height, so 800 by 600 gives 1.333. initialWidth is the width "As seen"
// restores; the height is then recomputed from keptRatio.
PrintDialog::PrintDialog(QPrinter* printer, QSize size, bool synchronized, QWidget* parent)
    : QDialog(parent)
    , printer(printer)
    // A plot of no height keeps the square ratio instead of an infinite one.
    , keptRatio(size.height() != 0 ? double(size.width()) / double(size.height()) : 1.0)
    , initialWidth(size.width())
{
    auto* layout = new QGridLayout(this);
    // The label has a row of its own above the field, which spans the whole width.
    layout->addWidget(new QLabel(QStringLiteral("Comment (4 Lines)"), this), 0, 0, 1, 3);
    commentEdit = new QTextEdit(this);
    commentEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    // Breaking at any character lets a word longer than the field wrap too, and laidOutLines
    // counts those wrapped lines.
    commentEdit->setWordWrapMode(QTextOption::WrapAnywhere);
    // Four lines fit the field: no scroll bar comes and goes and changes the wrapping.
    commentEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextHeight();
    layout->addWidget(commentEdit, 1, 0, 1, 3);

    layout->addWidget(new QLabel(QStringLiteral("Preset"), this), 2, 0);
    presetBox = new QComboBox(this);
    presetBox->addItems({ QStringLiteral("As seen"), QStringLiteral("Document") });
    layout->addWidget(presetBox, 2, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Transparent"), this), 3, 0);
    transparentBox = new QCheckBox(this);
    transparentBox->setChecked(true);
    layout->addWidget(transparentBox, 3, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Aspect Ratio"), this), 4, 0);
    ratioBox = new QComboBox(this);
    ratioBox->addItems({ QStringLiteral("Keep ratio"), QStringLiteral("21:9"),
        QStringLiteral("16:9"), QStringLiteral("4:3") });
    layout->addWidget(ratioBox, 4, 1, 1, 2);

    // Any int is accepted, negatives included; the coupling handlers keep their results within int
    // through toInt.
    const int unbounded = std::numeric_limits<int>::max();
    layout->addWidget(new QLabel(QStringLiteral("Size (w/h)"), this), 5, 0);
    widthEdit = new QLineEdit(QString::number(size.width()), this);
    widthEdit->setValidator(new QIntValidator(-unbounded, unbounded, widthEdit));
    heightEdit = new QLineEdit(QString::number(size.height()), this);
    heightEdit->setValidator(new QIntValidator(-unbounded, unbounded, heightEdit));
    layout->addWidget(widthEdit, 5, 1);
    layout->addWidget(heightEdit, 5, 2);

    layout->addWidget(new QLabel(QStringLiteral("Line width"), this), 6, 0);
    lineWidthEdit = decimalField(QStringLiteral("1.0"), this);
    layout->addWidget(lineWidthEdit, 6, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Scaling"), this), 7, 0);
    scaleEdit = decimalField(QStringLiteral("1.0"), this);
    layout->addWidget(scaleEdit, 7, 1, 1, 2);

    // Without a synchronized axis synchronizedBox stays null, and synchronized() reads that as
    // false.
    if (synchronized) {
        layout->addWidget(new QLabel(QStringLiteral("All synchronized plots"), this), 8, 0);
        synchronizedBox = new QCheckBox(this);
        layout->addWidget(synchronizedBox, 8, 1, 1, 2);
    }

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK does not accept at once: accepted lets a printer's dialog still cancel.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &PrintDialog::accepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);

    // The handlers are connected after the fields are filled, so the initial texts trigger none of
    // them.
    connect(commentEdit, &QTextEdit::textChanged, this, &PrintDialog::textChanged);
    connect(presetBox, &QComboBox::currentTextChanged, this, &PrintDialog::presetChanged);
    connect(ratioBox, &QComboBox::currentTextChanged, this, &PrintDialog::ratioChanged);
    // textEdited fires only on the user's typing, not on setText, so the width and height handlers
    // never set each other off.
    connect(widthEdit, &QLineEdit::textEdited, this, &PrintDialog::widthChanged);
    connect(heightEdit, &QLineEdit::textEdited, this, &PrintDialog::heightChanged);
}

QSize PrintDialog::size() const
{
    // A text that is no number reads as 0.
    return QSize(widthEdit->text().toInt(), heightEdit->text().toInt());
}

bool PrintDialog::transparent() const
{
    return transparentBox->checkState() != Qt::Unchecked;
}

bool PrintDialog::synchronized() const
{
    return synchronizedBox && synchronizedBox->checkState() != Qt::Unchecked;
}

double PrintDialog::lineWidth() const
{
    // The C locale matches the validator decimalField installs; a text that is no number gives 0.
    return QLocale::c().toDouble(lineWidthEdit->text());
}

double PrintDialog::scale() const
{
    return QLocale::c().toDouble(scaleEdit->text());
}

QString PrintDialog::comment() const
{
    return commentEdit->toPlainText();
}

void PrintDialog::accepted()
{
    if (!printer) {
        accept();
        return;
    }
    QPrintDialog system(printer, this);
    // Whatever the system dialog returns decides this dialog's result as well.
    if (Dialogs::get().exec(&system) == QDialog::Accepted)
        accept();
    else
        reject();
}

void PrintDialog::setTextHeight()
{
    const QFont font = commentEdit->document()->defaultFont();
    const QFontMetrics metrics(font);
    const QMargins margins = commentEdit->contentsMargins();
    // Six line spacings, plus the frame and the document margin on both sides, plus the contents
    // margins.
    commentEdit->setFixedHeight(6 * metrics.lineSpacing()
        + int(2 * (commentEdit->frameWidth() + commentEdit->document()->documentMargin()))
        + margins.top() + margins.bottom());
    commentEdit->setFixedWidth(150 * metrics.horizontalAdvance(QLatin1Char(' ')));
}

int PrintDialog::laidOutLines(QTextDocument& document)
{
    // Asking for the size finishes the layout.
    document.documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    return lines;
}

void PrintDialog::textChanged()
{
    // removeSelectedText below emits textChanged again, and this flag stops that call from
    // trimming a second time.
    if (limiting)
        return;
    QTextDocument* document = commentEdit->document();
    if (laidOutLines(*document) <= maxCommentLines)
        return;
    // Removing characters before the cursor never adds a line, so the fewest removals that
    // bring the text to four lines are found by halving, each try laid out in a copy.
    const QString text = document->toPlainText();
    const int cursor = commentEdit->textCursor().position();
    // The probe takes the field's font, text option, margin and width, so that its line count
    // equals the field's.
    QTextDocument probe;
    probe.setDefaultFont(document->defaultFont());
    probe.setDefaultTextOption(document->defaultTextOption());
    probe.setDocumentMargin(document->documentMargin());
    probe.setTextWidth(document->textWidth());
    const auto linesWithout = [&](int removed) {
        // Drops the `removed` characters just before the cursor and keeps everything after it.
        probe.setPlainText(text.left(cursor - removed) + text.mid(cursor));
        return laidOutLines(probe);
    };
    // The invariant is that low removals leave too many lines and high removals are enough. With
    // cursor 100 the tries are 50, then 25 or 75, and so on until high is low + 1, which makes
    // high the fewest.
    int low = 0; // too few: more than four lines
    int high = cursor; // enough, or all there is before the cursor
    // If removing everything before the cursor still leaves too many lines, high stays at cursor
    // and all of it goes.
    if (linesWithout(high) <= maxCommentLines) {
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            if (linesWithout(middle) <= maxCommentLines)
                high = middle;
            else
                low = middle;
        }
    }
    limiting = true;
    QTextCursor edit = commentEdit->textCursor();
    edit.clearSelection();
    // The anchor sits high characters before the old cursor, and the selection runs up to the
    // cursor.
    edit.setPosition(cursor - high);
    edit.setPosition(cursor, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    // The caret ends where the removed text began.
    commentEdit->setTextCursor(edit);
    limiting = false;
}

double PrintDialog::currentRatio() const
{
    const QString text = ratioBox->currentText();
    if (text == QLatin1String("21:9"))
        return 21.0 / 9.0;
    if (text == QLatin1String("16:9"))
        return 16.0 / 9.0;
    if (text == QLatin1String("4:3"))
        return 4.0 / 3.0;
    // "Keep ratio" falls through to here.
    return keptRatio;
}

void PrintDialog::presetChanged()
{
    const QString text = presetBox->currentText();
    // "As seen" restores the plot's own size and looks. "Document" leaves the ratio and size as
    // they are.
    if (text == QLatin1String("As seen")) {
        transparentBox->setChecked(false);
        ratioBox->setCurrentText(QStringLiteral("Keep ratio"));
        widthEdit->setText(QString::number(initialWidth));
        // 800 / 1.333 gives 600, the original height.
        heightEdit->setText(QString::number(toInt(initialWidth / keptRatio)));
        lineWidthEdit->setText(QStringLiteral("1.0"));
        scaleEdit->setText(QStringLiteral("1.0"));
    } else if (text == QLatin1String("Document")) {
        transparentBox->setChecked(true);
        lineWidthEdit->setText(QStringLiteral("2.0"));
        scaleEdit->setText(QStringLiteral("2.0"));
    }
}

void PrintDialog::ratioChanged()
{
    // Width 1600 at 16:9 gives 900.
    heightEdit->setText(QString::number(toInt(widthEdit->text().toInt() / currentRatio())));
}

void PrintDialog::widthChanged(const QString& text)
{
    heightEdit->setText(QString::number(toInt(text.toInt() / currentRatio())));
}

void PrintDialog::heightChanged(const QString& text)
{
    // Rounding toward zero can make the coupling lose a pixel: a height of 100 at 4:3 gives
    // 133.33, which becomes 133.
    widthEdit->setText(QString::number(toInt(text.toInt() * currentRatio())));
}
