# The manuals format with no warning from groff (DIR holds ZorvKP.1,
# ZorvQRT.1 and zorvctl.1).
foreach(page ZorvKP.1 ZorvQRT.1 zorvctl.1)
    execute_process(COMMAND groff -man -ww -z -Tutf8 ${DIR}/${page}
        RESULT_VARIABLE rc ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "${page}: ${rc}\n${warnings}")
    endif()
endforeach()
