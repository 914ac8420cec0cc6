#!/usr/bin/env bash
# Runs an arm64 program under QEMU's user mode with the Debian 11 arm64 root as its whole system:
#   qemu-aarch64.sh ROOT PROGRAM [ARGUMENT ...]
# QEMU looks for every file the program opens in ROOT first and, failing that, silently on this machine, where
# Debian's multiarch may have put arm64 libraries of its own (Debian 12's, which need a newer C library). Those
# folders are hidden in a mount namespace of the run's own, so that what the root lacks is missing, as on a board.
set -euo pipefail

root="${1:?usage: $0 ROOT PROGRAM [ARGUMENT ...]}"
shift
qemu="$(command -v qemu-aarch64)" || { echo "qemu-aarch64.sh: qemu-aarch64 is missing: run scripts/setup.sh --arm64" >&2; exit 1; }

hidden=()
for folder in /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu /usr/local/lib/aarch64-linux-gnu; do
  [ -d "$folder" ] && [ ! -L "$folder" ] && hidden+=("$folder")
done
if [ ${#hidden[@]} -eq 0 ]; then
  exec "$qemu" -L "$root" "$@"
fi

# The namespace needs root, or a user namespace where this machine allows one.
namespace=(unshare --mount)
[ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
exec "${namespace[@]}" -- /bin/sh -c '
  qemu="$1"; root="$2"; count="$3"; shift 3
  while [ "$count" -gt 0 ]; do mount -t tmpfs -o ro,size=4k dirazozu2-hidden "$1"; shift; count=$((count - 1)); done
  exec "$qemu" -L "$root" "$@"' sh "$qemu" "$root" "${#hidden[@]}" "${hidden[@]}" "$@"
