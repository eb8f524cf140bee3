# cmake -DPROGRAM=<file> -DCASE=<case> -DFRAME=<function> -DPRESETS=<CMakePresets.json> -DSOURCE_DIR=<dir>
#     [-DLAUNCHER=<program|its arguments>] -P PlantedRaceCheck.cmake
#
# Runs one case of the planted race under the ThreadSanitizer options of the project's "tsan" test preset,
# suppressions included, as they stand in the presets file, and passes only when the sanitizer reports that
# race: the program stops with the sanitizer's exit status and the report names the planted function. A
# suppression that hides the project's own races fails it.

cmake_minimum_required(VERSION 3.25)

file(READ ${PRESETS} presets)
string(JSON count LENGTH "${presets}" testPresets)
math(EXPR last "${count} - 1")
set(options)
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" testPresets ${i} name)
    if(name STREQUAL "tsan")
        string(JSON options GET "${presets}" testPresets ${i} environment TSAN_OPTIONS)
    endif()
endforeach()
if(NOT options)
    message(FATAL_ERROR "the tsan test preset in ${PRESETS} sets no TSAN_OPTIONS")
endif()
string(REPLACE "\${sourceDir}" "${SOURCE_DIR}" options "${options}")
if(NOT options MATCHES "suppressions=")
    message(FATAL_ERROR "the tsan test preset names no suppressions: ${options}")
endif()

set(ENV{TSAN_OPTIONS} "${options}")
# A launcher (xvfb-run for the X11 case) is given with "|" between its words.
string(REPLACE "|" ";" launcher "${LAUNCHER}")
execute_process(COMMAND ${launcher} ${PROGRAM} ${CASE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
if(NOT status EQUAL 66 OR NOT report MATCHES "WARNING: ThreadSanitizer: data race" OR NOT report MATCHES "${FRAME}")
    message(FATAL_ERROR "the race planted in ${FRAME} (${CASE}) went unreported under TSAN_OPTIONS=${options}: "
                        "exit status ${status}, output:\n${report}")
endif()
message(STATUS "reported (exit status ${status}) under TSAN_OPTIONS=${options}")
