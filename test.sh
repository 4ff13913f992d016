#!/usr/bin/env bash
# Builds vorn and runs every test, in three build trees:
# - build: the Release tree (-O2, with the benchmarks built so that they keep
#   compiling): every unit test and end-to-end case;
# - build-fuzz: the clang tree, with AddressSanitizer, UndefinedBehaviorSanitizer and
#   libFuzzer's coverage. Its vorn runs the end-to-end cases (clang may schedule
#   floating-point operations differently from g++: the traps must still never fire
#   on input that the checks accept), and every fuzzing harness runs a fixed number
#   of inputs from its seeds;
# - build-san: the g++ sanitizer tree (AddressSanitizer and UndefinedBehaviorSanitizer,
#   LeakSanitizer included): every unit test and end-to-end case, and the replay of
#   every harness's seeds and of the fuzzing run's new inputs through the same entry
#   points (g++ may trap where clang does not).
# Installs missing Debian packages first, and prints the time of each stage and of
# the whole run (CI's budget).
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps

jobs=$(nproc)
start=$SECONDS
stage_start=$SECONDS
stage() { echo "test.sh: $1 took $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON
ninja -C build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure)
stage "Release build and tests"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON
ninja -C build-fuzz -j"$jobs"
(cd build-fuzz && ctest -j"$jobs" --output-on-failure -R '^e2e\.')
stage "clang build and end-to-end cases"
FUZZ_BUILD=build-fuzz FUZZ_OUT=build-fuzz/fuzz/ci FUZZ_JOBS=$jobs fuzz/run.sh --runs 1000
stage "fuzzing runs"

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON \
      -DVORN_FUZZ_CORPUS="$PWD/build-fuzz/fuzz/ci/corpus"
ninja -C build-san -j"$jobs"
(cd build-san && ctest -j"$jobs" --output-on-failure)
stage "sanitizer build, tests and replay of the fuzzing inputs"
echo "test.sh: the whole run took $((SECONDS - start)) s"
