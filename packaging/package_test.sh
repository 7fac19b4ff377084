#!/usr/bin/env bash
# The Debian package as a user gets it:
#   package_test.sh BUILD_DIR MAKE_EXAMPLES
# builds the .deb with CPack into a scratch folder, unpacks it into a scratch
# root (dpkg-deb -x, which needs no root rights and leaves the machine as it
# is), and checks that the files are where Linux keeps them, that the
# package declares the shared libraries the programs link, that the
# installed program converts a document, encrypts one with AES-256, serves
# over HTTP and finds its help document, that the manual pages read, that the systemd units
# xps2pdf-watch@.service and xps2pdf-serve.service run the installed program
# and pass systemd-analyze verify, and that lintian reports no error or warning.
set -euo pipefail

build=$(cd "$1" && pwd)
make_examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$(ls "$scratch"/out/xps2pdf_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no xps2pdf_*.deb was written"
echo "package: $(basename "$deb")"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
unit=usr/lib/systemd/system/xps2pdf-watch@.service
serve_unit=usr/lib/systemd/system/xps2pdf-serve.service
for file in usr/bin/xps2pdf usr/bin/xps2pdf-engine usr/share/xps2pdf/help.html \
            usr/share/man/man1/xps2pdf.1.gz usr/share/man/man1/xps2pdf-engine.1.gz \
            usr/lib/xps2pdf/xps2pdf-aes.so usr/lib/xps2pdf/xps2pdf-http.so "$unit" usr/share/doc/xps2pdf/copyright \
            usr/share/doc/xps2pdf/changelog.gz usr/share/doc/xps2pdf/examples/watch.conf \
            "$serve_unit" usr/share/doc/xps2pdf/examples/serve.conf; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
[ -x "$root/usr/bin/xps2pdf" ] || fail "/usr/bin/xps2pdf is not executable"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in libpng libjpeg libfreetype liblcms2 libexpat libjxr libdeflate zlib1g libqpdf libmicrohttpd; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library"
done

# The installed program converts a document, and finds its help document.
mkdir -p "$scratch/work" "$scratch/state"
"$make_examples" "$scratch/documents" >/dev/null
document=$(find "$scratch/documents" -name '*.xps' | sort | head -n 1)
[ -n "$document" ] || fail "make-examples wrote no document"
export XDG_STATE_HOME="$scratch/state"
(cd "$scratch/work" && "$root/usr/bin/xps2pdf" -i "$document" -o "$scratch/work/out.pdf") ||
  fail "the installed xps2pdf did not convert $document"
[ -s "$scratch/work/out.pdf" ] || fail "no PDF was written"
if command -v qpdf >/dev/null; then
  qpdf --check "$scratch/work/out.pdf" >/dev/null || fail "the PDF does not pass qpdf --check"
fi
ls "$scratch"/state/xps2pdf/*.log >/dev/null 2>&1 || fail "no daily log under XDG_STATE_HOME"
# AES-256 through the writer module installed beside the program.
(cd "$scratch/work" && "$root/usr/bin/xps2pdf" -i "$document" -o "$scratch/work/aes.pdf" -l 256 -u reader) ||
  fail "the installed xps2pdf did not encrypt $document with AES-256"
if command -v qpdf >/dev/null; then
  # Output is taken whole before it is searched: grep -q leaving early
  # would end the writer with SIGPIPE, which pipefail reports as a failure.
  encryption=$(qpdf --password=reader --show-encryption "$scratch/work/aes.pdf")
  grep -q "R = 6" <<<"$encryption" || fail "the PDF is not encrypted with AES-256"
fi

# The conversion service, through the HTTP module installed beside the
# program: it answers on a free loopback port and stops on SIGTERM with 0.
"$root/usr/bin/xps2pdf" --serve 127.0.0.1:0 -g off 2>"$scratch/serve.txt" &
serve_pid=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^xps2pdf: serving \(http:[^ ]*\)$/\1/p' "$scratch/serve.txt")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { kill "$serve_pid"; cat "$scratch/serve.txt" >&2; fail "the installed xps2pdf --serve did not start"; }
health=$(curl -s "${url}health" || true)
kill -TERM "$serve_pid"
serve_status=0
wait "$serve_pid" || serve_status=$?
[ "$health" = '{"status":"up"}' ] || fail "the installed service answered /health with '$health'"
[ "$serve_status" = 0 ] || fail "the installed service ended with $serve_status on SIGTERM"

printf '#!/bin/sh\nprintf "%%s\\n" "$1" > "%s/opened.txt"\n' "$scratch" >"$scratch/opener.sh"
chmod +x "$scratch/opener.sh"
XPS2PDF_OPENER="$scratch/opener.sh" "$root/usr/bin/xps2pdf" -?
for _ in $(seq 50); do
  [ -s "$scratch/opened.txt" ] && break
  sleep 0.1
done
opened=$(cat "$scratch/opened.txt" 2>/dev/null || true)
[ "$opened" = "$root/usr/share/xps2pdf/help.html" ] ||
  fail "-? opened '$opened' instead of the installed help document"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY XPS2PDF_OPENER= "$root/usr/bin/xps2pdf" -?)
grep -q "Exit status" <<<"$help" || fail "-? without a desktop did not print the help document"

version=$("$root/usr/bin/xps2pdf" --version)
grep -q "^engine: " <<<"$version" || fail "--version names no engine"

# The manual pages read without warnings; xps2pdf's says what the usage text
# says and how to enable the service.
if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/xps2pdf.1.gz" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man warned"; }
  for text in "convert XPS and OpenXPS documents to PDF" SYNOPSIS OPTIONS "EXIT STATUS" "XDG_STATE_HOME" \
              "systemctl enable --now xps2pdf-watch@" "systemctl enable --now xps2pdf-serve"; do
    grep -q -- "$text" <<<"$page" || fail "the manual page lacks '$text'"
  done
  page=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/xps2pdf-engine.1.gz" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man warned on xps2pdf-engine(1)"; }
  grep -q -- "xps2pdf-engine - run the conversion engine" <<<"$page" ||
    fail "the manual page of xps2pdf-engine has no NAME line"
fi

# The service: the unit runs the program the package installs, with the
# options of its instance's settings, which the example sets.
exec_start=$(sed -n 's/^ExecStart=//p' "$root/$unit")
program=${exec_start%% *}
[ -x "$root$program" ] || fail "the unit's ExecStart names $program, which the package does not install"
[ "${exec_start#"$program" }" = '--watch $XPS2PDF_OPTIONS' ] ||
  fail "the unit's ExecStart is '$exec_start'"
grep -qx 'EnvironmentFile=/etc/xps2pdf/watch-%i.conf' "$root/$unit" ||
  fail "the unit does not read /etc/xps2pdf/watch-%i.conf"
options=$(unset XPS2PDF_OPTIONS; . "$root/usr/share/doc/xps2pdf/examples/watch.conf" && echo "${XPS2PDF_OPTIONS:-}")
grep -q -- "-i /" <<<"$options" || fail "the example watch.conf names no folder to watch: '$options'"
serve_start=$(sed -n 's/^ExecStart=//p' "$root/$serve_unit")
[ "$serve_start" = "$program --serve \$XPS2PDF_SERVE_OPTIONS" ] ||
  fail "the serve unit's ExecStart is '$serve_start'"
options=$(unset XPS2PDF_SERVE_OPTIONS; . "$root/usr/share/doc/xps2pdf/examples/serve.conf" && echo "${XPS2PDF_SERVE_OPTIONS:-}")
grep -q -- "^127.0.0.1:" <<<"$options" || fail "the example serve.conf names no address: '$options'"
# systemd-analyze checks a copy whose ExecStart names the program in the
# scratch root (it insists that the program exists), with the manual pages
# found there (Documentation=man:xps2pdf(1)); any message fails.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$scratch/unit"
  sed "s#^ExecStart=$program #ExecStart=$root$program #" "$root/$unit" >"$scratch/unit/xps2pdf-watch@.service"
  sed "s#^ExecStart=$program #ExecStart=$root$program #" "$root/$serve_unit" >"$scratch/unit/xps2pdf-serve.service"
  MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/unit/xps2pdf-watch@.service" \
      "$scratch/unit/xps2pdf-serve.service" \
      >"$scratch/verify.log" 2>&1 && [ ! -s "$scratch/verify.log" ] ||
    { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify found fault with the unit"; }
else
  echo "systemd-analyze is not installed: the unit was not verified"
fi

# lintian, Debian's package checker, reports no error or warning (as root it
# would warn about running as root, which is no fault of the package).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup-system.sh installs it)"
lintian --allow-root --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian reported errors or warnings"; }
echo "lintian: no errors or warnings"
