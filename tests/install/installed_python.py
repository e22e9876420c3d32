"""What both install tests run on an installed tree: a Python script that uses only it."""

import os
import subprocess
import sys


# A Python script on the installed tree alone: the binding finds the installed library and
# simulator from its own place.
PYTHON_CHECK = """
import os, sys, lumarc
root = sys.argv[1]
assert lumarc.__file__.startswith(root), lumarc.__file__
with lumarc.Simulator(hid=False) as sim:
    assert sim.args[0].startswith(root), sim.args
    sim.apply_environment()
    with lumarc.Reader(sim.serial_path) as reader:
        card = reader.find()
        print("python:", reader.info(), card.uid.hex())
assert os.path.realpath(lumarc.library()._name).startswith(root), lumarc.library()._name
"""


def run_python_check(root, python_dir, extra_env=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("LUMARC_LIBRARY", "LUMARC_SIM", "LD_LIBRARY_PATH")}
    env.update(extra_env or {})
    env["PYTHONPATH"] = os.path.join(root, python_dir)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    out = subprocess.run([sys.executable, "-c", PYTHON_CHECK, root], env=env,
                         capture_output=True, text=True, timeout=60)
    print(out.stdout, out.stderr, sep="", end="")
    return out.returncode == 0
