#!/usr/bin/env bash
# The dictionary of the input language for the fuzzer: the command words of the
# command table, the BASE keywords, and the first words and tags of every line of
# the end-to-end inputs (field keywords, formats, modes), the block names of the
# outside programs' files that the readers look for, and the marks that the readers
# of Monte-Carlo log sections and trajectory comment lines look for.
# Usage: dict.sh SOURCE_ROOT OUT_FILE
set -euo pipefail
root=$1
out=$2
{
    sed -nE 's/^ *\{"([A-Za-z0-9_]+)", [A-Za-z]+, Result::.*/\1/p' "$root/run/commands.cpp"
    sed -nE 's/.*Key\("([A-Za-z0-9_]+)".*/\1/p' "$root/run/basekeys.cpp"
    cat "$root"/tests/e2e/*/input.inp | tr -d '\r' | awk '
        { for (i = 1; i <= NF && i <= 3; i++) if ($i ~ /^[A-Za-z<\/][A-Za-z0-9_<>\/=-]*$/) print $i }
        { for (i = 1; i <= NF; i++) if ($i ~ /^[A-Za-z][A-Za-z0-9_]*=/) { sub(/=.*/, "=", $i); print $i } }'
    printf '%s\n' '$hessian' '$normal_modes' D2EZORDR NORMCORD NImag= 'Cubic[i][j][k]'
    printf '%s\n' 'Using MCRandDataSeed:' 'Using MCRandParamsSeed:' 'Collecting statistics for' \
        '>>> Intermediate Results >>>' '<<< End of Intermediate Results <<<' 'Results >>>' Niter X2=
} | awk 'length($0) > 1' | sort -u | sed -E 's/(.*)/"\1"/' >"$out"
