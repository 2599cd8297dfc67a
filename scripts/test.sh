#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# the same suite under AddressSanitizer + UBSan, and a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

echo "== release build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UBSan build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON -DTORVANE_BENCH=OFF -DTORVANE_WERROR=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzzing the reader"
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_FUZZ=ON \
    -DTORVANE_BENCH=OFF -DTORVANE_TESTS=ON
  cmake --build build/fuzz -j "$jobs" --target fuzz_readply
  ctest --test-dir build/fuzz --output-on-failure -L fuzz
fi
