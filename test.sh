#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; builds the Debian packages,
# checks, installs, runs and removes them (scripts/package-check.sh); then builds the engine's
# tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again; runs every fuzz
# target for a short while (clang, libFuzzer); and runs the threaded tests under ThreadSanitizer.
# Each stage prints its time at its end (scripts/stages.sh).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
source scripts/stages.sh

dvx_stage packages
dvx_install_packages

# The tests talk to servers on loopback: a proxy the machine sets for its package archive must not
# carry them, while the package steps may still use it.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

jobs=$(nproc)
dvx_stage build
dvx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
dvx_stage test
ctest --test-dir build --output-on-failure -j "$jobs"

dvx_stage package
scripts/package-check.sh build

dvx_stage asan-build
dvx_build build-asan -DCMAKE_BUILD_TYPE=Debug -DDVX_SANITIZE=ON -DDVX_BUILD_UI=OFF -DDVX_BUILD_BENCH=OFF
dvx_stage asan-test
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L engine --output-on-failure -j "$jobs"

dvx_stage fuzz-build
# Only the fuzz programs and what they link; new inputs they find stay in build-fuzz.
dvx_configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDVX_FUZZ=ON -DDVX_BUILD_TESTS=OFF -DDVX_BUILD_UI=OFF -DDVX_BUILD_BENCH=OFF
cmake --build build-fuzz --target dvx_fuzzers
dvx_stage fuzz-run
tests/fuzz/run.sh build-fuzz "${DVX_FUZZ_SECONDS:-20}"

dvx_stage tsan-build
# Only the tests labelled "threads" and what they link.
dvx_configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVX_TSAN=ON -DDVX_BUILD_UI=OFF -DDVX_BUILD_BENCH=OFF
mapfile -t thread_tests < <(ctest --test-dir build-tsan -L threads -N | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build build-tsan --target "${thread_tests[@]}"
dvx_stage tsan-test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs"
