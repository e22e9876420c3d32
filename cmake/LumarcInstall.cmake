# What `cmake --install` puts into a prefix, and the Debian packages made from it. Every install
# rule names its component; each component is one Debian package, described once at the end.
include(CMakePackageConfigHelpers)

set(LUMARC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumarc
    CACHE PATH "CMake package files (find_package(Lumarc))")
set(LUMARC_INSTALL_PYTHONDIR lib/python3/dist-packages
    CACHE PATH "Folder of the Python package lumarc")
set(LUMARC_INSTALL_UDEVRULESDIR lib/udev/rules.d CACHE PATH "udev rules")
set(LUMARC_INSTALL_BASHCOMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    CACHE PATH "bash completion files")
set(LUMARC_INSTALL_ZSHCOMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
    CACHE PATH "zsh completion files")
find_program(LUMARC_GZIP gzip REQUIRED)

# The libraries (component lib); their .so links and headers (component dev); the programs.
install(TARGETS lumarc WltRS EXPORT LumarcTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB lumarc_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/link/include/*.h)
install(FILES ${lumarc_public_headers} ${PROJECT_SOURCE_DIR}/wlt/include/WltRS.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
foreach(program lumarc_cli lumarc-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    endif()
endforeach()
if(TARGET LumarcSoft)
    install(TARGETS LumarcSoft RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
endif()

# find_package(Lumarc) gives Lumarc::lumarc and Lumarc::WltRS.
install(EXPORT LumarcTargets NAMESPACE Lumarc:: DESTINATION ${LUMARC_INSTALL_CMAKEDIR}
    COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LumarcConfig.cmake.in
    ${PROJECT_BINARY_DIR}/cmake/LumarcConfig.cmake
    INSTALL_DESTINATION ${LUMARC_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/LumarcConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/LumarcConfig.cmake
    ${PROJECT_BINARY_DIR}/cmake/LumarcConfigVersion.cmake
    DESTINATION ${LUMARC_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config: lumarc and WltRS. The prefix is found from the file's own place, so the files stay
# right when `cmake --install --prefix` or a package puts the tree elsewhere.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(LUMARC_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(LUMARC_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(LUMARC_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(LUMARC_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    set(LUMARC_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(LUMARC_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/lumarc.pc.in ${PROJECT_BINARY_DIR}/cmake/lumarc.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wltrs.pc.in ${PROJECT_BINARY_DIR}/cmake/wltrs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/lumarc.pc ${PROJECT_BINARY_DIR}/cmake/wltrs.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Gzips a file at build time, as the manual and Debian's changelog are installed (-n: no name or
# time stamp in the header, so a rebuild gives the same bytes).
function(lumarc_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$3\"" sh ${LUMARC_GZIP} ${source} ${output}
        DEPENDS ${source} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY LUMARC_GZIPPED ${output})
endfunction()

# Documentation, with the tools. Each manual page goes with its program.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
file(GLOB lumarc_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${lumarc_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
# page, its program, the program's component
set(lumarc_manual
    lumarc.1 lumarc_cli tools
    lumarc-sim.1 lumarc-sim tools
    LumarcSoft.1 LumarcSoft console)
file(GLOB lumarc_man_pages RELATIVE ${PROJECT_SOURCE_DIR}/docs/man CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/man/*.1)
foreach(page ${lumarc_man_pages})
    if(NOT page IN_LIST lumarc_manual)
        message(FATAL_ERROR "docs/man/${page} has no row in lumarc_manual: name its program")
    endif()
endforeach()
while(lumarc_manual)
    list(POP_FRONT lumarc_manual page program component)
    if(TARGET ${program})
        lumarc_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
        install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    endif()
endwhile()

# Shell completion of the command-line tool.
if(TARGET lumarc_cli)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/lumarc.bash
        DESTINATION ${LUMARC_INSTALL_BASHCOMPLETIONDIR} RENAME lumarc COMPONENT tools)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/_lumarc
        DESTINATION ${LUMARC_INSTALL_ZSHCOMPLETIONDIR} COMPONENT tools)
endif()

# udev: the HID readers' rule is active, with the library every front-end uses; the serial
# adapter's rule is an example to fill in.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/70-lumarc.rules
    DESTINATION ${LUMARC_INSTALL_UDEVRULESDIR} COMPONENT lib)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/71-lumarc-serial.rules.example
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tools)

# The Python binding, with the way from its folder to the installed library and programs.
if(EXISTS ${PROJECT_SOURCE_DIR}/python/lumarc/__init__.py)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/lumarc DESTINATION ${LUMARC_INSTALL_PYTHONDIR}
        COMPONENT python PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
    # A system library folder is the loader's to search, so the binding names none: the Debian
    # package is one for every architecture, each with its own multiarch folder.
    if(lumarc_system_libdir EQUAL -1)
        file(RELATIVE_PATH py_to_lib "/prefix/${LUMARC_INSTALL_PYTHONDIR}/lumarc"
            "/prefix/${CMAKE_INSTALL_LIBDIR}")
        set(py_to_lib "\"${py_to_lib}\"")
    else()
        set(py_to_lib None)
    endif()
    file(RELATIVE_PATH py_to_bin "/prefix/${LUMARC_INSTALL_PYTHONDIR}/lumarc"
        "/prefix/${CMAKE_INSTALL_BINDIR}")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_installed.py CONTENT
"\"\"\"Where the installed library and programs lie, relative to this package.\"\"\"
LIBDIR = ${py_to_lib}
BINDIR = \"${py_to_bin}\"
")
    install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py
        DESTINATION ${LUMARC_INSTALL_PYTHONDIR}/lumarc COMPONENT python)
endif()

# The Debian packages: `scripts/package.sh`, or `cpack -G DEB` in a build folder. Each component
# above is one package, described once by lumarc_deb_package() below.
set(LUMARC_DEB_REVISION 1 CACHE STRING "Debian revision of the packages (the -1 of 1.1.4-1)")
set(LUMARC_DEB_VERSION ${PROJECT_VERSION}-${LUMARC_DEB_REVISION})
# As Debian's own tools do, the maintainer comes from DEBFULLNAME and DEBEMAIL, else from the
# author of the checkout's last commit (present in every clone, unlike a user's git identity);
# lintian refuses the local fallback address, left for a tree without its history.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(lumarc_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(lumarc_maintainer "Lumarc maintainers <lumarc@localhost>")
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%an
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_name
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ae
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_email
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(git_name AND git_email)
            set(lumarc_maintainer "${git_name} <${git_email}>")
        endif()
    endif()
endif()
# Build folders configured before the maintainer was derived hold the fallback; derive it again.
if("$CACHE{LUMARC_PACKAGE_MAINTAINER}" STREQUAL "Lumarc maintainers <lumarc@localhost>")
    unset(LUMARC_PACKAGE_MAINTAINER CACHE)
endif()
set(LUMARC_PACKAGE_MAINTAINER "${lumarc_maintainer}"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${LUMARC_PACKAGE_MAINTAINER}")

# Every package carries the copyright file and Debian's changelog, dated by SOURCE_DATE_EPOCH
# where it is set. Only a package gets them: a plain `cmake --install` leaves them out.
string(TIMESTAMP LUMARC_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
lumarc_gzip(${PROJECT_BINARY_DIR}/debian/changelog.Debian
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
get_property(lumarc_gzipped GLOBAL PROPERTY LUMARC_GZIPPED)
add_custom_target(lumarc_gzipped_docs ALL DEPENDS ${lumarc_gzipped})

# lumarc_deb_package(<component> NAME <package> SECTION <section> DESCRIPTION <text>
#                    [ARCHITECTURE all] [DEPENDS ...] [RECOMMENDS ...])
# DESCRIPTION: the synopsis, then lines of at most 79 characters. DEPENDS adds to what
# dpkg-shlibdeps finds in the package's programs. Control files (triggers, symbols, maintainer
# scripts) are the files in packaging/debian/<package>/. A component nothing installs into (the
# console when it is not built) gives no package.
function(lumarc_deb_package component)
    set_property(GLOBAL APPEND PROPERTY LUMARC_DEB_COMPONENTS ${component})
    if(NOT component IN_LIST lumarc_components)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SECTION;ARCHITECTURE;DESCRIPTION"
                          "DEPENDS;RECOMMENDS")
    string(TOUPPER ${component} c)
    set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${arg_NAME} PARENT_SCOPE)
    set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
    set(CPACK_DEBIAN_${c}_DESCRIPTION "${arg_DESCRIPTION}" PARENT_SCOPE)
    list(JOIN arg_DEPENDS ", " depends)
    set(CPACK_DEBIAN_${c}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
    list(JOIN arg_RECOMMENDS ", " recommends)
    set(CPACK_DEBIAN_${c}_PACKAGE_RECOMMENDS "${recommends}" PARENT_SCOPE)
    if(arg_ARCHITECTURE)
        set(CPACK_DEBIAN_${c}_PACKAGE_ARCHITECTURE ${arg_ARCHITECTURE} PARENT_SCOPE)
    endif()
    file(GLOB control CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/${arg_NAME}/*)
    set(CPACK_DEBIAN_${c}_PACKAGE_CONTROL_EXTRA "${control}" PARENT_SCOPE)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${arg_NAME}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} PARENT_SCOPE)
endfunction()

# Every install rule's component must be packed below: a file in no package would be lost.
get_cmake_property(lumarc_components COMPONENTS)
if("Unspecified" IN_LIST lumarc_components)
    message(FATAL_ERROR "an install() rule names no COMPONENT: give it its package's component")
endif()
set(CPACK_COMPONENTS_ALL)

# The library's own packages demand the version they were built with; the ctypes binding uses
# the exports by name, which every later liblumarc1 keeps.
set(lumarc_deb_lib "liblumarc1 (>= ${PROJECT_VERSION})")
lumarc_deb_package(lib NAME liblumarc1 SECTION libs
    DESCRIPTION "contactless card reader link library
liblumarc talks to contactless card readers on serial ports and USB HID
through a plain C API: reader control, ISO14443A/B, MIFARE One and Ultralight,
ISO15693, SAM slots and the resident identity card. The package also holds
libWltRS, the identity-card photo decoder, and the udev rule that lets the user
at the seat open the HID readers.")
lumarc_deb_package(dev NAME liblumarc-dev SECTION libdevel
    DEPENDS "liblumarc1 (= ${LUMARC_DEB_VERSION})"
    DESCRIPTION "contactless card reader link library - development files
Headers, .so links, pkg-config files (lumarc, wltrs) and the CMake package
(find_package(Lumarc)) for building programs on liblumarc and the photo
decoder libWltRS.")
lumarc_deb_package(tools NAME lumarc-tools SECTION electronics
    DEPENDS "${lumarc_deb_lib}"
    DESCRIPTION "command-line tool and simulated reader for liblumarc
lumarc runs every reader and card operation of liblumarc from the command
line, for scripts: list and find, MIFARE One dumps, restores and key searches,
Ultralight and ISO15693 tags, APDUs and SAM slots. lumarc-sim is a simulated
reader with its cards on a pseudo-terminal and a virtual HID device, for tests
without hardware. With manual pages and bash and zsh completion.")
lumarc_deb_package(console NAME lumarc-console SECTION electronics
    DEPENDS "${lumarc_deb_lib}"
    # The console needs a Qt platform plugin, which no library links.
    RECOMMENDS qt6-qpa-plugins
    DESCRIPTION "operator's console for contactless card readers
LumarcSoft tests contactless card readers and cards by hand on top of
liblumarc: reader settings, MIFARE One, Ultralight, ISO15693, smart cards and
SAM slots, the identity card with its photo, and a log of every frame.")
lumarc_deb_package(python NAME python3-lumarc SECTION python ARCHITECTURE all
    DEPENDS "python3:any" "${lumarc_deb_lib}"
    # lumarc.Simulator starts lumarc-sim.
    RECOMMENDS lumarc-tools
    DESCRIPTION "Python binding of liblumarc, the contactless card reader library
A ctypes binding of every liblumarc export, with a Reader object per opened
reader, one exception class carrying the status, and lumarc.Simulator, which
starts the simulated reader for tests.")
# The PC/SC driver (pcsc/, added before this file is included): its install rules (the
# libifd-lumarc.so bundle, the reader.conf example) name COMPONENT ifd; without pcsc-lite
# it gives no package. Its DEPENDS holds while the driver links liblumarc.so.1.
lumarc_deb_package(ifd NAME libifd-lumarc SECTION libs
    DEPENDS "${lumarc_deb_lib}" RECOMMENDS pcscd
    DESCRIPTION "PC/SC driver for Lumarc contactless card readers
An IFD handler that lets pcscd, and every PC/SC application on it, use the
cards on Lumarc readers through liblumarc.")

get_property(lumarc_deb_components GLOBAL PROPERTY LUMARC_DEB_COMPONENTS)
foreach(component ${lumarc_components})
    if(NOT component IN_LIST lumarc_deb_components)
        message(FATAL_ERROR "install component ${component} is in no Debian package")
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumarc)
set(CPACK_PACKAGE_VENDOR "Lumarc")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_PACKAGE_SOURCE lumarc)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMARC_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs' packages are packed before liblumarc1 is installed anywhere: dpkg-shlibdeps
# finds the libraries in the build.
get_target_property(lumarc_lib_dir lumarc BINARY_DIR)
get_target_property(lumarc_wlt_dir WltRS BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${lumarc_lib_dir} ${lumarc_wlt_dir})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
