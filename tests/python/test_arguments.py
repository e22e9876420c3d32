"""Arguments the binding refuses before the library sees them, and the counts each method sends.
Against a simulator with a small scenario of its own, so that every block's content and lock is
known."""

import json

import pytest

import lumarc

KEY_FF = bytes.fromhex("FFFFFFFFFFFF")
VICC_UID = bytes.fromhex("78563412000104E0")
VICC_BLOCKS = [bytes([b, b, b, b]) for b in range(0x10, 0x18)]  # 8 blocks of 4 bytes
LOCKED_BLOCK = 2


@pytest.fixture(scope="module")
def counted(tmp_path_factory):
    scenario = tmp_path_factory.mktemp("scenario") / "counts.json"
    scenario.write_text(json.dumps({"cards": [
        {"id": "m1k", "type": "mifare1k", "uid": "12345678"},
        {"id": "vicc", "type": "iso15693", "uid": VICC_UID.hex(), "blockCount": len(VICC_BLOCKS),
         "blocks": {str(i): b.hex() for i, b in enumerate(VICC_BLOCKS)},
         "lockedBlocks": [LOCKED_BLOCK]},
        {"id": "ul", "type": "ultralight", "inField": False},
    ]}))
    with lumarc.Simulator(scenario=scenario) as simulator:
        simulator.apply_environment()
        yield simulator


@pytest.fixture
def reader(counted):
    with lumarc.Reader(counted.serial_path) as r:
        yield r


@pytest.fixture
def traced():
    lines = []
    lumarc.set_trace(lines.append)
    yield lines
    lumarc.set_trace(None)


U = VICC_UID
BAD_CALLS = [
    # A wrong type is a TypeError: an int is no data (bytes(16) would be 16 zero bytes).
    ("m1_write", (4, 16), TypeError),
    ("m1_write", (4, "0" * 16), TypeError),
    ("m1_write", (4.0, bytes(16)), TypeError),
    ("m1_auth", (True, KEY_FF), TypeError),
    ("m1_value_decrement", (5, 1.0), TypeError),
    ("stay_quiet", (8,), TypeError),
    ("activate", ("9",), TypeError),
    ("sam_reset", (True,), TypeError),
    ("read_id_card", (1,), TypeError),
    ("transceive", (0xF1,), TypeError),
    # A number beyond its argument's width is a ValueError, never cut to it.
    ("m1_write", (260, bytes(16)), ValueError),
    ("m1_write", (3, bytes(32)), ValueError),
    ("m1_read", (4, 0), ValueError),
    ("m1_read", (3, 2), ValueError),
    ("m1_read", (-1, 1), ValueError),
    ("m1_auth", (0, KEY_FF, 0x62), ValueError),
    ("m1_auth", (0, KEY_FF, 0x60, 0x180), ValueError),
    ("m1_value_increment", (5, 2**32 + 1), ValueError),
    ("m1_value_init", (5, 2**31), ValueError),
    ("m1_value_decrement", (5, -2**31 - 1), ValueError),
    ("m1_value_backup", (5, 256), ValueError),
    ("ul_read", (0, 17), ValueError),
    ("ul_read", (256, 1), ValueError),
    ("ul_write", (0x104, bytes(4)), ValueError),
    ("find", (0x100,), ValueError),
    ("beep_led", (0x100, 0), ValueError),
    ("sam_reset", (3,), ValueError),
    ("sam_reset", (1, 0x107), ValueError),
    ("transceive", (b"",), ValueError),
    ("inventory", (-1,), ValueError),
    ("iso15693_read", (U, 0, 0), ValueError),
    ("iso15693_read", (U, 0, 257), ValueError),
    ("iso15693_read", (U, 256, 1), ValueError),
    ("iso15693_write", (U, 0x100, bytes(4)), ValueError),
    ("block_status", (U, 0, 0), ValueError),
    ("block_status", (U, 0, 257), ValueError),
    ("lock_block", (U, 0x102), ValueError),
    ("write_afi", (U, 256), ValueError),
    ("write_dsfid", (U, -1), ValueError),
    ("select", (U[:7],), ValueError),
]


@pytest.mark.parametrize("method, args, error", BAD_CALLS,
                         ids=[f"{m}{a!r}"[:60] for m, a, _ in BAD_CALLS])
def test_a_wrong_argument_is_refused_before_anything_is_sent(reader, traced, method, args,
                                                             error):
    with pytest.raises(error):
        getattr(reader, method)(*args)
    assert traced == []


def test_wrong_arguments_of_the_constructor_and_the_trace():
    with pytest.raises(ValueError):
        lumarc.Reader(0, protocol=3)
    with pytest.raises(TypeError):
        lumarc.Reader(0, mode=b"9600,N,8,1")
    with pytest.raises(ValueError):
        lumarc.Reader(-1)
    with pytest.raises(TypeError):
        lumarc.set_trace("print")


def test_iso15693_counts_are_blocks(reader):
    assert reader.iso15693_read(VICC_UID, 0, 1) == VICC_BLOCKS[0]
    assert reader.iso15693_read(VICC_UID, 1, 3) == b"".join(VICC_BLOCKS[1:4])
    last = len(VICC_BLOCKS) - 1
    assert reader.iso15693_read(VICC_UID, last, 1) == VICC_BLOCKS[last]
    with pytest.raises(lumarc.LumarcError) as raised:  # one block past the tag
        reader.iso15693_read(VICC_UID, last, 2)
    assert raised.value.code == 0x10

    reader.iso15693_write(VICC_UID, 4, bytes.fromhex("A1A2A3A4 B1B2B3B4"))
    assert reader.iso15693_read(VICC_UID, 4, 3) == bytes.fromhex("A1A2A3A4 B1B2B3B4") + \
        VICC_BLOCKS[6]


def test_block_status_reports_the_locked_block(reader):
    status = reader.block_status(VICC_UID, 0, 4)
    assert list(status) == [1 if b == LOCKED_BLOCK else 0 for b in range(4)]
    assert reader.block_status(VICC_UID, LOCKED_BLOCK, 1) == b"\x01"
    assert len(reader.block_status(VICC_UID, 0, len(VICC_BLOCKS))) == len(VICC_BLOCKS)


def test_mifare_and_ultralight_counts(counted, reader):
    reader.find()
    reader.m1_auth(4, KEY_FF)
    before = reader.m1_read(4, 3)
    assert len(before) == 3 * lumarc.M1_BLOCK_SIZE
    reader.m1_write(4, bytes(range(32)))  # blocks 4 and 5, block 6 untouched
    assert reader.m1_read(4, 3) == bytes(range(32)) + before[32:]
    assert len(reader.m1_read(7, 1)) == lumarc.M1_BLOCK_SIZE

    counted.command("insert ul")
    try:
        reader.find()
        assert len(reader.ul_read(4, 2)) == 8
        assert len(reader.ul_read(0)) == 64
    finally:
        counted.command("remove ul")

