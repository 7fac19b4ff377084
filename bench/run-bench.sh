#!/usr/bin/env bash
# Speed benchmark: xps2pdf side by side with two other XPS-to-PDF converters
# from Debian, over one folder of generated documents.
#
# How to run
#   make bench                  # builds, then runs this script with 5 repetitions
#   make bench BENCH_RUNS=9     # more repetitions, steadier medians
# It installs what it lacks (mupdf-tools for mutool, libgxps-utils for
# xpstopdf, qpdf) with apt-get, writes the corpus (bench/make_corpus.cpp:
# office text, printer-driver tables, long documents printed through printer
# drivers (prose, and a ledger in a monospaced font), large JPEG and PNG
# photos, a scan,
# brushes, gradients, opacity masks, long documents, OpenXPS) into
# build/bench/corpus, and times each converter over all of it:
#   xps2pdf    one run for the whole folder: xps2pdf -i CORPUS -o OUT -w -g LOG,
#              with its default number of workers (one per processor)
#   xps2pdf-j1 the same with one worker at a time (--jobs 1)
#   xps2pdf-pdfa the first with --pdfa (PDF/A-2b)
#   xps2pdf-each one process per document: xps2pdf -i IN -o OUT -w -g LOG --jobs 1
#   mutool     one process per document: mutool convert -O compress -o OUT/name.pdf IN
#   xpstopdf   one process per document: xpstopdf IN OUT/name.pdf
# Each measurement is the wall time of converting the whole corpus, output
# folder emptied first. The tools take turns within every repetition
# (xps2pdf, mutool, xpstopdf, xps2pdf, ...) so that a busy machine slows all
# of them alike. Run it on an otherwise idle machine; a build running beside
# it skews the numbers.
#
# How to read
#   median s, min s   wall time of one pass over the corpus, in seconds; the
#                     median is the figure to quote, min shows the noise
#   output bytes      total size of the PDFs of one pass (the last one)
#   failures          conversions that exited non-zero or left no PDF, over
#                     all repetitions (documents x runs)
#   workers           how many times as long one worker at a time (--jobs 1)
#                     takes as the default number of workers
#   PDF/A             how many times as long PDF/A-2b output takes as plain
#   update            how long --update takes over 10 000 documents whose PDFs
#                     are complete and up to date (placeholder files: the
#                     engine never starts, each costs two stats and a read of
#                     the PDF's end); the goal is under 2 s
#   time ratio / size ratio to a peer
#                     xps2pdf divided by the peer: below 1 means xps2pdf is
#                     faster or writes smaller files
# Then one row per document, from the passes that start one process per
# document (xps2pdf-each, mutool, xpstopdf): the median milliseconds of each
# tool for that document, xps2pdf's time divided by each peer's, and the PDF
# sizes. This is the cost of one document on its own, start-up included.
# The table goes to the terminal and to build/bench/results.txt; the PDF sizes
# of each document are in build/bench/sizes.txt and the converters' messages
# in build/bench/logs/.
#
# The benchmark fails (exit status 1) when any PDF of xps2pdf is missing or
# fails "qpdf --check", or when its log reports Status=Failed. Failures of the
# peers are counted and reported only.
set -euo pipefail

bench_name=bench
. "$(dirname "$0")/common.sh"
runs=${BENCH_RUNS:-5}
bench_positive BENCH_RUNS "$runs"

bench="$build/bench"
corpus="$bench/corpus"
logs="$bench/logs"
xps2pdf="$build/bin/xps2pdf"
make_corpus="$build/tools/make-bench-corpus"
tools=(xps2pdf xps2pdf-j1 xps2pdf-pdfa xps2pdf-each mutool xpstopdf)

bench_built "$xps2pdf" "$make_corpus"

# --- the peers and qpdf, from Debian, only when missing --------------------
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}
missing=()
command -v mutool >/dev/null 2>&1 || missing+=(mupdf-tools)
command -v xpstopdf >/dev/null 2>&1 || missing+=(libgxps-utils)
command -v qpdf >/dev/null 2>&1 || missing+=(qpdf)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "bench: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bench_commands "" mutool xpstopdf qpdf

