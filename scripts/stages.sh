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
# given, or everything. A folder configured earlier with another generator is configured afresh.
configure_and_build() {
  local folder="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ -f "$folder/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$folder/CMakeCache.txt"; then
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  cmake -S . -B "$folder" -G Ninja "${options[@]}" || return
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$folder" -j "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$folder" -j "$(nproc)"
  fi
}
