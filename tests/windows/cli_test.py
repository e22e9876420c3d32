#!/usr/bin/env python3
"""lumarc.exe under wine against the simulated reader on Linux: list, info, find, mf dump and
mf restore on the reader named by LUMARC_WIN_SIM_SERIAL (a COM port) or LUMARC_WIN_SIM_HID
(tcp/PORT). Exits 77 (skipped) when the variable is not set.

usage: cli_test.py WINE LUMARC_EXE serial|hid"""
import json
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
VARIABLES = {"serial": "LUMARC_WIN_SIM_SERIAL", "hid": "LUMARC_WIN_SIM_HID"}


def main() -> int:
    wine, exe, link = sys.argv[1], sys.argv[2], sys.argv[3]
    reader = os.environ.get(VARIABLES[link], "")
    if not reader:
        print(f"skipped: set {VARIABLES[link]} (scripts/test-windows.sh does)")
        return SKIPPED
    results = []

    def run(*args):
        done = subprocess.run([wine, exe, *args], capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def check(name, ok, detail=""):
        results.append(ok)
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))

    code, out, err = run("list")
    check("list names the reader", code == 0 and reader in out, f"exit {code}\n{out}{err}")

    code, out, err = run("--reader", reader, "info")
    check("info", code == 0 and out.strip() != "", f"exit {code}\n{out}{err}")

    code, out, err = run("--reader", reader, "--json", "find")
    try:
        found = json.loads(out) if code == 0 else {}
    except json.JSONDecodeError:
        found = {}
    check("find", found.get("uid") == "12345678", f"exit {code}\n{out}{err}")

    with tempfile.TemporaryDirectory() as folder:
        # The Windows program reaches the Linux file system through drive Z:.
        dump = "Z:" + os.path.join(folder, "card.json")
        code, out, err = run("--reader", reader, "mf", "dump", "-o", dump)
        try:
            with open(os.path.join(folder, "card.json"), encoding="utf-8") as f:
                card = json.load(f)
        except (OSError, json.JSONDecodeError) as e:
            card = {"error": str(e)}
        check("mf dump", code == 0 and card.get("uid") == "12345678",
              f"exit {code}\n{out}{err}{card}")
        code, out, err = run("--reader", reader, "mf", "restore", dump)
        check("mf restore", code == 0, f"exit {code}\n{out}{err}")

    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
