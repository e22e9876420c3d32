# What the Windows build installs, and the zip made from it (`cpack` in build/windows): the
# DLLs and lumarc.exe in bin/, the import libraries in lib/, the headers in include/.
set(lumarc_windows_targets lumarc)
if(TARGET WltRS)
    list(APPEND lumarc_windows_targets WltRS)
endif()
if(TARGET lumarc_cli)
    list(APPEND lumarc_windows_targets lumarc_cli)
endif()
install(TARGETS ${lumarc_windows_targets}
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib
    LIBRARY DESTINATION lib)
file(GLOB lumarc_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/link/include/*.h)
if(TARGET WltRS)
    list(APPEND lumarc_public_headers ${PROJECT_SOURCE_DIR}/wlt/include/WltRS.h)
endif()
install(FILES ${lumarc_public_headers} DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/link/lumarc.def DESTINATION lib)
if(TARGET WltRS)
    install(FILES ${PROJECT_SOURCE_DIR}/wlt/WltRS.def DESTINATION lib)
    # libwebp is linked into WltRS.dll: its licence goes with it.
    if(EXISTS ${LUMARC_WINDOWS_DEPS}/share/doc/libwebp)
        install(DIRECTORY ${LUMARC_WINDOWS_DEPS}/share/doc/libwebp DESTINATION doc)
    endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/windows.md
    DESTINATION doc)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lumarc)
set(CPACK_PACKAGE_VENDOR "Lumarc")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contactless card reader library for Windows")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
