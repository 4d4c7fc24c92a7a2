# The real console: the terminal backend of vsf, and the release's sample solver.
target_sources(vsf_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../console/key_decoder.cpp
)
