/*
 * Builds the plot widget of a view and keeps its look in step with its settings. The constructor
 * swaps the library's default axis rectangle for a MyAxisRect holding only an XAxis at the bottom,
 * adds the "selected" and "cursors" layers, creates the cursor overlay and wires clicks, and
 * setUpView later fills in the source, time channel, interactions and colours. Styling flows one
 * way: setLineWidth stores lineWidth, then setForeground reads it to restyle the axes and grid.
 * holdReplots and releaseReplots count nested holds and drive the library's mReplotting flag,
 * which every replot checks.
 */
#include "MyCustomPlot.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyAxisRect.h"
#include "MyDockWidget.h"
#include "XAxis.h"

#include <QDebug>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

// Each constructor takes the current value and increments it, so plots get ids 0, 1, 2 in creation
// order.
int MyCustomPlot::maxId = 0;

// The program's resources live in a static library; register them once before the first use.
// Outside any namespace: the macro declares the registration function where it stands.
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(plotresources);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

QColor inverse(const QColor& color)
{
    // The three-int QColor constructor leaves alpha at 255, so a translucent colour's inverse is
    // opaque; (255, 63, 63) gives (0, 192, 192).
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
}

} // namespace

MyLayer::MyLayer(QCustomPlot* parentPlot, const QString& layerName)
    : QCPLayer(parentPlot, layerName)
{
}

MyLayer::~MyLayer() = default;

MyCustomPlot::MyCustomPlot(QWidget* parent)
    : QCustomPlot(parent)
    , id(maxId++)
    , dock(qobject_cast<MyDockWidget*>(parent))
    , colors { QColor(255, 63, 63), QColor(0, 200, 0), QColor(63, 63, 255), QColor(0, 200, 200),
        QColor(255, 0, 255), QColor(255, 127, 0), QColor(127, 255, 127), QColor(127, 0, 255),
        QColor(255, 127, 255) }
    , colorCount(9, 0)
{
    // Must run before the next line, because ":magnify.cur" is read from the resources it
    // registers; without them the pixmap would be null.
    registerResources();
    qRegisterMetaType<QCPRange>();
    magnifyCursor = QCursor(QPixmap(QStringLiteral(":magnify.cur")), 9, 9);

    // No value axis at all until addAxis; the time axis at the bottom of our own rectangle.
    QCPAxisRect* defaultRect = axisRect(0);
    // QCPAxisRect::removeAxis deletes each axis it removes, so the library's xAxis pointer dangles
    // until it is set to the new XAxis below; setForeground and setUpView rely on xAxis.
    for (const QCPAxis::AxisType type :
        { QCPAxis::atBottom, QCPAxis::atTop, QCPAxis::atLeft, QCPAxis::atRight }) {
        for (QCPAxis* axis : defaultRect->axes(type))
            defaultRect->removeAxis(axis);
    }
    plotLayout()->remove(defaultRect);
    // The false asks the rectangle for no default axes; value axes arrive only through addAxis.
    auto* rect = new MyAxisRect(this, false);
    plotLayout()->addElement(0, 0, rect);
    auto* timeAxis = new XAxis(rect, QCPAxis::atBottom);
    xAxis = timeAxis;
    rect->addAxis(QCPAxis::atBottom, timeAxis);

    setAcceptDrops(true);

    // Each layer is inserted directly below "overlay", so the stack ends main, selected, cursors,
    // overlay.
    addLayer(QStringLiteral("selected"), layer(QStringLiteral("overlay")), limBelow);
    addLayer(QStringLiteral("cursors"), layer(QStringLiteral("overlay")), limBelow);
    // Buffered layers get their own paint buffers, so the cursors and the overlay can be replotted
    // alone without redrawing the curves.
    layer(QStringLiteral("cursors"))->setMode(QCPLayer::lmBuffered);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    setCurrentLayer(QStringLiteral("main"));

    plotCursors = std::make_unique<PlotCursors>(this);

    setInteraction(QCP::iSelectItems);
    connect(this, &QCustomPlot::beforeReplot, this, &MyCustomPlot::on_beforeReplot);
    connect(this, &QCustomPlot::itemClick, this, &MyCustomPlot::itemClicked);
    connect(this, &QCustomPlot::axisClick, this,
        [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* event) {
            // The library's part is ignored in favour of axisClickPart, so a channel label's code,
            // which is not a SelectablePart, reaches receivers.
            emit axisClicked(axis, axisClickPart, event);
        });
    setMouseTracking(true);
}

