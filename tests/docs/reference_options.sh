#!/usr/bin/env bash
# Every option that vorn, curvista and pairview list in their help text has a row in
# the program's section of docs/reference.md: the options are read from the programs'
# own --help output, so a new option fails this check until the reference describes it.
# Usage: reference_options.sh REFERENCE 'SECTION=PROGRAM'...
#   SECTION is the text of the level-2 heading ("## SECTION") that holds the options.
set -u
ref=$1
shift
[ -r "$ref" ] || { echo "cannot read $ref"; exit 1; }
missing=0
for pair in "$@"; do
  section=${pair%%=*}
  prog=${pair#*=}
  help=$("$prog" --help 2>&1) || { echo "$prog --help failed"; exit 1; }
  # Long options (--name), and the short ones (-x) that open an option line.
  opts=$( { grep -oE -- '--[A-Za-z0-9][A-Za-z0-9_-]*' <<<"$help";
            grep -oE -- '^ +-[A-Za-z?][ ,]' <<<"$help" | tr -d ' ,'; } | sort -u)
  [ -n "$opts" ] || { echo "$prog --help lists no options"; exit 1; }
  # The table rows of the section.
  rows=$(awk -v h="## $section" '/^## /{on = ($0 == h)} on && /^\|/' "$ref")
  [ -n "$rows" ] || { echo "no tables under '## $section' in $ref"; exit 1; }
  for opt in $opts; do
    # A row whose first cell holds the option as a code span (`--png`,
    # `--png=filename`, `-v`) and whose other cells say something.
    pat=$(sed 's/[?]/[?]/' <<<"$opt")
    if ! grep -qE -- "^\| *[^|]*\`$pat([= ][^\`]*)?\`[^|]*\|.*[A-Za-z]" <<<"$rows"; then
      echo "$(basename "$prog"): option $opt has no row under '## $section'"
      missing=1
    fi
  done
done
exit $missing
