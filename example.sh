#!/usr/bin/env bash
# Builds vorn and runs the example refinement examples/so2.inp (examples/water.inp
# is the smallest input); the log is written beside it (examples/so2_<n>.log).
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build vorn
cd examples
../build/vorn so2.inp
log=$(ls -t so2_*.log | head -n 1)
echo "--- $log"
cat "$log"
