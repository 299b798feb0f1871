#pragma once

#include "ScopelixV2DataExport.h"

#include <QString>

// The per-user folders of the system, with forward slashes. Only temp() creates its folder (and
// ends with "/", as callers append file names); the others are names below the home folder.
class SCOPELIXV2DATA_EXPORT Locations
{
public:
    // $XDG_RUNTIME_DIR/VIRDAK/Scopelix/, else <temporary folder>/VIRDAK-<uid>/Scopelix/, created
    // private to the user (mode 0700). Other users can write to the shared temporary folder: a
    // folder there that belongs to someone else or is a symbolic link is never used; a fresh
    // private folder takes its place.
    static QString temp();
    static QString log();
    static QString snapshot();
    static QString crashReport();
    static QString scripts();
    static QString sentry();
};
