#!/usr/bin/env bash
# Runs one end-to-end case through the real vorn binary and compares its log,
# standard output, standard error and exit status with the expected files.
#
# A case is a folder holding input.inp (plus any data files it reads) and:
#   args             optional: the command line after the program name
#                    (default: -t 1 input.inp, so that the banner has no SMP line)
#   expected.status  the exit status
#   expected.log     optional: the log file, input_1.log or the name in the file logname
#   expected.stdout  optional: standard output
#   expected.stderr  optional: standard error
#   expected.files   optional: names of further files the run must have written, one a line;
#                    each is compared with expected.<name>
# Start and end times, the PID, CPU and real-time figures (the seconds of IMAGE INTSCAN's
# progress lines among them) and the outdated-version warning are masked before the
# comparison. The program runs as "vorn" in a fresh
# temporary copy of the folder.
set -u
vorn=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir"/. "$work"/
cd "$work" || exit 2

args="-t 1 input.inp"
[ -f args ] && args=$(head -n 1 args)
# shellcheck disable=SC2086
( exec -a vorn "$vorn" $args ) >actual.stdout 2>actual.stderr
status=$?

mask() {
  perl -0pe 's/ \n Warning, your VORN version is probably outdated!\n\n//' "$1" | sed -E \
    -e 's/^( Started on ).*/\1<time>/' \
    -e 's/^( PID=)[0-9]+/\1<pid>/' \
    -e 's/^ (Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) .*[0-9]{4}$/ <time>/' \
    -e 's/^( Total CPU time: )[0-9.]+/\1<cpu>/' \
    -e '/^ Average CPU usage: /d' \
    -e 's/^( Total real time: ).*/\1<real>/' \
    -e 's/^( *[0-9]+ X\^2=.* )[0-9]+ sec$/\1<sec> sec/'
}

fail=0
compare() {  # expected actual label
  if ! diff -u <(mask "$1") <(mask "$2") >diff.out; then
    echo "--- $3 differs:"; cat diff.out; fail=1
  fi
}

expected_status=$(cat expected.status)
if [ "$status" != "$expected_status" ]; then
  echo "--- exit status $status, expected $expected_status"; fail=1
fi
[ -f expected.stdout ] && compare expected.stdout actual.stdout stdout
[ -f expected.stderr ] && compare expected.stderr actual.stderr stderr
if [ -f expected.log ]; then
  log=input_1.log
  [ -f logname ] && log=$(head -n 1 logname)
  if [ -f "$log" ]; then compare expected.log "$log" log; else echo "--- no log $log"; fail=1; fi
fi
if [ -f expected.files ]; then
  while read -r name; do
    [ -n "$name" ] || continue
    if [ -f "$name" ]; then compare "expected.$name" "$name" "$name"; else echo "--- no file $name"; fail=1; fi
  done <expected.files
fi
exit $fail
