#!/usr/bin/env python3
"""Packs the build as a Debian package, unpacks it with dpkg-deb -x into a scratch root, checks
its file list and its Depends, and runs the unpacked lumarc-sim and Python binding."""

import argparse
import os
import glob
import subprocess
import sys
import tempfile

from installed_python import run_python_check

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--libdir", required=True, help="CMAKE_INSTALL_LIBDIR of the build")
    ap.add_argument("--python-dir", required=True, help="LUMARC_INSTALL_PYTHONDIR of the build")
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--with-cli", type=int, default=0)
    ap.add_argument("--with-pcsc", type=int, default=0)
    ap.add_argument("--with-console", type=int, default=1)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="lumarc-deb-") as scratch:
        subprocess.run([args.cpack, "-G", "DEB", "-B", scratch], cwd=args.build_dir, check=True,
                       stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(scratch, "*.deb"))
        if len(debs) != 1:
            sys.exit(f"expected one .deb, found {debs}")
        deb = debs[0]

        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], check=True,
                                capture_output=True, text=True).stdout
        check("Package: lumarc" in fields, "package name lumarc")
        # Computed by dpkg-shlibdeps from what the programs link, never written by hand.
        for dep in ("libc6", "libwebp7") + (("libqt6widgets6",) if args.with_console else ()):
            check(dep in fields, f"Depends names {dep}: {fields!r}")

        root = os.path.join(scratch, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        files = set()
        for folder, _, names in os.walk(root):
            for name in names:
                files.add(os.path.relpath(os.path.join(folder, name), root))

        lib = "usr/" + args.libdir
        expected = [
            "usr/bin/lumarc-sim",
            "usr/include/lumarc.h", "usr/include/WltRS.h",
            f"{lib}/liblumarc.so", f"{lib}/liblumarc.so.1", f"{lib}/libWltRS.so.1",
            f"{lib}/pkgconfig/lumarc.pc", f"{lib}/pkgconfig/wltrs.pc",
            f"{lib}/cmake/Lumarc/LumarcConfig.cmake", f"{lib}/cmake/Lumarc/LumarcTargets.cmake",
            "usr/lib/udev/rules.d/70-lumarc.rules",
            "usr/share/doc/lumarc/examples/71-lumarc-serial.rules.example",
            "usr/share/doc/lumarc/README.md",
        ]
        if args.with_console:
            expected += ["usr/bin/LumarcSoft", "usr/share/applications/lumarcsoft.desktop"]
            expected += [f"usr/share/icons/hicolor/{s}x{s}/apps/lumarc.png"
                         for s in (16, 22, 24, 32, 48, 64, 128, 256)]
        expected += ["usr/include/" + os.path.basename(p)
                     for p in glob.glob(os.path.join(args.source_dir, "link/include/*.h"))]
        expected += ["usr/share/man/man1/" + os.path.basename(p)
                     for p in glob.glob(os.path.join(args.source_dir, "docs/man/*.1"))]
        python_pkg = f"usr/{args.python_dir}/lumarc"
        if os.path.isdir(os.path.join(args.source_dir, "python/lumarc")):
            expected += [f"{python_pkg}/__init__.py", f"{python_pkg}/_installed.py"]
        if args.with_cli:
            expected.append("usr/bin/lumarc")
        if args.with_pcsc:
            bundle = "usr/lib/pcsc/drivers/ifd-lumarc.bundle/Contents"
            expected += [f"{bundle}/Info.plist", f"{bundle}/Linux/libifd-lumarc.so",
                         "usr/share/doc/lumarc/examples/reader.conf.d/lumarc"]
        for path in expected:
            check(path in files, f"{path} in the package")
        check(all(f.startswith("usr/") for f in files),
              f"everything under /usr: {sorted(f for f in files if not f.startswith('usr/'))}")
        real = os.path.realpath(os.path.join(root, lib, "liblumarc.so"))
        check(os.path.basename(real).startswith("liblumarc.so.1."),
              f"liblumarc.so leads to the versioned file: {real}")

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
        if os.path.isdir(os.path.join(args.source_dir, "python/lumarc")):
            check(run_python_check(root, "usr/" + args.python_dir),
                  "the unpacked Python binding runs on the unpacked library and simulator")

    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("package: contents and the unpacked simulator are as expected")


if __name__ == "__main__":
    main()
