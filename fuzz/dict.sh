#!/usr/bin/env bash
# The dictionary of the input language for the fuzzer: the command words of the
# command table, the BASE keywords, and the first words and tags of every line of
# the end-to-end inputs (field keywords, formats, modes), the block names of the
# outside programs' files that the readers look for, and the marks that the readers
# of Monte-Carlo log sections and trajectory comment lines look for; then the numbers
# at the edges of what the readers accept (zero of either sign, subnormals, the largest
# doubles, NaN and infinity, the bounds of 32- and 64-bit integers), as text and, for
# the readers of raw doubles, as bytes (a signalling NaN among them). A CFOURFJA64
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
cat >>"$out" <<'EOF'
"0"
"-0"
"0.0"
"-0.0"
"4.9e-324"
"1.0e-310"
"2.2250738585072014e-308"
"1.0e-300"
"1.0e308"
"-1.0e308"
"1.7976931348623157e308"
"1.0e309"
"nan"
"-nan"
"NaN"
"inf"
"-inf"
"2147483647"
"2147483648"
"-2147483648"
"-2147483649"
"4294967295"
"4294967296"
"9223372036854775807"
"9223372036854775808"
"-9223372036854775808"
"18446744073709551616"
"9218868437227405313"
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
