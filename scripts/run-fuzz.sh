#!/usr/bin/env bash
# run-fuzz.sh <build dir> <seconds> [target names...]
# Runs each libFuzzer target of the build for the given time over a working copy of its corpus, with the
# regressions as extra seeds. Inputs that crash, leak, time out or pass the memory limit land in
# <build dir>/findings/<name>/; a finding does not end the run, fuzzing goes on until the time is up.
# Exits non-zero when any target found something.
set -u
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/bin/fuzz/fuzz_*; do
    [ -x "$exe" ] && names+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

# libFuzzer separates the run count from the rest of a status line by a tab ("#123<TAB>INITED cov: ..."), and in
# fork mode by a colon ("#123: cov: ...").
status_line='^#[0-9]+[[:space:]:]'
shown="$status_line[[:space:]]*(INITED|DONE)|==[0-9]+== ?ERROR|SUMMARY|runtime error:|Test unit written|^INFO: (fuzzed for|exiting)"

failed=0
for name in "${names[@]}"; do
  exe="$build/bin/fuzz/fuzz_$name"
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/fuzz_$name.log"
  if [ ! -x "$exe" ]; then
    echo "fuzz_$name: no such target in $build/bin/fuzz"
    failed=1
    continue
  fi
  mkdir -p "$work" "$findings"
  cp -n "$source_dir/fuzz/corpus/$name"/* "$work"/ 2>/dev/null
  seeds=("$work")
  for folder in "$source_dir/fuzz/corpus/$name" "$source_dir/fuzz/regressions/$name"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  # 2 GB of memory and 10 s per input: more is a finding, not patience.
  options=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/")
  [ -f "$source_dir/fuzz/$name.dict" ] && options+=(-dict="$source_dir/fuzz/$name.dict")
  found_before=$(ls -A "$findings" 2>/dev/null | wc -l)
  started=$SECONDS
  echo "== fuzz_$name for ${seconds}s"

  # Every seed once first: the fuzzing below leaves a seed that breaks the reader out without a word.
  "$exe" "${options[@]}" -runs=0 "${seeds[@]}" >"$log" 2>&1
  grep -E "$shown" "$log"

  # Then in child processes (-fork), so that a crash, a leak, a timeout or an exhausted memory limit is written
  # to the findings and the next child fuzzes on from the corpus until the time is spent.
  left=$((seconds - (SECONDS - started)))
  if [ "$left" -gt 0 ]; then
    "$exe" "${options[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$left" \
      "${seeds[@]}" 2>&1 | tee -a "$log" | grep --line-buffered -E "$shown"
    grep -E "$status_line" "$log" | tail -n 1
  fi

  found=$(( $(ls -A "$findings" 2>/dev/null | wc -l) - found_before ))
  if [ "$found" -gt 0 ]; then
    echo "fuzz_$name: $found new finding(s) in $findings"
    failed=1
  elif [ "$found_before" -gt 0 ]; then
    echo "fuzz_$name: nothing new; $found_before earlier finding(s) still in $findings"
    failed=1
  fi
done
exit $failed
