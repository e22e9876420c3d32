# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix).
# The posix thread model: the win32 model has no std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMARC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMARC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMARC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMARC_MINGW_TRIPLET}-windres)
set(CMAKE_STRIP /usr/bin/${LUMARC_MINGW_TRIPLET}-strip CACHE FILEPATH "strip of the target")
set(CMAKE_OBJDUMP ${LUMARC_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${LUMARC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Libraries that Debian has no target build of (libwebp), built from its source packages by
# scripts/windows-deps.sh into this prefix.
set(LUMARC_WINDOWS_DEPS "" CACHE PATH "prefix of the target libraries built from source")
# Checks that compile a test project read this file again: without the prefix there, they would
# leave pkg-config without it for the rest of the run.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMARC_WINDOWS_DEPS)
# pkg-config looks at the target's libraries only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${LUMARC_MINGW_TRIPLET}/lib/pkgconfig)
if(LUMARC_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${LUMARC_WINDOWS_DEPS})
    set(ENV{PKG_CONFIG_LIBDIR} "${LUMARC_WINDOWS_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# The compiler's runtime linked in: under wine a runtime DLL that is not found fails silently
# with WINEDEBUG=-all, and on Windows the programs need nothing beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Test programs run through wine; the wine64 loader lives outside PATH on Debian.
find_program(LUMARC_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LUMARC_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMARC_WINE})
endif()
