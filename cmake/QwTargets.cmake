# qw_library(<name> [DIRS <subfolders>...] [DEPS <targets>...])
# A layer library made of every source below the calling folder (or below the
# named subfolders). Code includes headers by their path under src/, for
# example "protocol/MessageModel.h". A layer without sources yet is an
# interface target, so the ones above it can already name it.
function(qw_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    if(NOT ARG_DIRS)
        set(ARG_DIRS .)
    endif()
    set(sources)
    set(impl)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
        file(GLOB_RECURSE found_impl CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
        list(APPEND impl ${found_impl})
    endforeach()
    if(impl)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(qw_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# qw_test(<name> SOURCES <files>... [DEPS <targets>...])
# One test program, one CTest entry; widget tests run offscreen.
function(qw_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE qw_testmain ${ARG_DEPS} GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QW_TEST_BUILD_DIR=${PROJECT_BINARY_DIR}"
        TIMEOUT 300)
endfunction()

# qw_bench(<name> SOURCES <files>... [DEPS <targets>...])
# Benchmarks are built only by the "bench" target, not by the test build.
function(qw_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    add_dependencies(bench ${name})
endfunction()
