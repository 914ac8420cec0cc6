# Sourced by the build and test scripts: named stages that print their time, and the project's build step.

stage_prefix="${stage_prefix:-test}"
stage_names=()
stage_seconds=()

# stage NAME COMMAND [ARG ...]: runs the command as one named stage and prints how long it took; a failing command
# ends the script (set -e) after saying which stage failed and the times so far. set -e does not reach inside a
# command run this way, so the functions below return their first failure themselves.
stage() {
  local name="$1"; shift
  local started=$SECONDS status=0
  echo "$stage_prefix: stage '$name'"
  "$@" || status=$?
  stage_names+=("$name")
  stage_seconds+=($(( SECONDS - started )))
  echo "$stage_prefix: stage '$name' took $(( SECONDS - started )) s"
  if [ "$status" -ne 0 ]; then
    echo "$stage_prefix: stage '$name' failed (exit $status)" >&2
    print_stage_times
    return "$status"
  fi
}

print_stage_times() {
  local i total=0
  echo "$stage_prefix: stage times"
  for i in "${!stage_names[@]}"; do
    printf '%s:   %-26s %5d s\n' "$stage_prefix" "${stage_names[$i]}" "${stage_seconds[$i]}"
    total=$(( total + stage_seconds[i] ))
  done
  printf '%s:   %-26s %5d s\n' "$stage_prefix" "total" "$total"
}

# configure_and_build FOLDER [CMAKE OPTION ...] [-- TARGET ...]: configures FOLDER with Ninja and builds the targets
# given, or everything. A folder configured earlier with another generator, another toolchain file or another
# Debian 11 root is configured afresh: CMake reads a toolchain only when a folder is first configured.
configure_and_build() {
  local folder="$1"; shift
  local options=() targets=() option name value
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ -f "$folder/CMakeCache.txt" ]; then
    local fresh=0
    grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$folder/CMakeCache.txt" || fresh=1
    for name in CMAKE_TOOLCHAIN_FILE DIRAZOZU2_DEBIAN11_ROOT; do
      value=""
      for option in "${options[@]}"; do
        case "$option" in -D"$name"=*) value="${option#-D"$name"=}" ;; esac
      done
      [ "$(sed -n "s/^$name:[A-Z]*=//p" "$folder/CMakeCache.txt")" = "$value" ] || fresh=1
    done
    [ "$fresh" -eq 0 ] || rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  cmake -S . -B "$folder" -G Ninja "${options[@]}" || return
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$folder" -j "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$folder" -j "$(nproc)"
  fi
}

# prepare_debian11 amd64|arm64: makes (or finds cached) the Debian 11 root of that architecture and the libraries
# built against it, and sets debian11_options to the CMake options of a build against them.
prepare_debian11() {
  local arch="$1" folder prefixes
  folder="$(bash scripts/debian11-root.sh "$arch" | tail -n 1)" || return
  prefixes="$(bash scripts/debian11-libraries.sh "$arch" "$folder" | tail -n 1)" || return
  local toolchain=x86_64-linux-gnu
  [ "$arch" = arm64 ] && toolchain=aarch64-linux-gnu
  debian11_options=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$toolchain.cmake" -DDIRAZOZU2_DEBIAN11_ROOT="$folder"
                    -DDIRAZOZU2_DEBIAN11_PREFIXES="$prefixes")
}

# with_private_system_settings COMMAND [ARG ...]: runs the command with a folder of its own where the plug-in keeps
# the editor's remembered size for every user (/var/.DirazozU2, which it writes when it may, as when run as root):
# the tests point HOME at folders of their own, but a root's run would otherwise write the machine's own file.
with_private_system_settings() {
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    "$@"
    return
  fi
  mkdir -p /var/.DirazozU2
  unshare --mount --propagation private -- /bin/sh -c \
    'mount -t tmpfs -o size=1m,mode=0755 dirazozu2-settings /var/.DirazozU2 && exec "$@"' sh "$@"
}
