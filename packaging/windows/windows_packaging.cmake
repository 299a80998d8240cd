# What a Windows user installs (scripts/package-windows): a zip and an NSIS installer with
# torvane.exe, the command line torvane-hosts.exe and what they load at run time, all in one
# folder, as Windows programs ship:
# the Qt DLLs, the windows platform plugin and the style plugin from the prefix that
# scripts/windows-deps built (TORVANE_MINGW_PREFIX, from the toolchain file), and the MinGW
# runtime DLLs that the compiler names. Without the runtime DLLs the window never appears.
# Included from the top-level CMakeLists.txt for WIN32, before the programs' install rules, so
# that torvane.exe lands at the top of the folder rather than in bin/.
# packaging/windows/zip_test.sh checks that the zip runs in a Windows with nothing else.

if(NOT TORVANE_BUILD_UI)
    return()
endif()

# install(TARGETS ...) puts the programs here: beside their DLLs, where Windows finds them.
set(CMAKE_INSTALL_BINDIR .)

# The copyright line of the licence, for the version information of torvane.exe
# (resources/torvane.rc) and of the installer.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" TORVANE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT TORVANE_COPYRIGHT)
    message(FATAL_ERROR "windows_packaging: LICENSE has no line starting with 'Copyright '")
endif()

if(NOT TORVANE_MINGW_PREFIX OR NOT EXISTS "${TORVANE_MINGW_PREFIX}/bin/Qt6Core.dll")
    message(FATAL_ERROR "windows_packaging: TORVANE_MINGW_PREFIX ('${TORVANE_MINGW_PREFIX}') "
                        "has no bin/Qt6Core.dll; set it to the prefix of scripts/windows-deps")
endif()

# Each file ships stripped of its debug sections and symbols (the exports stay): libstdc++
# alone goes from 23 MB to 2 MB.
if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "windows_packaging: no strip program for the target (CMAKE_STRIP)")
endif()
set(TORVANE_WINDOWS_STAGE "${CMAKE_BINARY_DIR}/windows-runtime")
set(TORVANE_WINDOWS_RUNTIME)
# torvane_ship(SOURCE DESTINATION [NAME]): installs a stripped copy of SOURCE.
function(torvane_ship source destination)
    get_filename_component(name "${source}" NAME)
    if(ARGC GREATER 2)
        set(name "${ARGV2}")
    endif()
    set(output "${TORVANE_WINDOWS_STAGE}/${destination}/${name}")
    add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${TORVANE_WINDOWS_STAGE}/${destination}"
        COMMAND ${CMAKE_STRIP} --strip-unneeded -o "${output}" "${source}"
        DEPENDS "${source}"
        VERBATIM
    )
    set(TORVANE_WINDOWS_RUNTIME ${TORVANE_WINDOWS_RUNTIME} "${output}" PARENT_SCOPE)
    install(FILES "${output}" DESTINATION ${destination})
endfunction()

# The libraries torvane.exe links (not Qt6Test, which only the tests need).
foreach(module Core Gui Widgets)
    torvane_ship("${TORVANE_MINGW_PREFIX}/bin/Qt6${module}.dll" .)
endforeach()
# Qt looks for its plugins in folders beside the program, so no qt.conf is needed. The style
# plugin draws the widgets as Windows does (qwindowsvistastyle or, from Qt 6.7, qmodernwindowsstyle).
torvane_ship("${TORVANE_MINGW_PREFIX}/plugins/platforms/qwindows.dll" platforms)
file(GLOB TORVANE_STYLE_PLUGINS "${TORVANE_MINGW_PREFIX}/plugins/styles/*.dll")
foreach(plugin IN LISTS TORVANE_STYLE_PLUGINS)
    torvane_ship("${plugin}" styles)
endforeach()

# Qt's Chinese translation, which makes the boxes' OK button 确定 on a Chinese Windows: from
# Debian's qt6-translations-l10n, the same Qt version as the prefix (a .qm file is the same on
# every platform). The program looks for it in translations\ beside itself.
set(TORVANE_QT_TRANSLATION /usr/share/qt6/translations/qtbase_zh_CN.qm)
if(NOT EXISTS "${TORVANE_QT_TRANSLATION}")
    message(FATAL_ERROR "windows_packaging: ${TORVANE_QT_TRANSLATION} is missing "
                        "(Debian package qt6-translations-l10n; scripts/install-deps --test)")
endif()
install(FILES "${TORVANE_QT_TRANSLATION}" DESTINATION translations)

# libstdc++ and libgcc are linked as DLLs, and the Qt DLLs need winpthread.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "windows_packaging: ${CMAKE_CXX_COMPILER} does not know ${dll}")
    endif()
    file(REAL_PATH "${path}" path)
    torvane_ship("${path}" . ${dll})
    list(APPEND TORVANE_RUNTIME_DLLS "${path}")
