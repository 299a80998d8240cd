# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it is about to pack: strips every ELF file
# as Debian's dh_strip does, without symbols, without the .comment section (the compiler's
# name and version) and without .note; the build ID stays for debuggers.
# CPack sets CPACK_TEMPORARY_INSTALL_DIRECTORY; CPACK_TORVANE_STRIP comes from packaging.cmake.
if(NOT CPACK_TORVANE_STRIP OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    message(FATAL_ERROR "strip_like_debian: no strip program or no staging folder "
                        "('${CPACK_TORVANE_STRIP}', '${CPACK_TEMPORARY_INSTALL_DIRECTORY}')")
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(stripped 0)
foreach(path IN LISTS staged)
    if(IS_SYMLINK "${path}")
        continue()
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")  # "\177ELF"
        continue()
    endif()
    execute_process(
        COMMAND "${CPACK_TORVANE_STRIP}" --remove-section=.comment --remove-section=.note "${path}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip_like_debian: '${CPACK_TORVANE_STRIP}' failed on ${path}")
    endif()
    math(EXPR stripped "${stripped} + 1")
endforeach()
if(stripped EQUAL 0)
    message(FATAL_ERROR "strip_like_debian: no ELF file in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
message(STATUS "strip_like_debian: stripped ${stripped} files")
