"""The Debian package as Debian and a Linux desktop judge it, and as a player installs it.

  check DEB SOURCE_DIR [RENDERER]
      The package holds the Standalone, the renderer, both plug-ins and the desktop's files (menu entry, an icon
      for every size the generators draw, AppStream metadata, manual pages, copyright file, changelog), and
      Debian's checker (lintian) finds no error and no warning in it; desktop-file-validate passes the menu entry
      and `appstreamcli validate-tree --no-net` the metadata with its entry and icons. The changelog's latest
      entry and the metadata's release are this version, the screenshot is the editor's picture at its size,
      and, given the renderer, its manual page names every option its --help does.
  install DEB REFERENCE_PNG OUTPUT_FOLDER
      As root: apt installs the package (its dependencies from the archive), the Standalone starts from the
      command line of the installed menu entry and its editor draws (on the display xvfb-run gives), and removing
      the package leaves none of its files. Skipped (exit 77) when not root, or when a copy of the package is
      installed already, which the test will not touch.
  build CPACK_CONFIG OUTPUT_FOLDER
      Makes the package with cpack into OUTPUT_FOLDER, for the two above.

Run with Debian's Python.
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

APP_ID = "example.velmora.DirazozU2"
SKIPPED = 77


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def members(deb):
    """Every file in the package, by its path without the leading './', with its tar entry and bytes."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return {m.name[2:] if m.name.startswith("./") else m.name: (m, tar.extractfile(m).read() if m.isfile() else None)
                for m in tar.getmembers()}


def expected_desktop_files(source_dir):
    icons = sorted(p.stem for p in (source_dir / "resources" / "icons").glob("*.png"))
    return (["usr/bin/dirazozu2", "usr/bin/dirazozu2-render",
             f"usr/share/applications/{APP_ID}.desktop", f"usr/share/metainfo/{APP_ID}.metainfo.xml",
             "usr/share/man/man1/dirazozu2.1.gz", "usr/share/man/man1/dirazozu2-render.1.gz",
             "usr/share/doc/dirazozu2/copyright", "usr/share/doc/dirazozu2/changelog.gz",
             "usr/share/lintian/overrides/dirazozu2"]
            + [f"usr/share/icons/hicolor/{size}/apps/{APP_ID}.png" for size in icons])


def check_package(deb, source_dir, renderer=None):
    """The checks of `check`; returns the failures and prints what each tool said."""
    import gzip

    failures = []
    files = members(deb)
    version = run(["dpkg-deb", "-f", str(deb), "Version"]).stdout.strip()

    for path in expected_desktop_files(source_dir):
        if path not in files or not files[path][0].isfile():
            failures.append(f"the package lacks /{path}")
    for program in ("usr/bin/dirazozu2", "usr/bin/dirazozu2-render"):
        if program in files and not files[program][0].mode & 0o111:
            failures.append(f"/{program} is not executable")
    if failures:
        return failures

    lintian = run(["lintian", "--fail-on", "error,warning", "--pedantic", "--display-info", str(deb)])
    tags = [line for line in lintian.stdout.splitlines() if re.match(r"^[EWIPXON]: ", line)]
    print(f"lintian {deb.name} (exit {lintian.returncode}):")
    for line in [t for t in tags if t[:2] in ("E:", "W:")] or ["no error, no warning"]:
        print(f"  {line}")
    # Infos, each tag once with how often it came.
    infos = {}
    for line in tags:
        if line[:2] not in ("E:", "W:"):
            infos[line.split()[2]] = infos.get(line.split()[2], 0) + 1
    for tag, count in sorted(infos.items()):
        print(f"  info (not an error or a warning): {tag} x{count}")
    if lintian.returncode != 0 or any(line[:2] in ("E:", "W:") for line in tags):
        failures.append("lintian reports errors or warnings:\n" + lintian.stdout + lintian.stderr)

    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        entry = root / f"usr/share/applications/{APP_ID}.desktop"
        validated = run(["desktop-file-validate", str(entry)])
        print(f"desktop-file-validate {entry.name}: exit {validated.returncode} {validated.stdout.strip()}")
        if validated.returncode != 0 or validated.stdout.strip():
            failures.append("desktop-file-validate: " + validated.stdout + validated.stderr)

        appstream = run(["appstreamcli", "validate-tree", "--no-net", str(root)])
        print(f"appstreamcli validate-tree --no-net: exit {appstream.returncode}")
        for line in appstream.stdout.strip().splitlines():
            print(f"  {line}")
        # Infos and pedantic notes are allowed: the only one is that "example" is no top-level domain it knows.
        if appstream.returncode != 0 or re.search(r"^\s*[EW]: ", appstream.stdout, re.M):
            failures.append("appstreamcli: " + appstream.stdout + appstream.stderr)

        metainfo = (root / f"usr/share/metainfo/{APP_ID}.metainfo.xml").read_text()
        changelog = gzip.decompress((root / "usr/share/doc/dirazozu2/changelog.gz").read_bytes()).decode()

    first = re.match(r"dirazozu2 \((?P<version>[^)]+)\)", changelog)
    if first is None or first["version"] != version:
        failures.append(f"the changelog's latest entry is not version {version}")
    release = re.search(r'<release version="([^"]+)" date="([^"]+)"', metainfo)
    trailer = re.search(r"^ -- .+>  \w+, (\d+) (\w+) (\d+) ", changelog, re.M)
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    if release is None or release[1] != version:
        failures.append(f"the metadata's release is not version {version}")
    elif trailer is None or release[2] != f"{trailer[3]}-{months.index(trailer[2]) + 1:02d}-{int(trailer[1]):02d}":
        failures.append("the metadata's release date is not the changelog's")

    picture = (source_dir / "docs" / "editor-full.png").read_bytes()
    width, height = int.from_bytes(picture[16:20], "big"), int.from_bytes(picture[20:24], "big")
    screenshot = re.search(r'<image type="source" width="(\d+)" height="(\d+)">([^<]+)</image>', metainfo)
    if screenshot is None or not screenshot[3].endswith("/docs/editor-full.png") \
            or (int(screenshot[1]), int(screenshot[2])) != (width, height):
        failures.append(f"the screenshot is not docs/editor-full.png at {width} x {height}")

    if renderer is not None:
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+)", run([renderer, "--help"]).stdout))
        page = gzip.decompress(files["usr/share/man/man1/dirazozu2-render.1.gz"][1]).decode().replace("\\-", "-")
        missing = sorted(o for o in options if o not in page)
        print(f"dirazozu2-render --help names {len(options)} options; the manual page lacks {missing or 'none'}")
        if missing:
            failures.append(f"the renderer's manual page lacks {', '.join(missing)}")
    return failures


