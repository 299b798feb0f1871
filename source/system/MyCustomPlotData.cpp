// Keeping the curves up to date with the source's data.

#include "MyCustomPlot.h"

// Nothing is drawn from the source's samples before channels become curves, so a data change
// has nothing to refresh yet.
void MyCustomPlot::dataChanged(bool) { }
