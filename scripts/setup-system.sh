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
  libqpdf-dev libidn-dev qpdf fonts-dejavu-core
  libjbig2dec0-dev libopenjp2-7-dev
  bsdutils man-db groff-base
  # The package test's checker of the Debian package.
  lintian
  # The page renderer of the tests of gray output.
  poppler-utils
  # The PDF/A validator of the tests: Apache PDFBox's Preflight and Java.
  libpdfbox2-java default-jre-headless libjaxb-api-java libactivation-java
  # The distributed run of the tests: GNU parallel through an sshd of their own.
  openssh-server openssh-client parallel
  # The conversion service's HTTP server, and the real clients of its tests.
  libmicrohttpd-dev curl python3
  # The syntax check of the Kubernetes example in the help document.
  python3-yaml
  # The wall time and peak memory of each run of the hostile benchmark.
  time
)

# Two checkouts set up at the same time would race for apt's locks: one waits
# for the other, on apt's own folder (which nobody else can replace).
exec 9</etc/apt
flock 9

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The engine is GhostPDL at this upstream version, from Debian's ghostscript
# source package of the suite named here; our insertions are anchored in it.
engine_upstream=10.05.1
engine_suite=trixie
version_file="$src_root/engine-version.txt"

# Source entries are derived from the machine's own binary entries, so the
# mirror and keyring stay whatever the machine already uses; they name the
# engine's suite instead of the machine's own, for source packages only.
src_list=/etc/apt/sources.list.d/xps2pdf-deb-src.sources
need_source=0
if ! grep -q "^GhostPDL $engine_upstream " "$version_file" 2>/dev/null ||
    ! ls -d "$src_root"/*/pcl/pl >/dev/null 2>&1; then
  need_source=1
fi

if [ "$need_source" = 1 ] && ! grep -q "^Suites: $engine_suite" "$src_list" 2>/dev/null; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in "$src_list") continue ;; esac
    grep -qi '^URIs:.*debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' -e "/^Suites:/s/\b$codename\b/$engine_suite/g" "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | grep -i debian |
      sed -e 's/^deb /deb-src /' -e "s/ $codename\([ -]\)/ $engine_suite\1/" >"$tmp.list" || true
  fi
  if [ -s "$tmp" ]; then as_root cp "$tmp" "$src_list"; fi
  if [ -s "$tmp.list" ] 2>/dev/null; then as_root cp "$tmp.list" /etc/apt/sources.list.d/xps2pdf-deb-src.list; fi
  rm -f "$tmp" "$tmp.list"
fi

if [ "${#missing[@]}" -gt 0 ] || [ "$need_source" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# The newest Debian revision of the engine's version is tried first, with
# Debian's patches applied. An archive sometimes lists a revision before it
# serves its files: then the next older revision is tried, and when none can be
# had whole, the upstream tarball that came down is unpacked without Debian's
# patches. engine-version.txt says which it was.
if [ "$need_source" = 1 ]; then
  rm -rf "$src_root"
  mkdir -p "$src_root"
  cd "$src_root"
  versions=$(apt-cache showsrc ghostscript | sed -n 's/^Version: //p' |
             grep -F "$engine_upstream~" | sort -rV | uniq)
  fetched=
  for version in $versions; do
    if apt-get source -qq "ghostscript=$version" >fetch.log 2>&1 &&
        ls -d ./*/pcl/pl >/dev/null 2>&1; then
      fetched="Debian ghostscript $version, with Debian's patches"
      break
    fi
    echo "ghostscript source $version could not be fetched whole; trying an older one" >&2
    find . -mindepth 1 -maxdepth 1 ! -name fetch.log ! -name '*.orig.tar.*' -exec rm -rf {} +
  done
  if [ -z "$fetched" ]; then
    orig=$(ls ghostscript_"$engine_upstream"*.orig.tar.* 2>/dev/null | head -n 1)
    if [ -n "$orig" ] && tar xf "$orig" && ls -d ./*/pcl/pl >/dev/null 2>&1; then
      upstream=${orig#ghostscript_}
      fetched="Debian ghostscript ${upstream%.orig.tar.*}, upstream tarball without Debian's patches"
      echo "engine: Debian's patches could not be fetched; building from the upstream tarball" >&2
    fi
  fi
  if [ -z "$fetched" ]; then
    cat fetch.log >&2 || true
    echo "could not fetch Debian's ghostscript $engine_upstream source" >&2
    exit 1
  fi
  echo "GhostPDL $engine_upstream ($fetched)" >"$version_file"
  cat "$version_file"
fi
