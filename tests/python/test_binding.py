import os
import re

import pytest

import lumarc
from lumarc import _library, errors

KEY_FF = bytes.fromhex("FFFFFFFFFFFF")
SELECT_AID = bytes.fromhex("00A40400 07 F04C554D415243 00")


def test_every_export_of_the_header_is_declared(header):
    declared = set(re.findall(r"LUMARC_API\s+[^;(]*?\b(RF_\w+)\s*\(", header))
    assert len(declared) >= 46
    assert declared == set(lumarc.EXPORTS)
    lib = lumarc.library()
    for name in declared:
        assert getattr(lib, name).argtypes is not None, name


def _declarations(path):
    """name: parameter count of every LUMARC_API function a header declares."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for name, params in re.findall(r"LUMARC_API\s+[^;(]*?\b(lumarc_\w+)\s*\(([^)]*)\)", text):
        params = params.strip()
        found[name] = 0 if params in ("", "void") else params.count(",") + 1
    return found


def test_every_handle_export_is_declared_with_its_arity():
    folder = os.path.dirname(os.environ["LUMARC_HEADER"])
    declared = _declarations(os.path.join(folder, "lumarc_device.h"))
    assert set(declared) == set(_library.DEVICE_EXPORTS)
    declared.update(_declarations(os.path.join(folder, "lumarc_trace.h")))
    lib = lumarc.library()
    for name, arity in declared.items():
        assert len(getattr(lib, name).argtypes) == arity, name


def test_status_names_texts_and_meanings_are_the_librarys(header):
    codes = dict(re.findall(r"#define (RF_(?:OK|FAIL|NO_CARD|ERR_\w+))\s+(0x[0-9A-Fa-f]+)u",
                            header))
    assert len(codes) >= 11
    for name, code in codes.items():
        code = int(code, 16)
        assert lumarc.status_name(code) == name
        assert getattr(errors, name[3:].removeprefix("ERR_")) == code, name
        error = lumarc.LumarcError(code, "f")
        assert (error.name, error.text, error.meaning) == (
            name, lumarc.status_text(code), lumarc.status_meaning(code))
    assert lumarc.status_name(0x06) is None  # the reader's own status
    assert "reader's own" in lumarc.status_meaning(0x06)
    assert lumarc.status_text(0x4242) == "Unknow error!"
    with pytest.raises(ValueError):
        lumarc.status_text(2**32 + 0x1004)  # never cut to 0x1004
    assert re.fullmatch(r"\d+\.\d+\.\d+", lumarc.version())


def test_buffer_sizes_are_the_header_constants(header):
    defines = dict(re.findall(r"#define RF_(\w+_(?:SIZE|MAX|MAX_PAGES|MAX_N))\s+(\d+)", header))
    assert defines
    for name, value in defines.items():
        python_name = name.replace("15693_", "ISO15693_")
        assert getattr(_library, python_name) == int(value), name


def test_status_texts_are_the_consoles(header):
    # The console translates the library's texts from its own list, keyed by the macros' names.
    codes = {name: int(value, 16)
             for name, value in re.findall(r"#define (RF_\w+) (0x[0-9A-Fa-f]+)u", header)}
    with open(os.environ["LUMARC_CONSOLE_RESULTS"], encoding="utf-8") as f:
        source = f.read()
    texts = re.findall(r"\{(RF_\w+), QT_TRANSLATE_NOOP\(\"ResultLog\", \"([^\"]*)\"\)\}", source)
    assert len(texts) >= 11
    for name, text in texts:
        assert lumarc.status_text(codes[name]) == text, name
        assert lumarc.status_name(codes[name]) == name


def test_find_reports_the_card_and_none_when_no_card_answers(sim, serial_reader):
    card = serial_reader.find()
    assert card == lumarc.TypeACard(uid=bytes.fromhex("12345678"), atqa=b"\x04\x00", sak=0x08)
    sim.command("fault status=FF")
    assert serial_reader.find() is None


def test_sector_read_after_authentication(serial_reader):
    card = serial_reader.find()
    serial_reader.m1_auth(0, KEY_FF)
    sector = serial_reader.m1_read(0, 4)
    assert len(sector) == 4 * lumarc.M1_BLOCK_SIZE
    assert sector[:4] == card.uid  # the manufacturer block starts with the UID
    assert sector[48 + 6:48 + 9] == bytes.fromhex("FF0780")  # transport access bits


def test_apdu_to_an_activated_card(field, serial_reader):
    field("cpu-a")
    assert serial_reader.find() is not None
    assert len(serial_reader.activate(0x09)) > 0
    response = serial_reader.apdu(SELECT_AID)
    assert response[-2:] == b"\x90\x00"
    assert serial_reader.apdu(bytes.fromhex("00B60000"))[-2:] == b"\x6D\x00"


@pytest.mark.parametrize("fault, code, text", [
    ("silence", 0x1004, "Communication over time!"),
    ("checksum", 0x1005, "Communication verify error!"),
    ("status=FF", 0xFF, "Not find any Card!"),
])
def test_a_failed_status_raises_with_code_and_console_text(sim, field, serial_reader, fault,
                                                           code, text):
    serial_reader.find()
    serial_reader.m1_auth(0, KEY_FF)
    sim.command(f"fault {fault}")
    with pytest.raises(lumarc.LumarcError) as raised:
        serial_reader.m1_read(0, 1)
    assert (raised.value.code, raised.value.text) == (code, text)
    assert str(raised.value) == f"lumarc_m1_read_block: 0x{code:04X}: {text}"


def test_a_wrong_key_is_the_readers_status(serial_reader):
    serial_reader.find()
    with pytest.raises(lumarc.LumarcError) as raised:
        serial_reader.m1_auth(0, bytes(6))
    assert raised.value.code == 0x06


def test_nothing_connected_and_an_unknown_device(sim):
    lib = lumarc.library()
    lib.RF_DisconnectDev()
    assert lib.RF_DevInfo(None, None) == 0x1000
    with pytest.raises(lumarc.LumarcError) as raised:
        lumarc.Reader("/dev/no-such-reader").open()
    assert raised.value.code == 0x1001


def test_identity_card_over_hid_with_the_id_reader_protocol(sim):
    hid = [d for d in lumarc.refresh() if d.kind == lumarc.DEV_HID]
    assert [d.path for d in hid] == [sim.hid_socket]
    with lumarc.Reader(hid[0], protocol=lumarc.PROTOCOL_ID_READER) as reader:
        card = reader.read_id_card()
    assert len(card.text) == lumarc.IDCARD_TEXT_SIZE
    assert 0 < len(card.photo) <= lumarc.IDCARD_PHOTO_SIZE
    assert card.photo[:4] == b"RIFF"
    assert card.field(0, 30).strip()  # a name


def test_simulator_stops_and_restores_the_environment(monkeypatch):
    monkeypatch.delenv("LUMARC_SERIAL_PORTS", raising=False)
    simulator = lumarc.Simulator(hid=False).start()
    simulator.apply_environment()
    assert os.environ["LUMARC_SERIAL_PORTS"] == simulator.serial_path
    process = simulator.process
    simulator.stop()
    assert process.returncode == 0
    assert "LUMARC_SERIAL_PORTS" not in os.environ


def test_frame_trace_reaches_a_python_callback_until_removed(sim, serial_reader):
    lines = []
    lumarc.set_trace(lines.append)
    try:
        serial_reader.info()
    finally:
        lumarc.set_trace(None)
    directions = [line.split()[1] for line in lines]
    assert directions[:1] == ["tx"] and "rx" in directions
    assert all(line.split()[2] == sim.serial_path for line in lines)
    assert lines[-1].endswith("0x0000")
    assert lumarc.describe_trace_line(lines[0]) == "tx RF_DevInfo -> 0x0000 RF_OK"
    with pytest.raises(ValueError):
        lumarc.describe_trace_line("not a trace line")
    lines.clear()
    serial_reader.info()
    assert lines == []
