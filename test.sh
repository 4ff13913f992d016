#!/usr/bin/env bash
# Builds vorn and runs every test: a Release tree (-O2, with the benchmarks built
# so that they keep compiling) and a sanitizer tree (AddressSanitizer and
# UndefinedBehaviorSanitizer, LeakSanitizer included). Installs missing Debian
# packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON
ninja -C build
(cd build && ctest -j"$jobs" --output-on-failure)

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
ninja -C build-san
(cd build-san && ctest -j"$jobs" --output-on-failure)
