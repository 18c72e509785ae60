#!/usr/bin/env bash
# sha256_file against `openssl dgst -sha256` on the same 256 MiB file in the
# same run, then the manifest parse benchmark.
#
#   bench/release/sha256_vs_openssl.sh build/<dir>-bench
set -euo pipefail
build="${1:?usage: $0 <bench build folder>}"
bench="$build/bench/release/release_bench"
file="$(mktemp --tmpdir velmora-sha256-bench.XXXXXX)"
trap 'rm -f "$file"' EXIT
head -c $((256 << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null  # into the page cache for both

best=""
for _ in 1 2 3; do
  start=$(date +%s.%N)
  openssl dgst -sha256 "$file" >/dev/null
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
printf 'openssl dgst -sha256, 256 MiB, best of 3: %.1f ms (%.0f MiB/s)\n' \
  "$(echo "$best * 1000" | bc -l)" "$(echo "256 / $best" | bc -l)"

VELMORA_BENCH_FILE="$file" "$bench" --benchmark_filter=Sha256File
"$bench" --benchmark_filter=ParseManifest
