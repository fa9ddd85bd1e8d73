#!/bin/sh
# Runs a program in a private mount namespace in which every copy of the
# device-manager library (libudev) is covered by an empty file, so that
# loading it fails as on a system without it. Exits 77 (skipped) where mount
# namespaces are not available.
set -u
if ! unshare -m true 2>/dev/null; then
    echo "skipped: no private mount namespace here (needs root or user namespaces)"
    exit 77
fi
libraries=$(ldconfig -p | awk '/libudev\.so/ { print $NF }' | xargs -r readlink -f | sort -u)
if [ -z "$libraries" ]; then
    exec "$@" # nothing to hide
fi
exec unshare -m sh -c '
    for library in '"$(echo $libraries)"'; do
        mount --bind /dev/null "$library" || exit 1
    done
    exec "$@"' sh "$@"
