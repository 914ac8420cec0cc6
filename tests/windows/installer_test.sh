#!/usr/bin/env bash
# The installer, in a fresh Wine prefix: installs silently where Windows hosts and users look, registers its
# uninstaller, and the validator loads the VST3 from where it was installed; the uninstaller then leaves no file or
# registry key of ours behind, while the presets the user saved stay. The zip holds the same files.
#
# Usage: installer_test.sh WINE_RUN INSTALLER ZIP VALIDATOR BUILT_BUNDLE WORK_FOLDER
set -euo pipefail
wine_run="$1" installer="$2" zip="$3" validator="$4" built_bundle="$5" work="$6"

rm -rf "$work" && mkdir -p "$work"
home="$work/home"
wine() { bash "$wine_run" --home "$home" --timeout 300 "$@"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

drive_c="$home/wine/drive_c"
program_dir="$drive_c/Program Files/Velmora/DirazozU2"
vst3_dir="$drive_c/Program Files/Common Files/VST3/DirazozU2.vst3"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora DirazozU2'

# Everything named for us anywhere in the prefix, but the user's presets.
ours() {
  find "$drive_c" -iname '*dirazozu2*' -o -ipath '*/velmora*' | grep -v -i '/Documents/Velmora/Presets' | sort || true
}

wine cmd /c exit 0 # makes the prefix
[ -z "$(ours)" ] || fail "the fresh prefix already holds files of ours: $(ours)"

echo "installing silently"
wine "$installer" /S
bash "$wine_run" --home "$home" --wait
for file in "$program_dir/DirazozU2.exe" "$program_dir/dirazozu2-render.exe" "$program_dir/Uninstall.exe" \
            "$vst3_dir/Contents/x86_64-win/DirazozU2.vst3"; do
  [ -f "$file" ] || fail "the installer did not put down $file"
done
cmp "$built_bundle/Contents/x86_64-win/DirazozU2.vst3" "$vst3_dir/Contents/x86_64-win/DirazozU2.vst3" \
  || fail "the installed VST3 is not the built one"
wine reg query "$uninstall_key" /v QuietUninstallString | grep -q 'Uninstall.exe" /S' \
  || fail "no uninstaller registered under $uninstall_key"

echo "validating the installed VST3"
report="$work/validate.txt"
wine "$validator" --check Identity --check StateRoundTrip 'C:\Program Files\Common Files\VST3\DirazozU2.vst3' \
  > "$report" 2>&1 || { cat "$report"; fail "the validator failed on the installed VST3"; }
cat "$report"
grep -q -i 'Common Files.VST3.DirazozU2.vst3.Contents.x86_64-win.DirazozU2.vst3' "$report" \
  || fail "the validator did not report loading the installed binary"
wine 'C:\Program Files\Velmora\DirazozU2\dirazozu2-render.exe' --list > "$work/render-list.txt" 2>&1 \
  || { cat "$work/render-list.txt"; fail "the installed renderer does not run"; }

# What a user leaves: a preset of their own, and the editor's remembered size (which is ours).
documents="$(bash "$wine_run" --home "$home" --path 'C:\users\'"$(id -un)"'\Documents')"
presets="$documents/Velmora/Presets/Dirazozu2"
mkdir -p "$presets/Mine"
printf 'a preset the user saved\n' > "$presets/Mine/Kept.rcp"
mkdir -p "$drive_c/ProgramData/DirazozU2"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="sizeRatio" val="0.5"/>\n</PROPERTIES>\n' \
  > "$drive_c/ProgramData/DirazozU2/DirazozU2.settings"

echo "uninstalling silently"
wine 'C:\Program Files\Velmora\DirazozU2\Uninstall.exe' /S
bash "$wine_run" --home "$home" --wait
[ -z "$(ours)" ] || fail "the uninstaller left files of ours behind:
$(ours)"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstaller left $uninstall_key"; fi
[ -f "$presets/Mine/Kept.rcp" ] || fail "the uninstaller took the user's preset"

echo "checking the zip"
listing="$(unzip -Z1 "$zip")"
for entry in VST3/DirazozU2.vst3/Contents/x86_64-win/DirazozU2.vst3 DirazozU2/DirazozU2.exe \
             DirazozU2/dirazozu2-render.exe INSTALL.txt; do
  grep -q "/$entry\$" <<<"$listing" || fail "the zip has no $entry"
done
echo "installer, uninstaller and zip: all as expected ($(stat -c %s "$installer") bytes installer)"
