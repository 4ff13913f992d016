#!/usr/bin/env bash
# Builds vorn and its plot tools Curvista and Pairview (build/vorn,
# build/tools/curvista/curvista, build/tools/pairview/pairview) and runs the example
# refinement examples/so2.inp; its log is written beside it as examples/so2.log and
# printed. vorn empties a log named on its command line before it writes it, so each
# run of this script replaces the so2.log of the one before. Installs missing Debian
# packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build vorn curvista pairview
cd examples
../build/vorn so2.inp so2.log
echo "--- examples/so2.log"
cat so2.log
