# What `cmake --install` puts into a prefix, and the Debian package made from it.
include(CMakePackageConfigHelpers)

set(LUMARC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumarc
    CACHE PATH "CMake package files (find_package(Lumarc))")
set(LUMARC_INSTALL_PYTHONDIR lib/python3/dist-packages
    CACHE PATH "Folder of the Python package lumarc")
set(LUMARC_INSTALL_UDEVRULESDIR lib/udev/rules.d CACHE PATH "udev rules")

# Libraries and their headers; the programs.
install(TARGETS lumarc WltRS EXPORT LumarcTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB lumarc_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/link/include/*.h)
install(FILES ${lumarc_public_headers} ${PROJECT_SOURCE_DIR}/wlt/include/WltRS.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(program lumarc-sim LumarcSoft lumarc_cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# find_package(Lumarc) gives Lumarc::lumarc and Lumarc::WltRS.
install(EXPORT LumarcTargets NAMESPACE Lumarc:: DESTINATION ${LUMARC_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LumarcConfig.cmake.in
    ${PROJECT_BINARY_DIR}/cmake/LumarcConfig.cmake
    INSTALL_DESTINATION ${LUMARC_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/LumarcConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/LumarcConfig.cmake
    ${PROJECT_BINARY_DIR}/cmake/LumarcConfigVersion.cmake
    DESTINATION ${LUMARC_INSTALL_CMAKEDIR})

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
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Documentation and manual pages.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB lumarc_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${lumarc_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB lumarc_man1 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
if(lumarc_man1)
    install(FILES ${lumarc_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# udev: the HID readers' rule is active; the serial adapter's rule is an example to fill in.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/70-lumarc.rules
    DESTINATION ${LUMARC_INSTALL_UDEVRULESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/71-lumarc-serial.rules.example
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Python binding, with the way from its folder to the installed library and programs.
if(EXISTS ${PROJECT_SOURCE_DIR}/python/lumarc/__init__.py)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/lumarc DESTINATION ${LUMARC_INSTALL_PYTHONDIR}
        PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
    file(RELATIVE_PATH py_to_lib "/prefix/${LUMARC_INSTALL_PYTHONDIR}/lumarc"
        "/prefix/${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH py_to_bin "/prefix/${LUMARC_INSTALL_PYTHONDIR}/lumarc"
        "/prefix/${CMAKE_INSTALL_BINDIR}")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_installed.py CONTENT
"\"\"\"Where the installed library and programs lie, relative to this package.\"\"\"
LIBDIR = \"${py_to_lib}\"
BINDIR = \"${py_to_bin}\"
")
    install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py
        DESTINATION ${LUMARC_INSTALL_PYTHONDIR}/lumarc)
endif()

# The Debian package: `scripts/package.sh`, or `cpack -G DEB` in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumarc)
set(CPACK_PACKAGE_VENDOR "Lumarc")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contactless card reader library, console and simulator")
set(CPACK_PACKAGE_DESCRIPTION "liblumarc talks to contactless card readers on serial ports \
and USB HID through a plain C API. The package holds the library and its headers, pkg-config \
and CMake files, the photo decoder libWltRS, the console LumarcSoft, the simulated reader \
lumarc-sim, the Python binding, udev rules for HID readers and the documentation.")
set(LUMARC_PACKAGE_MAINTAINER "Lumarc maintainers <lumarc@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${LUMARC_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The console needs a Qt platform plugin, which no library links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
