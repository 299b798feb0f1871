// Pictures of a plot: an export style chosen by the caller around a rendering at a size and
// scale of its own, then the screen style again.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyAxisRect.h"
#include "SafeFile.h"

#include <QDebug>
#include <QSvgGenerator>
#include <QtMath>

#include <cmath>
#include <stdexcept>

// Applies the export style while it lives and puts the screen style back when it ends, also
// when the rendering in between failed.
class MyCustomPlot::ExportStyle
{
public:
    ExportStyle(MyCustomPlot* plot, bool transparent, double width);
    ~ExportStyle();
    ExportStyle(const ExportStyle&) = delete;
    ExportStyle& operator=(const ExportStyle&) = delete;

private:
    // Each axis gets its own fonts back: bold ones are the export's only.
    struct Fonts
    {
        QPointer<QCPAxis> axis;
        QFont label;
        QFont selectedLabel;
        QFont tickLabel;
    };

    MyCustomPlot* mPlot;
    QVector<Fonts> mFonts;
};

namespace {

QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

void setCurveWidths(QCustomPlot* plot, double width)
{
    for (int i = 0; i < plot->plottableCount(); ++i) {
        QCPAbstractPlottable* curve = plot->plottable(i);
        QPen pen = curve->pen();
        pen.setWidthF(width);
        curve->setPen(pen);
    }
}

} // namespace

MyCustomPlot::ExportStyle::ExportStyle(MyCustomPlot* plot, bool transparent, double width)
    : mPlot(plot)
{
    QColor style(Qt::white);
    if (transparent) {
        plot->setBackground(QBrush(Qt::transparent));
        style = Qt::black;
    }
    QPen selected = plot->xAxis->selectedBasePen();
    selected.setColor(style);
    const QPen pen(style, width);
    for (QCPAxis* axis : plot->getAxisRect()->axes()) {
        mFonts.append(
            { axis, axis->labelFont(), axis->selectedLabelFont(), axis->tickLabelFont() });
        styleAxis(axis, pen, selected);
        axis->setLabelColor(style);
        if (width > 1) {
            axis->setLabelFont(bold(axis->labelFont()));
            axis->setSelectedLabelFont(bold(axis->selectedLabelFont()));
            axis->setTickLabelFont(bold(axis->tickLabelFont()));
        }
        if (axis == plot->xAxis) {
            axis->grid()->setPen(dashedGridPen(style, width));
            axis->grid()->setZeroLinePen(dashedGridPen(style, width));
        }
    }
    setCurveWidths(plot, width);
}

MyCustomPlot::ExportStyle::~ExportStyle()
{
    // The plot's own colour attributes, which need not be the defaults.
    setCurveWidths(mPlot, mPlot->lineWidth);
    mPlot->setBackground(QBrush(QColor(mPlot->backgroundColor.get())));
    mPlot->setForeground(QColor(mPlot->axisColor.get()));
    for (const Fonts& fonts : qAsConst(mFonts)) {
        if (!fonts.axis)
            continue;
        fonts.axis->setLabelFont(fonts.label);
        fonts.axis->setSelectedLabelFont(fonts.selectedLabel);
        fonts.axis->setTickLabelFont(fonts.tickLabel);
    }
    mPlot->replot(rpImmediateRefresh);
}

QPixmap MyCustomPlot::getPixmap(QSize size, bool transparent, double width, double scale)
{
    const ExportStyle style(this, transparent, width);
    return toPixmap(size.width(), size.height(), scale);
}

bool MyCustomPlot::saveSvg(
    const QString& fileName, QSize size, bool transparent, double width, double scale)
{
    const ExportStyle style(this, transparent, width);
    return saveSvgPriv(fileName, size.width(), size.height(), scale);
}

bool MyCustomPlot::paintExport(QPaintDevice* target, int width, int height, double scale)
{
    // A scale that gives no layout size would divide by zero or overflow the layout.
    if (!(scale > 0) || !std::isfinite(scale) || width <= 0 || height <= 0)
        return false;
    const double layoutWidth = width / scale;
    const double layoutHeight = height / scale;
    if (layoutWidth < 1 || layoutHeight < 1 || layoutWidth > QWIDGETSIZE_MAX
        || layoutHeight > QWIDGETSIZE_MAX)
        return false;
    QCPPainter painter;
    if (!painter.begin(target))
        return false;

    drawingPicture = true;
    const QRect screenViewport = viewport();
    setViewport(QRect(0, 0, qRound(layoutWidth), qRound(layoutHeight)));
    replot(rpImmediateRefresh);
    for (MyAxis* axis : valueAxes())
        axis->beforeReplot();
    drawMeasurements();

    painter.setMode(QCPPainter::pmNoCaching);
    if (!qFuzzyCompare(scale, 1.0)) {
        if (scale < 1.0)
            painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(scale, scale);
    }
    // A pixmap is filled with a solid background before; an SVG drawing has no canvas to fill,
    // so the background is painted for both (over the fill it changes nothing).
    if (mBackgroundBrush.style() != Qt::NoBrush)
        painter.fillRect(mViewport, mBackgroundBrush);
    draw(&painter);

    setViewport(screenViewport);
    painter.end();
    drawingPicture = false;
    for (MyAxis* axis : valueAxes())
        axis->beforeReplot();
    drawMeasurements();
    replot(rpImmediateRefresh);
    return true;
}

QPixmap MyCustomPlot::toPixmap(int width, int height, double scale)
{
    if (width == 0 || height == 0) {
        width = this->width();
        height = this->height();
    }
    QPixmap pixmap;
    if (width > 0 && height > 0) {
        pixmap = QPixmap(width, height);
        pixmap.fill(mBackgroundBrush.style() == Qt::SolidPattern ? mBackgroundBrush.color()
                                                                 : QColor(Qt::transparent));
    }
    if (pixmap.isNull() || !paintExport(&pixmap, width, height, scale)) {
        qDebug() << "QPixmap MyCustomPlot::toPixmap(int, int, double)"
                 << "Couldn't activate painter on pixmap";
        return QPixmap();
    }
    return pixmap;
}

bool MyCustomPlot::saveSvgPriv(const QString& fileName, int width, int height, double scale)
{
    if (width == 0 || height == 0) {
        width = this->width();
        height = this->height();
    }
    // Written beside the target and renamed over it at the end: a failed export leaves the old
    // file as it was.
    bool painted = true;
    QString reason;
    const bool written = SafeFile::write(
        fileName,
        [&](QIODevice& device) {
            QSvgGenerator generator;
            generator.setOutputDevice(&device);
            generator.setSize(QSize(width, height));
            generator.setViewBox(QRect(0, 0, width, height));
            generator.setTitle(tr("Scopelix SVG"));
            generator.setDescription(tr("An SVG drawing created by the Scopelix SVG Generator "));
            painted = paintExport(&generator, width, height, scale);
            if (!painted)
                throw std::runtime_error("no painter");
        },
        &reason);
    if (!painted) {
        qDebug() << "void MyCustomPlot::saveSvgPriv(const QString&, int, int, double)"
                 << "Couldn't activate painter on pixmap";
        return false;
    }
    if (!written) {
        qWarning() << "Cannot write the SVG file" << fileName << reason;
        return false;
    }
    return true;
}
