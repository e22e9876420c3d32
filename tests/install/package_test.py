#!/usr/bin/env python3
"""Packs the build as its Debian packages, checks each one's files, control fields and library
symbols, runs lintian on them (any error fails), then unpacks them all with dpkg-deb -x into one
scratch root and runs the unpacked lumarc-sim and Python binding."""

import argparse
import glob
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile

from installed_python import run_python_check

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def package_files(deb):
    """Paths in the package (without the leading ./), with their link targets."""
    files = {}
    for line in run("dpkg-deb", "-c", deb).splitlines():
        path = line.split(None, 5)[5]
        target = None
        if " -> " in path:
            path, target = path.split(" -> ")
        if not path.endswith("/"):
            files[path[2:]] = target
    return files


def control_file(deb, name):
    """One file of the package's control archive ('' when it has none)."""
    archive = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], check=True,
                             capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        try:
            return tar.extractfile("./" + name).read().decode()
        except KeyError:
            return ""


def exported_symbols(library):
    """Defined dynamic symbols of a library."""
    return {line.split()[-1] for line in run("nm", "-D", "--defined-only", library).splitlines()}


def symbols_file_entries(text):
    """soname -> (required symbols, optional symbols) of a Debian symbols file."""
    entries, soname = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace() and not line.startswith(("*", "#", "|")):
            soname = line.split()[0]
            entries[soname] = (set(), set())
        elif line.startswith(" ") and soname:
            optional = line.lstrip().startswith("(optional)")
            name = re.sub(r"^\s*(\([^)]*\))?", "", line).split()[0].rsplit("@", 1)[0]
            entries[soname][1 if optional else 0].add(name)
    return entries


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--lintian", required=True, help="the lintian program ('' when not found)")
    ap.add_argument("--libdir", required=True, help="CMAKE_INSTALL_LIBDIR of the build")
    ap.add_argument("--docdir", required=True, help="CMAKE_INSTALL_DOCDIR of the build")
    ap.add_argument("--python-dir", required=True, help="LUMARC_INSTALL_PYTHONDIR of the build")
    ap.add_argument("--version", required=True, help="the project's version")
    ap.add_argument("--deb-version", required=True, help="the packages' version")
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--with-cli", type=int, default=0)
    ap.add_argument("--with-pcsc", type=int, default=0)
    ap.add_argument("--with-console", type=int, default=1)
    args = ap.parse_args()
    if not args.lintian:
        sys.exit("lintian is not installed (scripts/setup.sh installs it)")

    lib = "usr/" + args.libdir
    man = "usr/share/man/man1/"
    headers = ["usr/include/" + os.path.basename(p)
               for p in glob.glob(os.path.join(args.source_dir, "link/include/*.h"))]
    python_pkg = f"usr/{args.python_dir}/lumarc"
    # package: (files it must hold, fields it must carry)
    lib_dep = f"liblumarc1 (>= {args.version})"
    expected = {
        "liblumarc1": ([f"{lib}/liblumarc.so.1", f"{lib}/libWltRS.so.1",
                        "usr/lib/udev/rules.d/70-lumarc.rules"],
                       ["Section: libs", "libwebp7", "libc6"]),
        "liblumarc-dev": (headers + ["usr/include/WltRS.h", f"{lib}/liblumarc.so",
                                     f"{lib}/libWltRS.so", f"{lib}/pkgconfig/lumarc.pc",
                                     f"{lib}/pkgconfig/wltrs.pc",
                                     f"{lib}/cmake/Lumarc/LumarcConfig.cmake",
                                     f"{lib}/cmake/Lumarc/LumarcTargets.cmake"],
                          ["Section: libdevel", f"liblumarc1 (= {args.deb_version})"]),
        "lumarc-tools": (["usr/bin/lumarc-sim", man + "lumarc-sim.1.gz",
                          f"usr/{args.docdir}/README.md",
                          f"usr/{args.docdir}/examples/71-lumarc-serial.rules.example"]
                         + (["usr/bin/lumarc", man + "lumarc.1.gz",
                             "usr/share/bash-completion/completions/lumarc",
                             "usr/share/zsh/vendor-completions/_lumarc"] if args.with_cli else []),
                         ["Section: electronics", lib_dep]),
        "python3-lumarc": ([f"{python_pkg}/__init__.py", f"{python_pkg}/_installed.py"],
                           ["Section: python", "Architecture: all", "python3:any", lib_dep]),
    }
    if args.with_pcsc:
        bundle = "usr/lib/pcsc/drivers/ifd-lumarc.bundle/Contents"
        expected["libifd-lumarc"] = (
            [f"{bundle}/Info.plist", f"{bundle}/Linux/libifd-lumarc.so",
             "usr/share/doc/libifd-lumarc/examples/reader.conf.d/lumarc"],
            ["Section: libs", lib_dep, "Recommends: pcscd"])
    if args.with_console:
        expected["lumarc-console"] = (
            ["usr/bin/LumarcSoft", "usr/share/applications/lumarcsoft.desktop",
             man + "LumarcSoft.1.gz"]
            + [f"usr/share/icons/hicolor/{s}x{s}/apps/lumarc.png"
               for s in (16, 22, 24, 32, 48, 64, 128, 256)],
            ["Section: electronics", lib_dep, "libqt6widgets6", "Recommends: qt6-qpa-plugins"])

    with tempfile.TemporaryDirectory(prefix="lumarc-deb-") as scratch:
        run(args.cpack, "-G", "DEB", "-B", scratch, cwd=args.build_dir)
        debs = {os.path.basename(d).split("_")[0]: d for d in glob.glob(f"{scratch}/*.deb")}
        check(set(debs) == set(expected), f"packages {sorted(expected)}, got {sorted(debs)}")

        owner = {}
        for name, deb in sorted(debs.items()):
            files = package_files(deb)
            fields = run("dpkg-deb", "-f", deb)
            for path in files:
                check(path not in owner, f"{path} in {name} and in {owner.get(path)}")
                owner[path] = name
            must_hold, must_carry = expected.get(name, ([], []))
            for path in must_hold + [f"usr/share/doc/{name}/copyright",
                                     f"usr/share/doc/{name}/changelog.Debian.gz"]:
                check(path in files, f"{path} in {name}")
            for text in must_carry + [f"Version: {args.deb_version}", "Priority: optional",
                                      "Source: lumarc"]:
                check(text in fields, f"{name} control says {text!r}: {fields}")
            maintainer = re.search(r"^Maintainer: (.*)$", fields, re.M)
            check(maintainer and "@localhost" not in maintainer.group(1),
                  f"{name}: a real Maintainer (LUMARC_PACKAGE_MAINTAINER, DEBFULLNAME and "
                  f"DEBEMAIL, or the last commit's author): {maintainer and maintainer.group(1)}")
            check(all(not p.startswith("usr/share/man/") or p.endswith(".gz") for p in files),
                  f"{name}: manual pages are gzipped")
            check(all(p.startswith("usr/") for p in files), f"{name}: everything under /usr")

        root = os.path.join(scratch, "root")
        for deb in debs.values():
            run("dpkg-deb", "-x", deb, root)
        real = os.path.realpath(os.path.join(root, lib, "liblumarc.so"))
        check(os.path.basename(real).startswith("liblumarc.so.1."),
              f"liblumarc.so leads to the versioned file: {real}")

        # liblumarc1: ldconfig by trigger, and its symbols file lists exactly what it exports.
        if "liblumarc1" in debs:
            deb = debs["liblumarc1"]
            check("activate-noawait ldconfig" in control_file(deb, "triggers"), "ldconfig trigger")
            shlibs = control_file(deb, "shlibs")
            for soname in ("liblumarc 1", "libWltRS 1"):
                check(f"{soname} liblumarc1 (>= {args.deb_version})" in shlibs,
                      f"shlibs names {soname}: {shlibs!r}")
            symbols = symbols_file_entries(control_file(deb, "symbols"))
            for soname in ("liblumarc.so.1", "libWltRS.so.1"):
                required, optional = symbols.get(soname, (set(), set()))
                exported = exported_symbols(os.path.join(root, lib, soname))
                check(required <= exported,
                      f"{soname} exports the symbols file's {sorted(required - exported)}")
                check(exported <= required | optional,
                      f"the symbols file lists {soname}'s {sorted(exported - required - optional)}")

        # Only errors fail; warnings are printed for the log.
        out = subprocess.run([args.lintian, "--fail-on", "error", "--tag-display-limit", "0",
                              *sorted(debs.values())], capture_output=True, text=True)
        print(out.stdout, end="")
        check(out.returncode == 0, f"lintian reports no error:\n{out.stdout}{out.stderr}")

        # The unpacked simulator runs and names the paths it serves.
        sim = subprocess.Popen([os.path.join(root, "usr/bin/lumarc-sim"), "--no-hid"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            lines = []
            for line in sim.stdout:
                lines.append(line.strip())
                if line.strip() == "READY":
                    break
            check(lines and lines[-1] == "READY", f"lumarc-sim started: {lines}")
            check(any(l.startswith("LUMARC_SERIAL_PORTS=/dev/") for l in lines),
                  "lumarc-sim names its serial port")
        finally:
            sim.stdin.close()
            check(sim.wait(timeout=10) == 0, "lumarc-sim ends when its input closes")
        # Built for a system library folder, the binding leaves the library to the loader.
        with open(os.path.join(root, python_pkg, "_installed.py"), encoding="utf-8") as f:
            loader_finds = "LIBDIR = None" in f.read()
        extra = {"LD_LIBRARY_PATH": os.path.join(root, lib)} if loader_finds else {}
        check(run_python_check(root, "usr/" + args.python_dir, extra),
              "the unpacked Python binding runs on the unpacked library and simulator")

    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("package: every package's contents, fields and symbols as expected, lintian clean")


if __name__ == "__main__":
    main()
