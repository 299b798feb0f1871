#pragma once

#include <QtGlobal>

// The data library is built with hidden symbols; what the program and the plug-ins call is
// marked with this macro. The library's own build defines SCOPELIXV2DATA_LIBRARY.
#if defined(SCOPELIXV2DATA_LIBRARY)
#define SCOPELIXV2DATA_EXPORT Q_DECL_EXPORT
#else
#define SCOPELIXV2DATA_EXPORT Q_DECL_IMPORT
#endif