# --- the corpus --------------------------------------------------------------
rm -rf "$corpus" "$logs" "$bench/out"
mkdir -p "$logs"
"$make_corpus" "$corpus" >"$bench/corpus.txt"
total_pages=$(awk '{ n += $2 } END { print n + 0 }' "$bench/corpus.txt")
mapfile -t docs < <(find "$corpus" -maxdepth 1 -type f \( -iname '*.xps' -o -iname '*.oxps' \) | sort)
if [ "${#docs[@]}" -eq 0 ]; then
  echo "bench: $make_corpus wrote no documents" >&2
  exit 1
fi
names=()
for doc in "${docs[@]}"; do
  name=$(basename "$doc")
  names+=("${name%.*}")
done
if [ -n "$(printf '%s\n' "${names[@]}" | sort | uniq -d)" ]; then
  echo "bench: two documents of the corpus share a name; their PDFs would collide" >&2
  exit 1
fi
corpus_bytes=0
for doc in "${docs[@]}"; do
  corpus_bytes=$((corpus_bytes + $(stat -c %s "$doc")))
done

# --- one timed pass of each tool ----------------------------------------------
# Each pass sets elapsed_ms and adds its failed conversions to failures[tool].
declare -A failures=([xps2pdf]=0 [xps2pdf-j1]=0 [xps2pdf-pdfa]=0 [xps2pdf-each]=0 [mutool]=0 [xpstopdf]=0)
declare -A times=([xps2pdf]="" [xps2pdf-j1]="" [xps2pdf-pdfa]="" [xps2pdf-each]="" [mutool]="" [xpstopdf]="")
declare -A doc_times  # "tool/name": the milliseconds of each run
ours_problems=()  # what went wrong with xps2pdf, for the report
elapsed_ms=0

now_ns() { date +%s%N; }

# pass_xps2pdf RUN TOOL [OPTION...]: TOOL names the row (xps2pdf, xps2pdf-j1,
# xps2pdf-pdfa).
pass_xps2pdf() {
  local run=$1 tool=$2
  shift 2
  local out="$bench/out/$tool" log="$bench/out/$tool.log"
  rm -rf "$out" "$log"
  mkdir -p "$out"
  local start end
  start=$(now_ns)
  "$xps2pdf" -i "$corpus" -o "$out" -w -g "$log" "$@" >>"$logs/$tool.txt" 2>&1 || true
  end=$(now_ns)
  elapsed_ms=$(((end - start) / 1000000))

  # Checked outside the timed part.
  local name pdf bad
  for name in "${names[@]}"; do
    pdf="$out/$name.pdf"
    bad=""
    if [ ! -s "$pdf" ]; then
      bad="no PDF written"
    elif ! qpdf --check "$pdf" >>"$logs/qpdf-check.txt" 2>&1; then
      bad="qpdf --check failed (see $logs/qpdf-check.txt)"
    fi
    if [ -n "$bad" ]; then
      failures[$tool]=$((failures[$tool] + 1))
      ours_problems+=("run $run: $tool: $name: $bad")
    fi
  done
  if [ ! -f "$log" ]; then
    ours_problems+=("run $run: $tool: no log written")
  else
    cat "$log" >>"$logs/$tool.txt"
    local failed
    failed=$(grep -c 'Status=Failed' "$log" || true)
    if [ "$failed" -gt 0 ]; then
      ours_problems+=("run $run: $tool: the log reports Status=Failed $failed times")
    fi
  fi
}

