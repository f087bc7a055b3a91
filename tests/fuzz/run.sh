#!/usr/bin/env bash
# Runs the fuzz targets of a DVX_FUZZ build for a while each, from their seeds and every input
# that ever crashed them. Inputs that reach new code go to BUILD/fuzz-corpus, crashes to
# BUILD/fuzz-findings; the source tree is never written. Exit status 1 when any target failed.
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

failed=()
for t in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$t
  findings=$build/fuzz-findings/$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  inputs=("$corpus" "$here/corpus/$t")
  [ -d "$here/regressions/$t" ] && inputs+=("$here/regressions/$t")
  case $t in
    ticket_import | login | push_results) dict=$here/dict/xml.dict ;;
    *) dict=$here/dict/$t.dict ;;
  esac
  options=()
  [ -f "$dict" ] && options+=(-dict="$dict")
  # A slow input is a finding too; no input of these decoders should take seconds.
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "${options[@]}" "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  else
    failed+=("$t")
    tail -n 60 "$log"
    echo "fuzz_$t FAILED: the input is in $findings; once fixed, keep it in tests/fuzz/regressions/$t/"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
