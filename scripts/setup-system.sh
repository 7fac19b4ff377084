#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian bookworm machine, and
# fetches Debian's ghostscript source (GhostPDL) into build/ghostpdl/source/.
# Safe to run again: it only does what is still missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
src_root="$build/ghostpdl/source"

packages=(
  build-essential cmake pkg-config dpkg-dev
  libgtest-dev googletest
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libfreetype-dev
  liblcms2-dev libexpat1-dev libjxr-dev libjxr-tools libdeflate-dev
  libqpdf-dev qpdf fonts-dejavu-core
  bsdutils man-db groff-base
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Source entries are derived from the machine's own binary entries, so the
# mirror stays whatever the machine already uses.
src_list=/etc/apt/sources.list.d/xps2pdf-deb-src.sources
need_source=0
if ! ls -d "$src_root"/*/pcl/pl >/dev/null 2>&1; then need_source=1; fi

if [ "$need_source" = 1 ] && [ ! -f "$src_list" ]; then
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in "$src_list") continue ;; esac
    grep -qi '^URIs:.*debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | grep -i debian | sed -e 's/^deb /deb-src /' >"$tmp.list" || true
  fi
  if [ -s "$tmp" ]; then as_root cp "$tmp" "$src_list"; fi
  if [ -s "$tmp.list" ] 2>/dev/null; then as_root cp "$tmp.list" /etc/apt/sources.list.d/xps2pdf-deb-src.list; fi
  rm -f "$tmp" "$tmp.list"
  updated=0
else
  updated=1
fi

if [ "${#missing[@]}" -gt 0 ] || [ "$need_source" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# The newest source revision is tried first; a mirror that lacks it (the
# security archive sometimes lists a revision before it serves its files)
# falls back to the next one.
if [ "$need_source" = 1 ]; then
  rm -rf "$src_root"
  mkdir -p "$src_root"
  fetched=0
  for version in $(apt-cache showsrc ghostscript | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if (cd "$src_root" && apt-get source -qq "ghostscript=$version" >"$src_root/fetch.log" 2>&1); then
      fetched=1
      break
    fi
    echo "ghostscript source $version could not be fetched; trying an older one" >&2
    find "$src_root" -mindepth 1 -maxdepth 1 ! -name fetch.log -exec rm -rf {} +
  done
  if [ "$fetched" != 1 ] || ! ls -d "$src_root"/*/pcl/pl >/dev/null 2>&1; then
    cat "$src_root/fetch.log" >&2 || true
    echo "could not fetch Debian's ghostscript source" >&2
    exit 1
  fi
fi
