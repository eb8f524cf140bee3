# cmake -DWITHOUT=<files> -DWITH=<files> -P NoWebEngineLinked.cmake
#
# The browser engine and the QML libraries it brings are loaded only when a web
# page opens: the programs in WITHOUT must not load them at start (ldd lists
# what the dynamic loader maps), while the engine module in WITH must, so that
# the pattern is known to find them.

cmake_minimum_required(VERSION 3.25)

set(pattern "libQt6(WebEngine[A-Za-z]*|Qml[A-Za-z]*|Quick[A-Za-z]*)\\.so")
set(faults)
foreach(kind IN ITEMS WITHOUT WITH)
    foreach(file IN LISTS ${kind})
        execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            list(APPEND faults "ldd ${file} failed (${status})")
            continue()
        endif()
        string(REGEX MATCHALL "${pattern}" found "${libraries}")
        list(REMOVE_DUPLICATES found)
        if(kind STREQUAL "WITHOUT" AND found)
            list(APPEND faults "${file} loads ${found}")
        elseif(kind STREQUAL "WITH" AND NOT found)
            list(APPEND faults "${file} does not load the web engine")
        endif()
    endforeach()
endforeach()
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "${text}")
endif()
