#pragma once

#include <QAction>
#include <QIcon>
#include <QString>

// The entries of the IO tree's context menus; code 15 has no entry.
enum class IOAction
{
    AddToActualView = 0,
    AddToNewView = 1,
    NewView = 2,
    NewChannel = 3,
    AddFirstDifferentiation = 4,
    AddSecondDifferentiation = 5,
    AddFirstIntegration = 6,
    AddLowPass = 7,
    AddLowPassTwice = 8,
    AddHighPass = 9,
    AddBandPass = 10,
    AddBandRejection = 11,
    ViewFastFourier = 12,
    ViewFourier = 13,
    ViewHistogram = 14,
    Close = 16,
    Collapse = 17,
    Expand = 18,
    ViewTree = 19,
    ViewFlat = 20,
    ViewFlatNoRaw = 21,
    ViewType = 22,
    SetAsT = 23
};

// An entry of the IO tree's context menu: the path name of the item it was opened for and what to
// do with it. Triggered, it says so with itself, so that one slot serves the whole menu. GUI
// thread only; it lives as a child of its parent (the menu's owner).
class MyIOAction : public QAction
{
    Q_OBJECT

public:
    MyIOAction(const QString& name, const QIcon& icon, const QString& text, IOAction code,
        QObject* parent);
    ~MyIOAction() override;

    // The IO-tree path name: the source's name, "_" and the IO's name for an IO, else the texts
    // of the item and its ancestors joined by "_".
    const QString name;
    const IOAction code;

signals:
    void triggered(MyIOAction* mAction);

public slots:
    void onTriggered();
};
