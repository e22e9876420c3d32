"""The binding against a lumarc-sim child process, over its pty (protocol 1) and its virtual HID
socket (protocol 2). CTest names the library, the simulator and the header in the environment."""

import os

import pytest

import lumarc

DEFAULT_CARDS = ("m1k", "ul", "m4k", "cpu-a", "cpu-b", "vicc", "idcard")


@pytest.fixture(scope="session")
def sim():
    with lumarc.Simulator() as simulator:
        simulator.apply_environment()
        yield simulator


@pytest.fixture
def field(sim):
    """field("cpu-a", ...) leaves only those cards in the field for one test."""

    def arrange(*cards):
        # A card enters the field at its front, and a request answers the first card.
        for card in DEFAULT_CARDS:
            sim.command("remove " + card)
        for card in reversed(cards):
            sim.command("insert " + card)

    yield arrange
    arrange(*DEFAULT_CARDS)
    sim.command("clear-faults")


@pytest.fixture
def serial_reader(sim):
    with lumarc.Reader(sim.serial_path) as reader:
        yield reader


@pytest.fixture
def header():
    with open(os.environ["LUMARC_HEADER"], encoding="utf-8") as f:
        return f.read()
