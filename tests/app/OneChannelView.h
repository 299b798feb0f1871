#pragma once

// A controller with one source "src" (ramps "a" and "b" over 11 samples) and one view of it that
// shows "a" on a value axis.

#include "AppTestSupport.h"

class OneChannelView : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        src = rampSource(QStringLiteral("src"), { QStringLiteral("a"), QStringLiteral("b") });
        plot = view(src);
        a = channelOf(src, QStringLiteral("a"));
        axis = add(plot, a);
        ASSERT_NE(axis, nullptr);
    }

    ScriptedSource* src = nullptr;
    MyCustomPlot* plot = nullptr;
    QSharedPointer<MyChannel> a;
    MyAxis* axis = nullptr;
};
