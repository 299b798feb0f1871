#pragma once

#include "Attribute.h"
#include "MyChannel.h"
#include "PlotCursors.h"
#include "TraceText.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWeakPointer>

#include <functional>
#include <memory>
#include <vector>

class ChsNotes;
class DataSource;
class MyAxis;
class MyAxisLabel;
class MyAxisRect;
class MyDockWidget;
class QDrag;
class QMimeData;
class XAxis;

// The name a plot shows for a channel: its custom name, else its original name.
inline QString shownName(const MyChannel& channel)
{
    return channel.hasCustomName() ? channel.getName() : channel.getOriginalName();
}

// A layer of the plot; the plot creates its layers as plain QCPLayers.
class MyLayer : public QCPLayer
{
    Q_OBJECT

public:
    MyLayer(QCustomPlot* parentPlot, const QString& layerName);
    ~MyLayer() override;
};

// The plot widget of one view: the channels of one data source as curves over its time channel,
// in one axis rectangle with the time axis at the bottom and any number of value axes on the
// left (the newest innermost), two cursors, measurement boxes, comments and three plot
// attributes. Its parent is the view's dock widget, whose window title tells whether it shows
// histograms (ending in "Histogram") or spectra (ending in "Fourier").
//
// The plot holds its channels weakly, except the time channel and the measurement channels.
// Every curve is named by its channel's id in decimal. GUI thread only.
class MyCustomPlot : public QCustomPlot
{
    Q_OBJECT
    // The cursors lay themselves out over the plot's axes, curves and attributes.
    friend class PlotCursors;

public:
    explicit MyCustomPlot(QWidget* parent);
    ~MyCustomPlot() override;

    // The next plot id; ids are never reused within a process.
    static int maxId;

    int getId() const { return id; }
    MyDockWidget* getDock() const;
    // Whether this plot's view is the selected one; only that view dims what is not selected.
    bool isDockSelected() const;
    // Whether the selection is drawn (highlighted axes and labels, what is not selected dimmed):
    // in the selected view on screen, never in a picture.
    bool showsSelection() const;
    bool isHistogram() const;
    bool isFourier() const;

    void setDataSource(DataSource* source);
    DataSource* getDataSource() const;
    // What a view's plot gets before it is used: the source, an empty time IO "t" (type Double,
    // unit "s") in the source when it has none, the time channel over the source's time IO,
    // curves drawn without antialiasing and everything else with it, a black background, the
    // layer "front" above "main", dragging, zooming and selecting of curves and axes, range
    // dragging on the time axis only, the time axis "t [s]" from 0 to 20 with 15 digits, a white
    // foreground and lineWidth.
    void setUpView(DataSource* source, double lineWidth);

    void setForeground(const QColor& color);
    void setLineWidth(double width);
    QBrush backgroundBrush() const { return mBackgroundBrush; }
    // Replots so that the dimming follows the dock's selection.
    void deselect();
    // While replots are held (each hold released once), a replot asked for is skipped; the last
    // release replots. A view built channel by channel is drawn once, at the end. With draw
    // false (a build given up) the last release only queues the replot. A replot that throws
    // (memory running out) leaves the plot free to replot again.
    void holdReplots();
    void releaseReplots(bool draw = true);

    // Channels, value axes and curves.
    MyAxis* addAxis();
    // A value axis built anew under the id it had (an axis an undo brings back); a new id where
    // id is -1.
    MyAxis* addAxis(int id);
    MyAxis* findAxis(int id);
    MyAxis* addIO(QWeakPointer<MyChannel> channel, bool replot, MyAxis* axis);
    void removeIO(QWeakPointer<MyChannel> channel, bool replot, bool removeEmptyAxis);
    // Where a channel stands in the plot; -1 where it stands nowhere.
    struct IOPlace
    {
        int axisId = -1; // the value axis that carries its label
        int axis = -1; // that axis among the value axes, innermost first
        int label = -1; // its label among the axis's labels
        int channel = -1; // among the plot's channels
        int curve = -1; // its curve among the plottables (and so in drawing order)
        int mark = -1; // its marks in the cursors' mark lists
        int colorSlot = -1; // the palette colour its curve took (-1: none, a colour of its own)
    };
    IOPlace placeOf(int channelId) const;
    // Puts a channel the plot shows back to where it stood (addIO appends it everywhere): what
    // the channel selection writes, the drawing order, the cursors' rows and its palette colour
    // are as before it was taken out.
    void restorePlace(int channelId, const IOPlace& place);
    // Gives the curve of a channel without a colour of its own the palette colour of slot (a
    // channel built anew takes the least used one).
    void restoreColorSlot(int channelId, int slot);
    // The palette colour a channel's curve took; -1 for none (a colour of its own).
    int colorSlotOf(int channelId) const;
    bool hasIO(QWeakPointer<MyChannel> channel);
    QWeakPointer<MyChannel> findIO(int id);
    QVector<QWeakPointer<MyChannel>> getIOs();
    QVector<QSharedPointer<MyChannel>> getMeasurements();
    QSharedPointer<MyChannel> getMeasurementChannel(QCPItemText* text);
    QColor getNextColor();
    void removeColor(QColor color);
    void setT(QSharedPointer<MyChannel> t);
    QSharedPointer<MyChannel> getT() const { return tChannel; }
    void resetT();

