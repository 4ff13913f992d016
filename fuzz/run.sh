#!/usr/bin/env bash
# Runs every fuzzing harness of a VORN_FUZZ build and prints, per harness, the
# executions, the crashes (crash, leak, timeout, out-of-memory or slow-input
# artifacts) and the coverage reached.
#
#   fuzz/run.sh SECONDS          a run of SECONDS in all (see below)
#   fuzz/run.sh --runs N         each harness for N executions after its seeds (CI)
#
# With SECONDS, no processor runs more than one harness at a time, so that the
# limit on one input's time measures the input, not the machine's load: the
# interpreter harness has one processor for all of SECONDS (in fork mode, so that
# it goes on after a fault), and the reader harnesses take turns on the rest, each
# until it has run FUZZ_RUNS inputs or used its share of the time left (the shares
# of those that stopped early go to those after them).
#
# Environment: FUZZ_BUILD (default build-fuzz) is the build tree; FUZZ_JOBS (default:
# the processors, with --runs 2) how many harnesses run side by side; FUZZ_RUNS
# (default 1000000) the executions after which a reader harness of a timed run
# stops; FUZZ_OUT (default $FUZZ_BUILD/fuzz/out) where corpora, artifacts and logs
# go; FUZZ_SEED (default 1) the random seed of --runs; FUZZ_TIMEOUT the seconds
# after which one input counts as a fault (default 10, with --runs 60). With SECONDS
# the corpora grow from run to run; --runs starts from the seeds alone with the
# fixed seed, never from an earlier run's corpus. Exit status 1 when any harness found a fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
fuzzdir=$build/fuzz
out=${FUZZ_OUT:-$fuzzdir/out}
# Absolute: a harness runs its inputs in a directory of its own, where a relative
# artifact path would put the crashing input.
out=$(realpath -m "$out")

