# Sourced by the scripts that take files from Debian's source packages (windows-libraries.sh, qemu-plugin-header.sh):
# a private apt configuration in a cache folder of the caller's (its own deb-src list and package lists), so that
# the machine's apt configuration is neither needed nor changed. The caller sets apt_dir and defines say().

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)" -o "Acquire::Retries=3")

# prepare_apt: the private configuration and its package lists, for this machine's Debian release.
prepare_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  cat > "$apt_dir/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
SOURCES
  # Offline, what is cached still serves; the caller fails with its own message when nothing is.
  apt-get "${apt_options[@]}" -qq update >&2 || say "could not reach the archive; using what is cached"
}

# versions_of PACKAGE: the source package's versions the archive offers, newest first.
versions_of() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

# fetch_source PACKAGE VERSION FOLDER [--download-only]: Debian's source, patched, unpacked into FOLDER; with
# --download-only, FOLDER holds the source package's files (.dsc and tarballs) as the archive serves them, checked
# against their checksums by apt.
fetch_source() {
  local package="$1" version="$2" folder="$3" mode="${4:-}" work
  mkdir -p "$(dirname "$folder")"
  work="$(mktemp -d "$(dirname "$folder")/fetch.XXXXXX")"
  local options=()
  [ "$mode" = --download-only ] && options+=(--download-only)
  if (cd "$work" && apt-get "${apt_options[@]}" -qq source "${options[@]}" "$package=$version" >/dev/null 2>&1); then
    rm -rf "$folder"
    if [ "$mode" = --download-only ]; then
      mv "$work" "$folder"
    else
      mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$folder"
      rm -rf "$work"
    fi
    return 0
  fi
  rm -rf "$work"
  return 1
}
