"""PC/SC clients through pcscd and the driver: pcsc_scan, opensc-tool, scriptor and pyscard."""

import os
import shutil
import subprocess
import time

import pytest
from smartcard.scard import (SCARD_E_NO_SMARTCARD, SCARD_E_NOT_TRANSACTED,
                             SCARD_E_READER_UNAVAILABLE, SCARD_E_TIMEOUT, SCARD_PCI_T0,
                             SCARD_PCI_T1, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1, SCARD_S_SUCCESS,
                             SCARD_SCOPE_USER, SCARD_SHARE_SHARED, SCARD_STATE_CHANGED,
                             SCARD_STATE_EMPTY, SCARD_STATE_PRESENT, SCARD_STATE_UNAWARE,
                             SCARD_UNPOWER_CARD, SCARD_W_REMOVED_CARD, SCardConnect,
                             SCardDisconnect, SCardEstablishContext, SCardGetErrorMessage,
                             SCardGetStatusChange, SCardReleaseContext, SCardTransmit)

from conftest import SLOTS

MIFARE_1K_ATR = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"
TYPE_A_ATR = "3B 80 80 01 01"
TYPE_B_ATR = "3B 88 80 01 00 00 00 00 00 81 71 00 F9"
SAM1_ATR = "3B 68 00 00 4C 55 4D 41 52 43 53 31"
SAM2_ATR = "3B 68 00 00 4C 55 4D 41 52 43 53 32"
TRANSPORT_KEY = "FF FF FF FF FF FF"
EVENT_TIMEOUT_MS = 5000
SMARTCARD_LIST = "/usr/share/pcsc/smartcard_list.txt"
# What pcsc-lite answers for an exchange that found the card gone: not transacted, or no card
# once its event thread has seen the removal, or removed for the next call.
MID_APDU_ERRORS = (SCARD_E_NOT_TRANSACTED, SCARD_E_NO_SMARTCARD, SCARD_W_REMOVED_CARD)


def hexbytes(text):
    return list(bytes.fromhex(text))


def hextext(data):
    return " ".join(f"{b:02X}" for b in data)


def check(rv, what):
    assert rv == SCARD_S_SUCCESS, f"{what}: {SCardGetErrorMessage(rv)}"


@pytest.fixture
def context(stack):
    rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
    check(rv, "SCardEstablishContext")
    yield ctx
    SCardReleaseContext(ctx)


def wait_for(ctx, reader, present, atr=None):
    """Waits for the slot to hold a card (with that ATR, when given) or none; returns its ATR."""
    states = [(reader, SCARD_STATE_UNAWARE)]
    timeout = 0  # the first call only reads the state
    deadline = time.monotonic() + EVENT_TIMEOUT_MS / 1000
    while True:
        rv, states = SCardGetStatusChange(ctx, timeout, states)
        check(rv, f"waiting for {reader}")
        name, state, seen = states[0]
        if present and state & SCARD_STATE_PRESENT and (atr is None or hextext(seen) == atr):
            return seen
        if not present and state & SCARD_STATE_EMPTY:
            return seen
        assert time.monotonic() < deadline, f"{reader}: state {state:#x}, ATR {hextext(seen)}"
        states = [(name, state & ~SCARD_STATE_CHANGED)]
        timeout = EVENT_TIMEOUT_MS


