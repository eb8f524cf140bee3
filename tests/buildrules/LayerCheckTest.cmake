# cmake -DCHECK=<QwLayerCheck.cmake> -DWORK=<folder> -P LayerCheckTest.cmake
#
# Runs the layer check on fixture trees of three layers, low < mid < high, and
# expects it to pass or to fail with a message naming the file and the layer.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RunLayerCheck.cmake)

# run_case(<name> <expected: PASS or a regular expression of the failure>
#          DEPS <layer>=<deps,...>... LINKS <layer>=<links,...>...
#          QT <layer>=<Qt modules,...>... WIDGETS <layers that may use Qt Widgets>...
#          FILES <path>=<include, <system include> or "">...)
function(run_case name expected)
    cmake_parse_arguments(ARG "" "" "DEPS;LINKS;QT;WIDGETS;FILES" ${ARGN})
    set(root ${WORK}/${name})
    file(REMOVE_RECURSE ${root})
    set(manifest "set(QW_LAYERS low mid high)\nset(QW_WIDGETS_HEADERS QtWidgets QWidget QLabel)\n")
    foreach(layer low mid high)
        set(deps)
        foreach(entry IN LISTS ARG_DEPS)
            if(entry MATCHES "^${layer}=(.*)$")
                string(REPLACE "," ";" deps "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        set(links)
        foreach(entry IN LISTS ARG_LINKS)
            if(entry MATCHES "^${layer}=(.*)$")
                string(REPLACE "," ";" links "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        set(qt)
        foreach(entry IN LISTS ARG_QT)
            if(entry MATCHES "^${layer}=(.*)$")
                string(REPLACE "," ";" qt "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        set(widgets)
        if(layer IN_LIST ARG_WIDGETS)
            set(widgets TRUE)
        endif()
        set(sources)
        foreach(entry IN LISTS ARG_FILES)
            if(entry MATCHES "^(${layer}/[^=]+)=(.*)$")
                set(path ${CMAKE_MATCH_1})
                set(include "${CMAKE_MATCH_2}")
                set(text "#pragma once\n")
                if(include MATCHES "^<")
                    string(APPEND text "#include ${include}\n")
                elseif(include)
                    string(APPEND text "#include \"${include}\"\n")
                endif()
                file(WRITE ${root}/${path} "${text}")
                list(APPEND sources ${root}/${path})
            endif()
        endforeach()
        string(APPEND manifest
            "set(QW_LAYER_${layer}_PREFIXES ${layer})\n"
            "set(QW_LAYER_${layer}_DEPS ${deps})\n"
            "set(QW_LAYER_${layer}_LINKS ${links})\n"
            "set(QW_LAYER_${layer}_QT ${qt})\n"
            "set(QW_LAYER_${layer}_WIDGETS ${widgets})\n"
            "set(QW_LAYER_${layer}_SOURCES \"${sources}\")\n")
    endforeach()
    file(WRITE ${root}/manifest.cmake "${manifest}")
    run_layer_check(${name} ${root} "${expected}")
endfunction()

run_case(clean PASS
    DEPS mid=low high=mid
    FILES low/A.h= mid/B.h=low/A.h high/C.h=mid/B.h)
run_case(through_links PASS
    DEPS mid=low high=mid
    FILES low/A.h= mid/B.h=low/A.h high/C.h=low/A.h high/D.h=mid/B.h)
run_case(same_layer_and_outside PASS
    DEPS mid=low
    FILES low/A.h=low/B.h low/B.h=QString mid/C.h=low/A.h high/D.h=Other.h)
run_case(resources_only PASS
    DEPS mid=low
    LINKS high=mid
    FILES low/A.h= mid/B.h=low/A.h high/C.h=)
run_case(higher_include "low/A\\.h: includes \"high/C\\.h\" of the higher layer high"
    DEPS mid=low high=mid
    FILES low/A.h=high/C.h mid/B.h=low/A.h high/C.h=mid/B.h)
run_case(higher_include_linked "mid/B\\.h: includes \"high/C\\.h\" of the higher layer high"
    DEPS mid=low,high high=low
    FILES low/A.h= mid/B.h=high/C.h mid/E.h=low/A.h high/C.h=low/A.h)
run_case(not_linked "high/C\\.h: includes \"low/A\\.h\" of the layer low, which layer high does not link"
    DEPS mid=low
    FILES low/A.h= mid/B.h=low/A.h high/C.h=low/A.h)
run_case(linked_unused "layer high links mid but none of its files includes a header of it"
    DEPS mid=low high=mid,low
    FILES low/A.h= mid/B.h=low/A.h high/C.h=low/A.h)

# Qt Widgets: only the layers marked for it may link or include them.
run_case(widgets_where_allowed PASS
    DEPS mid=low high=mid
    QT low=Qt6::Core high=Qt6::Widgets
    WIDGETS high
    FILES low/A.h=<QString> mid/B.h=low/A.h high/C.h=mid/B.h high/D.h=<QLabel> high/E.h=<QtWidgets/QWidget>)
run_case(widgets_header_in_lower_layer "mid/B\\.h: includes <QWidget> of Qt Widgets, which only the widget layers may use \\(layer mid\\)"
    DEPS mid=low high=mid
    WIDGETS high
    FILES low/A.h= mid/B.h=<QWidget> mid/E.h=low/A.h high/C.h=mid/B.h)
run_case(widgets_module_header_in_lower_layer "low/A\\.h: includes <QtWidgets/QAbstractButton> of Qt Widgets"
    DEPS mid=low high=mid
    WIDGETS high
    FILES low/A.h=<QtWidgets/QAbstractButton> mid/B.h=low/A.h high/C.h=mid/B.h)
run_case(widgets_linked_by_lower_layer "layer mid links Qt6::Widgets, which only the widget layers may link"
    DEPS mid=low high=mid
    QT mid=Qt6::Widgets
    WIDGETS high
    FILES low/A.h= mid/B.h=low/A.h high/C.h=mid/B.h)
run_case(widgets_linked_through_a_widget_layer "layer mid links Qt6::Widgets through low"
    DEPS mid=low high=mid
    QT low=Qt6::Widgets
    WIDGETS low high
    FILES low/A.h=<QLabel> mid/B.h=low/A.h high/C.h=mid/B.h)
