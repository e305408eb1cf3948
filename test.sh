#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-test/ and runs them; then builds the threaded tests with clang under ThreadSanitizer
# (build-tsan/) and runs them.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh build test

jobs=$(nproc)
# Tests build at -O1 with line tables only: half the compile time of -O2 -g, and sanitizer
# reports still name the file and line.
light_flags="-O1 -g1 -DNDEBUG"
# Some kernels randomise the address space more than the sanitizers' shadow maps allow.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  no_aslr=(setarch "$(uname -m)" -R)
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$light_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$light_flags" \
  -DDAZO_SANITIZE=address -DDAZO_BUILD_TESTS=ON
cmake --build build-test --target dazo_tests
(cd build-test && "${no_aslr[@]}" ctest --output-on-failure -j"$jobs" --timeout 1200)

# The ThreadSanitizer build compiles with clang, the tests above with GCC: every library is built
# by both compilers, so code that only one of them takes fails here. A build-tsan/ that an earlier
# version of this script configured with GCC is set up afresh (CMake drops the other settings
# when the compiler of a configured folder changes).
if [ -f build-tsan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-tsan/CMakeCache.txt; then
  rm -rf build-tsan
fi
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$light_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$light_flags" \
  -DDAZO_SANITIZE=thread -DDAZO_BUILD_TESTS=ON
cmake --build build-tsan --target dazo_threaded_tests
(cd build-tsan && "${no_aslr[@]}" ctest --output-on-failure -j"$jobs" --timeout 1200)
