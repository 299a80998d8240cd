# What a desktop and Debian need besides the programs: the polkit action for the hosts
# writer, the icons, the AppStream metadata, the manual pages (in English, and in Simplified
# Chinese under zh_CN), the command line's bash completion and Debian's copyright and
# changelog; and CPack set up to make the Debian package (scripts/package). Included from the
# top-level CMakeLists.txt after writer/, whose TORVANE_WRITER_FULL_PATH the action names.
# The Windows zip and installer are set up in windows/windows_packaging.cmake instead.
if(WIN32)
    return()
endif()

include(GNUInstallDirs)
set(TORVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TORVANE_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
find_program(TORVANE_GZIP gzip REQUIRED)

# Compresses as Debian wants it: best compression, no name or time stamp inside.
function(torvane_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TORVANE_GZIP} ${source} ${output}
        DEPENDS ${source}
        VERBATIM
    )
endfunction()

# A manual page, PAGE.in in packaging/ or in a locale's folder there (zh_CN/torvane.1): its
# @VARIABLES@ filled in, compressed, and installed into man1 or into that locale's man1, where
# man looks under that locale before man1.
function(torvane_manual_page page)
    set(output ${TORVANE_PACKAGING_BINARY_DIR}/${page})
    configure_file(${TORVANE_PACKAGING_DIR}/${page}.in ${output} @ONLY)
    torvane_gzip(${output} ${output}.gz)
    set(TORVANE_PACKAGING_GENERATED ${TORVANE_PACKAGING_GENERATED} ${output}.gz PARENT_SCOPE)
    get_filename_component(locale ${page} DIRECTORY)
    if(locale)
        set(locale ${locale}/)
    endif()
    install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${locale}man1)
endfunction()

configure_file(${TORVANE_PACKAGING_DIR}/example.velquist.torvane.policy.in
    ${TORVANE_PACKAGING_BINARY_DIR}/example.velquist.torvane.policy @ONLY)
