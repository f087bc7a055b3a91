#!/usr/bin/env bash
# Runs the fuzz targets of a DVX_FUZZ build for a while each, from their seeds and every input
# that ever crashed them. Inputs that reach new code go to BUILD/fuzz-corpus, crashes to
# BUILD/fuzz-findings; the source tree is never written. Targets run side by side, one per
# processor (DVX_FUZZ_JOBS to choose). Exit status 1 when any target failed.
#
# usage: tests/fuzz/run.sh BUILD SECONDS [TARGET...]    (targets: the names after fuzz_)
set -uo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

# fuzz_one TARGET: runs one target; its verdict goes to BUILD/fuzz-logs/TARGET.verdict.
fuzz_one() {
  local t=$1
  local corpus=$build/fuzz-corpus/$t findings=$build/fuzz-findings/$t log=$build/fuzz-logs/$t.log dict
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local inputs=("$corpus" "$here/corpus/$t")
  [ -d "$here/regressions/$t" ] && inputs+=("$here/regressions/$t")
  case $t in
    ticket_import | login | push_results) dict=$here/dict/xml.dict ;;
    *) dict=$here/dict/$t.dict ;;
  esac
  local options=()
  [ -f "$dict" ] && options+=(-dict="$dict")
  # A slow input is a finding too; no input of these decoders should take seconds.
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "${options[@]}" "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^#[0-9]+' "$log" | tail -n 1)" >"${log%.log}.verdict"
  else
    { tail -n 60 "$log"
      echo "fuzz_$t FAILED: the input is in $findings; once fixed, keep it in tests/fuzz/regressions/$t/"
    } >"${log%.log}.verdict"
    return 1
  fi
}

# Each target runs single-threaded for the same time; as many run side by side as there are
# processors, and their verdicts are printed in order.
slots=${DVX_FUZZ_JOBS:-$(nproc)}
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  fuzz_one "$t" &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
  cat "$build/fuzz-logs/${targets[$i]}.verdict"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
