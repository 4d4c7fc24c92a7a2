# Regenerates the docs into a scratch folder and fails when any differs from the committed one.
#   cmake -DTOOL=<vsf_screenshots> -DDOCS=<source>/docs -DOUT=<scratch folder> -P check_docs.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TOOL DOCS OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_docs.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vsf_screenshots failed (${rc}): ${err}")
endif()

set(regenerate "regenerate them with: cmake --build <build dir> --target docs, and commit docs/")
file(GLOB generated RELATIVE "${OUT}" "${OUT}/*")
list(SORT generated)
if(NOT generated)
    message(FATAL_ERROR "vsf_screenshots wrote nothing into ${OUT}")
endif()
set(failed "")
foreach(name IN LISTS generated)
    if(NOT EXISTS "${DOCS}/${name}")
        string(APPEND failed "  docs/${name} is missing (the program makes it)\n")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${name}" "${DOCS}/${name}"
        RESULT_VARIABLE differs)
    if(differs)
        file(SIZE "${OUT}/${name}" want)
        file(SIZE "${DOCS}/${name}" have)
        string(APPEND failed "  docs/${name} differs from the program's output "
            "(committed ${have} bytes, program ${want} bytes; compare with "
            "diff ${DOCS}/${name} ${OUT}/${name})\n")
    endif()
endforeach()

# A picture or recording in docs/ that the program no longer makes.
file(GLOB committed RELATIVE "${DOCS}" "${DOCS}/*.svg" "${DOCS}/*.cast")
foreach(name IN LISTS committed)
    if(NOT name IN_LIST generated)
        string(APPEND failed "  docs/${name} is not made by the program any more\n")
    endif()
endforeach()

if(failed)
    message(FATAL_ERROR "The generated docs are out of date:\n${failed}${regenerate}")
endif()
list(LENGTH generated n)
message(STATUS "docs/ matches the program's output (${n} files)")
