#!/usr/bin/env bash
# run-fuzz.sh <build dir> <seconds> [target names...]
# Runs each libFuzzer target of the build for the given time over a working copy of its corpus, with the
# regressions as extra seeds. Inputs that crash, leak, time out or pass the memory limit land in
# <build dir>/findings/<name>/. Exits non-zero when any target found something.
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
failed=0
for name in "${names[@]}"; do
  exe="$build/bin/fuzz/fuzz_$name"
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$source_dir/fuzz/corpus/$name"/* "$work"/ 2>/dev/null
  seeds=("$work" "$source_dir/fuzz/corpus/$name")
  [ -d "$source_dir/fuzz/regressions/$name" ] && seeds+=("$source_dir/fuzz/regressions/$name")
  dict=()
  [ -f "$source_dir/fuzz/$name.dict" ] && dict=(-dict="$source_dir/fuzz/$name.dict")
  echo "== fuzz_$name for ${seconds}s"
  # 2 GB of memory and 10 s per input: more is a finding, not patience.
  if ! "$exe" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$findings/" "${seeds[@]}" 2>&1 | tee "$build/fuzz_$name.log" | \
       grep -E '^(#[0-9]+ *(INITED|DONE)|==[0-9]+==ERROR|SUMMARY|stat::|artifact_prefix|Test unit written)'; then
    :
  fi
  if [ -n "$(ls -A "$findings" 2>/dev/null)" ]; then
    echo "fuzz_$name: findings in $findings"
    failed=1
  fi
done
exit $failed
