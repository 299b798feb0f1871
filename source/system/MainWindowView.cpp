// The View, Edit and Help commands, the controller's reports about views and the IO tree, the
// settings and shortcuts dialogs, Play/Pause and the consent buttons.

#include "ConsentPanel.h"
#include "Controller.h"
#include "CursorPanel.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "IOTreePanel.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "Settings.h"
#include "SettingsDialog.h"
#include "ShortcutsDialog.h"
#include "sentry.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>

QString MainWindow::windowTitleFor(const QString& names)
{
    const QString product = QStringLiteral("VIRDAK Scopelix");
    // For example, "trace.csv" gives "trace.csv - VIRDAK Scopelix", and an empty name gives the
    // product name alone.
    return names.isEmpty() ? product : names + QLatin1String(" - ") + product;
}

void MainWindow::connectCommands()
{
    connect(mController, &Controller::titleChanged, this, &MainWindow::titleChanged);
    connect(mController, &Controller::dockSelectionChanged, this,
        &MainWindow::on_dockSelectionChanged);
    connect(mController, &Controller::dockAdded, this, &MainWindow::on_dockAdded);
    connect(mController, &Controller::collapse, this, &MainWindow::on_collapse);
    connect(mController, &Controller::expand, this, &MainWindow::on_expand);
    connect(mController, &Controller::zoomed, this, &MainWindow::plotZoomed);
    connect(mSentryWindow, &ConsentPanel::enableClicked, this, &MainWindow::on_Sentry_Enable);
    connect(mSentryWindow, &ConsentPanel::disableClicked, this, &MainWindow::on_Sentry_Disable);
    connect(mSentryWindow, &ConsentPanel::moreInformation, this,
        &MainWindow::on_actionPreferences_triggered);

    // The action is built here rather than from the form. Its text doubles as the run state:
    // "Pause" means running, and on_actionPlayPause_triggered reads that text to decide which way
    // to switch.
    mPlayPause = new QAction(mPauseIcon, QStringLiteral("Pause"), this);
    connect(mPlayPause, &QAction::triggered, this, &MainWindow::on_actionPlayPause_triggered);
}

void MainWindow::titleChanged(const QString& text)
{
    setWindowTitle(windowTitleFor(text));
}

void MainWindow::on_dockSelectionChanged(bool selected)
{
    // Stored for showMenus, which is called right after, so the menus match the new selection.
    mViewSelected = selected;
    showMenus();

    // The IO tree follows the selected view: its source open at the top, the others closed.
    MyDockWidget* dock = selected ? mController->getSelectedDock() : nullptr;
    // No selection, a dock without a plot, or a plot without a source each end the chain with
    // nullptr, and the tree is then left as it is.
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    DataSource* source = plot ? plot->getDataSource() : nullptr;
    if (!source)
        return;
    mIOWindow->showSource(source->getName());
}

void MainWindow::on_dockAdded(MyDockWidget*) { }

void MainWindow::on_collapse(const QString& path)
{
    if (QStandardItem* item = mIOWindow->itemAtPath(path))
        collapseRecursive(item, true);
}

void MainWindow::on_expand(const QString& path)
{
    if (QStandardItem* item = mIOWindow->itemAtPath(path))
        collapseRecursive(item, false);
}

void MainWindow::collapseRecursive(QStandardItem* item, bool collapse)
{
    // collapse=true means not expanded, so on_collapse and on_expand share this single call with
    // opposite flags.
    mIOWindow->setBranchExpanded(item, !collapse);
}

