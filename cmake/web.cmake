# The browser build: the same presenter compiled to WebAssembly, with the page around it, as a
# static site in build-web/site/.
#
#   emcmake cmake -S . -B build-web && cmake --build build-web
#
# Debian's emscripten runs its JavaScript optimizer with node and finds the optimizer's modules
# (acorn and friends) in /usr/share/nodejs, where Debian's node looks by itself. Another node on
# the path (a newer one from elsewhere) does not look there, so the links get NODE_PATH.
set(VSF_SITE_DIR ${CMAKE_BINARY_DIR}/site)
# The site is built without debug information, whatever the build type: it ships as it is.
add_compile_options(-g0)
add_link_options(-g0)
if(EXISTS /usr/share/nodejs)
    set(vsf_node_path /usr/share/nodejs)
    if(DEFINED ENV{NODE_PATH})
        string(APPEND vsf_node_path ":$ENV{NODE_PATH}")
    endif()
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${vsf_node_path})
endif()

option(VSF_WEB_SOLVER "Put the sample solver on the site" ON)

add_subdirectory(console/vt)
add_subdirectory(console/web)
add_subdirectory(draw)
add_subdirectory(menu)
add_subdirectory(screens)
add_subdirectory(app)
foreach(layer vsf_console vsf_live vsf_vt vsf_web vsf_draw vsf_menu vsf_screens vsf_app)
    target_compile_options(${layer} PRIVATE -O2)
endforeach()

# The presenter. Asyncify turns the blocking console operations into awaits on the page; its
# stack holds the presenter's whole call chain at a pause.
add_executable(vsf_page app/web_main.cpp)
target_link_libraries(vsf_page PRIVATE vsf_app vsf_web)
target_link_options(vsf_page PRIVATE -O2 -sASYNCIFY -sASYNCIFY_STACK_SIZE=32768
    -sMODULARIZE -sEXPORT_NAME=createVsf -sENVIRONMENT=web -sFILESYSTEM=0
    -sINITIAL_MEMORY=4MB -sTOTAL_STACK=256KB -sALLOW_MEMORY_GROWTH=0
    -sINCOMING_MODULE_JS_API=[vsfHost,instantiateWasm,print,printErr,onAbort])
set_target_properties(vsf_page PROPERTIES OUTPUT_NAME vsf SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${VSF_SITE_DIR})

# The sample solver, the same program as WALKTHRU.COM, on the page's terminal.
set(vsf_programs "")
if(VSF_WEB_SOLVER)
    add_executable(walkthru_page tools/walkthru/walkthru.cpp)
    target_include_directories(walkthru_page PRIVATE ${PROJECT_SOURCE_DIR})
    set(vsf_tty_library ${PROJECT_SOURCE_DIR}/console/web/program_tty.js)
    target_compile_options(walkthru_page PRIVATE -O2)
    target_link_options(walkthru_page PRIVATE -O2 -sASYNCIFY -sASYNCIFY_IMPORTS=[wasi_snapshot_preview1.fd_read]
        -sMODULARIZE -sEXPORT_NAME=createWalkthru -sENVIRONMENT=web -sFILESYSTEM=0
        -sINITIAL_MEMORY=1MB -sTOTAL_STACK=64KB -sEXPORTED_RUNTIME_METHODS=[ccall]
        -sINCOMING_MODULE_JS_API=[tty,ttyVmin,ttyVtime,ttyLflag,noInitialRun,wasmBinary,onAbort,instantiateWasm,print,printErr]
        --js-library ${vsf_tty_library})
    set_property(TARGET walkthru_page APPEND PROPERTY LINK_DEPENDS ${vsf_tty_library})
    set_target_properties(walkthru_page PROPERTIES OUTPUT_NAME walkthru SUFFIX .js
        RUNTIME_OUTPUT_DIRECTORY ${VSF_SITE_DIR})
    set(vsf_programs "\"WALKTHRU.COM\": {script: \"walkthru.js\", factory: \"createWalkthru\"}")
endif()

# The page, the terminal library from npm (web/package-lock.json), and the font.
set(vsf_web ${PROJECT_SOURCE_DIR}/web)
set(vsf_xterm ${vsf_web}/node_modules/@xterm)
if(NOT EXISTS ${vsf_xterm}/xterm/lib/xterm.js)
    find_program(VSF_NPM npm REQUIRED)
    message(STATUS "Web: installing the page's npm packages (npm ci)")
    execute_process(COMMAND ${VSF_NPM} ci --ignore-scripts --no-audit --no-fund
        WORKING_DIRECTORY ${vsf_web} RESULT_VARIABLE vsf_npm_result)
    if(NOT vsf_npm_result EQUAL 0)
        message(FATAL_ERROR "npm ci in ${vsf_web} failed")
    endif()
endif()
set(vsf_font_dir /usr/share/fonts/truetype/dejavu)
if(NOT EXISTS ${vsf_font_dir}/DejaVuSansMono.ttf)
    message(FATAL_ERROR "DejaVu Sans Mono not found: install Debian's fonts-dejavu-core")
