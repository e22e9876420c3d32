#!/usr/bin/env python3
"""The LUMARC_TRACE file holds every key sent to a card: the library creates it for its owner
alone, never follows a symbolic link to it, narrows a file others could read, and leaves
anything but a regular file alone. Each case loads the library in a fresh process, since the
variable is read once at load."""
import os
import stat
import subprocess
import sys
import tempfile

LOAD = "import ctypes, sys; ctypes.CDLL(sys.argv[1])"


def load_with(library, trace, umask=0):
    env = dict(os.environ, LUMARC_TRACE=trace)
    subprocess.run([sys.executable, "-c", f"import os; os.umask({umask}); " + LOAD, library],
                   env=env, check=True, timeout=30)


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def main():
    library = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="lumarc-trace-") as folder:
        created = os.path.join(folder, "new.trace")
        load_with(library, created, umask=0)
        if not os.path.exists(created) or mode(created) != 0o600:
            failures.append(f"a new trace file is not 0600 under umask 0: {oct(mode(created))}")

        wide = os.path.join(folder, "wide.trace")
        with open(wide, "w") as f:
            f.write("earlier line\n")
        os.chmod(wide, 0o644)
        load_with(library, wide)
        if mode(wide) != 0o600:
            failures.append(f"a trace file others could read stays {oct(mode(wide))}")
        with open(wide) as f:
            held = f.read().split("\n")
            # Loading only adds the line that ties the trace's clock to the wall clock.
            if held[0] != "earlier line" or any(l.split()[1:2] != ["clock"] for l in held[1:-1]):
                failures.append("narrowing a trace file changed what it held")

        target = os.path.join(folder, "target")
        with open(target, "w") as f:
            f.write("not ours\n")
        os.chmod(target, 0o644)
        link = os.path.join(folder, "link.trace")
        os.symlink(target, link)
        load_with(library, link)
        if mode(target) != 0o644:
            failures.append("the library changed a file behind a symbolic link")
        with open(target) as f:
            if f.read() != "not ours\n":
                failures.append("the library wrote through a symbolic link")

        dangling = os.path.join(folder, "dangling.trace")
        planted = os.path.join(folder, "planted")
        os.symlink(planted, dangling)
        load_with(library, dangling)
        if os.path.exists(planted):
            failures.append("the library created a file through a dangling symbolic link")

        fifo = os.path.join(folder, "fifo.trace")
        os.mkfifo(fifo, 0o600)
        try:
            load_with(library, fifo)  # must not block the load
        except subprocess.TimeoutExpired:
            failures.append("a FIFO named as trace file blocks the library's load")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
