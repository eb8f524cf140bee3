# Included by the layer-check tests.
#
# run_layer_check(<name> <root> <expected: PASS or a regular expression of the failure>)
# Runs the check (CHECK) on <root>/manifest.cmake and reports, under <name>, where its outcome differs
# from the one expected.
function(run_layer_check name root expected)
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
