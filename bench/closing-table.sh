#!/bin/sh
# The closing note's table of the synchronisation's figures, every one a ratio against the plain
# program from one alternated run on the same bytes, as Markdown on standard output.
#
#   bench/closing-table.sh [--sizes 1000,5000,50000] [--runs N] [--word WORD]
#
# Builds what it runs (dorvex, dorvex-sync, dorvex-server, plain_import, closing_table) in
# $BUILD (default: build/ of this tree, configured when missing), then runs it: five rounds a
# size below 20,000 tickets, two from there (--runs N for every size). On a shared two-core
# machine the three sizes took about a quarter of an hour, two thirds of it at 50,000 tickets,
# whose first sync alone runs for a minute. A quiet machine gives steadier figures; a second
# processor keeps the server off the measured programs. The table is also saved as
# $RESULTS/closing-table-DATE.md (default $BUILD/closing-table), every single run beside it in
# closing-table-DATE.md.runs.tsv. sqlite3 (installed with the project's packages) is the baseline
# of the search and listing rows; without it those rows read n/a.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
results=${RESULTS:-$build/closing-table}
case "${1:-}" in -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build" --target closing_table dorvex dorvex-sync dorvex-server plain_import >&2
mkdir -p "$results"
out=$results/closing-table-$(date -u +%Y%m%dT%H%M%SZ).md
"$build/bench/closing/closing_table" --out "$out" "$@"
echo "closing-table: saved as $out" >&2
