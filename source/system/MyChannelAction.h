#pragma once

#include "FormulaEntries.h"
#include "MyChannel.h"

#include <qcustomplot.h>

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWeakPointer>

// The entries of a plotted channel's context menu: formula wrappers (0 to 41), operators (42 to
// 49), removing the outermost function, deleting the channel, and measurement boxes (52 to 57).
enum class ChannelAction
{
    SCOPELIX_FORMULA_ENTRIES(SCOPELIX_FORMULA_ENUMERATOR)
    RemoveFunction = 50,
    Delete = 51,
    MeasureMinimum = 52,
    MeasureMaximum = 53,
    MeasureMean = 54,
    MeasureRootMeanSquare = 55,
    MeasureDutyCycle = 56,
    MeasureFrequency = 57
};

// An entry of a plotted channel's context menu: the channel (held weakly: it may go while the menu
// is open), what to do with it and the value axis the menu was opened on. Triggered, it says so
// with itself. GUI thread only.
class MyChannelAction : public QAction
{
    Q_OBJECT

public:
    MyChannelAction(QWeakPointer<MyChannel> channel, const QIcon& icon, const QString& text,
        ChannelAction code, QCPAxis* axis, QObject* parent);
    ~MyChannelAction() override;

    const QWeakPointer<MyChannel> channel;
    const ChannelAction code;
    // Guarded: the axis may go while the menu is open.
    const QPointer<QCPAxis> axis;

signals:
    void triggered(MyChannelAction* mAction);

public slots:
    void onTriggered();
};
