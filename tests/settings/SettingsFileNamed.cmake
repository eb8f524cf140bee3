# cmake -DAPP=<the application> -DREADME=<README.md> -DWORK=<an empty folder> -P SettingsFileNamed.cmake
#
# A person who edits the settings by hand goes where the README says the file
# is. The application, started for a moment with its XDG folders in WORK,
# writes its settings file; the README must name that file, as it lies under
# the config folder, on the line of the setting it is edited for.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config" "${WORK}/data" "${WORK}/cache")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "XDG_CONFIG_HOME=${WORK}/config" "XDG_DATA_HOME=${WORK}/data"
            "XDG_CACHE_HOME=${WORK}/cache" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            "${APP}" --quit-after 1
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${APP} --quit-after 1 ended with ${status}:\n${output}")
endif()

file(GLOB_RECURSE written RELATIVE "${WORK}/config" "${WORK}/config/*.ini")
if(NOT written)
    message(FATAL_ERROR "the application wrote no settings file under its config folder")
endif()
file(STRINGS "${README}" lines)
foreach(file IN LISTS written)
    set(named FALSE)
    foreach(line IN LISTS lines)
        string(FIND "${line}" "`${file}`" at)
        string(FIND "${line}" "PhotoLibraryRoot" setting)
        if(at GREATER_EQUAL 0 AND setting GREATER_EQUAL 0)
            set(named TRUE)
        endif()
    endforeach()
    if(NOT named)
        message(FATAL_ERROR "README.md does not name the settings file `${file}` "
            "(under the XDG config folder) beside the setting PhotoLibraryRoot")
    endif()
endforeach()
