#!/usr/bin/env bash
# Seeds of one harness from the end-to-end inputs, one file per field (or per whole
# input), named after the case and the field.
# Usage: seeds.sh E2E_DIR OUT_DIR PATTERN...
#   INPUT       every input whole
#   LINES       every input in pieces of 8 lines (for harnesses that read each line
#               on its own: small inputs are many more a second)
#   MOLECULE    the field of every molecule that a "molecules" line of BASE names
#   WORDS       the field (two tags) or the file (one name) that a command line
#               beginning with these words reads; * stands for any one word
#   DATA:PATH   the outside file PATH below tests/data, whole
#   LOG:TEXT    the expected log of every case whose log holds TEXT
#   DROP:WORD   no line that begins with WORD in any seed (a BASE field without its
#               molecules, so that the job after it reaches the molecule the harness has)
# Seeds kept beside this script in seeds/<harness>/ are added as they are.
set -euo pipefail
e2e=$1
out=$2
shift 2
rm -rf "$out"
mkdir -p "$out"
extra="$(dirname "$0")/seeds/$(basename "$out")"
[ -d "$extra" ] && cp "$extra"/* "$out"/ 2>/dev/null || true

# The lines strictly between the first line that is the opening tag and the next
# line that begins with the closing tag.
field() {  # file open close
    awk -v o="$2" -v c="$3" '
        on && index($0, c) == 1 { exit }
        on { print; next }
        { t = $0; sub(/[ \t\r]+$/, "", t); if (t == o) on = 1 }' "$1"
}

for pattern in "$@"; do
    if [[ $pattern == DATA:* ]]; then
        cp "$e2e/../data/${pattern#DATA:}" "$out/$(basename "${pattern#DATA:}")"
    fi
done

# Whole inputs that take many seconds even alone in the fuzzing build (nested
# refinements: 32 s and 7 s there): as seeds they would end the interpreter
# harness's run by the limit on one input's time before it fuzzed anything.
heavy=" optalpha_so2_regprm rdf_cs2_deviations "

for input in "$e2e"/*/input.inp; do
    dir=$(dirname "$input")
    case=$(basename "$dir")
    for pattern in "$@"; do
        if [ "$pattern" = INPUT ]; then
            [[ $heavy == *" $case "* ]] || cp "$input" "$out/$case"
            continue
        fi
        if [ "$pattern" = LINES ]; then
            split -l 8 -d -a 3 "$input" "$out/$case-"
            continue
        fi
        [[ $pattern != DATA:* && $pattern != DROP:* ]] || continue
        if [[ $pattern == LOG:* ]]; then
            if [ -f "$dir/expected.log" ] && grep -qF -- "${pattern#LOG:}" "$dir/expected.log"; then
                cp "$dir/expected.log" "$out/$case.log"
            fi
            continue
        fi
        if [ "$pattern" = MOLECULE ]; then
            for name in $(awk '$1 == "molecules" { for (i = 2; i <= NF; i++) print $i }' "$input" \
                          | tr ',' ' '); do
                field "$input" "<$name>" "</$name>" >"$out/$case-$name"
            done
            continue
        fi
        # Command lines matching the pattern, then the words after it.
        read -r -a want <<<"$pattern"
        n=0
        while read -r -a words; do
            [ ${#words[@]} -gt ${#want[@]} ] || continue
            ok=1
            for i in "${!want[@]}"; do
                [ "${want[$i]}" = "*" ] || [ "${want[$i]}" = "${words[$i]}" ] || { ok=0; break; }
            done
            [ $ok = 1 ] || continue
            first=${words[${#want[@]}]}
            second=${words[${#want[@]}+1]:-}
            n=$((n + 1))
            if [[ $first == \<* && $second == \</* ]]; then
                field "$input" "$first" "$second" >"$out/$case-$n"
            elif [ -f "$dir/$first" ]; then
                cp "$dir/$first" "$out/$case-$n"
            fi
        done <"$input"
    done
done
for pattern in "$@"; do
    if [[ $pattern == DROP:* ]]; then
        word=${pattern#DROP:}
        find "$out" -type f -exec sed -i -E "/^[[:space:]]*${word}([[:space:]]|$)/d" {} +
    fi
done
# Empty seeds teach nothing.
find "$out" -type f -empty -delete
