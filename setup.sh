#!/usr/bin/env bash
# Installs what is missing, then builds every deliverable (and the benchmarks) in Release into build/.
# With --prefix DIR it then installs the libraries, their headers and pkg-config files and the
# conversion program under DIR (as `cmake --install build --prefix DIR` does).
set -euo pipefail
cd "$(dirname "$0")"
prefix=""
case "${1:-}" in
  "") ;;
  --prefix) prefix=${2:?"--prefix needs a folder"} ;;
  --prefix=*) prefix=${1#--prefix=} ;;
  *) echo "usage: $0 [--prefix DIR]" >&2; exit 2 ;;
esac
tools/install_deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAZO_BUILD_BENCH=ON
cmake --build build
if [ -n "$prefix" ]; then
  cmake --install build --prefix "$prefix"
fi
