# cmake -DMANIFEST=<file> [-DSTAMP=<file>] -P QwLayerCheck.cmake
#
# Checks the includes of every layer library against the layer order and its
# links. The manifest (written by qw_layer_check) sets QW_LAYERS, lowest first,
# and for each layer L: QW_LAYER_L_PREFIXES (the folders under the include root
# that belong to L), QW_LAYER_L_DEPS (the layers L links for their headers),
# QW_LAYER_L_LINKS (layers L links without including them, for their resources)
# and QW_LAYER_L_SOURCES. A layer fails the check when one of its files
#   - includes a header of a higher layer,
#   - includes a header of a layer that it does not link, directly or through
#     the layers it links,
# or when it names a layer in DEPS whose headers none of its files include.
# A layer not marked QW_LAYER_L_WIDGETS (the widget toolkit and the screens
# are) fails when it links a Qt Widgets module (QW_LAYER_L_QT), directly or
# through the layers it links, or when one of its files includes a header of
# Qt Widgets (QW_WIDGETS_HEADERS).
# Every fault is printed with the file and layer; the stamp is written only
# when there is none.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MANIFEST)
    message(FATAL_ERROR "QwLayerCheck.cmake needs -DMANIFEST=<file>")
endif()
include(${MANIFEST})

set(rank 0)
set(all_prefixes)
foreach(layer IN LISTS QW_LAYERS)
    set(rank_${layer} ${rank})
    math(EXPR rank "${rank} + 1")
    foreach(prefix IN LISTS QW_LAYER_${layer}_PREFIXES)
        set(owner_${prefix} ${layer})
        list(APPEND all_prefixes ${prefix})
    endforeach()
endforeach()
# Longest first, so "platform/ui" wins over a layer that owns "platform".
list(SORT all_prefixes COMPARE STRING ORDER DESCENDING)

# The layers each layer reaches through its links, itself included.
foreach(layer IN LISTS QW_LAYERS)
    set(reach_${layer} ${layer})
    foreach(dep IN LISTS QW_LAYER_${layer}_DEPS QW_LAYER_${layer}_LINKS)
        # Layers come lowest first and link only lower ones, so reach_${dep} is complete.
        list(APPEND reach_${layer} ${dep} ${reach_${dep}})
    endforeach()
    list(REMOVE_DUPLICATES reach_${layer})
endforeach()

set(faults)
foreach(layer IN LISTS QW_LAYERS)
    foreach(dep IN LISTS QW_LAYER_${layer}_DEPS QW_LAYER_${layer}_LINKS)
        if(NOT rank_${dep} LESS rank_${layer})
            list(APPEND faults "layer ${layer} links ${dep}, which is not below it")
        endif()
    endforeach()

    if(NOT QW_LAYER_${layer}_WIDGETS)
        foreach(through IN LISTS reach_${layer})
            foreach(module IN LISTS QW_LAYER_${through}_QT)
                if(NOT module MATCHES "Widgets$")
                    continue()
                endif()
                if(through STREQUAL layer)
                    list(APPEND faults "layer ${layer} links ${module}, which only the widget layers may link")
                else()
                    list(APPEND faults
                        "layer ${layer} links ${module} through ${through}, which only the widget layers may link")
                endif()
            endforeach()
        endforeach()
        foreach(file IN LISTS QW_LAYER_${layer}_SOURCES)
            file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
                string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
                if(header MATCHES "^QtWidgets/" OR name IN_LIST QW_WIDGETS_HEADERS)
                    list(APPEND faults
                        "${file}: includes <${header}> of Qt Widgets, which only the widget layers may use (layer ${layer})")
                endif()
            endforeach()
        endforeach()
    endif()

    set(included)
    foreach(file IN LISTS QW_LAYER_${layer}_SOURCES)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
            set(target_layer)
            foreach(prefix IN LISTS all_prefixes)
                string(FIND "${header}" "${prefix}/" at)
                if(at EQUAL 0)
                    set(target_layer ${owner_${prefix}})
                    break()
                endif()
            endforeach()
            if(NOT target_layer OR target_layer STREQUAL layer)
                continue()
            endif()
            list(APPEND included ${target_layer})
            if(rank_${target_layer} GREATER rank_${layer})
                list(APPEND faults
                    "${file}: includes \"${header}\" of the higher layer ${target_layer} (layer ${layer} may include only the layers below it)")
            elseif(NOT target_layer IN_LIST reach_${layer})
                list(APPEND faults
                    "${file}: includes \"${header}\" of the layer ${target_layer}, which layer ${layer} does not link (add it to its DEPS)")
            endif()
        endforeach()
    endforeach()

    # A layer without files yet may already name the layers it will build on.
    if(NOT QW_LAYER_${layer}_SOURCES)
        continue()
    endif()
    foreach(dep IN LISTS QW_LAYER_${layer}_DEPS)
        if(NOT dep IN_LIST included)
            list(APPEND faults "layer ${layer} links ${dep} but none of its files includes a header of it (drop it from DEPS)")
        endif()
    endforeach()
endforeach()

if(faults)
    list(LENGTH faults count)
    string(REPLACE ";" "\n  " text "${faults}")
    message(FATAL_ERROR "Layer check: ${count} fault(s):\n  ${text}\n")
endif()
if(DEFINED STAMP)
    file(TOUCH ${STAMP})
endif()