def build(cpack_config, output):
    shutil.rmtree(output, ignore_errors=True)
    made = run(["cpack", "-G", "DEB", "--config", str(cpack_config), "-B", str(output)])
    shutil.rmtree(output / "_CPack_Packages", ignore_errors=True)
    if made.returncode != 0 or len(list(output.glob("*.deb"))) != 1:
        sys.exit("cpack made no package:\n" + made.stdout + made.stderr)
    print(f"made {next(output.glob('*.deb'))}")


def only_package(folder):
    debs = sorted(Path(folder).glob("*.deb"))
    if len(debs) != 1:
        sys.exit(f"{folder} holds {len(debs)} packages, not one: run the package.Build test first")
    return debs[0]


def install(deb, reference, output):
    if os.geteuid() != 0:
        print("SKIPPED: installing a package needs root (CI runs as root)")
        return SKIPPED
    status = run(["dpkg-query", "-W", "-f", "${Status}", "dirazozu2"]).stdout
    if "installed" in status and "not-installed" not in status:
        print("SKIPPED: a dirazozu2 package is installed on this machine, and the test leaves it alone")
        return SKIPPED

    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
    from editor_on_screen import judge_editor_of

    output.mkdir(parents=True, exist_ok=True)
    environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    listed = []
    try:
        installed = run(["apt-get", "install", "-y", "--no-install-recommends", str(deb.resolve())], env=environment)
        print(installed.stdout[-2000:])
        if installed.returncode != 0:
            sys.exit("apt-get install failed:\n" + installed.stdout + installed.stderr)
        listed = [Path(line) for line in run(["dpkg-query", "-L", "dirazozu2"]).stdout.splitlines()]
        files = [p for p in listed if p.is_file()]
        print(f"installed: {len(files)} files of dirazozu2")

        entry = Path(f"/usr/share/applications/{APP_ID}.desktop").read_text()
        command = re.search(r"^Exec=(.+)$", entry, re.M)[1].split()
        print(f"menu entry's command: {' '.join(command)} -> {shutil.which(command[0])}")

        # A home of its own, with ALSA playing into nothing (a container has no sound card) and no JACK server.
        home = output / "home"
        shutil.rmtree(home, ignore_errors=True)
        (home / ".config").mkdir(parents=True)
        (home / ".asoundrc").write_text("pcm.!default { type null }\n")
        session = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(home / ".local/share"), JACK_DEFAULT_SERVER=f"dirazozu2-none-{os.getpid()}")
        judge_editor_of(Path(reference), output, command, environment=session)
    finally:
        removed = run(["apt-get", "purge", "-y", "dirazozu2"], env=environment)
        print(removed.stdout[-1500:])
    left = [str(p) for p in listed if p.is_file() or (p.is_dir() and "dirazozu2" in p.as_posix().lower()
                                                       and p.exists())]
    if removed.returncode != 0 or left:
        sys.exit(f"removing the package failed or left files: {left}\n{removed.stderr}")
    print("removed: none of the package's files is left")
    return 0


def main():
    mode = sys.argv[1]
    if mode == "build":
        build(Path(sys.argv[2]), Path(sys.argv[3]))
    elif mode == "check":
        deb = only_package(sys.argv[2])
        failures = check_package(deb, Path(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else None)
        if failures:
            sys.exit(f"{deb.name} is not as Debian and the desktop expect:\n  " + "\n  ".join(failures))
    elif mode == "install":
        return install(only_package(sys.argv[2]), sys.argv[3], Path(sys.argv[4]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
