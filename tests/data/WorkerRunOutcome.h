/*
 * Maps each run outcome to the lowercase word that the worker-run tests compare their logs
 * against.
 */
#pragma once

#include "WorkerRun.h"

#include <QString>

// A run's outcome as the word the tests' logs use.
inline QString outcomeName(WorkerRun::Outcome outcome)
{
    switch (outcome) {
    case WorkerRun::Outcome::Finished:
        return QStringLiteral("finished");
    case WorkerRun::Outcome::Aborted:
        return QStringLiteral("aborted");
    case WorkerRun::Outcome::Abandoned:
        return QStringLiteral("abandoned");
    case WorkerRun::Outcome::Stopped:
        return QStringLiteral("stopped");
    case WorkerRun::Outcome::Refused:
        return QStringLiteral("refused");
    }
    // Reached only by a value matching none of the five enumerators, such as one cast from an
    // integer.
    return QStringLiteral("unknown");
}
