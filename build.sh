#!/usr/bin/env bash
# Installs what is missing and builds every program and library of the system.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZQ_TESTS=OFF
cmake --build build -j "$(nproc)"
