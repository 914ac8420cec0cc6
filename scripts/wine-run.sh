#!/usr/bin/env bash
# wine-run.sh --home DIR [--timeout SECONDS] PROGRAM.exe [ARG ...]
#
# Runs a Windows program under Wine the way the tests need it: in a Wine prefix of its own inside DIR (made on first
# use), with DIR as the home folder, so that the Windows user's folders (Documents, where presets go) and anything
# Wine links to the Unix home stay inside DIR and never reach the real user's. Without Mono and Gecko (their
# installers would ask, and wait for ever on a virtual display), quiet, and bounded in time: a hung program is
# killed and the call fails. Arguments that are absolute Unix paths (in an existing folder) are given to the program as Windows paths
# (Wine shows the Unix root as drive Z:). Exits with the program's status.
#
# Also: wine-run.sh --home DIR --wait     waits until every program in that prefix has ended (an uninstaller
#       wine-run.sh --home DIR --kill     ends every program in that prefix             relaunches itself)
#       wine-run.sh --home DIR --path P   prints the Unix path of the Windows path P
set -euo pipefail

home="" timeout_seconds="${DIRAZOZU2_WINE_TIMEOUT:-900}" action=run
while [ $# -gt 0 ]; do
  case "$1" in
    --home) home="$2"; shift 2 ;;
    --timeout) timeout_seconds="$2"; shift 2 ;;
    --wait) action=wait; shift ;;
    --kill) action=kill; shift ;;
    --path) action=path; windows_path="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ -n "$home" ] || { echo "wine-run: --home DIR is required" >&2; exit 2; }

# Debian's wine64 package leaves its loader off the PATH.
loader=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then loader="$candidate"; break; fi
done
[ -n "$loader" ] || { echo "wine-run: no Wine found (install wine and wine64)" >&2; exit 2; }
wineserver="$(dirname "$loader")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || echo wineserver)"

mkdir -p "$home"
home="$(cd "$home" && pwd)"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export WINEPREFIX="$home/wine" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG="${WINEDEBUG:--all}"

# One prefix per home, made once even when several tests start together.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.dirazozu2-ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout --kill-after=10 300 "$loader" wineboot --init >/dev/null 2>&1 \
      || { echo "wine-run: making the Wine prefix in $WINEPREFIX failed" >&2; exit 1; }
    timeout 120 "$wineserver" -w
    touch "$WINEPREFIX/.dirazozu2-ready"
  fi
) 9>"$home/.wine-prefix.lock"

case "$action" in
  wait) exec timeout --kill-after=10 "$timeout_seconds" "$wineserver" -w ;;
  kill) exec timeout 60 "$wineserver" -k ;;
  path) exec timeout 60 "$loader" winepath -u "$windows_path" 2>/dev/null ;;
esac

[ $# -gt 0 ] || { echo "wine-run: no program given" >&2; exit 2; }
program="$1"; shift
arguments=()
for argument in "$@"; do
  # Windows switches (/S, /c) start with a slash too: only a path whose folder exists below the root is a path.
  if [[ "$argument" == /?*/* ]] && [ -e "$(dirname "$argument")" ]; then
    argument="Z:${argument//\//\\}"
  fi
  arguments+=("$argument")
done
exec timeout --kill-after=10 "$timeout_seconds" "$loader" "$program" "${arguments[@]}"
