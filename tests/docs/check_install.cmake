# Installs the build into a scratch prefix and checks the layout that the package and the manual
# page promise: the presenter on bin/, its sample solver in lib/vsf/, the manual page, and a
# manual page that groff reads without a warning.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch> -DMAN_SOURCE=<docs/vsf.1> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()

set(missing "")
foreach(path bin/vsf lib/vsf/WALKTHRU.COM)
    if(NOT EXISTS "${PREFIX}/${path}" OR IS_DIRECTORY "${PREFIX}/${path}")
        string(APPEND missing "  ${path}\n")
    endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/man/man1/vsf.1.gz" AND NOT EXISTS "${PREFIX}/share/man/man1/vsf.1")
    string(APPEND missing "  share/man/man1/vsf.1.gz\n")
endif()
if(missing)
    message(FATAL_ERROR "cmake --install left out:\n${missing}")
endif()

# Without a terminal the presenter draws nothing and exits with code 2.
execute_process(COMMAND "${PREFIX}/bin/vsf" INPUT_FILE /dev/null RESULT_VARIABLE rc
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "needs an interactive terminal")
    message(FATAL_ERROR "vsf without a terminal: exit ${rc}, output '${out}', error '${err}'")
endif()

find_program(GROFF groff)
if(GROFF)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z "${MAN_SOURCE}"
        RESULT_VARIABLE rc ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "groff finds fault with ${MAN_SOURCE}:\n${warnings}")
    endif()
endif()
message(STATUS "the install tree and the manual page are as promised")
