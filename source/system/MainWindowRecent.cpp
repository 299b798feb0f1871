// The Recent menu (the sources remembered in "Sources", reopened with their views) and the Quick
// Load menu (the last channel selection, and the loadable files of the folders last worked in).

#include "MainWindow.h"

#include "ChsSaveBlock.h"
#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "IOTreePanel.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "QuickLoadListing.h"
#include "TreeItemModel.h"
#include "ViewMemory.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QThread>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace {

// A remembered channel as the menus' tooltips show it: formula, "//" and name.
QString channelText(const StoredChannel& channel)
{
    QString text = channel.function;
    if (!channel.function.isEmpty() && !channel.channel.isEmpty())
        text += QLatin1String("//");
    return text + channel.channel;
}

// Whether a source type names a file source the program opens itself.
bool isFileType(const QString& type)
{
    return type == QLatin1String("DataPad") || type == QLatin1String("DataCsv")
        || type == QLatin1String("DataZyvScopelix");
}

} // namespace

void MainWindow::createLoadTools()
{
    mQuickLoadMenu = new QMenu(QStringLiteral("Quick Load"), this);
    mQuickLoadMenu->setObjectName(QStringLiteral("quickLoadMenu"));
    // An entry's work (an opening behind its busy dialog) runs once the menu is done with the
    // click. The menu's entries are rebuilt at every showing: a stand-in carries the text.
    connect(mQuickLoadMenu, &QMenu::triggered, this, [this](QAction* action) {
        const QString text = action->text();
        Controller::afterMenu(this, [this, text] {
            QAction standIn(text, nullptr);
            on_QuickLoad_triggered(&standIn);
        });
    });
    mQuickLoadButton = new QAction(mQuickLoadMenu->title(), this);
    connect(mQuickLoadButton, &QAction::triggered, this, &MainWindow::showQuickLoad);
    mQuickLoadFilter = new QLineEdit(this);
    mQuickLoadFilter->setObjectName(QStringLiteral("quickLoadFilter"));
    mQuickLoadFilter->setClearButtonEnabled(true);
    mQuickLoadFilter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(mQuickLoadFilter, &QLineEdit::textChanged, this, &MainWindow::filterQuickLoad);
    mQuickLoadFilterAction = new QWidgetAction(this);
    mQuickLoadFilterAction->setDefaultWidget(mQuickLoadFilter);
    mRecentButton = new QAction(ui->menuOpen_Recent->title(), this);
    connect(mRecentButton, &QAction::triggered, this, &MainWindow::showRecent);
}

void MainWindow::loadRecent()
{
    struct Entry
    {
        qint64 time;
        QAction* action;
    };
    std::vector<Entry> entries;
    const std::vector<DataSource*> plugins = mController->getPlugins();
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));

    mSettings->beginGroup(QStringLiteral("Sources"));
    for (const QString& name : mSettings->childGroups()) {
        if (name.contains(nonDigit)) {
            mSettings->remove(name);
            continue;
        }
        mSettings->beginGroup(name);
        const qint64 time = mSettings->value(QStringLiteral("timestamp")).toLongLong();
        const QString fileName = mSettings->value(QStringLiteral("FileName")).toString();
        const QString type = mSettings->value(QStringLiteral("Type")).toString();
        const bool pluginFile = std::any_of(plugins.begin(), plugins.end(), [&](DataSource* p) {
            return p && Controller::filterTakesFile(p->getFileFilter(), fileName);
        });
        // The system locale's short date and time (what Qt::SystemLocaleShortDate gives).
        const QString date = QLocale::system().toString(
            QDateTime::fromMSecsSinceEpoch(time), QLocale::ShortFormat);
        const QString text = (isFileType(type) || pluginFile ? fileName : type)
            + QLatin1String(" (") + date + QLatin1Char(')');

        QString tip;
        for (const StoredView& view : ViewMemory::readViews(*mSettings)) {
            tip += QLatin1Char('\n') + ViewMemory::unescapeTitle(view.group) + QLatin1Char('\n');
            // In the store's order, where every axis group ("0_YAxis", ...) comes before "XAxis".
            for (const StoredAxis& axis : view.axes) {
                tip += QLatin1String("YAxis")
                    + QString::number(
                        QString(axis.group).remove(QLatin1String("_YAxis")).toInt() + 1)
                    + QLatin1Char('=');
                for (const StoredChannel& channel : axis.channels)
                    tip += channelText(channel) + QLatin1Char('$');
                tip[tip.size() - 1] = QLatin1Char('\n');
            }
            if (view.childGroups > view.axes.size())
                tip += QLatin1String("t: ") + channelText(view.time) + QLatin1Char('\n');
        }
        mSettings->endGroup();

        auto* action = new QAction(text, this);
        action->setData(time);
        action->setToolTip(tip);
        const unsigned number = name.toUInt();
        // Run once the menu is done with the click: the opening lets events through.
        connect(action, &QAction::triggered, this, [this, number] {
            Controller::afterMenu(this, [this, number] { on_actionRecent_triggered(number); });
        });
        entries.push_back({ time, action });
    }
    mSettings->endGroup();

    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.time > b.time; });
    for (const Entry& entry : entries)
        ui->menuOpen_Recent->addAction(entry.action);
    ui->menuOpen_Recent->setToolTipsVisible(true);
}

QPoint MainWindow::toolButtonPosition(QAction* button) const
{
    return mapToGlobal(ui->toolBar->actionGeometry(button).topLeft());
}

void MainWindow::showRecent()
{
    Dialogs::get().exec(ui->menuOpen_Recent, toolButtonPosition(mRecentButton));
}