# One process per document; stderr of every call goes to logs/<tool>.txt.
# Each document's time goes to doc_times; elapsed_ms is their sum.
pass_each() {
  local run=$1 tool=$2 out="$bench/out/$2"
  rm -rf "$out"
  mkdir -p "$out"
  local start end i doc name rc
  elapsed_ms=0
  for i in "${!docs[@]}"; do
    doc=${docs[i]}
    name=${names[i]}
    rc=0
    start=$(now_ns)
    case "$tool" in
      xps2pdf-each) "$xps2pdf" -i "$doc" -o "$out" -w -g "$out/$name.log" --jobs 1 >>"$logs/$tool.txt" 2>&1 || rc=$? ;;
      mutool) mutool convert -O compress -o "$out/$name.pdf" "$doc" >>"$logs/mutool.txt" 2>&1 || rc=$? ;;
      xpstopdf) xpstopdf "$doc" "$out/$name.pdf" >>"$logs/xpstopdf.txt" 2>&1 || rc=$? ;;
    esac
    end=$(now_ns)
    doc_times[$tool/$name]+="$(((end - start) / 1000000)) "
    elapsed_ms=$((elapsed_ms + (end - start) / 1000000))
    if [ "$rc" -ne 0 ] || [ ! -s "$out/$name.pdf" ]; then
      failures[$tool]=$((failures[$tool] + 1))
      echo "bench: $tool failed on $name (exit status $rc)" >>"$logs/$tool.txt"
      if [ "$tool" = xps2pdf-each ]; then
        ours_problems+=("run $run: $tool: $name: exit status $rc or no PDF written")
      fi
    fi
  done
}

seconds() {  # milliseconds as seconds with three decimals
  printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000))
}

ratio() {  # a / b with two decimals, rounded
  if [ "$2" -le 0 ]; then
    printf 'n/a'
    return
  fi
  local r=$(((($1 * 1000) / $2 + 5) / 10))
  printf '%d.%02d' $((r / 100)) $((r % 100))
}

