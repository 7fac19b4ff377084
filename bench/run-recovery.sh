#!/usr/bin/env bash
# Recovery benchmark: how much of a damaged document reaches the PDF, for
# xps2pdf and for mutool, over damaged copies of the speed benchmark's
# documents.
#
# How to run
#   make bench                       # runs it after the speed benchmark
#   bench/run-recovery.sh            # on its own, after 'make build'
#   RECOVERY_COPIES=4 bench/run-recovery.sh   # more copies of each kind
# It writes the speed benchmark's corpus (bench/make_corpus.cpp) into
# build/bench/recovery/corpus and damaged copies of each document
# (bench/make_damaged_copies.cpp: fifteen kinds of damage, RECOVERY_COPIES
# copies of each kind, 2 by default) into build/bench/recovery/copies, then
# converts every copy
#   xps2pdf  one run for the whole folder: xps2pdf -i COPIES -o OUT -g LOG --timeout 120
#   mutool   one process per copy: mutool convert -O compress -o OUT/name.pdf COPY
# and counts the pages of each PDF with qpdf (a PDF qpdf cannot read, or none
# at all, keeps 0 pages).
#
# How to read
#   copies            damaged copies of that kind
#   docs kept         copies of which a PDF with at least one page was written
#   pages             the pages of all those PDFs
#   ours more/fewer   copies where xps2pdf kept more (fewer) pages than mutool
#   at least as many  the share of copies where xps2pdf kept at least as many
#                     pages as mutool; the goal is 99 % or more, and more
#                     pages in all
# The table goes to the terminal and to build/bench/recovery/results.txt;
# the pages of each copy are in build/bench/recovery/pages.txt, xps2pdf's log
# in build/bench/recovery/xps2pdf.log.
set -euo pipefail

bench_name=recovery
. "$(dirname "$0")/common.sh"
copies_per_kind=${RECOVERY_COPIES:-2}
bench_positive RECOVERY_COPIES "$copies_per_kind"

here="$build/bench/recovery"
xps2pdf="$build/bin/xps2pdf"
make_corpus="$build/tools/make-bench-corpus"
make_copies="$build/tools/make-damaged-copies"
bench_built "$xps2pdf" "$make_corpus" "$make_copies"
bench_commands "make bench installs it" mutool qpdf

rm -rf "$here"
mkdir -p "$here/out/xps2pdf" "$here/out/mutool"
"$make_corpus" "$here/corpus" >/dev/null
"$make_copies" "$here/corpus" "$here/copies" "$copies_per_kind" >"$here/copies.txt"

# A copy's name without its extension, as the PDFs are named.
stem() { local n=${1##*/}; echo "${n%.*}"; }

pages_of() {  # the pages of a PDF, 0 when there is none or qpdf cannot read it
  if [ -s "$1" ]; then
    qpdf --show-npages "$1" 2>/dev/null || echo 0
  else
    echo 0
  fi
}

echo "recovery: $(wc -l <"$here/copies.txt") damaged copies; converting with xps2pdf"
"$xps2pdf" -i "$here/copies" -o "$here/out/xps2pdf" -g "$here/xps2pdf.log" --timeout 120 >"$here/xps2pdf.txt" 2>&1 || true
echo "recovery: converting with mutool"
while read -r file kind; do
  timeout 120 mutool convert -O compress -o "$here/out/mutool/$(stem "$file").pdf" "$here/copies/$file" \
    >>"$here/mutool.txt" 2>&1 || true
done <"$here/copies.txt"

declare -A copies docs_ours docs_mu pages_ours pages_mu more fewer
kinds=()
: >"$here/pages.txt"
while read -r file kind; do
  if [ -z "${copies[$kind]:-}" ]; then
    kinds+=("$kind")
    copies[$kind]=0 docs_ours[$kind]=0 docs_mu[$kind]=0 pages_ours[$kind]=0 pages_mu[$kind]=0
    more[$kind]=0 fewer[$kind]=0
  fi
  name=$(stem "$file")
  ours=$(pages_of "$here/out/xps2pdf/$name.pdf")
  mu=$(pages_of "$here/out/mutool/$name.pdf")
  echo "$file $kind xps2pdf=$ours mutool=$mu" >>"$here/pages.txt"
  copies[$kind]=$((copies[$kind] + 1))
  [ "$ours" -gt 0 ] && docs_ours[$kind]=$((docs_ours[$kind] + 1))
  [ "$mu" -gt 0 ] && docs_mu[$kind]=$((docs_mu[$kind] + 1))
  pages_ours[$kind]=$((pages_ours[$kind] + ours))
  pages_mu[$kind]=$((pages_mu[$kind] + mu))
  [ "$ours" -gt "$mu" ] && more[$kind]=$((more[$kind] + 1))
  [ "$ours" -lt "$mu" ] && fewer[$kind]=$((fewer[$kind] + 1))
done <"$here/copies.txt"

row() {
  printf '%-26s %6s %9s %9s %9s %9s %9s %9s\n' "$@"
}
{
  echo "xps2pdf recovery benchmark, $(date '+%Y-%m-%d %H:%M'), commit $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "mutool: mupdf-tools $(dpkg-query -W -f='${Version}' mupdf-tools 2>/dev/null || echo unknown)"
  echo
  row damage copies "docs ours" "docs mu" "pages ours" "pages mu" "ours more" "ours fewer"
  total=0 t_docs_ours=0 t_docs_mu=0 t_pages_ours=0 t_pages_mu=0 t_more=0 t_fewer=0
  for kind in "${kinds[@]}"; do
    row "$kind" "${copies[$kind]}" "${docs_ours[$kind]}" "${docs_mu[$kind]}" "${pages_ours[$kind]}" \
      "${pages_mu[$kind]}" "${more[$kind]}" "${fewer[$kind]}"
    total=$((total + copies[$kind]))
    t_docs_ours=$((t_docs_ours + docs_ours[$kind])) t_docs_mu=$((t_docs_mu + docs_mu[$kind]))
    t_pages_ours=$((t_pages_ours + pages_ours[$kind])) t_pages_mu=$((t_pages_mu + pages_mu[$kind]))
    t_more=$((t_more + more[$kind])) t_fewer=$((t_fewer + fewer[$kind]))
  done
  row all "$total" "$t_docs_ours" "$t_docs_mu" "$t_pages_ours" "$t_pages_mu" "$t_more" "$t_fewer"
  echo
  if [ "$total" -gt 0 ]; then
    share=$(((total - t_fewer) * 1000 / total))
    echo "xps2pdf keeps at least as many pages as mutool on $((share / 10)).$((share % 10)) % of the copies" \
      "($((total - t_fewer)) of $total); pages in all: xps2pdf $t_pages_ours, mutool $t_pages_mu"
  fi
  echo "copies where xps2pdf keeps fewer pages:"
  awk '{ split($3, a, "="); split($4, b, "="); if (a[2] + 0 < b[2] + 0) print "  " $0 }' "$here/pages.txt"
} | tee "$here/results.txt"
