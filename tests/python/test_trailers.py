"""Trailer writes the binding refuses without allow_lock=True, by the library's own access rules,
and value operations it never aims at a trailer. Against a simulator of its own: an allowed
irreversible write leaves a sector locked for good, so every case takes its own sector."""

import pytest

import lumarc

KEY_FF = bytes.fromhex("FFFFFFFFFFFF")
KEY_B = bytes.fromhex("B0B1B2B3B4B5")


def trailer(access):
    return KEY_FF + bytes.fromhex(access) + b"\x69" + KEY_B


# Access bytes 6 to 8, what the library makes of them, and the blocks it must name.
CASES = [
    # transport configuration: key A writes everything
    ("FF0780", lumarc.TRAILER_SAFE, []),
    # data blocks read A|B write B, bits written by key B (key B not readable)
    ("787788", lumarc.TRAILER_SAFE, []),
    # data blocks never readable nor writable, access bits never writable again
    ("887877", lumarc.TRAILER_BLOCKS_LOST, ["unreadable", "unwritable"]),
    # data blocks read-only (read A|B, write never), access bits fixed
    ("078F0F", lumarc.TRAILER_FROZEN, ["unwritable"]),
    # trailer 110: key A, bits and key B never writable, data blocks free
    ("778F08", lumarc.TRAILER_FROZEN, []),
    # inverted copy disagrees with the plain bits
    ("FF0781", lumarc.TRAILER_SECTOR_BLOCKED, []),
]


@pytest.mark.parametrize("access,risk,lost", CASES)
def test_the_librarys_judgement_of_a_trailer(access, risk, lost):
    got, text = lumarc.trailer_write_risk(7, trailer(access))
    assert got == risk
    if risk == lumarc.TRAILER_SAFE:
        assert text == ""
        return
    assert text.startswith("sector 1: access bytes " + " ".join(
        access[i:i + 2] for i in range(0, 6, 2)))
    for word in lost:
        assert f"blocks 4, 5, 6 {word}" in text


def test_the_judgement_of_a_large_sector_names_its_trailer_and_groups():
    # Sector 32 (blocks 128-143): groups of five blocks, all lost.
    _, text = lumarc.trailer_write_risk(143, trailer("887877"))
    assert "sector 32" in text
    assert "blocks " + ", ".join(str(b) for b in range(128, 143)) + " unreadable" in text


def test_blocks_that_are_no_trailer():
    assert lumarc.is_trailer(7) and lumarc.is_trailer(143) and lumarc.is_trailer(255)
    assert not lumarc.is_trailer(4) and not lumarc.is_trailer(131)
    with pytest.raises(ValueError, match="block 4 is no sector trailer"):
        lumarc.trailer_write_risk(4, trailer("FF0780"))
    with pytest.raises(ValueError, match="16 bytes"):
        lumarc.trailer_write_risk(7, bytes(15))


def test_the_c_function_cuts_its_text_and_refuses_what_is_no_trailer():
    import ctypes
    lib = lumarc.library()
    data = (ctypes.c_uint8 * 16)(*trailer("887877"))
    small = ctypes.create_string_buffer(b"\xAA" * 12)
    assert lib.lumarc_m1_trailer_write_risk(7, data, small, 12) == lumarc.TRAILER_BLOCKS_LOST
    assert small.raw[:12] == b"sector 1: a\0"
    assert lib.lumarc_m1_trailer_write_risk(7, data, None, 0) == lumarc.TRAILER_BLOCKS_LOST
    assert lib.lumarc_m1_trailer_write_risk(6, data, small, 12) == -1
    assert small.value == b""
    assert lib.lumarc_m1_trailer_write_risk(256, data, small, 12) == -1
    assert lib.lumarc_m1_trailer_write_risk(7, None, small, 12) == -2


@pytest.fixture(scope="module")
def sim():
    with lumarc.Simulator(hid=False) as simulator:
        yield simulator


@pytest.fixture
def reader(sim):
    with lumarc.Reader(sim.serial_path) as r:
        yield r


def read_trailer(reader, block):
    reader.find()
    reader.m1_auth(block, KEY_FF)
    return reader.m1_read(block)


# Each case writes the trailer of its own sector (2, 3, ...) of the 1K card.
@pytest.mark.parametrize("sector,case", list(enumerate(CASES, start=2)))
def test_m1_write_refuses_an_irreversible_trailer_until_allowed(reader, sector, case):
    access, risk, lost = case
    block = 4 * sector + 3
    before = read_trailer(reader, block)
    wanted = trailer(access)
    if risk == lumarc.TRAILER_SAFE:
        reader.m1_write(block, wanted)
    else:
        with pytest.raises(ValueError) as refused:
            reader.m1_write(block, wanted)
        message = str(refused.value)
        assert message.startswith(f"trailer block {block} not written: sector {sector}: ")
        assert "allow_lock=True" in message
        first = 4 * sector
        for word in lost:
            assert f"blocks {first}, {first + 1}, {first + 2} {word}" in message
        assert read_trailer(reader, block) == before, "a refused trailer reached the card"
        reader.m1_write(block, wanted, allow_lock=True)
    if risk != lumarc.TRAILER_SECTOR_BLOCKED:
        # The card shows the access bits it now holds (keys are hidden).
        assert read_trailer(reader, block)[6:9] == bytes.fromhex(access)
    else:
        with pytest.raises(lumarc.LumarcError):
            read_trailer(reader, block)


def test_a_trailer_inside_a_multi_block_write_stops_the_whole_write(reader):
    data_before = read_trailer(reader, 1 * 4)  # block 4, sector 1
    with pytest.raises(ValueError, match="trailer block 7 not written"):
        reader.m1_write(4, bytes(range(16)) * 3 + trailer("887877"))
    assert read_trailer(reader, 4) == data_before


@pytest.mark.parametrize("call,args", [
    ("m1_value_init", (7, 1)),
    ("m1_value_increment", (11, 1)),
    ("m1_value_decrement", (15, 1)),
    ("m1_value_backup", (4, 7)),
    ("m1_value_backup", (7, 4)),
])
def test_value_operations_never_aim_at_a_trailer(reader, call, args):
    block = 7 if 7 in args else args[0]
    before = read_trailer(reader, block)
    with pytest.raises(ValueError, match="is a sector trailer, never a value block"):
        getattr(reader, call)(*args)
    assert read_trailer(reader, block) == before


def test_allow_lock_must_be_a_bool(reader):
    with pytest.raises(TypeError, match="allow_lock"):
        reader.m1_write(7, trailer("FF0780"), allow_lock="yes")