endif()

# Debian's python3 first: its fontTools and brotli are Debian's packages (another python3 on
# the path, from a version manager, does not see them).
find_program(VSF_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VSF_PYTHON python3 REQUIRED)
set(Python3_EXECUTABLE ${VSF_PYTHON})
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import fontTools.subset, brotli"
    RESULT_VARIABLE vsf_python_modules OUTPUT_QUIET ERROR_QUIET)
if(NOT vsf_python_modules EQUAL 0)
    message(FATAL_ERROR "The site needs Python's fontTools and brotli: install Debian's python3-fonttools and python3-brotli")
endif()
set(vsf_pack ${vsf_web}/pack_site.py)

set(vsf_page_files index.html page.css noscript.css page.js card.js styles.js grid.js reader.js host.js speaker-worklet.js cells.js favicon.svg)
set(vsf_site_files "")
foreach(f ${vsf_page_files})
    list(APPEND vsf_site_files ${VSF_SITE_DIR}/${f})
    add_custom_command(OUTPUT ${VSF_SITE_DIR}/${f}
        COMMAND ${CMAKE_COMMAND} -E copy ${vsf_web}/${f} ${VSF_SITE_DIR}/${f}
        DEPENDS ${vsf_web}/${f})
endforeach()
set(vsf_copies
    "${vsf_xterm}/xterm/lib/xterm.js|xterm/xterm.js"
    "${vsf_xterm}/xterm/css/xterm.css|xterm/xterm.css"
    "${vsf_xterm}/xterm/LICENSE|xterm/LICENSE"
    "/usr/share/doc/fonts-dejavu-core/copyright|fonts/LICENSE-DejaVu")
foreach(pair ${vsf_copies})
    string(REPLACE "|" ";" parts ${pair})
    list(GET parts 0 from)
    list(GET parts 1 to)
    list(APPEND vsf_site_files ${VSF_SITE_DIR}/${to})
    add_custom_command(OUTPUT ${VSF_SITE_DIR}/${to}
        COMMAND ${CMAKE_COMMAND} -E copy ${from} ${VSF_SITE_DIR}/${to} DEPENDS ${from})
endforeach()
# The font with only the glyphs the screens can show (code page 437's) and ASCII.
set(vsf_glyphs ${PROJECT_SOURCE_DIR}/console/cp437.h)
add_custom_command(OUTPUT ${VSF_SITE_DIR}/fonts/vsf-mono.ttf
    COMMAND ${Python3_EXECUTABLE} ${vsf_pack} font ${vsf_glyphs} ${vsf_font_dir}/DejaVuSansMono.ttf
        ${VSF_SITE_DIR}/fonts/vsf-mono.ttf
    DEPENDS ${vsf_pack} ${vsf_glyphs} ${vsf_font_dir}/DejaVuSansMono.ttf)
list(APPEND vsf_site_files ${VSF_SITE_DIR}/fonts/vsf-mono.ttf)
# The programs the page can run, by the name the presenter asks for.
file(WRITE ${CMAKE_BINARY_DIR}/programs.js.in "window.vsfPrograms = {${vsf_programs}};\n")
configure_file(${CMAKE_BINARY_DIR}/programs.js.in ${VSF_SITE_DIR}/programs.js COPYONLY)

# The single-file page, and FILE.gz and FILE.br beside every file for servers that send them.
set(vsf_modules vsf_page vsf_speaker_module)
if(VSF_WEB_SOLVER)
    list(APPEND vsf_modules walkthru_page)
endif()
# Every reference in index.html and the style sheets carries a version of the file's content
# (in the query), so that hosts may let browsers keep every file but index.html and vsf.html.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site-versioned.stamp
    COMMAND ${Python3_EXECUTABLE} ${vsf_pack} version ${VSF_SITE_DIR} ${CMAKE_BINARY_DIR}/site-versioned.stamp
    DEPENDS ${vsf_pack} ${vsf_site_files} ${VSF_SITE_DIR}/programs.js ${vsf_modules})
add_custom_command(OUTPUT ${VSF_SITE_DIR}/vsf.html
    COMMAND ${Python3_EXECUTABLE} ${vsf_pack} single ${VSF_SITE_DIR} ${VSF_SITE_DIR}/vsf.html
    DEPENDS ${vsf_pack} ${CMAKE_BINARY_DIR}/site-versioned.stamp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site-compressed.stamp
    COMMAND ${Python3_EXECUTABLE} ${vsf_pack} compress ${VSF_SITE_DIR} ${CMAKE_BINARY_DIR}/site-compressed.stamp
    DEPENDS ${vsf_pack} ${VSF_SITE_DIR}/vsf.html ${CMAKE_BINARY_DIR}/site-versioned.stamp)
add_custom_target(vsf_site ALL DEPENDS ${vsf_site_files} ${VSF_SITE_DIR}/vsf.html
    ${CMAKE_BINARY_DIR}/site-compressed.stamp)
