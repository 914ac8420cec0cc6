#!/usr/bin/env bash
# Every Windows binary we ship imports only DLLs that come with Windows: a user needs no MinGW runtime (libstdc++,
# libgcc, winpthread), zlib, libpng or FFTW beside it. A new import of Windows' own is added to the list below.
#
# Usage: system_imports.sh OBJDUMP BINARY...
set -euo pipefail
objdump="$1"; shift
windows_dlls=" $(echo advapi32 comctl32 comdlg32 dwmapi dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 psapi shell32 \
  shlwapi user32 uxtheme version wininet winmm ws2_32 wsock32) "
status=0
for binary in "$@"; do
  imports="$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//')"
  [ -n "$imports" ] || { echo "FAILED: no imports read from $binary"; status=1; continue; }
  for dll in $imports; do
    if [[ "$windows_dlls" != *" $dll "* ]]; then
      echo "FAILED: $binary imports $dll.dll, which Windows does not have"; status=1
    fi
  done
  echo "$(basename "$binary"): $(echo $imports)"
done
exit $status
