# The Windows build's own part: vsf.exe's resources, the console probe the tests under Wine
# drive, and the release zip, vsf-<version>-windows-x64.zip (vsf.exe, WALKTHRU.COM, the
# licences, README.txt):
#
#   cmake --build build-windows --target windows_zip

# What Explorer shows of vsf.exe: the emblem's icon, a version resource on the Details tab, and
# a manifest: long paths, the process's code page UTF-8 (vsf writes the console's cells as
# Unicode; the console's own code pages are left as found), no elevation asked for.
enable_language(RC)
set(vsf_description "Versatile Screen Frontend")
set(vsf_copyright "Copyright (c) 2026 the VSF authors (MIT License)")
set(vsf_manifest ${PROJECT_BINARY_DIR}/vsf.manifest)
configure_file(cmake/windows/vsf.manifest ${vsf_manifest} @ONLY)
configure_file(cmake/windows/vsf.rc.in ${PROJECT_BINARY_DIR}/vsf.rc @ONLY)
target_sources(vsf PRIVATE ${PROJECT_BINARY_DIR}/vsf.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/vsf.rc DIRECTORY app PROPERTIES
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/windows/vsf.ico;${vsf_manifest}")
# The same bytes from every build of the same source: no link time in the PE header.
foreach(program vsf walkthru)
    target_link_options(${program} PRIVATE -Wl,--no-insert-timestamp)
endforeach()
add_executable(vsf_console_probe tests/windows/console_probe.cpp)
target_link_options(vsf_console_probe PRIVATE -static)
target_link_libraries(vsf_console_probe PRIVATE version)
set_target_properties(vsf_console_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# The starts a shell or launcher makes, and a solver that misbehaves, for the same tests.
foreach(helper launcher test_solver)
    add_executable(vsf_${helper} tests/windows/${helper}.cpp)
    target_link_options(vsf_${helper} PRIVATE -static -municode)
    set_target_properties(vsf_${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endforeach()

# The smallest console program, for the start-up figure (bench/windows/wine_figures.py).
add_executable(vsf_hello bench/windows/hello.cpp)
target_link_options(vsf_hello PRIVATE -static)
set_target_properties(vsf_hello PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The release's files stripped; the build's own keep their symbols for debugging.
set(vsf_zip_name vsf-${PROJECT_VERSION}-windows-x64)
set(vsf_zip_dir ${PROJECT_BINARY_DIR}/${vsf_zip_name})
set(vsf_zip ${PROJECT_BINARY_DIR}/${vsf_zip_name}.zip)
find_program(VSF_MINGW_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip REQUIRED)
# The text files as Windows' own end their lines, with CR LF. SDL2, linked into vsf.exe, comes
# with its licence.
set(vsf_zip_texts ${PROJECT_BINARY_DIR}/zip-text/LICENSE.txt
    ${PROJECT_BINARY_DIR}/zip-text/README.txt)
configure_file(LICENSE ${PROJECT_BINARY_DIR}/zip-text/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(cmake/windows/README.txt ${PROJECT_BINARY_DIR}/zip-text/README.txt @ONLY
    NEWLINE_STYLE CRLF)
if(VSF_SOUND AND EXISTS "${SDL2_DIR}/../../../share/licenses/SDL2/LICENSE.txt")
    configure_file(${SDL2_DIR}/../../../share/licenses/SDL2/LICENSE.txt
        ${PROJECT_BINARY_DIR}/zip-text/SDL2-LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    list(APPEND vsf_zip_texts ${PROJECT_BINARY_DIR}/zip-text/SDL2-LICENSE.txt)
endif()
# Python packs the zip: cmake -E tar writes the build machine's owner and file times into it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(vsf_zip_files ${vsf_zip_dir}/vsf.exe ${vsf_zip_dir}/WALKTHRU.COM)
foreach(text ${vsf_zip_texts})
    get_filename_component(name ${text} NAME)
    list(APPEND vsf_zip_files ${vsf_zip_dir}/${name})
endforeach()
add_custom_command(OUTPUT ${vsf_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vsf_zip_dir} ${vsf_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vsf_zip_dir}
    # strip writes the time into the PE header again, unless SOURCE_DATE_EPOCH says which.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${VSF_MINGW_STRIP} -o ${vsf_zip_dir}/vsf.exe $<TARGET_FILE:vsf>
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${VSF_MINGW_STRIP} -o ${vsf_zip_dir}/WALKTHRU.COM $<TARGET_FILE:walkthru>
    COMMAND ${CMAKE_COMMAND} -E copy ${vsf_zip_texts} ${vsf_zip_dir}
    # The same bytes on every build: the files in a fixed order, with fixed times and modes.
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/windows/pack_zip.py ${vsf_zip}
            ${vsf_zip_name} ${vsf_zip_files}
    DEPENDS vsf walkthru ${vsf_zip_texts} ${PROJECT_SOURCE_DIR}/cmake/windows/pack_zip.py
    COMMENT "Packing ${vsf_zip_name}.zip"
    VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${vsf_zip})
