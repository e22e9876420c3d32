"""Many readers in one program: each Reader owns a handle of the library, so Readers on their own
threads each read their own card while the others work; one reader is held by one Reader; a
failed open says why. Against simulators of their own, one card each."""

import contextlib
import json
import threading

import pytest

import lumarc

KEY_FF = bytes.fromhex("FFFFFFFFFFFF")
MOST_READERS = 8
ROUNDS = 20


def _uid(number):
    return bytes([0xC0, 0x01, number, 0x5A])


@pytest.fixture(scope="module")
def simulators(tmp_path_factory):
    """MOST_READERS simulated readers, reader n holding one MIFARE One card of UID _uid(n)."""
    folder = tmp_path_factory.mktemp("readers")
    with contextlib.ExitStack() as stack:
        started = []
        for number in range(MOST_READERS):
            scenario = folder / f"reader{number}.json"
            scenario.write_text(json.dumps({"cards": [
                {"id": "m1k", "type": "mifare1k", "uid": _uid(number).hex()}]}))
            started.append(stack.enter_context(lumarc.Simulator(scenario=scenario)))
        yield started


def _work_on_own_card(reader, number, start, failures):
    """Finds the reader's card, writes block 4 with a pattern of its own and reads it back, round
    after round; a failure is kept as text, so the main thread reports it."""
    try:
        start.wait()
        for round_number in range(ROUNDS):
            pattern = bytes([number, round_number]) * 8
            card = reader.find(1)
            if card is None or card.uid != _uid(number):
                raise AssertionError(f"found {card}")
            reader.m1_auth(4, KEY_FF)
            reader.m1_write(4, pattern)
            if reader.m1_read(4) != pattern:
                raise AssertionError(f"round {round_number}: block 4 is not what was written")
    except Exception as e:  # noqa: BLE001 - every failure is reported with its reader
        failures.append(f"reader {number}: {e!r}")


@pytest.mark.parametrize("count", [2, MOST_READERS])
def test_each_reader_reads_its_own_card_while_the_others_work(simulators, count):
    with contextlib.ExitStack() as stack:
        readers = [stack.enter_context(lumarc.Reader(sim.serial_path))
                   for sim in simulators[:count]]
        start = threading.Barrier(count)  # all open before any works
        failures = []
        threads = [threading.Thread(target=_work_on_own_card,
                                    args=(reader, number, start, failures))
                   for number, reader in enumerate(readers)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=60)  # a bound on a hang, not a pace
        assert not any(thread.is_alive() for thread in threads)
        assert failures == []
        # Nothing crossed over: each card holds its own reader's last pattern.
        for number, reader in enumerate(readers):
            reader.find(1)
            reader.m1_auth(4, KEY_FF)
            assert reader.m1_read(4) == bytes([number, ROUNDS - 1]) * 8


def test_closing_one_reader_leaves_the_other_open(simulators):
    with lumarc.Reader(simulators[0].serial_path) as first, \
            lumarc.Reader(simulators[1].serial_path) as second:
        first.close()
        assert second.find().uid == _uid(1)
        with pytest.raises(lumarc.LumarcError) as raised:
            first.find()
        assert raised.value.code == lumarc.errors.NOT_CONNECTED
        first.open()  # the closed one opens again, on its own reader
        assert (first.find().uid, second.find().uid) == (_uid(0), _uid(1))


@pytest.mark.parametrize("transport", ["serial_path", "hid_socket"])
def test_a_second_reader_on_one_reader_is_refused_as_busy(simulators, transport):
    path = getattr(simulators[0], transport)
    with lumarc.Reader(path) as first:
        second = lumarc.Reader(path)
        with pytest.raises(lumarc.LumarcError) as raised:
            second.open()
        error = raised.value
        assert error.code == lumarc.errors.PORT_NOT_OPEN
        assert path in error.reason and "busy (EBUSY)" in error.reason
        assert error.reason in str(error)
        assert not second.is_open
        second.close()  # closing the refused one leaves the first working
        assert first.find().uid == _uid(0)
    second.open()  # free once the first is closed
    try:
        assert second.find().uid == _uid(0)
    finally:
        second.close()


def test_a_reader_held_by_the_rf_connection_is_busy(simulators, monkeypatch):
    lib = lumarc.library()
    path = simulators[2].serial_path
    monkeypatch.setenv("LUMARC_SERIAL_PORTS", path)
    monkeypatch.setenv("LUMARC_HID_SOCKETS", "")
    devices = {d.path: d for d in lumarc.refresh()}
    assert lib.RF_ConnectDev(devices[path].index, b"9600,N,8,1", 1) == 0
    try:
        with pytest.raises(lumarc.LumarcError, match="busy"):
            lumarc.Reader(path).open()
    finally:
        lib.RF_DisconnectDev()


@pytest.fixture
def regular_file(tmp_path):
    path = tmp_path / "not-a-port"
    path.write_text("text")
    return str(path)


FAILED_OPENS = [
    # (device, arguments, status, the reason's words)
    ("missing", {}, 0x1001, "no such device (ENOENT)"),
    ("regular file", {}, 0x1001, "not a serial device (ENOTTY)"),
    ("folder", {}, 0x1001, "not a serial device (EISDIR)"),
    ("pty", {"mode": "12345,N,8,1"}, 0x1001, "setting refused (EINVAL)"),
    ("pty", {"mode": "fast"}, 0x1001, "setting refused (EINVAL)"),
    ("pty", {"protocol": lumarc.PROTOCOL_ID_READER}, 0x1003,
     "protocol does not suit a serial port"),
]


@pytest.mark.parametrize("device, arguments, code, reason", FAILED_OPENS,
                         ids=[f"{d}-{r}" for d, _, _, r in FAILED_OPENS])
def test_a_failed_open_says_why(simulators, tmp_path, regular_file, device, arguments, code,
                                reason):
    path = {"missing": str(tmp_path / "no-such-port"), "regular file": regular_file,
            "folder": str(tmp_path), "pty": simulators[3].serial_path}[device]
    reader = lumarc.Reader(path, **arguments)
    with pytest.raises(lumarc.LumarcError) as raised:
        reader.open()
    assert raised.value.code == code
    assert raised.value.reason.startswith(path + ": ")
    assert reason in raised.value.reason
    assert str(raised.value) == (f"{raised.value.function}: 0x{code:04X}: "
                                 f"{lumarc.status_text(code)} ({raised.value.reason})")
    assert not reader.is_open
    # Whatever the failed open had taken is let go: the reader opens for another.
    if device == "pty":
        with lumarc.Reader(path) as other:
            assert other.find().uid == _uid(3)


def test_an_index_beyond_the_scan_says_so(sim):
    count = len(lumarc.refresh())
    with pytest.raises(lumarc.LumarcError) as raised:
        lumarc.Reader(count).open()
    assert raised.value.code == 0x1001
    assert f"no device {count} in the last scan" in raised.value.reason


def test_each_reader_traces_its_own_connection(simulators):
    lines = {0: [], 1: []}
    with lumarc.Reader(simulators[0].serial_path) as first, \
            lumarc.Reader(simulators[1].serial_path) as second:
        first.set_trace(lines[0].append)
        second.set_trace(lines[1].append)
        first.info()
        first.close()
        second.set_trace(None)
        second.info()
    assert [line.split()[1:3] for line in lines[0]] == [
        ["tx", simulators[0].serial_path], ["rx", simulators[0].serial_path],
        ["close", simulators[0].serial_path]]
    assert lines[1] == []
