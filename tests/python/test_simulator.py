"""lumarc.Simulator's control commands: one answer line each, read as one line, never out of
step with the commands that follow."""

import re

import pytest

import lumarc

ALL = "m1k ul m4k cpu-a cpu-b vicc idcard"


def test_every_control_command_gets_its_own_answer(sim, field):
    field(*ALL.split())
    cases = [
        ("help", re.compile(r"commands: list \| insert ID .*; kinds: silence .*")),
        ("list", f"cards: {ALL}; in field: {ALL}"),
        ("remove ul", "ok"),
        ("list", f"cards: {ALL}; in field: m1k m4k cpu-a cpu-b vicc idcard"),
        ("insert ul", "ok"),
        ("list", f"cards: {ALL}; in field: ul m1k m4k cpu-a cpu-b vicc idcard"),
        ("sam 2 out", "ok"),
        ("sam 2 in", "ok"),
        ("pacing on", "ok"),
        ("pacing off", "ok"),
        ("fault silence 2", "ok"),
        ("fault-on 10 checksum", "ok"),
        ("clear-faults", "ok"),
        ("frames", re.compile(r"last frames:( [0-9A-F]{4})*")),
        ("help", re.compile(r"commands: .*")),
        ("clear-faults", "ok"),
    ]
    for line, expected in cases:
        answer = sim.command(line)
        if isinstance(expected, str):
            assert answer == expected, line
        else:
            assert expected.fullmatch(answer), (line, answer)


@pytest.mark.parametrize("line, message", [
    ("insert nothing", 'error: no card named "nothing"'),
    ("fault sideways", 'error: unknown fault "sideways"'),
    ("fault silence 0", 'error: bad count "0"'),
    ("frobnicate", "error: unknown command (try help)"),
])
def test_an_error_answer_raises_and_the_next_command_is_in_step(sim, line, message):
    with pytest.raises(RuntimeError, match=re.escape(message)):
        sim.command(line)
    assert sim.command("clear-faults") == "ok"


@pytest.mark.parametrize("line", ["", "   ", "list\nlist", "remove ul\rlist"])
def test_what_is_not_one_command_is_refused_before_it_is_sent(sim, line):
    with pytest.raises(ValueError):
        sim.command(line)
    assert sim.command("list").startswith("cards: ")


def test_quit_answers_and_ends_the_simulator():
    with lumarc.Simulator(serial=False, hid=False) as own:
        assert own.command("quit") == "ok"
        assert own.process.wait(timeout=20) == 0
        with pytest.raises(RuntimeError, match="not running"):
            own.command("list")
