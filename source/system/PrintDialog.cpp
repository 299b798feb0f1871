#include "PrintDialog.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTextEdit>

#include <limits>

PrintDialog::PrintDialog(QPrinter* printer, QSize size, bool synchronized, QWidget* parent)
    : QDialog(parent)
    , printer(printer)
    , keptRatio(double(size.width()) / double(size.height()))
    , initialWidth(size.width())
{
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Comment (4 Lines)"), this));
    commentEdit = new QTextEdit(this);
    commentEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    commentEdit->setWordWrapMode(QTextOption::WrapAnywhere);
    layout->addWidget(commentEdit, 0, 0, 1, 3);

    layout->addWidget(new QLabel(QStringLiteral("Preset"), this), 1, 0);
    presetBox = new QComboBox(this);
    presetBox->addItems({ QStringLiteral("As seen"), QStringLiteral("Document") });
    layout->addWidget(presetBox, 1, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Transparent"), this), 2, 0);
    transparentBox = new QCheckBox(this);
    transparentBox->setChecked(true);
    layout->addWidget(transparentBox, 2, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Aspect Ratio"), this), 3, 0);
    ratioBox = new QComboBox(this);
    ratioBox->addItems({ QStringLiteral("Keep ratio"), QStringLiteral("21:9"),
        QStringLiteral("16:9"), QStringLiteral("4:3") });
    layout->addWidget(ratioBox, 3, 1, 1, 2);

    const int unbounded = std::numeric_limits<int>::max();
    layout->addWidget(new QLabel(QStringLiteral("Size (w/h)"), this), 4, 0);
    widthEdit = new QLineEdit(QString::number(size.width()), this);
    widthEdit->setValidator(new QIntValidator(-unbounded, unbounded, widthEdit));
    heightEdit = new QLineEdit(QString::number(size.height()), this);
    heightEdit->setValidator(new QIntValidator(-unbounded, unbounded, heightEdit));
    layout->addWidget(widthEdit, 4, 1);
    layout->addWidget(heightEdit, 4, 2);

    layout->addWidget(new QLabel(QStringLiteral("Line width"), this), 5, 0);
    lineWidthEdit = new QLineEdit(QStringLiteral("1.0"), this);
    lineWidthEdit->setValidator(new QDoubleValidator(lineWidthEdit));
    layout->addWidget(lineWidthEdit, 5, 1, 1, 2);

    layout->addWidget(new QLabel(QStringLiteral("Scaling"), this), 6, 0);
    scaleEdit = new QLineEdit(QStringLiteral("1.0"), this);
    scaleEdit->setValidator(new QDoubleValidator(scaleEdit));
    layout->addWidget(scaleEdit, 6, 1, 1, 2);

    if (synchronized) {
        layout->addWidget(new QLabel(QStringLiteral("All synchronized plots"), this), 7, 0);
        synchronizedBox = new QCheckBox(this);
        layout->addWidget(synchronizedBox, 7, 1, 1, 2);
    }

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &PrintDialog::accepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);
}

QSize PrintDialog::size() const
{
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

// Read with "." as the decimal point, as the dialog writes them.
double PrintDialog::lineWidth() const
{
    return lineWidthEdit->text().toDouble();
}

double PrintDialog::scale() const
{
    return scaleEdit->text().toDouble();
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
    if (Dialogs::get().exec(&system) == QDialog::Accepted)
        accept();
    else
        reject();
}