void MainWindow::plotZoomed()
{
    // A wait cursor belongs to work still running; it and what lies below it stay.
    while (const QCursor* cursor = QApplication::overrideCursor()) {
        // Override cursors form a stack, and this pops them from the top until a wait cursor or an
        // empty stack. For example, [wait, cross] with cross on top loses the cross and keeps the
        // wait cursor.
        if (cursor->shape() == Qt::WaitCursor)
            break;
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::on_actionAbout_triggered()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Scopelix"),
        QStringLiteral("VIRDAK Scopelix\nVersion %1.%2.%3.%4").arg(2).arg(2).arg(5).arg(22703),
        QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Without a primary screen, 640x480 is assumed, so the logo is bounded by 64x48.
    const QSize screen = QGuiApplication::primaryScreen()
        ? QGuiApplication::primaryScreen()->size()
        : QSize(640, 480);
    // The logo fits a tenth of the screen in each direction with its aspect kept: a 1920x1080
    // screen gives at most 192x108.
    box.setIconPixmap(QPixmap(QStringLiteral(":VIRDAK_Logo.png"))
                          .scaled(screen.width() / 10, screen.height() / 10, Qt::KeepAspectRatio,
                              Qt::FastTransformation));
    Dialogs::get().exec(&box);
}

void MainWindow::on_actionCopy_triggered()
{
    // Copy means the selected cursor rows only while the cursor table has focus; anywhere else it
    // is the controller's copy.
    if (QApplication::focusWidget() != mCursorWindow->table()) {
        mController->copy();
        return;
    }
    qDebug() << "focusTable";
    if (!mCursorWindow->hasSelection())
        return;
    QApplication::clipboard()->setText(mCursorWindow->selectedText(), QClipboard::Clipboard);
}

void MainWindow::on_actionAlign_Scales_triggered()
{
    mController->alignScales();
}

void MainWindow::on_actionAlign_Zero_triggered()
{
    mController->alignZero();
}

void MainWindow::on_actionScale_Y_triggered()
{
    mController->scaleY();
}

void MainWindow::on_actionScale_Graphs_triggered()
{
    mController->autoscale(false);
}

void MainWindow::on_actionScale_to_default_ranges_triggered()
{
    mController->autoscale(true);
}

void MainWindow::on_actionDelete_first_Cursor_triggered()
{
    // Cursors are counted from 0, so 0 is the first cursor and 1 the second.
    mController->deleteCursor(0);
}

void MainWindow::on_actionDelete_second_Cursor_triggered()
{
    mController->deleteCursor(1);
}

void MainWindow::on_actionSelect_first_Cursor_triggered()
{
    mController->selectCursor(0);
}

void MainWindow::on_actionSelect_second_Cursor_triggered()
{
    mController->selectCursor(1);
}

void MainWindow::on_actionZoom_In_triggered()
{
    if (mController)
        mController->zoomIn(QPointF(QCursor::pos()));
}

void MainWindow::on_actionZoom_Out_triggered()
{
    if (mController)
        mController->zoomOut(QPointF(QCursor::pos()));
}

void MainWindow::on_actionZoom_Window_triggered()
{
    // This only sets the mode flag; no zoom happens in this method.
    if (mController)
        mController->zoomWindowMode = true;
}

void MainWindow::on_actionSettings_triggered()
{
    showSettings(RenderingTab);
}

void MainWindow::on_actionPreferences_triggered()
{
    showSettings(PrivacyTab);
}

void MainWindow::showSettings(SettingsTabs tab)
{
    Settings* settings = Settings::getInstance();
    // The values are captured before the dialog so that, once it is accepted, only what actually
    // changed triggers the restart notice, the line-width update or the tree rebuild.
    const double scale = settings->getScale();
    const bool highDpiScaling = settings->getHighDpiScaling();
    const ViewType viewType = settings->getViewType();
    const double lineWidth = settings->getLineWidth();

    SettingsDialog dialog(this, tab);
    if (Dialogs::get().exec(&dialog) != QDialog::Accepted)
        return;
    // Unchecking the consent toggle hides the consent window once settings are accepted.
    mShowSentry->setChecked(false);
    if (!mController)
        return;

    const double newScale = settings->getScale();
    const bool newHighDpiScaling = settings->getHighDpiScaling();
    const ViewType newViewType = settings->getViewType();
    const double newLineWidth = settings->getLineWidth();
    // Plots are held by QPointer, so ones deleted in the meantime come back null and are skipped.
    for (const QPointer<MyCustomPlot>& plot : mController->getPlots()) {
        if (!plot)
            continue;
        plot->setOpenGl(settings->getHardwareRendering(), settings->getAntialiasing());
        plot->xAxis->grid()->setVisible(settings->getGridLines());
        // With high-DPI scaling on, the ratio is 1/scale; otherwise it is the device ratio over
        // scale. For example, scale 1.25 at device ratio 2 gives 1.6.
        plot->setBufferDevicePixelRatio(
            newHighDpiScaling ? 1.0 / newScale : devicePixelRatioF() / newScale);
        plot->setAntialiasedElements(QCP::AntialiasedElements(0xFFDF));
        plot->setNotAntialiasedElements(QCP::aePlottables);
        // Line width is pushed only when it changed, so plots keep any width set on them
        // otherwise.
        if (!qFuzzyCompare(lineWidth, newLineWidth))
            plot->setLineWidth(newLineWidth);
        // A queued replot lets each plot redraw once the event loop runs.
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
    // Scale and high-DPI scaling are read at start-up, so a change here only shows after a
    // restart.
    if (!qFuzzyCompare(scale, newScale) || highDpiScaling != newHighDpiScaling)
        Dialogs::get().information(this, QStringLiteral("Restart required"),
            QStringLiteral("You have to restart Scopelix for this change to take effect."),
            QMessageBox::Ok);
    if (viewType != newViewType) {
        for (DataSource* source : mController->getSources()) {
            ViewType type = newViewType;
            // Auto is resolved per source by its IO count: 40 IOs give Tree, 39 give FlatNoRaw.
            if (type == ViewType::Auto)
                type = source->getIOCount() > 39 ? ViewType::Tree : ViewType::FlatNoRaw;
            source->setView(type);
            // Removing the source and adding it again rebuilds its branch under the same name, in
            // the new view.
            mController->removeFromModel(source);
            mController->addToModel(source->getName(), source);
        }
    }
}

void MainWindow::on_actionShortcuts_triggered()
{
    ShortcutsDialog dialog(this, *this, mUndoAction, mRedoAction);
    Dialogs::get().exec(&dialog);
}

void MainWindow::on_actionPlayPause_triggered()
{
    // The text, not a separate flag, tells running from stopped, and both branches keep text and
    // icon matched.
    if (mPlayPause->text() == QLatin1String("Pause")) {
        mPlayPause->setText(QStringLiteral("Resume"));
        mPlayPause->setIcon(mPlayIcon);
        mController->stop();
    } else {
        mPlayPause->setText(QStringLiteral("Pause"));
        mPlayPause->setIcon(mPauseIcon);
        mController->run();
    }
}

namespace {

void storeConsent(QSettings* settings, bool enabled)
{
    Sentry* sentry = Sentry::getInstance();
    // One answer covers both crash reports and statistics, in memory and as "enabled"/"disabled"
    // in the settings.
    sentry->crashEnabled = enabled;
    sentry->statEnabled = enabled;
    const QString value = enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    settings->setValue(QStringLiteral("crashEnabled"), value);
    settings->setValue(QStringLiteral("statEnabled"), value);
}

} // namespace

void MainWindow::on_Sentry_Enable()
{
    storeConsent(mSettings, true);
    // Unchecking hides the consent window once either answer is stored.
    mShowSentry->setChecked(false);
}

void MainWindow::on_Sentry_Disable()
{
    storeConsent(mSettings, false);
    mShowSentry->setChecked(false);
}
