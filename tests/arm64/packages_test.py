"""The arm64 packages hold what a pedal board or an arm64 DAW machine needs, built for 64-bit ARM.

The Debian package (arm64, depending on glibc and ALSA alone) installs the LV2 and the VST3 where hosts look, the
Standalone and the renderer on the PATH and the desktop's files, and passes Debian's checker and the desktop's
validators as the x86-64 one does (tests/install/package_test.py); the tar.gz holds the same files and the
INSTALL text. Every binary in them is an aarch64 ELF file, and the LV2's Turtle (and MOD's pedal beside it) is the
generator's, the same as the x86-64 bundle's.

Usage: packages_test.py PACKAGES_FOLDER VERSION X86_64_LV2_BUNDLE SOURCE_DIR
"""
import io
import re
import subprocess
import sys
import tarfile
from pathlib import Path

AARCH64 = 183  # ELF e_machine
TURTLE = ("manifest.ttl", "dsp.ttl", "ui.ttl", "presets.ttl", "modgui.ttl")
BINARIES = {
    "lv2": "DirazozU2.lv2/libDirazozU2.so",
    "vst3": "DirazozU2.vst3/Contents/aarch64-linux/DirazozU2.so",
}
PROGRAMS = ("dirazozu2", "dirazozu2-render")


def elf_machine(data):
    """The ELF machine of a file's first bytes, or None for a file that is not ELF."""
    if data[:4] != b"\x7fELF":
        return None
    return int.from_bytes(data[18:20], "little")


def main():
    packages, version, x86_bundle, source_dir = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4])
    sys.path.insert(0, str(source_dir / "tests" / "install"))
    from package_test import check_package, expected_desktop_files
    failures = []
    # MOD's pedal: the same files as in the x86-64 bundle, which hold no code.
    modgui = tuple(f"modgui/{path.name}" for path in sorted((x86_bundle / "modgui").iterdir()))
    if not modgui:
        sys.exit(f"{x86_bundle}/modgui holds no files")
    deb = packages / f"dirazozu2_{version}_arm64.deb"
    archive = packages / f"DirazozU2-{version}-linux-arm64.tar.gz"
    for path in (deb, archive):
        if not path.is_file():
            sys.exit(f"{path} is missing: make it with `cmake --build build-arm64 --target packages` "
                     "(scripts/build-arm64.sh does)")

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", str(deb), name], check=True, capture_output=True,
                              text=True).stdout.strip()

    print(f"{deb.name}: Package {field('Package')}, Architecture {field('Architecture')}, "
          f"Depends {field('Depends')}")
    if field("Package") != "dirazozu2" or field("Architecture") != "arm64":
        failures.append("the Debian package is not dirazozu2 for arm64")
    # Built against Debian 11, the binaries need glibc's libraries alone (ALSA's too for the Standalone), in
    # versions Debian 11 has: the package installs there and on every later Debian.
    depends = dict(re.match(r"([^ ]+)(?: \(>= ([^)]+)\))?$", entry.strip()).groups()
                   for entry in field("Depends").split(","))
    if "libc6" not in depends or set(depends) - {"libc6", "libasound2"}:
        failures.append(f"the Debian package depends on {sorted(depends)}, not on glibc (and ALSA) alone")
    elif depends["libc6"] is None or tuple(map(int, depends["libc6"].split("-")[0].split(".")[:2])) > (2, 31):
        failures.append(f"the Debian package needs libc6 {depends['libc6']}, which Debian 11 does not have")

    # The package's data, read through dpkg-deb as a tar stream.
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        files = {m.name.lstrip("./"): m for m in tar.getmembers() if m.isfile()}
        expected = [f"usr/bin/{program}" for program in PROGRAMS]
        expected += [f"usr/lib/{kind}/{path}" for kind, path in BINARIES.items()]
        expected += [f"usr/lib/lv2/DirazozU2.lv2/{name}" for name in TURTLE + modgui]
        for path in expected:
            if path not in files:
                failures.append(f"the Debian package lacks /{path}")
            elif path.startswith("usr/bin/") or path.endswith(".so"):
                if elf_machine(tar.extractfile(files[path]).read(20)) != AARCH64:
                    failures.append(f"/{path} in the Debian package is not an aarch64 binary")
                if not files[path].mode & 0o111:
                    failures.append(f"/{path} in the Debian package is not executable")
        print(f"{deb.name}: {len(files)} files, " + ", ".join(f"/{p}" for p in expected[:3]))
    failures += check_package(deb, source_dir)

    root = f"DirazozU2-{version}-linux-arm64"
    with tarfile.open(archive) as tar:
        files = {m.name: m for m in tar.getmembers() if m.isfile()}
        if f"{root}/INSTALL" not in files:
            failures.append(f"{archive.name} lacks {root}/INSTALL")
        else:
            text = tar.extractfile(files[f"{root}/INSTALL"]).read()
            for where in (b"~/.lv2", b"~/.local/bin", b"share/applications", b"share/icons/hicolor"):
                if where not in text:
                    failures.append(f"INSTALL does not say where {where.decode()} goes")
        # The same files as the Debian package, laid out as INSTALL says: the programs in bin, the desktop's files
        # in share, the copyright file and the licence's text beside them (not the word to Debian's checker).
        laid_out = [p[len("usr/"):] for p in expected_desktop_files(source_dir)
                    if not p.startswith(("usr/share/doc/", "usr/share/lintian/"))]
        for path in laid_out + ["copyright", "COPYING"]:
            if f"{root}/{path}" not in files:
                failures.append(f"{archive.name} lacks {root}/{path}")
        for program in PROGRAMS:
            member = files.get(f"{root}/bin/{program}")
            if member is not None and (elf_machine(tar.extractfile(member).read(20)) != AARCH64
                                       or not member.mode & 0o111):
                failures.append(f"{root}/bin/{program} is not an aarch64 program")
        for kind, path in BINARIES.items():
            member = files.get(f"{root}/{path}")
            if member is None or elf_machine(tar.extractfile(member).read(20)) != AARCH64:
                failures.append(f"{archive.name} lacks an aarch64 {root}/{path}")
        for name in TURTLE + modgui:
            member = files.get(f"{root}/DirazozU2.lv2/{name}")
            if member is None:
                failures.append(f"{archive.name} lacks {root}/DirazozU2.lv2/{name}")
            elif tar.extractfile(member).read() != (x86_bundle / name).read_bytes():
                failures.append(f"{name} differs from the x86-64 bundle's")
        print(f"{archive.name}: {len(files)} files, Turtle and MOD's pedal the same as the x86-64 bundle's")

    if failures:
        sys.exit("The arm64 packages are wrong:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
