# cmake -DCHECK=<QwLayerCheck.cmake> -DMANIFEST=<the build's layer manifest> -DWORK=<folder> -P FacadeLayerTest.cmake
#
# Runs the layer check on the project's own layers with one file more in one of them: a file of the
# session's layer (a part or a handler) or a presenter that includes the facade, or asks it which session
# is the current one, fails it; a screen that does passes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RunLayerCheck.cmake)

# run_case(<name> <layer> <header the added file includes> <expected: PASS or a regular expression>)
function(run_case name layer header expected)
    set(root ${WORK}/${name})
    file(REMOVE_RECURSE ${root})
    file(WRITE ${root}/Added.cpp "#include \"${header}\"\n")
    file(READ ${MANIFEST} manifest)
    string(APPEND manifest "list(APPEND QW_LAYER_${layer}_SOURCES ${root}/Added.cpp)\n")
    file(WRITE ${root}/manifest.cmake "${manifest}")
    run_layer_check(${name} ${root} "${expected}")
endfunction()

# A part or a handler of the session (one layer), and a presenter.
run_case(session_part LogicManager Facade/LogicManager.h
    "Added\\.cpp: includes \"Facade/LogicManager\\.h\" of the higher layer Facade")
run_case(presenter presenter Facade/ChatLogic.h
    "Added\\.cpp: includes \"Facade/ChatLogic\\.h\" of the higher layer Facade")
run_case(presenter_asking_current presenter Facade/CurrentSession.h
    "Added\\.cpp: includes \"Facade/CurrentSession\\.h\" of the higher layer Facade")
run_case(session_part_asking_current LogicManager Facade/CurrentSession.h
    "Added\\.cpp: includes \"Facade/CurrentSession\\.h\" of the higher layer Facade")
run_case(screen viewController Facade/LogicManager.h PASS)
run_case(screen_asking_current viewController Facade/CurrentSession.h PASS)
