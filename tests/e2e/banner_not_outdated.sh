#!/usr/bin/env bash
# A fresh build is not "probably outdated": the banner's reference time is the date
# of the commit built, so a run within a year of that commit writes no
# outdated-version warning. (The end-to-end cases mask the warning, so that they
# pass on a checkout of any age; this check is the one that sees it.)
# Usage: banner_not_outdated.sh VORN SOURCE_DIR. Skipped (status 77) where
# SOURCE_DIR is no git work tree or its commit is more than a year old.
set -u
vorn=$1
src=$2
commit=$(git -C "$src" log -1 --format=%ct 2>/dev/null) || exit 77
[[ $commit =~ ^[0-9]+$ ]] || exit 77
(( $(date +%s) - commit <= 31536000 )) || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'STOP\n' >"$work/run.inp"
(cd "$work" && "$vorn" -t 1 run.inp run.log >/dev/null) || { echo "vorn failed"; exit 1; }
if grep -q 'probably outdated' "$work/run.log"; then
  echo "the log of a fresh build warns about an outdated version:"
  head -8 "$work/run.log"
  exit 1
fi
