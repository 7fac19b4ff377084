#!/usr/bin/env bash
# Service benchmark: the conversion service (xps2pdf --serve) against the
# command line, over the speed benchmark's corpus, with the same number of
# workers.
#
# How to run
#   make bench                        # runs it after the speed benchmark
#   bench/run-service.sh              # on its own, after 'make build'
#   SERVICE_JOBS=8 SERVICE_PASSES=5 bench/run-service.sh
# It writes the corpus (bench/make_corpus.cpp) into build/bench/service/corpus
# and, SERVICE_RUNS times (3 by default), taking turns:
#   command line  xps2pdf -i CORPUS -o OUT -w -g off --jobs JOBS, SERVICE_PASSES
#                 times over (2 by default)
#   service       xps2pdf --serve on a free loopback port with --jobs JOBS;
#                 bench/service_load.py posts every document SERVICE_PASSES
#                 times over, JOBS requests at once (Python's http.client)
# JOBS is SERVICE_JOBS, by default 4. Then the service's resident memory is
# read before and after a 1 GiB upload (a sparse file sent with curl -T,
# which the service writes to its temporary folder as it arrives, and which
# fails to convert, being no document).
#
# How to read
#   docs/s            documents converted per second, the median of the runs
#   ratio             the service's docs/s over the command line's; the goal
#                     is 0.9 or more
#   p50 / p99 ms      each request's latency through the service, from all
#                     runs: posting, waiting for a worker, converting and
#                     reading the PDF
#   memory growth     the service's resident memory after the 1 GiB upload
#                     minus before; the goal is 32 MB or less
# The table goes to the terminal and to build/bench/service/results.txt.
# The benchmark fails (exit status 1) when a request is answered other than
# 200 or the command line fails a document.
set -euo pipefail

bench_name='service bench'
. "$(dirname "$0")/common.sh"
jobs=${SERVICE_JOBS:-4}
passes=${SERVICE_PASSES:-2}
runs=${SERVICE_RUNS:-3}
for value in "$jobs" "$passes" "$runs"; do
  if ! [[ "$value" =~ ^[1-9][0-9]*$ ]]; then
    echo "service bench: SERVICE_JOBS, SERVICE_PASSES and SERVICE_RUNS are positive whole numbers" >&2
    exit 2
  fi
done
here="$build/bench/service"
xps2pdf="$build/bin/xps2pdf"
make_corpus="$build/tools/make-bench-corpus"
for program in "$xps2pdf" "$make_corpus" /usr/bin/python3 /usr/bin/curl; do
  if [ ! -x "$program" ]; then
    echo "service bench: $program is missing (make build, scripts/setup-system.sh)" >&2
    exit 2
  fi
done

rm -rf "$here"
mkdir -p "$here/out" "$here/tmp"
"$make_corpus" "$here/corpus" >/dev/null
mapfile -t docs < <(find "$here/corpus" -maxdepth 1 -type f \( -iname '*.xps' -o -iname '*.oxps' \) | sort)
count=$(( ${#docs[@]} * passes ))

server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap stop_server EXIT

start_server() {  # starts the service; sets server_pid and url
  : >"$here/server.txt"
  TMPDIR="$here/tmp" "$xps2pdf" --serve 127.0.0.1:0 --jobs "$jobs" --queue 100000 -g off "$@" \
    2>"$here/server.txt" &
  server_pid=$!
  url=
  for _ in $(seq 1 200); do
    url=$(sed -n 's/^xps2pdf: serving \(http:[^ ]*\)$/\1/p' "$here/server.txt")
    [ -n "$url" ] && return 0
    sleep 0.05
  done
  echo "service bench: the service did not start" >&2
  cat "$here/server.txt" >&2
  exit 1
}

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
failed=0
: >"$here/latencies.txt"
: >"$here/rates.txt"
for run in $(seq 1 "$runs"); do
  start=$(now)
  for pass in $(seq 1 "$passes"); do
    rm -rf "$here/out" && mkdir -p "$here/out"
    "$xps2pdf" -i "$here/corpus" -o "$here/out" -w -g off --jobs "$jobs" --quiet || failed=1
  done
  end=$(now)
  echo "command $(calc "$count / ($end - $start)")" >>"$here/rates.txt"

  start_server
  /usr/bin/python3 "$top/bench/service_load.py" "$url" "$jobs" "$passes" "${docs[@]}" >"$here/run-$run.txt"
  stop_server
  wall=$(sed -n 's/^wall //p' "$here/run-$run.txt")
  echo "service $(calc "$count / $wall")" >>"$here/rates.txt"
  grep '^latency ' "$here/run-$run.txt" >>"$here/latencies.txt"
done
if grep -v ' 200$' "$here/latencies.txt" | grep -q .; then
  echo "service bench: requests answered other than 200:" >&2
  grep -v ' 200$' "$here/latencies.txt" | sort | uniq -c >&2
  failed=1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
command_rate=$(awk '$1 == "command" { print $2 }' "$here/rates.txt" | median)
service_rate=$(awk '$1 == "service" { print $2 }' "$here/rates.txt" | median)
percentile() {  # the Pth percentile of the latencies, nearest rank
  awk '{ print $2 }' "$here/latencies.txt" | sort -g |
    awk -v p="$1" '{ v[NR] = $1 } END { r = int((p / 100) * NR + 0.999999); if (r < 1) r = 1; print v[r] }'
}

# The resident memory of the service before and after a 1 GiB upload.
start_server --max-upload 2048
truncate -s 1G "$here/huge.bin"
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }
/usr/bin/curl -s -o /dev/null "$url" || true
before=$(rss)
upload_status=$(/usr/bin/curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
                 -X POST -T "$here/huge.bin" "${url}convert")
after=$(rss)
stop_server
rm -f "$here/huge.bin"
growth_kb=$(( after - before ))

{
  echo "service benchmark: ${#docs[@]} documents x $passes passes, --jobs $jobs, $runs runs"
  printf '%-14s %10s\n' "" "docs/s"
  printf '%-14s %10.2f\n' "command line" "$command_rate" "service" "$service_rate"
  printf 'ratio (service / command line): %.3f (goal: 0.9 or more)\n' \
    "$(calc "$service_rate / $command_rate")"
  printf 'latency per document: p50 %.1f ms, p99 %.1f ms\n' "$(percentile 50)" "$(percentile 99)"
  printf 'resident memory: %d kB before a 1 GiB upload (answered %s), %d kB after: grew %.1f MB (goal: 32 MB or less)\n' \
    "$before" "$upload_status" "$after" "$(calc "$growth_kb / 1000")"
} | tee "$here/results.txt"
exit "$failed"
