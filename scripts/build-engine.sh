#!/usr/bin/env bash
# Builds the conversion engine library from Debian's GhostPDL source:
#   build-engine.sh SOURCE_DIR GHOSTPDL_DIR [EXTRA_CFLAGS...]
# SOURCE_DIR holds the unpacked source (fetched by setup-system.sh); the
# configured copy with our hooks inserted goes to GHOSTPDL_DIR/tree. Every
# step is skipped when its result is already there, so a second run only
# checks.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$1
dir=$2
shift 2
extra_cflags="$*"

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Several builds may share one engine tree; one works on it at a time.
exec 9>"$dir/.build-lock"
flock 9

source_dir=$(cd "$source_dir" 2>/dev/null && pwd || echo "$source_dir")
pristine=$(ls -d "$source_dir"/*/pcl/pl 2>/dev/null | head -n 1)
if [ -z "$pristine" ]; then
  echo "GhostPDL source missing under $source_dir: run scripts/setup-system.sh" >&2
  exit 1
fi
pristine=${pristine%/pcl/pl}
tree="$dir/tree"
log="$dir/build.log"

# Only the PDF writer is built in. Every other device added about 2 MB of
# tables that the loader relocates at each start, and libtiff with its chain
# of libraries, none of which a conversion uses (the XPS TIFF reader is the
# engine's own).
configure_options=(
  --without-x --disable-cups --disable-gtk --disable-dbus --disable-fontconfig
  --without-libidn --without-libpaper --without-ijs --without-tesseract
  --without-jbig2dec --disable-openjpeg --without-urf --without-cal
  --disable-contrib --without-pdf --without-gs --without-gpdl
  --with-drivers=pdfwrite --without-libtiff
)
cflags="-O2 $extra_cflags"
# The compiler is configure's choice (cc) unless CC names another one (the
# fuzzing build uses clang). CMake hands CC over as a full path while it
# configures and not at all while it builds, so the name is resolved first.
compiler=$(command -v "${CC:-cc}" || echo "${CC:-cc}")
[ "$compiler" != "$(command -v cc)" ] || compiler=
configuration="$pristine ${configure_options[*]} CFLAGS=$cflags${compiler:+ CC=$compiler}"

if [ "$(cat "$tree/.xps2pdf-configured" 2>/dev/null)" != "$configuration" ]; then
  echo "engine: configuring $(cat "$source_dir/engine-version.txt" 2>/dev/null || echo GhostPDL) (log: $log)"
  rm -rf "$tree"
  cp -a "$pristine" "$tree"
  if ! (cd "$tree" && ./configure "${configure_options[@]}" CFLAGS="$cflags") >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    exit 1
  fi
  echo "$configuration" >"$tree/.xps2pdf-configured"
fi

perl "$top/scripts/insert-engine-hooks.pl" "$pristine" "$tree"

if ! make -C "$tree" -f "$top/engine/inside/ghostpdl.mk" -j"$(nproc)" \
    XPS2PDF_ENGINE_DIR="$top/engine/inside" SHARE_JPEGXR=1 \
    XCFLAGS="-I$top/engine/inside -DXPS2PDF_INSIDE_ENGINE" \
    xps2pdf-engine >"$log.make" 2>&1; then
  grep -v 'warning: overriding\|warning: ignoring old' "$log.make" | tail -n 40 >&2
  echo "engine build failed (log: $log.make)" >&2
  exit 1
fi
