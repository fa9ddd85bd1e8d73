#!/usr/bin/env bash
# Builds the Debian packages into BUILD/packages:
#   libvelaecr1, libvelaecr-dev, libvelaecr-jni, libvelaecr-java and
#   velaecr-tools for the host architecture (CPack), and libvelaecr-jni for
#   i386 from the cross-built 32-bit library.
# Usage: scripts/package.sh [BUILD]   (default build/package)
# An existing build folder keeps its options; a new one is configured as a
# release build without tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
mkdir -p "$build"
build=$(cd "$build" && pwd)
out=$build/packages
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

options=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch"
         -DVELA_BUILD_JNI32=ON -DVELA_INSTALL=ON)
if [ ! -f "$build/CMakeCache.txt" ]; then
    options+=(-DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF)
fi
echo "== package build in $build"
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j "${VELA_JOBS:-$(nproc)}"

# dpkg-gensymbols and dpkg-shlibdeps run in a folder that looks like a
# source package to them.
work=$build/packaging
mkdir -p "$work/debian"
touch "$work/debian/control"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

# The exported names must match the symbols file kept with the sources: a
# name lost or added fails the build of the packages.
library=$(readlink -f "$build/src/api/c/libvelaecr.so")
(cd "$work" && dpkg-gensymbols -c4 -plibvelaecr1 -v"$version" -e"$library" \
    -I"$root/packaging/symbols" -O"$work/symbols.check" >/dev/null)

rm -rf "$out"
mkdir -p "$out"
# The tools link the library built here, which no installed package holds
# yet: dpkg-shlibdeps learns from shlibs.local that libvelaecr1 provides it.
echo "libvelaecr 1 libvelaecr1 (>= $version)" >"$work/debian/shlibs.local"
tools=()
for tool in vela-ecr vela-terminal; do
    [ -x "$build/tools/$tool" ] && tools+=("$build/tools/$tool")
done
tools_depends=$(cd "$work" && dpkg-shlibdeps -O -l"$build/src/api/c" "${tools[@]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
(cd "$build" && cpack -G DEB -B "$out/cpack" -D CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS=OFF \
    -D "CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS=$tools_depends" >/dev/null)
mv "$out"/cpack/*.deb "$out/"

# The i386 JNI package: dpkg-shlibdeps reads the dependencies from the
# shlibs and symbols files of the cross compiler's i386 runtime, whose
# packages stand for libc6, libgcc-s1 and libstdc++6 of i386.
jni32=$build/src/api/java/i386/libvelaecrjni.so
depends=$(cd "$work" && DEB_HOST_ARCH=i386 DEB_HOST_MULTIARCH=i386-linux-gnu DEB_HOST_GNU_TYPE=i686-linux-gnu \
    dpkg-shlibdeps -O --ignore-missing-info -l/usr/i686-linux-gnu/lib "$jni32" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p' | sed 's/:i386//g; s/-i386-cross//g')
(cd "$build" && cpack -G DEB -B "$out/cpack32" -D CPACK_COMPONENTS_ALL=jni32 \
    -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE=i386 -D CPACK_DEBIAN_JNI32_PACKAGE_SHLIBDEPS=OFF \
    -D "CPACK_DEBIAN_JNI32_PACKAGE_DEPENDS=$depends" >/dev/null)
mv "$out"/cpack32/*.deb "$out/"
rm -rf "$out/cpack" "$out/cpack32"

# The libraries' packages of different architectures install side by side
# (a 32-bit JVM on a 64-bit till): CPack has no field for that, so it is
# added to the built packages.
mark_multiarch_same() {
    local deb=$1 tree=$out/tree
    rm -rf "$tree"
    dpkg-deb -R "$deb" "$tree"
    sed -i '/^Architecture:/a Multi-Arch: same' "$tree/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz -b "$tree" "$deb" >/dev/null
    rm -rf "$tree"
}
for deb in "$out"/libvelaecr1_*.deb "$out"/libvelaecr-jni_*.deb; do
    mark_multiarch_same "$deb"
done
ls "$out"/*.deb
