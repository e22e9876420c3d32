#!/usr/bin/env python3
"""Installs the build into a staging prefix and builds a C program against it twice, with
pkg-config and with find_package(Lumarc); each runs against the installed lumarc-sim."""

import argparse
import os
import subprocess
import sys
import tempfile


def run(cmd, **kw):
    print("+", " ".join(cmd), flush=True)
    subprocess.run(cmd, check=True, **kw)


from installed_python import run_python_check


def start_simulator(program):
    """Starts lumarc-sim and reads its environment lines up to READY."""
    sim = subprocess.Popen([program, "--no-hid"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           text=True)
    env = {}
    for line in sim.stdout:
        line = line.strip()
        if line == "READY":
            return sim, env
        if "=" in line:
            name, value = line.split("=", 1)
            env[name] = value
    sim.kill()
    sim.wait()
    raise RuntimeError("lumarc-sim ended before READY")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--python-dir", required=True, help="LUMARC_INSTALL_PYTHONDIR of the build")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="lumarc-install-") as scratch:
        prefix = os.path.join(scratch, "prefix")
        run([args.cmake, "--install", args.build_dir, "--prefix", prefix],
            stdout=subprocess.DEVNULL)

        pc_dirs = [os.path.join(root, d) for root, dirs, _ in os.walk(prefix) for d in dirs
                   if d == "pkgconfig"]
        if len(pc_dirs) != 1:
            sys.exit(f"expected one pkgconfig folder in the install, found {pc_dirs}")
        pc_env = dict(os.environ, PKG_CONFIG_PATH=pc_dirs[0])
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "lumarc", "wltrs"],
                               env=pc_env, check=True, capture_output=True,
                               text=True).stdout.split()
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "lumarc"], env=pc_env,
                                check=True, capture_output=True, text=True).stdout.strip()
        if not libdir.startswith(prefix):
            sys.exit(f"lumarc.pc names {libdir}, outside the prefix {prefix}")

        with_pkg_config = os.path.join(scratch, "consumer-pkg-config")
        run([args.cc, "-Wall", "-Wextra", "-Werror", "-std=c11",
             os.path.join(args.source, "consumer.c"), "-o", with_pkg_config, *flags,
             f"-Wl,-rpath,{libdir}"])

        cmake_build = os.path.join(scratch, "cmake-build")
        run([args.cmake, "-S", args.source, "-B", cmake_build, f"-DCMAKE_PREFIX_PATH={prefix}",
             # The consumer must find the installed package, never this build tree.
             "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"], stdout=subprocess.DEVNULL)
        run([args.cmake, "--build", cmake_build], stdout=subprocess.DEVNULL)
        with_find_package = os.path.join(cmake_build, "consumer")

        sim, sim_env = start_simulator(os.path.join(prefix, "bin", "lumarc-sim"))
        try:
            port = sim_env["LUMARC_SERIAL_PORTS"]
            env = dict(os.environ, LUMARC_SERIAL_PORTS=port, LUMARC_HID_SOCKETS="")
            for program in (with_pkg_config, with_find_package):
                out = subprocess.run([program, port], env=env, capture_output=True, text=True,
                                     timeout=30)
                print(out.stdout, out.stderr, sep="", end="")
                if out.returncode != 0 or "card uid: " not in out.stdout:
                    sys.exit(f"{program} failed with {out.returncode}")
                # The program must run on the installed library, not on the build tree's.
                maps = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
                lib = [l for l in maps.splitlines() if "liblumarc.so" in l]
                if not lib or prefix not in lib[0]:
                    sys.exit(f"{program} does not load the installed liblumarc: {lib}")
        finally:
            sim.stdin.close()
            sim.wait(timeout=10)
        if os.path.isdir(os.path.join(args.source, "../../../python/lumarc")):
            if not run_python_check(prefix, args.python_dir):
                sys.exit("the installed Python binding failed")
    print("install consumer: pkg-config and find_package builds (and Python) ran against the simulator")


if __name__ == "__main__":
    main()
