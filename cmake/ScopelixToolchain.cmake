# Compiler settings shared by every target of the tree.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# The largest targets compile their sources in batches of eight: their sources share the heavy Qt,
# QCustomPlot and GoogleTest headers, which a batch parses once. Names at file scope (anonymous
# namespaces included) must therefore differ between the sources of such a target.
option(SCOPELIX_UNITY_BUILD "Compile the largest targets' sources in batches" ON)
function(scopelix_batch_sources target)
    if(SCOPELIX_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A batch includes its sources, so GCC takes every anonymous-namespace type they use for
        # one of a header and warns at each of them.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

if(SCOPELIX_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
    # The sanitizer build exists to run the suite: -O1 is what the sanitizers' reports and speed are
    # made for, and line tables are all their stack traces read. Both follow the build type's own
    # flags on the command line, so they hold whatever type was chosen; building at -O2 with full
    # debug information took twice the time for the same suite.
    add_compile_options(-O1 -g1)
endif()

if(SCOPELIX_TSAN)
    if(SCOPELIX_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer exclude each other")
    endif()
    set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_tsan})
    add_link_options(${_tsan})
endif()

if(SCOPELIX_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz targets need clang (configure with CC=clang-14 CXX=clang++-14)")
    endif()
    # Everything is instrumented for coverage; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Qt fills a message's file, line and function only in debug builds unless asked: the log needs
# them in every build.
add_compile_definitions(QT_MESSAGELOGCONTEXT)
