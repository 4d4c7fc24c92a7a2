# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]     bin/vsf, the manual page, lib/vsf/WALKTHRU.COM,
#                                            share/doc/vsf/{copyright,changelog.gz}
#   cd BUILD && cpack                        vsf_<version>_<arch>.deb (needs dpkg-dev and file)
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

# Who answers for the package: its Maintainer field and the changelog's signature. The default
# is the project itself; whoever builds packages for others sets their own:
#   cmake -DVSF_PACKAGE_MAINTAINER="Name <address>" ...
set(VSF_PACKAGE_MAINTAINER "VSF authors <authors@vsf.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE
# (indented one space, blank lines as " .") so that the two cannot disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE vsf_license_lines)
set(VSF_COPYRIGHT "")
set(VSF_LICENSE_TEXT "")
set(vsf_license_body OFF)
foreach(line IN LISTS vsf_license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(VSF_COPYRIGHT ${CMAKE_MATCH_1})
        set(vsf_license_body ON)
    elseif(vsf_license_body)
        if(line STREQUAL "")
            string(APPEND VSF_LICENSE_TEXT " .\n")
        else()
            string(APPEND VSF_LICENSE_TEXT " ${line}\n")
        endif()
    endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" VSF_LICENSE_TEXT "${VSF_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" VSF_LICENSE_TEXT "${VSF_LICENSE_TEXT}")
if(NOT VSF_COPYRIGHT)
    message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line")
endif()
set(vsf_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${vsf_doc}/copyright @ONLY)

# The changelog: a native package keeps Debian's changelog as share/doc/<package>/changelog.gz.
# Its newest entry must be this version, so a new version cannot go out without one.
set(vsf_changelog_source ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)
file(STRINGS ${vsf_changelog_source} vsf_changelog_top LIMIT_COUNT 1)
if(NOT vsf_changelog_top MATCHES "^vsf \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${vsf_changelog_source} starts with '${vsf_changelog_top}'; "
        "the newest entry must be version ${PROJECT_VERSION}")
endif()
configure_file(${vsf_changelog_source} ${vsf_doc}/changelog @ONLY)
if(VSF_GZIP)
    add_custom_command(OUTPUT ${vsf_doc}/changelog.gz
        COMMAND ${VSF_GZIP} -9 -n -c ${vsf_doc}/changelog > ${vsf_doc}/changelog.gz
        DEPENDS ${vsf_doc}/changelog
        COMMENT "Compressing the changelog")
    add_custom_target(vsf_changelog ALL DEPENDS ${vsf_doc}/changelog.gz)
    set(vsf_changelog ${vsf_doc}/changelog.gz)
else()
    set(vsf_changelog ${vsf_doc}/changelog)
endif()
install(FILES ${vsf_doc}/copyright ${vsf_changelog} DESTINATION share/doc/vsf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vsf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Crossroadline Bitforge Haulers")
set(CPACK_PACKAGE_CONTACT ${VSF_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VSF_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Versatile Screen Frontend v2.0, a text-mode release presenter")
# Lines of at most 79 characters: each goes into the control file behind one space.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen, 80x25 colour text-mode release presenter for the terminal:\n"
    "an animated intro card with rising tones, a main screen and an about screen\n"
    "with option menus, a release information sheet, an animated credits\n"
    "roll-call, and the launch of the release's solver program WALKTHRU.COM\n"
    "(a sample one is installed in /usr/lib/vsf).")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# <name>_<version>_<architecture>.deb, Debian's own naming; scripts find it as vsf_*.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not a game but a presenter for one: misc, and the program stays in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binaries link (libc, libstdc++, SDL2 when sound is built with it),
# as dpkg-shlibdeps finds them; it comes with dpkg-dev, and CPack needs file to use it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 loaded at run time is not seen by dpkg-shlibdeps: the package recommends it. A
# recommendation, not a dependency: the presenter runs in full without it, silently, and apt
# installs recommendations by default, so a desktop gets the sound while a server installed
# with --no-install-recommends is spared SDL's tree of X11, Wayland and sound-server libraries.
if(VSF_SOUND_SDL AND VSF_SOUND_DLOPEN)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsdl2-2.0-0)
endif()
include(CPack)
