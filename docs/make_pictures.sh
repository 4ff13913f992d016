#!/usr/bin/env bash
# Makes the README's pictures docs/so2_fit.png and docs/so2_rdf.png with the
# README's own commands: the example refinement examples/so2.inp (log
# examples/so2.log), then Curvista and Pairview on its log in examples/. Needs the
# programs that ./example.sh builds; run from anywhere.
set -euo pipefail
cd "$(dirname "$0")/../examples"
../build/vorn so2.inp so2.log >/dev/null
../build/tools/curvista/curvista --data sms,tsms,dsms --png so2_fit.png so2.log >/dev/null
../build/tools/pairview/pairview --png so2_rdf.png so2.log >/dev/null
mv so2_fit.png so2_rdf.png ../docs/
echo "docs/so2_fit.png and docs/so2_rdf.png written"
