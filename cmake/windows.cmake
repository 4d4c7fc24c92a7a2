# The Windows build's own part: the console probe the tests under Wine drive, and the release
# zip, vsf-<version>-windows-x64.zip (vsf.exe, WALKTHRU.COM, the licence, README.txt):
#
#   cmake --build build-windows --target windows_zip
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
add_custom_command(OUTPUT ${vsf_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vsf_zip_dir} ${vsf_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vsf_zip_dir}
    COMMAND ${VSF_MINGW_STRIP} -o ${vsf_zip_dir}/vsf.exe $<TARGET_FILE:vsf>
    COMMAND ${VSF_MINGW_STRIP} -o ${vsf_zip_dir}/WALKTHRU.COM $<TARGET_FILE:walkthru>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${vsf_zip_dir}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/windows/README.txt
            ${vsf_zip_dir}/README.txt
    # The same bytes on every build: fixed time stamps.
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
            ${CMAKE_COMMAND} -E tar cf ${vsf_zip} --format=zip "--mtime=2026-01-01 00:00:00 UTC"
            ${vsf_zip_name}
    DEPENDS vsf walkthru ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/windows/README.txt
    COMMENT "Packing ${vsf_zip_name}.zip"
    VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${vsf_zip})
