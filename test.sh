#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the engine's tests
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

dvx_install_packages

jobs=$(nproc)
dvx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

dvx_build build-asan -DCMAKE_BUILD_TYPE=Debug -DDVX_SANITIZE=ON -DDVX_BUILD_UI=OFF -DDVX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L engine --output-on-failure -j "$jobs"
