# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]     bin/vsf, the manual page, lib/vsf/WALKTHRU.COM
#   cd BUILD && cpack                        vsf_<version>_<arch>.deb
#
# The presenter looks for WALKTHRU.COM in the current directory only, so the sample solver is
# installed into a folder of its own, lib/vsf/, that users start vsf from.

install(TARGETS vsf RUNTIME DESTINATION bin)

if(TARGET walkthru)
    install(TARGETS walkthru RUNTIME DESTINATION lib/vsf)
endif()

# The manual page, compressed without a time stamp (so the package is the same on every build)
# when gzip is there, as Debian installs its manual pages.
set(vsf_man_source ${PROJECT_SOURCE_DIR}/docs/vsf.1)
find_program(VSF_GZIP gzip)
if(VSF_GZIP)
    set(vsf_man_page ${CMAKE_CURRENT_BINARY_DIR}/vsf.1.gz)
    add_custom_command(OUTPUT ${vsf_man_page}
        COMMAND ${VSF_GZIP} -9 -n -c ${vsf_man_source} > ${vsf_man_page}
        DEPENDS ${vsf_man_source}
        COMMENT "Compressing the manual page")
    add_custom_target(vsf_man_page ALL DEPENDS ${vsf_man_page})
else()
    set(vsf_man_page ${vsf_man_source})
endif()
install(FILES ${vsf_man_page} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vsf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Crossroadline Bitforge Haulers")
set(CPACK_PACKAGE_CONTACT "VSF developers <vsf@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Versatile Screen Frontend v2.0, a text-mode release presenter")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen, 80x25 colour text-mode release presenter for the terminal: an animated\n"
    "intro card with rising tones, a main screen and an about screen with option menus, a\n"
    "release information sheet, an animated credits roll-call, and the launch of the\n"
    "release's solver program WALKTHRU.COM (a sample one is installed in /usr/lib/vsf).")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binaries link (libc, libstdc++, SDL2 when sound is built with it),
# as dpkg-shlibdeps finds them; it comes with dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