    // Cursors: the overlay that holds them, and its doors.
    PlotCursors& cursors() { return *plotCursors; }
    void addCursor(QWeakPointer<MyChannel> channel, QCPCurve* curve, MyAxis* axis);
    void deleteCursor(QWeakPointer<MyChannel> channel);
    void setPlotCursor(int n, const QPoint& pos);
    void setPlotCursor(int n);
    int getPlotCursorIdx(int n);
    void deletePlotCursor(int n);
    void updateCursors(bool recompute);
    void drawCursors();
    bool testSelectableAt(const QPoint& globalPos);
    int findCurveIndex(QCPCurve* curve, QPoint pos);
    void snapToHigh(int n, int chid);
    void snapToLow(int n, int chid);
    void snapToNearHigh(int n, int chid);
    void snapToNearLow(int n, int chid);
    void movePlotCursor(int steps, bool both);
    void movePlotCursorTo(int n, int index);
    void selectPlotCursor(int n);
    int selectedPlotCursor();

    // Measurements.
    void addMeasurement(QSharedPointer<MyChannel> channel);
    void deleteMeasurement(int id);
    void drawMeasurements();

    // Channel-selection lines and comments.
    void setChs(QStringList lines);
    void clearComments();
    void insertComment(int line, const QString& text);
    void deleteComment(int line);
    bool hasCommentAt(int line);
    QString getCommentAt(int line);

    // Replot preparation and curve colours.
    void on_beforeReplot();
    void updateColor(int id, const QColor& color);

    // Scaling and zoom.
    QRectF calculateMinMax(
        int& exponent, MyAxis* axis, bool margin, bool visibleOnly, bool useDefaults);
    void scaleGraphs(bool useDefaults);
    void scaleY();
    void alignScales();
    void alignZero();
    void zoomIn(QPointF position);
    void zoomOut(QPointF position);
    bool isAutoScale();
    void setAutoScale(bool autoScale);
    void setXRange(const QCPRange& range);

    // Pictures and text.
    QPixmap getPixmap(QSize size, bool transparent, double lineWidth, double scale);
    // False when the file cannot be written (logged); the screen style comes back in any case.
    bool saveSvg(
        const QString& fileName, QSize size, bool transparent, double lineWidth, double scale);
    // A null pixmap when the plot cannot be rendered at that size and scale.
    QPixmap toPixmap(int width = 0, int height = 0, double scale = 1.0);
    bool saveSvgPriv(const QString& fileName, int width, int height, double scale);
    // The trace text columns of the view: the source's time IO, the time channel when named
    // otherwise, then every channel not named like the time IO; all rows, or with cursorRange
    // and both cursors placed the rows from the lower to the higher cursor.
    TraceColumns traceColumns(bool cursorRange);
    // The lines of those columns (see traceTextLines); asks the source to update afterwards.
    QStringList getCSV(bool cursorRange, char separator, char decimal, char quote);
    // The same text streamed into device (see ::writeTraceText, which throws when a write
    // fails); asks the source to update afterwards.
    void writeTraceText(
        QIODevice& device, bool cursorRange, const TraceFormat& format, unsigned threads = 0);
    void refreshIOs();

    // Fresh copies the caller deletes: "Background Color", "Axis Color", "Cursor Color".
    virtual std::vector<BaseAttribute*> getAttributes();
    // Makes no replot; the caller replots.
    virtual bool setAttribute(const QString& name, const QString& value);

