# Precompiled headers: each target parses the heavy headers that most of its files include (the standard library,
# nlohmann-json, Qt, QCoro, GoogleTest) once, instead of once in every file. A target gets only headers its own
# files may include: the plain C++ layers get no Qt, and only the tests get GoogleTest.
#
#   velto_precompile_headers(target [JSON] [QT] [QCORO] [WIDGETS] [GTEST])
#
# A layer's test executable takes its layer's headers and GoogleTest (velto_precompile_test_headers).
option(VELTO_PRECOMPILED_HEADERS "Precompile the heavy headers once per target" ON)

set(velto_pch_standard <algorithm> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map> <memory>
    <optional> <set> <stdexcept> <string> <string_view> <utility> <vector>)
set(velto_pch_json <nlohmann/json.hpp>)
set(velto_pch_qt <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QTimer>)
set(velto_pch_qcoro <qcoro/qcorotask.h>)
set(velto_pch_widgets <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QWidget>)
set(velto_pch_gtest <gtest/gtest.h>)

# How many times the compiler runs for TARGET's own sources: one per unity batch and one per file kept out of the
# batches (or one per file without unity builds).
function(velto_count_compiler_runs target out)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT CMAKE_UNITY_BUILD)
        list(LENGTH sources runs)
        set(${out} ${runs} PARENT_SCOPE)
        return()
    endif()
    set(batched 0)
    set(runs 0)
    foreach(source ${sources})
        get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
        if(alone)
            math(EXPR runs "${runs} + 1")
        else()
            math(EXPR batched "${batched} + 1")
        endif()
    endforeach()
    math(EXPR runs "${runs} + (${batched} + ${CMAKE_UNITY_BUILD_BATCH_SIZE} - 1) / ${CMAKE_UNITY_BUILD_BATCH_SIZE}")
    set(${out} ${runs} PARENT_SCOPE)
endfunction()

function(velto_precompile_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 with "JSON;QT;QCORO;WIDGETS;GTEST" "" "")
    set(kinds)
    foreach(kind JSON QT QCORO WIDGETS GTEST)
        if(with_${kind})
            list(APPEND kinds ${kind})
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES VELTO_PRECOMPILED_KINDS "${kinds}")
    if(NOT VELTO_PRECOMPILED_HEADERS)
        return()
    endif()
    # Precompiling the headers costs about what parsing them once does, so it pays only for a target compiled in
    # more than two runs of the compiler; in a unity build most small targets are one or two batches.
    velto_count_compiler_runs(${target} runs)
    if(runs LESS 3)
        return()
    endif()
    set(headers ${velto_pch_standard})
    foreach(kind ${kinds})
        string(TOLOWER ${kind} kind)
        list(APPEND headers ${velto_pch_${kind}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The test executable TESTS of the layer target LAYER: the layer's headers and GoogleTest.
function(velto_precompile_test_headers tests layer)
    get_target_property(kinds ${layer} VELTO_PRECOMPILED_KINDS)
    if(NOT kinds)
        set(kinds)
    endif()
    velto_precompile_headers(${tests} ${kinds} GTEST)
endfunction()
