#!/usr/bin/env bash
# Makes the Debian 11 (bullseye) system root that the Linux binaries of one architecture are built against, so that
# they load on every Linux since 2020 (glibc 2.31), and that the tests then run them in. Usage:
#   debian11-root.sh amd64|arm64
# The root is made with mmdebstrap from Debian's archive into a cache outside the tree, once for each recipe (its
# packages and this script's steps, hashed), and printed as the last line. Beside it, the script makes a dpkg
# database of the root's packages whose file lists name the root's own paths, so that dpkg-shlibdeps, told to look
# there, names the Debian 11 packages a binary's libraries come from.
#
# amd64: a real Debian 11 userland (installed and configured), to chroot into: bullseye's development packages for
# what JUCE and the plug-in link, and the programs the tests run there (lv2apply, Xvfb, g++ 10).
# arm64: the same packages, unpacked only (this machine cannot run arm64 maintainer scripts), for the cross
# compiler and for QEMU's user mode (-L); its loader cache is left empty, so that nothing is looked up outside it.
set -euo pipefail
cd "$(dirname "$0")/.."

arch="${1:-}"
case "$arch" in
  amd64|arm64) ;;
  *) echo "usage: $0 amd64|arm64" >&2; exit 2 ;;
esac

say() { echo "debian11-root: $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    say "need root or sudo to run: $*"
    return 1
  fi
}

# What JUCE, the plug-in, its tests and the LV2 hosts of the tests compile and link against. JACK's headers give the
# Standalone's JACK device its types; it loads the library only where there is one.
development=(
  libc6-dev libasound2-dev libjack-jackd2-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev
  libfreetype6-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
  libgtest-dev libgmock-dev lv2-dev liblilv-dev
)
# What the tests run inside the old userland: bullseye's own LV2 host, display server and C++ compiler.
userland=(lilv-utils)
if [ "$arch" = amd64 ]; then
  userland+=(xvfb xauth g++)
  variant=minbase
else
  variant=extract
fi
packages=("${development[@]}" "${userland[@]}")

# Bullseye is final: its main suite and updates no longer change. (Its security suite is left out: the archive
# serves its lists, but not every file they name for arm64.)
mirror="${DIRAZOZU2_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
sources=("deb $mirror bullseye main" "deb $mirror bullseye-updates main")

# Bumped when a step below changes what the root holds.
recipe_version=2
recipe="$(printf '%s\n' "$recipe_version" "$arch" "$variant" "${packages[@]}" "${sources[@]}" | sha256sum | cut -c1-12)"
cache="${DIRAZOZU2_DEBIAN11_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dirazozu2/debian11}"
folder="$cache/$arch-$recipe"
root="$folder/root"
admindir="$folder/dpkg"

if [ -f "$folder/complete" ]; then
  say "$arch root of recipe $recipe is cached in $folder"
  echo "$folder"
  exit 0
fi

command -v mmdebstrap >/dev/null || { say "mmdebstrap is missing: run scripts/setup.sh"; exit 1; }
say "making the Debian 11 $arch root in $folder (once for this recipe, from Debian's archive)"
as_root rm -rf "$folder"
mkdir -p "$cache"
for old in "$cache/$arch"-*; do
  [ -e "$old" ] && [ "$old" != "$folder" ] && { say "removing the earlier root $old"; as_root rm -rf "$old"; }
done
mkdir -p "$folder"

include="$(IFS=,; echo "${packages[*]}")"
# An unpacked root's packages are kept until the dpkg database below is made from them.
keep=()
[ "$variant" = extract ] && keep=(--skip=cleanup/apt/cache)
as_root mmdebstrap --quiet --mode=root --variant="$variant" --architectures="$arch" --components=main \
  --include="$include" "${keep[@]}" "bullseye" "$root" "${sources[@]}" \
  || { say "mmdebstrap failed; check that $mirror can be reached, then run this script again"; exit 1; }

# Absolute symbolic links (ld-linux, libz.so, libdl.so and some 70 more) would lead the linker back to this
# machine's own files without a word: each is made relative, inside the root.
while IFS= read -r -d '' link; do
  target="$(readlink "$link")"
  as_root ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$root$target")" "$link"
done < <(find "$root" -xdev -type l -lname '/*' -print0)

if [ "$arch" = arm64 ]; then
  # QEMU reads the root's loader cache, or this machine's when the root has none: an empty one makes the arm64
  # loader search the root's library folders only.
  as_root truncate -s 0 "$root/etc/ld.so.cache"
fi

# The dpkg database of the root's packages, with the root's own paths in its file lists. An installed root has
# one already, to copy; an unpacked one is given one made from its packages' files.
mkdir -p "$admindir/info" "$admindir/updates" "$admindir/triggers"
echo "$arch" > "$admindir/arch"
# The layout with architecture-qualified names for packages that are Multi-Arch: same.
echo 1 > "$admindir/info/format"
if [ "$variant" != extract ]; then
  cp "$root/var/lib/dpkg/status" "$admindir/status"
  cp "$root"/var/lib/dpkg/info/*.shlibs "$root"/var/lib/dpkg/info/*.symbols "$admindir/info/" 2>/dev/null || true
  for list in "$root"/var/lib/dpkg/info/*.list; do
    sed -e '/^\/\.$/d' -e "s|^/|$root/|" "$list" > "$admindir/info/$(basename "$list")"
  done
else
  : > "$admindir/status"
  control="$(mktemp -d)"
  trap 'rm -rf "$control"' EXIT
  for deb in "$root"/var/cache/apt/archives/*.deb; do
    package="$(dpkg-deb -f "$deb" Package)"
    if [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ]; then
      name="$package:$(dpkg-deb -f "$deb" Architecture)"
    else
      name="$package"
    fi
    dpkg-deb -c "$deb" | awk -v root="$root" '{ sub(/^\./, "", $6); if ($6 != "/") { sub(/\/$/, "", $6); print root $6 } }' \
      > "$admindir/info/$name.list"
    rm -rf "$control"/*
    dpkg-deb -e "$deb" "$control"
    for file in shlibs symbols; do
      [ -f "$control/$file" ] && cp "$control/$file" "$admindir/info/$name.$file"
    done
    { dpkg-deb -f "$deb" | grep -v '^$'; echo "Status: install ok installed"; echo; } >> "$admindir/status"
  done
fi
as_root rm -f "$root"/var/cache/apt/archives/*.deb

date -u +%FT%TZ > "$folder/complete"
say "made the $arch root: $(du -sh "$root" | cut -f1) in $root"
echo "$folder"