    // Runs a channel drag to its end and returns the action it ended with. A drag needs a window
    // system to run, so tests put in a runner of their own; an empty runner brings back
    // QDrag::exec. Returns the runner it replaces.
    using DragRunner = std::function<Qt::DropAction(
        QDrag& drag, Qt::DropActions supportedActions, Qt::DropAction defaultAction)>;
    static DragRunner setDragRunner(DragRunner runner);

signals:
    void selectionChanged(
        MyCustomPlot* plot, QWeakPointer<MyChannel> channel, MyAxis* axis, QColor color);
    void receivedDrop(QString name);
    void moveCommand(MyCustomPlot* plot, MyCustomPlot* oplot, MyAxis* yaxis, MyAxis* oyaxis,
        QSharedPointer<MyChannel> channel);
    void addCommand(MyCustomPlot* plot, MyAxis* yaxis, QSharedPointer<MyChannel> channel);
    void deleteCommand(MyCustomPlot* plot, MyAxis* yaxis, QSharedPointer<MyChannel> channel);
    void contextPlot(MyCustomPlot* plot, QPoint pos);
    void contextCursor(MyCustomPlot* plot, int id, int chid);
    void contextMeasurement(MyCustomPlot* plot, QWeakPointer<MyChannel> channel);
    void selectMeasurement(MyCustomPlot* plot, QWeakPointer<MyChannel> channel);
    void cursorChanged(MyCustomPlot* plot, const CursorPoint* cursor);
    void cursorSetSignal(MyCustomPlot* plot, int num, const QPoint& pos);
    void cursorMoveSignal(MyCustomPlot* plot, int num, int index1, int index2, bool both);
    void cursorDeleteSignal(MyCustomPlot* plot, int num);
    void cursorSelectSignal(MyCustomPlot* plot, int num);
    void rangeChanged(MyCustomPlot* plot, MyAxis* yaxis, const QCPRange& range);
    void zoomed();
    void replotting(MyCustomPlot* plot);
    // A click on an axis (QCustomPlot's axisClick) with the part as the axis reports it: for a
    // value axis's channel label (id + 1) * 8 + QCPAxis::spAxisLabel (see MyAxis), which is no
    // value of QCPAxis::SelectablePart and so never travels as one.
    void axisClicked(QCPAxis* axis, int part, QMouseEvent* event);

public slots:
    // Logs the replots counted since the last tick.
    void timerTick();
    void dataChanged(bool reload = false);
    void channelChanged(QWeakPointer<MyChannel> io, bool refresh = true);

protected slots:
    void axisSelectedLabelChanged(MyAxis* axis, int id);
    void graphSelectionChanged(bool selected);
    void itemClicked(QCPAbstractItem* item, QMouseEvent* event);

protected:
    // reimplemented virtual methods:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The library's layout, again when it changed the height the channel labels were laid out for.
    void updateLayout() override;

    MyAxisRect* getAxisRect() const;
    XAxis* getXAxis() const;
    // The value axes, innermost first.
    QList<MyAxis*> valueAxes() const;

    // While one lives, the plot is evaluating formulas, which processes events: a data change
    // that arrives meanwhile is deferred and runs once, queued, after the outermost scope ended
    // (dropped when the plot is gone by then).
    class EvaluationScope
    {
    public:
        explicit EvaluationScope(MyCustomPlot* plot);
        ~EvaluationScope();
        EvaluationScope(const EvaluationScope&) = delete;
        EvaluationScope& operator=(const EvaluationScope&) = delete;

    private:
        QPointer<MyCustomPlot> mPlot;
    };

