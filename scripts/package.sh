#!/usr/bin/env bash
# Builds the Debian packages: a release build for /usr in build/package with Debian's hardening
# flags, packed by CPack into one .deb per package (cmake/LumarcInstall.cmake names them).
#   scripts/package.sh            prints the paths of the .debs it wrote
#   scripts/package.sh --lintian  and checks them with lintian: any error fails the run
# The build folder is kept, so a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
lintian=0
case "${1:-}" in
    --lintian) lintian=1 ;;
    "") ;;
    *) echo "usage: $0 [--lintian]" >&2; exit 2 ;;
esac
scripts/setup.sh
build=build/package
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The changelog's date: the last commit's, so a rebuild of one commit gives the same packages.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
cppflags=$(dpkg-buildflags --get CPPFLAGS)
# Debian keeps a package's documents in the folder of its own name: they go with the tools.
cmake --preset default -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_DOCDIR=share/doc/lumarc-tools \
    -DBUILD_TESTING=OFF -DLUMARC_BUILD_BENCH=OFF "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"${LUMARC_JOBS:-2}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$PWD/$build"/*.deb)
printf '%s\n' "${debs[@]}"
if [ "$lintian" -eq 1 ]; then
    # Warnings are printed for a person to read; only errors fail.
    lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
fi
