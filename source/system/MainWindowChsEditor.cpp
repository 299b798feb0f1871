#include "ChannelEditorPanel.h"
#include "Controller.h"
#include "Dialogs.h"
#include "FormulaMenu.h"
#include "FunctionEdit.h"
#include "MainWindow.h"
#include "MyChannelEditorAction.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include <ToolWindowManager.h>

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>

#include <exception>

void MainWindow::connectChannelEditor()
{
    connect(mChsWindow, &ChannelEditorPanel::menuRequested, this,
        &MainWindow::showContextChannelEditor);
    connect(mChsWindow->editor(), &QPlainTextEdit::textChanged, this,
        &MainWindow::on_Chs_Text_changed);
    connect(mChsWindow, &ChannelEditorPanel::committed, this, &MainWindow::chsEdited);
    connect(mController, &Controller::chsChanged, this, &MainWindow::chsChanged);
}

void MainWindow::chsChanged(MyCustomPlot* plot, const QString& text, bool enabled)
{
    // The window is going: nothing is shown or applied any more.
    if (!mController)
        return;
    mChsWindow->suspendCommits();
    QString edited;
    // Applied before setChs, whose own chsChanged then finds nothing pending.
    if (mChsWindow->takeEdit(&edited)) {
        // A view closed meanwhile (its tab gone, the plot perhaps kept for undo) takes no edit.
        MyCustomPlot* editedPlot = mChsWindow->plot();
        if (editedPlot && mPlotArea->toolWindows().contains(editedPlot->getDock())) {
            try {
                mController->setChs(editedPlot, edited);
            } catch (const std::exception& error) {
                on_ErrorMessage(QStringLiteral("Channel Error"), QString::fromUtf8(error.what()));
            }
        } else {
            qDebug() << "chsChanged: the edited view is gone, its edit is dropped";
        }
    }
    bool histogram = false;
    if (plot) {
        for (const QPointer<MyDockWidget>& dock : mController->getDocks()) {
            if (dock && dock->getPlot() == plot) {
                histogram = dock->windowTitle().endsWith(QLatin1String("Histogram"));
                break;
            }
        }
    }
    mChsWindow->showText(plot, text, enabled, histogram);
    mChsWindow->resumeCommits();
}

void MainWindow::chsEdited()
{
    const QString text = mChsWindow->committedText();
    MyCustomPlot* plot = mChsWindow->plot();
    if (!plot || !mController) {
        qDebug() << "chsEdited: no view";
        return;
    }
    if (mChsWindow->isRefused(text)) {
        qDebug() << "chsEdited: the text was refused already";
        return;
    }
    try {
        if (!mController->setChs(plot, text))
            mChsWindow->setRefused(text);
    } catch (const std::exception& error) {
        on_ErrorMessage(QStringLiteral("Channel Error"), QString::fromUtf8(error.what()));
    }
}

void MainWindow::on_Chs_Text_changed()
{
    mChsWindow->updateApply();
}

void MainWindow::showContextChannelEditor(QPlainTextEdit* editor, const QPoint&)
{
    qInfo() << "show_Chs_Menu";
    if (!editor)
        return;
    // The menu is the editor's child: it goes with the editor when a reload replaces that
    // while the menu is open.
    const QPointer<QMenu> menu(editor->createStandardContextMenu());
    QTextCursor cursor = editor->textCursor();
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        start = block.position();
        end = block.position() + block.length() - 1;
    }
    const QPointer<QPlainTextEdit> guarded(editor);
    for (MyChannelEditorAction* action : addFormulaMenuEntries(*menu, start, end, this)) {
        // The entries live with the menu, which is built afresh for every request.
        connect(menu.data(), &QObject::destroyed, action, &QObject::deleteLater);
    }
    // The chosen entry is carried out once the menu is done with the click: the menu's own
    // event handling is over when exec returns.
    const QPointer<QAction> chosen(Dialogs::get().exec(menu.data(), QCursor::pos()));
    if (auto* entry = qobject_cast<MyChannelEditorAction*>(chosen.data()))
        contextChannelEditorTriggered(guarded, entry);
    delete menu.data();
}

void MainWindow::contextChannelEditorTriggered(
    QPlainTextEdit* editor, MyChannelEditorAction* action)
{
    if (!action)
        return;
    qInfo() << "contextChannelEditorTriggered " << action;
    if (!editor) {
        qDebug() << "contextChannelEditorTriggered: the editor is gone";
        return;
    }
    const QString text = editor->toPlainText();
    if (action->start < 0 || action->end < action->start || action->end > text.size()) {
        qDebug() << "contextChannelEditorTriggered: the range is past the text's end";
        return;
    }
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(action->start);
    cursor.setPosition(action->end, QTextCursor::KeepAnchor);
    cursor.insertText(rewriteFormulaRange(text, action->start, action->end, int(action->code)));
}
