# Shared by test.sh: names the stage that starts and prints the time of the one that ended, so a
# slow run shows where its minutes went: the wall-clock time, and the processor time its programs
# took, which stays the same when other work shares the machine. The last stage's times are
# printed on exit, failed or not.
# shellcheck shell=bash

dvx_stage_name=""
dvx_stage_start=0
dvx_stage_cpu_start=0
dvx_run_start=$SECONDS
dvx_stage_times=()

# The processor seconds (user and system) of every child this shell has waited for so far; read
# from /proc, since `times` in a command substitution would report the subshell's own.
dvx_clock_ticks=$(getconf CLK_TCK)
dvx_cpu_seconds() {
  awk -v ticks="$dvx_clock_ticks" '{ printf "%d", ($16 + $17) / ticks }' "/proc/$$/stat"
}

dvx_stage_end() {
  [ -n "$dvx_stage_name" ] || return 0
  local took=$((SECONDS - dvx_stage_start)) cpu=$(($(dvx_cpu_seconds) - dvx_stage_cpu_start))
  echo "=== stage ${dvx_stage_name}: ${took} s (processor ${cpu} s)"
  dvx_stage_times+=("$(printf '%-14s %5d s   processor %6d s' "$dvx_stage_name" "$took" "$cpu")")
  dvx_stage_name=""
}

# dvx_stage <name>: ends the running stage and starts the next.
dvx_stage() {
  dvx_stage_end
  dvx_stage_name=$1
  dvx_stage_start=$SECONDS
  dvx_stage_cpu_start=$(dvx_cpu_seconds)
  echo "=== stage $1"
}

dvx_stage_summary() {
  local status=$?
  dvx_stage_end
  echo "=== stage times"
  printf '  %s\n' "${dvx_stage_times[@]}"
  printf '  %-14s %5d s\n' total $((SECONDS - dvx_run_start))
  return $status
}
trap dvx_stage_summary EXIT
