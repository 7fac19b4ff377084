#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer: builds the engine and the fuzzers with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer into build/fuzz and
# runs each target for FUZZ_SECONDS (default 600), in turn or, with
# FUZZ_PARALLEL=1, all at once:
#   document  whole documents through the engine entry, seeded with our
#             fixture documents and the benchmark corpus;
#   colour    the colour parser, one colour attribute per input;
#   gradient  the gradient builder, one gradient brush's markup per input;
#   font      the font reader, one font file per input.
# FUZZ_TARGETS chooses some of them ("colour font").
#
# build/fuzz/corpus/TARGET keeps what the fuzzer learnt for the next run.
# Every crash, timeout or memory blow-up is written to
# build/fuzz/crashes/TARGET/ as the input (crash-*, timeout-*, oom-*) with
# the sanitizer's report beside it (*.txt); build/fuzz/TARGET.log holds the
# run's progress, and the last line printed for each target its final
# executions, coverage and corpus size. Each target runs FUZZ_JOBS inputs at
# a time (one by default), so that targets at once take as many cores as
# there are targets, times FUZZ_JOBS.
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
    cmake --build "$dir" -j"$(nproc)" --target xps_fuzzer colour_fuzzer gradient_fuzzer font_fuzzer \
        make-fuzz-seeds make-bench-corpus

# Seeds: the readers' inputs and our fixture documents, and the smaller
# documents of the benchmark corpus (large photos only slow every execution
# down), written again whenever the tool that writes them was rebuilt since.
# A corpus of the time before there were several targets is the document
# target's.
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/crashes" "$dir/reports"
if [ ! -d "$dir/seeds/document" ] || [ "$dir/tools/make-fuzz-seeds" -nt "$dir/seeds/document" ]; then
  rm -rf "$dir/seeds"
  mkdir -p "$dir/seeds"
  "$dir/tools/make-fuzz-seeds" "$dir/seeds"
  bench=$(mktemp -d)
  "$dir/tools/make-bench-corpus" "$bench" >/dev/null
  find "$bench" -type f -size -1500k -exec cp {} "$dir/seeds/document/" \;
  rm -rf "$bench"
fi
if [ ! -d "$dir/corpus/document" ]; then
  mkdir -p "$dir/corpus/document"
  find "$dir/corpus" -maxdepth 1 -type f -exec mv {} "$dir/corpus/document/" \;
fi
find "$dir/crashes" -maxdepth 1 -type f -exec sh -c 'mkdir -p "$1/document" && mv "$2" "$1/document/"' _ "$dir/crashes" {} \;

# Inputs, outputs and the engine's scratch files go below one folder,
# emptied when the run is over: a folder of its own for each target.
scratch="$top/$dir/tmp"
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

# The options of each target: its program, the longest input, how long one
# input may take, and its dictionary of markup words.
options_of() {
  case "$1" in
    document) echo "xps_fuzzer -max_len=2000000 -timeout=60" ;;
    colour) echo "colour_fuzzer -max_len=256 -timeout=10 -dict=$top/fuzz/colour.dict -close_fd_mask=3" ;;
    gradient) echo "gradient_fuzzer -max_len=8192 -timeout=20 -dict=$top/fuzz/gradient.dict -close_fd_mask=3" ;;
    font) echo "font_fuzzer -max_len=1000000 -timeout=20 -close_fd_mask=3" ;;
    *) echo "unknown fuzzing target $1" >&2; return 1 ;;
  esac
}

# Fuzzes one target, reports each finding once more alone, and writes the
# target's final counts to build/fuzz/TARGET.summary. The engine keeps
# standard error to itself during a call, so sanitizer reports go to files:
# build/fuzz/reports/TARGET.*.
fuzz_target() {
  local target=$1 program options crashes input report last found
  read -r program options < <(options_of "$target")
  crashes="$top/$dir/crashes/$target"
  mkdir -p "$crashes" "$dir/corpus/$target" "$scratch/$target"
  echo "fuzzing $target for $seconds s (log: $dir/$target.log)"
  # Fork mode: every input runs in a child, and a crash, timeout or memory
  # blow-up is written down and the run goes on. It runs in build/fuzz.
  # shellcheck disable=SC2086
  (cd "$dir" && TMPDIR="$scratch/$target" \
      ASAN_OPTIONS="detect_leaks=0:log_path=$top/$dir/reports/$target:symbolize=1" \
      UBSAN_OPTIONS="print_stacktrace=1:log_path=$top/$dir/reports/$target" \
      "./bin/$program" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -rss_limit_mb=4096 $options \
      -artifact_prefix="$crashes/" "corpus/$target" "seeds/$target" >"$target.log" 2>&1) || true

  # Each finding once more, alone, for its report: the sanitizer's for a
  # crash, the debugger's stack for a timeout or a memory blow-up.
  for input in "$crashes"/*; do
    case "$input" in *.txt) continue ;; esac
    [ -f "$input" ] || continue
    report="$input.txt"
    [ -f "$report" ] && continue
    case "$(basename "$input")" in
      crash-*|leak-*)
        # The sanitizer's report of the crash first, the undefined behaviour
        # seen on the way after it.
        rm -f "$dir/reports/repro-$target".* "$dir/reports/undefined-$target".*
        TMPDIR="$scratch/$target" \
          ASAN_OPTIONS="detect_leaks=0:log_path=$top/$dir/reports/repro-$target:symbolize=1" \
          UBSAN_OPTIONS="print_stacktrace=1:log_path=$top/$dir/reports/undefined-$target" \
          timeout 300 "$dir/bin/$program" -runs=1 "$input" >/dev/null 2>&1 || true
        cat "$dir/reports/repro-$target".* "$dir/reports/undefined-$target".* >"$report" 2>/dev/null ||
          echo "no report" >"$report"
        ;;
      *)
        TMPDIR="$scratch/$target" ASAN_OPTIONS="detect_leaks=0:log_path=$top/$dir/reports/$target" \
          timeout -s INT 120 gdb -q -batch -ex 'handle SIGALRM nostop noprint' -ex run -ex bt \
          --args "$dir/bin/$program" -runs=1 -timeout=0 -rss_limit_mb=0 "$input" >"$report" 2>&1 || true
        ;;
    esac
  done

  # The final counts: executions, coverage, corpus.
  last=$(grep -E '^#[0-9]+: cov:' "$dir/$target.log" | tail -n 1 || true)
  found=$(find "$crashes" -type f ! -name '*.txt' | wc -l)
  echo "$target: ${last:-no progress line} (corpus files: $(find "$dir/corpus/$target" -type f | wc -l); findings: $found)" \
    >"$dir/$target.summary"
}

targets=${FUZZ_TARGETS:-document colour gradient font}
for target in $targets; do
  options_of "$target" >/dev/null
  rm -f "$dir/$target.summary"
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    fuzz_target "$target" &
  else
    fuzz_target "$target"
  fi
done
wait

summary=()
for target in $targets; do
  summary+=("$(cat "$dir/$target.summary" 2>/dev/null || echo "$target: no summary")")
done
printf '%s\n' "${summary[@]}"
undefined=0
for target in $targets; do
  count=$(cat "$dir/reports/$target".* 2>/dev/null | grep -c 'runtime error' || true)
  undefined=$((undefined + count))
done
echo "findings in $dir/crashes; undefined-behaviour reports: $undefined in $dir/reports"
