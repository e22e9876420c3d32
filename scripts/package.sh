#!/usr/bin/env bash
# Builds the Debian package: a release build for /usr in build/package, packed by CPack.
#   scripts/package.sh        prints the path of the .deb it wrote
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/package
cmake --preset default -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DLUMARC_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${LUMARC_JOBS:-2}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/*.deb
