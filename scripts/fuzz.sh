#!/usr/bin/env bash
# Fuzzes the engine entry with libFuzzer: builds the engine and the fuzzer
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build/fuzz, seeds the corpus with our fixture documents and the benchmark
# corpus, and runs for FUZZ_SECONDS (default 600).
#
# build/fuzz/corpus keeps what the fuzzer learnt for the next run. Every
# crash, timeout or memory blow-up is written to build/fuzz/crashes/ as the
# input (crash-*, timeout-*, oom-*) with the sanitizer's report beside it
# (*.txt); build/fuzz/fuzz.log holds the run's progress and final counts.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${FUZZ_SECONDS:-600}
dir=build/fuzz
jobs=${FUZZ_JOBS:-1}   # children running inputs at once

"$top/scripts/setup-system.sh"
need=()
for p in clang libclang-rt-14-dev gdb; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y -qq --no-install-recommends "${need[@]}";
  else sudo apt-get install -y -qq --no-install-recommends "${need[@]}"; fi
fi

# Sanitizers that find faults rather than style: unsigned overflow and the
# like are the engine's own business and well defined.
sanitize="-fsanitize=address,undefined -fno-sanitize=alignment,shift,function,vptr -fno-omit-frame-pointer -g"
export CC=clang CXX=clang++
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXPS2PDF_FUZZ=ON \
    -DXPS2PDF_ENGINE_CFLAGS="$sanitize -fsanitize=fuzzer-no-link" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=0 \
    cmake --build "$dir" -j"$(nproc)" --target xps_fuzzer make-fuzz-seeds make-bench-corpus

# Seeds: our fixture documents, and the smaller documents of the benchmark
# corpus (large photos only slow every execution down).
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/crashes" "$dir/reports"
if [ -z "$(ls -A "$dir/seeds")" ]; then
  "$dir/tools/make-fuzz-seeds" "$dir/seeds"
  bench=$(mktemp -d)
  "$dir/tools/make-bench-corpus" "$bench" >/dev/null
  find "$bench" -type f -size -1500k -exec cp {} "$dir/seeds/" \;
  rm -rf "$bench"
fi

# Inputs, outputs and the engine's scratch files go below one folder,
# emptied when the run is over.
export TMPDIR="$top/$dir/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT

# The engine keeps standard error to itself during a call, so sanitizer
# reports go to files.
export ASAN_OPTIONS="detect_leaks=0:log_path=$top/$dir/reports/report:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$top/$dir/reports/report"
echo "fuzzing for $seconds s (log: $dir/fuzz.log)"
# Fork mode: every input runs in a child, and a crash, timeout or memory
# blow-up is written down and the run goes on. It runs in build/fuzz, where
# libFuzzer also leaves the log of each job (fuzz-N.log).
(cd "$dir" && ./bin/xps_fuzzer -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=2000000 \
    -artifact_prefix="$top/$dir/crashes/" corpus seeds >fuzz.log 2>&1) || true

# Each finding once more, alone, for its report: the sanitizer's for a
# crash, the debugger's stack for a timeout or a memory blow-up.
for input in "$dir"/crashes/*; do
  case "$input" in *.txt) continue ;; esac
  [ -f "$input" ] || continue
  report="$input.txt"
  [ -f "$report" ] && continue
  case "$(basename "$input")" in
    crash-*|leak-*)
      # The sanitizer's report of the crash first, the undefined behaviour
      # seen on the way after it.
      rm -f "$dir"/reports/repro.* "$dir"/reports/undefined.*
      ASAN_OPTIONS="detect_leaks=0:log_path=$top/$dir/reports/repro:symbolize=1" \
        UBSAN_OPTIONS="print_stacktrace=1:log_path=$top/$dir/reports/undefined" \
        timeout 300 "$dir/bin/xps_fuzzer" -runs=1 "$input" >/dev/null 2>&1 || true
      cat "$dir"/reports/repro.* "$dir"/reports/undefined.* >"$report" 2>/dev/null || echo "no report" >"$report"
      ;;
    *)
      timeout -s INT 120 gdb -q -batch -ex 'handle SIGALRM nostop noprint' -ex run -ex bt \
        --args "$dir/bin/xps_fuzzer" -runs=1 -timeout=0 -rss_limit_mb=0 "$input" >"$report" 2>&1 || true
      ;;
  esac
done

grep -E '^#[0-9]+: cov:' "$dir/fuzz.log" | tail -n 1 || true
tail -n 2 "$dir/fuzz.log"
found=$(find "$dir/crashes" -type f ! -name '*.txt' | wc -l)
undefined=$(cat "$dir"/reports/report.* 2>/dev/null | grep -c 'runtime error' || true)
echo "findings: $found in $dir/crashes; undefined-behaviour reports: $undefined in $dir/reports"
