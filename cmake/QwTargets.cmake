# qw_library(<name> [WIDGETS] [DIRS <subfolders>...] [DEPS <targets>...] [LINKS <layers>...])
# A layer library made of every source below the calling folder (or below the
# named subfolders). Only a layer marked WIDGETS (the widget toolkit and the
# screens) may link or include Qt Widgets. Code includes headers by their path under src/, for
# example "protocol/MessageModel.h". A layer without sources yet is an
# interface target, so the ones above it can already name it. Layers are
# declared lowest first; DEPS names the layers whose headers this one includes
# (and other libraries), LINKS the lower layers it needs only at run time (for
# their resources). The build checks both against the includes: see
# QwLayerCheck.cmake.
function(qw_library name)
    cmake_parse_arguments(ARG "WIDGETS" "" "DIRS;DEPS;LINKS" ${ARGN})
    if(NOT ARG_DIRS)
        set(ARG_DIRS .)
    endif()
    set(sources)
    set(impl)
    foreach(dir IN LISTS ARG_DIRS)
        cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE base)
        string(REGEX REPLACE "/$" "" base "${base}")
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${base}/*.cpp ${base}/*.h ${base}/*.qrc)
        file(GLOB_RECURSE found_impl CONFIGURE_DEPENDS ${base}/*.cpp)
        list(APPEND sources ${found})
        list(APPEND impl ${found_impl})
    endforeach()
    if(impl)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LINKS})
        qw_precompile_qt_headers(${name} ${sources})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_LINKS})
    endif()

    set(prefixes)
    foreach(dir IN LISTS ARG_DIRS)
        cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE abs)
        cmake_path(IS_PREFIX QW_LAYER_ROOT ${abs} NORMALIZE under_root)
        if(under_root)
            cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${QW_LAYER_ROOT} OUTPUT_VARIABLE prefix)
            string(REGEX REPLACE "/$" "" prefix "${prefix}")
            list(APPEND prefixes ${prefix})
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QW_LAYERS ${name})
    set_property(GLOBAL PROPERTY QW_LAYER_${name}_PREFIXES ${prefixes})
    set_property(GLOBAL PROPERTY QW_LAYER_${name}_DEPS ${ARG_DEPS})
    set_property(GLOBAL PROPERTY QW_LAYER_${name}_LINKS ${ARG_LINKS})
    set_property(GLOBAL PROPERTY QW_LAYER_${name}_SOURCES ${sources})
    set_property(GLOBAL PROPERTY QW_LAYER_${name}_WIDGETS ${ARG_WIDGETS})
endfunction()

# qw_precompile_qt_headers(<target> <files>...)
# Precompiles the Qt headers that at least two of the files include: they are
# most of what each of the library's sources costs to compile.
function(qw_precompile_qt_headers target)
    set(headers)
    foreach(file IN LISTS ARGN)
        if(file MATCHES "\\.(cpp|h)$")
            file(STRINGS ${file} lines REGEX "^#include <Q[A-Za-z]+>")
            list(REMOVE_DUPLICATES lines)
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^#include <(Q[A-Za-z]+)>.*$" "\\1" header "${line}")
                list(APPEND headers ${header})
            endforeach()
        endif()
    endforeach()
    set(common)
    set(seen)
    foreach(header IN LISTS headers)
        if(header IN_LIST seen AND NOT header IN_LIST common)
            list(APPEND common ${header})
        endif()
        list(APPEND seen ${header})
    endforeach()
    list(SORT common)
    list(TRANSFORM common REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    if(common)
        target_precompile_headers(${target} PRIVATE ${common})
    endif()
endfunction()

# The include root of the layers: headers are included by their path below it.
set(QW_LAYER_ROOT ${PROJECT_SOURCE_DIR}/src)

# qw_layer_check(): called once every layer is declared. Writes the layers into
# a manifest and adds a build step, run before any layer compiles and again
# whenever one of their files changes, that fails on an include of a higher
# layer or of a layer not linked, and on a layer linked but not included.
function(qw_layer_check)
    get_property(layers GLOBAL PROPERTY QW_LAYERS)
    set(manifest "set(QW_LAYERS ${layers})\n")
    set(all_sources)
    foreach(layer IN LISTS layers)
        get_property(deps GLOBAL PROPERTY QW_LAYER_${layer}_DEPS)
        get_property(links GLOBAL PROPERTY QW_LAYER_${layer}_LINKS)
        get_property(prefixes GLOBAL PROPERTY QW_LAYER_${layer}_PREFIXES)
        get_property(sources GLOBAL PROPERTY QW_LAYER_${layer}_SOURCES)
        list(FILTER sources EXCLUDE REGEX "\\.qrc$")
        get_property(widgets GLOBAL PROPERTY QW_LAYER_${layer}_WIDGETS)
        set(layer_deps)
        set(qt_deps)
        foreach(dep IN LISTS deps)
            if(dep IN_LIST layers)
                list(APPEND layer_deps ${dep})
            elseif(dep MATCHES "^Qt6::")
                list(APPEND qt_deps ${dep})
            endif()
        endforeach()
        string(APPEND manifest
            "set(QW_LAYER_${layer}_PREFIXES ${prefixes})\n"
            "set(QW_LAYER_${layer}_DEPS ${layer_deps})\n"
            "set(QW_LAYER_${layer}_LINKS ${links})\n"
            "set(QW_LAYER_${layer}_QT ${qt_deps})\n"
            "set(QW_LAYER_${layer}_WIDGETS ${widgets})\n"
            "set(QW_LAYER_${layer}_SOURCES \"${sources}\")\n")
        list(APPEND all_sources ${sources})
    endforeach()
    # The headers of Qt Widgets, which the layers below the screens may not include.
    set(widget_headers QtWidgets)
    get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    foreach(include_dir IN LISTS widget_dirs)
        if(include_dir MATCHES "/QtWidgets/?$")
            file(GLOB found RELATIVE ${include_dir} ${include_dir}/Q*)
            list(FILTER found EXCLUDE REGEX "\\.")
            list(APPEND widget_headers ${found})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES widget_headers)
    string(APPEND manifest "set(QW_WIDGETS_HEADERS ${widget_headers})\n")
    set(dir ${PROJECT_BINARY_DIR}/layer_check)
    file(CONFIGURE OUTPUT ${dir}/manifest.cmake CONTENT "${manifest}" @ONLY)
    add_custom_command(OUTPUT ${dir}/passed.stamp
        COMMAND ${CMAKE_COMMAND} -DMANIFEST=${dir}/manifest.cmake -DSTAMP=${dir}/passed.stamp
                -P ${PROJECT_SOURCE_DIR}/cmake/QwLayerCheck.cmake
        DEPENDS ${all_sources} ${dir}/manifest.cmake ${PROJECT_SOURCE_DIR}/cmake/QwLayerCheck.cmake
        COMMENT "Checking the includes of the layers"
        VERBATIM)
    add_custom_target(qw_layer_check DEPENDS ${dir}/passed.stamp)
    foreach(layer IN LISTS layers)
        add_dependencies(${layer} qw_layer_check)
    endforeach()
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
    target_link_libraries(${name} PRIVATE qw_testmain ${ARG_DEPS} Qt6::Test GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM qw_testmain)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QW_TEST_BUILD_DIR=${PROJECT_BINARY_DIR}"
        TIMEOUT 300)
endfunction()

# qw_bench(<name> SOURCES <files>... [DEPS <targets>...])
# Benchmarks are built only by the "bench" target, not by the test build. Each is listed in
# bench/programs.txt of the build folder (written by bench/CMakeLists.txt), which scripts/bench-short.sh runs.
function(qw_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    # The benchmarks' shared pieces (the reporter, the short run) are headers of bench/support.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
    add_dependencies(bench ${name})
    set_property(GLOBAL APPEND PROPERTY QW_BENCH_PROGRAMS ${name})
endfunction()
