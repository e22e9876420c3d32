#!/usr/bin/env python3
"""Checks that lumarc.dll's export table holds exactly the 46 RF_ names and the lumarc_ extras
the headers declare (the list tests/commands/check_exports.py keeps for the Linux library), that
lumarc.def lists the same, and that the two lock names are one entry.

With a .def file and names after the DLL, checks instead that the DLL exports exactly those names
and that the .def lists the same (WltRS.dll).

usage: check_dll_exports.py OBJDUMP LUMARC_DLL
       check_dll_exports.py OBJDUMP DLL DEF NAME..."""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "commands"))
from check_exports import EXPECTED, EXTRA  # noqa: E402


def export_table(objdump: str, dll: str) -> dict:
    """Name -> RVA of every entry in the DLL's export name table."""
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    section = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(section) != 2:
        raise SystemExit(f"{dll}: no export name table in objdump -p")
    # The address table: "[ordinal] +base[ n] rva" lines before the name table.
    rvas = re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*(\d+)\]\s+([0-9a-f]+)", section[0],
                      re.MULTILINE)
    by_ordinal = {int(index): rva for index, _, rva in rvas}
    entries = re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", section[1], re.MULTILINE)
    return {name: by_ordinal.get(int(index)) for index, name in entries}


def def_names(path: pathlib.Path) -> set:
    return set(re.findall(r"^\s+(\w+)\s*$", path.read_text(), re.MULTILINE))


def check_exact(table: dict, def_file: pathlib.Path, expected: set) -> list:
    failures = [f"missing export: {name}" for name in sorted(expected - set(table))]
    failures += [f"unexpected export: {name}" for name in sorted(set(table) - expected)]
    if def_names(def_file) != expected:
        failures.append(f"{def_file.name} differs: {sorted(def_names(def_file) ^ expected)}")
    return failures


def main() -> int:
    objdump, dll = sys.argv[1], sys.argv[2]
    table = export_table(objdump, dll)
    if len(sys.argv) > 4:
        failures = check_exact(table, pathlib.Path(sys.argv[3]), set(sys.argv[4:]))
        for failure in failures:
            print(failure)
        print(f"{len(table)} exports checked")
        return 1 if failures else 0
    failures = check_exact(table, ROOT / "link" / "lumarc.def", EXPECTED | EXTRA)
    if len(EXPECTED) != 46:
        failures.append(f"expected list holds {len(EXPECTED)} names, not 46")
    lock_afi, lock_dsfid = table.get("RF_15693_LockAFI"), table.get("RF_15693_LockDSFID")
    if lock_afi is None or lock_afi != lock_dsfid:
        failures.append("RF_15693_LockAFI and RF_15693_LockDSFID are not one entry")
    for failure in failures:
        print(failure)
    print(f"{len(table)} exports checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
