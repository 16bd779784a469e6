# The Debian package as ./zorv package makes it, from this build: it
# depends on the engine the player loads at run time (dpkg-shlibdeps cannot
# see it) besides what dpkg-shlibdeps finds, and it holds the programs, the
# script tool and its manual, and the scalable icons.
#   -DBUILD=build folder -DWORK=scratch folder -DIDS=a,b
string(REPLACE "," ";" IDS "${IDS}")
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB debs ${WORK}/*.deb)
list(LENGTH debs n)
if(NOT rc EQUAL 0 OR NOT n EQUAL 1)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()

execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends RESULT_VARIABLE rc)
string(STRIP "${depends}" depends)
if(NOT rc EQUAL 0 OR NOT depends MATCHES "(^|, )libmpv2(,|$)")
    message(FATAL_ERROR "the package does not depend on libmpv2: ${depends}")
endif()
# dpkg-shlibdeps' findings are kept beside it.
if(NOT depends MATCHES "libqt6widgets6")
    message(FATAL_ERROR "the package lost the libraries it links: ${depends}")
endif()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE rc)
set(wanted ./usr/bin/ZorvKP ./usr/bin/ZorvQRT ./usr/bin/zorvctl
    ./usr/share/man/man1/zorvctl.1.gz)
foreach(id ${IDS})
    list(APPEND wanted ./usr/share/icons/hicolor/scalable/apps/${id}.svg)
endforeach()
foreach(path ${wanted})
    string(FIND "${contents}" " ${path}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
