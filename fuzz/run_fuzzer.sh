#!/usr/bin/env bash
# Runs one fuzz target for SECONDS on its seed corpus.
#   run_fuzzer.sh SOURCE_DIR FUZZER SECONDS [WORK_DIR]
# With WORK_DIR the corpus it grows and any input that breaks it are kept there
# (WORK_DIR/corpus, WORK_DIR/crash-*), so that a later run goes on from them;
# without, a fresh temporary directory is used and removed. Exit code 0 when the
# target held for the whole run.
set -eu
src=$1 fuzzer=$2 seconds=$3
target=$(basename "$fuzzer" _fuzzer)
if [ $# -ge 4 ]; then
  work=$4
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/corpus" "$work/seeds"
"$src/fuzz/make_seeds.sh" "$src" "$target" "$work/seeds"
# Every run has its own scratch files.
export TMPDIR=$work
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" "$work/corpus" "$work/seeds" 2>"$work/log" || {
  tail -n 60 "$work/log" >&2
  # The input that broke it, kept past the temporary directory.
  for crash in "$work"/crash-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$crash" ] || continue
    echo "input $(basename "$crash"):" >&2
    xxd "$crash" | head -n 80 >&2
  done
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$work/log" |
  sed "s/^/$target: /"
