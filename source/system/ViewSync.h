#pragma once

#include <QObject>
#include <QPointer>
#include <QWidgetList>

#include <functional>
#include <vector>

class DataSource;
class MyCustomPlot;
class QCPAxis;
class QCPRange;
class XAxis;

// The views of one source whose time axes are synchronised follow each other: a time range one of
// them is given reaches the others once (never back), and their left edges line up so that their
// time axes stand one above the other. GUI thread only.
class ViewSync : public QObject
{
    Q_OBJECT

public:
    // Every view, in the plot list's order.
    using Views = std::function<std::vector<QPointer<MyCustomPlot>>()>;
    // The tool windows the plot area shows now: only their views are aligned.
    using Shown = std::function<QWidgetList()>;

    ViewSync(Views views, Shown shown, QObject* parent = nullptr);

    // Whether the plot's time axis follows the other synchronised views of its source.
    static bool isSynchronized(const MyCustomPlot* plot);

    // The time axis of plot has a new range: when the axis is synchronised, the synchronised
    // views of plot's source whose time channels have the same name take it, each once; what
    // they report back is not given on.
    void timeRangeChanged(MyCustomPlot* plot, const XAxis& time, const QCPRange& range);
    // Gives the time range of axis to the synchronised shown views of source and aligns their
    // left edges.
    void alignSourceViews(DataSource* source, QCPAxis* axis);
    // A synchronised view is about to replot: the left edges of its source's views are aligned,
    // once per source and turn of the event loop, and once more at the end of the turn when
    // another view of the source replotted after the alignment.
    void replotting(MyCustomPlot* plot);
    // The left edges of the synchronised shown views of source, aligned now.
    void alignMargins(DataSource* source);

private:
    void finishAlignmentTurn();

    Views mViews;
    Shown mShown;
    // While one view's range is given to the others.
    bool mMirroringRange = false;
    // The view whose margins are being set: its own replot asks for no alignment.
    MyCustomPlot* mAdjusting = nullptr;
    // The sources whose views' left edges were aligned in this turn of the event loop, and
    // whether another replot of one of them came after.
    struct AlignmentTurn
    {
        DataSource* source;
        bool again;
    };
    std::vector<AlignmentTurn> mAlignedThisTurn;
};
