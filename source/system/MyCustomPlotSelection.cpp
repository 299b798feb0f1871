// Selection inside a plot and the preparation of every replot.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "XAxis.h"

void MyCustomPlot::on_beforeReplot()
{
    ++frameCount;
    drawCursors();
    drawMeasurements();
    if (getXAxis()->isSynchronized())
        emit replotting(this);
    // Channel labels are laid out, and the margins they need computed, before the layout.
    for (MyAxis* axis : valueAxes())
        axisMargin = axis->beforeReplot();
    getXAxis()->beforeReplot();
    // A channel recoloured by the user gives its palette colour back for the next channel.
    releaseRecolouredSlots();
}

// Curves are selected through their labels once the plot shows channels as curves; until then
// a label selection concerns the axis alone.
void MyCustomPlot::axisSelectedLabelChanged(MyAxis*, int) { }

void MyCustomPlot::graphSelectionChanged(bool) { }

void MyCustomPlot::itemClicked(QCPAbstractItem*, QMouseEvent*) { }
