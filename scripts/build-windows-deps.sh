#!/bin/bash
# Cross-builds the libraries that JUCE's image decoding needs on Windows and
# that Debian has no mingw-w64 build of: libpng and libjpeg (libjpeg-turbo),
# static, from Debian 12's own source packages.  (zlib comes from Debian's
# libz-mingw-w64-dev.)  Debian's JUCE leaves its bundled copies out.
#
# Usage: scripts/build-windows-deps.sh <prefix>
# Installs into <prefix>/{include,lib}; does nothing when <prefix>/.built
# names the same source versions.  The sources are fetched by apt-get source
# through a source list of its own, in <prefix>/src: the machine's apt
# configuration is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:?usage: $0 <prefix>}")
toolchain=$PWD/cmake/windows/toolchain-x86_64.cmake
packages=(libpng1.6 libjpeg-turbo)

work=$prefix/src
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial"
cat > "$apt_dir/parts/debian-sources.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User=root -qq)
if ! apt-get "${apt_options[@]}" update; then
    # Offline, say: libraries built before serve until the archive is reached.
    [ -f "$prefix/.built" ] || exit 1
    echo "build-windows-deps: Debian's archive not reached; keeping the libpng and libjpeg built before" >&2
    exit 0
fi
versions=$(apt-get "${apt_options[@]}" source --print-uris "${packages[@]}" | grep -o "'[^']*\.dsc'" | sort | tr -d "'")
stamp="$versions $(sha256sum < "$0")"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp" ]; then
    echo "build-windows-deps: libpng and libjpeg already built in $prefix"
    exit 0
fi

rm -rf "$work/sources" "$prefix/include" "$prefix/lib"
mkdir -p "$work/sources" "$prefix/include" "$prefix/lib"
(cd "$work/sources" && apt-get "${apt_options[@]}" source "${packages[@]}" >/dev/null)

configure() { cmake -S "$1" -B "$2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
                    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "${@:3}" >/dev/null; }

# libjpeg: the library alone; JUCE defines JPEG_INTERNALS, so the private
# header it then includes is installed too.
jpeg_src=$(echo "$work"/sources/libjpeg-turbo-*/)
configure "$jpeg_src" "$work/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
          -DWITH_SIMD=OFF -DWITH_JAVA=OFF
cmake --build "$work/build-jpeg" --target jpeg-static >/dev/null
install -m 644 "$work/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
install -m 644 "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$work/build-jpeg/jconfig.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own, after windows.h, and
# names jpeglibNamespace::boolean; but after windows.h (rpcndr.h) the Windows
# configuration leaves the type to rpcndr.h's global one.  The installed
# configuration declares it wherever it is included: the same type, which C
# and C++ both allow to be declared twice.
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* always, for JUCE: see scripts/build-windows-deps.sh */|' "$prefix/include/jconfig.h"
grep -q 'always, for JUCE' "$prefix/include/jconfig.h"

# libpng, over the static zlib of libz-mingw-w64-dev (FindZLIB would take the
# DLL's import library).
png_src=$(echo "$work"/sources/libpng1.6-*/)
configure "$png_src" "$work/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
          -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
cmake --build "$work/build-png" --target png_static >/dev/null
install -m 644 "$work/build-png/libpng16.a" "$prefix/lib/libpng16.a"
install -m 644 "$png_src"/{png.h,pngconf.h} "$work/build-png/pnglibconf.h" "$prefix/include/"

echo "$stamp" > "$prefix/.built"
echo "build-windows-deps: libpng and libjpeg built into $prefix"