MyCustomPlot::~MyCustomPlot()
{
    // Destroys the cursors first, while every other member and the base plot are still intact.
    plotCursors.reset();
    source = nullptr;
}

MyDockWidget* MyCustomPlot::getDock() const
{
    return dock;
}

bool MyCustomPlot::isDockSelected() const
{
    return dock && dock->isSelected();
}

bool MyCustomPlot::showsSelection() const
{
    return !drawingPicture && isDockSelected();
}

bool MyCustomPlot::isHistogram() const
{
    // The suffix test is case-sensitive and needs a dock; a plot without one is never a histogram
    // view.
    return dock && dock->windowTitle().endsWith(QLatin1String("Histogram"));
}

bool MyCustomPlot::isFourier() const
{
    return dock && dock->windowTitle().endsWith(QLatin1String("Fourier"));
}

void MyCustomPlot::setDataSource(DataSource* dataSource)
{
    source = dataSource;
}

DataSource* MyCustomPlot::getDataSource() const
{
    return source;
}

void MyCustomPlot::setUpView(DataSource* source, double width)
{
    setDataSource(source);
    if (!source->getT()) {
        MyIO time(source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {});
        source->append(&time);
    }
    setT(QSharedPointer<MyChannel>::create(source->getT()));
    // Curves are drawn without antialiasing, while axes, grid, text and items keep it.
    setAntialiasedElements(QCP::AntialiasedElements(QCP::aeAll) & ~QCP::aePlottables);
    setNotAntialiasedElements(QCP::aePlottables);
    setBackground(QBrush(Qt::black));
    addLayer(QStringLiteral("front"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    setInteraction(QCP::iRangeDrag);
    setInteraction(QCP::iRangeZoom);
    setInteraction(QCP::iSelectPlottables);
    setInteraction(QCP::iSelectAxes);
    // Dragging moves only the time axis; the null value axis keeps value ranges fixed while
    // dragging.
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    xAxis->setLabel(QStringLiteral("t [s]"));
    xAxis->setRange(0, 20.0);
    xAxis->setNumberPrecision(15);
    setAutoFillBackground(true);
    setForeground(Qt::white);
    // Comes after setForeground because setLineWidth applies the foreground again (from the time
    // axis's label colour) and rewidens every plottable's pen.
    setLineWidth(width);
}

MyAxisRect* MyCustomPlot::getAxisRect() const
{
    return static_cast<MyAxisRect*>(axisRect(0));
}

XAxis* MyCustomPlot::getXAxis() const
{
    return static_cast<XAxis*>(xAxis);
}

QList<MyAxis*> MyCustomPlot::valueAxes() const
{
    QList<MyAxis*> list;
    for (QCPAxis* axis : getAxisRect()->axes(QCPAxis::atLeft)) {
        if (auto* valueAxis = qobject_cast<MyAxis*>(axis))
            list.append(valueAxis);
    }
    return list;
}

void MyCustomPlot::styleAxis(QCPAxis* axis, const QPen& pen, const QPen& selectedPen)
{
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(pen.color());
    axis->setSelectedBasePen(selectedPen);
    axis->setSelectedTickPen(selectedPen);
    axis->setSelectedSubTickPen(selectedPen);
    axis->setSelectedLabelColor(pen.color());
    axis->setSelectedTickLabelColor(pen.color());
}

QPen MyCustomPlot::dashedGridPen(QColor color, double width)
{
    color.setAlphaF(0.5);
    // Width 3 gives a 1.5-pixel dash, width 1 gives 1, and nothing thinner than 1.
    return QPen(color, qMax(1.0, width / 2), Qt::DashLine);
}

void MyCustomPlot::setCurvePen(QCPAbstractPlottable* curve, const QPen& pen)
{
    curve->setPen(pen);
    // A fresh decorator with the same pen means selecting a curve does not change how it looks;
    // the library deletes the decorator it replaces.
    auto* decorator = new QCPSelectionDecorator;
    decorator->setPen(pen);
    curve->setSelectionDecorator(decorator);
}

void MyCustomPlot::setForeground(const QColor& color)
{
    const QPen pen(color, lineWidth);
    const auto apply = [&](QCPAxis* axis) {
        styleAxis(axis, pen, pen);
        axis->setLabelColor(color);
    };
    apply(xAxis);
    xAxis->grid()->setVisible(true);
    for (MyAxis* axis : valueAxes())
        apply(axis);

    xAxis->grid()->setPen(dashedGridPen(color, lineWidth));
    xAxis->grid()->setZeroLinePen(dashedGridPen(color, lineWidth));
}

void MyCustomPlot::setLineWidth(double width)
{
    // Stored first, since setForeground builds its pens from lineWidth.
    lineWidth = width;
    setForeground(xAxis->labelColor());
    for (int i = 0; i < plottableCount(); ++i) {
        QCPAbstractPlottable* curve = plottable(i);
        QPen pen = curve->pen();
        pen.setWidthF(width);
        setCurvePen(curve, pen);
    }
}

void MyCustomPlot::deselect()
{
    replot(rpQueuedRefresh);
}

void MyCustomPlot::holdReplots()
{
    // QCustomPlot skips every replot asked for while one runs: held, the plot counts as
    // replotting. Never taken while a replot does run (nothing holds from inside one).
    if (replotHolds++ == 0)
        mReplotting = true;
}

void MyCustomPlot::releaseReplots(bool draw)
{
    // A release with no hold does nothing. With two holds, the first release only drops the count
    // to 1, and the second one proceeds.
    if (replotHolds == 0 || --replotHolds > 0)
        return;
    mReplotting = false;
    if (!draw) {
        // rpQueuedReplot defers the whole replot to the event loop instead of drawing now.
        replot(rpQueuedReplot);
        return;
    }
    try {
        // rpQueuedRefresh redraws the layers now and only queues the widget's repaint.
        replot(rpQueuedRefresh);
    } catch (...) {
        // QCustomPlot marks a replot as running until it ends: one that threw would make it
        // skip every replot from then on.
        mReplotting = false;
        throw;
    }
}

void MyCustomPlot::timerTick()
{
    // fps holds the count of the last tick interval, and the counter starts again from zero.
    fps = frameCount;
    frameCount = 0;
    qInfo() << fps << "fps";
}

std::vector<BaseAttribute*> MyCustomPlot::getAttributes()
{
    return { backgroundColor.copy(), axisColor.copy(), cursorColor.copy() };
}

bool MyCustomPlot::setAttribute(const QString& name, const QString& value)
{
    if (name == QLatin1String("Background Color")) {
        const QColor color(value);
        setBackground(QBrush(color));
        backgroundColor.set(value);
        plotCursors->setBoxBrush(QBrush(color));
        // Keep axes and cursors visible on the new background: they turn to its inverse when
        // they had exactly its colour (as text).
        const QColor opposite = inverse(color);
        // Colours are compared as text, so "#FFFFFF" does not match "#ffffff". With a "#000000"
        // background and an axis colour of "#000000", the axes become "#ffffff".
        if (axisColor.get() == value) {
            setForeground(opposite);
            axisColor.set(opposite.name());
        }
        if (cursorColor.get() == value) {
            cursorColor.set(opposite.name());
            drawCursors();
        }
        return true;
    }
    if (name == QLatin1String("Axis Color")) {
        setForeground(QColor(value));
        axisColor.set(value);
        return true;
    }
    if (name == QLatin1String("Cursor Color")) {
        cursorColor.set(value);
        drawCursors();
        return true;
    }
    qDebug() << "invalid Attribute:" << name;
    return false;
}

void MyCustomPlot::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A third of the primary screen's width, for example 640 on a 1920-pixel screen; 0 when there
    // is no screen.
    const int width = screen ? screen->geometry().width() / 3 : 0;
    getAxisRect()->setMinimumSize(width, 50);
    // The viewport follows the widget's new size before the measurement boxes are placed and the
    // plot is replotted.
    setViewport(rect());
    drawMeasurements();
    replot(rpQueuedRefresh);
}
