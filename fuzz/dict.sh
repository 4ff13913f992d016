#!/usr/bin/env bash
# The dictionary of the input language for the fuzzer: the command words of the
# command table, the BASE keywords, and the first words and tags of every line of
# the end-to-end inputs (field keywords, formats, modes), the block names of the
# outside programs' files that the readers look for, and the marks that the readers
# of Monte-Carlo log sections and trajectory comment lines look for; then the numbers
# at the edges of what the readers accept (zero of either sign, subnormals, the largest
# doubles and the smallest whose square overflows, NaN and infinity, the bounds of 32-
# and 64-bit integers), as text from extremes.inc and, for the readers of raw doubles,
# as bytes (a signalling NaN among them). A CFOURFJA64
# field stores a double as two 32-bit words, low word first: its entries are such pairs.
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
sed -n 's/^\("[^"]*"\),$/\1/p' "$root/fuzz/extremes.inc" >>"$out"
cat >>"$out" <<'EOF'
"1 2146435072"
"0 2146959360"
"0 2146435072"
"0 -1048576"
"1 0"
"\x00\x00\x00\x00\x00\x00\x00\x80"
"\x01\x00\x00\x00\x00\x00\x00\x00"
"\x00\x00\x00\x00\x00\x00\x10\x00"
"\xff\xff\xff\xff\xff\xff\xef\x7f"
"\x00\x00\x00\x00\x00\x00\xf0\x7f"
"\x00\x00\x00\x00\x00\x00\xf0\xff"
"\x00\x00\x00\x00\x00\x00\xf8\x7f"
"\x01\x00\x00\x00\x00\x00\xf0\x7f"
"\x00\x00\x00\x80"
"\xff\xff\xff\x7f"
EOF
