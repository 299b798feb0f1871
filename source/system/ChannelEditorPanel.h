#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class FunctionEdit;
class MyCustomPlot;
class QPushButton;

// The Channel Editor tool window: the channel-selection text of the selected view in a formula
// editor that wraps at the widget's width, and below it "Apply", enabled while the text has
// changes. The button has no action of its own: pressing it takes the focus from the editor,
// whose focus-out commit applies the text. GUI thread only.
class ChannelEditorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelEditorPanel(QWidget* parent = nullptr);

    FunctionEdit* editor() const { return mEditor; }
    QPushButton* applyButton() const { return mApplyButton; }

    // The editor's commits are not reported between these two: the panel's own text changes
    // would commit the text they replace.
    void suspendCommits();
    void resumeCommits();
    // "Apply" enabled exactly while the editor has changes.
    void updateApply();
    // With changes pending: the editor's text without the line feeds a commit added, made its
    // reference; true. False, and nothing changed, without changes.
    bool takeEdit(QString* edited);
    // The text to apply after a commit: the editor's text without the line feeds the commit
    // added, which the editor then shows.
    QString committedText();
    // The channel-selection text of plot (null: no view), editable when enabled; a histogram's
    // text has no line numbers, so that Return applies.
    void showText(MyCustomPlot* plot, const QString& text, bool enabled, bool histogram);
    // The view whose text is shown, which an edit applies to; null without one or once it is
    // gone.
    MyCustomPlot* plot() const;
    // A text the view refused (its error box said why). The box takes the focus, and the
    // editor's focus-out commits the same text again, which is not applied a second time: it
    // stays refused until the text is edited or another is shown.
    void setRefused(const QString& text);
    bool isRefused(const QString& text) const;

signals:
    // The editor committed its text.
    void committed();
    // The editor asks for its context menu at pos; emitted from the event loop, not inside the
    // editor's own event handling.
    void menuRequested(FunctionEdit* editor, const QPoint& pos);

private:
    FunctionEdit* mEditor = nullptr;
    QPushButton* mApplyButton = nullptr;
    QMetaObject::Connection mCommits;
    QPointer<MyCustomPlot> mPlot;
    QString mRefused;
    bool mHasRefused = false;
};
