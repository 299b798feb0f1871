#pragma once

#include "ScopelixV2DataExport.h"

class PythonQtObjectPtr;
class QMutex;

// The embedded interpreter as formulas use it: its start-up and the pieces every evaluation
// shares. Formula texts are checked before anything of them runs (see FormulaEngine.cpp).
class FormulaEngine
{
public:
    // The most characters (code points) of a formula the check takes; a longer one is rejected
    // before anything parses it.
    static constexpr int kMaxFormulaLength = 65536;

    // The program's interpreter start-up: starts the interpreter (standard output redirected,
    // no site module) and registers the vector type, so that formulas call its slots by name and
    // its operator slots through Python's operators. Idempotent; the first call must come from
    // the GUI thread. Evaluations call it themselves, so a program that forgets it still works.
    SCOPELIXV2DATA_EXPORT static void start();

    // The module holding the formula check: prepare(text) returns "" when the text passed and
    // keeps its compiled form, else the reason it was rejected; run() evaluates the kept form in a
    // filtered copy of the main module's names with builtins of its own. Only after start().
    static PythonQtObjectPtr& guard();
    // Held by the worker for the whole interpreter part of an evaluation: one at a time.
    static QMutex& evaluationLock();
};
