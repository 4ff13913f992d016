#!/usr/bin/env bash
# Builds vorn and its plot tools Curvista and Pairview (build/vorn,
# build/tools/curvista/curvista, build/tools/pairview/pairview) and runs the example
# refinement examples/so2.inp; its log is written beside it as examples/so2.log (an
# older one is removed first: a log is appended to) and printed. Installs missing
# Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build vorn curvista pairview
cd examples
rm -f so2.log
../build/vorn so2.inp so2.log
echo "--- examples/so2.log"
cat so2.log
