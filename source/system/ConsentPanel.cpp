#include "ConsentPanel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

ConsentPanel::ConsentPanel(const QPalette& windowPalette, const QPalette& textPalette,
    QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Crash Reporting / Usage Statistics"));
    setObjectName(windowTitle());
    setAutoFillBackground(true);
    setPalette(windowPalette);
    setContentsMargins(10, 10, 10, 10);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMinimumSize(150, 150);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    mLabel = new QLabel(
        QStringLiteral(
            "<p>Welcome to the Scopelix Crash Reporting and Usage Statistics service.</p><p>With "
            "your permission Scopelix will send anonymous crash reports and usage statistics to "
            "our servers to improve the user experience and product quality</p><p><a "
            "href=\"sentry info\">More information</a></p>"),
        this);
    mLabel->setWordWrap(true);
    mLabel->setPalette(textPalette);
    mEnableButton = new QPushButton(QStringLiteral("Enable"), this);
    mDisableButton = new QPushButton(QStringLiteral("Disable"), this);
    // Short, as at the window's first size, the consent window scrolls its text and keeps the
    // buttons below it in view.
    auto* consentText = new QScrollArea(this);
    consentText->setFrameShape(QFrame::NoFrame);
    consentText->setWidgetResizable(true);
    consentText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    consentText->viewport()->setAutoFillBackground(false);
    consentText->setWidget(mLabel);
    // At the window's first size the column shares a few hundred pixels between three areas:
    // the text gives way down to a line, so that the buttons stay in view instead of being cut
    // off below it.
    const int line = mLabel->fontMetrics().lineSpacing();
    consentText->setMinimumHeight(line);
    grid->addWidget(consentText, 0, 0, 1, 3);
    grid->addWidget(mEnableButton, 1, 1);
    grid->addWidget(mDisableButton, 1, 2);
    const QMargins margins = contentsMargins();
    setMinimumHeight(margins.top() + line
        + qMax(mEnableButton->sizeHint().height(), mDisableButton->sizeHint().height())
        + margins.bottom());

    connect(mEnableButton, &QPushButton::clicked, this, &ConsentPanel::enableClicked);
    connect(mDisableButton, &QPushButton::clicked, this, &ConsentPanel::disableClicked);
    connect(mLabel, &QLabel::linkActivated, this, &ConsentPanel::moreInformation);
}

int ConsentPanel::buttonsWidth() const
{
    return mEnableButton->sizeHint().width() + mDisableButton->sizeHint().width();
}