class Card:
    def __init__(self, ctx, reader):
        rv, self.handle, self.protocol = SCardConnect(
            ctx, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
        check(rv, f"SCardConnect {reader}")

    def transmit(self, apdu):
        """(status of the call, response bytes)."""
        pci = SCARD_PCI_T1 if self.protocol == SCARD_PROTOCOL_T1 else SCARD_PCI_T0
        return SCardTransmit(self.handle, pci, hexbytes(apdu))

    def send(self, apdu):
        rv, response = self.transmit(apdu)
        check(rv, apdu)
        return hextext(response)

    def close(self):
        # Powered down, so that the driver looks at the field again at once.
        SCardDisconnect(self.handle, SCARD_UNPOWER_CARD)


ATRS = {
    "m1k": MIFARE_1K_ATR,
    "m4k": "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 02 00 00 00 00 69",
    "ul": "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68",
    "cpu-a": TYPE_A_ATR,
    "cpu-b": TYPE_B_ATR,
}


@pytest.fixture
def field(field, context):
    """As conftest's, and waits until pcscd shows the card that answers first (or none)."""

    def arrange(*cards):
        # A card left powered by a client keeps its session, and the driver then answers for
        # it without looking: power it down first, as a client leaving the reader would.
        rv, handle, _ = SCardConnect(context, SLOTS[0], SCARD_SHARE_SHARED,
                                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
        if rv == SCARD_S_SUCCESS:
            SCardDisconnect(handle, SCARD_UNPOWER_CARD)
        field(*cards)
        if cards:
            wait_for(context, SLOTS[0], True, ATRS[cards[0]])
        else:
            wait_for(context, SLOTS[0], False)

    return arrange


@pytest.fixture
def connect(context):
    cards = []

    def open_card(reader=SLOTS[0], atr=None):
        wait_for(context, reader, True, atr)
        cards.append(Card(context, reader))
        return cards[-1]

    yield open_card
    for card in cards:
        card.close()


def run(args, env=None):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, check=True,
                          env=env or os.environ).stdout


# ---- the command-line clients ------------------------------------------------------------

def test_pcsc_scan_lists_three_slots_and_names_the_atrs(field, context, tmp_path):
    field("m1k")
    assert run(["pcsc_scan", "-r"]).split("\n")[-4:-1] == [f"{i}: {s}" for i, s in enumerate(SLOTS)]
    # pcsc_scan names an ATR from the card list, and fetches a newer list from the network for
    # an ATR it does not know (the SAMs'): a fresh copy of the installed list in a home of its
    # own keeps it offline.
    cache = tmp_path / ".cache"
    cache.mkdir()
    shutil.copy(SMARTCARD_LIST, cache / "smartcard_list.txt")
    out = run(["pcsc_scan", "-t", "1"], env=dict(os.environ, HOME=str(tmp_path)))
    for slot, atr in zip(SLOTS, (MIFARE_1K_ATR, SAM1_ATR, SAM2_ATR)):
        assert f"{slot}\n" in out
        assert f"ATR: {atr}" in out
    assert "MIFARE Classic 1K" in out  # named from the storage-card ATR


def test_opensc_tool_prints_each_atr(field, context):
    field("cpu-a")
    for index, atr in enumerate((TYPE_A_ATR, SAM1_ATR, SAM2_ATR)):
        out = run(["opensc-tool", "-r", str(index), "-a"]).strip()
        assert out == atr.lower().replace(" ", ":")


def test_scriptor_runs_a_script_on_the_type_a_card(field, context, tmp_path):
    field("cpu-a")
    script = tmp_path / "select.apdu"
    script.write_text("00 A4 04 00 07 F0 4C 55 4D 41 52 43\n"
                      "00 A4 00 00 02 00 01\n"
                      "00 B0 00 00 04\n"
                      "FF CA 00 00 00\n")
    out = run(["scriptor", "-r", SLOTS[0], str(script)])
    assert "< 6F 09 84 07 F0 4C 55 4D 41 52 43 90 00" in out
    assert "\n< 10 " in out  # the file's first bytes
    assert "< 04 11 22 33 44 55 66 90 00" in out


# ---- pyscard: the storage-card commands --------------------------------------------------

def test_mifare_block_read_and_written_through_the_class_ff_commands(field, connect):
    field("m1k")
    card = connect()
    assert card.send("FF CA 00 00 00") == "12 34 56 78 90 00"
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 04 60 00") == "90 00"
    assert card.send("FF B0 00 04 10") == "00 " * 16 + "90 00"
    data = "A5 5A 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E"
    assert card.send("FF D6 00 05 10 " + data) == "90 00"
    assert card.send("FF B0 00 05 10") == data + " 90 00"
    assert card.send("FF B0 00 04 20") == "00 " * 16 + data + " 90 00"


def test_mifare_4k_reads_across_the_groups_of_a_large_sector(field, connect):
    field("m4k")
    card = connect()
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 85 60 00") == "90 00"  # sector 32: blocks 128-143
    data = " ".join(f"{b:02X}" for b in range(48))
    assert card.send("FF D6 00 82 30 " + data) == "90 00"  # blocks 130-132: two groups
    assert card.send("FF B0 00 82 30") == data + " 90 00"
    assert card.send("FF B0 00 8F 20") == "69 82"  # runs past the sector into the next


@pytest.mark.parametrize("apdu, answer", [
    ("FF B0 00 08 10", "69 82"),                     # sector 2 not authenticated
    ("FF D6 00 05 08 01 02 03 04 05 06 07 08", "67 00"),  # half a block: bytes never named
    ("FF B0 00 40 10", "6B 00"),                     # past the end of a 1K card
    ("FF 86 00 00 05 01 00 04 60 01", "69 84"),      # key slot 1 holds no key
    ("FF CA 01 00 00", "6A 81"),                     # no ATS on a storage card
    ("FF CA 00 00 02", "6C 04"),                     # Le too short for the UID
    ("FF 20 00 00 00", "6A 81"),
])
def test_refused_storage_commands_get_their_status_words(field, connect, apdu, answer):
    field("m1k")
    card = connect()
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 04 60 00") == "90 00"
    assert card.send(apdu) == answer


def test_a_wrong_key_fails_with_63_00_and_the_right_one_still_opens(field, connect):
    field("m1k")
    card = connect()
    assert card.send("FF 82 00 01 06 00 11 22 33 44 55") == "90 00"
    assert card.send("FF 86 00 00 05 01 00 04 60 01") == "63 00"
    assert card.send("FF B0 00 04 10") == "69 82"
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 04 60 00") == "90 00"
    assert card.send("FF B0 00 04 10").endswith("90 00")


def test_a_trailer_that_locks_the_sector_is_written_only_when_named_alone(field, connect, sim):
    field("m1k")
    card = connect()
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 3C 60 00") == "90 00"
    # Access bits 0F 00 FF: the trailer frozen for good (C1 C2 C3 = 1 1 1 everywhere).
    locking = TRANSPORT_KEY + " 00 00 0F FF " + TRANSPORT_KEY
    blocks = " ".join(["00"] * 32)
    assert card.send("FF D6 00 3D 30 " + blocks + " " + locking) == "69 86"
    # Bytes 6 to 8 that are no valid encoding would block the sector: never written.
    assert card.send("FF D6 00 3F 10 " + TRANSPORT_KEY + " FF FF FF 69 " + TRANSPORT_KEY) == "69 86"
    # The transport trailer, named alone, is written.
    assert card.send("FF D6 00 3F 10 " + TRANSPORT_KEY + " FF 07 80 69 " + TRANSPORT_KEY) == "90 00"


def test_ultralight_pages_read_and_written(field, connect):
    field("ul")
    card = connect()
    assert card.send("FF CA 00 00 00") == "04 A1 B2 C3 D4 E5 F6 90 00"
    assert card.send("FF D6 00 05 04 DE AD BE EF") == "90 00"
    assert card.send("FF B0 00 04 10") == "00 00 00 00 DE AD BE EF " + "00 " * 8 + "90 00"
    assert card.send("FF D6 00 02 08 00 00 00 00 00 00 00 00") == "69 86"  # lock bits in a run


def test_type_a_card_answers_apdus_and_its_historical_bytes(field, connect):
    field("cpu-a")
    card = connect()
    assert card.send("00 A4 04 00 07 F0 4C 55 4D 41 52 43") == "6F 09 84 07 F0 4C 55 4D 41 52 43 90 00"
    assert card.send("FF CA 01 00 00") == "90 00"  # its ATS has no historical bytes
    assert card.send("FF B0 00 00 10") == "6A 81"


def test_type_b_card_gets_its_atr_from_the_atqb(field, context, connect):
    field("cpu-b")  # waits for its ATR
    card = connect()
    assert card.send("FF CA 00 00 00") == "11 22 33 44 90 00"
    assert card.send("00 A4 04 00 07 F0 4C 55 4D 41 52 43").endswith("90 00")


def test_sam_slots_take_apdus(connect):
    for slot, fill in ((SLOTS[1], "41"), (SLOTS[2], "42")):
        card = connect(slot)
        assert card.send("00 A4 00 00 02 00 01") == "90 00"
        response = card.send("00 B0 00 00 02")
        assert response.startswith(fill) and response.endswith("90 00"), response


# ---- pyscard: events and faults -----------------------------------------------------------

def test_a_sam_taken_out_during_a_session_is_reported_gone(sim, context, connect):
    card = connect(SLOTS[1])
    assert card.send("00 A4 00 00 02 00 01") == "90 00"
    sim.command("sam 1 out")
    try:
        rv, _ = card.transmit("00 B0 00 00 02")
        assert rv in MID_APDU_ERRORS, SCardGetErrorMessage(rv)
        wait_for(context, SLOTS[1], False)
    finally:
        sim.command("sam 1 in")
    assert hextext(wait_for(context, SLOTS[1], True)) == SAM1_ATR


def test_insertion_and_removal_are_seen(field, sim, context):
    field()
    for _ in range(3):
        sim.command("insert m1k")
        assert hextext(wait_for(context, SLOTS[0], True)) == MIFARE_1K_ATR
        sim.command("remove m1k")
        wait_for(context, SLOTS[0], False)
    sim.command("insert cpu-a")
    assert hextext(wait_for(context, SLOTS[0], True)) == TYPE_A_ATR


def test_another_card_in_place_shows_its_own_atr(field, sim, context):
    field("m1k")
    sim.command("remove m1k")
    sim.command("insert ul")
    wait_for(context, SLOTS[0], True, ATRS["ul"])


def test_a_reader_that_misses_two_answers_loses_no_card(field, sim, context, connect):
    field("m1k")
    rv, states = SCardGetStatusChange(context, 0, [(SLOTS[0], SCARD_STATE_UNAWARE)])
    check(rv, "reading the state")
    name, state, _ = states[0]
    sim.command("fault silence 2")  # the next two presence checks get no answer
    # Bounded wait for an event that must not come: the two time-outs fit in it twice over.
    rv, _ = SCardGetStatusChange(context, 1000, [(name, state & ~SCARD_STATE_CHANGED)])
    assert rv == SCARD_E_TIMEOUT, "the card was reported gone"
    card = connect()
    assert card.send("FF CA 00 00 00") == "12 34 56 78 90 00"


def test_a_card_removed_during_a_session_gives_card_gone_errors(field, sim, context, connect):
    field("m1k")
    card = connect()
    assert card.send("FF 82 00 00 06 " + TRANSPORT_KEY) == "90 00"
    assert card.send("FF 86 00 00 05 01 00 04 60 00") == "90 00"
    sim.command("remove m1k")
    # The live authentication keeps presence checks off the card: the next exchange finds it
    # gone, and the one after is told the card was removed.
    rv, _ = card.transmit("FF B0 00 04 10")
    assert rv in MID_APDU_ERRORS, SCardGetErrorMessage(rv)
    wait_for(context, SLOTS[0], False)
    rv, _ = card.transmit("FF B0 00 04 10")
    assert rv in (SCARD_W_REMOVED_CARD, SCARD_E_NO_SMARTCARD), SCardGetErrorMessage(rv)


def test_a_removed_type_a_card_mid_apdu_is_reported_removed(field, sim, context, connect):
    field("cpu-a")
    card = connect()
    sim.command("remove cpu-a")
    rv, _ = card.transmit("00 A4 04 00 07 F0 4C 55 4D 41 52 43")
    assert rv in MID_APDU_ERRORS, SCardGetErrorMessage(rv)
    wait_for(context, SLOTS[0], False)


def test_zz_a_stopped_simulator_ends_in_errors_not_a_hang(field, stack, context, connect):
    # Last in the file: it takes the shared simulator away.
    sim, _ = stack
    field("cpu-a")
    card = connect()
    sim.stop()
    rv, _ = card.transmit("00 A4 04 00 07 F0 4C 55 4D 41 52 43")
    assert rv in (SCARD_E_NOT_TRANSACTED, SCARD_W_REMOVED_CARD, SCARD_E_READER_UNAVAILABLE), \
        SCardGetErrorMessage(rv)
    for slot in SLOTS:
        wait_for(context, slot, False)
    rv, _, _ = SCardConnect(context, SLOTS[1], SCARD_SHARE_SHARED,
                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
    assert rv == SCARD_E_NO_SMARTCARD, SCardGetErrorMessage(rv)
