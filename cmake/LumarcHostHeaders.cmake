# Header-only libraries for a cross build: Debian installs them for the build machine only, and
# their own package files would put /usr/include, with the build machine's C library, on the
# target compiler's path. Each header folder is staged alone and found through a small package
# file, so find_package(nlohmann_json) and find_package(CLI11) work unchanged.
set(lumarc_staged ${PROJECT_BINARY_DIR}/host-headers)

function(lumarc_stage_header_package package target folder version)
    set(include_dir ${lumarc_staged}/${package}/include)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "${package}: /usr/include/${folder} is missing")
    endif()
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
    set(config_dir ${lumarc_staged}/${package}/cmake)
    file(WRITE ${config_dir}/${package}Config.cmake
         "if(NOT TARGET ${target})\n"
         "  add_library(${target} INTERFACE IMPORTED)\n"
         "  set_target_properties(${target} PROPERTIES\n"
         "    INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\")\n"
         "endif()\n")
    file(WRITE ${config_dir}/${package}ConfigVersion.cmake
         "set(PACKAGE_VERSION ${version})\n"
         "if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL ${version})\n"
         "  set(PACKAGE_VERSION_UNSUITABLE TRUE)\n"
         "else()\n"
         "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
         "endif()\n")
    set(${package}_DIR ${config_dir} CACHE PATH "${package}, staged for the cross build" FORCE)
endfunction()

lumarc_stage_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann 3)
lumarc_stage_header_package(CLI11 CLI11::CLI11 CLI 2)