    // The curves of the plot in plottable order, and the first one of channel id.
    QList<QCPCurve*> curves() const;
    QCPCurve* findCurve(int id) const;
    // The channel a curve shows (found by the curve's name), or null.
    QSharedPointer<MyChannel> channelOf(const QCPAbstractPlottable* curve);
    // Evaluates formula for channel while data changes wait: with refile through
    // MyChannel::setFunction (the source files the channel again), else through
    // MyChannel::updateFunction with the progress display. False when the plot was deleted
    // meanwhile (the evaluation processes events).
    bool evaluateFormula(MyChannel& channel, const QString& formula, bool refile);
    // channelChanged with a refresh; false when the plot was deleted meanwhile.
    bool rebuildChannel(const QSharedPointer<MyChannel>& channel);
    // A new curve of the kind the plot kind and the channel's type ask for, on the layer "main".
    QCPCurve* createCurve(const MyChannel& channel, MyAxis* axis);
    // The exponent of the first value axis that carries channel id, 0 when none does.
    int exponentOf(int id) const;
    // Adding a channel, phase by phase (addIO). A histogram or spectrum view first makes the
    // channel's formula one; false when the plot was deleted meanwhile or evaluation failed.
    bool makeHistogram(const QSharedPointer<MyChannel>& channel);
    bool makeSpectrum(MyChannel& channel);
    // The time the curves are drawn over: the time channel, else the source's time IO.
    QSharedPointer<MyIO> curveTime() const;
    // axis when given, else an axis of the same exponent whose range is close to what samples
    // need, else a new one; exponent is the chosen axis's.
    MyAxis* chooseAxis(const std::vector<double>& samples, MyAxis* axis, int& exponent);
    // The channel's curve on axis, with its colour and label.
    QCPCurve* addCurve(const QSharedPointer<MyChannel>& channel, MyAxis* axis);
    void fillCurve(QCPCurve* curve, const SampleBuffer::Shared& timeSamples,
        const SampleBuffer::Shared& channelSamples, double scale, std::size_t room,
        std::size_t count, bool histogram);
    void fitAxisToChannels(MyAxis* axis, double scale);
    void fitTimeRange(const std::vector<double>& times);
    // Styling shared by the screen and the export styles. The axis line, ticks and sub-ticks
    // are drawn with pen and, selected, with selectedPen; tick labels (selected or not) and
    // selected labels take the pen's colour.
    static void styleAxis(QCPAxis* axis, const QPen& pen, const QPen& selectedPen);
    // The time axis's grid: dashed, in color at half opacity, half the width but at least 1.
    static QPen dashedGridPen(QColor color, double width);
    // A curve drawn with pen, selected or not.
    static void setCurvePen(QCPAbstractPlottable* curve, const QPen& pen);

    // Palette slots: a curve remembers the slot it took (-1 for none) and gives back exactly
    // that one.
    int takeColorSlot();
    void releaseColorSlot(QCPAbstractPlottable* curve);
    static int colorSlot(const QCPAbstractPlottable* curve);
    static void setColorSlot(QCPAbstractPlottable* curve, int slot);
    // Gives back the slots of curves whose channel has been given another colour.
    void releaseRecolouredSlots();

    // Waits up to about a second while channel is being evaluated elsewhere.
    static void waitForChannel(const MyChannel& channel);
    // The curve of a formula channel built again from the channel's samples over the time
    // channel.
    void rebuildFormulaCurve(const MyChannel& channel, QCPCurve* curve);
    // One data refresh: what dataChanged does when no evaluation of the plot is under way.
    void refreshOnce();
    // One data refresh, phase by phase (refreshOnce).
    // True when the source's time IO is another one than the one followed so far: the source
    // read its data anew (a reload), where a streaming source extends the time it has.
    bool followSourceTime(DataSource& src, const QSharedPointer<MyChannel>& t);
    // The IO of src that the time channel t follows; null for a formula or another source's IO.
    static QSharedPointer<MyIO> sourceTimeOf(const DataSource& src, const MyChannel& t);
    // Every curve emptied while the time has no samples.
    void showEmptyTime();
    void refreshPlainChannels(DataSource& src, const MyChannel& t);
    void redrawFormulaChannels(DataSource& src);
    // False when the plot or its source went while the measurements were evaluated.
    bool reevaluateMeasurements();
    // After a re-read the cursors keep their times, else their places on the screen.
    void rescaleAfterRefresh(bool reread);

    // Channel-selection lines: removing what a line no longer names. A channel leaves the plot
    // and the source's registry; a label whose channel is gone is dropped all the same, so that
    // loops over the labels always end.
    void removeLastChannel(MyAxis* axis);
    void removeAxisChannels(MyAxis* axis);
    void removeValueAxis(MyAxis* axis);
    // Drops the labels of channels that are gone, and the curves on the axis that no label names
    // any more with their cursor marks; returns the labels left.
    QVector<MyAxisLabel> dropDeadLabels(MyAxis* axis);
    // Applying channel-selection lines, phase by phase (setChs): whether line q names other
    // channels than its axis shows, the axis of line q (emptied when changed), the line's
    // entries (false when the plot or the source went meanwhile) and the axis's limits.
    struct ChsAxisLimits
    {
        double lower = 0;
        double upper = 0;
        bool given = false;
        bool anyChannel = false;
    };
    bool chsLineChanged(const QStringList& entries, bool commentLine, int q);
    MyAxis* chsLineAxis(int q, bool changed);
    bool applyChsEntries(MyAxis* axis, const QStringList& entries, bool changed, int lineNumber,
        const QPointer<DataSource>& src, const std::function<bool()>& gone,
        ChsAxisLimits& limits, ChsNotes& notes);
    void setChsAxisLimits(MyAxis* axis, const ChsAxisLimits& limits);