endforeach()

# THIRD-PARTY-NOTICES.txt: every part that ships, its version, licence and source, made from
# what scripts/windows-deps recorded when it built Qt and PCRE2 and copied nlohmann-json's
# headers, and from the Debian packages of the runtime DLLs, so that it names what was built.
set(TORVANE_NOTES "${TORVANE_MINGW_PREFIX}/share/torvane-notices")
if(NOT EXISTS "${TORVANE_NOTES}/qt.json" OR NOT EXISTS "${TORVANE_NOTES}/pcre2/SOURCE"
   OR NOT EXISTS "${TORVANE_NOTES}/nlohmann-json/SOURCE")
    message(FATAL_ERROR "windows_packaging: ${TORVANE_NOTES} lacks the notes of the build; "
                        "make the prefix again with scripts/windows-deps")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TORVANE_NOTICES "${TORVANE_WINDOWS_STAGE}/THIRD-PARTY-NOTICES.txt")
set(TORVANE_NOTICES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/third_party_notices.py")
add_custom_command(OUTPUT "${TORVANE_NOTICES}"
    COMMAND Python3::Interpreter "${TORVANE_NOTICES_SCRIPT}" --version ${PROJECT_VERSION}
        --licence "${PROJECT_SOURCE_DIR}/LICENSE" --prefix "${TORVANE_MINGW_PREFIX}"
        --runtime ${TORVANE_RUNTIME_DLLS} --output "${TORVANE_NOTICES}"
    DEPENDS "${TORVANE_NOTICES_SCRIPT}" "${PROJECT_SOURCE_DIR}/LICENSE" "${TORVANE_NOTES}/qt.json"
        "${TORVANE_NOTES}/pcre2/SOURCE" "${TORVANE_MINGW_PREFIX}/include/pcre2.h"
        "${TORVANE_NOTES}/nlohmann-json/SOURCE" "${TORVANE_NOTES}/nlohmann-json/copyright"
        "${TORVANE_MINGW_PREFIX}/include/nlohmann/json.hpp"
        ${TORVANE_RUNTIME_DLLS}
    VERBATIM
)
install(FILES "${TORVANE_NOTICES}" DESTINATION .)
add_custom_target(torvane_windows_runtime ALL DEPENDS ${TORVANE_WINDOWS_RUNTIME} "${TORVANE_NOTICES}")

# --- The zip and the installer --------------------------------------------------------------
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VENDOR Velquist)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point a domain name at an IPv4 address in the hosts file")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME torvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Torvane)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# No stripping here: strip stamps the time into the PE header, so the zip's and the installer's
# torvane.exe would differ. scripts/package-windows links it stripped, with no time stamp.
set(CPACK_STRIP_FILES OFF)

# The Start-menu entry starts torvane.exe, whose own icon is the globe (resources/torvane.rc).
set(CPACK_PACKAGE_EXECUTABLES torvane Torvane)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME Torvane)
set(CPACK_NSIS_DISPLAY_NAME Torvane)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/globe.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/resources/globe.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME torvane.exe)
set(CPACK_NSIS_URL_INFO_ABOUT "https://www.velquist.example/")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN torvane.exe)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Torvane)
# A 64-bit installer for the 64-bit program: NSIS makes 32-bit ones unless told, and those need
# a 32-bit Wine to be tried here (packaging/windows/installer_test.sh). installer.nsh adds the
# installer's version information and the macros used below.
set(TORVANE_INSTALLER_NSH "${CMAKE_BINARY_DIR}/nsis/installer.nsh")
configure_file("${CMAKE_CURRENT_LIST_DIR}/installer.nsh.in" "${TORVANE_INSTALLER_NSH}" @ONLY)
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n!include \\\"${TORVANE_INSTALLER_NSH}\\\"")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro TorvaneWriteEstimatedSize")

# CPack's own NSIS script, with two additions where it offers no place for them: the installer
# refuses old Windows first thing in .onInit, and the uninstaller also removes the vendor's
# registry key once nothing else is left in it.
file(READ "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in" template)
set(on_init "Function .onInit\n")
set(vendor_key "  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n")
foreach(anchor on_init vendor_key)
    string(FIND "${template}" "${${anchor}}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "windows_packaging: CPack's NSIS.template.in has changed; "
                            "'${${anchor}}' is not in it")
    endif()
endforeach()
string(REPLACE "${on_init}" "${on_init}  !insertmacro TorvaneRefuseOldWindows\n"
    template "${template}")
string(REPLACE "${vendor_key}"
    "${vendor_key}  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n"
    template "${template}")
file(WRITE "${CMAKE_BINARY_DIR}/nsis/NSIS.template.in" "${template}")
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_BINARY_DIR}/nsis")
include(CPack)
