#!/usr/bin/env bash
# Takes qemu-plugin.h, the interface of QEMU's TCG plug-ins, from Debian's qemu source package of the installed
# qemu-user's version, into a cache outside the tree: the instruction-counting plug-in (bench/counts) is built
# against the very interface the installed QEMU loads. Only the header is kept, under the source package's version,
# so a second run asks nothing of the archive. Prints the folder holding qemu-plugin.h.
#
# The source package is fetched through a private apt configuration in the cache (scripts/source-packages.sh), so
# the machine's apt configuration is neither needed nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."

cache="${DIRAZOZU2_QEMU_PLUGIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dirazozu2/qemu-plugin}"
header_path=include/qemu/qemu-plugin.h

say() { echo "qemu-plugin-header: $*" >&2; }

# The source package and version the installed qemu-user was built from (a binary rebuild adds +bN to its own).
read -r package version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' qemu-user 2>/dev/null) \
  || { say "qemu-user is not installed (scripts/setup.sh --arm64 installs it)"; exit 1; }

folder="$cache/${version//[:~]/_}"
if [ -f "$folder/qemu-plugin.h" ]; then
  echo "$folder"; exit 0
fi

source scripts/source-packages.sh
prepare_apt

download="$cache/download"
fetch_source "$package" "$version" "$download" --download-only \
  || { say "could not fetch Debian's $package source package, version $version"; exit 1; }

# The upstream tarball holds the header; Debian's patches are applied to it when one of them changes it.
work="$(mktemp -d "$cache/unpack.XXXXXX")"
trap 'rm -rf "$work" "$download"' EXIT
orig="$(find "$download" -maxdepth 1 -name "*.orig.tar.*" | head -n 1)"
debian="$(find "$download" -maxdepth 1 -name "*.debian.tar.*" | head -n 1)"
tar -xf "$orig" -C "$work" --wildcards --strip-components=1 "*/$header_path"
if [ -n "$debian" ]; then
  tar -xf "$debian" -C "$work" debian/patches
  if [ -f "$work/debian/patches/series" ]; then
    while read -r patch _; do
      case "$patch" in ''|'#'*) continue ;; esac
      if grep -q "^+++ .*/$header_path" "$work/debian/patches/$patch"; then
        # Only the header's part of the patch: the rest of the tree is not unpacked.
        /usr/bin/python3 - "$work/debian/patches/$patch" "$header_path" > "$work/header.patch" <<'PY'
import re, sys
text, header = open(sys.argv[1], encoding="utf-8", errors="replace").read(), sys.argv[2]
parts = re.split(r"(?m)^(?=--- )", text)
print("".join(p for p in parts if re.search(r"(?m)^\+\+\+ \S*/" + re.escape(header), p)), end="")
PY
        patch -s -d "$work" -p1 < "$work/header.patch"
        say "applied Debian's $patch to the header"
      fi
    done < "$work/debian/patches/series"
  fi
fi

mkdir -p "$folder"
cp "$work/$header_path" "$folder/qemu-plugin.h"
say "took $header_path from Debian's $package $version (cached in $folder)"
echo "$folder"