install(FILES ${TORVANE_PACKAGING_BINARY_DIR}/example.velquist.torvane.policy
    DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

set(TORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/torvane)
torvane_gzip(${TORVANE_PACKAGING_DIR}/changelog.Debian
    ${TORVANE_PACKAGING_BINARY_DIR}/changelog.Debian.gz)
set(TORVANE_PACKAGING_GENERATED ${TORVANE_PACKAGING_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${TORVANE_PACKAGING_DIR}/copyright
    ${TORVANE_PACKAGING_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${TORVANE_DOC_DIR})
install(FILES ${TORVANE_PACKAGING_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME torvane)

if(TORVANE_BUILD_UI)
    install(FILES ${TORVANE_PACKAGING_DIR}/example.velquist.torvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # resources/ installs the 32 x 32 globe; these are the same globe, larger.
    foreach(size 48 64 128 256)
        install(FILES ${TORVANE_PACKAGING_DIR}/icons/torvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME torvane.png)
    endforeach()
    install(FILES ${TORVANE_PACKAGING_DIR}/icons/torvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    torvane_manual_page(torvane.1)
    torvane_manual_page(zh_CN/torvane.1)
endif()
# The command line's manual pages and its bash completion, where bash-completion looks for it.
torvane_manual_page(torvane-hosts.1)
torvane_manual_page(zh_CN/torvane-hosts.1)
install(FILES ${TORVANE_PACKAGING_DIR}/torvane-hosts.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME torvane-hosts)
add_custom_target(torvane_packaging_files ALL DEPENDS ${TORVANE_PACKAGING_GENERATED})

# --- The Debian package ---------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VENDOR Velquist)
set(CPACK_PACKAGE_CONTACT "Velquist <packages@velquist.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point a domain name at an IPv4 address in the hosts file")
set(CPACK_PACKAGE_DESCRIPTION
    "Torvane is a small window that points a domain name at an IPv4 address on\n"
    "this computer, without any DNS server, by adding a line to /etc/hosts. It can\n"
    "also reset /etc/hosts to its stock contents.\n"
    "\n"
    "The command line torvane-hosts makes the same changes from scripts and\n"
    "terminals, and can also list the mappings, remove one, and undo a reset.\n"
    "\n"
    "The change is made by a small separate program that runs as root through\n"
    "pkexec, under its own polkit action.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# The package installs where the build was configured to (scripts/package uses /usr), so the
# writer's path in the polkit action is the path it is installed at.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Stripped as dh_strip does, which CPack's own stripping (CPACK_STRIP_FILES) does not do
# fully: it leaves the .comment section.
set(CPACK_STRIP_FILES OFF)
if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "packaging: no strip program (CMAKE_STRIP)")
endif()
# CPack hands its scripts the variables whose names begin with CPACK_.
set(CPACK_TORVANE_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${TORVANE_PACKAGING_DIR}/strip_like_debian.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A Debian revision, so that changelog.Debian.gz is the right name for the changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velquist.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec starts the writer; polkitd decides, by the action this package installs. The labels
# are Chinese: without a font with Chinese glyphs they are drawn as empty boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec, polkitd, fonts-wqy-microhei | fonts-noto-cjk")
# Qt's own translations (the OK button of the boxes in the desktop's language) and Qt's
# Wayland platform, for a Wayland session without an X server. The X11 platform is in
# libqt6gui6 itself.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# --- Tests of the package -------------------------------------------------------------------
# scripts/package makes the package in a build folder of its own, as shipped; a sanitizer
# build would only make the same package again, so it leaves these out.
if(TORVANE_BUILD_TESTS AND TORVANE_BUILD_UI AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(TORVANE_PACKAGE_TEST_DIR ${CMAKE_BINARY_DIR}/package-test)
    add_test(NAME package_build
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/package ${TORVANE_PACKAGE_TEST_DIR})
    set_tests_properties(package_build PROPERTIES
        FIXTURES_SETUP torvane_deb TIMEOUT 1800 LABELS package)

    add_test(NAME package_checks
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/package_checks.sh ${TORVANE_PACKAGE_TEST_DIR})
    add_test(NAME polkit_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/polkit_e2e.sh ${TORVANE_PACKAGE_TEST_DIR})
    # The installed window as an unprivileged user under Xvfb, writing through pkexec.
    add_test(NAME polkit_window_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/polkit_window_e2e.sh
            ${TORVANE_PACKAGE_TEST_DIR})
    # What the window says for each answer of the real polkit.
    add_test(NAME polkit_outcome_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/polkit_outcome_e2e.sh
            ${TORVANE_PACKAGE_TEST_DIR} $<TARGET_FILE:elevated_writer_polkit_test>)
    # The installed window under weston, a real Wayland compositor.
    add_test(NAME wayland_window_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/wayland_window_e2e.sh
            ${TORVANE_PACKAGE_TEST_DIR})
    # apt-get install --no-install-recommends: the window still maps, in the font of Depends.
    add_test(NAME package_minimal_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/package_minimal_e2e.sh
            ${TORVANE_PACKAGE_TEST_DIR})
    # The installed command line as an unprivileged user, writing through pkexec.
    add_test(NAME polkit_cli_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/polkit_cli_e2e.sh ${TORVANE_PACKAGE_TEST_DIR})
    # The same at a terminal: polkit's text agent asks, the user types the password or Ctrl-C.
    add_test(NAME polkit_terminal_e2e
        COMMAND bash ${TORVANE_PACKAGING_DIR}/tests/polkit_terminal_e2e.sh
            ${TORVANE_PACKAGE_TEST_DIR})
    set_tests_properties(package_checks polkit_e2e polkit_window_e2e polkit_outcome_e2e
        wayland_window_e2e package_minimal_e2e polkit_cli_e2e polkit_terminal_e2e PROPERTIES
        FIXTURES_REQUIRED torvane_deb SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS package)
endif()
