#!/usr/bin/env bash
# Builds vorn and runs the example input examples/water.inp; the log is written
# beside it (examples/water_<n>.log). Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build vorn
cd examples
../build/vorn water.inp
log=$(ls -t water_*.log | head -n 1)
echo "--- $log"
cat "$log"