void MainWindow::on_actionRecent_triggered(unsigned number)
{
    mSettings->beginGroup(QStringLiteral("Sources"));
    QString group;
    for (const QString& name : mSettings->childGroups()) {
        if (name.toUInt() == number) {
            group = name;
            break;
        }
    }
    if (group.isEmpty()) {
        mSettings->endGroup();
        return;
    }
    mSettings->beginGroup(group);
    const QString type = mSettings->value(QStringLiteral("Type")).toString();
    const QString fileName = mSettings->value(QStringLiteral("FileName")).toString();
    qInfo() << "Open " << type << " from " << fileName;

    if (isFileType(type)) {
        if (!refusesFile(fileName)) {
            const QPointer<DataSource> source =
                mController->showSourceProgress(fileName, false, false);
            if (source)
                loadSource(source);
            if (source)
                source->settingsId = int(number);
        }
    } else {
        DataSource* plugin = nullptr;
        for (DataSource* candidate : mController->getPlugins()) {
            if (candidate && QLatin1String(candidate->metaObject()->className()) == type) {
                plugin = candidate;
                break;
            }
        }
        if (plugin) {
            // The configuration tool's connection is remembered by its address; a plug-in whose
            // filter takes the remembered file opens that path, which is refused as every way in
            // refuses a path that is no regular file; any other plug-in opens by its name.
            const bool address = type == QLatin1String("DataPluginZYVConfig");
            const bool byFile =
                address || Controller::filterTakesFile(plugin->getFileFilter(), fileName);
            if (!byFile || address || !refusesFile(fileName)) {
                const QPointer<DataSource> source =
                    mController->showSourceProgress(byFile ? fileName : type, true, false);
                if (source) {
                    QThread::msleep(10);
                    loadSource(source);
                }
                if (source)
                    source->settingsId = int(number);
            }
        } else {
            Dialogs::get().warning(
                this, QStringLiteral("Error loading plugin"), type + QLatin1String(" not found"));
        }
    }
    mSettings->endGroup();
    mSettings->endGroup();
}

QStringList MainWindow::quickLoadFolders() const
{
    QStringList folders;
    const auto addFolder = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    };
    const QFileInfo path(mSettings->value(QStringLiteral("path")).toString());
    if (!path.filePath().isEmpty()) {
        if (path.isDir())
            addFolder(path.absoluteFilePath());
        else if (path.isFile())
            addFolder(path.absolutePath());
    }
    for (DataSource* source : mController->getSources())
        addFolder(QFileInfo(source->getFileName()).absolutePath());
    return folders;
}

void MainWindow::buildQuickLoadMenu()
{
    mQuickLoadMenu->clear();
    QAction* last = mQuickLoadMenu->addAction(QStringLiteral("Last channel selection"));
    mController->flushChs();
    QString tip;
    mSettings->beginGroup(QStringLiteral("chs"));
    for (const StoredView& view : ViewMemory::readViews(*mSettings)) {
        tip += ViewMemory::unescapeTitle(view.group) + QLatin1Char('\n');
        for (const StoredAxis& axis : view.axes) {
            for (const StoredChannel& channel : axis.channels)
                tip += QLatin1String("channel: ") + channelText(channel) + QLatin1Char('\n');
        }
        if (view.childGroups > view.axes.size())
            tip += QLatin1String("t: ") + channelText(view.time) + QLatin1Char('\n');
    }
    mSettings->endGroup();
    last->setToolTip(tip);
    mQuickLoadMenu->setToolTipsVisible(true);
    mQuickLoadListing.fill(mQuickLoadMenu, mQuickLoadFilter->text());
}

void MainWindow::showQuickLoad()
{
    mQuickLoadListing = QuickLoadListing::read(quickLoadFolders());
    buildQuickLoadMenu();
    Dialogs::get().exec(mQuickLoadMenu, toolButtonPosition(mQuickLoadButton));
}

void MainWindow::filterQuickLoad(const QString&)
{
    // The listing of the last button press, filtered again: the folders are not read per key.
    buildQuickLoadMenu();
    // Typed into the open menu (its keys are handed to the box): the menu is rebuilt where it
    // stands. Executing it again from here would nest a second event loop in the first one's
    // key handling, leaving the first waiting under it.
    if (mQuickLoadMenu->isVisible())
        return;
    Dialogs::get().exec(mQuickLoadMenu, toolButtonPosition(mQuickLoadButton));
    mQuickLoadFilter->setFocus();
}

void MainWindow::on_QuickLoad_triggered(QAction* action)
{
    if (!action)
        return;
    const QString text = action->text();
    qDebug() << "on_QuickLoad_triggered " << text;
    if (text != QLatin1String("Last channel selection")) {
        const QFileInfo file(text);
        if (refusesFile(text))
            return;
        const ChsSaveBlock block(mController);
        const QString path = file.absoluteFilePath();
        mSettings->setValue(QStringLiteral("path"), path);
        mSettings->setValue(QStringLiteral("suffix"), file.suffix());
        const QString suffix = file.suffix().toLower();
        if (suffix == QLatin1String("chs"))
            mController->openChs(path, nullptr);
        else if (suffix == QLatin1String("zyvscopelix"))
            mController->openZyvScopelix(path);
        else
            mController->showSourceProgress(path, false, true);
        return;
    }

    DataSource* target = nullptr;
    MyDockWidget* dock = mController->getSelectedDock();
    if (MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr) {
        target = plot->getDataSource();
    } else {
        if (QStandardItem* item = mIOWindow->currentItem()) {
            QString path = item->accessibleText();
            for (QStandardItem* up = item->parent(); up; up = up->parent())
                path = up->accessibleText() + QLatin1Char('_') + path;
            target = mController->sourceOfPath(path);
        }
    }
    if (!target)
        return;
    const ChsSaveBlock block(mController);
    loadLastChannelSelection(target);
}
