#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# the same suite under AddressSanitizer + UBSan, with clang and without the
# SIMD paths, and a bounded fuzz run.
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

# The same suite from two other builds that must stay warning-free: clang, and
# the plain paths that targets without SSE2 take.
echo "== clang build"
CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_WERROR=ON -DTORVANE_BENCH=OFF
cmake --build build/clang -j "$jobs"
ctest --test-dir build/clang --output-on-failure -j "$jobs"

echo "== plain build (no SIMD paths)"
cmake -S . -B build/nosimd -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_WERROR=ON -DTORVANE_BENCH=OFF -DTORVANE_SIMD=OFF
cmake --build build/nosimd -j "$jobs"
ctest --test-dir build/nosimd --output-on-failure -j "$jobs"

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzzing the readers (PLY 60 s, OBJ, OFF, STL and through a pipe 20 s each)"
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_FUZZ=ON \
    -DTORVANE_BENCH=OFF -DTORVANE_TESTS=ON
  cmake --build build/fuzz -j "$jobs" --target fuzz_readply fuzz_readobj fuzz_readoff fuzz_readstl fuzz_readpipe
  ctest --test-dir build/fuzz --output-on-failure -L fuzz
fi
