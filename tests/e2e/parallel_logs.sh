#!/usr/bin/env bash
# Runs of one input started together: each gets a log of its own, <input>_<n>.log
# with n = 1..RUNS, and each log holds one banner, the one of its own run.
# Usage: parallel_logs.sh VORN [RUNS [ROUNDS]]  (default 16 runs, 3 rounds)
#
# The input is a FIFO, so that the runs look for a free log name at one moment: each
# run's test of its input waits in the open until a writer comes, and the script's
# open of the FIFO releases all the waiting runs at once. The runs then read their
# input through the FIFO; the script closes it, and each run ends at the end of an
# empty input, with status 0. With names taken by a test and a later open, 16 runs
# released together shared a log in 19 rounds of 20; each round starts afresh.
set -u
vorn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
runs=${2:-16}
rounds=${3:-3}
top=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&-
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$top"
}
trap cleanup EXIT

# Whether the process still runs: bash reaps an ended child at once (keeping its
# status for wait), and a child that is not reaped yet is a zombie.
running() {
  local stat=
  read -r stat 2>/dev/null <"/proc/$1/stat"
  stat=${stat##*) }
  [ -n "$stat" ] && [ "${stat%% *}" != Z ]
}

# One round in the folder $1: prints what is wrong, returns 1 then.
round() {
  cd "$1" || return 2
  mkfifo run.inp || return 2
  pids=()
  local i p
  for i in $(seq "$runs"); do
    ( exec -a vorn "$vorn" -t 1 run.inp >"out.$i" 2>"err.$i" ) &
    pids+=($!)
  done

  # Every run waiting in the open of its input (the kernel's wait for a FIFO's other
  # end); where the kernel does not show that, the runs have had 5 seconds to get there.
  local waiting wchan
  for _ in $(seq 100); do
    waiting=0
    for p in "${pids[@]}"; do
      wchan=
      read -r wchan 2>/dev/null <"/proc/$p/wchan"
      { [ "$wchan" = wait_for_partner ] || ! running "$p"; } && waiting=$((waiting + 1))
    done
    [ "$waiting" = "$runs" ] && break
    sleep 0.05
  done

  # Release them all; then close the FIFO again and again, until every run has read
  # the end of its input (a run that opens the FIFO after a close waits for the next
  # open). At most 30 seconds.
  exec 3<>run.inp
  sleep 0.2
  exec 3>&-
  local alive
  for _ in $(seq 150); do
    alive=0
    for p in "${pids[@]}"; do running "$p" && alive=$((alive + 1)); done
    [ "$alive" = 0 ] && break
    exec 3<>run.inp
    sleep 0.1
    exec 3>&-
    sleep 0.1
  done

  local fail=0
  for i in $(seq "$runs"); do
    p=${pids[$((i - 1))]}
    if ! wait "$p"; then echo "--- run $i (pid $p) did not end with status 0:"; cat "err.$i"; fail=1; fi
  done
  pids=()

  local names want
  names=$(ls run_*.log 2>/dev/null | sort -V | tr '\n' ' ')
  want=$(for i in $(seq "$runs"); do printf 'run_%d.log ' "$i"; done)
  if [ "$names" != "$want" ]; then
    echo "--- logs written: $names"
    echo "--- expected:     $want"
    fail=1
  fi
  local log banners pid q
  declare -A logged
  for log in run_*.log; do
    [ -f "$log" ] || continue
    banners=$(grep -c '^ VORN .* for BSD$' "$log")
    pid=$(sed -n 's/^ PID=\([0-9]*\)$/\1/p' "$log" | tr '\n' ' ')
    if [ "$banners" != 1 ]; then echo "--- $log holds $banners banners (PIDs $pid)"; fail=1; fi
    for q in $pid; do
      [ -n "${logged[$q]:-}" ] && { echo "--- the run of PID $q wrote into ${logged[$q]} and $log"; fail=1; }
      logged[$q]=$log
    done
  done
  return $fail
}

fail=0
for r in $(seq "$rounds"); do
  mkdir "$top/$r"
  round "$top/$r" || { echo "--- in round $r of $rounds"; fail=1; }
done
[ "$fail" = 0 ] && echo "$rounds rounds of $runs runs: one log each, one banner each"
exit $fail
