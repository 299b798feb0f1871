# The Debian packages the tree builds on (installed by scripts/install-deps.sh).

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Svg Test)
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams filesystem system)
find_package(ZLIB REQUIRED)
# QuaZip's package makes its target global: found once, here.
find_package(QuaZip-Qt5 CONFIG REQUIRED)

# The embedded interpreter must be Debian's Python 3.11, whatever else is first on the PATH.
set(Python3_EXECUTABLE /usr/bin/python3.11 CACHE FILEPATH "Debian's Python 3.11" FORCE)
set(Python3_FIND_STRATEGY LOCATION)
set(Python3_FIND_VIRTUALENV STANDARD)
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Embed)
foreach(_lib IN LISTS Python3_LIBRARIES)
    if(NOT _lib MATCHES "^/usr/lib/")
        message(FATAL_ERROR "libpython must be Debian's (under /usr/lib), found ${_lib}")
    endif()
endforeach()
# After Python3, so that pybind11 takes the interpreter found above.
find_package(pybind11 2.10 CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)

# QCustomPlot 2.1 for Qt 5 (the package also ships a Qt 6 build, which must never be picked).
find_package(QCustomPlot CONFIG REQUIRED)
set_property(TARGET QCustomPlot::QCustomPlot APPEND PROPERTY
    INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY)
