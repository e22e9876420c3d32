#!/usr/bin/env bash
# Builds the target libraries that Debian ships no mingw-w64 build of (libwebp, for WltRS.dll)
# from Debian's own source packages, with Debian's patches applied, into
# build/windows-deps/prefix (the windows preset's LUMARC_WINDOWS_DEPS). The sources come through
# apt from deb-src lines of its own, checked against the archive key like any package; the
# machine's apt sources are left as they are. Does nothing when the prefix is already built from
# the same source version.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/windows-deps
prefix=$deps/prefix
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
cat >"$deps/apt/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$deps/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache"
          -o APT::Sandbox::User=root -o Acquire::Retries=3 -qq)
apt-get "${apt_opts[@]}" update
version=$(apt-get "${apt_opts[@]}" source --print-uris libwebp | sed -n "s/^'[^']*' libwebp_\([^ ]*\)\.dsc .*/\1/p")
if [[ -z $version ]]; then
    echo "windows-deps: no libwebp source package found" >&2
    exit 1
fi
if [[ -f $prefix/libwebp.version && $(<"$prefix/libwebp.version") == "$version" ]]; then
    echo "windows-deps: libwebp $version already built"
    exit 0
fi

echo "windows-deps: building libwebp $version for x86_64-w64-mingw32"
rm -rf "$deps/src" "$deps/libwebp" "$deps/build-libwebp"
mkdir -p "$deps/src"
(cd "$deps/src" && apt-get "${apt_opts[@]}" source --download-only libwebp)
# dpkg-source checks the files against the .dsc and applies Debian's patches (security fixes).
# The .dsc's own signature cannot be checked without debian-keyring; apt has checked its hash
# against the signed archive index already.
if ! dpkg-source -x "$deps/src/libwebp_$version.dsc" "$deps/libwebp" >"$deps/unpack.log" 2>&1; then
    cat "$deps/unpack.log" >&2
    exit 1
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
off=()
for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO LIBWEBPMUX WEBPMUX EXTRAS; do
    off+=("-DWEBP_BUILD_$tool=OFF")
done
cmake -S "$deps/libwebp" -B "$deps/build-libwebp" -G Ninja "${launcher[@]}" "${off[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/configure.log" 2>&1
cmake --build "$deps/build-libwebp" -j"${LUMARC_JOBS:-2}" >/dev/null
rm -rf "$prefix"
cmake --install "$deps/build-libwebp" >/dev/null
# Linked into WltRS.dll: its licence travels with the zip.
mkdir -p "$prefix/share/doc/libwebp"
cp "$deps/libwebp/COPYING" "$deps/libwebp/PATENTS" "$prefix/share/doc/libwebp/"
echo "$version" >"$prefix/libwebp.version"
