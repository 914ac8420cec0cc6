"""What the Linux binaries need from the system they load on, read off the binaries and their build.

  binaries KIND=PATH ...
      Every binary's symbol versions (readelf -V) and needed libraries (readelf -d) stay within what every Linux
      since 2020 has: glibc 2.31's versions, no versions of a C++ runtime or of libgcc (both are linked in), glibc's
      own libraries only (the Standalone also ALSA's, which every desktop has). A plug-in exports its entry points
      and nothing else. KIND is lv2, vst3, standalone or program. Prints what it found for each.
  inputs BUILD_FOLDER ALLOWED_FOLDER ...
      Everything the build linked (each program's and plug-in's link map) and every header it compiled against (the
      dependencies Ninja recorded) comes from the build or source tree or one of the allowed folders: the Debian 11
      root, the libraries built against it, GCC's own and JUCE's. One file from this machine's own system folders
      would tie the binaries to this machine's C library without a word from the linker.

Run with Debian's Python; needs binutils' readelf and Ninja.
"""
import re
import subprocess
import sys
from pathlib import Path

GLIBC_LIMIT = (2, 31)
GLIBC_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                   "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}
# The sound library the Standalone plays through; JACK's is loaded at run time when there is one.
DESKTOP_LIBRARIES = {"libasound.so.2"}
ENTRY_POINTS = {"lv2": {"lv2_descriptor", "lv2ui_descriptor"},
                "vst3": {"GetPluginFactory", "ModuleEntry", "ModuleExit"}}


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], check=True, capture_output=True, text=True).stdout


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def check_binary(kind, path):
    """The problems of one binary, and a line saying what it needs."""
    problems = []
    versions = set(re.findall(r"Name: ((?:GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+)", readelf("-V", path)))
    glibc = sorted((v for v in versions if v.startswith("GLIBC_")), key=lambda v: version_key(v[6:]))
    for version in glibc:
        if version_key(version[6:]) > GLIBC_LIMIT:
            problems.append(f"needs {version}, newer than glibc {'.'.join(map(str, GLIBC_LIMIT))}")
    for version in sorted(versions - set(glibc)):
        problems.append(f"needs {version} of a C++ runtime or libgcc, which must be linked in")

    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d", path))
    allowed = GLIBC_LIBRARIES | (DESKTOP_LIBRARIES if kind == "standalone" else set())
    for library in needed:
        if library not in allowed:
            problems.append(f"needs {library}, which is not glibc's" + (" or the desktop's" if kind == "standalone" else ""))

    exported = set()
    for line in readelf("--dyn-syms", path).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0].endswith(":") and fields[6] != "UND" and fields[4] in ("GLOBAL", "WEAK") \
                and fields[3] in ("FUNC", "OBJECT", "IFUNC"):
            exported.add(fields[7].split("@")[0])
    if kind in ENTRY_POINTS and exported != ENTRY_POINTS[kind]:
        problems.append(f"exports {sorted(exported - ENTRY_POINTS[kind])} beyond its entry points"
                        if exported - ENTRY_POINTS[kind] else f"does not export {sorted(ENTRY_POINTS[kind] - exported)}")

    summary = (f"{Path(path).name} ({kind}): highest {glibc[-1] if glibc else 'no glibc version'}, "
               f"{len(versions) - len(glibc)} C++ runtime versions, needs {', '.join(needed)}; "
               f"exports {len(exported)} symbols")
    return problems, summary


def binaries(arguments):
    failures = 0
    for argument in arguments:
        kind, path = argument.split("=", 1)
        problems, summary = check_binary(kind, path)
        print(summary)
        for problem in problems:
            print(f"  FAILED: {path} {problem}")
        failures += len(problems)
    return failures


def outside(path, allowed):
    return not any(path == folder or path.startswith(folder.rstrip("/") + "/") for folder in allowed)


def inputs(build, allowed_folders):
    build = Path(build).resolve()
    allowed = [str(build), *map(str, allowed_folders)]
    failures = 0

    for link_map in sorted((build / "link-maps").glob("*.map")):
        loaded = {line.split(None, 1)[1].strip() for line in link_map.read_text(errors="replace").splitlines()
                  if line.startswith("LOAD ") and not line.startswith("LOAD linker stubs")}
        strays = sorted(p for p in (str((build / path).resolve()) if not path.startswith("/") else path
                                    for path in loaded) if outside(p, allowed))
        print(f"{link_map.stem}: {len(loaded)} inputs, {len(strays)} from elsewhere")
        for stray in strays:
            print(f"  FAILED: {link_map.stem} was linked with {stray}")
        failures += len(strays)

    deps = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True, capture_output=True, text=True).stdout
    headers = {line.strip() for line in deps.splitlines() if line.startswith(" ")}
    resolved = {str((build / header).resolve()) if not header.startswith("/") else header for header in headers}
    strays = sorted(h for h in resolved if outside(h, allowed))
    print(f"headers: {len(resolved)} read, {len(strays)} from elsewhere")
    for stray in strays:
        print(f"  FAILED: compiled against {stray}")
    failures += len(strays)
    if not headers or not list((build / "link-maps").glob("*.map")):
        print("  FAILED: no link maps or no recorded headers to check")
        failures += 1
    return failures


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("binaries", "inputs"):
        sys.exit(__doc__)
    failures = binaries(sys.argv[2:]) if sys.argv[1] == "binaries" else inputs(sys.argv[2], sys.argv[3:])
    if failures:
        sys.exit(f"{failures} problems")


if __name__ == "__main__":
    main()
