// The two measuring cursors of a plot.

#include "MyCustomPlot.h"

// The cursor items stay hidden until a cursor is placed; nothing to lay out or colour before.
void MyCustomPlot::drawCursors() { }
