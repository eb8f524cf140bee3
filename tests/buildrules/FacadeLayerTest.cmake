# cmake -DCHECK=<QwLayerCheck.cmake> -DMANIFEST=<the build's layer manifest> -DWORK=<folder> -P FacadeLayerTest.cmake
#
# Runs the layer check on the project's own layers with one file more in one of them: a file of the
# session's layer (a part or a handler) or a presenter that includes the facade fails it, a screen that
# does passes.
cmake_minimum_required(VERSION 3.25)

# run_case(<name> <layer> <header the added file includes> <expected: PASS or a regular expression>)
function(run_case name layer header expected)
    set(root ${WORK}/${name})
    file(REMOVE_RECURSE ${root})
    file(WRITE ${root}/Added.cpp "#include \"${header}\"\n")
    file(READ ${MANIFEST} manifest)
    string(APPEND manifest "list(APPEND QW_LAYER_${layer}_SOURCES ${root}/Added.cpp)\n")
    file(WRITE ${root}/manifest.cmake "${manifest}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/manifest.cmake -DSTAMP=${root}/passed.stamp -P ${CHECK}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
    if(expected STREQUAL "PASS")
        if(NOT result EQUAL 0 OR NOT EXISTS ${root}/passed.stamp)
            message(SEND_ERROR "${name}: expected the check to pass, it failed: ${out}")
        endif()
    elseif(result EQUAL 0 OR EXISTS ${root}/passed.stamp)
        message(SEND_ERROR "${name}: expected the check to fail, it passed")
    elseif(NOT out MATCHES "${expected}")
        message(SEND_ERROR "${name}: the failure does not match \"${expected}\": ${out}")
    else()
        message(STATUS "${name}: fails as expected")
    endif()
endfunction()

# A part or a handler of the session (one layer), and a presenter.
run_case(session_part LogicManager Facade/LogicManager.h
    "Added\\.cpp: includes \"Facade/LogicManager\\.h\" of the higher layer Facade")
run_case(presenter presenter Facade/ChatLogic.h
    "Added\\.cpp: includes \"Facade/ChatLogic\\.h\" of the higher layer Facade")
run_case(screen viewController Facade/LogicManager.h PASS)