output_bytes() {
  local total=0 f
  for f in "$bench/out/$1"/*.pdf; do
    [ -f "$f" ] && total=$((total + $(stat -c %s "$f")))
  done
  echo "$total"
}

echo "bench: ${#docs[@]} documents, $total_pages pages; runs of each tool: $runs, interleaved"
for ((run = 1; run <= runs; run++)); do
  line="run $run/$runs:"
  for tool in "${tools[@]}"; do
    case "$tool" in
      xps2pdf) pass_xps2pdf "$run" xps2pdf ;;
      xps2pdf-j1) pass_xps2pdf "$run" xps2pdf-j1 --jobs 1 ;;
      xps2pdf-pdfa) pass_xps2pdf "$run" xps2pdf-pdfa --pdfa ;;
      *) pass_each "$run" "$tool" ;;
    esac
    times[$tool]+="$elapsed_ms "
    line+=" $tool $(seconds "$elapsed_ms") s"
  done
  echo "$line"
done

# --- --update over an archive that is already converted ------------------------
update_dir="$bench/update"
rm -rf "$update_dir"
mkdir -p "$update_dir/in" "$update_dir/out"
first_pdf=$(ls "$bench/out/xps2pdf"/*.pdf | head -n 1)
for ((i = 0; i < 10000; i++)); do
  echo placeholder >"$update_dir/in/doc$i.xps"
done
touch -d '1 hour ago' "$update_dir"/in/*.xps
for ((i = 0; i < 10000; i++)); do
  cp "$first_pdf" "$update_dir/out/doc$i.pdf"
done
update_times=()
for ((run = 1; run <= runs; run++)); do
  start=$(now_ns)
  "$xps2pdf" -i "$update_dir/in" -o "$update_dir/out" --update -g "$update_dir/run.log" >/dev/null 2>&1 || true
  end=$(now_ns)
  update_times+=($(((end - start) / 1000000)))
done
if [ "$(grep -c 'Status=Skipped' "$update_dir/run.log")" -ne $((10000 * runs)) ]; then
  ours_problems+=("--update over 10000 up-to-date documents did not skip them all")
fi

# --- results -----------------------------------------------------------------
median_of() {  # the median of whole numbers
  local sorted count
  mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
  count=${#sorted[@]}
  if ((count % 2)); then
    echo "${sorted[count / 2]}"
  else
    echo $(((sorted[count / 2 - 1] + sorted[count / 2]) / 2))
  fi
}
min_of() { printf '%s\n' "$@" | sort -n | head -n 1; }

declare -A median min bytes
for tool in "${tools[@]}"; do
  median[$tool]=$(median_of ${times[$tool]})
  min[$tool]=$(min_of ${times[$tool]})
  bytes[$tool]=$(output_bytes "$tool")
done

{
  printf '%-20s' document
  for tool in "${tools[@]}"; do printf ' %12s' "$tool"; done
  printf '\n'
  for name in "${names[@]}"; do
    printf '%-20s' "$name"
    for tool in "${tools[@]}"; do
      f="$bench/out/$tool/$name.pdf"
      if [ -f "$f" ]; then printf ' %12s' "$(stat -c %s "$f")"; else printf ' %12s' missing; fi
    done
    printf '\n'
  done
} >"$bench/sizes.txt"

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }
{
  echo "xps2pdf speed benchmark, $(date '+%Y-%m-%d %H:%M'), commit $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores"
  echo "corpus: ${#docs[@]} documents, $total_pages pages, $corpus_bytes bytes; runs of each tool: $runs, interleaved"
  echo "peers: mutool (mupdf-tools $(version_of mupdf-tools)), xpstopdf (libgxps-utils $(version_of libgxps-utils))"
  echo
  printf '%-12s %9s %9s %14s %10s\n' tool "median s" "min s" "output bytes" failures
  for tool in "${tools[@]}"; do
    printf '%-12s %9s %9s %14s %10s\n' "$tool" "$(seconds "${median[$tool]}")" \
      "$(seconds "${min[$tool]}")" "${bytes[$tool]}" "${failures[$tool]}/$((runs * ${#docs[@]}))"
  done
  echo
  echo "workers: $(nproc) by default; --jobs 1 takes $(ratio "${median[xps2pdf-j1]}" "${median[xps2pdf]}") times as long as the default"
  echo "PDF/A: --pdfa (2b) takes $(ratio "${median[xps2pdf-pdfa]}" "${median[xps2pdf]}") times as long as plain output"
  echo "update: --update over 10000 up-to-date documents takes $(seconds "$(median_of "${update_times[@]}")") s (median)"
  for peer in mutool xpstopdf; do
    note=""
    [ "${failures[$peer]}" -gt 0 ] && note="  ($peer had failures: its totals lack those documents)"
    echo "time ratio to $peer: $(ratio "${median[xps2pdf]}" "${median[$peer]}")   size ratio to $peer: $(ratio "${bytes[xps2pdf]}" "${bytes[$peer]}")$note"
  done
  echo
  echo "per document, one process each (median ms; ratio: xps2pdf-each / peer):"
  printf '%-22s %5s %8s %8s %6s %9s %6s %10s %10s\n' document pages xps2pdf mutool ratio xpstopdf ratio "xps2pdf b" "mutool b"
  for name in "${names[@]}"; do
    ours=$(median_of ${doc_times[xps2pdf-each/$name]})
    mu=$(median_of ${doc_times[mutool/$name]})
    gx=$(median_of ${doc_times[xpstopdf/$name]})
    pages=$(awk -v n="$name" '{ sub(/\.[^.]*$/, "", $1) } $1 == n { print $2 }' "$bench/corpus.txt")
    ours_bytes=$(stat -c %s "$bench/out/xps2pdf-each/$name.pdf" 2>/dev/null || echo 0)
    mu_bytes=$(stat -c %s "$bench/out/mutool/$name.pdf" 2>/dev/null || echo 0)
    printf '%-22s %5s %8s %8s %6s %9s %6s %10s %10s\n' "$name" "$pages" "$ours" "$mu" \
      "$(ratio "$ours" "$mu")" "$gx" "$(ratio "$ours" "$gx")" "$ours_bytes" "$mu_bytes"
  done
} | tee "$bench/results.txt"

if [ "${#ours_problems[@]}" -gt 0 ]; then
  {
    echo
    echo "FAILED: xps2pdf did not convert the corpus cleanly:"
    printf '  %s\n' "${ours_problems[@]}"
  } | tee -a "$bench/results.txt" >&2
  exit 1
fi
echo
echo "sizes per document: $bench/sizes.txt; converter messages: $logs/"
