#!/usr/bin/env bash
# Installs what is missing, builds the viewer and opens a sample mesh (or the file given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target torvane
exec build/release/app/torvane "${1:-examples/cube.ply}"
