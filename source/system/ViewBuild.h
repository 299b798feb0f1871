#pragma once

#include <QPointer>
#include <QtGlobal>

#include <memory>
#include <vector>

class DataSource;
class MyCustomPlot;
class QProgressDialog;

// One building of views that adds many channels in a row: a channel selection, the views
// remembered for a source, a group or a list of IOs. The views it holds draw once, when the build
// ends, instead of once per channel. Between two channels the event loop runs, so the window
// repaints while big recordings are added; a build of many samples shows a progress dialog whose
// "Abort" stops it after the channel being added (what was added stays, each addition with the
// undo step it had). A build begun while another one runs (the selection read for a file just
// opened, an IO of a list) is part of that one. GUI thread only.
class ViewBuild
{
public:
    // channels: how many the build means to add; samples: about how many samples each one brings
    // (the length of the source's time IO).
    ViewBuild(int channels, qint64 samples);
    // Lets go of the held views (each draws once, or only queues its replot when an exception
    // ends the build) and closes the dialog.
    ~ViewBuild();
    ViewBuild(const ViewBuild&) = delete;
    ViewBuild& operator=(const ViewBuild&) = delete;

    // plot draws when the outermost build ends, not before.
    void hold(MyCustomPlot* plot);
    // After each channel: counts it and lets the event loop run (user input only while the
    // dialog, which is modal, is shown). False once the build was aborted.
    bool next();
    bool aborted() const;
    // The build running now, or null.
    static ViewBuild* current() { return sCurrent; }
    // The length of source's time IO, what each channel of it brings; 0 without one.
    static qint64 samplesOf(const DataSource* source);
    // Whether a build runs and was aborted.
    static bool currentAborted() { return sCurrent && sCurrent->aborted(); }

    // Builds of at least this many samples (channels x samples) show the dialog from the start.
    static constexpr qint64 kDialogSamples = 1000000;

private:
    struct State
    {
        std::vector<QPointer<MyCustomPlot>> held;
        std::unique_ptr<QProgressDialog> dialog;
        int channels = 0;
        int done = 0;
        bool aborted = false;
    };

    // The build this one is part of; null for the outermost one.
    ViewBuild* mOuter = nullptr;
    // The exceptions under way when the build began: one more at its end gave it up.
    int mUncaught = 0;
    // The outermost build's state.
    std::unique_ptr<State> mState;
    static ViewBuild* sCurrent;
};
