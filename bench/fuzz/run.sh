#!/bin/bash
# Runs the libFuzzer harnesses of the readers one after another, on one core.
#
#   bench/fuzz/run.sh BUILD_DIR SECONDS [NAME ...]
#
# BUILD_DIR is a build made with -DZELKAN_FUZZ=ON (clang); SECONDS is the
# time given to each harness; NAMEs pick harnesses (default: all of them).
# Each harness starts from its seed corpus fuzz/corpus/NAME and keeps what it
# finds in BUILD_DIR/fuzz-work/NAME, so that later runs continue from there;
# crashes, leaks and hangs are written to BUILD_DIR/fuzz-work/NAME-findings/.
# SEED fixes the random seed (default 0: a new one each run).
# Prints executions and coverage per harness; exit status 1 on any finding.
set -uo pipefail
cd "$(dirname "$0")/../.."
if [ $# -lt 2 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build=$1
seconds=$2
shift 2
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in fuzz/corpus/*/; do names+=("$(basename "$d")"); done
fi
seed=${SEED:-0}
work=$build/fuzz-work
status=0
printf '%-14s %12s %8s %8s  %s\n' harness executions exec/s cov result
for name in "${names[@]}"; do
  program=$build/fuzz_$name
  if [ ! -x "$program" ]; then
    echo "no harness $program" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$name" "$work/$name-findings"
  log=$work/$name.log
  "$program" "$work/$name" "fuzz/corpus/$name" -seed="$seed" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/$name-findings/" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  result=ok
  if [ $rc -ne 0 ]; then
    result="FINDING (exit $rc), see $log"
    status=1
  fi
  printf '%-14s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$result"
done
exit $status
