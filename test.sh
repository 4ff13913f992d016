#!/usr/bin/env bash
# Builds vorn and runs every test: a Release tree (-O2, with the benchmarks built
# so that they keep compiling), a sanitizer tree (AddressSanitizer and
# UndefinedBehaviorSanitizer, LeakSanitizer included), a clang Release tree whose
# vorn runs the end-to-end cases, and the clang fuzzing tree, whose harnesses each
# run a fixed number of inputs. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps

jobs=$(nproc)
# The time of each stage, for the CI budget.
stage_start=$SECONDS
stage() { echo "test.sh: $1 took $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON
ninja -C build
(cd build && ctest -j"$jobs" --output-on-failure)
stage "Release build and tests"

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
ninja -C build-san
(cd build-san && ctest -j"$jobs" --output-on-failure)
stage "sanitizer build and tests"

# clang may schedule floating-point operations differently from g++: the traps must
# still never fire on input that the checks accept. Only vorn is built here: the
# end-to-end cases need nothing else.
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build-clang vorn
(cd build-clang && ctest -j"$jobs" --output-on-failure -R '^e2e\.')
stage "clang build and end-to-end cases"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON
ninja -C build-fuzz
FUZZ_BUILD=build-fuzz FUZZ_OUT=build-fuzz/fuzz/ci fuzz/run.sh --runs 1000
stage "fuzzing build and runs"
