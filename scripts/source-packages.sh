# Sourced by the scripts that take what they need from Debian's own source packages into a cache outside the tree
# (scripts/windows-libraries.sh and scripts/debian11-libraries.sh build libraries, scripts/qemu-plugin-header.sh
# takes a header). The sourcing script sets:
#   cache        the cache folder;
#   say          a function printing a message of its own to standard error;
# and, to use build_library:
#   build_NAME   a function per source package: build_NAME SOURCE_FOLDER PREFIX builds and installs it;
#   recipe_extra what else every recipe depends on (the compiler, its flags), so that a change rebuilds them.
# Each library is kept under its Debian version and a hash of its recipe, so a second run only asks the archive
# which versions are current. The source packages are fetched through a private apt configuration in the cache
# (its own deb-src list and package lists), so the machine's apt configuration is neither needed nor changed.

apt_dir="$cache/apt"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)" -o "Acquire::Retries=3")

# prepare_apt: the deb-src lists of this machine's Debian release.
prepare_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  cat > "$apt_dir/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
SOURCES
  # Offline, the cached builds still serve; a library never built fails below with its own message.
  apt-get "${apt_options[@]}" -qq update >&2 || say "could not reach the archive; using what is cached"
}

# The source package's versions the archive offers, newest first.
versions_of() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

# fetch_source PACKAGE VERSION FOLDER [--download-only]: Debian's source, patched, unpacked into FOLDER; with
# --download-only, FOLDER holds the source package's files (.dsc and tarballs) as the archive serves them, checked
# against their checksums by apt.
fetch_source() {
  local package="$1" version="$2" folder="$3" mode="${4:-}" work
  mkdir -p "$cache"
  work="$(mktemp -d "$cache/fetch.XXXXXX")"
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

# build_library PACKAGE: prints the prefix holding PACKAGE, building it first unless a build of a current version
# with the same recipe is cached.
build_library() {
  local package="$1" recipe version prefix
  recipe="$( (declare -f "build_$package"; echo "$recipe_extra") | sha256sum | cut -c 1-12)"
  for version in $(versions_of "$package"); do
    prefix="$cache/prefixes/$package-${version//[:~]/_}-$recipe"
    if [ -f "$prefix/.complete" ]; then
      echo "$prefix"; return 0
    fi
    local source="$cache/sources/$package-$version"
    mkdir -p "$cache/sources" "$cache/prefixes"
    if ! fetch_source "$package" "$version" "$source"; then
      say "$package $version could not be fetched; trying an older version"
      continue
    fi
    say "building $package $version (once; cached in $cache)"
    rm -rf "$prefix"
    local started=$SECONDS
    if ! "build_$package" "$source" "$prefix"; then
      say "building $package $version failed"; return 1
    fi
    touch "$prefix/.complete"
    rm -rf "$source"
    say "built $package $version in $(( SECONDS - started )) s"
    echo "$prefix"; return 0
  done
  # Offline: the newest cached build of any version, with the same recipe.
  prefix="$(ls -d "$cache/prefixes/$package-"*"-$recipe" 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ -n "$prefix" ] && [ -f "$prefix/.complete" ]; then
    say "using cached $prefix"; echo "$prefix"; return 0
  fi
  say "no source package of $package could be fetched and none is cached"
  return 1
}
