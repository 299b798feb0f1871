/*
 * Puts the formula editor and the Apply button into one panel and handles the bookkeeping around
 * commits. The connection to the editor's calculate signal can be cut and restored, so the panel's
 * own setPlainText calls do not emit committed. A refused text is remembered until an edit or a
 * newly shown text clears it.
 */
#include "ChannelEditorPanel.h"

#include "FunctionEdit.h"
#include "MyCustomPlot.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The editor's text without the line feeds a commit added.
QString withoutTrailingLineFeeds(QString text)
{
    // Every trailing line feed is removed, so "a\n\n" becomes "a"; line feeds inside the text
    // stay.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

ChannelEditorPanel::ChannelEditorPanel(QWidget* parent)
    : QWidget(parent)
{
    mEditor = new FunctionEdit(this);
    mEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    mApplyButton->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mEditor);
    layout->addWidget(mApplyButton);

    connect(
        mEditor, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { emit menuRequested(mEditor, pos); }, Qt::QueuedConnection);
    mEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    // Texts shown (a commit too) leave the editor unchanged; an edit does not.
    connect(mEditor, &QPlainTextEdit::textChanged, this, [this] {
        // Clearing the flag here lets a text be applied again after any edit, even one that brings
        // it back to the refused text.
        if (mEditor->hasChanged())
            mHasRefused = false;
    });
    // Commits are reported from construction on; the editor stays disabled until showText enables
    // it.
    resumeCommits();
    mEditor->setEnabled(false);
}

void ChannelEditorPanel::suspendCommits()
{
    disconnect(mCommits);
}

void ChannelEditorPanel::resumeCommits()
{
    // The connection is stored so that suspendCommits cuts exactly this one.
    mCommits = connect(mEditor, &FunctionEdit::calculate, this, &ChannelEditorPanel::committed);
}

void ChannelEditorPanel::updateApply()
{
    mApplyButton->setEnabled(mEditor->hasChanged());
}

bool ChannelEditorPanel::takeEdit(QString* edited)
{
    if (!mEditor->hasChanged())
        return false;
    *edited = withoutTrailingLineFeeds(mEditor->toPlainText());
    mEditor->setPlainText(*edited);
    return true;
}

QString ChannelEditorPanel::committedText()
{
    const QString text = withoutTrailingLineFeeds(mEditor->toPlainText());
    // The editor is rewritten only when line feeds were removed. Commits are suspended around the
    // rewrite so it does not emit committed again.
    if (text != mEditor->toPlainText()) {
        suspendCommits();
        mEditor->setPlainText(text);
        resumeCommits();
    }
    return text;
}

MyCustomPlot* ChannelEditorPanel::plot() const
{
    return mPlot;
}

void ChannelEditorPanel::setRefused(const QString& text)
{
    mRefused = text;
    mHasRefused = true;
}

bool ChannelEditorPanel::isRefused(const QString& text) const
{
    return mHasRefused && text == mRefused;
}

void ChannelEditorPanel::showText(
    MyCustomPlot* plot, const QString& text, bool enabled, bool histogram)
{
    mPlot = plot;
    mHasRefused = false;
    // Disabled first: a focus-out commit of the editor losing its focus then meets the old text.
    mEditor->setEnabled(enabled);
    mEditor->setPlainText(text);
    // Apply starts out disabled, because the text just shown has no changes.
    mApplyButton->setEnabled(false);
    mEditor->setShowLineNumbers(!histogram);
    mEditor->setHighlightLine(!histogram);
}
