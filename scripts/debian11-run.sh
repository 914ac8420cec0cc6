#!/usr/bin/env bash
# Runs a command inside the Debian 11 x86-64 userland made by scripts/debian11-root.sh, as on a user's Debian 11
# system: chrooted into a throwaway overlay of the root (so that nothing a run does, a package installed, a file
# written, reaches the cached root or the next run), with the given folders of this machine bound in at their own
# paths and an environment of the command's own. Usage:
#   debian11-run.sh ROOT_FOLDER [--bind FOLDER]... [--env NAME=VALUE]... [--seconds N] [--] COMMAND [ARGUMENT ...]
# An X server's abstract socket is reachable from inside, so a program there may use a display of this machine's,
# and the other way round. Needs root (a mount namespace and chroot), as CI has.
set -euo pipefail

root_folder="${1:?usage: $0 ROOT_FOLDER [--bind FOLDER]... [--env NAME=VALUE]... [--seconds N] -- COMMAND...}"
shift
root="$root_folder/root"
[ -f "$root_folder/complete" ] || { echo "debian11-run: no Debian 11 root in $root_folder (scripts/debian11-root.sh)" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -n -- "$0" "$root_folder" "$@" || { echo "debian11-run: needs root (a mount namespace and chroot)" >&2; exit 2; }
fi

binds=()
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/tmp/home)
seconds=600
while [ $# -gt 0 ]; do
  case "$1" in
    --bind) binds+=("$(realpath "$2")"); shift 2 ;;
    --env) environment+=("$2"); shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "debian11-run: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "debian11-run: no command" >&2; exit 2; }

# The overlay's own layers live in memory, on a folder beside the root that each run covers with a file system of
# its own: nothing of a run is left anywhere, however it ends.
layers="$root_folder/run"
mkdir -p "$layers"

# Everything below happens in a mount namespace of this run's own, which ends with it. The command replaces each
# process on the way in, so that it is timeout's child: a signal to stop this script is passed on to it.
timeout --foreground --kill-after=10 "$seconds" unshare --mount --propagation private -- /bin/bash -c '
  set -euo pipefail
  root="$1"; layers="$2"; bind_count="$3"; shift 3
  merged="$layers/merged"
  mount -t tmpfs -o mode=0755 dirazozu2-debian11-run "$layers"
  mkdir "$layers/upper" "$layers/work" "$merged"
  mount -t overlay dirazozu2-debian11 -o "lowerdir=$root,upperdir=$layers/upper,workdir=$layers/work" "$merged"
  mount -t proc proc "$merged/proc"
  mount --rbind /dev "$merged/dev"
  mount --rbind /sys "$merged/sys"
  mkdir -p "$merged/tmp/home"
  while [ "$bind_count" -gt 0 ]; do
    mkdir -p "$merged$1"
    mount --rbind "$1" "$merged$1"
    shift; bind_count=$((bind_count - 1))
  done
  exec chroot "$merged" "$@"' bash "$root" "$layers" "${#binds[@]}" "${binds[@]}" /usr/bin/env -i "${environment[@]}" "$@" &
command=$!
trap 'kill -TERM "$command" 2>/dev/null' TERM INT HUP
status=0
wait "$command" || status=$?
# A signal ends the first wait early; the second one waits for the command to end.
if kill -0 "$command" 2>/dev/null; then
  wait "$command" || status=$?
fi
exit "$status"
