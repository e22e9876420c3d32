#!/usr/bin/env python3
"""Holds the bash and zsh completion files to the tool: every command's subcommands, options and
option values as `lumarc <command> --help` lists them, and the bash completion run as bash runs
it, for every command."""

import argparse
import os
import re
import subprocess
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def help_sections(lumarc, path):
    """The Options, Positionals and Subcommands lines of one command's help, each as a list of
    (names, takes a value)."""
    text = subprocess.run([lumarc, *path, "--help"], capture_output=True, text=True,
                          check=True).stdout
    sections, current = {}, None
    for line in text.splitlines():
        heading = re.fullmatch(r"(Options|Positionals|Subcommands):", line)
        if heading:
            current = sections.setdefault(heading.group(1), [])
        elif not line.strip():
            current = None
        elif current is not None and re.match(r"  \S", line):
            head = re.split(r"\s{2,}", line.strip())[0].split()
            current.append((head[0].split(","), len(head) > 1))
    return sections


def tool_commands(lumarc):
    """Every command path (a tuple of words; () is lumarc itself) with its help sections."""
    found, pending = {}, [()]
    while pending:
        path = pending.pop()
        found[path] = sections = help_sections(lumarc, path)
        pending += [path + (names[0],) for names, _ in sections.get("Subcommands", [])]
    return found


def tables(text, name):
    """The associative array `name` of a completion file: key -> set of words."""
    body = re.search(r"local -A %s=\((.*?)\)\n" % name, text, re.S)
    if not body:
        return None
    entries = re.findall(r'\["?([^\]"]*)"?\]=(?:"([^"]*)"|(\S*))', body.group(1))
    return {key: set((quoted or bare).split()) for key, quoted, bare in entries}


def key(path):
    return " ".join(path) or "lumarc"


def check_tables(label, text, commands):
    names = ("subcommands", "options", "values", "file_operands")
    subcommands, options, values, file_operands = (tables(text, n) for n in names)
    check(None not in (subcommands, options, values, file_operands), f"{label}: the tables")
    if None in (subcommands, options, values, file_operands):
        return
    top_options = {n for names, _ in commands[()].get("Options", []) for n in names}
    for path, sections in sorted(commands.items()):
        subs = {names[0] for names, _ in sections.get("Subcommands", [])}
        check(subcommands.get(key(path), set()) == subs,
              f"{label}: subcommands of '{key(path)}': {sorted(subs)}")
        own = {n for names, _ in sections.get("Options", []) for n in names}
        # The common options are lumarc's own; subcommands' help does not repeat them.
        ignored = {"-h", "--help"} | top_options if path else {"-h"}
        expected, written = own - ignored, options.get(key(path), set()) - ignored
        check(written == expected,
              f"{label}: options of '{key(path)}': {sorted(expected)}, written {sorted(written)}")
        for names, takes_value in sections.get("Options", []):
            for n in names:
                if n in ("-h", "--help"):
                    continue
                check((n in values) == takes_value,
                      f"{label}: {n} of '{key(path)}' " +
                      ("takes a value" if takes_value else "is a flag"))
        positionals = [names[0] for names, _ in sections.get("Positionals", [])]
        check((positionals[:1] == ["FILE"]) == (key(path) in file_operands),
              f"{label}: '{key(path)}' completes a file operand: {positionals}")


# Runs the bash function for `lumarc <command> <partial>` and prints one line of replies.
BASH_CALL = """
t() {{ COMP_WORDS=(lumarc "$@"); COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1)); COMPREPLY=()
      _lumarc; echo "${{COMPREPLY[*]}}"; }}
{calls}
"""


def check_bash(path, commands):
    calls, expected = [], []
    top = {n for names, _ in commands[()]["Options"] for n in names if n != "-h"}
    for command, sections in sorted(commands.items()):
        words = " ".join(command)
        subs = {names[0] for names, _ in sections.get("Subcommands", [])}
        if subs:
            calls.append(f"t {words} ''")
            expected.append((f"lumarc {words} <TAB>", subs))
        own = {n for names, _ in sections.get("Options", []) for n in names if n != "-h"}
        calls.append(f"t --json {words} -")
        expected.append((f"lumarc --json {words} -<TAB>", own | top))
    calls.append("t mf dump --format ''")
    expected.append(("lumarc mf dump --format <TAB>", {"bin", "eml", "json", "pm3", "mct"}))
    calls.append("t --reader mf mf r")
    expected.append(("lumarc --reader mf mf r<TAB> (mf is the reader)", {"read", "restore"}))
    script = f"source {path}\n" + BASH_CALL.format(calls="\n".join(calls))
    out = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, text=True)
    check(out.returncode == 0 and not out.stderr, f"bash runs the completion: {out.stderr}")
    lines = out.stdout.split("\n")
    for i, (what, want) in enumerate(expected):
        got = set(lines[i].split()) if i < len(lines) else None
        check(got == want, f"bash: {what} gives {sorted(want)}, got {sorted(got or [])}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lumarc", required=True)
    ap.add_argument("--completion-dir", required=True)
    args = ap.parse_args()

    commands = tool_commands(args.lumarc)
    check(len(commands) > 10, f"the tool's commands were read: {sorted(commands)}")
    bash = os.path.join(args.completion_dir, "lumarc.bash")
    zsh = os.path.join(args.completion_dir, "_lumarc")
    for label, path in (("bash", bash), ("zsh", zsh)):
        with open(path, encoding="utf-8") as f:
            check_tables(label, f.read(), commands)
    check_bash(bash, commands)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print(f"completion: {len(commands)} commands as the tool lists them")


if __name__ == "__main__":
    main()
