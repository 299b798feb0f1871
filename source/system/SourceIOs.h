#pragma once

#include "MyIO.h"

#include <cstddef>
#include <vector>

class DataSource;

// What the file sources do alike when they build their IOs.

// Renames every IO of ios whose valid name repeats an earlier one to the first free name of the
// form name + "_2", "_3", ...: DataSource::append would otherwise merge the two IOs, appending the
// samples of the later one to the earlier.
void keepNamesApart(std::vector<MyIO>& ios);

// The view type of a source just opened with count IOs ("t" counted): the view type of the
// settings unless that is "Auto"; with "Auto", "Tree" from 40 IOs on, else "FlatNoRaw".
void chooseView(DataSource& source, std::size_t count);
