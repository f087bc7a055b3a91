# Shared by test.sh: names the stage that starts and prints the time of the one that ended, so a
# slow run shows where its minutes went. The last stage's time is printed on exit, failed or not.
# shellcheck shell=bash

dvx_stage_name=""
dvx_stage_start=0
dvx_run_start=$SECONDS
dvx_stage_times=()

dvx_stage_end() {
  [ -n "$dvx_stage_name" ] || return 0
  local took=$((SECONDS - dvx_stage_start))
  echo "=== stage ${dvx_stage_name}: ${took} s"
  dvx_stage_times+=("$(printf '%-14s %5d s' "$dvx_stage_name" "$took")")
  dvx_stage_name=""
}

# dvx_stage <name>: ends the running stage and starts the next.
dvx_stage() {
  dvx_stage_end
  dvx_stage_name=$1
  dvx_stage_start=$SECONDS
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
