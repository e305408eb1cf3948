#!/usr/bin/env bash
# Installs what is missing, then builds every deliverable (and the benchmarks) in Release into build/.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAZO_BUILD_BENCH=ON
cmake --build build
