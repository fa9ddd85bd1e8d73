#!/usr/bin/env bash
# Installs a build into a scratch prefix (BUILD/install-check/prefix) and
# checks it as its users would: scripts/check-consumers.sh with the
# add_subdirectory consumer.
# Usage: scripts/check-install.sh BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
check=$build/install-check
rm -rf "$check"
echo "== install into $check/prefix"
cmake --install "$build" --prefix "$check/prefix" >/dev/null
"$root/scripts/check-consumers.sh" "$check/prefix" "$check/work" --subdirectory
