#pragma once

#include "ScopelixV2DataExport.h"

#include <stdexcept>

// The stop request for the long operations of the formula language (transforms, filters,
// histograms). The formula engine requests a stop from the GUI thread when the user aborts an
// evaluation; the operations poll it on the evaluating thread and leave by throwing
// VectorCancelled, so that the interpreter and every lock are released normally. One flag serves
// the process, as one evaluation runs at a time.
class SCOPELIXV2DATA_EXPORT VectorCancel
{
public:
    static void request();
    // Called by the engine before an evaluation starts.
    static void clear();
    static bool isRequested();
    // Throws VectorCancelled when a stop is requested.
    static void check();
};

class SCOPELIXV2DATA_EXPORT VectorCancelled : public std::runtime_error
{
public:
    VectorCancelled();
    ~VectorCancelled() override;
};
