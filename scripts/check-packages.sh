#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them:
#   - lintian reports no error;
#   - each package with a program or library depends on exactly the
#     packages that hold the libraries its files need (readelf -d NEEDED),
#     and recommends libudev1 where the library loads it;
#   - its programs and libraries are stripped and hardened (read-only
#     relocations bound at load time, stack protector);
#   - unpacked into a scratch root (dpkg-deb -x), the packages pass the
#     consumer builds of scripts/check-consumers.sh.
# Usage: scripts/check-packages.sh [BUILD]   (default build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
"$root/scripts/package.sh" "$build"
build=$(cd "$build" && pwd)
out=$build/packages
check=$build/package-check
rm -rf "$check"
mkdir -p "$check"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$out"/*.deb

# The package holding a shared library by its soname: for the host from the
# dpkg database, for i386 from the shlibs files of the cross libraries.
owner_amd64() {
    local path owners
    # The library of this project: its own package, not installed here.
    case $1 in libvelaecr.so.*) echo libvelaecr1; return ;; esac
    path=$(ldconfig -p | awk -v so="$1" '$1 == so && /x86-64/ && !found { print $NF; found = 1 }')
    owners=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path")
    sed -n '1s/:.*//p' <<<"$owners"
}
owner_i386() {
    local name=${1%%.so*} version=${1##*.so.}
    cat /var/lib/dpkg/info/*-i386-cross.shlibs |
        awk -v n="$name" -v v="$version" '$1 == n && $2 == v && !found { sub(/:i386/, "", $3); print $3; found = 1 }'
}

check_hardened() {
    local f=$1 name=${1#"$check"/} headers dynamic symbols
    # Captured first: grep -q ending a pipe early would fail it (pipefail).
    headers=$(readelf -lW -SW "$f")
    dynamic=$(readelf -d "$f")
    symbols=$(nm -D "$f")
    grep -q GNU_RELRO <<<"$headers" || { echo "$name: no RELRO" >&2; exit 1; }
    grep -q BIND_NOW <<<"$dynamic" || { echo "$name: not bound at load" >&2; exit 1; }
    grep -q __stack_chk_fail <<<"$symbols" || { echo "$name: no stack protector" >&2; exit 1; }
    if grep -q ' \.symtab ' <<<"$headers"; then
        echo "$name: not stripped" >&2
        exit 1
    fi
}

# check_depends DEB: the Depends field names the owners of all NEEDED
# libraries of its ELF files, and nothing else.
check_depends() {
    local deb=$1 arch files needed expected actual
    arch=$(dpkg-deb -f "$deb" Architecture)
    local unpacked=$check/unpack-$(basename "$deb" .deb)
    dpkg-deb -x "$deb" "$unpacked"
    mapfile -t files < <(find "$unpacked" -type f -exec sh -c \
        'head -c 4 "$1" | grep -q ELF && echo "$1"' _ {} \;)
    [ ${#files[@]} -gt 0 ] || return 0
    for f in "${files[@]}"; do
        check_hardened "$f"
    done
    needed=$(for f in "${files[@]}"; do
        readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
    done | sort -u)
    expected=$(for so in $needed; do
        if [ "$arch" = i386 ]; then owner_i386 "$so"; else owner_amd64 "$so"; fi
    done | sort -u)
    actual=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sort -u)
    echo "$(basename "$deb"): NEEDED $(echo $needed)"
    echo "    Depends: $(dpkg-deb -f "$deb" Depends)"
    if [ "$expected" != "$actual" ]; then
        echo "Depends of $(basename "$deb") differs from what its files need:" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        exit 1
    fi
}

echo "== dependencies"
for deb in "$out"/*.deb; do
    check_depends "$deb"
done
for deb in "$out"/libvelaecr1_*.deb "$out"/libvelaecr-jni_*.deb; do
    if [ "$(dpkg-deb -f "$deb" Recommends)" != libudev1 ]; then
        echo "$(basename "$deb") does not recommend libudev1" >&2
        exit 1
    fi
done

echo "== consumers of the unpacked packages"
for deb in "$out"/*_"$(dpkg --print-architecture)".deb "$out"/*_all.deb; do
    dpkg-deb -x "$deb" "$check/root"
done
"$root/scripts/check-consumers.sh" "$check/root/usr" "$check/work"
