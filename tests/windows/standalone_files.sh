#!/usr/bin/env bash
# After the Standalone ran under Wine: it wrote its default preset into Documents\Velmora\Presets\Dirazozu2 and
# its editor's remembered size into the all-users settings folder (writable here), where the README says.
#
# Usage: standalone_files.sh WINE_RUN WINE_HOME
set -euo pipefail
wine_run="$1" home="$2"
unix_path() { bash "$wine_run" --home "$home" --path "$1"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

preset="$(unix_path 'C:\users\'"$(id -un)"'\Documents\Velmora\Presets\Dirazozu2\Default.rcp')"
[ -s "$preset" ] || fail "no default preset at $preset"
echo "default preset: $preset ($(stat -L -c %s "$preset") bytes)"

settings="$(unix_path 'C:\ProgramData\DirazozU2\DirazozU2.settings')"
[ -f "$settings" ] || fail "no editor settings at $settings"
grep -q '<VALUE name="sizeRatio" val="0.75"/>' "$settings" || fail "$settings holds no size ratio of 0.75: $(cat "$settings")"
echo "editor settings: $settings"
