/*
 * Shared helpers for the docking tests. ProbeWindow counts the close and drag-enter events it gets
 * and still passes them on to QWidget. settle and showAt run the event loop until queued work,
 * layout and deferred deletions are done, so checks see the final state. printLayout walks the
 * manager's splitter tree from its root and writes one text line per node. DockingBench owns one
 * manager and the probe windows it made, so tests can name windows and areas by string: add
 * windows, call show(), then query.
 */
#include "DockingTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSplitter>
#include <QTest>

#include <cmath>

ProbeWindow::ProbeWindow(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(name);
    setAutoFillBackground(true);
    // The 10-pixel margins keep the filled background visible around any child, so the palette an
    // area sets on its page shows there.
    setContentsMargins(10, 10, 10, 10);
    setAcceptDrops(true);
}

ProbeWindow::~ProbeWindow() = default;

void ProbeWindow::closeEvent(QCloseEvent* event)
{
    ++closeEvents;
    QWidget::closeEvent(event);
}

void ProbeWindow::dragEnterEvent(QDragEnterEvent* event)
{
    ++dragEnters;
    QWidget::dragEnterEvent(event);
}

void settle()
{
    // Three rounds, because handling one batch can post more. DeferredDelete is sent on its own so
    // that deleteLater requests are done before the caller checks anything.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void showAt(QWidget* widget, const QSize& size)
{
    widget->resize(size);
    widget->show();
    // The wait's result is not checked; settle runs whether or not the window was exposed in time.
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(widget);
    settle();
}

namespace {

void printNode(QWidget* node, int depth, QStringList& lines)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    if (auto* area = qobject_cast<ToolWindowManagerArea*>(node)) {
        QStringList tabs;
        for (QWidget* window : area->toolWindows())
            tabs << window->objectName()
                    + (window == area->currentWidget() ? QStringLiteral("*") : QString());
        QString line = indent + QStringLiteral("area [") + tabs.join(QStringLiteral(", "))
            + QStringLiteral("]");
        if (!area->tabBar()->isHidden())
            line += QStringLiteral(" tabs");
        if (area->isSelected())
            line += QStringLiteral(" selected");
        lines << line;
        return;
    }
    if (auto* split = qobject_cast<QSplitter*>(node)) {
        const QList<int> sizes = split->sizes();
        double sum = 0;
        for (int size : sizes)
            sum += size;
        QString line = indent + QStringLiteral("split ")
            + (split->orientation() == Qt::Horizontal ? QStringLiteral("horizontal")
                                                      : QStringLiteral("vertical"));
        for (int size : sizes)
            line += QStringLiteral(" %1").arg(sum > 0 ? std::lround(100 * size / sum) : 0);
        lines << line;
        for (int i = 0; i < split->count(); ++i)
            printNode(split->widget(i), depth + 1, lines);
        return;
    }
    // A node that is neither an area nor a splitter prints as "?" and its class name, so it shows
    // up in a layout comparison.
    lines << indent + QStringLiteral("? ") + QString::fromLatin1(node->metaObject()->className());
}

} // namespace

QStringList printLayout(const ToolWindowManager* manager)
{
    QStringList lines;
    QWidget* root = manager->wrapper()->root();
    if (root == nullptr)
        lines << QStringLiteral("(empty)");
    else
        printNode(root, 0, lines);
    return lines;
}

QStringList namesOf(const QWidgetList& windows)
{
    QStringList names;
    for (QWidget* window : windows)
        names << window->objectName();
    return names;
}

DockingBench::DockingBench()
    : mManager(new ToolWindowManager)
{
    mManager->setObjectName(QStringLiteral("bench"));
}

// The manager goes first, deleting the windows it still holds; their QPointers turn null, so the
// loop deletes only windows that were removed (delete on null does nothing).
DockingBench::~DockingBench()
{
    // Windows still held go with the manager, removed ones afterwards.
    mManager.reset();
    for (const QPointer<ProbeWindow>& window : mWindows)
        delete window.data();
    settle();
}

ProbeWindow* DockingBench::window(const QString& name)
{
    auto* window = new ProbeWindow(name);
    mWindows.emplace_back(window);
    return window;
}

ProbeWindow* DockingBench::find(const QString& name) const
{
    for (const auto& window : mWindows) {
        // Entries for windows deleted elsewhere are null and are skipped; the first window with a
        // matching name wins.
        if (window && window->objectName() == name)
            return window.data();
    }
    return nullptr;
}

ToolWindowManagerArea* DockingBench::areaOf(const QString& name) const
{
    return mManager->areaOf(find(name));
}

void DockingBench::add(const QString& name, ToolWindowManager::AreaReferenceType type,
    const QString& reference, double share, ToolWindowManager::ToolWindowProperties properties)
{
    // A window made earlier by that name is used again, so a removed window can be added back as
    // the same object.
    ProbeWindow* probe = find(name);
    if (probe == nullptr)
        probe = window(name);
    mManager->addToolWindow(probe,
        ToolWindowManager::AreaReference(
            type, reference.isEmpty() ? nullptr : areaOf(reference), share),
        properties);
}

void DockingBench::show(const QSize& size)
{
    showAt(mManager.get(), size);
}
