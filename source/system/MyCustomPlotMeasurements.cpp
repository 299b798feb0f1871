// The measurement boxes of a plot.

#include "MyCustomPlot.h"

// No measurement boxes exist before measurement channels are added.
void MyCustomPlot::drawMeasurements() { }
