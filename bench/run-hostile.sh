#!/usr/bin/env bash
# Hostile benchmark: documents made to take a converter's time or memory
# (bench/hostile_cases.cpp: 100 000 pages, a dictionary of 100 000 entries
# shared by 1 000 pages, twenty one-colour PNGs of 16 000 x 16 000 pixels
# (once gray, once of a palette),
# JPEGs claiming 16 000 x 16 000 pixels over a few bytes, a path of 4 x 10^7
# segments, a font table and an attribute of 1 GiB, ZIP64 packages of
# 70 000 entries and with an entry of 4.5 GiB, entity expansion), each
# converted alone by xps2pdf at its default settings.
#
# How to run
#   make bench-hostile        # or as part of make bench
#   bench/run-hostile.sh      # on its own, after 'make build'
#   HOSTILE_SMALL=1 bench/run-hostile.sh   # the fuzzer's small versions
#                             # instead, which all fit the budgets: a look
#                             # at the script itself in a second
# The documents are written into a scratch folder under build/bench/hostile
# (they pack to about 90 MB but unpack to about 9 GiB) and removed at the
# end. Each is converted as
#   xps2pdf -i DOC -o OUT.pdf --quiet --report REPORT [OPTIONS]
# (OPTIONS is --gray for the JPEGs, nothing for the others) under GNU time,
# and the pages of its PDF are counted with qpdf.
#
# How to read
#   case      the document
#   result    converted or failed, as the report says
#   pages     the pages of the PDF left at the output name (0 for none)
#   seconds   wall time of the whole run
#   peak MiB  the largest resident size of the run or any of its workers
#   check     PASS when it took at most 60 s and 1.5 GiB and, for a sound
#             document within every budget, converted with all its pages,
#             or, for one past a budget, failed with a reason naming it
#             (and the switch that sets it, for a budget that has one)
#   reason    the first line of the report's reason (cut to 100 characters)
# The table goes to the terminal and to build/bench/hostile/results.txt;
# what each run printed is in build/bench/hostile/runs/. Like the other
# benchmarks, the script measures and tells: it exits 0 whatever the checks
# say.
set -euo pipefail

bench_name=hostile
. "$(dirname "$0")/common.sh"
here="$build/bench/hostile"
xps2pdf="$build/bin/xps2pdf"
make_cases="$build/tools/make-hostile-cases"
max_seconds=60
max_mib=1536
bench_built "$xps2pdf" "$make_cases"
bench_commands "scripts/setup-system.sh installs it" qpdf python3
gnu_time=/usr/bin/time
if ! "$gnu_time" -f %e true >/dev/null 2>&1; then
  echo "hostile: GNU time is not available (scripts/setup-system.sh installs it)" >&2
  exit 2
fi

rm -rf "$here"
mkdir -p "$here/runs"
scratch=$(mktemp -d "$here/documents.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "hostile: writing the documents"
"$make_cases" "$scratch/in" ${HOSTILE_SMALL:+small} >"$here/cases.txt"

# The report's line, as: status, then the first line of its reason.
report_fields() {
  python3 - "$1" <<'PY'
import json, sys
try:
    with open(sys.argv[1]) as report:
        record = json.loads(report.readline())
except (OSError, ValueError):
    print("none\t(no report)")
    sys.exit(0)
reason = (record.get("reason") or "").splitlines()
print(f"{record.get('status', 'none')}\t{reason[0] if reason else '-'}")
PY
}

row() {
  printf '%-38s %-9s %6s %8s %8s  %-5s %s\n' "$@"
}
results=()
passed=0
total=0
while IFS=$'\t' read -r name file expected pages reason_pattern options; do
  echo "hostile: converting $name"
  out="$scratch/out/$name.pdf"
  mkdir -p "$scratch/out"
  [ "$options" = - ] && options=""
  # shellcheck disable=SC2086
  "$gnu_time" -f '%e %M' -o "$here/runs/$name.time" \
    "$xps2pdf" -i "$scratch/in/$file" -o "$out" --quiet --report "$here/runs/$name.jsonl" $options \
    >"$here/runs/$name.out" 2>&1 || true
  read -r seconds peak_kib < <(tail -n 1 "$here/runs/$name.time") || { seconds=0 peak_kib=0; }
  peak_mib=$((peak_kib / 1024))
  IFS=$'\t' read -r status reason < <(report_fields "$here/runs/$name.jsonl")
  kept=0
  if [ -s "$out" ]; then
    kept=$(qpdf --show-npages "$out" 2>/dev/null || echo 0)
  fi
  rm -f "$out"
  check=PASS
  if ! awk -v s="$seconds" -v most="$max_seconds" 'BEGIN { exit !(s <= most) }' || [ "$peak_mib" -gt "$max_mib" ]; then
    check=FAIL
  elif [ "$expected" = converts ]; then
    { [ "$status" = converted ] && [ "$kept" = "$pages" ]; } || check=FAIL
  else
    { [ "$status" = failed ] && grep -qE -- "$reason_pattern" <<<"$reason"; } || check=FAIL
  fi
  total=$((total + 1))
  [ "$check" = PASS ] && passed=$((passed + 1))
  results+=("$(row "$name" "$status" "$kept" "$seconds" "$peak_mib" "$check" "${reason:0:100}")")
done <"$here/cases.txt"

{
  echo "xps2pdf hostile benchmark, $(date '+%Y-%m-%d %H:%M'), commit $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "$(nproc) processors, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo); default settings;" \
    "a check passes within $max_seconds s and $max_mib MiB"
  echo
  row case result pages seconds "peak MiB" check reason
  printf '%s\n' "${results[@]}"
  echo
  echo "$passed of $total cases pass"
  echo "expected: a sound document converts with all its pages; one past a budget fails naming it (and its switch):"
  awk -F'\t' '{ printf "  %-38s %s %s pages%s\n", $1, $3, $4, ($3 == "fails" ? ", reason holding \"" $5 "\"" : "") }' \
    "$here/cases.txt"
} | tee "$here/results.txt"
