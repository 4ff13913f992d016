#!/usr/bin/env bash
# Runs one end-to-end case through the real vorn binary and compares its log,
# standard output, standard error and exit status with the expected files.
# Usage: run_case.sh VORN CASE_DIR [THREADS]; with THREADS the case runs at -t THREADS
# instead of its own -t and the lines that tell the thread count are masked too. VORN
# and CASE_DIR may be relative to the folder the script is started in (a VORN without
# a slash is looked up in PATH, as the shell does).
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
# temporary copy of the folder; a symbolic link in the folder is copied as the file it
# points to, so that a case can run a file kept elsewhere in the tree as it is now
# (the cases of the examples in examples/).
#
# The script starts as few processes as it can (one perl masks and compares every
# file; diff runs only for a file that differs): the cases run by the hundred in
# each build tree, and starting processes was most of a case's time.
set -u
vorn=$1
# The case runs in another folder: a relative path to vorn is made absolute first.
case $vorn in
  /*) ;;
  */*) vorn=$PWD/$vorn ;;
esac
case_dir=$2
# Optional: a thread count that replaces the case's -t value; the lines that tell the
# thread count are then masked too, and the log must be the same as at the case's own.
threads=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -rL "$case_dir"/. "$work"/
cd "$work" || exit 2

args="-t 1 input.inp"
[ -f args ] && { IFS= read -r args <args || [ -n "$args" ]; }
if [ -n "$threads" ]; then
  case " $args " in
    *" -t "*) args=$(sed -E "s/(^| )-t [^ ]+/\\1-t $threads/" <<<"$args") ;;
    *) args="-t $threads $args" ;;
  esac
fi
# shellcheck disable=SC2086
( exec -a vorn "$vorn" $args ) >actual.stdout 2>actual.stderr
status=$?

fail=0
expected_status=
IFS= read -r expected_status <expected.status
if [ "$status" != "$expected_status" ]; then
  echo "--- exit status $status, expected $expected_status"; fail=1
fi

# The pairs to compare: label, expected file, actual file.
pairs=()
[ -f expected.stdout ] && pairs+=(stdout expected.stdout actual.stdout)
[ -f expected.stderr ] && pairs+=(stderr expected.stderr actual.stderr)
if [ -f expected.log ]; then
  log=input_1.log
  [ -f logname ] && { IFS= read -r log <logname || [ -n "$log" ]; }
  if [ -f "$log" ]; then pairs+=(log expected.log "$log"); else echo "--- no log $log"; fail=1; fi
fi
if [ -f expected.files ]; then
  while IFS= read -r name || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    if [ -f "$name" ]; then pairs+=("$name" "expected.$name" "$name"); else echo "--- no file $name"; fail=1; fi
  done <expected.files
fi

# Masks both files of each pair and prints the number of every pair that differs,
# with the masked texts in masked.<n>.expected and masked.<n>.actual, then "end".
mask_compare() {
  MASK_THREADS=$threads perl -e '
    sub slurp { my ($f) = @_; local $/; open(my $h, "<", $f) or return ""; my $t = <$h>; close $h; $t }
    sub mask {
      my ($t) = @_;
      $t =~ s/ \n Warning, your VORN version is probably outdated!\n\n//;
      $t =~ s/^( Started on ).*/$1<time>/mg;
      $t =~ s/^( PID=)[0-9]+/$1<pid>/mg;
      $t =~ s/^ (Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) .*[0-9]{4}$/ <time>/mg;
      $t =~ s/^( Total CPU time: )[0-9.]+/$1<cpu>/mg;
      $t =~ s/^ Average CPU usage: .*(\n|\z)//mg;
      $t =~ s/^( Total real time: ).*/$1<real>/mg;
      $t =~ s/^( *[0-9]+ X\^2=.* )[0-9]+ sec$/$1<sec> sec/mg;
      if ($ENV{MASK_THREADS} ne "") {
        $t =~ s/^ SMP mode turned on\.\n\n//mg;
        $t =~ s/^ *Switching SMP mode off\.\n//mg;
        $t =~ s/^( *Maximal number of threads \()[0-9]+(\) is limited)/$1<threads>$2/mg;
      }
      $t
    }
    for (my $n = 0; 3 * $n + 2 < @ARGV; $n++) {
      my ($e, $a) = (mask(slurp($ARGV[3 * $n + 1])), mask(slurp($ARGV[3 * $n + 2])));
      next if $e eq $a;
      for (["expected", $e], ["actual", $a]) {
        open(my $h, ">", "masked.$n.$_->[0]") or die; print $h $_->[1]; close $h;
      }
      print "$n\n";
    }
    print "end\n";' -- "$@"
}

if [ ${#pairs[@]} -gt 0 ]; then
  compared=0
  while read -r n; do
    [ "$n" != end ] || { compared=1; continue; }
    label=${pairs[$((3 * n))]}
    echo "--- $label differs:"
    diff -u --label "${pairs[$((3 * n + 1))]}" --label "${pairs[$((3 * n + 2))]}" \
      "masked.$n.expected" "masked.$n.actual"
    fail=1
  done < <(mask_compare "${pairs[@]}")
  [ $compared = 1 ] || { echo "--- the comparison failed"; fail=1; }
fi
exit $fail
