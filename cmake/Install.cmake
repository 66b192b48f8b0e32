# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# What `cmake --install` puts where, in two components:
#   panel              the panel, its web view plugin, .desktop file, icon, metainfo, man page,
#                      translations;
#   reference-service  the stand-in Kavex2 service, its man page and its preview's .desktop file.
# The stand-in service goes to libexec, not bin: it is not the product, and the real service's
# own program must not find a look-alike on the PATH. Both packages are made from these rules.

find_program(KAVEX_SCDOC scdoc REQUIRED)
find_program(KAVEX_GZIP gzip REQUIRED)

set(KAVEX_SERVICE_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kavex2-reference-service)
set(KAVEX_DOC_PANEL ${CMAKE_INSTALL_DATADIR}/doc/kavex-tuner)
set(KAVEX_DOC_SERVICE ${CMAKE_INSTALL_DATADIR}/doc/kavex2-reference-service)

# Man pages: scdoc sources, troff made at build time, compressed as Debian keeps them.
set(KAVEX_MAN_PAGES "")
foreach(page kavex-tuner.1 kavex2-service.1)
    set(source ${PROJECT_SOURCE_DIR}/man/${page}.scd)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND sh -c "'${KAVEX_SCDOC}' < '${source}' | '${KAVEX_GZIP}' -9n > '${output}'"
        DEPENDS ${source}
        COMMENT "Man page ${page}"
        VERBATIM)
    list(APPEND KAVEX_MAN_PAGES ${output})
endforeach()
# The Debian changelog, compressed as lintian wants it.
set(KAVEX_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${KAVEX_DEBIAN_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND sh -c "'${KAVEX_GZIP}' -9n < '${PROJECT_SOURCE_DIR}/data/debian/changelog' > '${KAVEX_DEBIAN_CHANGELOG}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    VERBATIM)
add_custom_target(kavex_man ALL DEPENDS ${KAVEX_MAN_PAGES} ${KAVEX_DEBIAN_CHANGELOG})

# panel
install(TARGETS kavex-tuner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT panel)
install(FILES data/${KAVEX_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT panel)
install(FILES data/${KAVEX_APPLICATION_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT panel)
install(FILES data/${KAVEX_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT panel)
install(FILES ${PROJECT_BINARY_DIR}/man/kavex-tuner.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT panel)
install(FILES ${KAVEX_QM_FILES} DESTINATION ${KAVEX_TRANSLATIONS_INSTALL_DIR} COMPONENT panel)
install(FILES data/debian/copyright DESTINATION ${KAVEX_DOC_PANEL} COMPONENT panel)
install(FILES ${KAVEX_DEBIAN_CHANGELOG} DESTINATION ${KAVEX_DOC_PANEL} COMPONENT panel)
install(FILES data/debian/kavex-tuner.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kavex-tuner COMPONENT panel)

# reference-service
install(TARGETS kavex2-service RUNTIME DESTINATION ${KAVEX_SERVICE_INSTALL_DIR}
        COMPONENT reference-service)
install(FILES ${PROJECT_BINARY_DIR}/man/kavex2-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT reference-service)
install(FILES data/debian/copyright DESTINATION ${KAVEX_DOC_SERVICE} COMPONENT reference-service)
install(FILES ${KAVEX_DEBIAN_CHANGELOG} DESTINATION ${KAVEX_DOC_SERVICE}
        COMPONENT reference-service)
install(FILES data/debian/kavex2-reference-service.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kavex2-reference-service
        COMPONENT reference-service)
# The preview's .desktop entry names the program by its full path, which is known only when
# installing (`--prefix` may differ from the configured prefix). file(INSTALL) adds DESTDIR and
# records the file in the install manifest as CMake's own rules do, so uninstall finds it.
install(CODE "
    set(kavex_exec \"\${CMAKE_INSTALL_PREFIX}/${KAVEX_SERVICE_INSTALL_DIR}/kavex2-service\")
    # A folder of this install's own: installs to other prefixes may run at the same time.
    string(RANDOM LENGTH 12 kavex_run)
    set(kavex_made \"${PROJECT_BINARY_DIR}/installing-\${kavex_run}\")
    set(kavex_desktop \"\${kavex_made}/com.kavex.Kavex2ReferenceService.desktop\")
    file(READ \"${PROJECT_SOURCE_DIR}/data/com.kavex.Kavex2ReferenceService.desktop.in\" kavex_text)
    string(REPLACE \"@KAVEX2_SERVICE@\" \"\${kavex_exec}\" kavex_text \"\${kavex_text}\")
    file(WRITE \"\${kavex_desktop}\" \"\${kavex_text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"\${kavex_desktop}\")
    file(REMOVE_RECURSE \"\${kavex_made}\")
" COMPONENT reference-service)

# uninstall: removes what the last install put there, from its manifest.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing the installed files")

# Debian packages: cpack -G DEB in the build folder (scripts/package.sh).
set(CPACK_PACKAGE_NAME kavex-tuner)
set(CPACK_PACKAGE_VENDOR "Kavex")
set(CPACK_PACKAGE_CONTACT "KavexTuner maintainers <maintainers@kavex.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL panel reference-service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kavex.com")
set(CPACK_DEBIAN_PANEL_PACKAGE_NAME kavex-tuner)
set(CPACK_DEBIAN_PANEL_PACKAGE_SECTION utils)
# Qt's own texts (the standard dialogs and menus) in the user's language; xdg-open, which
# hands links, mail addresses and the donation page to the desktop.
set(CPACK_DEBIAN_PANEL_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
# The first line is the synopsis, CPack indents the rest; without a summary it adds none.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_PANEL_DESCRIPTION "touch control panel for the Kavex2 TV mirroring service
KavexTuner is a one-screen control panel for the Kavex2 service, which
mirrors the screen to a TV. It switches the TV output on and off, picks
the picture mode and places the TV picture's frame by touch.

Privacy: at its first launch the panel downloads the donation reminder,
nag.html, from the maker's site (${KAVEX_INFO_SITE_BASE}/nag.html) without
asking. It downloads it again at every launch until the site's reminder has
been stored, then at every fifth launch or as often as the reminder says.
Tapping a donate control stops the downloads for good. Nothing is sent: the
request carries no identifier, launch count or setting. The information
page is loaded from the same site only when Info is tapped.")
set(CPACK_DEBIAN_REFERENCE-SERVICE_PACKAGE_NAME kavex2-reference-service)
set(CPACK_DEBIAN_REFERENCE-SERVICE_PACKAGE_SECTION devel)
# The mirror's GStreamer elements (ximagesrc, pipewiresrc, videoconvert, appsink) are plugins,
# which no library dependency brings.
set(CPACK_DEBIAN_REFERENCE-SERVICE_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pipewire")
set(CPACK_DEBIAN_REFERENCE-SERVICE_DESCRIPTION "stand-in for the Kavex2 TV mirroring service
A reference implementation of the Kavex2 service's side of the panel's
exchanges, for trying out and testing KavexTuner on a machine without the
real service. It shows the TV picture in a preview window of its own, and
with --mirror paints a captured X screen into it (GStreamer's ximagesrc).

The program is /usr/${KAVEX_SERVICE_INSTALL_DIR}/kavex2-service, off the
search path so that the real service never meets a look-alike there. The
desktop's menu entry Kavex2 Reference Service (stand-in) starts it with its
preview window.")
include(CPack)