usage() { echo "usage: $0 SECONDS | --runs N" >&2; exit 2; }
[ $# -ge 1 ] || usage
if [ "$1" = --runs ]; then
    [ $# -eq 2 ] || usage
    [[ $2 =~ ^[0-9]+$ ]] || usage
    seed=${FUZZ_SEED:-1}
    [[ $seed =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_SEED must be a positive integer" >&2; exit 2; }
    # CI machines are shared: a seed that is a whole refinement may take several
    # seconds under the sanitizers, so only a hang counts here.
    limit=(-runs="$2" -seed="$seed")
    slow=${FUZZ_TIMEOUT:-60}
    fresh=1
    jobs=${FUZZ_JOBS:-2}
else
    [ $# -eq 1 ] || usage
    [[ $1 =~ ^[0-9]+$ ]] || usage
    seconds=$1
    slow=${FUZZ_TIMEOUT:-10}
    fresh=0
    jobs=${FUZZ_JOBS:-$(nproc)}
fi

mapfile -t harnesses < <(find "$fuzzdir" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x \
                         -printf '%f\n' | sed 's/^fuzz_//' | sort)
[ ${#harnesses[@]} -gt 0 ] || { echo "no harnesses in $fuzzdir: build with -DVORN_FUZZ=ON" >&2; exit 2; }
[[ $slow =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_TIMEOUT must be a positive integer" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_JOBS must be a positive integer" >&2; exit 2; }
mkdir -p "$out"/{corpus,artifacts,logs}

# The harnesses write their input files below TMPDIR. A crash ends a harness without
# its own clean-up, so this run owns the directory and removes it however it ends.
work=$(mktemp -d /dev/shm/vorn-fuzz-run-XXXXXX 2>/dev/null || mktemp -d -t vorn-fuzz-run-XXXXXX)
export TMPDIR=$work
# The harnesses run as a job of their own (job control on), so that an interrupted
# run can stop them, and only them, before it removes their directory.
set -m
pool=
stop() {
    [ -z "$pool" ] || kill -TERM -- "-$pool" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Leaks and other sanitizer reports end the input as a crash; memory that cannot be
# had comes back as null, so that the run's own message for it can be reached. New
# blocks are not filled with a pattern: that fill was a third of the time of the
# cheaper harnesses, and reads of unset memory are not what ASan finds anyway. Freed
# blocks wait in the quarantine for 16 MB of later frees instead of 256: with the
# larger one every input's short-lived blocks came from fresh pages, and the page
# faults took half the time of the cheaper harnesses; a block used after its free
# within one input is still found.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:max_malloc_fill_size=0:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

one() {  # harness, then the options that limit its run
    local h=$1
    shift
    [ "$fresh" = 0 ] || rm -rf "$out/corpus/$h"
    mkdir -p "$out/corpus/$h" "$out/artifacts/$h"
    rm -f "$out/artifacts/$h"/*
    "$fuzzdir/fuzz_$h" "$@" -dict="$fuzzdir/vorn.dict" -timeout="$slow" -report_slow_units="$slow" \
        -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/artifacts/$h/" \
        "$out/corpus/$h" "$fuzzdir/seeds/$h" >"$out/logs/$h.log" 2>&1 || true
}
export -f one
export fuzzdir out fresh slow

# One line a harness: its name and its limits, run by as many at once as given.
plan() {  # jobs, then lines on standard input
    xargs -P "$1" -L 1 bash -c 'one "$@"' _
}

# A harness of a timed queue starts with the time left divided among the rounds of
# the queue still to come from its own, so that the time of a harness that ended
# early, at its executions, goes to the harnesses after it; none runs past the end.
timed() {  # harness, its place in the queue (from 0), the queue's length, processors
    local h=$1 k=$2 n=$3 p=$4
    local left=$(( deadline - $(date +%s) ))
    local rounds=$(( (n + p - 1) / p - k / p ))
    local cap=$(( left / rounds > 0 ? left / rounds : 1 ))
    one "$h" -max_total_time=$cap -runs="$runs"
}
export -f timed

queue() {  # processors, then the harnesses
    local p=$1 k=0
    shift
    for h in "$@"; do echo "$h $k $# $p"; k=$((k + 1)); done | xargs -P "$p" -L 1 bash -c 'timed "$@"' _
}

# The harnesses, fastest first by the inputs a second of the previous run, when its
# logs are there: the time that the fast ones leave then goes to the slow ones.
fastest() {
    local h r
    for h in "$@"; do
        r=
        [ ! -f "$out/logs/$h.log" ] ||
            r=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$out/logs/$h.log" | tail -1)
        echo "${r:-0} $h"
    done | sort -k1,1nr -k2,2 | cut -d' ' -f2
}

if [ -z "${seconds:-}" ]; then
    for h in "${harnesses[@]}"; do echo "$h ${limit[*]}"; done | plan "$jobs" &
else
    # A reader harness stops after FUZZ_RUNS executions (default 10^6); the
    # interpreter's inputs are whole runs, each costlier, so it runs for all the time
    # it has.
    runs=${FUZZ_RUNS:-1000000}
    [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_RUNS must be a positive integer" >&2; exit 2; }
    deadline=$(( $(date +%s) + seconds ))
    export runs deadline
    # The interpreter harness on a processor of its own runs in libFuzzer's fork mode:
    # a fault or an input slower than the limit is kept as an artifact and counted
    # as for the others, but the run goes on (without it, one mutated refinement that
    # took more than 10 s under the sanitizers ended the run after two minutes).
    # Fork mode looks at the clock only between its jobs, and its k-th job may run
    # for k seconds (up to 300); with about sqrt(2 SECONDS) jobs in SECONDS, the
    # harness stops asking that many seconds early, so that its last job ends in time.
    early=1
    while [ $((early * early)) -lt $((2 * seconds)) ] && [ $early -lt 300 ]; do early=$((early + 1)); done
    interp_time=$((seconds > early ? seconds - early : 1))
    interp="-max_total_time=$interp_time -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
    others=()
    for h in "${harnesses[@]}"; do [ "$h" = interp ] || others+=("$h"); done
    mapfile -t others < <(fastest "${others[@]}")
    if [ ${#others[@]} -eq ${#harnesses[@]} ] || [ "$jobs" -lt 2 ]; then
        # No interpreter harness, or one processor only: one queue of them all.
        [ ${#others[@]} -eq ${#harnesses[@]} ] || others=(interp "${others[@]}")
        queue "$jobs" "${others[@]}" &
    elif [ "$jobs" -gt ${#others[@]} ]; then
        # A processor for every harness: all of them for all of SECONDS.
        {
            echo "interp $interp" | plan 1 &
            queue ${#others[@]} "${others[@]}" &
            wait
        } &
    else
        # The interpreter on a processor of its own for all of SECONDS, the readers
        # in a queue on the others.
        {
            echo "interp $interp" | plan 1 &
            queue $((jobs - 1)) "${others[@]}" &
            wait
        } &
    fi
fi
pool=$!
wait "$pool"
pool=
set +m

printf '%-20s %12s %8s %8s %8s\n' harness executions crashes coverage features
bad=0
for h in "${harnesses[@]}"; do
    log=$out/logs/$h.log
    execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -1)
    [ -n "$execs" ] || execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    crashes=$(find "$out/artifacts/$h" -type f | wc -l)
    if grep -qE '^==[0-9]+==ERROR|runtime error:|deadly signal|ERROR: libFuzzer' "$log"; then
        [ "$crashes" -gt 0 ] || crashes=1
    fi
    [ "$crashes" -eq 0 ] || bad=1
    printf '%-20s %12s %8s %8s %8s\n' "$h" "${execs:-0}" "$crashes" "${cov:-?}" "${ft:-?}"
done
if [ $bad -ne 0 ]; then
    echo "faults found: see $out/logs and $out/artifacts" >&2
    for h in "${harnesses[@]}"; do
        if [ -n "$(ls -A "$out/artifacts/$h")" ]; then
            echo "--- $h:" >&2
            grep -E -A12 '^==[0-9]+==ERROR|runtime error:|deadly signal|ERROR: libFuzzer' \
                "$out/logs/$h.log" | head -40 >&2
        fi
    done
fi
exit $bad
