# The real console: the terminal backend of vsf, and the release's sample solver.
target_sources(vsf_core PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/console/key_decoder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/console/terminal_output.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/console/terminal_console.cpp
)

# The solver program that "   CBH SOLVE   " starts: WALKTHRU.COM, next to vsf.
add_executable(walkthru ${CMAKE_CURRENT_SOURCE_DIR}/tools/walkthru/walkthru.cpp)
set_target_properties(walkthru PROPERTIES
    OUTPUT_NAME WALKTHRU
    SUFFIX .COM
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
