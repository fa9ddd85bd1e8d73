#!/usr/bin/env bash
# Builds programs the way a user of the installed library does, and has each
# pay 1.00 by card against the emulated terminal installed with them:
#   - a C program compiled with `pkg-config --cflags --libs velaecr`
#     (prefix redefined to where the files are);
#   - a CMake project with find_package(velaecr 1.5) and velaecr::velaecr;
#   - a Java program that loads the binding with System.loadLibrary, with
#     the installed JNI folder on java.library.path (when installed).
#   - with --subdirectory, also a project that builds the source tree
#     through add_subdirectory with none of its options set.
# Usage: scripts/check-consumers.sh PREFIX WORK [--subdirectory]
#   PREFIX  the installation prefix (e.g. /usr inside an unpacked root)
#   WORK    a scratch folder for the consumer builds
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
subdirectory=${3:-}

pc_file=$(find "$prefix" -name velaecr.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc_file" ] || { echo "no velaecr.pc under $prefix" >&2; exit 1; }
pc_dir=$(dirname "$pc_file")
libdir=$(dirname "$pc_dir")
terminal=$prefix/bin/vela-terminal
[ -x "$terminal" ] || { echo "no vela-terminal in $prefix/bin" >&2; exit 1; }

# pay NAME COMMAND...: runs COMMAND ADDRESS PORT against a fresh emulated
# terminal and checks that the purchase was approved.
pay() {
    local name=$1 port= line= output status
    shift
    exec {terminal_out}< <(exec "$terminal" --tcp --quiet)
    local terminal_pid=$!
    if read -r -t 10 -u "$terminal_out" line; then
        port=${line##*:}
    fi
    set +e
    output=$(LD_LIBRARY_PATH=$libdir timeout 120 "$@" 127.0.0.1 "$port" 2>&1)
    status=$?
    set -e
    kill "$terminal_pid" 2>/dev/null || true
    exec {terminal_out}<&-
    if [ -z "$port" ] || [ "$status" -ne 0 ] || ! grep -q "purchase approved" <<<"$output"; then
        echo "$output" >&2
        echo "== consumer $name: FAILED (status $status, terminal port '${port}')" >&2
        exit 1
    fi
    echo "== consumer $name: paid"
}

echo "== consumer pkg-config ($pc_file)"
read -r -a flags < <(PKG_CONFIG_PATH=$pc_dir pkg-config --define-variable=prefix="$prefix" \
    --cflags --libs velaecr)
mkdir -p "$work/pkg-config"
cc -std=c99 -D_POSIX_C_SOURCE=200112L -Wall -Werror "$root/examples/purchase_tcp.c" \
    "$root/examples/purchase.c" "${flags[@]}" -o "$work/pkg-config/purchase_tcp"
pay pkg-config "$work/pkg-config/purchase_tcp"

echo "== consumer find_package"
cmake -S "$root/tests/consumer/cmake-package" -B "$work/cmake-package" -G Ninja \
    -Dvelaecr_DIR="$libdir/cmake/velaecr" -DVELA_EXAMPLES="$root/examples" >/dev/null
cmake --build "$work/cmake-package" >/dev/null
pay find_package "$work/cmake-package/pos"

jar=$prefix/share/java/velaecr.jar
if [ -e "$jar" ]; then
    echo "== consumer Java"
    mkdir -p "$work/java"
    javac -d "$work/java" -cp "$jar" "$root/tests/consumer/java/LoadLibraryPurchase.java"
    # A program that pays prints "purchase approved" like the C example.
    pay java java -Djava.library.path="$libdir/jni" -cp "$jar:$work/java" LoadLibraryPurchase
fi

if [ "$subdirectory" = --subdirectory ]; then
    echo "== consumer add_subdirectory"
    cmake -S "$root/tests/consumer/subdirectory" -B "$work/subdirectory" -G Ninja \
        -DVELA_SOURCE="$root" >/dev/null
    cmake --build "$work/subdirectory" -j "${VELA_JOBS:-$(nproc)}" --target pos >/dev/null
    pay add_subdirectory "$work/subdirectory/pos"
fi
