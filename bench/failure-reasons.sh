#!/bin/sh
# bench/failure-reasons.sh PROGRAM FOLDER: converts every document of
# FOLDER (make-damaged-corpus writes one) with PROGRAM into a scratch folder
# and prints how many of the failures were told by a generic reason: none,
# "conversion failed", the engine's closing lines, or a library's warning.
set -eu
program=$1
folder=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$program" -i "$folder" -o "$out/pdf" --quiet --report "$out/report.jsonl" || true
python3 - "$out/report.jsonl" <<'PY'
import json, re, sys
generic = re.compile(r'^conversion failed|interpreter exited with error code|'
                     r'Unrecoverable error|^(libpng|libtiff|libjpeg) warning|'
                     r'TIFFReadDirectory: Warning|^Warning|Corrupt JPEG data|'
                     r'Premature end of JPEG|FreeType', re.I)
failed = generic_count = 0
examples = {}
for line in open(sys.argv[1]):
    record = json.loads(line)
    if record["status"] != "failed":
        continue
    failed += 1
    reason = record.get("reason") or ""
    if not reason or generic.search(reason):
        generic_count += 1
        examples[reason] = examples.get(reason, 0) + 1
share = 100.0 * generic_count / failed if failed else 0.0
print(f"{failed} failed, {generic_count} with a generic reason ({share:.1f} %)")
for reason, count in sorted(examples.items(), key=lambda e: -e[1])[:10]:
    print(f"  {count:5d}  {reason!r}")
PY
