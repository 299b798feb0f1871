/*
 * Builds a picture of the selected view and composes it with a title, the current date and a
 * comment. With synchronized output requested, it instead gathers every synchronized view that
 * shares the selected plot's data source, in screen order. When no view is selected, the first
 * plot that still has its dock is used. Also saves a plot as SVG, and renders every live plot for
 * callers that need them all.
 */
#include "ComposedPicture.h"
#include "Controller.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <ToolWindowManager.h>

#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QLocale>

QPixmap Controller::getPixmap(QSize size, bool transparent, double lineWidth, double scale,
    bool allSynchronized, const QString& comment)
{
    qInfo() << "getPixmap " << size << transparent << lineWidth << scale << allSynchronized
            << comment;
    MyDockWidget* selected = getSelectedDock();
    QList<QPixmap> pictures;
    QString title;
    if (selected && selected->getPlot()) {
        MyCustomPlot* plot = selected->getPlot();
        title = selected->windowTitle();
        // Only the selected plot is drawn when synchronized output is not requested or when the
        // plot itself is not synchronized.
        if (!allSynchronized || !isSynchronized(plot)) {
            pictures.append(plot->getPixmap(size, transparent, lineWidth, scale));
        } else {
            // Positions are taken in global screen coordinates so that screenOrder can sort
            // windows that sit in different areas.
            const QWidgetList windows = mManager->toolWindows();
            std::vector<QPoint> positions;
            for (QWidget* window : windows)
                positions.push_back(window->mapToGlobal(window->pos()));
            // Windows are visited in the order screenOrder returns. Windows that are not docks,
            // that have no plot, that show another data source or that are not synchronized are
            // skipped.
            for (int index : ComposedPicture::screenOrder(positions)) {
                auto* dock = qobject_cast<MyDockWidget*>(windows[index]);
                MyCustomPlot* other = dock ? dock->getPlot().data() : nullptr;
                if (!other || other->getDataSource() != plot->getDataSource()
                    || !isSynchronized(other))
                    continue;
                qDebug() << "dock: " << positions[static_cast<std::size_t>(index)];
                pictures.append(other->getPixmap(size, transparent, lineWidth, scale));
            }
        }
    } else {
        // Index i pairs a plot with its dock. The break keeps only the first pair in which both
        // still exist.
        for (std::size_t i = 0; i < mPlots.size() && i < mDocks.size(); ++i) {
            if (!mPlots[i] || !mDocks[i])
                continue;
            title = mDocks[i]->windowTitle();
            pictures.append(mPlots[i]->getPixmap(size, transparent, lineWidth, scale));
            break;
        }
    }
    // A single null pixmap makes the whole result null, so no partial composition is returned.
    for (const QPixmap& picture : pictures) {
        if (picture.isNull())
            return QPixmap();
    }
    const QString date = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    return ComposedPicture::compose(pictures, title, date, comment, QFont());
}

bool Controller::saveSvg(const QString& path, QSize size, bool transparent, double lineWidth,
    double scale, bool allSynchronized, const QString& comment)
{
    qInfo() << "saveSvg " << path << size << transparent << lineWidth << scale << allSynchronized
            << comment;
    MyCustomPlot* plot = nullptr;
    if (MyDockWidget* selected = getSelectedDock())
        plot = selected->getPlot();
    // With no selected plot, this falls back to the first non-null entry of mPlots.
    for (std::size_t i = 0; !plot && i < mPlots.size(); ++i)
        plot = mPlots[i];
    if (!plot)
        return false;
    return plot->saveSvg(path, size, transparent, lineWidth, scale);
}

QList<QPixmap> Controller::getPixmaps()
{
    QList<QPixmap> pictures;
    for (const QPointer<MyCustomPlot>& plot : mPlots) {
        if (plot)
            pictures.append(plot->getPixmap(QSize(1920, 1080), true, 1.0, 1.0));
    }
    return pictures;
}
