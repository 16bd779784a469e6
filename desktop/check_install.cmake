# cmake --install with DESTDIR lays out the tree a desktop expects, with
# nothing else in it, and the list file type is known by name and by its
# first bytes once the MIME database is built.
#   -DBUILD=build folder -DWORK=scratch folder -DSIZES=16,24,... -DIDS=a,b
string(REPLACE "," ";" SIZES "${SIZES}")
string(REPLACE "," ";" IDS "${IDS}")
set(root ${WORK}/root)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(expected
    usr/bin/ZorvKP usr/bin/ZorvQRT usr/bin/zorvctl
    usr/share/mime/packages/zorv.xml
    usr/share/man/man1/ZorvKP.1.gz usr/share/man/man1/ZorvQRT.1.gz usr/share/man/man1/zorvctl.1.gz
    usr/share/doc/zorv/protocol.md usr/share/doc/zorv/architecture.md
    usr/share/doc/zorv/copyright usr/share/doc/zorv/changelog.gz)
foreach(id ${IDS})
    list(APPEND expected usr/share/applications/${id}.desktop usr/share/metainfo/${id}.metainfo.xml)
    foreach(size ${SIZES})
        list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/${id}.png)
    endforeach()
    list(APPEND expected usr/share/icons/hicolor/scalable/apps/${id}.svg)
endforeach()
file(GLOB_RECURSE found RELATIVE ${root} ${root}/*)
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "installed tree differs\nmissing: ${missing}\nextra: ${extra}")
endif()

foreach(program ZorvKP ZorvQRT zorvctl)
    execute_process(COMMAND test -x ${root}/usr/bin/${program} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${program} is not executable")
    endif()
endforeach()

# Each picture is the size its folder names (PNG: width and height at 16).
foreach(id ${IDS})
    foreach(size ${SIZES})
        file(READ ${root}/usr/share/icons/hicolor/${size}x${size}/apps/${id}.png header
             OFFSET 16 LIMIT 8 HEX)
        string(SUBSTRING "${header}" 0 8 wh)
        string(SUBSTRING "${header}" 8 8 hh)
        math(EXPR w "0x${wh}")
        math(EXPR h "0x${hh}")
        if(NOT w EQUAL size OR NOT h EQUAL size)
            message(FATAL_ERROR "${id} at ${size}: the picture is ${w} x ${h}")
        endif()
    endforeach()
endforeach()

# The scalable icon is the same picture: drawn at 256 it is the 256 one,
# pixel for pixel.
find_program(RSVG rsvg-convert REQUIRED)
find_program(COMPARE compare REQUIRED)
foreach(id ${IDS})
    set(icons ${root}/usr/share/icons/hicolor)
    execute_process(COMMAND ${RSVG} -w 256 -h 256 -o ${WORK}/${id}.png
                            ${icons}/scalable/apps/${id}.svg RESULT_VARIABLE rc)
    execute_process(COMMAND ${COMPARE} -metric AE ${WORK}/${id}.png
                            ${icons}/256x256/apps/${id}.png null:
        RESULT_VARIABLE rc2 ERROR_VARIABLE differ)
    if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
        message(FATAL_ERROR "${id}: the SVG icon is not the picture (${differ} pixels differ)")
    endif()
endforeach()

# The list type, found as a desktop finds it.
find_program(UPDATE_MIME update-mime-database REQUIRED)
find_program(GIO gio REQUIRED)
execute_process(COMMAND ${UPDATE_MIME} ${root}/usr/share/mime RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "update-mime-database failed")
endif()
set(lists ${WORK}/lists)
file(MAKE_DIRECTORY ${lists})
file(WRITE ${lists}/Movies.QRT ":::LIST\r\na.mpg\r\n")
file(WRITE ${lists}/movies.qrt "/m/a.mpg\r\n")
file(WRITE ${lists}/no-extension ":::LIST\r\na.mpg\r\n")
foreach(name Movies.QRT movies.qrt no-extension)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${root}/usr/share:/usr/share
                            XDG_DATA_HOME=${WORK}/no-home
                            ${GIO} info -a standard::content-type ${lists}/${name}
        OUTPUT_VARIABLE info RESULT_VARIABLE rc)
    if(NOT info MATCHES "content-type: application/x-zorv-qrt")
        message(FATAL_ERROR "${name} is not taken as a list:\n${info}")
    endif()
endforeach()