    // Pictures: the export style lives as long as an ExportStyle object; paintExport lays the
    // plot out for the export size and draws it onto target. False when no painter could start.
    class ExportStyle;
    bool paintExport(QPaintDevice* target, int width, int height, double scale);
    // Set while a picture is drawn: the screen's selection stays out of it.
    bool drawingPicture = false;

    // Mouse gestures: the zoom pointer of the main window is the override cursor; the zoom
    // gesture is that pointer or Shift with Control.
    bool isMagnifying() const;
    bool isZoomGesture(Qt::KeyboardModifiers modifiers) const;
    // The cursor gestures of a release after a press with Control or Alt, or Alt and Shift.
    void placeCursorsByMouse(const QMouseEvent* event);
    void removeCursorsByMouse(const QMouseEvent* event);
    void startChannelDrag(
        MyAxis* axis, const QSharedPointer<MyChannel>& channel, Qt::KeyboardModifiers modifiers);

    // Drops and tool tips: the first value axis with any part under pos, or null.
    MyAxis* valueAxisAt(const QPoint& pos) const;
    // The first IO of the plot's source that an IO-tree payload names; names that match none
    // are logged when logMisses is set.
    QSharedPointer<MyIO> firstListedIO(const QByteArray& rows, bool logMisses) const;
    // The IO a named-IO payload ("text/plain" with "text/source") names, and its lookup name.
    QSharedPointer<MyIO> namedIO(const QMimeData& data, QString* name = nullptr) const;
    // The tool tip for pos; false when nothing there has one.
    bool toolTipAt(const QPoint& pos, QString& tip);

    // Lays out the channel labels of every value axis and computes the margins they need.
    void layOutChannelLabels();
    // Selection: the channel id of the first selected curve, -1 for none.
    int firstSelectedChannelId();
    // Each of red, green and blue halfway to white; alpha as given (0..1).
    static QColor lightened(const QColor& color, qreal alpha);

    // Scaling: the value axes the scaling commands act on, the first selected one or all.
    QList<MyAxis*> axesToScale() const;
    void zoomAt(QPointF position, Qt::MouseButton button);

    // property members:
    int id;
    QPointer<MyDockWidget> dock;
    Attribute<QString> backgroundColor { QStringLiteral("Background Color"),
        QStringLiteral("#000000"), true, -2 };
    Attribute<QString> axisColor { QStringLiteral("Axis Color"), QStringLiteral("#ffffff"), true,
        -3 };
    Attribute<QString> cursorColor { QStringLiteral("Cursor Color"), QStringLiteral("#ffff00"),
        true, -3 };
    QVector<QColor> colors;
    QVector<int> colorCount;
    int axisMargin = 0;
    // Guarded: closing a source deletes it while plots of it may still refresh.
    QPointer<DataSource> source;
    QVector<QWeakPointer<MyChannel>> channels;
    QSharedPointer<MyChannel> tChannel;
    // The source's time IO the time channel follows: learnt when the time channel is set and
    // at every refresh; none while the time channel stands for no IO of the source.
    QWeakPointer<MyIO> followedTime;
    bool followsTime = false;
    QCPRange xRange;
    QCursor magnifyCursor;
    bool mousePressed = false;
    int dragCursor = -1;
    bool autoScale = true;
    bool modifierSelect = false;
    bool altShiftSelect = false;
    // The part code of the axis click the library is reporting (see axisClicked).
    int axisClickPart = 0;
    std::unique_ptr<PlotCursors> plotCursors;
    bool refreshAll = false;
    bool acceptDataChanges = true;
    double lineWidth = 1.0;
    QVector<QPointer<QCPItemText>> measurementTexts;
    QVector<QSharedPointer<MyChannel>> measurements;
    QMap<int, QString> comments;
    int frameCount = 0;
    int fps = 0;
    int replotHolds = 0;
    // Formula evaluations under way (EvaluationScope) and a data change that waits for them.
    int evaluationDepth = 0;
    bool dataChangePending = false;
};

// Range reports of the axes cross queued connections and signal spies.
Q_DECLARE_METATYPE(QCPRange)
